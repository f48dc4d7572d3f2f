// Display response curves: the active engine, grid rebuilding, the learning grid's output and
// automatic gain, the dynamic curve and the dB conversion's floor and ceiling.
#include "DesignTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DisplayCurves.h"
#include "dsp/design/EqResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

using namespace vantrel::dsp;
using namespace vantrel::test;
using Complex = std::complex<double>;

namespace
{
// Requests display curves from a prepared engine pair and compares them with computeEqResponse
// passed through displayLevelDb, or with levels worked out by hand. Both engines start at 48000 Hz
// with factor 2; a test adds a bell to one or both and reads 64 decibel values from grid 0 or 1.
// Grid points are built when a curve is requested, so a test that uses the points itself must
// request a curve first. Tests change modes, flags and held values between requests, and the next
// curve has to reflect them.
double toDb (double linear) { return 20.0 * std::log10 (linear); }

template <typename T>
void prepareEngine (EngineT<T>& engine, double sampleRate, std::int32_t factor)
{
    engine.sampleRate = sampleRate;
    engine.factor = factor;
    // The core runs at the sample rate times the factor, here 48000 · 2 = 96000, so the weighting
    // grids are built for the product.
    prepareWeightings (engine.core, sampleRate * factor);
    // Only the frequency lists are filled in; the unit-circle points are left for the first curve
    // request.
    for (auto& grid : engine.curveGrids)
        grid.frequencies = logFrequencies (20.0, 20000.0, 64);
}

std::unique_ptr<DspEngine> makeEngine()
{
    auto engine = std::make_unique<DspEngine>();
    prepareEngine (engine->stereo, 48000.0, 2);
    prepareEngine (engine->mono, 48000.0, 2);
    return engine;
}

// Needs a prepared engine, because the bell's position is 1000 Hz divided by the rate and factor
// set there. At 96000 that is about 0.0104.
template <typename T>
void addBell (EngineT<T>& engine, double G)
{
    auto& core = engine.core;
    core.staticSet.active[1] = true;
    const double rate = engine.sampleRate * engine.factor;
    designBandFilter (core, 1, shapeBell, false, false, 1000.0 / rate, 1.0, G, 0.01, 1.0, 0.1);
}

std::vector<double> curve (DspEngine& engine, std::int32_t grid, bool dynamic)
{
    // The fill value is no plausible level, so entries the call leaves alone can be recognised.
    // The length matches the 64 frequencies of each grid.
    std::vector<double> out (64, 1234.0);
    computeResponseCurves (engine, grid, out.data(), dynamic);
    return out;
}
} // namespace

TEST (DisplayCurves, FlatEqualiserIsZeroDecibelsWithinThePolynomial)
{
    auto engine = makeEngine();
    // A level of exactly 1 reads about −0.0265 dB through the polynomial, which is why the
    // tolerance is 0.03 and not near zero.
    for (std::int32_t grid : { 0, 1 })
        for (bool dynamic : { false, true })
            for (double db : curve (*engine, grid, dynamic))
                EXPECT_NEAR (db, 0.0, 0.03);
}

TEST (DisplayCurves, LevelConversionHasFloorAndCeiling)
{
    // Tolerances are loose only where the polynomial applies. NaN lands on the floor, not in the
    // drawing, and 1e200, whose square no longer fits a double, gives the same ceiling as
    // infinity.
    struct Case { Complex r; double db, tolerance; };
    const Case cases[] = {
        { { 1.0, 0.0 }, -0.0265, 0.001 },         // the polynomial at 1, halved
        { { 0.5, 0.0 }, toDb (0.5), 0.05 },       // inside the polynomial's range
        { { 0.0, 2.0 }, toDb (2.0), 1e-12 },
        { { 1e-3, 0.0 }, -50.0, 1e-12 },          // −60 dB shows as the −50 dB floor
        { { 0.0, 0.0 }, -50.0, 1e-12 },
        { { std::nan (""), 0.0 }, -50.0, 1e-12 },
        { { HUGE_VAL, 0.0 }, 100.0, 1e-9 },       // an overflow stays drawable
        { { 1e200, 1e200 }, 100.0, 1e-9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.r);
        EXPECT_NEAR (displayLevelDb (c.r), c.db, c.tolerance);
    }
}

TEST (DisplayCurves, StaticCurveIsTheEqualiserResponseOfTheActiveEngine)
{
    auto engine = makeEngine();
    addBell (engine->stereo, 4.0); // the stereo engine is active in channel mode 1
    addBell (engine->mono, 0.25);

    // A reference, since the points are still unbuilt here; the curve request on the next line
    // fills them before computeEqResponse reads them.
    const auto& points = engine->stereo.curveGrids[0];
    const auto stereoCurve = curve (*engine, 0, false);
    ComplexResponse expected;
    computeEqResponse (engine->stereo.core, points.points, expected);
    ASSERT_EQ (expected.size(), stereoCurve.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ (stereoCurve[k], displayLevelDb (expected[k]));
    // A gain of 4 is about 12.04 dB. No grid point falls exactly on 1000 Hz, so the highest point
    // lies slightly below the true peak.
    EXPECT_NEAR (*std::max_element (stereoCurve.begin(), stereoCurve.end()), toDb (4.0), 0.2);

    engine->channelMode = channelMono;
    const auto monoCurve = curve (*engine, 0, false);
    EXPECT_NEAR (*std::min_element (monoCurve.begin(), monoCurve.end()), -toDb (4.0), 0.2);

    engine->channelMode = channelStereo;
    // With the per-channel path on, the mono engine supplies the curve even in stereo mode, so the
    // values must be identical to the mono ones.
    engine->perChannelPath = true;
    EXPECT_EQ (curve (*engine, 0, false), monoCurve);
}

TEST (DisplayCurves, GridPointsAreRebuiltOnlyWhenTheRateChanges)
{
    auto engine = makeEngine();
    auto& grid = engine->stereo.curveGrids[1];
    curve (*engine, 1, false);
    EXPECT_EQ (grid.builtForRate, 96000.0);
    ASSERT_EQ (grid.points.points.size(), 64u);

    // A second request at the same rate keeps the points (a marked point would otherwise be rebuilt).
    grid.points.omegas[0] = -1.0;
    curve (*engine, 1, false);
    EXPECT_EQ (grid.points.omegas[0], -1.0);

    engine->stereo.factor = 4;
    curve (*engine, 1, false);
    EXPECT_EQ (grid.builtForRate, 192000.0);
    // The omegas are 2π·f in radians per second and do not depend on the rate. The marker being
    // gone therefore proves a rebuild.
    EXPECT_NEAR (grid.points.omegas[0], 2.0 * kPi * 20.0, 1e-9);

    // A new frequency list of another length is picked up at the same rate.
    grid.frequencies.resize (10);
    // The buffer keeps 64 places while the grid now has 10, so index 10 shows that nothing is
    // written past the grid's length.
    std::vector<double> out (64, 1234.0);
    computeResponseCurves (*engine, 1, out.data(), false);
    EXPECT_EQ (grid.points.points.size(), 10u);
    EXPECT_EQ (out[10], 1234.0);
}

TEST (DisplayCurves, LearningGridCarriesOutputGainAndAutomaticGain)
{
    auto engine = makeEngine();
    auto& stereo = engine->stereo;
    addBell (stereo, 4.0);
    stereo.outputGain = 2.0;
    // If the automatic gain were 1, the cases with and without it would expect the same shift and
    // prove nothing.
    ASSERT_LT (stereo.core.autoGainFactor, 1.0);
    const double shift = toDb (2.0 * stereo.core.autoGainFactor);

    // The automatic gain counts only when it is on and both delta and solo are off. The output
    // gain of 2, about 6.02 dB, applies in each case.
    struct Case { bool autoGainOn, delta, solo; double expectedShift; };
    const Case cases[] = {
        { true, false, false, shift }, { false, false, false, toDb (2.0) },
        { true, true, false, toDb (2.0) }, { true, false, true, toDb (2.0) },
    };
    // Compare away from the bell, where the static level is 0 dB and the polynomial is not in play.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.autoGainOn << c.delta << c.solo);
        stereo.core.autoGainOn = c.autoGainOn;
        stereo.core.delta = c.delta;
        stereo.core.solo = c.solo;
        const auto editor = curve (*engine, 0, false);
        const auto learn = curve (*engine, 1, false);
        for (std::size_t k : { 0u, 63u })
        {
            // Grid 0 leaves out both the output gain and the automatic gain, so it stays at 0 dB
            // whatever the flags say.
            EXPECT_NEAR (editor[k], 0.0, 0.05);
            EXPECT_NEAR (learn[k], c.expectedShift, 0.05);
        }
    }
}

TEST (DisplayCurves, DynamicCurveMultipliesTheHeldGainChanges)
{
    auto engine = makeEngine();
    auto& core = engine->stereo.core;
    addBell (engine->stereo, 4.0);

    // With every held value at 0 dB the dynamic curve is the static one.
    EXPECT_EQ (curve (*engine, 0, true), curve (*engine, 0, false));

    // The band's dynamics take 6 dB off and the wide band 3 dB.
    core.bank.envelopeStates[1].held = -6.0;
    core.bank.envelopeStates[kWideBand].held = -3.0;
    // A copy, so the core's own gains stay as designed and the request below applies the held
    // values just once.
    BandGains gains = core.bandGains;
    // Held values are decibels: −6 dB is a factor of about 0.501, taking the band's gain from 4 to
    // about 2.005.
    gains[1] *= std::pow (10.0, -6.0 / 20.0);
    gains[kWideBand] *= std::pow (10.0, -3.0 / 20.0);
    ComplexResponse expected;
    computeEqResponse (core, engine->stereo.curveGrids[0].points, gains, expected);
    const auto dynamic = curve (*engine, 0, true);
    for (std::size_t k = 0; k < dynamic.size(); ++k)
        EXPECT_NEAR (dynamic[k], displayLevelDb (expected[k]), 1e-12);
    // The first point is 20 Hz, far below the bell, so only the wide band's −3 dB remains.
    EXPECT_NEAR (dynamic[0], -3.0, 0.05);
}

TEST (DisplayCurves, UnknownGridOrNullOutputDoesNothing)
{
    auto engine = makeEngine();
    std::vector<double> out (64, 1234.0);
    // 2 and −1 lie just outside the valid grid indices 0 and 1.
    computeResponseCurves (*engine, 2, out.data(), false);
    computeResponseCurves (*engine, -1, out.data(), false);
    computeResponseCurves (*engine, 0, nullptr, false);
    for (double v : out)
        EXPECT_EQ (v, 1234.0);
    // The null output returns before any points are built, so grid 0 still has no rate recorded.
    EXPECT_EQ (engine->stereo.curveGrids[0].builtForRate, 0.0);
}
