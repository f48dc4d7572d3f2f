// Butterworth and inverse Chebyshev prototype sections, and the low-pass to high-pass mirror.
#include "dsp/design/SlopePrototypes.h"

#include <cmath>
#include <complex>

namespace vantrel::dsp
{

namespace
{
constexpr double kPi = 3.141592653589793;
}

std::vector<PrototypeSection> butterworthPrototype (std::int32_t n)
{
    std::vector<PrototypeSection> sections;
    if (n <= 0)
        return sections;

    sections.resize (static_cast<std::size_t> (n));
    for (std::int32_t k = 1; k <= n; ++k)
    {
        // Pole angles of the left half plane; cos θ < 0, so the damping term is positive.
        const double theta = (2.0 * k + 2.0 * n - 1.0) * kPi / (4.0 * n);
        auto& s = sections[static_cast<std::size_t> (k - 1)];
        s = { 0.0, 0.0, 1.0, 1.0, -2.0 * std::cos (theta), 1.0 };
    }
    return sections;
}

double chebyshevFrequencyScale (std::int32_t n) noexcept
{
    if (n <= 0)
        return 1.0;
    return std::cosh (std::acosh (kChebyshevInverseEpsilon) / (2.0 * n));
}

std::vector<PrototypeSection> chebyshevPrototype (std::int32_t n)
{
    std::vector<PrototypeSection> sections;
    if (n <= 0)
        return sections;

    const double order = 2.0 * n;
    const double mu = std::asinh (kChebyshevInverseEpsilon) / order;
    const double sh = std::sinh (mu);
    const double ch = std::cosh (mu);
    const double beta = chebyshevFrequencyScale (n);

    sections.resize (static_cast<std::size_t> (n));
    for (std::int32_t k = 1; k <= n; ++k)
    {
        const double theta = (2.0 * k - 1.0) * (kPi / 2.0) / order;
        const double ck = std::cos (theta);
        const double sk = std::sin (theta);

        // Zeros at ±j/ck, poles at the reciprocals of the Chebyshev type I poles; both scaled by β.
        const double r = 1.0 / ck;
        const auto pole = 1.0 / std::complex<double> (-sh * sk, ch * ck);
        const double u = 1.0 / std::norm (pole);

        auto& s = sections[static_cast<std::size_t> (k - 1)];
        s = { 1.0 / (r * r * beta * beta), 0.0, 1.0,
              u / (beta * beta), -2.0 * pole.real() * u / beta, 1.0 };
    }
    return sections;
}

std::vector<PrototypeSection> highpassPrototypeFrom (const std::vector<PrototypeSection>& sections)
{
    std::vector<PrototypeSection> mirrored (sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const auto& s = sections[i];
        mirrored[i] = { s.p0, s.p1, s.p2, s.q0, s.q1, s.q2 };
    }
    return mirrored;
}

} // namespace vantrel::dsp
