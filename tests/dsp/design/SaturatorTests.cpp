// The saturating output element: its shape against tanh and at the joins, the 5 Hz high-pass that
// small signals see, the loud low end compressed, DC blocked, and silence settling on exact zeros.
#include "dsp/design/Saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vantrel::dsp;

namespace saturator_tests
{
namespace
{
constexpr double kPi = 3.141592653589793;

// k and outScale as the engine's preparation sets them for a rate.
SaturatorState preparedSaturator (double rate)
{
    SaturatorState s;
    s.k = 0.5 / std::tan (kPi * 5.0 / rate);
    s.outScale = s.k + 0.5;
    return s;
}

// Peak output of the last second of a sine of the given peak after two seconds of settling.
double steadyPeak (double amplitude, double hz, double rate)
{
    SaturatorState s = preparedSaturator (rate);
    const int n = static_cast<int> (3.0 * rate);
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double y = saturateSample (s, amplitude * std::sin (2.0 * kPi * hz * i / rate));
        if (i > 2 * static_cast<int> (rate))
            peak = std::max (peak, std::abs (y));
    }
    return peak;
}

bool subnormal (double v) { return std::fpclassify (v) == FP_SUBNORMAL; }
} // namespace

TEST (Saturator, ShapeFollowsTanhAndContinuesAsItsTangents)
{
    for (double y = -1.0; y <= 1.0; y += 0.01)
        EXPECT_NEAR (saturatorShape (y), std::tanh (y), 2e-9) << "y = " << y;
    struct Case { double y; double t; };
    const Case cases[] = {
        { 1.0, kSaturatorEdgeValue }, { std::nextafter (1.0, 2.0), kSaturatorEdgeValue }, { -1.0, -kSaturatorEdgeValue },
        { std::nextafter (-1.0, -2.0), -kSaturatorEdgeValue }, { 3.0, kSaturatorEdgeValue + 2.0 * kSaturatorEdgeSlope },
        { -11.0, -kSaturatorEdgeValue - 10.0 * kSaturatorEdgeSlope }, { 0.0, 0.0 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (saturatorShape (k.y), k.t, 1e-15) << "y = " << k.y;
    // The tangent's slope is the Padé form's own at ±1.
    const double h = 1e-6;
    EXPECT_NEAR ((saturatorShape (1.0) - saturatorShape (1.0 - h)) / h, kSaturatorEdgeSlope, 1e-5);
}

// Small signals see a first-order 5 Hz high-pass. The element bends the low end only: a loud
// low-frequency signal loses more than the high-pass alone takes, a loud high one passes unclipped.
TEST (Saturator, SmallSignalsSeeTheHighPassLoudLowEndIsCompressed)
{
    auto highPassDb = [] (double hz) { return -10.0 * std::log10 (1.0 + (5.0 / hz) * (5.0 / hz)); };
    struct Case { double amplitude; double hz; double rate; double minDb; double maxDb; };
    const Case cases[] = {
        { 0.001, 10.0, 48000.0, highPassDb (10.0) - 0.02, highPassDb (10.0) + 0.02 },
        { 0.001, 20.0, 44100.0, highPassDb (20.0) - 0.02, highPassDb (20.0) + 0.02 },
        { 0.001, 1000.0, 48000.0, -0.01, 0.01 },
        { 0.01, 5000.0, 96000.0, -0.01, 0.01 },
        { 2.0, 10.0, 48000.0, -6.0, highPassDb (10.0) - 1.0 },
        { 8.0, 1000.0, 48000.0, -0.01, 0.01 },
    };
    for (const auto& k : cases)
    {
        const double db = 20.0 * std::log10 (steadyPeak (k.amplitude, k.hz, k.rate) / k.amplitude);
        EXPECT_GE (db, k.minDb) << k.amplitude << " at " << k.hz << " Hz";
        EXPECT_LE (db, k.maxDb) << k.amplitude << " at " << k.hz << " Hz";
    }
}

TEST (Saturator, DcIsBlocked)
{
    SaturatorState s = preparedSaturator (48000.0);
    double y = 1.0;
    for (int i = 0; i < 48000 * 2; ++i)
        y = saturateSample (s, 0.05);
    EXPECT_LT (std::abs (y), 1e-6);
}

TEST (Saturator, SilenceSettlesOnExactZeros)
{
    SaturatorState s = preparedSaturator (44100.0);
    for (int i = 0; i < 4410; ++i)
        saturateSample (s, 0.8 * std::sin (2.0 * kPi * 440.0 * i / 44100.0));
    bool sawSubnormal = false;
    double y = 1.0;
    for (int i = 0; i < 44100 * 30 && (s.lastSolution != 0.0 || s.lastShape != 0.0); ++i)
    {
        y = saturateSample (s, 0.0);
        sawSubnormal = sawSubnormal || subnormal (y) || subnormal (s.lastShape) || subnormal (s.lastSolution);
    }
    EXPECT_FALSE (sawSubnormal);
    EXPECT_EQ (s.lastSolution, 0.0);
    EXPECT_EQ (s.lastShape, 0.0);
    EXPECT_EQ (saturateSample (s, 0.0), 0.0);
}

TEST (Saturator, HugeAndInvalidInputsStayFinite)
{
    SaturatorState s = preparedSaturator (48000.0);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : { 1e6, -1e6, 1e300, -1e300, 0.5, inf, 0.5, nan, 0.5, -inf, 0.0 })
    {
        const double y = saturateSample (s, x);
        EXPECT_TRUE (std::isfinite (y)) << "x = " << x;
        EXPECT_TRUE (std::isfinite (s.lastShape) && std::isfinite (s.lastSolution)) << "x = " << x;
    }
}

TEST (Saturator, SameInputSameOutput)
{
    std::vector<double> first, second;
    for (auto* out : { &first, &second })
    {
        SaturatorState s = preparedSaturator (48000.0);
        for (int i = 0; i < 2000; ++i)
            out->push_back (saturateSample (s, 1.5 * std::sin (0.01 * i)));
    }
    EXPECT_EQ (first, second);
}

// The stereo output runs two elements in one register: each lane must give what its own element
// gives, through the tangent lines, the joins, the resets on invalid input and the flush to zero.
TEST (Saturator, PairMatchesTwoElementsToTheBit)
{
    SaturatorState left = preparedSaturator (48000.0), right = preparedSaturator (96000.0);
    SaturatorState soloLeft = left, soloRight = right;
#if defined(VANTREL_SATURATOR_PAIR_WIDE)
    // The AVX2 form where the processor runs it.
    const bool wide = __builtin_cpu_supports ("avx2");
    SaturatorState wideLeft = left, wideRight = right;
#endif
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::pair<double, double>> inputs;
    for (int i = 0; i < 4000; ++i)
        inputs.emplace_back (2.5 * std::sin (0.013 * i) * std::sin (0.0007 * i), 0.3 * std::cos (0.021 * i));
    for (auto pair : { std::pair { 1e6, -1e300 }, { nan, 0.5 }, { 0.5, inf }, { -inf, nan }, { 0.126, -0.126 },
                       { 1e-310, -1e-40 } })
        inputs.push_back (pair);
    for (int i = 0; i < 3000; ++i)
        inputs.emplace_back (i < 1000 ? 0.4 : 0.0, i % 2 ? 1e-20 : 0.0);
    for (const auto& [l, r] : inputs)
    {
        double xl = l, xr = r;
        saturateSamplePair (left, right, xl, xr);
        const double yl = saturateSample (soloLeft, l), yr = saturateSample (soloRight, r);
        ASSERT_EQ (std::memcmp (&xl, &yl, sizeof (double)), 0) << "left input " << l;
        ASSERT_EQ (std::memcmp (&xr, &yr, sizeof (double)), 0) << "right input " << r;
        ASSERT_EQ (std::memcmp (&left, &soloLeft, sizeof (SaturatorState)), 0) << "left input " << l;
        ASSERT_EQ (std::memcmp (&right, &soloRight, sizeof (SaturatorState)), 0) << "right input " << r;
#if defined(VANTREL_SATURATOR_PAIR_WIDE)
        if (wide)
        {
            double wl = l, wr = r;
            saturateSamplePairWide (wideLeft, wideRight, wl, wr);
            ASSERT_EQ (std::memcmp (&wl, &yl, sizeof (double)), 0) << "left input " << l;
            ASSERT_EQ (std::memcmp (&wr, &yr, sizeof (double)), 0) << "right input " << r;
            ASSERT_EQ (std::memcmp (&wideLeft, &soloLeft, sizeof (SaturatorState)), 0) << "left input " << l;
            ASSERT_EQ (std::memcmp (&wideRight, &soloRight, sizeof (SaturatorState)), 0) << "right input " << r;
        }
#endif
    }
}

} // namespace saturator_tests
