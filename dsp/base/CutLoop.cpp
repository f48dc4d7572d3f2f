// Routh–Hurwitz test of the cut-band loop, in the bilinear variable s.
#include "dsp/base/CutLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::dsp
{

namespace
{
constexpr std::size_t kMaxCuts = 6;
constexpr std::size_t kMaxDegree = 2 * kMaxCuts;

// The poles of low bands at high rates sit within 1e-5 of z = 1, where a polynomial in z⁻¹ loses
// every digit that tells them apart. The test therefore works in s = (z − 1)/(z + 1), where those
// poles are small numbers of full relative precision (the constant terms 1 − a1 − a2 and
// b0 + b1 + b2 are formed without loss), and the unit disc becomes the left half-plane.
using Real = double;

struct Poly // coefficients of sᵏ, constant first
{
    Real c[kMaxDegree + 1] {};
    std::size_t degree = 0;
};

void multiplyQuadratic (Poly& p, const Real (&q)[3]) noexcept
{
    Poly r;
    r.degree = p.degree + 2;
    for (std::size_t k = 0; k <= p.degree; ++k)
        for (std::size_t j = 0; j < 3; ++j)
            r.c[k + j] += p.c[k] * q[j];
    p = r;
}

// z²·(1 − a1·z⁻¹ − a2·z⁻²) and z²·(b0 + b1·z⁻¹ + b2·z⁻²) with z = (1 + s)/(1 − s), times (1 − s)².
void denominatorInS (const BiquadCoefficients& c, Real (&q)[3]) noexcept
{
    const Real a1 = c.a1, a2 = c.a2;
    q[0] = (1.0 - a1) - a2;
    q[1] = 2.0 * (1.0 + a2);
    q[2] = (1.0 + a1) - a2;
}

void numeratorInS (const BiquadCoefficients& c, Real (&q)[3]) noexcept
{
    const Real b0 = c.b0, b1 = c.b1, b2 = c.b2;
    q[0] = (b0 + b1) + b2;
    q[1] = 2.0 * (b0 - b2);
    q[2] = (b0 - b1) + b2;
}

// Routh–Hurwitz: every root strictly in the left half-plane.
bool hurwitzStable (const Poly& p) noexcept
{
    const std::size_t n = p.degree;
    if (! (std::fabs (p.c[n]) > 0.0))
        return false; // a root at s = ∞ is a pole at z = −1
    const Real sign = p.c[n] > 0.0 ? 1.0 : -1.0;
    for (std::size_t k = 0; k <= n; ++k)
        if (! (sign * p.c[k] > 0.0))
            return false;
    // Rows of the Routh array, highest power first.
    Real upper[kMaxDegree / 2 + 2] {}, lower[kMaxDegree / 2 + 2] {};
    for (std::size_t k = 0; k <= n; ++k)
    {
        const Real v = sign * p.c[n - k];
        if (k % 2 == 0)
            upper[k / 2] = v;
        else
            lower[k / 2] = v;
    }
    for (std::size_t row = 1; row <= n; ++row)
    {
        if (! (lower[0] > 0.0))
            return false;
        Real next[kMaxDegree / 2 + 2] {};
        for (std::size_t k = 0; k + 1 < kMaxDegree / 2 + 2; ++k)
            next[k] = upper[k + 1] - upper[0] / lower[0] * lower[k + 1];
        for (std::size_t k = 0; k < kMaxDegree / 2 + 2; ++k)
        {
            upper[k] = lower[k];
            lower[k] = next[k];
        }
    }
    return true;
}
} // namespace

bool sectionStable (const BiquadCoefficients& c) noexcept
{
    // 1 − a1·z⁻¹ − a2·z⁻²: the triangle |a2| < 1, |a1| < 1 − a2 (NaN fails).
    return std::fabs (c.a2) < 1.0 && std::fabs (c.a1) < 1.0 - c.a2;
}

double sectionRealDeficit (const BiquadCoefficients& c) noexcept
{
    // With t = cos ω, Re(N·conj D) (D = 1 − a1·z⁻¹ − a2·z⁻²) is a quadratic on −1 ≤ t ≤ 1:
    // f(t) = (k0 − k2) + k1·t + 2·k2·t². Its lowest value: at an end or at the vertex.
    const double k0 = c.b0 - c.a1 * c.b1 - c.a2 * c.b2;
    const double k1 = c.b1 - c.a1 * c.b0 - c.a2 * c.b1 - c.a1 * c.b2;
    const double k2 = c.b2 - c.a2 * c.b0;
    const double dcD = (1.0 - c.a1) - c.a2, nyquistD = (1.0 + c.a1) - c.a2;
    const double vertexT = k2 != 0.0 ? std::clamp (-k1 / (4.0 * k2), -1.0, 1.0) : 1.0;
    // The ends as N(±1)·D(±1), formed as the loop test forms its constant terms; the vertex less
    // what its rounding may hide.
    const double fScale = std::fabs (k0) + std::fabs (k1) + 3.0 * std::fabs (k2);
    const double lowestF = std::min ({ ((c.b0 + c.b1) + c.b2) * dcD, ((c.b0 - c.b1) + c.b2) * nyquistD,
                                       (k0 - k2) + k1 * vertexT + 2.0 * k2 * vertexT * vertexT - 1.0e-15 * fScale });
    // |D|² in u = 1 − cos ω from p = D(1) and r = 1 + a2, which keep their digits where the poles
    // sit next to z = 1: g = p² + u·(2·p·r − 4·p + 2·r²) + u²·(4 − 4·r), 0 ≤ u ≤ 2.
    const double p = dcD, r = 1.0 + c.a2;
    const double g1 = 2.0 * p * r - 4.0 * p + 2.0 * r * r, g2 = 4.0 - 4.0 * r;
    const double vertexU = g2 > 0.0 ? std::clamp (-g1 / (2.0 * g2), 0.0, 2.0) : 0.0;
    const double gScale = p * p + std::fabs (g1) * vertexU + std::fabs (g2) * vertexU * vertexU;
    const double lowestG = std::min ({ p * p, nyquistD * nyquistD,
                                       p * p + vertexU * (g1 + g2 * vertexU) - 1.0e-14 * gScale });
    if (! (lowestG > 0.0) || ! (lowestF == lowestF))
        return std::numeric_limits<double>::infinity();
    return lowestF >= 0.0 ? 0.0 : -lowestF / lowestG;
}

namespace
{
// How close the Surgical blend's slower pole may come to the unit circle before the weight is held
// to 0..1: only where double precision can no longer keep the section. The blend forms each of a1
// (|a1| < 2) and a2 (|a2| < 1) from two products and a sum; with the bells' weights (−0.58 to 0.98)
// that rounds a1 by at most about (0.6 + 1.6 + 1)·2⁻⁵² ≈ 7e-16 and a2 by half that, and a pole's
// distance d moves by about the error of 1 + a2 over 2 (d ≈ (1 + a2)/2 for a pair): some 3.5e-16.
// At d = 1e-11 that is 3.5e-5 of d (0.0003 dB at a resonance whose height goes as 1/d); closer the
// rounding takes an ever larger share, and near 1e-15 it alone decides whether the pole is inside.
// Everything that waits for a ring to fade follows the blend's own poles however slow (the
// hand-over's free-response peak, StateHandover.h), so nothing else asks for a margin. Across the
// bands' range (10 Hz to 40 kHz, Q 0.1 to 12, every gain, internal rates up to 768 kHz) no blend is
// unstable and none comes closer than 7.2e-7 (a 10 Hz bell of Q 12 at 768 kHz, ±19 dB and beyond).
constexpr double kBlendPoleMargin = 1.0e-11;

// 1 − |p| for the slower pole of z² − a1·z − a2, from the edge distances 1 ∓ a1 − a2, which keep
// their digits where a pole sits next to z = ±1 (negative outside the circle, NaN at a double pole
// on it).
double slowestPoleDistance (const BiquadCoefficients& c) noexcept
{
    const double disc = c.a1 * c.a1 + 4.0 * c.a2;
    if (disc < 0.0)
        return (1.0 + c.a2) / (1.0 + std::sqrt (-c.a2)); // a complex pair: |p|² = −a2
    const double root = std::sqrt (disc);
    // The real root of the larger size: the larger one for a1 ≥ 0, 1 − p = 2·(1 − a1 − a2)/(2 − a1 + √disc).
    return c.a1 >= 0.0 ? 2.0 * ((1.0 - c.a1) - c.a2) / ((2.0 - c.a1) + root)
                       : 2.0 * ((1.0 + c.a1) - c.a2) / ((2.0 + c.a1) + root);
}

BiquadCoefficients mix (const BiquadCoefficients& a, const BiquadCoefficients& b, double w) noexcept
{
    const double v = 1.0 - w;
    return { w * a.b0 + v * b.b0, w * a.b1 + v * b.b1, w * a.b2 + v * b.b2, w * a.a1 + v * b.a1, w * a.a2 + v * b.a2 };
}
} // namespace

BiquadCoefficients blendReferenceSections (const BiquadCoefficients& a, const BiquadCoefficients& b, double w) noexcept
{
    const auto blend = mix (a, b, w);
    if (w >= 0.0 && w <= 1.0)
        return blend;
    const bool clear = sectionStable (blend) && slowestPoleDistance (blend) >= kBlendPoleMargin;
    return clear ? blend : mix (a, b, std::clamp (w, 0.0, 1.0));
}

void buildCutLoopBasis (const BiquadCoefficients* sections, std::size_t count, CutLoopBasis& basis) noexcept
{
    basis = CutLoopBasis {};
    basis.count = std::min (count, kMaxCuts);
    basis.sectionsStable = count <= kMaxCuts;
    Real denominators[kMaxCuts][3], numerators[kMaxCuts][3];
    Poly total;
    total.c[0] = 1.0;
    for (std::size_t c = 0; c < basis.count; ++c)
    {
        basis.sectionsStable = basis.sectionsStable && sectionStable (sections[c]);
        basis.realDeficits[c] = sectionRealDeficit (sections[c]);
        denominatorInS (sections[c], denominators[c]);
        numeratorInS (sections[c], numerators[c]);
        multiplyQuadratic (total, denominators[c]);
    }
    for (std::size_t k = 0; k <= total.degree; ++k)
        basis.p0[k] = total.c[k];
    for (std::size_t c = 0; c < basis.count; ++c)
    {
        Poly term;
        term.c[0] = 1.0;
        multiplyQuadratic (term, numerators[c]);
        for (std::size_t d = 0; d < basis.count; ++d)
            if (d != c)
                multiplyQuadratic (term, denominators[d]);
        for (std::size_t k = 0; k <= term.degree; ++k)
            basis.terms[c][k] = term.c[k];
    }
}

bool cutLoopStable (const CutLoopBasis& basis, const double* factors) noexcept
{
    if (! basis.sectionsStable)
        return false;
    // Most loops (bells) are settled by the bound alone; half of 1 is kept as margin.
    double deficit = 0.0;
    bool allAtLeastZero = true;
    for (std::size_t c = 0; c < basis.count; ++c)
    {
        allAtLeastZero = allAtLeastZero && factors[c] >= 0.0;
        deficit += factors[c] * basis.realDeficits[c];
    }
    if (allAtLeastZero && deficit < 0.5)
        return true;
    // P = P0 + Σ B_c·T_c, all in s.
    Poly total;
    total.degree = 2 * basis.count;
    for (std::size_t k = 0; k <= total.degree; ++k)
    {
        Real v = basis.p0[k];
        for (std::size_t c = 0; c < basis.count; ++c)
            v += static_cast<Real> (factors[c]) * basis.terms[c][k];
        total.c[k] = v;
    }
    return hurwitzStable (total);
}

bool cutLoopStable (const BiquadCoefficients* sections, const double* factors, std::size_t count) noexcept
{
    if (count > kMaxCuts)
        return false;
    CutLoopBasis basis;
    buildCutLoopBasis (sections, count, basis);
    return cutLoopStable (basis, factors);
}

} // namespace vantrel::dsp
