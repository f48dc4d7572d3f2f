// The gain-change follower of the band display.
#include "dsp/design/Envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::dsp
{
namespace
{

constexpr double kMinEnvelopeGain = 1e-5; // −100 dB
// States below this are flushed to zero so that silence decays to exact zeros, not denormals.
constexpr double kFlushThreshold = 1e-30;

double flushed (double v) noexcept
{
    if (! std::isfinite (v))
        return 0.0;
    return std::abs (v) < kFlushThreshold ? 0.0 : v;
}

Lanes2 flushed (Lanes2 v) noexcept { return { flushed (v.left), flushed (v.right) }; }

// Smooths the block through the state's section lane by lane and returns each lane's minimum output
// (the last output when the block is empty). x1 and y1 are the lanes' states.
template <typename T>
T smoothedMinimum (const GainMeterState& s, const AudioBlockT<T>& gains, T& x1, T& y1) noexcept
{
    const int n = std::clamp (gains.count, 0, static_cast<int> (kMaxBlockSamples));
    T x = x1;
    T y = y1;
    T minimum = n > 0 ? T (std::numeric_limits<double>::infinity()) : y;
    for (int i = 0; i < n; ++i)
    {
        y = s.b0 * gains.samples[i] + s.b1 * x + s.a1 * y;
        x = gains.samples[i];
        minimum = laneMin (minimum, y);
    }
    x1 = flushed (x);
    y1 = flushed (y);
    return minimum;
}

EnvelopeResult meter (GainMeterState& s, double m, bool risingFlag) noexcept
{
    const double db = envelopeGainToDb (m);
    const bool rising = db > s.held;
    const bool smoothed = risingFlag ? ! rising : rising;
    double v = smoothed ? s.c0 * db + s.c1 * s.lastDb + s.c2 * s.value : db;
    if (! std::isfinite (v))
        v = db;
    s.lastDb = db;
    s.value = v;
    s.held = v;
    return { db, smoothed };
}

} // namespace

double envelopeGainToDb (double m) noexcept
{
    if (! std::isfinite (m))
        m = kMinEnvelopeGain;
    if (m >= 0.1 && m <= 1.01)
        return -31.282444 + m * (155.674992 + m * (-520.770336 + m * (1121.945 + m * (-1403.141 + m * (927.08179 + m * -249.560792)))));
    return kDbPerNeper * std::log (std::max (kMinEnvelopeGain, m));
}

EnvelopeResult processEnvelopeBlock (GainMeterState& state, const AudioBlock& gains, bool risingFlag) noexcept
{
    const double m = smoothedMinimum (state, gains, state.x1.left, state.y1.left);
    return meter (state, m, risingFlag);
}

EnvelopeResult processEnvelopeBlock (GainMeterState& state, const AudioBlock2& gains, bool risingFlag) noexcept
{
    const Lanes2 m = smoothedMinimum (state, gains, state.x1, state.y1);
    return meter (state, laneMean (m), risingFlag);
}

} // namespace vantrel::dsp
