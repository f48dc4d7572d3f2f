// Evaluators of section responses on a grid of unit-circle points.
#include "dsp/base/SectionResponse.h"

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

namespace
{
// Evaluates filter sections by putting each grid point p, a value of z⁻¹, into the section's ratio
// of polynomials. The grid is built from frequencies or derived from another grid, and then each
// evaluator writes one complex value per point. Further second-order sections are multiplied into
// an existing response, which is how a cascade accumulates.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPoleGuard = 1e-9;
using Complex = std::complex<double>;
}

// Exact comparison: a nearly neutral section is still evaluated in full.
bool isIdentity (const BiquadCoefficients& c) noexcept
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}

Complex biquadResponseAtPoint (const BiquadCoefficients& c, Complex p) noexcept
{
    const Complex p2 = p * p;
    const Complex num = c.b0 + c.b1 * p + c.b2 * p2;
    const Complex den = 1.0 - c.a1 * p - c.a2 * p2;
    // Negated so that a NaN magnitude, which compares false, counts as vanishing too.
    const auto vanishes = [] (Complex d) { return ! (std::hypot (d.real(), d.imag()) > kPoleGuard); };
    if (! vanishes (den))
        return num / den;
    // Pole and zero meet here (or the denominator is NaN): the limit is the ratio of the derivatives,
    // and of the second derivatives where both first derivatives vanish too (a double cancellation).
    const Complex dNum = c.b1 + 2.0 * c.b2 * p;
    const Complex dDen = -c.a1 - 2.0 * c.a2 * p;
    // With b = (1, −2, 1), a1 = 2, a2 = −1 at p = 1, both first derivatives are 0, and the second
    // give 2/2 = 1.
    if (vanishes (dDen) && vanishes (dNum))
        return Complex (2.0 * c.b2, 0.0) / Complex (-2.0 * c.a2, 0.0);
    return dNum / dDen;
}

void biquadSectionResponse (const BiquadCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out)
{
    const auto n = grid.points.size();
    out.resize (n);
    if (isIdentity (c))
    {
        std::fill (out.begin(), out.end(), Complex (1.0, 0.0));
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        out[i] = biquadResponseAtPoint (c, grid.points[i]);
}

void multiplyBiquadResponse (const BiquadCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out) noexcept
{
    if (isIdentity (c))
        return;
    // Cannot resize here, so the shorter length bounds the loop and entries past it keep their
    // values.
    const auto n = std::min (grid.points.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
        out[i] *= biquadResponseAtPoint (c, grid.points[i]);
}

void firstOrderResponse (const FirstOrderCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out)
{
    const auto n = grid.points.size();
    out.resize (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const Complex p = grid.points[i];
        out[i] = (c.b0 + c.b1 * p) / (1.0 - c.a1 * p);
    }
}

void thirdOrderResponse (const ThirdOrderCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out)
{
    const auto n = grid.points.size();
    out.resize (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const Complex p = grid.points[i];
        const Complex p2 = p * p;
        const Complex p3 = p2 * p;
        // The feedback coefficients are subtracted, so they carry the same sign convention as in
        // the lower orders.
        out[i] = (c.b0 + c.b1 * p + c.b2 * p2 + c.b3 * p3) / (1.0 - c.a1 * p - c.a2 * p2 - c.a3 * p3);
    }
}

void initUnitCirclePoints (UnitCirclePoints& grid, std::size_t n)
{
    grid.points.assign (n, Complex (0.0, 0.0));
    grid.omegas.assign (n, 0.0);
}

void raiseUnitCirclePoints (UnitCirclePoints& out, const UnitCirclePoints& grid, double r)
{
    const auto n = grid.points.size();
    // Zeroes out before grid is read, so the two must be different objects.
    initUnitCirclePoints (out, n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const Complex p = grid.points[i];
        // The modulus is kept, not raised to r; this equals p^r for points of modulus 1.
        const double rho = std::hypot (p.real(), p.imag());
        const double theta = std::atan2 (p.imag(), p.real());
        // Polar form by hand: a NaN modulus or angle gives a NaN point rather than a library assertion.
        const double angle = r * theta;
        out.points[i] = Complex (rho * std::cos (angle), rho * std::sin (angle));
        out.omegas[i] = (i < grid.omegas.size() ? grid.omegas[i] : 0.0) * r;
    }
}

void computeUnitCirclePoints (UnitCirclePoints& grid, const double* frequencies, std::int32_t count, double rate)
{
    // A null array or a count of zero or less gives an empty grid.
    const auto n = count > 0 && frequencies != nullptr ? static_cast<std::size_t> (count) : std::size_t { 0 };
    initUnitCirclePoints (grid, n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double f = frequencies[i];
        double x = f / rate;
        // Must come before the clamp, which would pass a NaN through.
        if (std::isnan (x))
            x = 0.0;
        const double omega = kTwoPi * std::clamp (x, 0.0, 0.5);
        grid.points[i] = Complex (std::cos (-omega), std::sin (-omega));
        // Not clamped, unlike the point: 30000 Hz at rate 48000 gives x = 0.625, so the point sits
        // at 0.5 (p = −1) while this keeps 2π·30000.
        grid.omegas[i] = kTwoPi * f;
    }
}

} // namespace vantrel::dsp
