// Response weighting, weighted response level, K-weighted loudness and one-section responses.
#include "dsp/design/Weighting.h"

#include "dsp/base/SectionResponse.h"

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{
namespace
{

using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;

// C-weighting: 5.91797e9·s² / ((s + 129.4)²·(s + 76655)²).
constexpr double kCWeightingGain = 5.91797e9;
// Both poles are in rad/s, because s is formed from 2π·f: 129.4 lies at about 20.6 Hz and 76655 at
// about 12200 Hz.
constexpr double kCWeightingLowPole = 129.4;
constexpr double kCWeightingHighPole = 76655.0;

// The K-weighting filters are evaluated as at this rate.
constexpr double kLoudnessRate = 192000.0;

// High shelf of +4 dB: A = 10^(4/40), with the shelf's cos ω0 and α at 192 kHz.
constexpr double kShelfCosW0 = 0.9987891469499055;
constexpr double kShelfAlpha = 0.034786778631256676;

// Works the shelf out in closed form from a, cos ω0 and α. a1 and a2 are stored negated, as in
// makeHighPass, because biquadResponseAt subtracts them in its denominator.
BiquadSection makeShelf() noexcept
{
    // The square root of the shelf's linear gain, about 1.2589. The formulas below give gain 1 at
    // 0 Hz and a², about 1.585 or +4 dB, at half the rate.
    const double a = std::pow (10.0, 4.0 / 40.0);
    const double twoRootAAlpha = 2.0 * std::sqrt (a) * kShelfAlpha;
    // The leading denominator coefficient before normalisation; dividing the others by it is what
    // allows a0 = 1.
    const double d = (a + 1.0) - (a - 1.0) * kShelfCosW0 + twoRootAAlpha;
    BiquadSection s;
    s.b0 = a * ((a + 1.0) + (a - 1.0) * kShelfCosW0 + twoRootAAlpha) / d;
    s.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * kShelfCosW0) / d;
    s.b2 = a * ((a + 1.0) + (a - 1.0) * kShelfCosW0 - twoRootAAlpha) / d;
    s.a0 = 1.0;
    s.a1 = -2.0 * ((a - 1.0) - (a + 1.0) * kShelfCosW0) / d;
    s.a2 = -((a + 1.0) - (a - 1.0) * kShelfCosW0 - twoRootAAlpha) / d;
    return s;
}

BiquadSection makeHighPass() noexcept
{
    BiquadSection s;
    // b1 is −2·b0, so the numerator sums to zero at 0 Hz and the section passes no DC.
    s.b0 = 0.9987565870569799;
    s.b1 = -1.9975131741139598;
    s.b2 = 0.9987565870569799;
    s.a0 = 1.0;
    s.a1 = 1.99751240059511;
    s.a2 = -0.9975139476328096;
    return s;
}

bool usable (double v) noexcept { return std::isfinite (v) && v > 0.0; }


} // namespace

double cWeightingPower (double frequencyHz) noexcept
{
    const Complex s (0.0, kTwoPi * frequencyHz);
    const Complex low = s + kCWeightingLowPole;
    const Complex high = s + kCWeightingHighPole;
    const Complex c = kCWeightingGain * s * s / (low * low * high * high);
    // std::norm is the squared magnitude, so this is a power: 0 at 0 Hz and close to 1 at 1 kHz.
    return std::norm (c);
}

double initResponseWeighting (ResponseWeighting& weighting, bool cWeighted, double lo, double hi)
{
    // Emptied before the bounds are checked, so a refused call leaves no old grid behind and
    // weightedResponseLevel then answers 0.
    weighting.frequencies.clear();
    weighting.weights.clear();
    weighting.pointCount = 0;
    weighting.reference = 0.0;
    if (! usable (lo) || ! usable (hi))
        return 0.0;

    const auto n = static_cast<std::size_t> (kWeightingPointCount);
    weighting.frequencies.resize (n);
    weighting.weights.resize (n);
    weighting.pointCount = kWeightingPointCount;

    const double logLo = std::log (lo);
    const double logSpan = std::log (hi) - logLo;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Equal steps in log frequency. For 10 to 40000 Hz each of the 59 steps multiplies the
        // frequency by about 1.151.
        const double f = std::exp (static_cast<double> (i) / static_cast<double> (n - 1) * logSpan + logLo);
        weighting.frequencies[i] = f;
        // The 1/f factor turns the integral over f into one over log f, so equal frequency ratios
        // count equally.
        weighting.weights[i] = (cWeighted ? cWeightingPower (f) : 1.0) / f;
    }

    // The same trapezoid sum as in weightedResponseLevel, with magnitudes of 1; keep the two
    // alike, or a flat response no longer reads 1. The plain 10 to 40000 Hz grid gives about 2.88.
    double sum = 0.0;
    for (std::size_t i = 1; i < n; ++i)
        sum += (weighting.frequencies[i] - weighting.frequencies[i - 1]) * 0.5 * (weighting.weights[i - 1] + weighting.weights[i]);
    weighting.reference = std::sqrt (sum);
    return weighting.reference;
}

double weightedResponseLevel (const ResponseWeighting& weighting, const double* magnitudes, std::size_t count) noexcept
{
    std::size_t n = std::min ({ count, weighting.frequencies.size(), weighting.weights.size() });
    // A negative pointCount sets no limit of its own. A shorter response is still divided by the
    // whole grid's reference, so it reads lower.
    if (weighting.pointCount >= 0)
        n = std::min (n, static_cast<std::size_t> (weighting.pointCount));
    if (n < 2 || magnitudes == nullptr || ! usable (weighting.reference))
        return 0.0;

    auto energy = [&] (std::size_t i) { return magnitudes[i] * magnitudes[i] * weighting.weights[i]; };
    double sum = 0.0;
    double previous = energy (0);
    for (std::size_t i = 1; i < n; ++i)
    {
        const double e = energy (i);
        sum += (weighting.frequencies[i] - weighting.frequencies[i - 1]) * 0.5 * (previous + e);
        previous = e;
    }
    return std::sqrt (std::max (sum, 0.0)) / weighting.reference;
}

double weightedResponseLevel (const ResponseWeighting& weighting, const std::vector<double>& magnitudes) noexcept
{
    return weightedResponseLevel (weighting, magnitudes.data(), magnitudes.size());
}

const BiquadSection& kWeightingShelf() noexcept
{
    static const BiquadSection shelf = makeShelf();
    return shelf;
}

const BiquadSection& kWeightingHighPass() noexcept
{
    static const BiquadSection highPass = makeHighPass();
    return highPass;
}

double kWeightedLoudness (const FrequencyAmplitude* points, std::size_t count) noexcept
{
    if (points == nullptr || count < 2)
        return 0.0;

    const BiquadSection& shelf = kWeightingShelf();
    const BiquadSection& highPass = kWeightingHighPass();
    auto energy = [&] (const FrequencyAmplitude& p)
    {
        const double f = p.first;
        if (! usable (f))
            return 0.0;
        // Normalised by the fixed meter rate, so the weighting of a given frequency does not
        // depend on the system rate.
        const double x = f / kLoudnessRate;
        const double k = std::abs (biquadResponseAt (shelf, x) * biquadResponseAt (highPass, x));
        const double a = p.second * k;
        const double e = a * a / f;
        // One overflowing or NaN amplitude counts as zero instead of spoiling the whole sum.
        return std::isfinite (e) ? e : 0.0;
    };

    double sum = 0.0;
    double previous = energy (points[0]);
    for (std::size_t i = 1; i < count; ++i)
    {
        const double e = energy (points[i]);
        const double width = points[i].first - points[i - 1].first;
        // An infinite frequency has zero energy but would still make the step's area infinite, so
        // the step is left out.
        if (std::isfinite (width))
            sum += width * 0.5 * (previous + e);
        previous = e;
    }
    return std::sqrt (std::max (sum, 0.0));
}

double kWeightedLoudness (const std::vector<FrequencyAmplitude>& points) noexcept
{
    return kWeightedLoudness (points.data(), points.size());
}

std::complex<double> biquadResponseAt (double b0, double b1, double b2, double a1, double a2, double x) noexcept
{
    const double omega = -kTwoPi * x;
    double c = std::cos (omega);
    double s = std::sin (omega);
    // An infinite or NaN x makes both cos and sin NaN; z then becomes 0, where the quotient
    // reduces to b0.
    if (std::isnan (c))
        c = 0.0;
    if (std::isnan (s))
        s = 0.0;
    return biquadResponseAtPoint ({ b0, b1, b2, a1, a2 }, Complex (c, s));
}

} // namespace vantrel::dsp
