// Timing of the band dynamics: one-pole sections from times, and the per-band dynamics setter.
#include "dsp/design/DynamicsTiming.h"

#include <cmath>

namespace vantrel::dsp
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
} // namespace

double timeCutoffHz (double ms) noexcept
{
    // A time of 100 ms means a time constant of about 86.9 ms, hence a cutoff near 1.83 Hz.
    return kDecayTenDbPerTimeConstant / (kTwoPi * ms / 1000.0);
}

TimeSectionCoefficients timeSectionCoefficients (double ms, double coreRate) noexcept
{
    TimeSectionCoefficients c;
    // The negated comparisons also catch NaN, which a plain ms <= 0.0 would let through.
    if (! (ms > 0.0) || ! std::isfinite (ms) || ! (coreRate > 0.0) || ! std::isfinite (coreRate))
        return c;

    const double nu = timeCutoffHz (ms) / coreRate;
    // Set even at 0.5 and above, where the coefficients keep their pass-through defaults.
    c.rate = nu;
    if (nu < 0.5)
    {
        const double k = 2.0 / (kTwoPi * nu);
        c.b0 = 1.0 / (k + 1.0);
        c.b1 = c.b0;
        // The recursion adds a1·y1, hence the sign; b0 + b1 + a1 = 1 holds the gain at DC to
        // unity. ν = 0.1 gives k ≈ 3.18, b0 ≈ 0.239, a1 ≈ 0.522.
        c.a1 = -(1.0 - k) / (k + 1.0);
    }
    return c;
}

void setBandDynamics (DspEngine& engine, std::int32_t band, bool fixed, std::int32_t releaseType,
                      std::int32_t direction, double ratio, double attackMs, double releaseMs) noexcept
{
    setBankDynamics (engine.stereo.core.bank, band, fixed, releaseType, direction, ratio, attackMs, releaseMs);
    setBankDynamics (engine.mono.core.bank, band, fixed, releaseType, direction, ratio, attackMs, releaseMs);
}

} // namespace vantrel::dsp
