// Slope prototypes against their defining properties: half-power point, stopband floor, the
// roll-off their slope names promise, the high-pass mirror and the prewarped bilinear map.
#include "dsp/base/SectionResponse.h"
#include "dsp/design/SlopePrototypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace vantrel::dsp;

namespace slope_prototypes_tests
{
namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPowerDb = -3.010299956639812;
const double kDbPerOctavePerOrder = 20.0 * std::log10 (2.0);

std::complex<double> analogResponse (const std::vector<PrototypeSection>& sections, double omega)
{
    const std::complex<double> s (0.0, omega);
    std::complex<double> h (1.0, 0.0);
    for (const auto& p : sections)
        h *= (p.p2 * s * s + p.p1 * s + p.p0) / (p.q2 * s * s + p.q1 * s + p.q0);
    return h;
}

double analogDb (const std::vector<PrototypeSection>& sections, double omega)
{
    return 20.0 * std::log10 (std::abs (analogResponse (sections, omega)));
}

// Named slopes of the cascaded forms: n = slope / 12 sections.
constexpr int kNamedSlopes[] = { 12, 24, 48, 72, 96, 120 };
} // namespace

TEST (SlopePrototypes, ChebyshevFrequencyScaleAndCornerPoints)
{
    // β rounded to the digits given, with half a unit of the last digit as tolerance.
    struct Case { int n; double beta; double tolerance; };
    const Case cases[] = { { 1, 22.37, 0.005 }, { 2, 3.418, 0.0005 }, { 4, 1.486, 0.0005 }, { 10, 1.073, 0.0005 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        const auto proto = chebyshevPrototype (c.n);
        ASSERT_EQ (proto.size(), static_cast<std::size_t> (c.n));
        const double beta = chebyshevFrequencyScale (c.n);
        EXPECT_NEAR (beta, c.beta, c.tolerance);
        EXPECT_NEAR (analogDb (proto, 1.0), kHalfPowerDb, 1e-9);

        // At least 60 dB down from β on (the stopband's equiripple minimum is exactly 60 dB).
        for (double w = beta; w < 1000.0 * beta; w *= 1.01)
            EXPECT_LE (analogDb (proto, w), -60.0 + 1e-6) << "at " << w;
    }
}

TEST (SlopePrototypes, EveryFamilyMemberHasItsCornerAndUnityDc)
{
    for (int n = 1; n <= 10; ++n)
    {
        SCOPED_TRACE (n);
        for (const auto& proto : { butterworthPrototype (n), chebyshevPrototype (n) })
        {
            EXPECT_NEAR (analogDb (proto, 1.0), kHalfPowerDb, 1e-9);
            for (const auto& s : proto)
            {
                EXPECT_EQ (s.p0 / s.q0, 1.0);                   // unity at s = 0
                EXPECT_GT (s.q1, 0.0);                          // poles in the left half plane
                EXPECT_GT (s.q2, 0.0);
            }
            // Passband never rises above unity.
            for (double w = 0.001; w <= 1.0; w *= 1.05)
                EXPECT_LE (analogDb (proto, w), 1e-9);
        }
    }
}

TEST (SlopePrototypes, ButterworthFirstOrderPairIsTheTextbookSection)
{
    const auto proto = butterworthPrototype (1);
    ASSERT_EQ (proto.size(), 1u);
    EXPECT_EQ (proto[0].p2, 0.0);
    EXPECT_EQ (proto[0].p1, 0.0);
    EXPECT_EQ (proto[0].p0, 1.0);
    EXPECT_EQ (proto[0].q2, 1.0);
    EXPECT_NEAR (proto[0].q1, std::sqrt (2.0), 1e-15);
    EXPECT_EQ (proto[0].q0, 1.0);

    // The inverse Chebyshev section of n = 1 has its zero at ±j·β/cos(π/4).
    const auto cheb = chebyshevPrototype (1);
    const double zero = std::sqrt (cheb[0].p0 / cheb[0].p2);
    EXPECT_NEAR (zero, chebyshevFrequencyScale (1) / std::cos (kPi / 4.0), 1e-9);
    EXPECT_LT (std::abs (analogResponse (cheb, zero)), 1e-12);
}

TEST (SlopePrototypes, ButterworthFallsAtItsNamedSlope)
{
    for (int slope : kNamedSlopes)
    {
        SCOPED_TRACE (slope);
        const int n = slope / 12;
        const auto proto = butterworthPrototype (n);
        // Far above the corner each octave takes 6.02 dB per pole.
        const double perOctave = analogDb (proto, 100.0) - analogDb (proto, 200.0);
        EXPECT_NEAR (perOctave, 2 * n * kDbPerOctavePerOrder, 1e-6);
        // And the mirrored high-pass rises by the same amount far below its corner.
        const auto hp = highpassPrototypeFrom (proto);
        EXPECT_NEAR (analogDb (hp, 0.01) - analogDb (hp, 0.005), 2 * n * kDbPerOctavePerOrder, 1e-6);
    }
}

TEST (SlopePrototypes, ChebyshevFallsAtLeastAtItsNamedSlopeDownToItsFloor)
{
    for (int slope : kNamedSlopes)
    {
        SCOPED_TRACE (slope);
        const int n = slope / 12;
        const auto proto = chebyshevPrototype (n);
        const double beta = chebyshevFrequencyScale (n);
        for (double w = 1.0; w <= 20.0 * beta; w *= 1.002)
        {
            const double promised = std::min (60.0, 2 * n * kDbPerOctavePerOrder * std::log2 (w));
            ASSERT_GE (-analogDb (proto, w), promised - 1e-6) << "at " << w;
        }
    }
}

TEST (SlopePrototypes, HighpassMirror)
{
    for (const auto& proto : { butterworthPrototype (3), chebyshevPrototype (4) })
    {
        const auto hp = highpassPrototypeFrom (proto);
        ASSERT_EQ (hp.size(), proto.size());
        // Every mirrored section tends to 1 as s grows.
        for (const auto& s : hp)
            EXPECT_NEAR (std::abs (analogResponse ({ s }, 1e9)), 1.0, 1e-6);
        // |H_hp(jω)| = |H_lp(j/ω)|.
        for (double w = 0.01; w < 100.0; w *= 1.3)
            EXPECT_NEAR (std::abs (analogResponse (hp, w)), std::abs (analogResponse (proto, 1.0 / w)), 1e-12);
        EXPECT_NEAR (std::abs (analogResponse (hp, 1e9)), 1.0, 1e-6);

        const auto twice = highpassPrototypeFrom (hp);
        for (std::size_t i = 0; i < proto.size(); ++i)
        {
            EXPECT_EQ (twice[i].p2, proto[i].p2);
            EXPECT_EQ (twice[i].p1, proto[i].p1);
            EXPECT_EQ (twice[i].p0, proto[i].p0);
            EXPECT_EQ (twice[i].q2, proto[i].q2);
            EXPECT_EQ (twice[i].q1, proto[i].q1);
            EXPECT_EQ (twice[i].q0, proto[i].q0);
        }
    }
    // A Butterworth section mirrored is s²/(s² + a·s + 1): 0 at s = 0.
    for (const auto& s : highpassPrototypeFrom (butterworthPrototype (2)))
        EXPECT_EQ (std::abs (analogResponse ({ s }, 0.0)), 0.0);
}

TEST (SlopePrototypes, NonPositiveCountsGiveNoSections)
{
    for (int n : { 0, -1, -100 })
    {
        EXPECT_TRUE (butterworthPrototype (n).empty());
        EXPECT_TRUE (chebyshevPrototype (n).empty());
    }
    EXPECT_TRUE (highpassPrototypeFrom ({}).empty());
    EXPECT_TRUE (std::isfinite (chebyshevFrequencyScale (0)));
}

TEST (SlopePrototypes, BilinearMapKeepsTheCornerAndStaysFinite)
{
    // Digital cascades at a corner fc: −3.01 dB at fc thanks to the prewarping, for every slope,
    // family and direction, and finite coefficients for corners up to just below half the rate.
    const double rate = 48000.0;
    for (double fc : { 20.0, 1000.0, 11000.0, 23000.0 })
    {
        for (int slope : kNamedSlopes)
        {
            const int n = slope / 12;
            for (bool surgical : { true, false })
            {
                for (bool highpass : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << fc << " Hz " << slope << (surgical ? " Butterworth" : " Chebyshev")
                                                     << (highpass ? " HP" : " LP"));
                    auto proto = surgical ? butterworthPrototype (n) : chebyshevPrototype (n);
                    if (highpass)
                        proto = highpassPrototypeFrom (proto);
                    const double K = 1.0 / std::tan (kPi * fc / rate);
                    BiquadCascade cascade;
                    cascade.count = n;
                    cascade.sections.resize (static_cast<std::size_t> (n));
                    for (int i = 0; i < n; ++i)
                    {
                        applyBilinear (cascade.sections[static_cast<std::size_t> (i)], proto[static_cast<std::size_t> (i)], K);
                        const auto& s = cascade.sections[static_cast<std::size_t> (i)];
                        for (double c : { s.b0, s.b1, s.b2, s.a1, s.a2 })
                            ASSERT_TRUE (std::isfinite (c));
                        // Stable: both poles inside the unit circle (|a2| < 1, |a1| < 1 − a2 in added form).
                        EXPECT_LT (std::abs (s.a2), 1.0);
                        EXPECT_LT (std::abs (s.a1), 1.0 - s.a2);
                    }
                    const double freq = fc;
                    UnitCirclePoints grid;
                    computeUnitCirclePoints (grid, &freq, 1, rate);
                    ComplexResponse h;
                    cascadeResponse (cascade, grid, h);
                    EXPECT_NEAR (20.0 * std::log10 (std::abs (h[0])), kHalfPowerDb, 1e-6);
                }
            }
        }
    }
}
} // namespace slope_prototypes_tests
