// Complex frequency responses of the engine's filter sections on a grid of unit-circle points
// (the values of z⁻¹). Only coefficients are read, never states, so one evaluator serves the
// single-lane and the two-lane records, and evaluation may run beside processing as long as the
// same records are not being redesigned. Off the audio path: outputs are resized to the grid.
#pragma once

#include "dsp/base/FilterRecords.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <vector>

namespace vantrel::dsp
{

using ComplexResponse = std::vector<std::complex<double>>;

// Coefficient views shared by both lane layouts.
struct BiquadCoefficients { double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; };
struct FirstOrderCoefficients { double b0 = 1.0, b1 = 0.0, a1 = 0.0; };
struct ThirdOrderCoefficients { double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0; };

template <typename T> BiquadCoefficients coefficientsOf (const BiquadSectionT<T>& s) noexcept { return { s.b0, s.b1, s.b2, s.a1, s.a2 }; }
template <typename T> FirstOrderCoefficients coefficientsOf (const FirstOrderSectionT<T>& s) noexcept { return { s.b0, s.b1, s.a1 }; }
template <typename T> ThirdOrderCoefficients coefficientsOf (const ThirdOrderSectionT<T>& s) noexcept { return { s.b0, s.b1, s.b2, s.b3, s.a1, s.a2, s.a3 }; }

// One second-order section at one point p = z⁻¹: (b0 + b1·p + b2·p²)/(1 − a1·p − a2·p²). Where
// |denominator| ≤ 1e-9 (a pole and zero meeting on the grid) it is the ratio of the derivatives.
std::complex<double> biquadResponseAtPoint (const BiquadCoefficients& c, std::complex<double> p) noexcept;
bool isIdentity (const BiquadCoefficients& c) noexcept;

// Coefficient forms of the evaluators.
void biquadSectionResponse (const BiquadCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out);
void firstOrderResponse (const FirstOrderCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out);
void thirdOrderResponse (const ThirdOrderCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out);
// Multiplies `out` entrywise by the section's response (out must already have the grid's length).
void multiplyBiquadResponse (const BiquadCoefficients& c, const UnitCirclePoints& grid, ComplexResponse& out) noexcept;

// Record forms, for BiquadSection / BiquadSection2 and the other pairs.
template <typename T>
void biquadSectionResponse (const BiquadSectionT<T>& s, const UnitCirclePoints& grid, ComplexResponse& out)
{
    biquadSectionResponse (coefficientsOf (s), grid, out);
}

template <typename T>
void firstOrderResponse (const FirstOrderSectionT<T>& s, const UnitCirclePoints& grid, ComplexResponse& out)
{
    firstOrderResponse (coefficientsOf (s), grid, out);
}

template <typename T>
void thirdOrderResponse (const ThirdOrderSectionT<T>& s, const UnitCirclePoints& grid, ComplexResponse& out)
{
    thirdOrderResponse (coefficientsOf (s), grid, out);
}

// Product of the first `count` sections; 1 everywhere for a count of zero or less. Never reads
// past the section vector, even when `count` claims more sections than it holds.
template <typename T>
void cascadeResponse (const BiquadCascadeT<T>& cascade, const UnitCirclePoints& grid, ComplexResponse& out)
{
    out.assign (grid.points.size(), std::complex<double> (1.0, 0.0));
    const auto available = static_cast<std::int64_t> (cascade.sections.size());
    const auto count = std::min<std::int64_t> (cascade.count, available);
    for (std::int64_t i = 0; i < count; ++i)
        multiplyBiquadResponse (coefficientsOf (cascade.sections[static_cast<std::size_t> (i)]), grid, out);
}

// The mixed high-pass stage (a first-order section followed by one second-order section).
template <typename T>
void firstOrderBiquadResponse (const FirstOrderSectionT<T>& first, const BiquadSectionT<T>& second,
                               const UnitCirclePoints& grid, ComplexResponse& out)
{
    firstOrderResponse (coefficientsOf (first), grid, out);
    multiplyBiquadResponse (coefficientsOf (second), grid, out);
}

// Grid operations.
// n points (0, 0) with angular frequencies 0.
void initUnitCirclePoints (UnitCirclePoints& grid, std::size_t n);
// The grid seen by a filter running r times slower: p^r in polar form, ω·r. The half-rate clamp
// of the original grid is not redone.
void raiseUnitCirclePoints (UnitCirclePoints& out, const UnitCirclePoints& grid, double r);
// Points e^(−j·2π·min(f/rate, 0.5)) and 2π·f for each frequency. A ratio that is not a number
// (a zero rate with f = 0, a NaN frequency) or below 0 evaluates at 0 Hz.
void computeUnitCirclePoints (UnitCirclePoints& grid, const double* frequencies, std::int32_t count, double rate);

} // namespace vantrel::dsp
