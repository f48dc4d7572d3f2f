// Gain curves of the dynamics: the ratio table against the hard characteristic, the curves against
// their tabulated gains, joins continuous in value and slope, and finite gains for every setting.
#include "dsp/design/GainCurves.h"
#include "dsp/design/RatioTable.h"
#include "dsp/base/EngineRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace vantrel::dsp;

namespace gain_curves_tests
{
namespace
{
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gains are amplitudes, so a factor of 2 is about 6.02 dB, and a gain of 0 gives minus infinity.
double toDb (double g) { return 20.0 * std::log10 (g); }

RatioCurve ratioCurve (double ratio, bool fixed = false)
{
    RatioCurve c;
    setRatioCurve (c, fixed, ratio);
    return c;
}

PowerCurve powerCurve (double x, bool softFloor, bool fixed = false)
{
    // The power is the reciprocal of a ratio, so callers pass 1/ratio: 0.5 stands for a ratio of
    // 2.
    PowerCurve c;
    setPowerCurve (c, fixed, softFloor, x);
    return c;
}

// Ratios across the parameter range 0.5..11, with the neighbourhood of 1:1 in detail.
std::vector<double> sweptRatios()
{
    std::vector<double> r;
    // Steps of 0.01 from 0.50 to 11.00, ten times finer than the rows of the table.
    for (int i = 0; i <= 1050; ++i)
        r.push_back (0.5 + i / 100.0);
    // At 1:1 the exponent 1/r − 1 passes through 0, where a division by it would blow up. The
    // smallest offset is only a few rounding units of a double away from 1.
    for (double d : { 1e-15, 1e-12, 1e-9, 1e-6 })
    {
        r.push_back (1.0 + d);
        r.push_back (1.0 - d);
    }
    return r;
}

// Levels from nothing through denormals to overload, and the values that are not levels.
std::vector<double> probeLevels()
{
    std::vector<double> a { 0.0, -1.0, -1e300, 4.9e-324, 1e-310, 1e-300, 1e300, kInf, -kInf, kNan };
    // Each step is about 0.15 dB, over 13 decades.
    for (double x = 1e-6; x < 1e7; x *= 1.0173)
        a.push_back (x);
    return a;
}
} // namespace

//==============================================================================
// The ratio table.

TEST (RatioTable, RowFollowsRoundedRatio)
{
    struct Case { double ratio; int row; };
    // The row is the ratio rounded to the nearest tenth, less 0.5, times ten: 0.54 rounds to 0.5
    // and row 0, 0.55 to 0.6 and row 1. Ratio 11 would be row 105 and is held at 104, infinities
    // go to the end rows, and NaN falls back to row 5, the 1:1 row.
    const Case cases[] = {
        { 0.1, 0 }, { 0.5, 0 }, { 0.54, 0 }, { 0.55, 1 }, { 1.0, 5 }, { 1.04, 5 }, { 1.05, 6 },
        { 2.0, 15 }, { 10.84, 103 }, { 10.9, 104 }, { 11.0, 104 }, { 1e9, 104 }, { -3.0, 0 },
        { kInf, 104 }, { -kInf, 0 }, { kNan, 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ratioTableRow (c.ratio), c.row) << "ratio " << c.ratio;
}

TEST (RatioTable, ShippedRowsAreKeptExactly)
{
    struct Case { int row; double values[kRatioTableColumns]; };
    // The first column is the ratio, the last the breakpoint, and between them are the
    // polynomial's coefficients from the constant term upwards. Row 5 is therefore nearly P(a) = a
    // and row 0 nearly P(a) = a², which is a^(1/r) for ratios 1 and 0.5.
    const Case cases[] = {
        { 0, { 0.5, -1.731702914e-13, -2.390302989e-13, 1.0, -1.209315037e-13, 2.269645789e-14, -2.420122208e-15,
               7.554957907e-16, 3.205384431e-18, -1.145727536e-17, 6.999996508 } },
        { 5, { 1.0, -6.525744472e-12, 1.0, -4.538076921e-11, 9.263762694e-11, -7.590833775e-11, 3.156198849e-11,
               -7.03759184e-12, 8.020736528e-13, -3.656747402e-14, 6.217642269 } },
        { 15, { 2.0, 0.1311476143, 1.855607376, -2.022107347, 1.632414876, -0.7936304199, 0.2312171368,
                -0.03950113083, 0.003643767812, -0.0001399637904, 5.735845243 } },
        { 104, { 10.9, 0.668093796, 1.220734585, -2.026910213, 1.84408838, -0.9503624108, 0.2866825735,
                 -0.05012566938, 0.004701121931, -0.0001828414933, 5.733483313 } },
    };
    for (const auto& c : cases)
        for (int col = 0; col < kRatioTableColumns; ++col)
            EXPECT_EQ (RatioTable[c.row][col], c.values[col]) << "row " << c.row << " column " << col;
}

// Every row, shipped or fitted, follows a^(1/r) within 0.07 dB from the knee point to its breakpoint,
// and its tangent at the breakpoint runs parallel to the characteristic.
TEST (RatioTable, EveryRowTracksTheHardCharacteristic)
{
    for (int row = 0; row < kRatioTableRows; ++row)
    {
        // Row 15 is ratio 2.0 and row 104 is ratio 10.9.
        const double ratio = 0.5 + row / 10.0;
        EXPECT_NEAR (RatioTable[row][kRatioColumn], ratio, 1e-12) << "row " << row;
        const double e = 1.0 / ratio;
        const double kx = ratioKneePoint (e);
        const double bp = RatioTable[row][kBreakpointColumn];
        // The sweep below runs from the knee to the breakpoint and means nothing if they are out
        // of order, so this stops the test.
        ASSERT_GT (bp, kx) << "row " << row;
        EXPECT_GE (bp, 5.7) << "row " << row;
        EXPECT_LE (bp, 7.0) << "row " << row;

        double worst = 0.0;
        for (int i = 0; i <= 4000; ++i)
        {
            const double a = kx + (bp - kx) * i / 4000.0;
            // The quotient of the two levels, in decibels, is the relative error; 0.07 dB is about
            // 0.8 percent.
            worst = std::max (worst, std::abs (toDb (ratioPolynomial (row, a) / std::pow (a, e))));
        }
        EXPECT_LT (worst, 0.07) << "row " << row;

        // The derivative of a^e is e·a^(e−1). The curve continues past the breakpoint in a
        // straight line, so a slope mismatch there would carry on with the level.
        const double slopeGap = ratioPolynomialSlope (row, bp) - e * std::pow (bp, e - 1.0);
        if (row != 0) // P = a² matches everywhere; its breakpoint just ends the search range
        {
            EXPECT_NEAR (slopeGap, 0.0, 1e-6) << "row " << row;
        }
    }
}

//==============================================================================
// Ratio curves.

TEST (RatioCurve, RatioTwoGains)
{
    const RatioCurve c = ratioCurve (2.0);
    struct Case { double a; double gain; };
    // The gain is near a^(1/2 − 1): at a = 4 that is 0.5, against 0.50039 here. Higher up the
    // range limit takes over, and from the end of the soft section the gain rests at −12 dB, or
    // 0.251189.
    const Case cases[] = {
        { 0.5, 0.9912675282 }, { 1.0, 0.9394891586 }, { 2.0, 0.708306411 }, { 4.0, 0.5003901296 },
        { 10.0, 0.2974839786 }, { 28.6, 0.2511886432 }, { 1000.0, 0.2511886432 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (evalRatioCurve (c, k.a, 1.0), k.gain, 5e-10) << "a = " << k.a;

    EXPECT_NEAR (c.softEnd, 28.5, 0.1);
    EXPECT_EQ (evalRatioCurve (c, c.softEnd, 1.0), std::exp (kNeperPerDb * -12.0));
    // The factor scales the level: a threshold of 0.5 puts level 1 at a = 2.
    EXPECT_EQ (evalRatioCurve (c, 1.0, 2.0), evalRatioCurve (c, 2.0, 1.0));
}

TEST (RatioCurve, UnityRatioLeavesGainAlone)
{
    const RatioCurve c = ratioCurve (1.0);
    // The coefficients of the 1:1 row miss P(a) = a by up to about 9e-11, hence the bound of 1e-10
    // instead of exact equality.
    for (double a = 1e-4; a < 1000.0; a *= 1.05)
        EXPECT_NEAR (evalRatioCurve (c, a, 1.0), 1.0, 1e-10) << "a = " << a;
    EXPECT_EQ (evalRatioCurve (c, 1001.0, 1.0), 1.0);
    EXPECT_EQ (c.limitGain, 1.0);
}

TEST (RatioCurve, HalfRatioExpandsToTwelveDb)
{
    const RatioCurve c = ratioCurve (0.5);
    EXPECT_NEAR (c.knee, 1.5, 1e-12);
    EXPECT_NEAR (c.kneeA, 0.0, 1e-9);
    EXPECT_NEAR (c.kneeB, 0.148148148, 1e-8);
    // Below the knee the gain is 1 + B·a³. At a = 1.5 that is 1 + 0.148148 · 3.375 = 1.5, and its
    // slope 3·B·a² is 1, so it meets the line "gain = a" above the knee in both value and slope.
    for (double a : { 0.3, 0.9, 1.4 })
        EXPECT_NEAR (evalRatioCurve (c, a, 1.0), 1.0 + 0.148148148 * a * a * a, 1e-7);
    for (double a : { 1.5, 1.8, 1.99 })
        EXPECT_NEAR (evalRatioCurve (c, a, 1.0), a, 1e-9); // P(a)/a = a: +6 dB at 1.995
    EXPECT_NEAR (c.softEnd, 13.9, 0.05);
    // 12 dB is a gain of about 3.98. Without the limit the gain would equal the level, 13.95, or
    // nearly 23 dB.
    EXPECT_NEAR (toDb (evalRatioCurve (c, 13.95, 1.0)), 12.0, 1e-9);
    // Rising smoothly: never beyond +12 dB.
    double previous = 0.0;
    for (double a = 1.5; a < 20.0; a += 0.01)
    {
        const double g = evalRatioCurve (c, a, 1.0);
        EXPECT_GE (g, previous - 1e-12);
        EXPECT_LE (toDb (g), 12.0 + 1e-9);
        previous = g;
    }
}

TEST (RatioCurve, FixedCurveHoldsTheThreshold)
{
    // The ratio of 123 is deliberately meaningless: a fixed curve ignores it and reports a
    // reciprocal ratio of 0.
    const RatioCurve c = ratioCurve (123.0, true);
    const double k1 = std::exp (kNeperPerDb * -3.0);
    struct Case { double a; double gain; };
    // The knee runs from k1 ≈ 0.708 to 2 − k1 ≈ 1.292, symmetric around the threshold at 1. Below
    // it the gain is 1; above it the gain is 1/a, so the output stays at 1. This curve has no 12
    // dB limit, as the last case shows.
    const Case cases[] = {
        { 0.5, 1.0 }, { k1 * 0.999, 1.0 }, { 1.0, 0.9452398346 }, { 1.5, 0.6666666667 }, { 2.0 - k1, 1.0 / (2.0 - k1) },
        { 3.0, 1.0 / 3.0 }, { 1e6, 1e-6 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (evalRatioCurve (c, k.a, 1.0), k.gain, 5e-11) << "a = " << k.a;
    EXPECT_TRUE (c.fixed);
    EXPECT_EQ (c.invRatio, 0.0);
}

// Value and slope are continuous at every join of every row, and the output level never falls as
// the input rises.
TEST (RatioCurve, JoinsAreSmoothAndOutputRises)
{
    std::vector<RatioCurve> curves;
    for (int row = 0; row < kRatioTableRows; ++row)
        curves.push_back (ratioCurve (0.5 + row / 10.0));
    curves.push_back (ratioCurve (0.0, true));

    for (const auto& c : curves)
    {
        std::vector<double> joins { c.softStart, c.softEnd };
        // A fixed curve does not use the ratio table, so it has no table knee or breakpoint to
        // test.
        if (! c.fixed)
        {
            joins.push_back (c.knee);
            joins.push_back (RatioTable[c.row][kBreakpointColumn]);
        }
        for (double x : joins)
        {
            // Written as a negation so that NaN is skipped along with zero and negative joins.
            // Joins from 1000 up are left out as well.
            if (! (x > 0.0) || x >= 1000.0)
                continue;
            const double h = 1e-6 * x;
            // Samples are taken at one and two steps on either side. Each slope then uses two
            // points on the same side, so neither difference straddles the join and hides a kink.
            const double below = evalRatioCurve (c, x - h, 1.0);
            const double above = evalRatioCurve (c, x + h, 1.0);
            EXPECT_NEAR (below, above, 1e-5) << "row " << c.row << " join " << x;
            const double slopeBelow = (below - evalRatioCurve (c, x - 2 * h, 1.0)) / h;
            const double slopeAbove = (evalRatioCurve (c, x + 2 * h, 1.0) - above) / h;
            // The bound grows with the slope where the curve is steep and stays at 1e-3 where it
            // is nearly flat.
            EXPECT_NEAR (slopeBelow, slopeAbove, 1e-3 * std::max (1.0, std::abs (slopeBelow))) << "row " << c.row << " join " << x;
        }
        double previous = 0.0;
        for (double a = 1e-3; a < 1e5; a *= 1.01)
        {
            const double out = a * evalRatioCurve (c, a, 1.0);
            // The gain itself may fall, but level times gain may not, or a louder input would come
            // out quieter. The factor just below 1 forgives rounding only.
            EXPECT_GE (out, previous * (1.0 - 1e-9)) << "row " << c.row << " a = " << a;
            previous = out;
        }
    }
}

//==============================================================================
// Power curves.

TEST (PowerCurve, RatioTwoGains)
{
    const PowerCurve plain = powerCurve (0.5, false);
    const PowerCurve floored = powerCurve (0.5, true);
    struct Case { double u; double plain; double floored; };
    // With power 0.5 the plain gain is u^(1/0.5 − 1) = u, as at 0.1 and 0.5. At 0.005 the low join
    // already bends it down towards 0, and at 0.99 the top transition rounds it into 1. The
    // floored curve levels out near 0.5012, which is −6 dB.
    const Case cases[] = {
        { 0.005, 0.004375, 0.5011967813 }, { 0.1, 0.1, 0.5061753894 }, { 0.5, 0.5, 0.6258911283 },
        { 0.99, 0.9875312954, 0.9876411943 }, { 1.2, 1.0, 1.000002812 },
    };
    for (const auto& k : cases)
    {
        EXPECT_NEAR (evalPowerCurve (plain, k.u, 1.0), k.plain, 5e-10) << "u = " << k.u;
        EXPECT_NEAR (evalPowerCurve (floored, k.u, 1.0), k.floored, 5e-10) << "u = " << k.u;
    }
    // Without a floor the gain reaches exactly 0 at level 0, so silence stays closed.
    EXPECT_EQ (evalPowerCurve (plain, 0.0, 1.0), 0.0);
}

TEST (PowerCurve, UnityPowerAndItsFloor)
{
    const PowerCurve plain = powerCurve (1.0, false);
    const PowerCurve floored = powerCurve (1.0, true);
    // With power 1 the exponent 1/x − 1 is 0 and the gain is exactly 1, down to the low join.
    for (double u = 0.01; u < 100.0; u *= 1.1)
        EXPECT_EQ (evalPowerCurve (plain, u, 1.0), 1.0) << "u = " << u;
    // Below the low join even this curve drops to 0, unless the floor holds it at about −3.42 dB,
    // a gain of 0.675.
    EXPECT_LT (evalPowerCurve (plain, 0.001, 1.0), 0.1);
    EXPECT_EQ (evalPowerCurve (plain, 0.0, 1.0), 0.0);
    EXPECT_NEAR (toDb (evalPowerCurve (floored, 0.0, 1.0)), -3.42, 0.01);
}

TEST (PowerCurve, FixedGate)
{
    // The gate opens between about 0.841 and 2 − 0.841 = 1.159, symmetric around the threshold at
    // 1.
    const double start = std::exp (kNeperPerDb * -1.5);
    const PowerCurve plain = powerCurve (0.0, false, true);
    const PowerCurve floored = powerCurve (0.0, true, true);
    // Below the transition the gain is exactly 0, not merely small.
    for (double u : { 0.0, 0.1, start * 0.9999 })
        EXPECT_EQ (evalPowerCurve (plain, u, 1.0), 0.0);
    for (double u : { 2.0 - start, 2.0, 50.0 })
        EXPECT_EQ (evalPowerCurve (plain, u, 1.0), 1.0);
    double previous = 0.0;
    for (double u = start; u < 2.0 - start; u += 1e-3)
    {
        const double g = evalPowerCurve (plain, u, 1.0);
        // Inside the transition the gain only rises and does not overshoot 1, so the gate opens
        // without a bump.
        EXPECT_GE (g, previous - 1e-12);
        EXPECT_LE (g, 1.0 + 1e-12);
        previous = g;
    }
    // The floored gate attenuates by at most 12 dB, a gain of about 0.251, even at level 0.
    for (double u = 0.0; u < 3.0; u += 1e-3)
        EXPECT_GE (toDb (evalPowerCurve (floored, u, 1.0)), -12.0 - 1e-9);
}

// Expansion below the threshold for ratios under 1: the boost is capped at 12 dB per octave of 1/r.
TEST (PowerCurve, LowModeBoostIsCapped)
{
    struct Case { double x; double capDb; };
    // For x = 1.25, a ratio of 0.8, the cap is 12 · 0.3219 ≈ 3.86 dB.
    const Case cases[] = { { 2.0, 12.0 }, { 1.25, 12.0 * std::log2 (1.25) } };
    for (const auto& k : cases)
    {
        const PowerCurve c = powerCurve (k.x, true);
        EXPECT_TRUE (c.lowMode);
        EXPECT_EQ (c.floorGain, 0.0); // no floor under a boost
        // The exponent 1/x − 1 is negative here, so the bare power would run to infinity at level
        // 0; the cap has to be in force there.
        EXPECT_NEAR (toDb (evalPowerCurve (c, 0.0, 1.0)), k.capDb, 1e-9);
        for (double u = 1e-6; u < 2.0; u *= 1.01)
        {
            const double g = evalPowerCurve (c, u, 1.0);
            // In this mode the curve only boosts: the gain stays between 1 and the cap.
            EXPECT_GE (g, 1.0 - 1e-12);
            EXPECT_LE (toDb (g), k.capDb + 1e-9);
        }
    }
}

// Value and slope are continuous at the low join, the edge and both ends of the top transition.
TEST (PowerCurve, JoinsAreSmooth)
{
    for (double ratio : { 0.5, 0.7, 0.95, 1.5, 2.0, 4.0, 10.0, 11.0 })
        for (bool floor : { false, true })
        {
            const PowerCurve c = powerCurve (1.0 / ratio, floor);
            // The joins are read from the curve itself, so the test follows them as the ratio
            // moves them.
            for (double x : { c.start, c.edge, c.topStart, c.topEnd })
            {
                // Joins at zero or below have no level on their lower side to compare with.
                if (! (x > 0.0))
                    continue;
                const double h = 1e-7 * x;
                const double below = evalPowerCurve (c, x - h, 1.0);
                // As for the ratio curves, each slope is taken from two points on one side of the
                // join.
                const double above = evalPowerCurve (c, x + h, 1.0);
                EXPECT_NEAR (below, above, 1e-5) << "ratio " << ratio << " join " << x;
                const double slopeBelow = (below - evalPowerCurve (c, x - 2 * h, 1.0)) / h;
                const double slopeAbove = (evalPowerCurve (c, x + 2 * h, 1.0) - above) / h;
                EXPECT_NEAR (slopeBelow, slopeAbove, 1e-3 * std::max (1.0, std::abs (slopeBelow)))
                    << "ratio " << ratio << " join " << x;
            }
        }
}

//==============================================================================
// Range and the detector setter.

TEST (GainCurves, RangeFactorFollowsRatio)
{
    struct Case { bool fixed; double ratio; double db; };
    // The points for ratios 1, 2 and 10 lie on ratio + 2 dB. For 11 that would be 13 dB, which is
    // held at 12; ratios under 1, the fixed curve and NaN get the full 12 dB as well.
    const Case cases[] = {
        { false, 1.0, 3.0 }, { false, 2.0, 4.0 }, { false, 10.0, 12.0 }, { false, 11.0, 12.0 },
        { false, 0.5, 12.0 }, { true, 2.0, 12.0 }, { false, kNan, 12.0 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (toDb (dynamicsRangeFactor (k.fixed, k.ratio)), k.db, 1e-9) << "ratio " << k.ratio;
}

template <typename Detector>
void expectDetectorCurves (double ratio, bool fixed)
{
    auto d = std::make_unique<Detector>();
    // The setter returns the range factor and also stores it in the detector; both have to agree
    // with the standalone function.
    const double range = setGainCurves (*d, fixed, ratio);
    EXPECT_EQ (range, d->rangeFactor);
    EXPECT_EQ (range, dynamicsRangeFactor (fixed, ratio));
    // A fixed curve reports row 0, whatever the ratio.
    EXPECT_EQ (d->ratioCurve.row, fixed ? 0 : ratioTableRow (ratio));
    EXPECT_EQ (d->ratioCurve.fixed, fixed);
    // A detector holds both power curves at once, with and without the floor, so one setting has
    // to fill the two.
    EXPECT_TRUE (d->powerCurveFloored.softFloor);
    EXPECT_FALSE (d->powerCurve.softFloor);
    for (double u : { 0.001, 0.3, 0.9, 1.0, 2.0 })
    {
        // Each curve is compared by its gains with one built separately. The ratio curve takes the
        // ratio itself and the power curves its reciprocal, so a mix-up of the two shows for every
        // ratio but 1.
        EXPECT_EQ (evalRatioCurve (d->ratioCurve, u, 1.0), evalRatioCurve (ratioCurve (ratio, fixed), u, 1.0));
        EXPECT_EQ (evalPowerCurve (d->powerCurve, u, 1.0), evalPowerCurve (powerCurve (1.0 / ratio, false, fixed), u, 1.0));
        EXPECT_EQ (evalPowerCurve (d->powerCurveFloored, u, 1.0), evalPowerCurve (powerCurve (1.0 / ratio, true, fixed), u, 1.0));
    }
}

TEST (GainCurves, SetterFillsBothDetectorKinds)
{
    for (double ratio : { 0.5, 1.0, 3.3, 11.0 })
        for (bool fixed : { false, true })
        {
            expectDetectorCurves<BandDetector> (ratio, fixed);
            expectDetectorCurves<BandDetector2> (ratio, fixed);
        }
}

// Every ratio of the parameter's range, the fixed curves, and settings that are no ratio at all give
// finite curve fields and finite gains for every level, NaN and infinity included.
TEST (GainCurves, EveryRatioGivesFiniteGains)
{
    std::vector<double> ratios = sweptRatios();
    // These include ratios whose reciprocal is infinite, zero, negative or NaN.
    for (double bad : { 0.0, -2.0, 1e-300, 1e300, kInf, -kInf, kNan })
        ratios.push_back (bad);
    const std::vector<double> levels = probeLevels();

    // One detector is reused for all settings, so anything left over from an earlier setting would
    // show up in the later ones.
    auto d = std::make_unique<BandDetector>();
    for (double ratio : ratios)
        for (bool fixed : { false, true })
        {
            const double range = setGainCurves (*d, fixed, ratio);
            ASSERT_TRUE (std::isfinite (range));
            // The fields are checked before any gain is evaluated: a NaN in a field could go
            // unnoticed if the sampled levels happened to miss its section.
            for (const PowerCurve* pc : { &d->powerCurve, &d->powerCurveFloored })
                for (double f : { pc->power, pc->lowGain, pc->edge, pc->k2, pc->k3, pc->k4, pc->start, pc->topStart,
                                  pc->topEnd, pc->topCoeff, pc->floorGain, pc->floorLimit, pc->floorCoeff })
                    ASSERT_TRUE (std::isfinite (f)) << "ratio " << ratio << " fixed " << fixed;
            const RatioCurve& rc = d->ratioCurve;
            for (double f : { rc.knee, rc.kneeA, rc.kneeB, rc.breakValue, rc.breakSlope, rc.softStart, rc.softEnd,
                              rc.limitGain, rc.softCoeff })
                ASSERT_TRUE (std::isfinite (f)) << "ratio " << ratio << " fixed " << fixed;

            for (double a : levels)
                for (double factor : { 1.0, 0.25 })
                {
                    // The factor stands for a reciprocal threshold and multiplies the level, so
                    // 0.25 shifts the extreme levels as well.
                    const double g0 = evalRatioCurve (d->ratioCurve, a, factor);
                    const double g1 = evalPowerCurve (d->powerCurve, a, factor);
                    const double g2 = evalPowerCurve (d->powerCurveFloored, a, factor);
                    ASSERT_TRUE (std::isfinite (g0) && g0 >= 0.0) << "ratio " << ratio << " a " << a;
                    ASSERT_TRUE (std::isfinite (g1) && g1 >= 0.0) << "ratio " << ratio << " a " << a;
                    // The floored curve has to stay above 0: it either rests on its floor or, in
                    // the boosting mode, does not fall below unity.
                    ASSERT_TRUE (std::isfinite (g2) && g2 > 0.0) << "ratio " << ratio << " a " << a;
                }
        }
}

TEST (GainCurves, LevelsThatAreNoNumberLeaveTheSignalAlone)
{
    for (double ratio : { 0.5, 2.0, 10.0 })
        for (bool fixed : { false, true })
        {
            // Every comparison with NaN is false, so a chain of range checks could end in an
            // arbitrary section; the result has to be exactly unity instead.
            EXPECT_EQ (evalRatioCurve (ratioCurve (ratio, fixed), kNan, 1.0), 1.0);
            EXPECT_EQ (evalPowerCurve (powerCurve (1.0 / ratio, false, fixed), kNan, 1.0), 1.0);
        }
}
} // namespace gain_curves_tests
