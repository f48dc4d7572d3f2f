// Band design: the closed-form difference sections against their worked values and their defining
// gains, the band design rule on single-lane and two-lane cores, and stability of every section
// the design writes over the whole parameter range.
#include "DesignTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/BandResponse.h"
#include "dsp/design/QCompensation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace vantrel::dsp;
using namespace vantrel::test;
using Complex = std::complex<double>;

namespace
{
// Checks the formulas that turn a band's frequency, Q and gain into biquad coefficients, then the
// rule that applies them to a whole processing core. A section N made here is a difference: the
// band's full response is 1 + (g − 1)·N, so N is 0 where the band does nothing and 1 where it
// reaches full gain. The first tests hold the formulas against listed values and defining gains.
// The later ones run settings through designBandFilter on a prepared core and compare the stored
// sections, detector filters and level norms with direct calls of those formulas. A final sweep
// looks for non-finite values and unstable poles.
constexpr double kCoreRate = 176400.0;

BiquadCoefficients coeffs (const BiquadSection& s) { return coefficientsOf (s); }

// The tolerance is absolute and applied to each coefficient by itself, so a failure names the one
// that moved.
void expectCoefficients (const BiquadCoefficients& actual, const BiquadCoefficients& expected, double tolerance)
{
    EXPECT_NEAR (actual.b0, expected.b0, tolerance);
    EXPECT_NEAR (actual.b1, expected.b1, tolerance);
    EXPECT_NEAR (actual.b2, expected.b2, tolerance);
    EXPECT_NEAR (actual.a1, expected.a1, tolerance);
    EXPECT_NEAR (actual.a2, expected.a2, tolerance);
}

// Magnitude of the analog bell (s² + (√G/Q)·w·s + w²)/(s² + w·s/(√G·Q) + w²) at s = jπ.
double analogBellNyquistGain (double x, double Q, double G)
{
    // Frequencies are fractions of the sample rate and time is counted in samples, so the centre
    // is 2πx and half the rate is π.
    const double w = 2.0 * kPi * x;
    const Complex s (0.0, kPi);
    // At the centre s² + w² vanishes and the ratio of the two middle terms leaves (√G/Q)·(√G·Q) =
    // G.
    const Complex num = s * s + (std::sqrt (G) / Q) * w * s + w * w;
    const Complex den = s * s + w * s / (std::sqrt (G) * Q) + w * w;
    return std::abs (num / den);
}

// Rebuilds the band's audible gain from its difference section: with g = 2, N = 0 gives 1 and N =
// 1 gives 2.
double fullGainAt (const BiquadCoefficients& n, double g, double x)
{
    return std::abs (1.0 + (g - 1.0) * biquadResponseAt (n.b0, n.b1, n.b2, n.a1, n.a2, x));
}
} // namespace

// The values can be checked by hand. The bell's three b coefficients sum to 0, so it does nothing
// at 0 Hz. The low shelf's sum to 0.20383, the same as 1 − a1 − a2, so it is 1 there and the shelf
// has its full gain.
TEST (BandDesign, WorkedValuesAtTenthOfRate)
{
    struct Case { const char* name; BiquadCoefficients actual, expected; };
    const Case cases[] = {
        { "bell", peakingDifference (0.1, 0.7, 2.0),
          { 0.271120544174, -0.0863333237271, -0.184787220447, 1.25445908852, -0.543517710681 } },
        { "high shelf", highShelfDifference (0.1, 0.7, 2.0),
          { 0.722180381851, -1.17557303982, 0.45339265797, 1.00005704803, -0.351089031607 } },
        { "low shelf", lowShelfDifference (0.1, 0.7, 2.0),
          { 0.161318536128, 0.101914987324, -0.0594035488042, 1.26329977439, -0.467129749041 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The expected values are listed to about twelve significant digits, so the tolerance
        // stays just above their rounding.
        expectCoefficients (c.actual, c.expected, 1e-11);
    }
}

TEST (BandDesign, BellHasUnityAtDcPeakGainAtCentreAndAnalogGainAtNyquist)
{
    // x is the centre as a fraction of the sample rate and G a linear gain; gains below 1 are
    // cuts.
    struct Case { double x, Q, G; };
    const Case cases[] = {
        { 0.1, 0.7, 2.0 }, { 0.01, 4.0, 7.94 }, { 0.25, 0.1, 1.01 }, { 0.001, 12.0, 3.0 },
        { 0.2, 1.0, 0.5 }, { 0.05, 2.0, 0.126 }, { 0.37, 0.3, 158.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "x=" << c.x << " Q=" << c.Q << " G=" << c.G);
        const auto n = peakingDifference (c.x, c.Q, c.G);
        // A zero difference at 0 Hz means unity there whatever gain is applied later.
        EXPECT_NEAR (std::abs (biquadResponseAt (n.b0, n.b1, n.b2, n.a1, n.a2, 0.0)), 0.0, 1e-12);
        // Divided by the target, so the tolerance is relative and means the same at G = 158 as at
        // G = 0.126.
        EXPECT_NEAR (fullGainAt (n, c.G, c.x) / c.G, 1.0, 1e-9);
        // A plain bilinear bell would return to unity at half the rate; this design has to keep
        // the analog bell's gain there.
        EXPECT_NEAR (fullGainAt (n, c.G, 0.5) / analogBellNyquistGain (c.x, c.Q, c.G), 1.0, 1e-9);
    }
}

TEST (BandDesign, ShelvesReachGainAtTheirEndAndHalfOfItInDecibelsAtTheCorner)
{
    struct Case { double x, Q, g; };
    const Case cases[] = { { 0.1, 0.7, 2.0 }, { 0.001, 0.1, 7.94 }, { 0.25, 12.0, 1.01 }, { 0.02, 1.0, 4.0 }, { 0.3, 2.0, 0.25 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "x=" << c.x << " Q=" << c.Q << " g=" << c.g);
        // Both shelves are built from one set of numbers, so the checks below mirror each other:
        // where one has gain g the other has 1.
        const auto low = lowShelfDifference (c.x, c.Q, c.g);
        const auto high = highShelfDifference (c.x, c.Q, c.g);
        EXPECT_NEAR (fullGainAt (low, c.g, 0.0), c.g, 1e-9 * c.g);
        EXPECT_NEAR (fullGainAt (low, c.g, 0.5), 1.0, 1e-9);
        // The square root is half the gain in decibels: g = 4 is 12.04 dB and the corner stands at
        // 2, or 6.02 dB.
        EXPECT_NEAR (fullGainAt (low, c.g, c.x), std::sqrt (c.g), 1e-9);
        EXPECT_NEAR (fullGainAt (high, c.g, 0.0), 1.0, 1e-9);
        EXPECT_NEAR (fullGainAt (high, c.g, 0.5), c.g, 1e-9 * c.g);
        EXPECT_NEAR (fullGainAt (high, c.g, c.x), std::sqrt (c.g), 1e-9);
    }
}

TEST (BandDesign, DesignGainsAreFoldedAndKeptAwayFromUnity)
{
    // folded treats a cut as its reciprocal boost, while guarded keeps the direction: 0.5 becomes
    // 2 in the first and stays 0.5 in the second.
    struct Case { double in, folded, guarded; };
    const Case cases[] = {
        { 2.0, 2.0, 2.0 }, { 0.5, 2.0, 0.5 }, { 1.0, 1.01, 1.01 }, { 1.000001, 1.01, 1.01 },
        { 0.999999, 1.01, 1.0 / 1.01 }, { 1.02, 1.02, 1.02 }, { 0.0, 1.01, 1.01 }, { -3.0, 1.01, 1.01 },
        { std::nan (""), 1.01, 1.01 }, { HUGE_VAL, 1.01, 1.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        // Folding comes with a floor of 1.01, which also catches zero, negative, NaN and infinite
        // gains. Just below unity, guarding gives 1/1.01 and so remains a cut.
        EXPECT_DOUBLE_EQ (foldedBandGain (c.in), c.folded);
        EXPECT_DOUBLE_EQ (guardedDesignGain (c.in), c.guarded);
    }
    // Near unity the bell's formulas divide by G² − 1: the guard gives the 1.01 design, not noise.
    EXPECT_TRUE (sameCoefficients (peakingDifference (0.1, 1.0, 1.0 + 1e-12), peakingDifference (0.1, 1.0, 1.01)));
    // At exactly 1 the divisor G² − 1 is 0, so without the guard the coefficients would not be
    // finite.
    EXPECT_TRUE (sameCoefficients (peakingDifference (0.1, 1.0, 1.0), peakingDifference (0.1, 1.0, 1.01)));
}

// With shared poles the complement is 1 − N, so it is 1 at 0 Hz, where the bell is 0, and 0 at the
// centre, where the bell is 1.
TEST (BandDesign, BellComplementSumsToOneAndKeepsThePoles)
{
    const auto n = peakingDifference (0.05, 2.0, 3.0);
    const auto d = complementDifference (n);
    EXPECT_EQ (d.a1, n.a1);
    EXPECT_EQ (d.a2, n.a2);
    for (double x : { 0.0, 0.01, 0.05, 0.2, 0.5 })
    {
        // The complex responses are added, not their magnitudes, since the two parts must cancel
        // in phase as well.
        const Complex sum = biquadResponseAt (n.b0, n.b1, n.b2, n.a1, n.a2, x) + biquadResponseAt (d.b0, d.b1, d.b2, d.a1, d.a2, x);
        EXPECT_NEAR (sum.real(), 1.0, 1e-12);
        EXPECT_NEAR (sum.imag(), 0.0, 1e-12);
    }
}

TEST (BandDesign, DesignPeakingFilterZeroesStatesInBothLayouts)
{
    BiquadSection one;
    // Old states are planted so that a design that leaves them in place is noticed.
    one.x1 = one.x2 = one.y1 = one.y2 = 0.3;
    designPeakingFilter (one, 0.1, 0.7, 2.0);
    EXPECT_EQ (one.x1, 0.0);
    EXPECT_EQ (one.y2, 0.0);
    EXPECT_EQ (one.a0, 1.0);
    EXPECT_TRUE (sameCoefficients (coefficientsOf (one), peakingDifference (0.1, 0.7, 2.0)));

    BiquadSection2 two;
    // The lanes differ and both are non-zero, so clearing a single lane would not pass.
    two.x1 = two.y2 = Lanes2 (0.4, -0.2);
    designPeakingFilter (two, 0.1, 0.7, 2.0);
    EXPECT_EQ (two.x1, Lanes2 (0.0));
    EXPECT_EQ (two.y2, Lanes2 (0.0));
    // The layout must not influence the numbers: both lanes share the coefficients of the
    // single-lane design.
    EXPECT_TRUE (sameCoefficients (coefficientsOf (two), coefficientsOf (one)));
}

//==============================================================================
// The design rule on a core.

namespace
{
// One band's arguments for the design rule. The defaults describe a linked bell with a boost of 2,
// and a test changes just the fields it is about.
struct BandSettings
{
    std::int32_t shape = shapeBell;
    bool unlinked = false;
    bool skipDetector = false;
    // x and xsc are fractions of the core rate, so 0.01 is 1764 Hz at kCoreRate. The sidechain
    // pair differs from x and Q, which lets a test tell which pair the detector was built from.
    // The threshold is linear: 0.1 is −20 dB.
    double x = 0.01, Q = 1.0, G = 2.0, xsc = 0.02, Qsc = 3.0, thr = 0.1;
};

template <typename T>
void design (CoreT<T>& core, std::int32_t band, const BandSettings& s)
{
    // Seven of these arguments are doubles or bools side by side, so a swapped pair would still
    // compile; keep the order in step with the fields above.
    designBandFilter (core, band, s.shape, s.unlinked, s.skipDetector, s.x, s.Q, s.G, s.xsc, s.Qsc, s.thr);
}
} // namespace

TEST (BandDesignRule, SectionsAndCodesByShapeAndMode)
{
    struct Case { bool surgical; std::int32_t shape; std::int32_t code; };
    const Case cases[] = {
        { false, shapeLowShelf, qCompNone }, { false, shapeBell, qCompNone }, { false, shapeHighShelf, qCompNone },
        { false, 7, qCompNone }, { true, shapeLowShelf, qCompShelf }, { true, shapeBell, qCompBell },
        { true, shapeHighShelf, qCompShelf }, { true, -1, qCompNone },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "surgical=" << c.surgical << " shape=" << c.shape);
        auto core = makePreparedCore<double> (kCoreRate);
        core->surgical = c.surgical;
        // A non-zero value is planted so that the reset to 0 by the design can be seen.
        core->staticSet.cachedSectionGains[2] = 3.0;
        BandSettings s;
        s.shape = c.shape;
        s.Q = 0.8;
        s.G = 0.5;
        // Band 2 is designed with a cut. The gain is stored as given, 0.5, although the sections
        // may be designed from its reciprocal.
        design (*core, 2, s);

        const auto& set = core->staticSet;
        EXPECT_EQ (core->bandGains[2], 0.5);
        EXPECT_EQ (set.qCompCodes[2], c.code);
        EXPECT_EQ (set.sectionQs[2], 0.8);
        EXPECT_EQ (set.cachedSectionGains[2], 0.0);
        // The shape is stored as given even when it is outside 0 to 2 and yields no filter.
        EXPECT_EQ (core->bandShapes[2], c.shape);

        const auto a = coeffs (set.sectionsA[2]);
        const auto b = coeffs (set.sectionsB[2]);
        if (c.shape < 0 || c.shape > 2)
        {
            // An unknown shape leaves pass-through sections, not the coefficients of an earlier
            // design.
            EXPECT_TRUE (isIdentitySection (a));
            EXPECT_TRUE (isIdentitySection (b));
        }
        else if (c.surgical)
        {
            // Surgical mode keeps two fixed designs, at gains 1.01 and 4, and the band's own gain
            // of 0.5 enters neither.
            EXPECT_TRUE (sameCoefficients (a, shapeDifference (c.shape, 0.01, 0.8, 1.01)));
            EXPECT_TRUE (sameCoefficients (b, shapeDifference (c.shape, 0.01, 0.8, 4.0)));
        }
        else
        {
            // A cut of 0.5 is designed as the boost of 2.
            EXPECT_TRUE (sameCoefficients (a, shapeDifference (c.shape, 0.01, 0.8, 2.0)));
            // Outside surgical mode section A carries the whole band, so B has to be a
            // pass-through.
            EXPECT_TRUE (isIdentitySection (b));
        }
        // Other bands are untouched.
        EXPECT_TRUE (isIdentitySection (coeffs (set.sectionsA[1])));
    }
}

// Sections depend on the folded gain, so 0.5 and 2 must give identical coefficients. The direction
// survives in bandGains alone, which is why the last check reads the cut's own value there.
TEST (BandDesignRule, CutAndBoostShareSectionsAndUnityDesignsAtOnePointZeroOne)
{
    auto cut = makePreparedCore<double> (kCoreRate);
    auto boost = makePreparedCore<double> (kCoreRate);
    auto unity = makePreparedCore<double> (kCoreRate);
    BandSettings s;
    s.G = 0.5;
    design (*cut, 0, s);
    s.G = 2.0;
    design (*boost, 0, s);
    s.G = 1.0;
    design (*unity, 0, s);
    EXPECT_TRUE (sameCoefficients (coeffs (cut->staticSet.sectionsA[0]), coeffs (boost->staticSet.sectionsA[0])));
    // The linked detector follows the same folding, so a cut and its matching boost listen through
    // the same filter.
    EXPECT_TRUE (sameCoefficients (coeffs (cut->bank.detectorSections[0]), coeffs (boost->bank.detectorSections[0])));
    EXPECT_TRUE (sameCoefficients (coeffs (unity->staticSet.sectionsA[0]), peakingDifference (s.x, s.Q, 1.01)));
    EXPECT_EQ (cut->bandGains[0], 0.5);
}

// The gains 0.3 and 6 differ in both size and direction, yet both surgical designs must agree,
// while bandGains keeps the two values apart.
TEST (BandDesignRule, SurgicalSectionsDoNotDependOnGain)
{
    auto first = makePreparedCore<double> (kCoreRate);
    auto second = makePreparedCore<double> (kCoreRate);
    first->surgical = second->surgical = true;
    BandSettings s;
    s.shape = shapeHighShelf;
    s.G = 0.3;
    design (*first, 4, s);
    s.G = 6.0;
    design (*second, 4, s);
    EXPECT_TRUE (sameCoefficients (coeffs (first->staticSet.sectionsA[4]), coeffs (second->staticSet.sectionsA[4])));
    EXPECT_TRUE (sameCoefficients (coeffs (first->staticSet.sectionsB[4]), coeffs (second->staticSet.sectionsB[4])));
    EXPECT_EQ (first->bandGains[4], 0.3);
    EXPECT_EQ (second->bandGains[4], 6.0);
}

TEST (BandDesignRule, FrequenciesAreLimitedForBandAndKeptForUnlinkedDetector)
{
    auto core = makePreparedCore<double> (kCoreRate);
    BandSettings s;
    // Above the limit for the audio sections, which are designed at 0.25 of the rate instead.
    s.x = 0.4;
    s.unlinked = true;
    s.xsc = 0.3;
    design (*core, 1, s);
    EXPECT_TRUE (sameCoefficients (coeffs (core->staticSet.sectionsA[1]), peakingDifference (0.25, s.Q, 2.0)));
    // The unlinked detector keeps its 0.3, beyond the audio limit, and is designed at a gain of
    // 1.01.
    EXPECT_TRUE (sameCoefficients (coeffs (core->bank.detectorSections[1]), peakingDifference (0.3, s.Qsc, 1.01)));

    // Past the stable range of the bell the detector stops at 0.375 of the rate.
    s.xsc = 0.8;
    // Designed again on the same core: 0.8 of the rate must be brought down to 0.375.
    design (*core, 1, s);
    EXPECT_TRUE (sameCoefficients (coeffs (core->bank.detectorSections[1]), peakingDifference (0.375, s.Qsc, 1.01)));
}

TEST (BandDesignRule, DetectorFiltersByShapeLinkAndMode)
{
    struct Case { bool surgical; bool unlinked; std::int32_t shape; };
    const Case cases[] = {
        { false, false, shapeLowShelf }, { false, false, shapeBell }, { false, false, shapeHighShelf }, { false, false, 5 },
        { false, true, shapeLowShelf }, { false, true, 5 }, { true, false, shapeBell }, { true, false, shapeLowShelf },
        { true, true, shapeHighShelf },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "surgical=" << c.surgical << " unlinked=" << c.unlinked << " shape=" << c.shape);
        auto core = makePreparedCore<double> (kCoreRate);
        core->surgical = c.surgical;
        BandSettings s;
        s.shape = c.shape;
        s.unlinked = c.unlinked;
        s.G = 0.25;
        s.thr = 0.05;
        design (*core, 3, s);

        // The detector's design gain. Surgical mode comes first and takes it from the threshold:
        // 1/(2·0.05) = 10. Otherwise an unlinked detector uses 1.01, and a linked one the folded
        // band gain, here 0.25 turned into 4.
        const double E = c.surgical ? 1.0 / (2.0 * s.thr) : (c.unlinked ? 1.01 : 4.0);
        // An unlinked detector is a bell whatever shape the band has, so even shape 5 gets a real
        // filter there.
        const std::int32_t shape = c.unlinked ? static_cast<std::int32_t> (shapeBell) : c.shape;
        const double x = c.unlinked ? s.xsc : s.x;
        const double Q = c.unlinked ? s.Qsc : s.Q;

        const auto d1 = coeffs (core->bank.detectorSections[3]);
        const auto d2 = coeffs (core->bank.detectorComplements[3]);
        switch (shape)
        {
            case shapeLowShelf:
                EXPECT_TRUE (sameCoefficients (d1, lowShelfDifference (x, Q, E)));
                // For a shelf the complement is the opposite shelf with the same frequency, Q and
                // gain; the bell uses 1 − N instead.
                EXPECT_TRUE (sameCoefficients (d2, highShelfDifference (x, Q, E)));
                break;
            case shapeBell:
                EXPECT_TRUE (sameCoefficients (d1, peakingDifference (x, Q, E)));
                EXPECT_TRUE (sameCoefficients (d2, complementDifference (d1)));
                break;
            case shapeHighShelf:
                EXPECT_TRUE (sameCoefficients (d1, highShelfDifference (x, Q, E)));
                EXPECT_TRUE (sameCoefficients (d2, lowShelfDifference (x, Q, E)));
                break;
            default:
                EXPECT_TRUE (isIdentitySection (d1));
                EXPECT_TRUE (isIdentitySection (d2));
                break;
        }
        // The detector filter is also written to section A of both further sets of the bank, so
        // the three copies must stay equal.
        EXPECT_TRUE (sameCoefficients (coeffs (core->bank.dynamicSet.sectionsA[3]), d1));
        EXPECT_TRUE (sameCoefficients (coeffs (core->bank.thirdSet.sectionsA[3]), d1));
        EXPECT_DOUBLE_EQ (core->bank.detectorLevelNorms[3], 1.0 / bandResponseLevel (core->bank, 3));
        // Index 6 lies past the six bands, 0 to 5. Its norm must match the bank after the design
        // too, although band 3 was the one designed.
        EXPECT_DOUBLE_EQ (core->bank.detectorLevelNorms[6], 1.0 / bandResponseLevel (core->bank, 6));
        EXPECT_EQ (core->bank.thresholds[3], 0.05);
        // The reciprocal is stored beside the threshold and must be renewed with it: 1/0.05 = 20.
        EXPECT_EQ (core->bank.invThresholds[3], 20.0);
    }
}

TEST (BandDesignRule, SurgicalDetectorAtMinusSixDecibelThresholdStaysFinite)
{
    // 1/(2·thr) is 1 at thr = 0.5, where the bell has no design: it is designed at 1.01 instead.
    for (double thr : { 0.5, 0.5 * (1.0 + 1e-13), 0.4999 })
    {
        SCOPED_TRACE (thr);
        auto core = makePreparedCore<double> (kCoreRate);
        core->surgical = true;
        BandSettings s;
        // The three thresholds put 1/(2·thr) at exactly 1, a hair below it, and at about 1.0002.
        s.thr = thr;
        design (*core, 0, s);
        const auto d1 = coeffs (core->bank.detectorSections[0]);
        EXPECT_TRUE (finiteCoefficients (d1));
        EXPECT_TRUE (polesInside (d1));
        // The norm is a reciprocal of a level, so a degenerate detector would show here as
        // infinity or NaN.
        EXPECT_TRUE (std::isfinite (core->bank.detectorLevelNorms[0]));
    }
}

TEST (BandDesignRule, SkipDetectorLeavesDetectorAloneButStoresShapeAndAutoGain)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->staticSet.active[0] = true;
    BandSettings s;
    design (*core, 0, s);
    // Taken before the second design, as the state that a skipped detector must keep.
    const auto d1 = coeffs (core->bank.detectorSections[0]);
    const double norm = core->bank.detectorLevelNorms[0];

    // A marker value: if the factor is computed again, it will no longer be there.
    core->autoGainFactor = 123.0;
    s.skipDetector = true;
    s.shape = shapeLowShelf;
    s.thr = 0.9;
    s.Q = 2.0;
    design (*core, 0, s);
    EXPECT_TRUE (sameCoefficients (coeffs (core->bank.detectorSections[0]), d1));
    EXPECT_EQ (core->bank.detectorLevelNorms[0], norm);
    // Still the first design's threshold; the 0.9 passed along with skipDetector must not reach
    // the bank.
    EXPECT_EQ (core->bank.thresholds[0], 0.1);
    // The shape is stored even though the detector was skipped, so here bandShapes and the
    // detector filter describe different shapes.
    EXPECT_EQ (core->bandShapes[0], shapeLowShelf);
    EXPECT_NE (core->autoGainFactor, 123.0);
}

TEST (BandDesignRule, StatesAreClearedOnlyWhenTheShapeChanges)
{
    auto core = makePreparedCore<double> (kCoreRate);
    BandSettings s;
    design (*core, 5, s);
    // A reference into the core, so the checks below see the live section after each design.
    auto& section = core->staticSet.sectionsA[5];
    section.x1 = section.y1 = 0.25;

    // A new gain and frequency with the same shape must keep the history, so a playing filter goes
    // on from its past samples when a parameter moves.
    s.G = 3.0;
    s.x = 0.02;
    design (*core, 5, s);
    EXPECT_EQ (section.x1, 0.25);
    EXPECT_EQ (section.y1, 0.25);

    // Changing from bell to high shelf does clear the states, because the old history belongs to
    // another kind of filter.
    s.shape = shapeHighShelf;
    design (*core, 5, s);
    EXPECT_EQ (section.x1, 0.0);
    EXPECT_EQ (section.y1, 0.0);
}

TEST (BandDesignRule, BandOutsideTheSixChangesNothing)
{
    auto core = makePreparedCore<double> (kCoreRate);
    // One past the last band and one before the first. The default gain is 2, so a write into any
    // band's gain would differ from the prepared value of 1.
    BandSettings s;
    design (*core, 6, s);
    design (*core, -1, s);
    for (double g : core->bandGains)
        EXPECT_EQ (g, 1.0);
}

TEST (BandDesignRule, TwoLaneCoreIsDesignedExactlyLikeTheSingleLaneCore)
{
    auto mono = makePreparedCore<double> (kCoreRate);
    auto stereo = makePreparedCore<Lanes2> (kCoreRate);
    for (bool surgical : { false, true })
    {
        // The second pass runs on the same two cores, so the surgical design must also agree when
        // it follows an ordinary one.
        mono->surgical = stereo->surgical = surgical;
        BandSettings s;
        for (std::int32_t band = 0; band < kBandCount; ++band)
        {
            // Shapes repeat as 0, 1, 2, 0, 1, 2, band 4 alone is unlinked, and the gains run from
            // 0.3 to 5.3, so band 0 is a cut and the others are boosts.
            s.shape = band % 3;
            s.unlinked = band == 4;
            s.G = 0.3 + band;
            mono->staticSet.active[static_cast<std::size_t> (band)] = stereo->staticSet.active[static_cast<std::size_t> (band)] = true;
            design (*mono, band, s);
            design (*stereo, band, s);
        }
        for (std::size_t b = 0; b < kBandCount; ++b)
        {
            EXPECT_TRUE (sameCoefficients (coefficientsOf (mono->staticSet.sectionsA[b]), coefficientsOf (stereo->staticSet.sectionsA[b])));
            EXPECT_TRUE (sameCoefficients (coefficientsOf (mono->staticSet.sectionsB[b]), coefficientsOf (stereo->staticSet.sectionsB[b])));
            EXPECT_TRUE (sameCoefficients (coefficientsOf (mono->bank.detectorComplements[b]), coefficientsOf (stereo->bank.detectorComplements[b])));
            // Exact equality and not a tolerance: the lane type must not change a single rounding
            // step.
            EXPECT_EQ (mono->bank.detectorLevelNorms[b], stereo->bank.detectorLevelNorms[b]);
        }
        EXPECT_EQ (mono->autoGainFactor, stereo->autoGainFactor);
    }
}

//==============================================================================
// Stability over the parameter range: gains −18..18 dB, Q 0.1..12, frequencies 10 Hz..40 kHz at
// core rates from 48 kHz (factor 1 just above 48 kHz) to 384 kHz, thresholds −50..0 dB.

TEST (BandDesignRule, EverySectionIsFiniteAndStableOverTheParameterRange)
{
    const double rates[] = { 48001.0, 88200.0, 384000.0 };
    // At 48001 Hz the top value is 0.833 of the rate, well past half of it, so the limits on band
    // and detector frequencies are exercised too.
    const double frequencies[] = { 10.0, 95.0, 1000.0, 7000.0, 19000.0, 40000.0 };
    // The sidechain Q used below is 12.1 − Q, which turns 0.1 into 12 and 12 into 0.1 and so stays
    // within the same range.
    const double qs[] = { 0.1, 0.4, 1.0, 3.0, 12.0 };
    // −0.01, 0 and 0.004 dB are so close to unity that the 1.01 guard takes over; 0.004 dB is a
    // gain of about 1.0005.
    const double gainsDb[] = { -18.0, -6.0, -0.01, 0.0, 0.004, 3.0, 18.0 };
    // −6.0206 dB is a threshold of almost exactly 0.5, where 1/(2·thr) reaches 1. At 0 dB that
    // gain is 0.5, a cut.
    const double thresholdsDb[] = { -50.0, -20.0, -6.0206, -6.0, 0.0 };

    int failures = 0;
    for (double rate : rates)
    {
        // One core serves all settings of a rate, so each design also has to replace what the
        // previous one left behind.
        auto core = makePreparedCore<double> (rate);
        for (bool surgical : { false, true })
            for (std::int32_t shape : { 0, 1, 2, 3 })
                for (bool unlinked : { false, true })
                    for (double f : frequencies)
                        for (double Q : qs)
                            for (double gDb : gainsDb)
                                for (double tDb : thresholdsDb)
                                {
                                    core->surgical = surgical;
                                    core->staticSet.active[0] = true;
                                    const double x = f / rate;
                                    const double G = std::pow (10.0, gDb / 20.0);
                                    const double thr = std::pow (10.0, tDb / 20.0);
                                    // The sidechain filter moves against the band to cover other pairings.
                                    designBandFilter (*core, 0, shape, unlinked, false, x, Q, G, (50000.0 - f) / rate, 12.1 - Q, thr);

                                    const BiquadCoefficients sections[] = {
                                        coefficientsOf (core->staticSet.sectionsA[0]), coefficientsOf (core->staticSet.sectionsB[0]),
                                        coefficientsOf (core->bank.detectorSections[0]), coefficientsOf (core->bank.detectorComplements[0]),
                                    };
                                    // Surgical mode plays a blend of A and B weighted by the Q compensation.
                                    const BiquadCoefficients played = surgicalBandSection (core->staticSet, 0, G);
                                    // The blend is tested as well as its parts, since stable A and
                                    // B do not by themselves say that the mixed coefficients are
                                    // stable. An identity passes without the pole check.
                                    bool ok = finiteCoefficients (played) && (isIdentitySection (played) || polesInside (played));
                                    // The ceiling on the auto gain is 10^(24/20), a gain of 24 dB.
                                    ok = ok && std::isfinite (core->bank.detectorLevelNorms[0]) && std::isfinite (core->autoGainFactor)
                                              && core->autoGainFactor <= 15.848931924611133;
                                    for (const auto& c : sections)
                                        ok = ok && finiteCoefficients (c) && (isIdentitySection (c) || polesInside (c));
                                    // The counter goes up just for failed settings, and the first
                                    // five are described. With 50400 combinations, one broken
                                    // formula could otherwise flood the log.
                                    if (! ok && ++failures <= 5)
                                        ADD_FAILURE() << "rate=" << rate << " surgical=" << surgical << " shape=" << shape
                                                      << " unlinked=" << unlinked << " f=" << f << " Q=" << Q << " gain dB=" << gDb
                                                      << " threshold dB=" << tDb;
                                }
    }
    // Reports the full number of failures, including those past the first five.
    EXPECT_EQ (failures, 0);
}
