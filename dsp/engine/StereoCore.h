// The two-lane core at the internal rate, and the two-lane names of the chain pieces it shares
// with the single-signal core. One chunk of at most 32 frames passes the high-pass and low-pass,
// the band detectors (lane-linked in "Stereo", per lane in "Dual Mono"), the lookahead delay, one
// band bank, delta listening, the gain smoothers, the automatic gain and the dry mix. Everything
// but the detection options and the two-lane banks is the single-signal core's own code.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// main is processed in place; sidechain may be main itself (it is read after the filters ran).
void processStereoCore (StereoCore& core, AudioBlock2& main, const AudioBlock2& sidechain) noexcept;

// The factory sidechain filter (three parallel weighted first-order high-passes) over a block.
void applyStereoSidechainFilter (std::array<FirstOrderSection2, 3>& filter, AudioBlock2& block) noexcept;

// The core's high-pass at the base rate, only in "Eco" (quality code 0).
void applyStereoBaseRateHighPass (StereoCore& core, AudioBlock2& block) noexcept;

// One detector over a band's filtered, scaled sidechain: levels and smoothed gains per frame.
// levels and gains get the sidechain's frame count.
void detectStereoLevel (BandDetector2& detector, const AudioBlock2& sidechain, AudioBlock2& levels, AudioBlock2& gains,
                        bool wideBandCurve, double thresholdFactor) noexcept;

// The nonlinear stage of quality codes 1 and 2 over a block, in place.
void processStereoNonlinearStage (HysteresisStage2& stage, AudioBlock2& block, double level) noexcept;

} // namespace vantrel::dsp
