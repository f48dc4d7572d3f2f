// The gain-change follower of the band display: once per sub-block it smooths the block's per-sample
// dynamic gains, takes their minimum and turns it into dB, shown at once when the gain moves in the
// attack direction and through the ballistic smoother on release. Audio thread: no allocation.
#pragma once

#include "dsp/base/EngineRecords.h"

namespace vantrel::dsp
{

struct EnvelopeResult
{
    double db = 0.0;       // this block's raw value
    bool smoothed = false; // the shown value went through the ballistic smoother
};

// 20·log10(m): a polynomial on 0.1 ≤ m ≤ 1.01 (within about 0.1 dB, no logarithm), the logarithm
// elsewhere, floored at −100 dB (m ≤ 1e−5, or not finite).
double envelopeGainToDb (double m) noexcept;

// risingFlag: the band's dynamics raise the gain as the level rises. An empty block re-shows the
// smoother's last output. The caller reads state.value.
EnvelopeResult processEnvelopeBlock (GainMeterState& state, const AudioBlock& gains, bool risingFlag) noexcept;
// Two lanes: the minimum of each lane, metered as the mean of the two minima.
EnvelopeResult processEnvelopeBlock (GainMeterState& state, const AudioBlock2& gains, bool risingFlag) noexcept;

} // namespace vantrel::dsp
