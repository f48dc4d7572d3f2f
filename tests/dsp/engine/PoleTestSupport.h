// Pole radii of the band structure, computed independently of the engine's own stability test:
// the characteristic polynomial of the cut-band loop, its roots found by the Aberth–Ehrlich
// iteration. Poles of low bands at high rates lie within 1e-5 of z = 1, where a polynomial in z⁻¹
// cannot tell them apart, so the polynomials are formed in s = (z − 1)/(z + 1) in extended
// precision and each root is mapped back to z = (1 + s)/(1 − s).
#pragma once

#include "dsp/base/SectionResponse.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace vantrel::dsp::test
{

using PoleReal = long double;
using PolePoly = std::vector<PoleReal>; // coefficients of z⁻ᵏ, constant first

inline PolePoly polyMultiply (const PolePoly& a, const PolePoly& b)
{
    PolePoly r (a.size() + b.size() - 1, 0.0L);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

// (1 − s)²·z²·a(z) and (1 − s)²·z²·n(z), coefficients of s⁰, s¹, s².
inline PolePoly sectionDenominator (const BiquadCoefficients& c)
{
    const PoleReal a1 = c.a1, a2 = c.a2;
    return { (1.0L - a1) - a2, 2.0L * (1.0L + a2), (1.0L + a1) - a2 };
}
inline PolePoly sectionNumerator (const BiquadCoefficients& c)
{
    const PoleReal b0 = c.b0, b1 = c.b1, b2 = c.b2;
    return { (b0 + b1) + b2, 2.0L * (b0 - b2), (b0 - b1) + b2 };
}

// Largest |z| over the roots s of Σ p_k sᵏ, with z = (1 + s)/(1 − s).
inline double largestRootModulus (const PolePoly& ascending)
{
    PolePoly p (ascending.rbegin(), ascending.rend()); // highest power first
    using C = std::complex<PoleReal>;
    const auto n = static_cast<int> (p.size()) - 1;
    if (n < 1)
        return 0.0;
    std::vector<C> z (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        z[(std::size_t) i] = std::polar ((PoleReal) 0.5, (PoleReal) (6.283185307179586 * (i + 0.3) / n));
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        PoleReal largestStep = 0.0L;
        for (int i = 0; i < n; ++i)
        {
            C f = 0.0L, d = 0.0L;
            for (int k = 0; k <= n; ++k)
            {
                d = d * z[(std::size_t) i] + f;
                f = f * z[(std::size_t) i] + p[(std::size_t) k];
            }
            if (std::abs (d) == 0.0L)
                d = 1.0e-30L;
            const C ratio = f / d;
            C sum = 0.0L;
            for (int j = 0; j < n; ++j)
                if (j != i)
                    sum += 1.0L / (z[(std::size_t) i] - z[(std::size_t) j]);
            const C step = ratio / (1.0L - ratio * sum);
            z[(std::size_t) i] -= step;
            largestStep = std::max (largestStep, std::abs (step) / (std::abs (z[(std::size_t) i]) + 1.0e-30L));
        }
        if (largestStep < 1.0e-16L)
            break;
    }
    PoleReal largest = 0.0L;
    for (const auto& s : z)
        largest = std::max (largest, std::abs ((1.0L + s) / (1.0L - s)));
    return (double) largest;
}

// Poles of one section alone, and of 1/(1 + B·N).
inline double sectionPoleRadius (const BiquadCoefficients& c) { return largestRootModulus (sectionDenominator (c)); }

inline double singleLoopPoleRadius (const BiquadCoefficients& c, double factor)
{
    auto p = sectionDenominator (c);
    const auto n = sectionNumerator (c);
    for (std::size_t k = 0; k < 3; ++k)
        p[k] += (PoleReal) factor * n[k];
    return largestRootModulus (p);
}

// Poles of the shared loop 1/(1 + Σ B_c·N_c): zeros of Π a_c + Σ B_c·n_c·Π_{d≠c} a_d.
inline double sharedLoopPoleRadius (const std::vector<BiquadCoefficients>& sections, const std::vector<double>& factors)
{
    PolePoly total { 1.0L };
    for (const auto& s : sections)
        total = polyMultiply (total, sectionDenominator (s));
    for (std::size_t c = 0; c < sections.size(); ++c)
    {
        PolePoly term { (PoleReal) factors[c] };
        term = polyMultiply (term, sectionNumerator (sections[c]));
        for (std::size_t d = 0; d < sections.size(); ++d)
            if (d != c)
                term = polyMultiply (term, sectionDenominator (sections[d]));
        for (std::size_t k = 0; k < term.size(); ++k)
            total[k] += term[k];
    }
    return largestRootModulus (total);
}

} // namespace vantrel::dsp::test
