// Stability of the band structure for every setting: the poles of every section and of the loops
// the cut bands form, over a dense sweep of settings, and white noise through the engine against
// the gain bound of the designed whole-EQ response.
#include "ChannelEngineTestSupport.h"
#include "PoleTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/base/CutLoop.h"
#include "dsp/design/EqResponse.h"
#include "dsp/engine/BandBanks.h"
#include "dsp/engine/CutForm.h"
#include "dsp/design/StateHandover.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace
{
struct SweepBand
{
    std::int32_t shape = shapeBell;
    double frequency = 1000.0, q = 1.0, gainDb = 0.0;
    bool active = true;
};

struct SweepSetting
{
    SweepBand bands[kBandCount];
    double wideDb = 0.0;
};

std::string describe (const SweepSetting& s)
{
    std::string text = "wide " + std::to_string (s.wideDb) + " dB;";
    for (const auto& b : s.bands)
        text += " [" + std::string (b.active ? "" : "off ") + std::to_string (b.shape) + " " + std::to_string (b.frequency)
                + " Hz Q " + std::to_string (b.q) + " " + std::to_string (b.gainDb) + " dB]";
    return text;
}

// Shelves take Q 0.3..1.6, bells 0.1..12 (the parameter ranges); frequencies 10 Hz..0.45 of the
// base rate, log-uniform; gains −18..18 dB with 0 dB often (it designs at the smallest gain),
// and now and then beyond ±18 dB, where band dynamics carry a static gain.
SweepSetting randomSetting (std::mt19937& random, double baseRate)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    auto logUniform = [&] (double lo, double hi) { return lo * std::pow (hi / lo, unit (random)); };
    SweepSetting s;
    for (auto& b : s.bands)
    {
        b.shape = static_cast<std::int32_t> (random() % 3);
        b.q = b.shape == shapeBell ? logUniform (0.1, 12.0) : logUniform (0.3, 1.6);
        if (unit (random) < 0.2)
            b.q = b.shape == shapeBell ? 12.0 : 1.6;
        b.frequency = logUniform (10.0, 0.45 * baseRate);
        const double pick = unit (random);
        b.gainDb = pick < 0.25 ? 0.0 : (pick < 0.85 ? -18.0 + 36.0 * unit (random) : -30.0 + 60.0 * unit (random));
        b.active = unit (random) < 0.9;
    }
    s.wideDb = unit (random) < 0.15 ? 18.0 * (unit (random) < 0.5 ? -1.0 : 1.0) : -18.0 + 36.0 * unit (random);
    return s;
}

double linear (double db) { return std::exp (kNeperPerDb * db); }

// Designs the setting into a core as the product's parameter hook does (frequencies over the core rate).
void designSetting (ChannelCore& core, const SweepSetting& s, bool surgical, double coreRate)
{
    core.surgical = surgical;
    core.bandGains[kWideBand] = linear (s.wideDb);
    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const auto& band = s.bands[b];
        core.staticSet.active[(std::size_t) b] = band.active;
        const double x = band.frequency / coreRate;
        designBandFilter (core, b, band.shape, false, false, x, band.q, linear (band.gainDb), x, band.q, 1.0);
    }
}

struct PoleReport
{
    double radius = 0.0;
    bool cascade = false;
    double sharedRadius = 0.0; // of the shared cut loop, whichever form runs
    std::string where;
};

// The largest pole radius of what the static structure runs for this design at its target gains:
// every band's running section, the detector filters, and the cut bands' loop in the form the
// engine chooses (the shared loop, or each band's own inverse).
PoleReport largestPole (ChannelCore& core)
{
    auto& set = core.staticSet;
    PoleReport report;
    auto note = [&report] (double r, const std::string& where) {
        if (r > report.radius)
        {
            report.radius = r;
            report.where = where;
        }
    };
    const double w = core.bandGains[kWideBand];
    double factors[kBandCount] {};
    std::vector<BiquadCoefficients> cutSections;
    std::vector<double> cutFactors;
    for (std::size_t b = 0; b < (std::size_t) kBandCount; ++b)
    {
        note (sectionPoleRadius (coefficientsOf (core.bank.detectorSections[b])), "detector " + std::to_string (b));
        note (sectionPoleRadius (coefficientsOf (core.bank.detectorComplements[b])), "complement " + std::to_string (b));
        if (! set.active[b])
            continue;
        const double v = core.bandGains[b];
        if (core.surgical)
            refreshSurgicalSection (set, b, v);
        const auto section = coefficientsOf (core.surgical ? set.sectionsC[b] : set.sectionsA[b]);
        note (sectionPoleRadius (section), "section " + std::to_string (b));
        if (v < w)
        {
            factors[b] = w / v - 1.0;
            cutSections.push_back (section);
            cutFactors.push_back (factors[b]);
        }
    }
    report.cascade = cutsInCascade (set, factors, [&] (std::size_t b) -> const BiquadSection& {
        return core.surgical ? set.sectionsC[b] : set.sectionsA[b];
    });
    report.sharedRadius = cutSections.size() > 1 ? sharedLoopPoleRadius (cutSections, cutFactors) : 0.0;
    if (report.cascade)
        for (std::size_t c = 0; c < cutSections.size(); ++c)
            note (singleLoopPoleRadius (cutSections[c], cutFactors[c]), "cut inverse " + std::to_string (c));
    else if (! cutSections.empty())
        note (sharedLoopPoleRadius (cutSections, cutFactors), "shared cut loop");
    return report;
}

std::int32_t factorFor (double baseRate, std::int32_t quality)
{
    auto engine = makeEngine ({ quality, baseRate, false });
    return engine->mono.factor;
}

// The rates of the sweep, and beyond 192 kHz the rates the soak plays at.
constexpr double kBaseRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0 };
} // namespace

// The engine's loop test against an independent root finder on the pairs of shelves that fail.
TEST (BandStability, SharedLoopTestAgreesWithThePoles)
{
    const double rate = 192000.0;
    struct Case { double factor; };
    const auto low = lowShelfDifference (3200.0 / rate, 1.6, 1.01);
    const auto high = highShelfDifference (6000.0 / rate, 1.07, 1.01);
    for (const double factor : { 0.1, 0.5, 1.0, 2.0, 4.0, 5.84, 8.0, 16.0, 62.0 })
    {
        SCOPED_TRACE ("B = " + std::to_string (factor));
        const BiquadCoefficients pair[] = { low, high };
        const double factors[] = { factor, factor };
        const double radius = sharedLoopPoleRadius ({ low, high }, { factor, factor });
        if (std::fabs (radius - 1.0) > 1.0e-9)
        {
            EXPECT_EQ (cutLoopStable (pair, factors, 2), radius < 1.0) << radius;
        }
        // Each inverse alone is stable.
        EXPECT_LT (singleLoopPoleRadius (low, factor), 1.0);
        EXPECT_LT (singleLoopPoleRadius (high, factor), 1.0);
    }
    // The 0 dB shelves of the report under a wide gain of +16.7 dB: the shared loop fails.
    const BiquadCoefficients pair[] = { low, high };
    const double factors[] = { linear (16.7) - 1.0, linear (16.7) - 1.0 };
    EXPECT_FALSE (cutLoopStable (pair, factors, 2));
    EXPECT_GT (sharedLoopPoleRadius ({ low, high }, { factors[0], factors[1] }), 1.0);
}

// The real-part bound settles bell loops without the polynomial, and never calls a loop stable
// whose poles lie outside: random groups of two to six bells (10 Hz to 4.8 kHz at 96 kHz), and of
// any shapes over the whole range, at random factors.
TEST (BandStability, RealPartBoundOnlySettlesLoopsThatAreStable)
{
    std::mt19937 random (4207);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    auto logUniform = [&] (double lo, double hi) { return lo * std::pow (hi / lo, unit (random)); };
    int settled = 0, bellGroups = 0;
    for (int k = 0; k < 3000; ++k)
    {
        const bool bellsOnly = k % 2 == 0;
        const std::size_t count = 2 + static_cast<std::size_t> (random() % 5);
        std::vector<BiquadCoefficients> sections;
        std::vector<double> factors;
        double bound = 0.0;
        for (std::size_t c = 0; c < count; ++c)
        {
            const auto shape = bellsOnly ? shapeBell : static_cast<std::int32_t> (random() % 3);
            const double x = bellsOnly ? logUniform (1.0e-4, 0.1) : logUniform (1.0e-5, kMaxBandFrequency);
            const double q = shape == shapeBell ? logUniform (0.1, 12.0) : logUniform (0.3, 1.6);
            sections.push_back (shapeDifference (shape, x, q, logUniform (kMinDesignGain, 16.0)));
            factors.push_back (logUniform (1.0e-3, 3000.0));
            bound += factors.back() * sectionRealDeficit (sections.back());
        }
        CutLoopBasis basis;
        buildCutLoopBasis (sections.data(), count, basis);
        const bool stable = cutLoopStable (basis, factors.data());
        if (bellsOnly)
        {
            // A bell's difference is a band-pass: its real part only falls below 0 by rounding.
            EXPECT_LT (bound, 0.5) << k;
            EXPECT_TRUE (stable) << k;
            ++bellGroups;
        }
        if (bound < 0.5)
        {
            ++settled;
            EXPECT_LT (sharedLoopPoleRadius (sections, factors), 1.0) << k;
        }
    }
    EXPECT_GT (settled, bellGroups);
    // The shelves of the failing report are left to the polynomial.
    const auto low = lowShelfDifference (3200.0 / 192000.0, 1.6, 1.01);
    const auto high = highShelfDifference (6000.0 / 192000.0, 1.07, 1.01);
    EXPECT_GT ((linear (16.7) - 1.0) * (sectionRealDeficit (low) + sectionRealDeficit (high)), 0.5);
}

// Every rate, quality and mode; random six-band settings with a fixed seed per combination. One case
// per rate, so that a parallel run spreads the sweep.
class DenseSweep : public ::testing::TestWithParam<double>
{
};

TEST_P (DenseSweep, EveryPoleLiesInsideTheUnitCircle)
{
    constexpr int kSettingsPerCase = 400;
    const double baseRate = GetParam();
    int cascades = 0, settings = 0;
    for (const std::int32_t quality : { 0, 1, 2, 3, 4 })
    {
        const double coreRate = baseRate * factorFor (baseRate, quality);
        for (const bool surgical : { false, true })
        {
            std::mt19937 random (static_cast<unsigned> (baseRate) * 10u + static_cast<unsigned> (quality) * 2u + (surgical ? 1u : 0u));
            for (int k = 0; k < kSettingsPerCase; ++k)
            {
                const auto s = randomSetting (random, baseRate);
                ChannelCore core;
                designSetting (core, s, surgical, coreRate);
                const auto report = largestPole (core);
                ++settings;
                cascades += report.cascade ? 1 : 0;
                if (report.radius >= 1.0)
                    ADD_FAILURE() << report.where << " pole at " << report.radius << ": " << baseRate << " Hz quality "
                                  << quality << (surgical ? " Surgical " : " Musical ") << describe (s);
                // The cascade replaces the designed loop only where that loop is unstable.
                if (report.cascade && report.sharedRadius < 1.0 - 1.0e-9)
                    ADD_FAILURE() << "cascade for a stable loop (" << report.sharedRadius << "): " << baseRate
                                  << " Hz quality " << quality << (surgical ? " Surgical " : " Musical ") << describe (s);
            }
        }
    }
    std::printf ("%d settings, %d with the cut bands in cascade\n", settings, cascades);
}

INSTANTIATE_TEST_SUITE_P (BandStability, DenseSweep, ::testing::ValuesIn (kBaseRates),
                          [] (const ::testing::TestParamInfo<double>& info) {
                              return std::to_string (static_cast<int> (info.param)) + "Hz";
                          });

// The gains the cut loop meets at the two extremes of the wide gain, swept band pair by band pair:
// two shelves (the case that fails as a shared loop) and a shelf with a bell, at every Q corner.
TEST (BandStability, ShelfPairsAtEveryWideGainAreStable)
{
    for (const double coreRate : { 44100.0, 96000.0, 192000.0, 384000.0 })
        for (const bool surgical : { false, true })
            for (const std::int32_t other : { shapeLowShelf, shapeBell, shapeHighShelf })
                for (const double q : { 0.3, 0.7, 1.07, 1.6 })
                    for (const double f : { 30.0, 300.0, 3200.0, 9000.0 })
                        for (const double gainDb : { -18.0, -6.0, 0.0, 6.0 })
                            for (const double wideDb : { -6.0, 0.0, 6.0, 12.0, 16.7, 18.0 })
                            {
                                SweepSetting s;
                                for (auto& b : s.bands)
                                    b.active = false;
                                s.bands[0] = { shapeLowShelf, f, 1.6, gainDb, true };
                                s.bands[1] = { other, f * 1.9, other == shapeBell ? q * 4.0 : q, gainDb, true };
                                s.wideDb = wideDb;
                                ChannelCore core;
                                designSetting (core, s, surgical, coreRate);
                                const auto report = largestPole (core);
                                if (report.radius >= 1.0)
                                    ADD_FAILURE() << report.where << " pole at " << report.radius << ": " << coreRate
                                                  << (surgical ? " Surgical " : " Musical ") << describe (s);
                            }
}

namespace
{
// The report's first state: all six bands at 0 dB (their factory shapes, band 4 a high shelf at
// 7.4 kHz, band 5 a low shelf with Q 1.6), the wide band at +16.7 dB.
SweepSetting reportedStaticState()
{
    SweepSetting s;
    s.bands[0] = { shapeBell, 50.0, 0.5, 0.0, true };
    s.bands[1] = { shapeBell, 120.0, 0.6, 0.0, true };
    s.bands[2] = { shapeBell, 340.0, 0.6, 0.0, true };
    s.bands[3] = { shapeHighShelf, 7400.0, 0.7, 0.0, true };
    s.bands[4] = { shapeLowShelf, 3200.0, 1.6, 0.0, true };
    s.bands[5] = { shapeHighShelf, 6000.0, 1.07, 0.0, true };
    s.wideDb = 16.7;
    return s;
}
} // namespace

// White noise through the engine stays within the largest gain of the designed whole-EQ response
// (for white noise the output power is the mean of |H|² over frequency, so its RMS can never exceed
// max |H| times the input's; 2 % covers the resamplers' ripple and the finite noise).
TEST (BandStability, WhiteNoiseStaysWithinTheDesignedGain)
{
    std::vector<SweepSetting> settings { reportedStaticState() };
    std::mt19937 random (2031);
    // Settings whose cut bands fail as a shared loop, and ordinary ones.
    int failing = 0;
    while (settings.size() < 12)
    {
        const auto s = randomSetting (random, 48000.0);
        ChannelCore core;
        designSetting (core, s, false, 192000.0);
        const bool cascade = largestPole (core).cascade;
        if (cascade && failing < 6)
        {
            ++failing;
            settings.push_back (s);
        }
        else if (! cascade && settings.size() - static_cast<std::size_t> (failing) < 7)
            settings.push_back (s);
    }

    for (const auto& s : settings)
        for (const bool surgical : { false, true })
        {
            SCOPED_TRACE ((surgical ? "Surgical " : "Musical ") + describe (s));
            auto engine = makeEngine ({ qualityPreciseMinus, 48000.0, false });
            auto& core = engine->mono.core;
            for (std::int32_t b = 0; b < kBandCount; ++b)
                setBandMode (*engine, b, s.bands[b].active, 0, false, false);
            designSetting (core, s, surgical, core.bank.coreRate);
            resetDspEngine (*engine);

            std::vector<double> frequencies;
            for (double f = 10.0; f < 24000.0; f *= 1.005)
                frequencies.push_back (f);
            UnitCirclePoints grid;
            computeUnitCirclePoints (grid, frequencies.data(), (std::int32_t) frequencies.size(), core.bank.coreRate);
            ComplexResponse h;
            computeEqResponse (core, grid, h);
            double bound = 0.0;
            for (const auto& v : h)
                bound = std::max (bound, std::abs (v));

            std::mt19937 noiseRandom (7);
            std::uniform_real_distribution<double> d (-0.5, 0.5);
            std::vector<double> input (48000);
            for (auto& v : input)
                v = d (noiseRandom);
            const auto out = render (*engine, input, 32);
            double inPower = 0.0, outPower = 0.0, peak = 0.0;
            for (std::size_t i = 24000; i < out.size(); ++i)
            {
                inPower += input[i] * input[i];
                outPower += out[i] * out[i];
                peak = std::max (peak, std::fabs (out[i]));
            }
            ASSERT_TRUE (std::isfinite (outPower));
            EXPECT_LE (std::sqrt (outPower / inPower), 1.02 * bound);
            EXPECT_GT (outPower, 0.0);
            EXPECT_EQ (core.guardResets, 0u);
        }
}

// The last line of defence: a band state that leaves every possible bound (a NaN, or far beyond
// the input) restarts the band structure from silence, which then fades back in; nothing
// non-finite or large reaches the output.
TEST (BandStability, GuardRestartsABrokenBandStructureWithAFade)
{
    for (const double broken : { std::numeric_limits<double>::quiet_NaN(), 1.0e12, -std::numeric_limits<double>::infinity() })
        for (const bool surgical : { false, true })
        {
            SCOPED_TRACE (std::to_string (broken) + (surgical ? " Surgical" : " Musical"));
            auto engine = makeEngine ({ qualityPreciseMinus, 48000.0, false });
            auto& core = engine->mono.core;
            SweepSetting s = reportedStaticState();
            for (std::int32_t b = 0; b < kBandCount; ++b)
                setBandMode (*engine, b, true, 0, false, false);
            designSetting (core, s, surgical, core.bank.coreRate);
            resetDspEngine (*engine);

            const auto input = sine (24000, 997.0, 48000.0, 0.5);
            int block = 0;
            const auto out = render (*engine, input, 32, {}, [&] (DspEngine& e, std::size_t) {
                if (++block == 300)
                    e.mono.core.staticSet.sectionsA[4].y1 = broken;
            });
            EXPECT_EQ (core.guardResets, 1u);
            double peak = 0.0;
            for (const double v : out)
            {
                ASSERT_TRUE (std::isfinite (v));
                peak = std::max (peak, std::fabs (v));
            }
            EXPECT_LT (peak, 4.0);
            // The tone is back at full level well after the fade.
            const double before = toneAmplitude (out, 4800, 4800, 997.0, 48000.0);
            const double after = toneAmplitude (out, 19200, 4800, 997.0, 48000.0);
            EXPECT_NEAR (after, before, 0.01 * before);
        }
}

// A redesign keeps a band's states. After a jump of a high shelf's corner from near the half rate
// to 10 Hz, the old output history is no trajectory of the new filter; handed over as it was it
// rang out as a ramp far above the signal. The hand-over now keeps the output near the signal's
// level, and ordinary moves keep their states bit for bit.
TEST (BandStability, CornerJumpsNextToZeroHertzDoNotRingOut)
{
    for (const bool surgical : { false, true })
        for (const std::int32_t shape : { shapeLowShelf, shapeBell, shapeHighShelf })
        {
            SCOPED_TRACE (std::string (surgical ? "Surgical" : "Musical") + " shape " + std::to_string (shape));
            auto engine = makeEngine ({ qualityEco, 48000.0, false });
            auto& core = engine->mono.core;
            core.surgical = surgical;
            core.bandGains[kWideBand] = linear (-11.0);
            setBandMode (*engine, 0, true, 0, false, false);
            const double rate = core.bank.coreRate;
            auto design = [&] (double hz) {
                designBandFilter (core, 0, shape, false, false, hz / rate, 1.6, linear (-18.0), hz / rate, 1.6, 1.0);
            };
            design (40000.0);
            resetDspEngine (*engine);

            const auto input = sine (48000, 997.0, 48000.0, 0.5);
            const auto out = render (*engine, input, 32, {}, [&] (DspEngine&, std::size_t at) {
                if (at == 24000)
                    design (10.0);
            });
            double peak = 0.0;
            for (const double v : out)
                peak = std::max (peak, std::fabs (v));
            EXPECT_LT (peak, 2.0);
            EXPECT_EQ (core.guardResets, 0u);
        }

    // An ordinary move hands the states over unchanged.
    BiquadSection s;
    setCoefficients (s, highShelfDifference (1000.0 / 96000.0, 0.7, 4.0));
    s.x1 = 0.3;
    s.x2 = -0.2;
    s.y1 = 0.25;
    s.y2 = -0.1;
    setCoefficients (s, highShelfDifference (1100.0 / 96000.0, 0.7, 4.0));
    settleInheritedStates (s);
    EXPECT_EQ (s.x1, 0.3);
    EXPECT_EQ (s.x2, -0.2);
    EXPECT_EQ (s.y1, 0.25);
    EXPECT_EQ (s.y2, -0.1);
}

// A pole pair next to z = 1 that turns slowly (a broad bell at 3 Hz and 768 kHz) rings an inherited
// slope out over some 47 000 samples: past a probe of 16 384 samples, which saw only 7.5 times the
// level where the ring reaches 11.7. The hand-over must see all of it, and leave a history that
// fits (a steady level, no slope) as it was.
TEST (BandStability, HandOverFollowsARingLongerThanAnyProbe)
{
    const auto c = peakingDifference (3.0 / 768000.0, 0.5, 4.0);
    // The zero-input ring over the largest state, run to its end.
    auto ring = [] (BiquadSection s) {
        const double level = std::max ({ std::fabs (s.x1), std::fabs (s.x2), std::fabs (s.y1), std::fabs (s.y2) });
        double peak = 0.0;
        for (int n = 0; n < 4000000; ++n)
        {
            const double y = biquadMemory (s, s);
            advanceBiquad (s, 0.0, y);
            peak = std::max (peak, std::fabs (y));
        }
        return peak / level;
    };
    auto history = [&] (double slope) {
        BiquadSection s;
        setCoefficients (s, c);
        s.y1 = 0.5;
        s.y2 = 0.5 - slope;
        return s;
    };
    const auto sloped = history (2.5e-4);
    EXPECT_GT (ring (sloped), 10.0);
    auto settled = sloped;
    settleInheritedStates (settled);
    EXPECT_LE (ring (settled), 8.0);

    const auto level = history (0.0);
    auto kept = level;
    settleInheritedStates (kept);
    EXPECT_EQ (kept.y1, level.y1);
    EXPECT_EQ (kept.y2, level.y2);
}

// A cut band's section runs in its cut's loop: driven by −B·y, y = (x + memory)/(1 + B·b0). The
// history a redesign left (taken from a soak failure, B = w/g − 1 = 26.3) fades in the section
// alone but rings up 26 times in that loop; the hand-over has to judge it there.
TEST (BandStability, HandOverJudgesACutBandsHistoryInItsLoop)
{
    const double B = 26.336013336694958;
    const BiquadCoefficients c { 0.011014328342484465, -0.00073372019352716737, -0.010280608148957249,
                                 0.88091929646539224, -0.97870070061475811 };
    auto inherited = [&] {
        BiquadSection s;
        setCoefficients (s, c);
        s.x1 = -5.8042642499302023e-05;
        s.x2 = -0.00028732644020483999;
        s.y1 = -0.00024925708668621774;
        s.y2 = 0.00070789569836403245;
        return s;
    };
    // The loop's zero-input ring over its largest state.
    auto ringInLoop = [&] (BiquadSection s) {
        const double level = std::max ({ std::fabs (s.x1), std::fabs (s.x2), std::fabs (s.y1), std::fabs (s.y2) });
        double peak = 0.0;
        for (int n = 0; n < 4096; ++n)
        {
            const double memory = biquadMemory (s, s);
            const double y = memory / (1.0 + B * s.b0);
            const double u = -B * y;
            advanceBiquad (s, u, s.b0 * u + memory);
            peak = std::max ({ peak, std::fabs (u), std::fabs (s.y1) });
        }
        return level > 0.0 ? peak / level : 0.0;
    };

    EXPECT_GT (ringInLoop (inherited()), 20.0);

    auto alone = inherited();
    settleInheritedStates (alone); // judged outside the loop: kept as it was
    EXPECT_EQ (alone.y1, inherited().y1);
    EXPECT_EQ (alone.y2, inherited().y2);

    auto inLoop = inherited();
    settleInheritedStates (inLoop, B);
    EXPECT_LE (ringInLoop (inLoop), 8.0);
}

// A dynamic band below w when its Q moved from 0.14 to 4.47 (10 Hz at 118.6 kHz): the broad
// design's output slope, inherited by the narrow one, is a 10 Hz wave of about 50 where the signal
// is under 1. In the loop it stays small, and it passes against the inputs (B times the loop's
// output); once the dynamics raise the band past w it rings on its own.
TEST (BandStability, HandOverJudgesACutBandsHistoryOutOfItsLoopToo)
{
    const double B = 1.39927;
    const double a2 = -0.999923648769;
    const BiquadCoefficients c { 0.5 * (1.0 + a2), 0.0, -0.5 * (1.0 + a2), 1.99992336819, a2 };
    auto inherited = [&] {
        BiquadSection s;
        setCoefficients (s, c);
        s.x1 = 19.4595;
        s.x2 = 13.859;
        s.y1 = 0.276016;
        s.y2 = 0.244164;
        return s;
    };
    auto ringAlone = [] (BiquadSection s) {
        double peak = 0.0;
        for (int n = 0; n < 70000; ++n)
        {
            advanceBiquad (s, 0.0, biquadMemory (s, s));
            peak = std::max (peak, std::fabs (s.y1));
        }
        return peak;
    };

    EXPECT_GT (ringAlone (inherited()), 40.0);
    auto settled = inherited();
    settleInheritedStates (settled, B);
    EXPECT_LT (ringAlone (settled), 3.0);
    EXPECT_EQ (settled.x1, inherited().x1); // the inputs' own ring is kept
}

// The cascade of single inverses, which a lane plays while its loop runs away: each inverse is
// stable at any fixed factor, and a stage must stay so while its factor falls and its band is
// redesigned. The factor and designs of a high-shelf cut at 38 Hz in a soak session (96 kHz) that
// took the cascade to 60 from an input of 0.3; white noise in place of its input.
TEST (BandStability, CascadeStageStaysBoundedAsItsFactorFalls)
{
    const BiquadCoefficients designs[] = { { 0.982563335, -1.95319207, 0.970628738, 1.95062657, -0.955757577 },
                                           { 0.999322648, -1.99814648, 0.998823835, 1.9981421, -0.998150864 },
                                           { 0.999467238, -1.99840477, 0.998937534, 1.99840153, -0.998408016 } };
    // Every 250 frames; the band is redesigned at frames 510 and 570.
    const double factors[] = { 33.94, 34.44, 34.91, 28.03, 23.11, 17.83, 13.68, 10.79, 8.812,
                               12.03, 10.56, 9.515, 8.615, 7.849, 7.213, 6.675, 1.621 };
    for (const unsigned seed : { 1u, 2u, 3u, 4u, 5u, 6u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        std::size_t design = 0;
        const auto coefficientsOf = [&] (std::size_t) -> const BiquadCoefficients& { return designs[design]; };
        std::mt19937 random (seed);
        std::normal_distribution<double> noise (0.0, 0.36);
        std::array<CutCascadeStateT<double>, kBandCount> states {};
        const bool members[kBandCount] = { true, false, false, false, false, false };
        const double mask[kBandCount] {}, input[kBandCount] {};
        double factor[kBandCount] {};
        double inputPeak = 0.0, peak = 0.0;
        for (int i = 0; i < 250 * 16; ++i)
        {
            design = i < 510 ? 0 : i < 570 ? 1 : 2;
            const int k = i / 250;
            factor[0] = factors[k] + (factors[k + 1] - factors[k]) * (i % 250) / 250.0;
            const double x = noise (random);
            inputPeak = std::max (inputPeak, std::fabs (x));
            peak = std::max (peak, std::fabs (runOwnCascade (states, x, members, mask, input, factor, coefficientsOf)));
        }
        // A cut passes no more than the signal it cuts.
        EXPECT_LE (peak, inputPeak);
    }
}
