// The single-signal engine road as a whole, against physics: an impulse lands at the reported
// latency, flat settings null against the delayed input, a static EQ measures as its designed
// response, and switching (bypass, static/dynamic) is continuous.
#include "ChannelEngineTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "dsp/design/EqResponse.h"
#include "dsp/design/SectionResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace
{
enum class Lookahead { off, fixedLatency, dynamicBand };

std::string lookaheadName (Lookahead l)
{
    return l == Lookahead::off ? "off" : (l == Lookahead::fixedLatency ? "fixed" : "band");
}

std::unique_ptr<DspEngine> makeLatencyEngine (std::int32_t quality, double fs, Lookahead lookahead)
{
    auto engine = makeEngine ({ quality, fs, lookahead == Lookahead::fixedLatency });
    if (lookahead == Lookahead::dynamicBand)
    {
        // A dynamic band looking ahead whose threshold is far above the signal: gain 1.
        setBandDynamics (*engine, 0, false, 0, 0, 2.0, 10.0, 100.0);
        engine->mono.core.bank.invThresholds[0] = 1.0e-6;
        setBandMode (*engine, 0, true, 1, true, true);
        resetDspEngine (*engine);
    }
    return engine;
}

std::vector<double> noise (std::size_t length, double amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    std::vector<double> x (length);
    for (auto& v : x)
        v = d (random);
    return x;
}

// Bands of a static EQ covering boosts, a cut and both shelves.
struct BandSetting
{
    std::int32_t shape;
    double frequency, q, gainDb;
};
const BandSetting kStaticBands[] = {
    { shapeLowShelf, 120.0, 0.7, -4.0 },
    { shapeBell, 1000.0, 1.0, 6.0 },
    { shapeBell, 3000.0, 2.0, -8.0 },
    { shapeHighShelf, 8000.0, 0.7, 3.0 },
};

void designStaticEq (DspEngine& engine, bool surgical)
{
    auto& core = engine.mono.core;
    core.surgical = surgical;
    const double rate = core.bank.coreRate;
    for (std::int32_t b = 0; b < 4; ++b)
    {
        const auto& s = kStaticBands[b];
        setBandMode (engine, b, true, 0, false, false);
        const double g = std::exp (kNeperPerDb * s.gainDb);
        designBandFilter (core, b, s.shape, false, false, s.frequency / rate, s.q, g, s.frequency / rate, s.q, 1.0);
    }
    resetDspEngine (engine);
}
} // namespace

TEST (ChannelEngine, ImpulseLandsAtTheReportedLatency)
{
    for (const std::int32_t quality : { 0, 1, 2, 3, 4 })
        for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const auto lookahead : { Lookahead::off, Lookahead::fixedLatency, Lookahead::dynamicBand })
            {
                SCOPED_TRACE ("quality " + std::to_string (quality) + ", " + std::to_string (fs) + " Hz, lookahead "
                              + lookaheadName (lookahead));
                auto engine = makeLatencyEngine (quality, fs, lookahead);
                const auto latency = static_cast<std::size_t> (totalLatency (*engine));
                const double amplitude = 0.25;
                const auto out = render (*engine, impulse (latency + 600, amplitude, 0));

                EXPECT_EQ (argMaxAbs (out), latency);
                // Quality codes 1 and 2 saturate the output; the others pass the impulse unchanged.
                EXPECT_NEAR (out[latency], amplitude, hasSaturationStages (quality) ? 0.02 : 1.0e-12);

                const bool delayed = lookahead != Lookahead::off;
                const std::int32_t reference = engine->mono.referenceLatency;
                if (! delayed)
                    EXPECT_EQ (static_cast<std::int32_t> (latency), reference);
                else
                    EXPECT_GT (static_cast<std::int32_t> (latency), reference);
            }
}

TEST (ChannelEngine, FlatSettingsGiveTheDelayedInput)
{
    for (const std::int32_t quality : { 0, 3, 4 })
        for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const double dryMix : { 0.0, 1.0 })
            {
                SCOPED_TRACE ("quality " + std::to_string (quality) + ", " + std::to_string (fs) + " Hz, dry mix "
                              + std::to_string (dryMix));
                auto engine = makeEngine ({ quality, fs, true });
                engine->mono.core.dryMix = dryMix;
                const auto latency = static_cast<std::size_t> (totalLatency (*engine));
                const auto input = noise (4000, 0.5, 7);
                const auto out = render (*engine, input);
                double worst = 0.0;
                for (std::size_t i = 0; i < out.size(); ++i)
                {
                    const double expected = i >= latency ? input[i - latency] : 0.0;
                    worst = std::max (worst, std::fabs (out[i] - expected));
                }
                // Unity gains pass unchanged; only a smoother resting one ulp off unity could leave a
                // difference, and that at the level of rounding.
                EXPECT_LT (worst, 1.0e-14);
            }
}

// The response measured from a rendered impulse against the whole-EQ response of the design,
// below 0.4 of the sample rate. Only the EQ's deviation from flat passes the resamplers (the dry
// part never does), so their passband ripple scales with that deviation: 0.02 dB and 0.2° cover
// the ripple of the stages on deviations up to 8 dB (the 23-tap stages of the highest rates reach 0.6° near 0.4 of the rate).
TEST (ChannelEngine, StaticResponseMatchesTheDesignedResponse)
{
    struct Case { std::int32_t quality; double fs; bool surgical; };
    const Case cases[] = {
        { 4, 48000.0, false }, { 4, 48000.0, true }, { 3, 44100.0, false },
        { 0, 44100.0, false }, { 0, 48000.0, true }, { 3, 96000.0, false }, { 4, 192000.0, true },
    };
    // Quality codes 1 and 2 add the saturation and the hysteresis stage, which are not linear
    // (the whole-EQ response does not describe them); they are left out here.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("quality " + std::to_string (c.quality) + ", " + std::to_string (c.fs) + " Hz, "
                      + (c.surgical ? "Surgical" : "Musical"));
        auto engine = makeEngine ({ c.quality, c.fs, false });
        designStaticEq (*engine, c.surgical);

        const auto latency = static_cast<std::size_t> (totalLatency (*engine));
        const std::size_t length = 16384;
        const double amplitude = 1.0;
        const auto out = render (*engine, impulse (latency + length, amplitude, 0));

        std::vector<double> frequencies;
        for (double f = 30.0; f < 0.4 * c.fs; f *= 1.12)
            frequencies.push_back (f);
        UnitCirclePoints grid;
        const double coreRate = engine->mono.core.bank.coreRate;
        computeUnitCirclePoints (grid, frequencies.data(), static_cast<std::int32_t> (frequencies.size()), coreRate);
        ComplexResponse designed;
        computeEqResponse (engine->mono.core, grid, designed);

        for (std::size_t k = 0; k < frequencies.size(); ++k)
        {
            const double w = 2.0 * kTestPi * frequencies[k] / c.fs;
            // The resamplers are linear-phase: part of the response comes before the latency.
            std::complex<double> measured;
            for (std::size_t i = 0; i < out.size(); ++i)
                measured += out[i] * std::polar (1.0, -w * (static_cast<double> (i) - static_cast<double> (latency)));
            measured /= amplitude;
            const double measuredDb = 20.0 * std::log10 (std::abs (measured));
            const double designedDb = 20.0 * std::log10 (std::abs (designed[k]));
            EXPECT_NEAR (measuredDb, designedDb, 0.02) << frequencies[k] << " Hz";
            const double phase = std::arg (measured / designed[k]) * 180.0 / kTestPi;
            EXPECT_NEAR (phase, 0.0, 1.0) << frequencies[k] << " Hz";
        }
    }
}

TEST (ChannelEngine, IdenticalInputAndPartitionGiveIdenticalOutput)
{
    std::mt19937 random (11);
    std::uniform_int_distribution<int> sizes (1, 32);
    std::vector<int> partition (97);
    for (auto& s : partition)
        s = sizes (random);
    const auto input = noise (20000, 0.8, 3);

    std::vector<double> outputs[2];
    for (auto& out : outputs)
    {
        auto engine = makeEngine ({ qualityInsane, 44100.0, true, true });
        designStaticEq (*engine, false);
        setBandDynamics (*engine, 1, false, 1, 0, 3.0, 2.0, 50.0);
        setBandDynamics (*engine, kWideBand, false, 0, 1, 2.0, 5.0, 80.0);
        engine->mono.core.bank.invThresholds[1] = 4.0;
        setBandMode (*engine, 1, true, 1, true, true);
        setBandMode (*engine, kWideBand, true, 1, false, false);
        resetDspEngine (*engine);
        out = render (*engine, input, 32, partition);
    }
    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_EQ (outputs[0][i], outputs[1][i]) << i;
}

// Switching bypass fades linearly over 1600 samples toward the loudness-matched dry signal and
// then hands over to the settled bypass: no step larger than the signals' own.
TEST (ChannelEngine, BypassCrossfadeIsContinuous)
{
    for (const std::int32_t quality : { 1, 4 })
    {
        SCOPED_TRACE ("quality " + std::to_string (quality));
        const double fs = 48000.0;
        auto engine = makeEngine ({ quality, fs, true });
        designStaticEq (*engine, false);
        engine->mono.outputGain = 0.7;

        const std::size_t switchAt = 96000; // the loudness ratio has settled by then
        const auto input = sine (switchAt + 4000, 1000.0, fs, 0.3);
        std::vector<std::int32_t> ramps;
        const auto out = render (*engine, input, 32, {}, [&] (DspEngine& e, std::size_t pos)
        {
            if (pos == switchAt)
            {
                e.mono.bypass = true;
                e.mono.frozenOutputGain = e.mono.outputGain;
                e.mono.frozenLoudnessRatio = e.mono.loudnessRatio;
            }
            ramps.push_back (e.mono.bypassRamp);
        });
        EXPECT_EQ (engine->mono.bypassRamp, 1600);

        // The largest step of a 1 kHz sine of the larger of the two amplitudes, with some margin.
        const double before = maxStep (out, switchAt - 2000, switchAt);
        const double fadedAmplitude = 0.3 * engine->mono.frozenLoudnessRatio * 0.7;
        const double bound = 1.05 * std::max (before, 2.0 * std::sin (kTestPi * 1000.0 / fs) * fadedAmplitude * 1.6);
        for (std::size_t i = switchAt; i < out.size(); ++i)
            ASSERT_LT (std::fabs (out[i] - out[i - 1]), bound) << i;
    }
}

// A band switched from static to dynamic (threshold far above the signal, so its dynamic gain is 1)
// continues its filter states. With the interpolating stages in both paths (quality 4) the output
// does not move beyond rounding. In "Eco" the switch also ends the zero-stuffing: the band filters
// then lose the interpolation images they were filtering, whose ringing reaches the output once
// (the stage histories themselves continue) and dies out within a few milliseconds.
TEST (ChannelEngine, SwitchingStaticToDynamicDoesNotClick)
{
    for (const std::int32_t quality : { 0, 4 })
    {
        SCOPED_TRACE ("quality " + std::to_string (quality));
        const double fs = 44100.0;
        const double amplitude = 0.5;
        const std::size_t switchAt = 15008;
        const auto input = sine (30000, 700.0, fs, amplitude);
        std::vector<double> outputs[2];
        for (int run = 0; run < 2; ++run)
        {
            auto engine = makeEngine ({ quality, fs, true });
            designStaticEq (*engine, false);
            setBandDynamics (*engine, 1, false, 0, 0, 2.0, 5.0, 50.0);
            engine->mono.core.bank.invThresholds[1] = 1.0e-4;
            outputs[run] = render (*engine, input, 32, {}, [&] (DspEngine& e, std::size_t pos)
            {
                if (run == 1 && pos == switchAt)
                    setBandMode (e, 1, true, 1, true, false);
            });
        }
        double worst = 0.0, late = 0.0;
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            const double d = std::fabs (outputs[0][i] - outputs[1][i]);
            worst = std::max (worst, d);
            if (i > switchAt + 4410)
                late = std::max (late, d);
        }
        if (quality == 0)
        {
            EXPECT_LT (worst, 0.1 * amplitude);
            EXPECT_LT (late, 1.0e-6 * amplitude);
        }
        else
        {
            EXPECT_LT (worst, 1.0e-9 * amplitude);
        }
    }
}

// A sub-block with a NaN, an infinity or a huge sample becomes silence before any filter sees it:
// the output equals that of the same input with the block zeroed, so nothing is poisoned.
TEST (ChannelEngine, BrokenInputBlocksBecomeSilence)
{
    const double bad[] = { std::nan (""), INFINITY, -1.0e6, 100000.0 };
    for (const double value : bad)
    {
        SCOPED_TRACE (value);
        const auto input = noise (12000, 0.5, 5);
        auto broken = input;
        auto zeroed = input;
        for (std::size_t i = 3200; i < 3232; ++i)
            zeroed[i] = 0.0;
        broken[3210] = value;

        auto renderWithDynamics = [] (const std::vector<double>& x)
        {
            auto engine = makeEngine ({ qualityInsane, 44100.0, true, true });
            designStaticEq (*engine, false);
            setBandDynamics (*engine, kWideBand, false, 1, 0, 4.0, 1.0, 30.0);
            setBandMode (*engine, kWideBand, true, 1, false, true);
            resetDspEngine (*engine);
            return render (*engine, x);
        };
        const auto fromBroken = renderWithDynamics (broken);
        for (std::size_t i = 0; i < fromBroken.size(); ++i)
            ASSERT_TRUE (std::isfinite (fromBroken[i])) << i;

        const auto fromZeroed = renderWithDynamics (zeroed);
        for (std::size_t i = 0; i < fromBroken.size(); ++i)
            ASSERT_EQ (fromBroken[i], fromZeroed[i]) << i;
    }
}

// After a burst, silence decays without denormal samples, in every quality code.
TEST (ChannelEngine, SilenceLeavesNoDenormals)
{
    for (const std::int32_t quality : { 0, 1, 2, 3, 4 })
    {
        SCOPED_TRACE ("quality " + std::to_string (quality));
        auto engine = makeEngine ({ quality, 44100.0, true, true });
        designStaticEq (*engine, quality == 2);
        setBandDynamics (*engine, 1, false, 1, 0, 3.0, 1.0, 20.0);
        engine->mono.core.bank.invThresholds[1] = 8.0;
        setBandMode (*engine, 1, true, 1, true, true);
        resetDspEngine (*engine);

        auto input = noise (2000, 0.9, 9);
        input.resize (44100 * 4, 0.0);
        const auto out = render (*engine, input);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NE (std::fpclassify (out[i]), FP_SUBNORMAL) << i;
        EXPECT_LT (std::fabs (out.back()), 1.0e-20);
    }
}
