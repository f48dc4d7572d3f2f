// The complex response of a whole core at its static settings (the bands around the wide gain,
// then the high-pass stage, then the low-pass stage) and the automatic gain compensation derived
// from it: the reciprocal of the response's C-weighted level, limited so that a setting that
// leaves almost no energy (a high-pass above the low-pass) never asks for more than +24 dB.
#pragma once

#include "dsp/design/BandResponse.h"
#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// Limits of the automatic gain: at most +24 dB of boost; the −60 dB floor only catches a
// response that is not finite (it lies far below any cut the bands and filters can make).
constexpr double kMaxAutoGainFactor = 15.848931924611133; // 10^(24/20)
constexpr double kMinAutoGainFactor = 0.001;              // 10^(−60/20)

// Whole response of the core on a grid, with the core's own bandGains.
template <typename T>
void computeEqResponse (const CoreT<T>& core, const UnitCirclePoints& grid, ComplexResponse& out);

// The same stages with another gain vector (the display's dynamic curve).
template <typename T>
void computeEqResponse (const CoreT<T>& core, const UnitCirclePoints& grid, const BandGains& gains, ComplexResponse& out);

// The same with the caller's scratch: no allocation once out and scratch hold the grid's size.
template <typename T>
void computeEqResponse (const CoreT<T>& core, const UnitCirclePoints& grid, const BandGains& gains, ComplexResponse& out,
                        ResponseScratch& scratch);

// When autoGainOn is set, recomputes autoGainFactor from the response on the core's C-weighting
// points; otherwise leaves it as it is. A core whose weighting grid is not built yet keeps its factor.
template <typename T>
void computeAutoGain (CoreT<T>& core);

// 1/level limited to [kMinAutoGainFactor, kMaxAutoGainFactor]; a NaN level gives 1.
double autoGainFromLevel (double level) noexcept;

extern template void computeEqResponse<double> (const ChannelCore&, const UnitCirclePoints&, ComplexResponse&);
extern template void computeEqResponse<Lanes2> (const StereoCore&, const UnitCirclePoints&, ComplexResponse&);
extern template void computeEqResponse<double> (const ChannelCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
extern template void computeEqResponse<Lanes2> (const StereoCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&);
extern template void computeEqResponse<double> (const ChannelCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&,
                                                ResponseScratch&);
extern template void computeEqResponse<Lanes2> (const StereoCore&, const UnitCirclePoints&, const BandGains&, ComplexResponse&,
                                                ResponseScratch&);
extern template void computeAutoGain<double> (ChannelCore&);
extern template void computeAutoGain<Lanes2> (StereoCore&);

} // namespace vantrel::dsp
