// Analog low-pass prototypes (normalised to 1 rad/s) of the high-pass and low-pass slopes, their
// high-pass mirror, and the prewarped bilinear map of a prototype section to a BiquadSection.
// "Surgical" uses the Butterworth family, "Musical" the inverse Chebyshev one (60 dB stopband).
#pragma once

#include "dsp/base/FilterRecords.h"

#include <cstdint>
#include <vector>

namespace vantrel::dsp
{

// (p2·s² + p1·s + p0) / (q2·s² + q1·s + q0); a new section is the identity.
struct PrototypeSection
{
    double p2 = 0.0, p1 = 0.0, p0 = 1.0;
    double q2 = 0.0, q1 = 0.0, q0 = 1.0;
};

// 1/ε of the 60 dB stopband: √(10⁶ − 1).
constexpr double kChebyshevInverseEpsilon = 999.9994999998748;

// n second-order sections: the Butterworth low-pass of order 2n. n ≤ 0 gives no sections.
std::vector<PrototypeSection> butterworthPrototype (std::int32_t n);

// n second-order sections: the inverse Chebyshev low-pass of order 2n, 60 dB stopband, half-power
// point at 1 rad/s. n ≤ 0 gives no sections.
std::vector<PrototypeSection> chebyshevPrototype (std::int32_t n);

// Frequency scale β of chebyshevPrototype(n): the stopband starts at β rad/s.
double chebyshevFrequencyScale (std::int32_t n) noexcept;

// Each section with s → 1/s (both coefficient triples reversed).
std::vector<PrototypeSection> highpassPrototypeFrom (const std::vector<PrototypeSection>& sections);

// Bilinear transform with s = K·(1 − z⁻¹)/(1 + z⁻¹), K = 1/tan(π·f/fs) prewarping to the corner.
// Writes the coefficients (feedback stored added, a0 = 1) and leaves the states alone.
template <typename T>
void applyBilinear (BiquadSectionT<T>& section, const PrototypeSection& p, double K) noexcept
{
    const double kk = K * K;
    const double d = p.q2 * kk + p.q1 * K + p.q0;
    section.b0 = (p.p2 * kk + p.p1 * K + p.p0) / d;
    section.b1 = 2.0 * (p.p0 - p.p2 * kk) / d;
    section.b2 = (p.p2 * kk - p.p1 * K + p.p0) / d;
    section.a0 = 1.0;
    section.a1 = -2.0 * (p.q0 - p.q2 * kk) / d;
    section.a2 = -(p.q2 * kk - p.q1 * K + p.q0) / d;
}

} // namespace vantrel::dsp
