// Band-section responses: the combination around the wide gain, the solo form, the Surgical
// interpolation, and physics: a sine through the designed sections measures what the response says.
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

namespace band_response_tests
{
namespace
{
// Checks band-section responses in three ways: identities over a shared frequency grid,
// combinations written out by hand from single sections, and sine amplitudes measured through a
// running filter. Tests that need a band design it into a core with designBandFilter, then hand
// that core's staticSet and bandGains to the response functions. The core's surgical flag decides
// which response function runs, so one check can cover both. Where the tolerance is 0.0, the two
// compared paths must agree exactly.
constexpr double kCoreRate = 96000.0;

// Built on first use and then shared between tests. The last point, 48000 Hz, is half of
// kCoreRate, so the grid includes the Nyquist frequency itself.
const UnitCirclePoints& displayGrid()
{
    static const UnitCirclePoints grid = gridAt (logFrequencies (10.0, 48000.0, 200), kCoreRate);
    return grid;
}

BandGains unityGains()
{
    // The wide gain lives in the same array at kWideBand, so the fill sets it to 1 as well.
    BandGains g {};
    g.fill (1.0);
    return g;
}

// The bare section N, with neither band gain nor wide gain applied; tests combine these by hand to
// form their expected values.
ComplexResponse sectionResponse (const BiquadCoefficients& c, const UnitCirclePoints& grid)
{
    ComplexResponse r;
    biquadSectionResponse (c, grid, r);
    return r;
}

// Designs one active band on a fresh core (wide gain 1).
template <typename T>
std::unique_ptr<CoreT<T>> coreWithBand (bool surgical, std::int32_t shape, double G, double x = 0.02, double Q = 1.5)
{
    auto core = makePreparedCore<T> (kCoreRate);
    // Set before the design call and read again by bandsResponse, so the design and the response
    // function belong to the same mode.
    core->surgical = surgical;
    core->staticSet.active[1] = true;
    // Frequencies are fractions of the core rate: the default 0.02 is 1920 Hz at 96000. The same
    // frequency and Q are passed for both pairs.
    designBandFilter (*core, 1, shape, false, false, x, Q, G, x, Q, 0.1);
    return core;
}

// The gains are a separate argument so that a caller can change them without redesigning the
// sections. The last argument of the musical call stays false, so the solo form can only come from
// the set's own soloActive.
template <typename T>
ComplexResponse bandsResponse (const CoreT<T>& core, const UnitCirclePoints& grid, const BandGains& gains)
{
    ComplexResponse out;
    if (core.surgical)
        computeSurgicalBandsResponse (core.staticSet, grid, gains, out);
    else
        computeBandsResponse (core.staticSet, grid, gains, out, false);
    return out;
}

// Comparing NaN with anything fails here, even at a wide tolerance. The size assertion leaves only
// this helper, so the calling test carries on after a mismatch.
void expectNear (const ComplexResponse& actual, const ComplexResponse& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k)
    {
        EXPECT_NEAR (actual[k].real(), expected[k].real(), tolerance) << "point " << k;
        EXPECT_NEAR (actual[k].imag(), expected[k].imag(), tolerance) << "point " << k;
    }
}
} // namespace

TEST (BandResponse, WithoutActiveBandsTheResponseIsTheWideGain)
{
    BandFilterSet set;
    set.sectionsA[0].b0 = 0.3; // inactive sections do not count
    for (double gw : { 1.0, 0.25, 2.0 })
    {
        BandGains gains = unityGains();
        // Band 0 has both a section and a gain that differs from each wide gain, so it would
        // change the result if its inactive state were ignored.
        gains[0] = 5.0;
        gains[kWideBand] = gw;
        ComplexResponse musical, surgical;
        computeBandsResponse (set, displayGrid(), gains, musical, false);
        computeSurgicalBandsResponse (set, displayGrid(), gains, surgical);
        ASSERT_EQ (musical.size(), displayGrid().points.size());
        for (std::size_t k = 0; k < musical.size(); ++k)
        {
            // Exact comparison is possible because no band term is added: the quotient is gw over
            // 1.
            EXPECT_EQ (musical[k], Complex (gw, 0.0));
            EXPECT_EQ (surgical[k], Complex (gw, 0.0));
        }
    }
}

// With the wide gain at 1, a boost gives 1 + (G − 1)·N and the matching cut gives 1 over the same
// expression. For G = 4 that is 1 + 3N and 1 / (1 + 3N). They cancel only if the designs for G and
// 1/G lead to the same N, which is what this test pins down.
TEST (BandResponse, BoostTimesMatchingCutIsOneOnTheGrid)
{
    for (bool surgical : { false, true })
        for (std::int32_t shape : { 0, 1, 2 })
            for (double G : { 1.5, 4.0, 7.94 })
            {
                SCOPED_TRACE (testing::Message() << "surgical=" << surgical << " shape=" << shape << " G=" << G);
                auto boost = coreWithBand<double> (surgical, shape, G);
                auto cut = coreWithBand<double> (surgical, shape, 1.0 / G);
                const auto up = bandsResponse (*boost, displayGrid(), boost->bandGains);
                const auto down = bandsResponse (*cut, displayGrid(), cut->bandGains);
                for (std::size_t k = 0; k < up.size(); ++k)
                {
                    const Complex product = up[k] * down[k];
                    EXPECT_NEAR (product.real(), 1.0, 1e-12);
                    EXPECT_NEAR (product.imag(), 0.0, 1e-12);
                }
            }
}

TEST (BandResponse, BandsCombineAroundTheWideGain)
{
    auto core = makePreparedCore<double> (kCoreRate);
    core->staticSet.active[0] = core->staticSet.active[3] = true;
    designBandFilter (*core, 0, shapeLowShelf, false, false, 0.002, 0.7, 3.0, 0.01, 1.0, 0.1);
    designBandFilter (*core, 3, shapeBell, false, false, 0.03, 2.0, 0.4, 0.01, 1.0, 0.1);
    const auto& grid = displayGrid();
    const auto r0 = sectionResponse (coefficientsOf (core->staticSet.sectionsA[0]), grid);
    const auto r3 = sectionResponse (coefficientsOf (core->staticSet.sectionsA[3]), grid);

    for (double gw : { 1.0, 1.7, 3.0 })
    {
        SCOPED_TRACE (gw);
        BandGains gains = core->bandGains;
        // Only the wide gain changes between rounds. The sections stay as designed, so r0 and r3
        // remain valid for each gw.
        gains[kWideBand] = gw;
        ComplexResponse out;
        computeBandsResponse (core->staticSet, grid, gains, out, false);
        ComplexResponse expected (grid.points.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            Complex u (gw, 0.0), v (1.0, 0.0);
            // A band above the wide gain adds its difference to the numerator; one below adds its
            // ratio minus 1 to the denominator. At gw = 1 this gives (1 + 2·r0) / (1 + 1.5·r3). At
            // gw = 3 the shelf equals the wide gain and drops out, leaving 3 / (1 + 6.5·r3).
            if (3.0 > gw) u += (3.0 - gw) * r0[k];
            if (0.4 < gw) v += (gw / 0.4 - 1.0) * r3[k];
            expected[k] = u / v;
        }
        expectNear (out, expected, 1e-12);
    }

    // Bands at the wide gain add nothing.
    BandGains same {};
    same.fill (2.0);
    ComplexResponse out;
    computeBandsResponse (core->staticSet, grid, same, out, false);
    for (const auto& r : out)
        EXPECT_EQ (r, Complex (2.0, 0.0));
}

TEST (BandResponse, SoloFormPlaysTheSelectedActiveBandsAlone)
{
    auto core = makePreparedCore<double> (kCoreRate);
    auto& set = core->staticSet;
    set.active[0] = set.active[1] = true;
    designBandFilter (*core, 0, shapeBell, false, false, 0.01, 1.0, 2.0, 0.01, 1.0, 0.1);
    designBandFilter (*core, 1, shapeBell, false, false, 0.05, 1.0, 3.0, 0.01, 1.0, 0.1);
    designBandFilter (*core, 2, shapeBell, false, false, 0.1, 1.0, 4.0, 0.01, 1.0, 0.1);
    // Band 1 is the opposite case, active but not selected, so band 0 alone meets both conditions.
    set.bandSelected[0] = set.bandSelected[2] = true; // band 2 selected but inactive
    const auto& grid = displayGrid();
    const auto r0 = sectionResponse (coefficientsOf (set.sectionsA[0]), grid);
    ComplexResponse expected (r0.size());
    // The solo form is gain times section with no wide path beside it. Far from the bell, where N
    // approaches 0, it approaches silence, while the combined form would approach the wide gain.
    for (std::size_t k = 0; k < r0.size(); ++k)
        expected[k] = 2.0 * r0[k];

    ComplexResponse out;
    // Solo off: the force flag alone selects the solo form in "Musical".
    computeBandsResponse (set, grid, core->bandGains, out, true);
    expectNear (out, expected, 1e-15);

    // Either switch is enough: here the set's own flag asks for the solo form while the force flag
    // is off.
    set.soloActive = true;
    computeBandsResponse (set, grid, core->bandGains, out, false);
    expectNear (out, expected, 1e-15);

    // No band selected: silence.
    set.bandSelected = {};
    // soloActive is still set, so an empty selection must not fall back to the combined response.
    computeBandsResponse (set, grid, core->bandGains, out, false);
    for (const auto& r : out)
        EXPECT_EQ (r, Complex (0.0, 0.0));
}

TEST (BandResponse, SurgicalSectionsInterpolateBetweenTheReferenceDesigns)
{
    auto core = coreWithBand<double> (true, shapeHighShelf, 2.5);
    auto& set = core->staticSet;
    // The weight depends on the band's gain as well as its stored Q, so the same two designs blend
    // differently at another gain.
    const double w = qCompensation (qCompShelf, 2.5, set.sectionQs[1]);
    const auto a = coefficientsOf (set.sectionsA[1]);
    const auto b = coefficientsOf (set.sectionsB[1]);
    const auto s = surgicalBandSection (set, 1, 2.5);
    // The blend is taken per coefficient: a weight of 0.25 would give a quarter of A and three
    // quarters of B. One feedforward and one feedback coefficient are checked.
    EXPECT_DOUBLE_EQ (s.b0, w * a.b0 + (1.0 - w) * b.b0);
    EXPECT_DOUBLE_EQ (s.a2, w * a.a2 + (1.0 - w) * b.a2);

    // Code 0 weighs design A fully.
    set.qCompCodes[1] = qCompNone;
    EXPECT_TRUE (sameCoefficients (surgicalBandSection (set, 1, 2.5), a));
}

TEST (BandResponse, SurgicalCacheNeverChangesTheResult)
{
    auto core = coreWithBand<double> (true, shapeBell, 3.0);
    auto& set = core->staticSet;
    const auto& grid = displayGrid();
    // Taken before the cache is touched, so the later comparisons show the effect of the cache
    // fields alone.
    const auto reference = bandsResponse (*core, grid, core->bandGains);

    // A cache that matches its key, and one rewritten under the same key mid-way: both give the interpolation.
    setCoefficients (set.sectionsC[1], surgicalBandSection (set, 1, 3.0));
    // The key equals the band's gain of 3.0, so the cached section counts as current for this
    // gain.
    set.cachedSectionGains[1] = 3.0;
    expectNear (bandsResponse (*core, grid, core->bandGains), reference, 0.0);
    // The key still matches, so a response that read the cached section would now be far off.
    set.sectionsC[1].b0 = 42.0;
    expectNear (bandsResponse (*core, grid, core->bandGains), reference, 0.0);

    // Two lanes whose keys differ interpolate as well.
    auto stereo = coreWithBand<Lanes2> (true, shapeBell, 3.0);
    // The first lane's key matches the gain of 3.0 and the second lane's does not.
    stereo->staticSet.cachedSectionGains[1] = Lanes2 (3.0, 2.0);
    expectNear (bandsResponse (*stereo, grid, stereo->bandGains), reference, 0.0);
}

// Both lanes are designed from the same scalar parameters, so the two-lane set must give exactly
// the single-lane values in either mode.
TEST (BandResponse, TwoLaneSetsGiveTheSingleLaneResponse)
{
    for (bool surgical : { false, true })
    {
        auto mono = coreWithBand<double> (surgical, shapeLowShelf, 0.3);
        auto stereo = coreWithBand<Lanes2> (surgical, shapeLowShelf, 0.3);
        expectNear (bandsResponse (*stereo, displayGrid(), stereo->bandGains),
                    bandsResponse (*mono, displayGrid(), mono->bandGains), 0.0);
    }
}

TEST (BandResponse, EmptyGridGivesEmptyResponse)
{
    BandFilterSet set;
    // Starts with three elements to show that old contents are removed, not just left unwritten.
    ComplexResponse out (3);
    computeBandsResponse (set, UnitCirclePoints {}, unityGains(), out, false);
    EXPECT_TRUE (out.empty());
}

//==============================================================================
// Physics: a sine through the band as the engine applies it, 1 + (g − 1)·N, against the response.

TEST (BandResponse, SineThroughTheDesignedBandMatchesTheComputedResponse)
{
    // x and probe are fractions of the core rate. Each G is above 1 because the test applies the
    // boost form below; a cut works through the denominator and would not match it.
    struct Case { bool surgical; std::int32_t shape; double G, x, Q, probe; };
    const Case cases[] = {
        { false, shapeBell, 4.0, 0.01, 2.0, 0.01 },       { false, shapeBell, 4.0, 0.01, 2.0, 0.013 },
        { false, shapeLowShelf, 3.0, 0.005, 0.7, 0.002 },  { false, shapeHighShelf, 6.0, 0.05, 1.0, 0.1 },
        { true, shapeBell, 2.5, 0.02, 1.0, 0.025 },        { true, shapeLowShelf, 7.0, 0.01, 0.5, 0.008 },
        { true, shapeHighShelf, 1.8, 0.1, 2.0, 0.2 },      { false, shapeBell, 7.94, 0.2, 0.3, 0.35 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "surgical=" << c.surgical << " shape=" << c.shape << " probe=" << c.probe);
        auto core = coreWithBand<double> (c.surgical, c.shape, c.G, c.x, c.Q);
        const BiquadCoefficients n = c.surgical ? surgicalBandSection (core->staticSet, 1, c.G)
                                                : coefficientsOf (core->staticSet.sectionsA[1]);
        // A new runner for each case starts with zero history. The lambda holds it by reference so
        // that its history carries from sample to sample.
        SectionRunner run { n };
        const double measured = measuredSineAmplitude (c.probe, [&] (double in) { return in + (c.G - 1.0) * run (in); });

        // The measurement rounds the probe to whole periods in its window, so the response must be
        // taken at the rounded frequency. A probe of 0.01 becomes 164/16384, which is 960.9375 Hz
        // rather than 960.
        const double f = measuredFrequency (c.probe) * kCoreRate;
        ComplexResponse r = bandsResponse (*core, gridAt ({ f }, kCoreRate), core->bandGains);
        EXPECT_NEAR (measured / std::abs (r[0]), 1.0, 1e-6);
    }
}

TEST (BandResponse, SineThroughTheDetectorFilterMatchesItsResponse)
{
    struct Case { std::int32_t shape; bool unlinked; double probe; };
    // The unlinked case probes at 0.06, the second of the two frequencies given to the design.
    const Case cases[] = { { shapeBell, false, 0.03 }, { shapeLowShelf, false, 0.01 }, { shapeHighShelf, false, 0.2 }, { 0, true, 0.06 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape=" << c.shape << " unlinked=" << c.unlinked);
        auto core = makePreparedCore<double> (kCoreRate);
        designBandFilter (*core, 0, c.shape, c.unlinked, false, 0.03, 1.2, 3.0, 0.06, 4.0, 0.1);
        // Both the detector section and its complement are run, each with its own fresh history.
        for (const auto& section : { core->bank.detectorSections[0], core->bank.detectorComplements[0] })
        {
            SectionRunner run { coefficientsOf (section) };
            const double measured = measuredSineAmplitude (c.probe, run);
            ComplexResponse r;
            biquadSectionResponse (section, gridAt ({ measuredFrequency (c.probe) * kCoreRate }, kCoreRate), r);
            // The tolerance is absolute up to a magnitude of 1 and relative above it. A plain
            // ratio would break down where a section nearly cancels the probe.
            EXPECT_NEAR (measured, std::abs (r[0]), 1e-6 * std::max (1.0, std::abs (r[0])));
        }
    }
}
} // namespace band_response_tests
