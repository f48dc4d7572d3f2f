// The smart-operation writers on constructed curves: their worked numbers (the Generate threshold
// level, the Dynamic Match ratio, threshold and output-gain correction, the dynamics times, the
// deresonating cuts, Q, thresholds and attacks), the shapes of their texts, and the band fit
// against a target made by a known band.
#include "analysis/BandFit.h"
#include "analysis/LearnGrid.h"
#include "analysis/SmartWriters.h"
#include "product/processor/TemplateLearnController.h"
#include "dsp/design/GainCurves.h"
#include "dsp/base/FilterRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>

namespace vantrel
{
namespace
{
SmartOperationSettings settingsWith (std::initializer_list<int> targets, double amount = 1.0)
{
    SmartOperationSettings s;
    s.lowestHz = 10.0;
    s.highestHz = 40000.0;
    s.amount = amount;
    for (const int t : targets)
        s.targetOn[(size_t) t] = true;
    return s;
}

double dbOf (double g) { return 20.0 * std::log10 (g); }
double gainOf (double db) { return std::pow (10.0, db / 20.0); }

// The learn grid with levels from a function of frequency (input and reference alike).
std::vector<MatchPoint> gridPoints (const std::function<double (double)>& inDb, const std::function<double (double)>& refDb)
{
    std::vector<MatchPoint> points;
    for (const double f : learnFrequencyGrid())
        points.push_back ({ f, inDb (f), inDb (f), inDb (f), refDb (f), refDb (f), refDb (f) });
    return points;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto e = juce::parseXML (text);
    EXPECT_NE (e, nullptr) << text;
    return e;
}
} // namespace

TEST (SmartWriters, WorkedNumbers)
{
    EXPECT_NEAR (generateThresholdLevel(), 1.023292992280754, 1e-12);

    double ratio = 0.0, threshold = 0.0;
    ASSERT_TRUE (dynamicMatchBand (gainOf (-20), gainOf (-22), gainOf (-26), ratio, threshold));
    EXPECT_NEAR (ratio, 1.5, 1e-12);
    EXPECT_NEAR (dbOf (threshold), -32.0, 1e-9);

    // The ratio's dead zone and limits: r = (L1 − L3)/(L2 − L3) in dB.
    struct Case
    {
        double r, written;
    };
    for (const auto c : { Case { 1.05, 1.1 }, Case { 0.95, 0.9 }, Case { 20.0, 10.9 }, Case { 0.3, 0.5 }, Case { 1.0, 1.0 } })
    {
        ASSERT_TRUE (dynamicMatchBand (gainOf (-26 + 6 * c.r), gainOf (-20), gainOf (-26), ratio, threshold)) << c.r;
        EXPECT_NEAR (ratio, c.written, 1e-12) << c.r;
    }
    // Amount 0 moves nothing: ratio 1 and the threshold at the average level.
    ASSERT_TRUE (dynamicMatchBand (gainOf (-20), gainOf (-20), gainOf (-26), ratio, threshold));
    EXPECT_EQ (ratio, 1.0);
    EXPECT_NEAR (dbOf (threshold), -26.0, 1e-9);
    // 0/0: nothing to say about the band.
    EXPECT_FALSE (dynamicMatchBand (gainOf (-20), gainOf (-20), gainOf (-20), ratio, threshold));
    EXPECT_FALSE (dynamicMatchBand (0.0, 0.0, 0.0, ratio, threshold));

    const auto t1 = bandDynamicsTimes (1000.0, 1.0);
    EXPECT_EQ (juce::String (t1.attackMs, 2), "2.00");
    EXPECT_EQ (juce::String (t1.releaseMs, 2), "31.62");
    const auto t2 = bandDynamicsTimes (10.0, 3.0);
    EXPECT_EQ (juce::String (t2.attackMs, 2), "500.00");
    EXPECT_EQ (juce::String (t2.releaseMs, 2), "1200.00");
    EXPECT_EQ (juce::String (t2.wideAttackMs, 2), "600.00");
    EXPECT_EQ (juce::String (t2.wideReleaseMs, 2), "1200.00");

    EXPECT_NEAR (deresonateAttackMs (20000.0), 0.1, 1e-12);
    EXPECT_NEAR (deresonateAttackMs (1000.0), 1.0, 1e-12);
    EXPECT_NEAR (deresonateAttackMs (10.0), 100.0, 1e-12);
}

TEST (SmartWriters, FlatCurveAutoHpLpAndFilterFragments)
{
    const auto flat = gridPoints ([] (double) { return -20.0; }, [] (double) { return -20.0; });
    Curve pairs;
    for (const auto& p : flat)
        pairs.push_back ({ p.frequency, p.inGated });
    auto s = settingsWith ({ SmartTarget::highPass, SmartTarget::lowPass });
    const auto text = VantrelTemplateLearnController::computeResultText (SmartOperation::AutoHpLp, flat, pairs, s, false);
    const auto e = parse (text);
    EXPECT_EQ (e->getStringAttribute ("hpFreq_master"), "10.00");
    EXPECT_EQ (e->getStringAttribute ("lpFreq_master"), "40000.00");

    // Static Match without filter targets switches both filters off at the end; code 4 is empty.
    s = settingsWith ({ 0, 1 });
    const auto match = VantrelTemplateLearnController::computeResultText (SmartOperation::StaticMatch, flat, pairs, s, false);
    EXPECT_TRUE (match.endsWith ("hpActive_master=\"Off\" lpActive_master=\"Off\" />")) << match;
    EXPECT_EQ (VantrelTemplateLearnController::computeResultText (SmartOperation::Unnamed, flat, pairs, s, false), "");
    // An amount that is no number applies nothing.
    s.amount = std::nan ("");
    for (const int op : { 0, 1, 2, 3, 5, 6, 7 })
        EXPECT_EQ (VantrelTemplateLearnController::computeResultText (op, flat, pairs, s, false), "") << op;
}

TEST (SmartWriters, BandFitFindsAKnownBell)
{
    // The target is the response of one bell: +6 dB at 1 kHz, Q 1 (analog prototype, on the grid).
    const auto bell = [] (double f) {
        const double x = f / 1000.0, g = gainOf (6.0), q = 1.0;
        const std::complex<double> s (0.0, x);
        const auto h = (s * s + s * (g / q) + 1.0) / (s * s + s / q + 1.0);
        return dbOf (std::abs (h));
    };
    Curve target;
    for (const double f : learnFrequencyGrid())
        target.push_back ({ f, bell (f) });
    BandFitRequest r;
    r.targetOn[0] = true;
    const auto e = parse (generateBandAttributes (target, r));
    EXPECT_EQ (e->getStringAttribute ("bandActive_1"), "On");
    EXPECT_EQ (e->getStringAttribute ("bandType_1"), "Bell");
    EXPECT_NEAR (e->getDoubleAttribute ("bandGain_1"), 6.0, 0.5);
    EXPECT_NEAR (std::log2 (e->getDoubleAttribute ("bandFreq_1") / 1000.0), 0.0, 0.15);
    EXPECT_NEAR (e->getDoubleAttribute ("bandQ_1"), 1.0, 0.3);
    EXPECT_EQ (e->getStringAttribute ("bandDynActive_1"), "Off");
    EXPECT_EQ (e->getStringAttribute ("bandGain_wide"), "0.00");
    for (const char* off : { "bandActive_2", "bandActive_6" })
        EXPECT_EQ (e->getStringAttribute (off), "Off");

    // Amount −1: the same fit inverted; amount 0.5: about half the gain.
    r.amount = -1.0;
    EXPECT_NEAR (parse (generateBandAttributes (target, r))->getDoubleAttribute ("bandGain_1"), -6.0, 0.5);
    r.amount = 0.5;
    EXPECT_NEAR (parse (generateBandAttributes (target, r))->getDoubleAttribute ("bandGain_1"), 3.0, 0.5);
    // Fewer than two points: nothing.
    EXPECT_EQ (generateBandAttributes ({ { 100.0, 1.0 } }, r), "");
}

TEST (SmartWriters, GenerateWritesZeroGainsSortedBandsAndNoFiltersWhenOff)
{
    // A bumpy upper-level curve with a roll-off at both ends.
    const auto points = gridPoints (
        [] (double f) {
            return -30.0 + 6.0 * std::sin (std::log2 (f) * 1.7) - 12.0 * (f < 40 ? std::log2 (40 / f) : 0.0);
        },
        [] (double) { return -16.317; });
    auto s = settingsWith ({ 0, 1, 2, 3, 4, 5, SmartTarget::wideBand });
    s.lowestHz = 20.0;
    s.highestHz = 20000.0;
    for (const int op : { SmartOperation::GenerateStartingPoint, SmartOperation::GenerateMultiband })
    {
        const auto text = VantrelTemplateLearnController::computeResultText (op, points, {}, s, false);
        const auto e = parse (text);
        double previous = 0.0;
        for (int b = 1; b <= 6; ++b)
        {
            const juce::String n (b);
            EXPECT_EQ (e->getStringAttribute ("bandActive_" + n), "On");
            EXPECT_EQ (e->getStringAttribute ("bandGain_" + n), "0.00");
            EXPECT_EQ (e->getStringAttribute ("bandDynRatio_" + n), "2.00");
            EXPECT_EQ (e->getStringAttribute ("bandDynActive_" + n), op == SmartOperation::GenerateMultiband ? "On" : "Off");
            // Inside the parameter's range (at most 0 dB), also for a band whose level gives none.
            EXPECT_LE (e->getDoubleAttribute ("bandDynThreshold_" + n), 0.0);
            const double f = e->getDoubleAttribute ("bandFreq_" + n);
            EXPECT_GT (f, previous);
            // Kept apart by at least 0.1126 decades (rounding of the text aside).
            if (b > 1)
            {
                EXPECT_GT (std::log10 (f / previous), 0.11256437472899883 - 1e-4);
            }
            previous = f;
            const auto type = e->getStringAttribute ("bandType_" + n);
            if (b != 1 && b != 6)
            {
                EXPECT_EQ (type, "Bell");
            }
        }
        EXPECT_TRUE (e->hasAttribute ("bandDynAttack_wide"));
        EXPECT_EQ (e->getStringAttribute ("sidechainModeParam"), "Int SC (Flat)");
        EXPECT_FALSE (e->hasAttribute ("hpActive_master"));
        EXPECT_FALSE (e->hasAttribute ("lpActive_master"));
    }
}

TEST (SmartWriters, GenerateWritesAThresholdInsideTheRangeWhereTheLevelGivesNone)
{
    // Levels far above the threshold level: no band's level gives a threshold, so each keeps the
    // highest the parameter takes, the value the processor applies (never a text above its range).
    const auto loud = gridPoints ([] (double) { return 12.0; }, [] (double) { return 12.0; });
    const auto s = settingsWith ({ 0, 1, 2, 3, 4, 5, SmartTarget::wideBand });
    for (const int op : { SmartOperation::GenerateStartingPoint, SmartOperation::GenerateMultiband })
    {
        const auto e = parse (VantrelTemplateLearnController::computeResultText (op, loud, {}, s, false));
        for (int b = 1; b <= 6; ++b)
            EXPECT_EQ (e->getStringAttribute ("bandDynThreshold_" + juce::String (b)), "0.00") << "band " << b;
        EXPECT_EQ (e->getStringAttribute ("bandDynThreshold_wide"), "0.00");
    }
}

TEST (SmartWriters, DynamicMatchTextAndFlatReference)
{
    // Input with a spread (gated above average) and a flat reference without one.
    std::vector<MatchPoint> points;
    for (const double f : learnFrequencyGrid())
    {
        const double g = -30.0 - 3.0 * std::log2 (f / 1000.0) * (f > 1000 ? 1 : 0);
        points.push_back ({ f, g, g - 4.0, g + 3.0, -16.317, -16.317, -16.317 });
    }
    auto s = settingsWith ({ 0, 1, 2 });
    s.lowestHz = 20.0;
    s.highestHz = 20000.0;
    const auto text = VantrelTemplateLearnController::computeResultText (SmartOperation::DynamicMatch, points, {}, s, true);
    EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;
    EXPECT_FALSE (text.containsIgnoreCase ("inf")) << text;
    const auto e = parse (text);
    for (int b = 1; b <= 3; ++b)
    {
        const juce::String n (b);
        EXPECT_EQ (e->getStringAttribute ("bandDynActive_" + n), "On");
        // No spread in the reference: with amount 1 every band compresses fully.
        EXPECT_EQ (e->getStringAttribute ("bandDynRatio_" + n), "10.90");
        EXPECT_LE (e->getDoubleAttribute ("bandDynThreshold_" + n), 0.0);
        EXPECT_EQ (e->getStringAttribute ("bandSCType_" + n), "Linked");
    }
    EXPECT_EQ (e->getStringAttribute ("bandDynActive_wide"), "Off");
    EXPECT_EQ (e->getStringAttribute ("sidechainModeParam"), "Int SC (Flat)");
    EXPECT_EQ (e->getStringAttribute ("filterModeParam"), "Surgical");
    EXPECT_EQ (e->getStringAttribute ("hpActive_master"), "Off");
    EXPECT_EQ (text.indexOf ("gain_master="), text.lastIndexOf ("gain_master="));

    // Equal spreads: ratio 1 everywhere and no output-gain change.
    for (auto& p : points)
    {
        p.refGated = p.inGated + 2.0;
        p.refAverage = p.inAverage + 2.0;
    }
    s.matchLoudness = false;
    const auto same = parse (VantrelTemplateLearnController::computeResultText (SmartOperation::DynamicMatch, points, {}, s, false));
    for (int b = 1; b <= 3; ++b)
        EXPECT_EQ (same->getStringAttribute ("bandDynRatio_" + juce::String (b)), "1.00");
    EXPECT_EQ (same->getStringAttribute ("gain_master"), "0.00");

    // A steady input (gated mean = average) with amount 0: 0/0 in every band, so no dynamics are written.
    for (auto& p : points)
        p.inAverage = p.inGated;
    s.amount = 0.0;
    const auto steady = VantrelTemplateLearnController::computeResultText (SmartOperation::DynamicMatch, points, {}, s, false);
    EXPECT_FALSE (steady.containsIgnoreCase ("nan")) << steady;
    EXPECT_FALSE (parse (steady)->hasAttribute ("bandDynRatio_1"));
}

TEST (SmartWriters, DeresonateTakesTheStrongestPeaksInFrequencyOrder)
{
    // Five narrow peaks of different heights on a gently falling curve.
    const double peaks[5][2] = { { 100, 2 }, { 400, 12 }, { 1500, 10 }, { 5000, 9 }, { 12000, 1 } };
    std::vector<MatchPoint> points;
    for (int i = 0; i < 400; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, i / 399.0);
        double u = -40.0 - 1.0 * std::log2 (f / 20.0);
        for (const auto& p : peaks)
            u += p[1] * std::exp (-std::pow (std::log2 (f / p[0]) / 0.05, 2.0));
        points.push_back ({ f, u - 3.0, u - 5.0, u, 0, 0, 0 });
    }
    auto s = settingsWith ({ 0, 2, 3 });
    const auto text = writeDeresonateAttributes (points, false, s);
    const auto e = parse (text);
    for (const char* off : { "bandActive_2", "bandActive_5", "bandActive_6" })
        EXPECT_EQ (e->getStringAttribute (off), "Off");
    // The three strongest (400, 1500, 5000 Hz) in ascending frequency on bands 1, 3, 4.
    const double expected[3] = { 400, 1500, 5000 };
    const char* bands[3] = { "1", "3", "4" };
    for (int i = 0; i < 3; ++i)
    {
        const juce::String n (bands[i]);
        EXPECT_EQ (e->getStringAttribute ("bandActive_" + n), "On");
        EXPECT_NEAR (std::log2 (e->getDoubleAttribute ("bandFreq_" + n) / expected[i]), 0.0, 0.03) << n;
        EXPECT_LT (e->getDoubleAttribute ("bandGain_" + n), -1.0);
        EXPECT_EQ (e->getStringAttribute ("bandDynActive_" + n), "Off");
    }
    EXPECT_FALSE (e->hasAttribute ("sidechainModeParam"));

    // The dynamic form: ratio 11 at amount 1, thresholds at most 0 dB, one period of attack.
    const auto dynamic = parse (writeDeresonateAttributes (points, true, s));
    for (int i = 0; i < 3; ++i)
    {
        const juce::String n (bands[i]);
        EXPECT_EQ (dynamic->getStringAttribute ("bandDynRatio_" + n), "11.00");
        EXPECT_EQ (dynamic->getStringAttribute ("bandGain_" + n), "0.0");
        EXPECT_LE (dynamic->getDoubleAttribute ("bandDynThreshold_" + n), 0.0);
        EXPECT_LT (dynamic->getDoubleAttribute ("bandDynThreshold_" + n), 0.0);
        EXPECT_NEAR (dynamic->getDoubleAttribute ("bandDynAttack_" + n), 1000.0 / expected[i], 0.1);
    }
    EXPECT_EQ (dynamic->getStringAttribute ("sidechainModeParam"), "Int SC (Flat)");

    // A negative amount boosts the peaks instead (gain = -prominence x amount) and the dynamic form
    // expands with ratio 1/(1 - amount).
    s.amount = -0.5;
    const auto boosted = parse (writeDeresonateAttributes (points, false, s));
    const auto boostedDynamic = parse (writeDeresonateAttributes (points, true, s));
    for (int i = 0; i < 3; ++i)
    {
        const juce::String n (bands[i]);
        EXPECT_EQ (boosted->getStringAttribute ("bandActive_" + n), "On");
        EXPECT_GT (boosted->getDoubleAttribute ("bandGain_" + n), 1.0);
        EXPECT_NEAR (-boosted->getDoubleAttribute ("bandGain_" + n), 0.5 * e->getDoubleAttribute ("bandGain_" + n), 0.011) << n;
        EXPECT_NEAR (std::log2 (boosted->getDoubleAttribute ("bandFreq_" + n) / expected[i]), 0.0, 0.03) << n;
        EXPECT_EQ (boostedDynamic->getStringAttribute ("bandDynRatio_" + n), "0.67");
    }

    // Amount 0: every proposal is "Off"; a rising curve has no peak at all.
    s.amount = 0.0;
    EXPECT_EQ (parse (writeDeresonateAttributes (points, false, s))->getStringAttribute ("bandActive_1"), "Off");
    EXPECT_EQ (writeDeresonateAttributes ({ points[0] }, false, s), "");
    s.amount = 1.0;
    auto rising = points;
    for (size_t i = 0; i < rising.size(); ++i)
        rising[i].inUpper = -60.0 + 0.1 * (double) i;
    const auto flatOut = parse (writeDeresonateAttributes (rising, false, s));
    for (int b = 1; b <= 6; ++b)
        EXPECT_EQ (flatOut->getStringAttribute ("bandActive_" + juce::String (b)), "Off") << b;
}

TEST (SmartWriters, DynamicMatchNewtonStepsFindTheKneesUnityGainPoint)
{
    // g = 1 on a curve whose cubic knee q(x) = 1 + (c2 x + c1) x^2 dips below 1 at its end: the level
    // is the knee's root of q = 1, not 1^(1/(e-1)). Every quantised ratio of the table is tried.
    int dipping = 0;
    for (double ratio = 0.5; ratio <= 10.9; ratio += 0.1)
    {
        dsp::RatioCurve curve;
        dsp::setRatioCurve (curve, false, ratio);
        const auto q = [&curve] (double x) { return 1.0 + (curve.kneeB * x + curve.kneeA) * x * x; };
        const double h = dynamicMatchLevelForGain (curve, 1.0);
        if (! (q (curve.knee) < 1.0))
        {
            EXPECT_EQ (h, 1.0) << ratio;
            continue;
        }
        ++dipping;
        // Stopped when the next step is below 0.001: q is 1 there within a step's worth of slope.
        const double slope = 3.0 * curve.kneeB * h * h + 2.0 * curve.kneeA * h;
        EXPECT_LT (std::abs (q (h) - 1.0), 0.001 * std::abs (slope) + 1e-12) << ratio;
        EXPECT_GT (h, 0.0) << ratio;
        EXPECT_LT (h, curve.knee) << ratio;
        // Any other gain takes the power law.
        EXPECT_NEAR (dynamicMatchLevelForGain (curve, 0.5), std::pow (0.5, 1.0 / (curve.invRatio - 1.0)), 1e-12) << ratio;
    }
    EXPECT_GT (dipping, 0);
}

TEST (SmartWriters, StaticMatchAgainstTheFlatReferenceContinuesTheInputsRollOff)
{
    // An input with a +6 dB bump at 1 kHz that rolls off at 24 dB per octave above 10 kHz, against
    // the flat default reference ("Pink Noise"). The bump is cut. Above its corner the input is taken
    // to continue from its average level at 6 dB per octave down, so the match lifts the top only
    // by that much (about 3 + 6 x log2(20000/11000) = 8 dB at 20 kHz), not by the 24 dB per octave
    // of the roll-off itself that a measured flat reference asks for.
    const auto input = [] (double f) {
        const double bump = 6.0 * std::exp (-std::pow (std::log2 (f / 1000.0) / 0.7, 2.0));
        return -30.0 + bump - (f > 10000.0 ? 24.0 * std::log2 (f / 10000.0) : 0.0);
    };
    auto points = gridPoints (input, [] (double) { return VantrelTemplateLearnController::kFlatReferenceDb; });
    for (auto& p : points)
        p.inAverage = p.inGated - 3.0;
    auto s = settingsWith ({ 0, 1, 2, 3, 4, 5 });
    s.lowestHz = 20.0;
    s.highestHz = 20000.0;
    struct Fit
    {
        double cutAtBump = 0.0, topLift = 0.0;
    };
    const auto fit = [&] (bool flat) {
        const auto text = VantrelTemplateLearnController::computeResultText (SmartOperation::StaticMatch, points, {}, s, flat);
        const auto e = parse (text);
        Fit r;
        for (int b = 1; b <= 6; ++b)
        {
            const juce::String n (b);
            if (e->getStringAttribute ("bandActive_" + n) != "On")
                continue;
            const double f = e->getDoubleAttribute ("bandFreq_" + n), g = e->getDoubleAttribute ("bandGain_" + n);
            if (std::abs (std::log2 (f / 1000.0)) < 1.0)
                r.cutAtBump = std::min (r.cutAtBump, g);
            if (f > 8000.0)
                r.topLift = std::max (r.topLift, g);
        }
        return r;
    };
    const auto pinkReference = fit (true);
    const auto measuredFlat = fit (false);
    EXPECT_NEAR (pinkReference.cutAtBump, -6.0, 1.5);
    EXPECT_LT (pinkReference.topLift, 10.0);
    EXPECT_GT (measuredFlat.topLift, pinkReference.topLift + 4.0);
}

namespace smart_writers_tests
{
namespace
{
// Five points of the upper-level curve with maxima at points 1 (10 dB) and 3 (40 dB) between zeros:
// the peak at point 3 is the stronger (prominence 40, width factor f3 / (f3 - f2)), lies on a
// point (parabolic offset 0) and takes band 1 alone. The other statistics sit 60 dB below it.
std::vector<MatchPoint> onePeak (const double (&f)[5])
{
    const double u[5] = { 0.0, 10.0, 0.0, 40.0, 0.0 };
    std::vector<MatchPoint> points;
    for (int i = 0; i < 5; ++i)
        points.push_back ({ f[i], u[i] - 60.0, u[i] - 63.0, u[i] - 60.0, 0.0, 0.0, 0.0 });
    return points;
}

constexpr double kProminence = 40.0;
} // namespace

// The cut and Q from the prominence P and the width factor w: gain = clamp(-P a, -18, 18) dB and
// Q = clamp(7 sqrt|a| w, 0.1, 12), here with w = 400 / (400 - 300) = 4.
TEST (SmartWriters, DeresonateGainAndQFollowTheAmount)
{
    const double f[5] = { 100.0, 200.0, 300.0, 400.0, 500.0 };
    const auto points = onePeak (f);
    const double w = f[3] / (f[3] - f[2]);
    for (const double a : { 0.04, 0.16, 0.25, 1.0, -0.09 })
    {
        SCOPED_TRACE (testing::Message() << "amount " << a);
        const auto e = parse (writeDeresonateAttributes (points, false, settingsWith ({ 0 }, a)));
        EXPECT_EQ (e->getStringAttribute ("bandActive_1"), "On");
        EXPECT_NEAR (e->getDoubleAttribute ("bandFreq_1"), 400.0, 0.005);
        EXPECT_NEAR (e->getDoubleAttribute ("bandGain_1"), std::clamp (-kProminence * a, -18.0, 18.0), 0.0051);
        EXPECT_NEAR (e->getDoubleAttribute ("bandQ_1"), std::clamp (7.0 * std::sqrt (std::abs (a)) * w, 0.1, 12.0), 0.0051);
    }
}

// The dynamic form places the threshold where the static curve of ratio R (exponent e = 1/R, R as
// the curve quantises it to 0.5..10.9) gives the cut g: T = level - 20 log10 t, t = g^(1/(e - 1)).
// The band's level through its detector does not depend on the amount where Q stays at its limit
// of 12 (w = 3000 / 100 = 30), so T + 20 log10 t is the same for every amount, the cut limited to
// -18 dB or not.
TEST (SmartWriters, DeresonateThresholdMeetsTheCutOnTheRatioCurve)
{
    const double f[5] = { 1000.0, 2000.0, 2900.0, 3000.0, 3100.0 };
    const auto points = onePeak (f);
    std::vector<double> levels;
    for (const double a : { 0.1, 0.2, 0.4, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "amount " << a);
        const double ratio = 10.0 * a + 1.0;
        const double curveRatio = std::clamp (std::round (10.0 * ratio), 5.0, 109.0) / 10.0; // 11 is 10.9
        const double gainDb = std::clamp (-kProminence * a, -18.0, 18.0);
        const double tDb = gainDb / (1.0 / curveRatio - 1.0);
        const auto e = parse (writeDeresonateAttributes (points, true, settingsWith ({ 0 }, a)));
        EXPECT_NEAR (e->getDoubleAttribute ("bandQ_1"), 12.0, 1e-9);
        EXPECT_NEAR (e->getDoubleAttribute ("bandDynRatio_1"), ratio, 0.005);
        const double threshold = e->getDoubleAttribute ("bandDynThreshold_1");
        EXPECT_LT (threshold, 0.0);
        levels.push_back (threshold + tDb);
    }
    for (const double level : levels)
        EXPECT_NEAR (level, levels.front(), 0.011);
}

// The output gain makes up the broadband level change of the moved curve: with the spreads even
// over frequency the moved curve lies a (s_ref - s_in) dB from the gated mean everywhere, so the
// gain changes by 20 log10(B1 / B2) = a (s_in - s_ref) dB (the fit itself writes 0 without the
// loudness match).
TEST (SmartWriters, DynamicMatchOutputGainMakesUpTheLevelChange)
{
    struct Case
    {
        double amount, inputSpread, referenceSpread;
    };
    const Case cases[] = { { 1.0, 6.0, 2.0 }, { 0.5, 1.0, 7.0 }, { 0.8, 3.0, 3.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << ", spreads " << c.inputSpread << " and " << c.referenceSpread);
        std::vector<MatchPoint> points;
        for (const double f : learnFrequencyGrid())
            points.push_back ({ f, -30.0, -30.0 - c.inputSpread, -27.0, -20.0, -20.0 - c.referenceSpread, -17.0 });
        auto s = settingsWith ({ 0, 1, 2 }, c.amount);
        s.matchLoudness = false;
        const auto e = parse (writeDynamicMatchAttributes (points, s, false));
        EXPECT_NEAR (e->getDoubleAttribute ("gain_master"), c.amount * (c.inputSpread - c.referenceSpread), 0.0051);
    }
}
} // namespace smart_writers_tests
} // namespace vantrel
