// Band dynamics detection: on the dynamic path of a core, the sidechain becomes one gain per
// sample for each of the six bands and the wide band. Bands with their own dynamics listen through
// their detector filter (after the factory sidechain filter when it is on); the wide band listens
// to the sidechain with the ranges of the bands in BandMode 2 to 4 taken out by their complements.
// Static bands (BandMode 1) follow the wide band's gain, Sticky bands (2) keep theirs. The same
// pass keeps the displayed detector level and gain change of every band.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

// Per-sample gains of one block: row j holds bands 1 to 6, then the wide band.
template <typename T>
struct BandGainBlockT
{
    T gains[kAudioBlockCapacity][kBandsWithWide] {};
    std::int32_t count = 0;
};
using BandGainBlock = BandGainBlockT<double>;
using BandGainBlock2 = BandGainBlockT<Lanes2>;

// How the lanes and the wide band's alignment are treated. The single-lane core uses the defaults.
struct DetectionOptions
{
    bool linkLanes = false;              // band and wide gains take the mean of the lanes ("Stereo")
    bool alignWideOnFixedLatency = true; // fixed latency alone also delays the wide band's sidechain
};

// Level of the level display for a block mean (−200 dB for a mean below 1e-10).
double detectorDisplayLevelDb (double mean) noexcept;

// A display entry without detection: the level falls toward −200 dB, the gain change rests at 1e-5 dB.
void decayDetectorMeter (GainMeterState& meter) noexcept;
void restEnvelopeDisplay (GainMeterState& envelope) noexcept;

// Fills `gains` (count = sidechain.count) from the sidechain block; the sidechain is only read.
// fixedLatency is the core's fixed-latency switch.
template <typename T>
void detectBandDynamics (BandBankT<T>& bank, bool fixedLatency, const AudioBlockT<T>& sidechain,
                         BandGainBlockT<T>& gains, DetectionOptions options = {}) noexcept;

// Rows 0 .. n − 1 of `gains` times the band gains v, entry by entry (in the wide lanes where the
// processor has them).
template <typename T>
void scaleGainRows (BandGainBlockT<T>& gains, const double (&v)[kBandsWithWide], std::int32_t n) noexcept;

} // namespace vantrel::dsp
