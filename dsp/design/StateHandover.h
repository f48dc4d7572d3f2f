// Handing a section's states over to its new coefficients.
//
// A redesign keeps a section's states so that the sound continues without a click. The old
// output history is then taken as a trajectory of the new filter, and for ordinary moves it nearly
// is one. After a jump from a high corner to one close to 0 Hz it is not: the new filter's poles
// sit within 1e-4 of z = 1, where the history's slope |y1 − y2| rings out as a ramp of about
// |y1 − y2|/(1 − ρ) before it decays, thousands of times the signal (a burst of 60 dB and more).
// So the new filter's zero-input response from the inherited states is checked here: where it
// grows well beyond the states themselves, the slope is taken out of the output history (both
// set to their mean), and if that is not enough the output history, then every state, is cleared.
// Consistent histories (every ordinary move) pass unchanged, so outputs stay bit for bit the same.
#pragma once

#include "dsp/base/SectionResponse.h"
#include "dsp/base/FilterRecords.h"
#include "dsp/base/Lanes2.h"
#include "dsp/base/Lanes4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace vantrel::dsp
{

namespace handover
{
// The radius of the slower pole of z² − a1·z − a2: ρ² = |a2| for a complex pair, the larger real
// root otherwise.
inline double slowestPoleRadius (double a1, double a2) noexcept
{
    const double disc = a1 * a1 + 4.0 * a2;
    return disc >= 0.0 ? 0.5 * (std::fabs (a1) + std::sqrt (disc)) : std::sqrt (std::fabs (a2));
}

// A consistent history never rings out above a few times its own level (a resonance holding a
// tone keeps its amplitude); a ramp from an inconsistent one passes this within its first
// stretch.
constexpr double kRingLimit = 8.0;
constexpr int kMaxProbeSamples = 16384;
constexpr int kMaxOrder = 3;

// A section of order N: y = Σ b[k]·x[n−k] + Σ a[k]·y[n−k] (feedback added, a[0] unused), with its
// input history x[1..N] and output history y[1..N] (index 1 the latest).
struct Probe
{
    int order = 2;
    double b[kMaxOrder + 1] {}, a[kMaxOrder + 1] {};
    double slowestRadius = 0.0; // how long the probe must run
    double loopFactor = 0.0;    // B of the cut loop the section runs in, 0 outside one
};

namespace detail
{
// |v(t)| of the zero-input response below, at a time t ≥ 0 (samples from its start).
struct FreeResponse
{
    enum Kind
    {
        real,
        complex,
        doublePole
    } kind = real;
    double v0 = 0.0, J = 0.0, lambda = 0.0, eta = 0.0, theta = 0.0, slow = 0.0, fast = 0.0;

    // v(t) = e^{λt}·(v0·C(t) + J·S(t)) with C, S = cosh ηt, sinh(ηt)/η (real poles), cos θt, sin(θt)/θ
    // (a complex pair) or 1, t (a double pole); e^{λt}·e^{±ηt} are the real poles' own powers.
    double at (double t) const noexcept
    {
        switch (kind)
        {
            case real:
            {
                const double eSlow = std::exp (slow * t), eFast = std::exp (fast * t);
                const double sinhOverEta = eta > 0.0 ? eFast * std::expm1 (2.0 * eta * t) / (2.0 * eta) : t * std::exp (lambda * t);
                return v0 * 0.5 * (eSlow + eFast) + J * sinhOverEta;
            }
            case complex:
                return std::exp (lambda * t) * (v0 * std::cos (theta * t) + J * std::sin (theta * t) / theta);
            case doublePole:
                break;
        }
        return std::exp (lambda * t) * (v0 + J * t);
    }
};

// The largest |v[n]|, n ≥ 0, of v[n] = α1·v[n−1] + α2·v[n−2] with α1 ≥ 0, −1 < α2 < 0 (positive or
// complex poles inside the circle), from v[0] and v[1], given the edge distances dc = 1 − α1 − α2 and
// rad = 1 + α2 formed where they keep their digits. Between two extremes of v lies one zero, and
// each extreme of a decaying response is smaller than the one before, so the peak is at the start or
// at the first extreme (real poles have at most one).
inline double positivePolesPeak (double v0, double v1, double alpha1, double dc, double rad) noexcept
{
    FreeResponse r;
    r.v0 = v0;
    r.lambda = 0.5 * std::log1p (-rad); // ln ρ, ρ² = −α2
    const double sum = dc + rad;         // 2 − α1
    const double disc = sum * sum - 4.0 * dc; // α1² + 4·α2
    // 2·v1 − α1·v0, with the history's slope kept whole.
    const double g = 2.0 * (v1 - v0) + sum * v0;
    double kappa = 0.0; // η², −θ² or 0
    if (disc > 0.0)
    {
        const double root = std::sqrt (disc), ratio = root / alpha1; // tanh η
        r.kind = FreeResponse::real;
        r.eta = std::atanh (ratio);
        r.J = g * (ratio > 1.0e-8 ? r.eta / ratio : 1.0) / alpha1; // g·η/√disc
        const double slowDistance = 2.0 * dc / (sum + root), fastDistance = 0.5 * (sum + root);
        r.slow = std::log1p (-slowDistance);
        r.fast = std::log1p (-fastDistance);
        kappa = r.eta * r.eta;
    }
    else if (disc < 0.0)
    {
        const double root = std::sqrt (-disc);
        r.kind = FreeResponse::complex;
        r.theta = std::atan2 (root, alpha1);
        r.J = g * r.theta / root;
        kappa = -r.theta * r.theta;
    }
    else
    {
        r.kind = FreeResponse::doublePole;
        r.J = g / alpha1;
    }
    // v′(t) = 0 where C·(λ·v0 + J) + S·(λ·J + κ·v0) = 0.
    const double a = r.lambda * v0 + r.J, b = r.lambda * r.J + kappa * v0;
    double first = -1.0;
    if (r.kind == FreeResponse::complex)
    {
        const double phase = std::atan2 (-r.theta * a, b);
        first = (phase < 0.0 ? phase + 3.141592653589793 : phase) / r.theta;
    }
    else if (b != 0.0)
    {
        const double q = -a / b; // tanh(ηt)/η, or t
        if (r.kind == FreeResponse::doublePole)
            first = q;
        else if (q > 0.0 && r.eta * q < 1.0)
            first = r.eta * q > 1.0e-8 ? std::atanh (r.eta * q) / r.eta : q;
    }
    double peak = std::max (std::fabs (v0), std::fabs (v1));
    // A pair turning fast takes few samples a turn, which may fall beside its extremes: its first
    // samples are run, and the envelope bounds the ones after them.
    if (r.kind == FreeResponse::complex && r.theta > 0.05)
    {
        constexpr int kRun = 256;
        const double a2 = rad - 1.0;
        double older = v0, newer = v1;
        for (int n = 2; n < kRun; ++n)
        {
            const double v = alpha1 * newer + a2 * older;
            older = newer;
            newer = v;
            peak = std::max (peak, std::fabs (v));
        }
        return std::max (peak, std::hypot (v0, r.J / r.theta) * std::exp (r.lambda * kRun));
    }
    if (! (first > 0.0 && std::isfinite (first)))
        return peak;
    return std::max ({ peak, std::fabs (r.at (std::floor (first))), std::fabs (r.at (std::ceil (first))) });
}
} // namespace detail

// The largest |v[n]|, n ≥ 0, of v[n] = α1·v[n−1] + α2·v[n−2] from v[0] and v[1], for any length: the
// response of poles next to the circle outlasts any probe that is run. dc = 1 − α1 − α2,
// nyquist = 1 + α1 − α2 and rad = 1 + α2, formed where they keep their digits, place the poles; on
// or beyond the circle a history that is not zero grows without bound (infinity).
inline double freeResponsePeak (double v0, double v1, double alpha1, double alpha2, double dc, double nyquist,
                                double rad) noexcept
{
    if (v0 == 0.0 && v1 == 0.0)
        return 0.0;
    if (! (dc > 0.0 && nyquist > 0.0 && rad > 0.0) || ! std::isfinite (v0) || ! std::isfinite (v1))
        return std::numeric_limits<double>::infinity();
    if (alpha1 < 0.0) // (−1)ⁿ·v runs with −α1: the poles mirrored about the imaginary axis
    {
        v1 = -v1;
        alpha1 = -alpha1;
        std::swap (dc, nyquist);
    }
    if (alpha2 == 0.0) // one pole at 0: v[n] = α1ⁿ⁻¹·v1
        return std::max (std::fabs (v0), std::fabs (v1));
    if (alpha2 > 0.0)
    {
        // Real poles of both signs: the even and the odd samples each run with the poles squared.
        const double v2 = alpha1 * v1 + alpha2 * v0, v3 = alpha1 * v2 + alpha2 * v1;
        const double squared1 = alpha1 * alpha1 + 2.0 * alpha2, squaredDc = dc * nyquist;
        const double squaredRad = rad * (0.5 * (dc + nyquist)); // (1 + α2)·(1 − α2)
        return std::max (detail::positivePolesPeak (v0, v2, squared1, squaredDc, squaredRad),
                         detail::positivePolesPeak (v1, v3, squared1, squaredDc, squaredRad));
    }
    return detail::positivePolesPeak (v0, v1, alpha1, dc, rad);
}

// The same for a section (b0, b1, b2, a1, a2) in a cut's loop with factor B (0 alone), once its
// input states are −B times its outputs: (1 + B·b0)·v[n] = (a1 − B·b1)·v[n−1] + (a2 − B·b2)·v[n−2],
// whose edge distances are the denominator's moved by B times the numerator's.
inline double loopFreeResponsePeak (double v0, double v1, double b0, double b1, double b2, double a1, double a2,
                                    double B) noexcept
{
    const double divisor = 1.0 + B * b0;
    const double dc = (((1.0 - a1) - a2) + B * ((b0 + b1) + b2)) / divisor;
    const double nyquist = (((1.0 + a1) - a2) + B * ((b0 - b1) + b2)) / divisor;
    const double rad = ((1.0 + a2) + B * (b0 - b2)) / divisor;
    return freeResponsePeak (v0, v1, (a1 - B * b1) / divisor, (a2 - B * b2) / divisor, dc, nyquist, rad);
}

// Largest |zero-input output| (and, in a loop, |input|) from the history; it stops once the peak
// passes stopAbove. The first stretch runs sample by sample; a second-order section's remaining
// response is then a free second-order recursion, whose peak over all time is computed, so poles
// that a blend carries next to the circle are followed however long they ring.
inline double ringPeak (const Probe& p, const double (&x)[kMaxOrder + 1], const double (&y)[kMaxOrder + 1],
                        double stopAbove) noexcept
{
    const double rho = p.slowestRadius;
    const int length = rho < 1.0 ? (int) std::min<double> (kMaxProbeSamples, 64.0 + 2.0 / (1.0 - rho)) : kMaxProbeSamples;
    // In a cut's loop the section's input is −B times the loop's output, (b0·0 + memory)/(1 + B·b0).
    const double B = p.loopFactor;
    if (p.order == 2)
    {
        // The common section, its history in locals: the loop below for order 2, the same operations
        // in the same order (a redesign on the audio thread probes each section this way).
        const double b0 = p.b[0], b1 = p.b[1], b2 = p.b[2], a1 = p.a[1], a2 = p.a[2];
        const double divisor = 1.0 + B * b0;
        double u1 = y[1], u2 = y[2], in1 = x[1], in2 = x[2];
        double peak = 0.0;
        for (int n = 0; n < length; ++n)
        {
            double memory = 0.0;
            memory += b1 * in1 + a1 * u1;
            memory += b2 * in2 + a2 * u2;
            const double input = B != 0.0 ? -B * memory / divisor : 0.0;
            const double v = b0 * input + memory;
            u2 = u1;
            in2 = in1;
            u1 = v;
            in1 = input;
            const double outputSize = std::fabs (v), inputSize = std::fabs (input);
            if (peak < outputSize)
                peak = outputSize;
            if (peak < inputSize)
                peak = inputSize;
            if (! (peak <= stopAbove))
                return peak;
        }
        // From here the input states are −B times the outputs (0 alone): a free second-order recursion.
        const double tail = loopFreeResponsePeak (u2, u1, b0, b1, b2, a1, a2, B);
        return std::max (peak, tail * std::max (1.0, std::fabs (B)));
    }
    double u[kMaxOrder + 1] {}, in[kMaxOrder + 1] {};
    for (int k = 1; k <= p.order; ++k)
    {
        u[k] = y[k];
        in[k] = x[k];
    }
    double peak = 0.0;
    for (int n = 0; n < length; ++n)
    {
        double memory = 0.0;
        for (int k = 1; k <= p.order; ++k)
            memory += p.b[k] * in[k] + p.a[k] * u[k];
        const double input = B != 0.0 ? -B * memory / (1.0 + B * p.b[0]) : 0.0;
        const double v = p.b[0] * input + memory;
        for (int k = p.order; k > 1; --k)
        {
            u[k] = u[k - 1];
            in[k] = in[k - 1];
        }
        u[1] = v;
        in[1] = input;
        peak = std::max ({ peak, std::fabs (v), std::fabs (input) });
        if (! (peak <= stopAbove))
            return peak;
    }
    return peak;
}

// The ring as a multiple of the history's level: its largest state, or (loneOutput) the larger of
// its output states and what its input states alone ring out to.
inline double ringRatio (const Probe& p, const double (&x)[kMaxOrder + 1], const double (&y)[kMaxOrder + 1],
                         bool loneOutput = false) noexcept
{
    double inputLevel = 0.0, outputLevel = 0.0;
    bool finite = true;
    for (int k = 1; k <= p.order; ++k)
    {
        inputLevel = std::max (inputLevel, std::fabs (x[k]));
        outputLevel = std::max (outputLevel, std::fabs (y[k]));
        finite = finite && std::isfinite (x[k]) && std::isfinite (y[k]);
    }
    if (! finite)
        return 1.0e300;
    double level = std::max (inputLevel, outputLevel);
    if (loneOutput && inputLevel > 0.0)
    {
        const double silent[kMaxOrder + 1] {};
        level = std::max (outputLevel, ringPeak (p, x, silent, 1.0e300));
    }
    if (! (level > 0.0))
        return 0.0;
    return ringPeak (p, x, y, kRingLimit * level) / level;
}

// Whether the history rings out. A cut's section leaves its loop at any sample its gain rises past
// the wide gain (dynamics move it), and its history then rings on its own: a section in a loop is
// probed that way too. Its input states are B times the loop's output and reach its output through
// taps that are tiny for a narrow band, so their size says little there: the lone ring is measured
// against the output states and what the input states alone ring out to. Against the inputs, an
// output slope that rang 45 dB over the band's signal passed.
inline bool ringsOut (const Probe& p, const double (&x)[kMaxOrder + 1], const double (&y)[kMaxOrder + 1]) noexcept
{
    if (ringRatio (p, x, y) > kRingLimit)
        return true;
    if (p.loopFactor == 0.0)
        return false;
    Probe alone = p;
    alone.loopFactor = 0.0;
    return ringRatio (alone, x, y, true) > kRingLimit;
}

inline void settleLane (const Probe& p, double* const (&x)[kMaxOrder + 1], double* const (&y)[kMaxOrder + 1]) noexcept
{
    double xs[kMaxOrder + 1] {}, ys[kMaxOrder + 1] {};
    for (int k = 1; k <= p.order; ++k)
    {
        xs[k] = *x[k];
        ys[k] = *y[k];
    }
    if (! ringsOut (p, xs, ys))
        return;
    double mean = 0.0;
    for (int k = 1; k <= p.order; ++k)
        mean += ys[k] / p.order;
    double flat[kMaxOrder + 1] {};
    for (int k = 1; k <= p.order; ++k)
        flat[k] = std::isfinite (mean) ? mean : 0.0;
    if (ringsOut (p, xs, flat))
    {
        for (int k = 1; k <= p.order; ++k)
            flat[k] = 0.0;
        if (ringsOut (p, xs, flat))
            for (int k = 1; k <= p.order; ++k)
                *x[k] = 0.0;
    }
    for (int k = 1; k <= p.order; ++k)
        *y[k] = flat[k];
}

inline Probe probeOf (const BiquadCoefficients& c) noexcept
{
    Probe p;
    p.order = 2;
    p.b[0] = c.b0;
    p.b[1] = c.b1;
    p.b[2] = c.b2;
    p.a[1] = c.a1;
    p.a[2] = c.a2;
    p.slowestRadius = slowestPoleRadius (c.a1, c.a2);
    return p;
}

template <typename T>
Probe probeOf (const ThirdOrderSectionT<T>& s) noexcept
{
    Probe p;
    p.order = 3;
    p.b[0] = s.b0;
    p.b[1] = s.b1;
    p.b[2] = s.b2;
    p.b[3] = s.b3;
    p.a[1] = s.a1;
    p.a[2] = s.a2;
    p.a[3] = s.a3;
    // A bound on every root of z³ − a1·z² − a2·z − a3 (Cauchy), capped: the probe only needs a length.
    p.slowestRadius = std::min (0.9999, std::max ({ std::fabs (s.a1), std::sqrt (std::fabs (s.a2)), std::cbrt (std::fabs (s.a3)) }));
    if (std::fabs (s.a1) + std::fabs (s.a2) + std::fabs (s.a3) >= 0.999)
        p.slowestRadius = 0.99999;
    return p;
}
} // namespace handover

// Call after new coefficients `running` (the ones the section will run with) replaced old ones
// while its states were kept.
// loopFactor: B = w/g − 1 while the band is a cut, whose loop feeds the section's ring back into
// its input (a history the section alone lets fade can ring up in the loop), 0 otherwise.
template <typename T>
void settleInheritedStates (BiquadSectionT<T>& s, const BiquadCoefficients& running, double loopFactor = 0.0) noexcept
{
    auto probe = handover::probeOf (running);
    probe.loopFactor = loopFactor;
    for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
        handover::settleLane (probe, { nullptr, &laneAt (s.x1, lane), &laneAt (s.x2, lane), nullptr },
                              { nullptr, &laneAt (s.y1, lane), &laneAt (s.y2, lane), nullptr });
}

template <typename T>
void settleInheritedStates (BiquadSectionT<T>& s, double loopFactor = 0.0) noexcept
{
    settleInheritedStates (s, BiquadCoefficients { s.b0, s.b1, s.b2, s.a1, s.a2 }, loopFactor);
}

template <typename T>
void settleInheritedStates (ThirdOrderSectionT<T>& s) noexcept
{
    const auto probe = handover::probeOf (s);
    for (std::size_t lane = 0; lane < laneCount<T>; ++lane)
        handover::settleLane (probe, { nullptr, &laneAt (s.x1, lane), &laneAt (s.x2, lane), &laneAt (s.x3, lane) },
                              { nullptr, &laneAt (s.y1, lane), &laneAt (s.y2, lane), &laneAt (s.y3, lane) });
}

// A cut's section runs on −B·y, so its states hold its response to the last frames' −B·y. When B
// falls faster than the loop can follow (a detector reset lets g leap back towards w, a wide gain
// falls under broad cuts), the loop's input keeps its old size and its output grows as 1/B: the
// delay-free loop of the formulas itself runs away. `last` holds the factor the states stand for:
// the frame's factor, or while it falls fast, the earlier one fading as the loop's memory does (ρ²
// a frame of the slower pole of the loop with the section in it at the frame's factor: the loop's
// input relaxes no faster). Where the factor is more than kLoopFallRatio times below that, and the
// loop's output that the states give at the new factor (their memory over the loop's divisor)
// stands above kRunawayLimit times what the input and the wide gain can give (runawayLimit), the
// states are taken towards the new factor as if the loop had run with it, a fade of kRunawayFade a
// frame: the section is linear, so its input and output histories times B/last are its trajectory
// for that input; so is every member of the loop when one falls (see followLoopFactor), and the
// bank plays the cascade from there (see cutform::advance): on its taken-down states the loop went
// on climbing where the automation kept its factors falling. A fall whose loop stays within the
// signal (a kick's onset lifting a deep cut) is the loop's own response and keeps its states, so
// the output is what the formulas give. Only a fall from above 1 (a cut
// over 6 dB below w) counts. Call before the frame's memory is taken, with factor 0 for a frame the
// band does not cut (which clears `last`; leaving the loop from a factor above kLoopFallRatio in one
// frame is such a fall too).
namespace handover
{
constexpr double kLoopFactorFloor = 1.0;
// A fall counts from half the factor the states stand for: between two hand-overs of a loop that
// runs away its output grows by this ratio at most (at 8 it climbed 18 dB at a time).
constexpr double kLoopFallRatio = 2.0;

// Where the cut loop runs away its states are taken down by this a frame (5 %: a fade of a few
// milliseconds from any height), never in one step.
constexpr double kRunawayFade = 0.95;

// The most the loop's output may stand at: kRunawayLimit times what the input and the wide gain can
// give (the band structure's largest input, times the wide gain the states carry, at least 1; the
// dynamic banks add what the boosts give where they judge the loop's output: see noteLoopLevels). A
// bounded loop stays within about once that (a broad cut's shelf overshoot included); at 8 a loop
// running away under a wide gain that had fallen by 36 dB stood 2 dB above what the chain can give.
constexpr double kRunawayLimit = 4.0;
inline double runawayLimit (double level, double wide) noexcept { return kRunawayLimit * level * std::max (wide, 1.0); }

// A band that leaves the loop (fed forward, its input (g − w)·x of the signal's size) counts as a
// fall to a factor of 1.
inline double loopFactorTarget (double factor) noexcept { return factor > 0.0 ? factor : kLoopFactorFloor; }

inline bool loopFactorFalls (double factor, double last) noexcept
{
    return last > kLoopFactorFloor && loopFactorTarget (factor) * kLoopFallRatio < last;
}

// ρ² of the slower pole: −a2 for a complex pair. Real poles (a low-Q bell) fade as their slower
// root alone; their product −a2 let a loop whose factor fell over thousands of samples hold the old
// input's size, its output growing as 1/B.
inline double memoryFade (double a1, double a2) noexcept
{
    const double disc = a1 * a1 + 4.0 * a2;
    if (disc < 0.0)
        return std::min (std::max (-a2, 0.0), 1.0);
    const double rho = slowestPoleRadius (a1, a2);
    return std::min (rho * rho, 1.0);
}

// A member's own fall: 1 in a lane where it falls, else 0.
inline double fallMask (double factor, double last) noexcept { return loopFactorFalls (factor, last) ? 1.0 : 0.0; }
inline Lanes2 fallMask (Lanes2 factor, Lanes2 last) noexcept
{
    return { fallMask (factor.left, last.left), fallMask (factor.right, last.right) };
}

// One lane of a member's coefficients.
struct LaneCoefficients
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

template <typename S>
inline LaneCoefficients laneCoefficientsOf (const S& s, std::size_t lane) noexcept
{
    return { laneAt (s.b0, lane), laneAt (s.b1, lane), laneAt (s.b2, lane), laneAt (s.a1, lane), laneAt (s.a2, lane) };
}

// Whether the free response of a member's states at factor B (its first output v0) passes limit.
// Kept out of line: the frame loops that follow the factors call it only where a fall counts.
[[gnu::noinline]] inline bool loopStatesRingPast (double v0, double x1, double y1, const LaneCoefficients& c, double B,
                                                  double limit) noexcept
{
    const double v1 = (c.b1 * (-B * v0) + c.b2 * x1 + c.a1 * v0 + c.a2 * y1) / (1.0 + B * c.b0);
    return ! (loopFreeResponsePeak (v0, v1, c.b0, c.b1, c.b2, c.a1, c.a2, B) <= limit);
}

// How far a member's states must be taken down this frame so that the loop's output at the factor
// it now runs with, as they make it, stays within `limit`: 1 where it does (the loop is bounded and
// its states are the formulas'). The member adds its memory m to the loop's sum, which the loop
// divides by 1 + B·b0, so |m|/|1 + B·b0| (B = 0 once it leaves the loop) is what its states put into
// the output, however small B gets. (Its input history over the new B grew without bound as a
// band's factor passed towards 0 on its way out of the loop, where the loop's output was small.)
// What the states show may still ring up: a band leaving a deep cut keeps input states B times the
// loop's output, which its next two outputs take in, and with poles next to z = 1 that kick rings
// out as a ramp thousands of samples long. So the states' whole free response at the new factor is
// judged as well, however slowly its poles let it fade.
// Where the loop runs away the states fade (kRunawayFade a frame) rather than jump to the new
// factor: scaled in one sample, the output fell from its ramp to nearly nothing, a step of full
// scale. Only an output already past the limit is taken straight back to it, which leaves no step.
inline double loopRunawayScale (double x1, double x2, double y1, double y2, const LaneCoefficients& c, double factor,
                                double limit) noexcept
{
    const double B = factor > 0.0 ? factor : 0.0;
    const double divisor = 1.0 + B * c.b0;
    const double memory = c.b1 * x1 + c.b2 * x2 + c.a1 * y1 + c.a2 * y2;
    const double v0 = memory / divisor;
    if (! (std::fabs (v0) <= limit))
        return std::isfinite (v0) ? std::min (kRunawayFade, limit / std::fabs (v0)) : 0.0;
    return loopStatesRingPast (v0, x1, y1, c, B, limit) ? kRunawayFade : 1.0;
}

// Where the loop falls (loopFalls ≠ 0), every member that was in it is taken towards its own new
// factor while its loop's output runs away; until then (and where it rose) it keeps its states, and
// the factor they stand for fades as without a fall. coefficients() gives the lane's coefficients,
// asked only where a fall counts. A cut's section takes out (w − g)·x, the wide gain's share of the
// signal: its states stand at up to w times the input where the loop is bounded, and they carry the
// wide gains they were made with, not the frame's alone (under a falling wide gain the frame's set
// the hand-over off where the loop stayed bounded). So the output is measured against the input
// level times the largest wide gain since the reset (`wide`, at least 1).
// loopPasses(): whether the whole loop's free response passes the limit (see loopFreeResponsePasses
// in CutForm.h), asked only where a member's own states, judged as if it were alone in its loop,
// would be handed over. Its members' states reach the loop's output together, and a member's large
// memory is mostly cancelled by the others' and by what the members fed forward add: judged alone,
// one member of four cuts stood just past the limit frame after frame where the loop never passed
// 0.4 of it, and the hand-over took the output 1.5 off the formulas. Where the bank cannot ask, the
// member alone decides (AloneInLoop).
struct AloneInLoop
{
    constexpr bool operator()() const noexcept { return true; }
};

// Returns whether it took the states down.
template <typename C, typename V = AloneInLoop>
inline bool followLoopFactorLane (double& x1, double& x2, double& y1, double& y2, const C& coefficients,
                                  double& last, double factor, double fade, double loopFalls, double level,
                                  double wide, const V& loopPasses = {}) noexcept
{
    if (loopFalls != 0.0 && last > 0.0)
    {
        const double r = std::min (loopFactorTarget (factor) / last, 1.0);
        double k = r < 1.0 ? loopRunawayScale (x1, x2, y1, y2, coefficients(), factor, runawayLimit (level, wide)) : 1.0;
        if (k < 1.0 && ! loopPasses())
            k = 1.0;
        if (k < 1.0)
        {
            const double scale = std::max (k, r);
            x1 *= scale;
            x2 *= scale;
            y1 *= scale;
            y2 *= scale;
            // The states now stand for last·scale; a fade that reaches the new factor ends there.
            last = scale > r ? last * scale : (factor > 0.0 ? factor : 0.0);
            return true;
        }
    }
    last = factor > 0.0 ? std::max (factor, fade * last) : 0.0;
    return false;
}

inline double handedOver (bool lane) noexcept { return lane ? 1.0 : 0.0; }

// The frame's wide gain in a lane: one for every lane where the lanes are bands side by side, one a
// lane where they are channels.
inline double wideInLane (double wide, std::size_t) noexcept { return wide; }
inline double wideInLane (Lanes2 wide, std::size_t lane) noexcept { return lane == 0 ? wide.left : wide.right; }

// k: the coefficients the section runs with (its own, or a blend the bank runs in their place).
template <typename S, typename K, typename W, typename V = AloneInLoop>
inline double followLoopFactorLanes (S& s, const K& k, double& last, double factor, double fade, double falls,
                                     double level, const W& wide, const V& loopPasses = {}) noexcept
{
    return handedOver (followLoopFactorLane (s.x1, s.x2, s.y1, s.y2, [&k] { return laneCoefficientsOf (k, 0); }, last,
                                             factor, fade, falls, level, wideInLane (wide, 0), loopPasses));
}

template <typename S, typename K, typename W>
inline Lanes2 followLoopFactorLanes (S& s, const K& k, Lanes2& last, Lanes2 factor, double fade, Lanes2 falls, double level,
                                     const W& wide) noexcept
{
    const bool left = followLoopFactorLane (s.x1.left, s.x2.left, s.y1.left, s.y2.left,
                                            [&k] { return laneCoefficientsOf (k, 0); }, last.left, factor.left, fade,
                                            falls.left, level, wideInLane (wide, 0));
    const bool right = followLoopFactorLane (s.x1.right, s.x2.right, s.y1.right, s.y2.right,
                                             [&k] { return laneCoefficientsOf (k, 1); }, last.right, factor.right, fade,
                                             falls.right, level, wideInLane (wide, 1));
    return { handedOver (left), handedOver (right) };
}

// Two single-lane sections side by side: each lane with its own section's memory.
inline Lanes2 memoryFade (Lanes2 a1, Lanes2 a2) noexcept
{
    return { memoryFade (a1.left, a2.left), memoryFade (a1.right, a2.right) };
}

template <typename S, typename K, typename W, typename V = AloneInLoop>
inline Lanes2 followLoopFactorLanes (S& s, const K& k, Lanes2& last, Lanes2 factor, Lanes2 fade, Lanes2 falls, double level,
                                     const W& wide, const V& loopPasses = {}) noexcept
{
    const bool left = followLoopFactorLane (s.x1.left, s.x2.left, s.y1.left, s.y2.left,
                                            [&k] { return laneCoefficientsOf (k, 0); }, last.left, factor.left,
                                            fade.left, falls.left, level, wideInLane (wide, 0), loopPasses);
    const bool right = followLoopFactorLane (s.x1.right, s.x2.right, s.y1.right, s.y2.right,
                                             [&k] { return laneCoefficientsOf (k, 1); }, last.right, factor.right,
                                             fade.right, falls.right, level, wideInLane (wide, 1), loopPasses);
    return { handedOver (left), handedOver (right) };
}

// Where no lane's loop falls and no lane holds a factor above its new one, `last` simply becomes
// the new factor (0 outside the loop): the fade is not needed.
inline bool followsAtOnce (double last, double factor, double falls) noexcept { return falls == 0.0 && last <= factor; }
inline bool followsAtOnce (Lanes2 last, Lanes2 factor, Lanes2 falls) noexcept
{
    return followsAtOnce (last.left, factor.left, falls.left) && followsAtOnce (last.right, factor.right, falls.right);
}
inline double factorInLoop (double factor) noexcept { return factor > 0.0 ? factor : 0.0; }
inline Lanes2 factorInLoop (Lanes2 factor) noexcept { return { factorInLoop (factor.left), factorInLoop (factor.right) }; }

// A loop over the lanes of G (the single-lane engine's bands side by side): 1 in every lane where
// any lane is 1. The two-lane engine's loops are its channels: a lane pair is its own two loops, a
// group of four two bands' pairs.
inline double wholeLoop (double m) noexcept { return m; }
inline Lanes2 wholeLoop (Lanes2 m) noexcept { return Lanes2 (std::max (m.left, m.right)); }
inline Lanes2 channelLoops (Lanes2 m) noexcept { return m; }
inline Lanes2 channelsOf (Lanes2 m, Lanes2) noexcept { return m; }

#if defined(VANTREL_HAS_LANES4)
VANTREL_LANES4_OP Lanes4 memoryFade (Lanes4 a1, Lanes4 a2) noexcept
{
    const Lanes4 product = 0.0 - a2;
    const Lanes4 disc = a1 * a1 + 4.0 * a2;
    const Lanes4 magnitude = select (a1 < 0.0, 0.0 - a1, a1);
    const Lanes4 rho = 0.5 * (magnitude + laneRootOfPositive (disc));
    const Lanes4 fade = select (disc < 0.0, product, rho * rho);
    return select (fade > 0.0, select (fade > 1.0, broadcast4 (1.0), fade), broadcast4 (0.0));
}

VANTREL_LANES4_OP Lanes4 fallMask (Lanes4 factor, Lanes4 last) noexcept
{
    const Lanes4 target = select (factor > 0.0, factor, broadcast4 (kLoopFactorFloor));
    return select ((target * kLoopFallRatio < last) & (last > kLoopFactorFloor), broadcast4 (1.0), broadcast4 (0.0));
}

VANTREL_LANES4_OP bool followsAtOnce (Lanes4 last, Lanes4 factor, Lanes4 falls) noexcept
{
    return ! anyOf (falls > 0.0) && allOf (last <= factor);
}
VANTREL_LANES4_OP Lanes4 factorInLoop (Lanes4 factor) noexcept { return select (factor > 0.0, factor, broadcast4 (0.0)); }

VANTREL_LANES4_OP Lanes4 wholeLoop (Lanes4 m) noexcept { return broadcast4 (anyOf (m > 0.0) ? 1.0 : 0.0); }
VANTREL_LANES4_OP Lanes2 channelLoops (Lanes4 m) noexcept { return laneMax (lowPair (m), highPair (m)); }
VANTREL_LANES4_OP Lanes4 channelsOf (Lanes2 m, Lanes4) noexcept { return pairOf (m, m); }

// The lanes of a half are two bands side by side (wide: one gain) or a band's two channels.
template <typename S, typename W, typename V = AloneInLoop>
VANTREL_LANES4_OP Lanes4 followLoopFactorLanes (S& s, Lanes4& last, Lanes4 factor, Lanes4 fade, Lanes4 falls,
                                                double level, const W& wide, const V& loopPasses = {}) noexcept
{
    if (! anyOf (falls > 0.0))
    {
        const Lanes4 held = last * fade;
        last = select (factor > 0.0, select (factor > held, factor, held), broadcast4 (0.0));
        return broadcast4 (0.0);
    }
    Lanes4 taken = broadcast4 (0.0);
    for (std::size_t half = 0; half < 2; ++half)
    {
        Lanes2 x1 = pairAt (s.x1, half), x2 = pairAt (s.x2, half), y1 = pairAt (s.y1, half), y2 = pairAt (s.y2, half);
        Lanes2 l = pairAt (last, half);
        const Lanes2 f = pairAt (factor, half), d = pairAt (fade, half), m = pairAt (falls, half);
        const auto b0 = pairAt (s.b0, half), b1 = pairAt (s.b1, half), b2 = pairAt (s.b2, half), a1 = pairAt (s.a1, half),
                   a2 = pairAt (s.a2, half);
        auto coefficients = [&] (std::size_t lane)
        {
            return [&, lane]() -> LaneCoefficients {
                return { laneAt (b0, lane), laneAt (b1, lane), laneAt (b2, lane), laneAt (a1, lane), laneAt (a2, lane) };
            };
        };
        const bool left = followLoopFactorLane (x1.left, x2.left, y1.left, y2.left, coefficients (0), l.left, f.left,
                                                d.left, m.left, level, wideInLane (wide, 0), loopPasses);
        const bool right = followLoopFactorLane (x1.right, x2.right, y1.right, y2.right, coefficients (1), l.right,
                                                 f.right, d.right, m.right, level, wideInLane (wide, 1), loopPasses);
        setPair (taken, half, Lanes2 { handedOver (left), handedOver (right) });
        setPair (s.x1, half, x1);
        setPair (s.x2, half, x2);
        setPair (s.y1, half, y1);
        setPair (s.y2, half, y2);
        setPair (last, half, l);
    }
    return taken;
}
#endif
} // namespace handover

namespace handover
{
// The loop's slower pole with the section inside it at factor B: the roots of A + B·(its numerator).
// Feedback draws a pole towards the section's zeros: a shelf's pole next to its zero at 0 Hz
// relaxes far slower in the loop than alone, and its history stood for the old factor long after
// the section's own memory had faded.
inline double closedLoopFade (double b0, double b1, double b2, double a1, double a2, double B) noexcept
{
    const double d = 1.0 + B * b0;
    return memoryFade ((a1 - B * b1) / d, (a2 - B * b2) / d);
}

template <typename S>
inline double closedLoopFadeAt (const S& s, std::size_t lane, double B) noexcept
{
    return closedLoopFade (laneAt (s.b0, lane), laneAt (s.b1, lane), laneAt (s.b2, lane), laneAt (s.a1, lane),
                           laneAt (s.a2, lane), B);
}

template <typename S>
inline double loopFade (const S& s, double B) noexcept { return closedLoopFadeAt (s, 0, B); }
template <typename S>
inline Lanes2 loopFade (const S& s, Lanes2 B) noexcept
{
    return { closedLoopFadeAt (s, 0, B.left), closedLoopFadeAt (s, 1, B.right) };
}

#if defined(VANTREL_HAS_LANES4)
template <typename S>
VANTREL_LANES4_OP Lanes4 loopFade (const S& s, Lanes4 B) noexcept
{
    const Lanes4 d = 1.0 + B * s.b0;
    return memoryFade ((s.a1 - B * s.b1) / d, (s.a2 - B * s.b2) / d);
}
#endif
} // namespace handover

// Lanes (1) where a member's own factor falls, before the frame's follow: the call sites combine
// them into their loop's verdict (handover::wholeLoop, handover::channelLoops).
template <typename G>
inline G loopFactorFallMask (G factor, G last) noexcept
{
    return handover::fallMask (factor, last);
}

// S: a section (or two side by side) whose lanes are of type G. loopFalls: 1 in the lanes whose
// loop has a member that falls (or leaves it) this frame. The members of one delay-free loop share
// its output: taken down one at a time, the others' histories still stood for the old loop, and
// their large outputs, which had cancelled, rang out as a burst. level: the band structure's
// largest input so far, and wide: the largest wide gain since the reset, what the loop's output is
// measured against (taken by reference: they are read only where a fall counts, and a copy held
// through the frame loops cost the wide solve a register).
// running: the coefficients the section runs with, where the bank runs a blend in place of the
// section's own (a Surgical band): its states' fade and free response are those of the filter that
// sounds, not of its reference design. loopPasses: the whole loop's verdict where the lanes are one
// loop (see handover::AloneInLoop). Returns 1 in each lane whose states it took down, else 0.
template <typename S, typename K, typename G, typename W, typename V = handover::AloneInLoop>
inline G followLoopFactor (S& section, const K& running, G& last, G factor, G loopFalls, const double& level,
                           const W& wide, const V& loopPasses = {}) noexcept
{
    if (handover::followsAtOnce (last, factor, loopFalls))
    {
        last = handover::factorInLoop (factor);
        return G {};
    }
    return handover::followLoopFactorLanes (section, running, last, factor, handover::loopFade (running, factor), loopFalls,
                                            level, wide, loopPasses);
}

template <typename S, typename G, typename W, typename V = handover::AloneInLoop>
inline G followLoopFactor (S& section, G& last, G factor, G loopFalls, const double& level, const W& wide,
                           const V& loopPasses = {}) noexcept
{
    return followLoopFactor (section, section, last, factor, loopFalls, level, wide, loopPasses);
}

// A member alone in its loop.
template <typename S, typename G, typename W>
inline G followLoopFactor (S& section, G& last, G factor, const double& level, const W& wide) noexcept
{
    return followLoopFactor (section, last, factor, loopFactorFallMask (factor, last), level, wide);
}

#if defined(VANTREL_HAS_LANES4)
VANTREL_LANES4_OP Lanes4 loopFactorFallMask (Lanes4 factor, Lanes4 last) noexcept
{
    return handover::fallMask (factor, last);
}

template <typename S, typename W, typename V = handover::AloneInLoop>
VANTREL_LANES4_OP Lanes4 followLoopFactor (S& section, Lanes4& last, Lanes4 factor, Lanes4 loopFalls,
                                           const double& level, const W& wide, const V& loopPasses = {}) noexcept
{
    if (handover::followsAtOnce (last, factor, loopFalls))
    {
        last = handover::factorInLoop (factor);
        return broadcast4 (0.0);
    }
    return handover::followLoopFactorLanes (section, last, factor, handover::loopFade (section, factor), loopFalls, level,
                                            wide, loopPasses);
}

template <typename S, typename W>
VANTREL_LANES4_OP Lanes4 followLoopFactor (S& section, Lanes4& last, Lanes4 factor, const double& level,
                                           const W& wide) noexcept
{
    return followLoopFactor (section, last, factor, loopFactorFallMask (factor, last), level, wide);
}
#endif

// Where the factor only moves between blocks: the states of a block stand for its factor.
// running: the coefficients the section runs with (see followLoopFactor).
template <typename S, typename K, typename G, typename W, typename V = handover::AloneInLoop>
inline void followBlockLoopFactor (S& section, const K& running, G& last, G factor, G loopFalls, const double& level,
                                   const W& wide, const V& loopPasses = {}) noexcept
{
    if constexpr (std::is_same_v<G, double>)
        handover::followLoopFactorLanes (section, running, last, factor, 0.0, loopFalls, level, wide, loopPasses);
    else
        handover::followLoopFactorLanes (section, running, last, factor, 0.0, loopFalls, level, wide);
}

} // namespace vantrel::dsp
