// Whole-equaliser response and automatic gain: stage order and grids, the flat cases, the limit on
// the automatic boost, and the switch that freezes the factor.
#include "DesignTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/EqResponse.h"
#include "dsp/design/SlopePrototypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace vantrel::dsp;
using namespace vantrel::test;
using Complex = std::complex<double>;

namespace eq_response_tests
{
namespace
{
// Nyquist is 48 kHz, the upper end of the shared grid below.
constexpr double kCoreRate = 96000.0;

const UnitCirclePoints& grid()
{
    // The grid is built on the first call and shared by the tests as a constant, so responses
    // taken at different moments can be compared point by point.
    static const UnitCirclePoints g = gridAt (logFrequencies (10.0, 48000.0, 120), kCoreRate);
    return g;
}

ComplexResponse eqResponse (const ChannelCore& core, const UnitCirclePoints& points = grid())
{
    // The result is returned by value, so a caller can hold one response while it changes the core
    // and takes another.
    ComplexResponse out;
    computeEqResponse (core, points, out);
    return out;
}

// Prewarped bilinear sections of a prototype at corner frequency fc.
template <typename T>
void designCascade (BiquadCascadeT<T>& cascade, const std::vector<PrototypeSection>& prototype, double fc, double rate)
{
    // The bilinear transform maps s to K(1 − z⁻¹)/(1 + z⁻¹). With K = 1/tan(π·fc/rate) the
    // prototype's corner at 1 rad/s falls exactly on fc: 12 kHz at 96 kHz gives tan(π/8) ≈ 0.4142
    // and K ≈ 2.414.
    const double K = 1.0 / std::tan (kPi * fc / rate);
    // The count and the size of the section list are kept equal, and the list is resized before
    // the loop writes into it.
    cascade.count = static_cast<std::int32_t> (prototype.size());
    cascade.sections.resize (prototype.size());
    for (std::size_t i = 0; i < prototype.size(); ++i)
        applyBilinear (cascade.sections[i], prototype[i], K);
}
} // namespace

TEST (EqResponse, FlatEqualiserIsTheWideGainAndItsAutoGainIsTheReciprocal)
{
    for (double gw : { 1.0, 0.5, 4.0 })
    {
        SCOPED_TRACE (gw);
        auto core = makePreparedCore<double> (kCoreRate);
        core->bandGains[kWideBand] = gw;
        core->bandGains[2] = 3.0; // inactive band
        // The comparison is exact: with no band active and no filter on, the wide gain is the only
        // factor, and the gain of 3 on the inactive band may not leak in.
        for (const auto& r : eqResponse (*core))
            EXPECT_EQ (r, Complex (gw, 0.0));
        // The gains were written straight into the fields, which computes nothing, so the factor
        // has to be brought up to date explicitly.
        computeAutoGain (*core);
        EXPECT_NEAR (core->autoGainFactor, 1.0 / gw, 1e-12);
    }
}

TEST (EqResponse, UnknownFilterTypesAreNoStage)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->staticSet.active[0] = true;
    designBandFilter (*core, 0, shapeBell, false, false, 0.01, 1.0, 2.0, 0.01, 1.0, 0.1);
    // The reference is taken before the filter types are written, with one band active so that it
    // is not flat.
    const auto bandsOnly = eqResponse (*core);
    // Sections that would change the response if they were evaluated.
    core->hpFirstOrder.b0 = 0.5;
    core->lpSection.b0 = 0.5;
    // The types that select a stage are 1 to 3; these values are off, one past the end and one
    // below the start.
    for (std::int32_t type : { 0, 4, -1 })
    {
        core->hpType = type;
        core->lpType = type;
        const auto r = eqResponse (*core);
        for (std::size_t k = 0; k < r.size(); ++k)
            EXPECT_EQ (r[k], bandsOnly[k]);
    }
}

TEST (EqResponse, StagesMultiplyInOrder)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->staticSet.active[4] = true;
    designBandFilter (*core, 4, shapeHighShelf, false, false, 0.05, 0.7, 0.5, 0.01, 1.0, 0.1);
    ComplexResponse bands;
    // The bands' response is computed once, since the loop below changes only the filter types.
    computeBandsResponse (core->staticSet, grid(), core->bandGains, bands, false);

    // The coefficients of all three filter forms are filled at the same time, so picking the wrong
    // form for a type changes the response and fails the comparison.
    designCascade (core->hpCascade, highpassPrototypeFrom (butterworthPrototype (2)), 40.0, kCoreRate);
    designCascade (core->lpCascade, chebyshevPrototype (3), 12000.0, kCoreRate);
    core->hpFirstOrder = { 0.9, -0.9, 0.8 };
    core->hpMixedSection.b0 = 0.7;
    core->lpSection.b1 = 0.2;
    core->lpThirdOrder.b0 = 0.5;
    core->lpThirdOrder.a3 = 0.1;

    struct Case { std::int32_t hp, lp; };
    // The first three pairs go through each high-pass and low-pass type; the last two leave one
    // side off.
    const Case cases[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 2, 0 }, { 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "hp=" << c.hp << " lp=" << c.lp);
        core->hpType = c.hp;
        core->lpType = c.lp;
        // Both factors start at 1, so a type of 0 contributes nothing to the product.
        ComplexResponse hp (grid().points.size(), 1.0), lp (grid().points.size(), 1.0);
        if (c.hp == 1) firstOrderResponse (core->hpFirstOrder, grid(), hp);
        if (c.hp == 2) cascadeResponse (core->hpCascade, grid(), hp);
        if (c.hp == 3) firstOrderBiquadResponse (core->hpMixedFirstOrder, core->hpMixedSection, grid(), hp);
        if (c.lp == 1) biquadSectionResponse (core->lpSection, grid(), lp);
        if (c.lp == 2) cascadeResponse (core->lpCascade, grid(), lp);
        if (c.lp == 3) thirdOrderResponse (core->lpThirdOrder, grid(), lp);
        const auto r = eqResponse (*core);
        for (std::size_t k = 0; k < r.size(); ++k)
        {
            const Complex expected = bands[k] * hp[k] * lp[k];
            // The bound is relative above magnitude 1 and absolute below it. Deep in a stop band
            // the expected value is nearly 0, and a purely relative bound would shrink to nothing
            // there.
            EXPECT_NEAR (std::abs (r[k] - expected), 0.0, 1e-12 * std::max (1.0, std::abs (expected)));
        }
    }
}

TEST (EqResponse, HighPassAtTheBaseRateIsEvaluatedAtItsOwnAngles)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->hpType = 1;
    core->hpFirstOrder = { 0.95, -0.95, 0.9 };
    // With a ratio of 2 the high-pass runs at half the core rate, so each frequency turns through
    // twice the angle per sample of that filter.
    core->hpRateRatio = 2.0;

    // Below a quarter of the core rate, f on the raised grid is 2f on the plain one.
    const auto frequencies = logFrequencies (20.0, 23000.0, 40);
    std::vector<double> doubled;
    // A high-pass evaluated for 1000 Hz on its own rate has to match the plain evaluation at 2000
    // Hz. The list ends at 23 kHz, so the doubled values end at 46 kHz, still below Nyquist.
    for (double f : frequencies)
        doubled.push_back (2.0 * f);
    const auto r = eqResponse (*core, gridAt (frequencies, kCoreRate));
    ComplexResponse expected;
    firstOrderResponse (core->hpFirstOrder, gridAt (doubled, kCoreRate), expected);
    for (std::size_t k = 0; k < r.size(); ++k)
        EXPECT_NEAR (std::abs (r[k] - expected[k]), 0.0, 1e-12);

    // A NaN ratio counts as different from 1 and may not crash; the low-pass stays on the plain grid.
    core->hpRateRatio = std::nan ("");
    // Only the number of points is checked here; values that depend on a NaN ratio have no useful
    // reference.
    EXPECT_EQ (eqResponse (*core).size(), grid().points.size());
}

TEST (EqResponse, SurgicalCoresUseTheInterpolatedSections)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->surgical = true;
    core->staticSet.active[1] = true;
    designBandFilter (*core, 1, shapeBell, false, false, 0.01, 2.0, 3.0, 0.01, 1.0, 0.1);
    ComplexResponse expected;
    computeSurgicalBandsResponse (core->staticSet, grid(), core->bandGains, expected);
    const auto r = eqResponse (*core);
    // Exact equality shows that the surgical flag hands the bands to the interpolated evaluation
    // and that nothing else is multiplied in.
    for (std::size_t k = 0; k < r.size(); ++k)
        EXPECT_EQ (r[k], expected[k]);
}

TEST (AutoGain, FollowsTheWeightedLevelOfTheResponse)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->staticSet.active[2] = true;
    // There is no call to computeAutoGain in this test: designBandFilter refreshes the factor
    // itself.
    designBandFilter (*core, 2, shapeBell, false, false, 1000.0 / kCoreRate, 1.0, 4.0, 0.01, 1.0, 0.1);
    // Recompute the level by hand on the weighting grid.
    const auto r = eqResponse (*core, core->cWeightingPoints);
    std::vector<double> m;
    for (const auto& v : r)
        m.push_back (std::abs (v));
    // The factor is the reciprocal of the weighted level, measured on the core's own weighting
    // grid and not on the shared grid of these tests.
    EXPECT_NEAR (core->autoGainFactor, 1.0 / weightedResponseLevel (core->cWeighting, m), 1e-12);
    // A bell with a gain of 4 raises the level above 1, so the compensation has to turn down.
    EXPECT_LT (core->autoGainFactor, 1.0);
}

TEST (AutoGain, BoostIsLimitedWhenTheEqualiserLeavesAlmostNoEnergy)
{
    // A steep high-pass at 15 kHz above a steep low-pass at 30 Hz: the level is ~0.
    auto core = makePreparedCore<double> (kCoreRate);
    core->hpType = 2;
    core->lpType = 2;
    designCascade (core->hpCascade, highpassPrototypeFrom (butterworthPrototype (5)), 15000.0, kCoreRate);
    designCascade (core->lpCascade, butterworthPrototype (5), 30.0, kCoreRate);
    computeAutoGain (*core);
    // The reciprocal of a level near 0 would be enormous; the limit replaces it, and 24 dB is a
    // factor of about 15.85.
    EXPECT_DOUBLE_EQ (core->autoGainFactor, kMaxAutoGainFactor);
    EXPECT_NEAR (20.0 * std::log10 (core->autoGainFactor), 24.0, 1e-12);
}

TEST (AutoGain, FactorFromLevelIsBounded)
{
    struct Case { double level, factor; };
    // A level of 0.01 would ask for a factor of 100 and is held at the maximum. Zero and negative
    // levels go to the same limit, an infinite level to the minimum instead of 0, and NaN to 1,
    // which changes nothing.
    const Case cases[] = {
        { 1.0, 1.0 }, { 0.5, 2.0 }, { 4.0, 0.25 }, { 0.0, kMaxAutoGainFactor }, { 1e-300, kMaxAutoGainFactor },
        { 0.01, kMaxAutoGainFactor }, { HUGE_VAL, kMinAutoGainFactor }, { -1.0, kMaxAutoGainFactor }, { std::nan (""), 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EXPECT_DOUBLE_EQ (autoGainFromLevel (c.level), c.factor);
    }
}

TEST (AutoGain, SwitchedOffFreezesTheFactor)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->staticSet.active[0] = true;
    designBandFilter (*core, 0, shapeLowShelf, false, false, 0.002, 0.7, 2.0, 0.01, 1.0, 0.1);
    // The reference factor belongs to the shelf gain of 2.
    const double before = core->autoGainFactor;
    core->autoGainOn = false;
    // The redesign to a gain of 6 would normally refresh the factor; with the switch off the old
    // one has to survive.
    designBandFilter (*core, 0, shapeLowShelf, false, false, 0.002, 0.7, 6.0, 0.01, 1.0, 0.1);
    EXPECT_EQ (core->autoGainFactor, before);
    core->autoGainOn = true;
    // Setting the flag back computes nothing, so the factor catches up with this call. The shelf
    // is now louder, hence the smaller factor.
    computeAutoGain (*core);
    EXPECT_LT (core->autoGainFactor, before);
}

// A flat setting (every band that is on at the wide band's gain, no filter) compensates exactly by
// the inverse of that gain, not a few units of rounding away from it; a band off the wide gain or
// a filter measures again.
TEST (AutoGain, AFlatSettingCompensatesExactly)
{
    for (const double w : { 1.0, 0.5, 2.0 })
    {
        SCOPED_TRACE (w);
        auto core = makePreparedCore<double> (kCoreRate);
        for (std::size_t b = 0; b < 3; ++b)
        {
            core->staticSet.active[b] = true;
            // The bells sit at 200, 1100 and 2000 Hz, each with gain w.
            designBandFilter (*core, (std::int32_t) b, shapeBell, false, false, (200.0 + 900.0 * b) / kCoreRate, 1.0, w,
                              0.01, 1.0, 0.1);
        }
        core->bandGains[kWideBand] = w;
        // The wide gain was written after the bands were designed, so the factors computed during
        // the design may belong to a setting that was not yet flat.
        computeAutoGain (*core);
        EXPECT_EQ (core->autoGainFactor, 1.0 / w);

        // Only the gain of band 1 moves, by one percent, which is enough to leave the flat case.
        core->bandGains[1] = w * 1.01;
        computeAutoGain (*core);
        EXPECT_NE (core->autoGainFactor, 1.0 / w);
        // One band that is one percent off can shift the measured level by no more than about one
        // percent: for w = 0.5 the factor stays within 0.02 of 2.
        EXPECT_NEAR (core->autoGainFactor, 1.0 / w, 0.01 / w);
    }
}

TEST (AutoGain, SoloFollowsTheSumOfTheSelectedBands)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->staticSet.active[0] = true;
    designBandFilter (*core, 0, shapeBell, false, false, 1000.0 / kCoreRate, 1.0, 2.0, 0.01, 1.0, 0.1);
    const double normal = core->autoGainFactor;
    core->staticSet.soloActive = true;
    core->staticSet.bandSelected[0] = true;
    computeAutoGain (*core);
    // The solo form is 2·N: quieter than the whole band, so it asks for more gain.
    EXPECT_GT (core->autoGainFactor, normal);
    // The band stays selected; clearing the solo switch alone has to bring back the normal factor.
    core->staticSet.soloActive = false;
    computeAutoGain (*core);
    EXPECT_DOUBLE_EQ (core->autoGainFactor, normal);
}

TEST (AutoGain, UnpreparedCoreKeepsItsFactor)
{
    ChannelCore core;
    // On a prepared core this wide gain would give a factor of 2.
    core.bandGains[kWideBand] = 0.5;
    computeAutoGain (core);
    EXPECT_EQ (core.autoGainFactor, 1.0);
}

TEST (AutoGain, TwoLaneCoreGivesTheSameFactor)
{
    auto mono = makePreparedCore<double> (kCoreRate);
    auto stereo = makePreparedCore<Lanes2> (kCoreRate);
    for (std::int32_t b = 0; b < 3; ++b)
    {
        mono->staticSet.active[static_cast<std::size_t> (b)] = stereo->staticSet.active[static_cast<std::size_t> (b)] = true;
        // The loop index serves as both the band and its shape, so three shapes are combined, with
        // gains of 0.5, 1.5 and 2.5.
        designBandFilter (*mono, b, b, false, false, 0.001 * (b + 1), 1.0, 0.5 + b, 0.01, 1.0, 0.1);
        designBandFilter (*stereo, b, b, false, false, 0.001 * (b + 1), 1.0, 0.5 + b, 0.01, 1.0, 0.1);
    }
    mono->hpType = stereo->hpType = 2;
    designCascade (mono->hpCascade, highpassPrototypeFrom (chebyshevPrototype (2)), 60.0, kCoreRate);
    designCascade (stereo->hpCascade, highpassPrototypeFrom (chebyshevPrototype (2)), 60.0, kCoreRate);
    computeAutoGain (*mono);
    computeAutoGain (*stereo);
    // Both cores hold the same settings, so the factor has to agree to the last bit and not depend
    // on the number of lanes.
    EXPECT_EQ (mono->autoGainFactor, stereo->autoGainFactor);
    // This rules out that the two agree only because neither factor moved from its initial 1.
    EXPECT_NE (mono->autoGainFactor, 1.0);
}
} // namespace eq_response_tests
