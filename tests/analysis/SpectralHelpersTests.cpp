// Corner fitting, the HP/LP result text and curve limiting, against the curves whose answers are
// known: silence, a flat curve, a second-order high-pass.
#include "analysis/LearnGrid.h"
#include "analysis/SpectralHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel
{
namespace
{
// Takes a plain function pointer, so the lambdas passed in can't capture anything. The curve gets
// one point per learn grid frequency, in the grid's order.
Curve onGrid (double (*level) (double))
{
    Curve c;
    for (const double f : learnFrequencyGrid())
        c.push_back ({ f, level (f) });
    return c;
}

SmartOperationSettings filtersOn (bool hp, bool lp)
{
    SmartOperationSettings s;
    s.targetOn[SmartTarget::highPass] = hp;
    s.targetOn[SmartTarget::lowPass] = lp;
    return s;
}
} // namespace

TEST (SpectralHelpers, QuietOrEmptyCurvesGiveTheDefaultCorners)
{
    // A curve at -70 dB throughout must end in the same result as one with no points at all. The
    // corners are compared exactly because they are fixed defaults, unlike the flat curve's 7.07
    // Hz and 56569 Hz, which lie beyond them.
    const auto quiet = onGrid ([] (double) { return -70.0; });
    for (const auto& c : { findFilterCorners (quiet, true), findFilterCorners (Curve {}, false) })
    {
        EXPECT_EQ (c.hpFreq, 10.0);
        EXPECT_EQ (c.lpFreq, 40000.0);
        EXPECT_EQ (c.hpType, 0);
        EXPECT_EQ (c.lpType, 0);
    }
    juce::String text;
    writeFilterAttributes (text, quiet.data(), quiet.data() + quiet.size(), filtersOn (true, true), true);
    EXPECT_EQ (text, "<ZELTirnelXE hpActive_master=\"On\" hpType_master=\"6dB/oct\" hpFreq_master=\"10.00\" "
                     "lpActive_master=\"On\" lpType_master=\"6dB/oct\" lpFreq_master=\"40000.00\" />");
}

TEST (SpectralHelpers, FlatCurveRunsToTheOuterLimitsWithTheGentlestSlope)
{
    const auto flat = onGrid ([] (double) { return -20.0; });
    const auto c = findFilterCorners (flat, true);
    EXPECT_EQ (c.hpType, 0);
    EXPECT_EQ (c.lpType, 0);
    // Half an octave outside the default corners: 10 Hz becomes about 7.07 Hz, and 40000 Hz about
    // 56569 Hz.
    EXPECT_NEAR (c.hpFreq, 10.0 * std::sqrt (0.5), 1e-9);
    EXPECT_NEAR (c.lpFreq, 40000.0 * std::sqrt (2.0), 1e-6);
}

TEST (SpectralHelpers, SecondOrderHighPassIsFoundWithItsSlope)
{
    // The power form of a second-order slope: about 3 dB down at 100 Hz, 12.3 dB at 50 Hz and 24.1
    // dB at 25 Hz. The extra -12 dB shifts the whole curve, so the corner has to come from its
    // shape and not from its absolute level.
    const auto hp = onGrid ([] (double f) { return -10.0 * std::log10 (1.0 + std::pow (100.0 / f, 4.0)) - 12.0; });
    const auto c = findFilterCorners (hp, false);
    EXPECT_EQ (c.hpType, 1);
    EXPECT_NEAR (c.hpFreq, 85.0, 10.0);
    // Raised by a quarter octave (a factor of about 1.19), the corner must lie within 10 to 250
    // Hz: 85 Hz gives about 101 Hz, close to the curve's own 100 Hz.
    EXPECT_GE (c.hpFreq * std::exp2 (3.0 / 12.0), 10.0);
    EXPECT_LE (c.hpFreq * std::exp2 (3.0 / 12.0), 250.0 + 1e-9);
}

TEST (SpectralHelpers, SteepSlopesOnlyWithTheLargerSet)
{
    // A 48 dB/oct high-pass: the gentle search stops at 24 dB/oct.
    const auto steep = onGrid ([] (double f) { return -10.0 * std::log10 (1.0 + std::pow (120.0 / f, 16.0)); });
    // Types rise with the slope: 0 is 6 dB/oct, 1 is 12 and 3 is 24. The second argument of
    // findFilterCorners admits the steeper ones from 4 up.
    EXPECT_LE (findFilterCorners (steep, false).hpType, 3);
    EXPECT_GE (findFilterCorners (steep, true).hpType, 4);
}

TEST (SpectralHelpers, FilterAttributesFollowTheTargetsAndTheLocale)
{
    const auto hp = onGrid ([] (double f) { return -10.0 * std::log10 (1.0 + std::pow (100.0 / f, 4.0)); });
    juce::String off, hpOnly;
    writeFilterAttributes (off, hp.data(), hp.data() + hp.size(), filtersOn (false, false), true);
    // A target that is off writes only its active flag, without type or frequency.
    EXPECT_EQ (off, "<ZELTirnelXE hpActive_master=\"Off\" lpActive_master=\"Off\" />");

    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied before the locale changes, since a later setlocale call may overwrite the string it
    // returned.
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
    writeFilterAttributes (hpOnly, hp.data(), hp.data() + hp.size(), filtersOn (true, false), true);
    // The locale belongs to the whole process, so it is put back before the checks and later tests
    // don't inherit the decimal comma.
    std::setlocale (LC_NUMERIC, saved.c_str());
    EXPECT_TRUE (hpOnly.startsWith ("<ZELTirnelXE hpActive_master=\"On\" hpType_master=\"12dB/oct\" hpFreq_master=\""));
    EXPECT_TRUE (hpOnly.endsWith ("\" lpActive_master=\"Off\" />"));
    EXPECT_FALSE (hpOnly.contains (","));
}

TEST (SpectralHelpers, FlattenLimitsTheCurveToTheRange)
{
    struct Case
    {
        const char* what;
        Curve in;
        double low, high, meanLow, meanHigh;
        Curve expected;
    };
    // In the second case the points from 50 to 2000 Hz are -3 and 3. The -80 at 20 Hz and the -50
    // at 5000 Hz are far more than 18 dB below them, so they take the nearest usable values, -3
    // and 3. The limits 15 and 6000 then drop the points at 10 and 10000 Hz. In the first case not
    // even the 50 to 500 Hz cut is applied.
    const Case cases[] {
        { "no point between meanLow and meanHigh: untouched", { { 10, -90 }, { 100, 0 }, { 1000, 0 } }, 50, 500, 2000, 3000,
          { { 10, -90 }, { 100, 0 }, { 1000, 0 } } },
        { "ends outside 18 dB take the first usable value, then the range is cut",
          { { 10, -90 }, { 20, -80 }, { 100, -3 }, { 1000, 3 }, { 5000, -50 }, { 10000, -60 } }, 15, 6000, 50, 2000,
          { { 20, -3 }, { 100, -3 }, { 1000, 3 }, { 5000, 3 } } },
    };
    for (const auto& c : cases)
    {
        auto curve = c.in;
        flattenSpectrumBelow (curve, c.low, c.high, c.meanLow, c.meanHigh);
        // Stops the test on a size mismatch, because the loop indexes both curves by the same i.
        ASSERT_EQ (curve.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < curve.size(); ++i)
        {
            EXPECT_EQ (curve[i].frequency, c.expected[i].frequency) << c.what;
            EXPECT_EQ (curve[i].value, c.expected[i].value) << c.what;
        }
    }
}

TEST (SpectralHelpers, CommonCornersTakeTheNarrowerRange)
{
    std::vector<MatchPoint> points;
    for (const double f : learnFrequencyGrid())
    {
        // Only the input falls off at the bottom and only the reference at the top. The shared
        // range therefore needs the high-pass corner from one and the low-pass corner from the
        // other.
        const double input = -10.0 * std::log10 (1.0 + std::pow (100.0 / f, 4.0));
        const double ref = -10.0 * std::log10 (1.0 + std::pow (f / 8000.0, 4.0));
        points.push_back ({ f, input, input, input, ref, ref, ref });
    }
    double hp = 0, lp = 0;
    resampleSpectrum (points, hp, lp);
    EXPECT_NEAR (hp, 85.0, 10.0);
    EXPECT_LT (lp, 12000.0);
}
} // namespace vantrel

#include "analysis/BandResponseLevels.h"
#include "dsp/base/EngineRecords.h"

namespace vantrel
{
TEST (BandResponseLevels, ActiveBandsMeasureTheCurveThroughTheirFilters)
{
    dsp::BandBank bank;
    bank.coreRate = 192000.0;
    Curve flat;
    for (const double f : learnFrequencyGrid())
        flat.push_back ({ f, 0.5 });
    // Band 0 a pass-through, band 1 a one-zero notch at Nyquist (|H| = |1 + z^-1| / 2 = cos(w/2)),
    // band 2 inactive; the wide band listens through band 1's complement, a gain of 0.5.
    bank.bandMode = { 1, 2, 0, 0, 0, 0 };
    bank.detectorSections[1].b0 = 0.5;
    bank.detectorSections[1].b1 = 0.5;
    bank.detectorComplements[1].b0 = 0.5;
    bank.detectorLevelNorms[0] = 2.0;
    bank.wideDynamics = 1;
    std::array<double, kBandLevelCount> out {};
    const double own = measureBandResponses (bank, flat, out);
    // The level is a root of summed squares, not a mean: 49 grid points of 0.5 give 0.5 * 7 = 3.5
    // before scaling.
    EXPECT_NEAR (own, kBandLevelScale * 0.5 * std::sqrt (49.0), 1e-12);
    EXPECT_NEAR (out[0], 2.0 * own, 1e-12);
    double sum = 0.0;
    // The expected level weights each point by the notch's gain before squaring. The ratio is
    // capped at 0.5, Nyquist, where the cosine reaches zero, so higher grid points add practically
    // nothing.
    for (const auto& p : flat)
        sum += std::pow (0.5 * std::cos (3.141592653589793 * std::min (p.frequency / 192000.0, 0.5)), 2.0);
    EXPECT_NEAR (out[1], kBandLevelScale * std::sqrt (sum), 1e-12);
    EXPECT_EQ (out[2], 0.0);
    // The wide band's level follows the six bands, at index 6.
    EXPECT_NEAR (out[6], 0.5 * own, 1e-12);
}
} // namespace vantrel
