// The stereo entry and the two-lane road against the single-signal engine and against physics:
// with identical lanes the two-lane chain is the single-signal chain, "Dual Mono" is two
// single-signal chains, every channel mode routes its lanes and sidechain as its table says, an
// impulse lands at the reported latency in its own lane, flat settings null, silence stays silence.
#include "StereoEngineTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/StereoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <string>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace stereo_engine_tests
{
namespace
{
constexpr double kRate = 48000.0;

double dbToGain (double db) { return std::exp (kNeperPerDb * db); }

struct Band
{
    std::int32_t index, shape;
    double frequency, q, gainDb, thresholdDb;
};

template <typename F>
void forBothCores (DspEngine& engine, F&& f)
{
    f (engine.mono.core);
    f (engine.stereo.core);
}

// Designs a band in both cores of the engine (the band setters already write both).
void designBand (DspEngine& engine, const Band& b)
{
    forBothCores (engine, [&] (auto& core)
    {
        const double x = b.frequency / core.bank.coreRate;
        designBandFilter (core, b.index, b.shape, false, false, x, b.q, dbToGain (b.gainDb), x, b.q, dbToGain (b.thresholdDb));
    });
}

// A first-order high-pass at 40 Hz and a two-pole low-pass at 12 kHz, designed for the rates they
// run at ("Eco" runs the high-pass at the base rate).
void designHighAndLowPass (DspEngine& engine)
{
    forBothCores (engine, [&] (auto& core)
    {
        const double hpRate = core.qualityCode == qualityEco ? kRate : core.bank.coreRate;
        core.hpType = highPassFirstOrder;
        setOnePole (core.hpFirstOrder, onePoleHighPass (40.0 / hpRate));
        core.lpType = lowPassSection;
        designCoincidentLowPass (core.lpSection, 12000.0 / core.bank.coreRate);
    });
}

const Band kStaticBands[] = {
    { 0, shapeLowShelf, 120.0, 0.7, -4.0, 0.0 },
    { 1, shapeBell, 1000.0, 1.0, 6.0, 0.0 },
    { 2, shapeBell, 3000.0, 2.0, -8.0, 0.0 },
    { 3, shapeHighShelf, 8000.0, 0.7, 3.0, 0.0 },
};

void staticEq (DspEngine& e, bool surgical)
{
    forBothCores (e, [&] (auto& core) { core.surgical = surgical; });
    for (const auto& b : kStaticBands)
        setBandMode (e, b.index, true, 0, false, false);
    for (const auto& b : kStaticBands)
        designBand (e, b);
}

// Own dynamics on band 1 (compressor, with lookahead), band 2 (expander below T, dynamic release),
// the wide band compressing with bands 0 (linked), 3 (static: follows the wide band) and 4 (Sticky).
void dynamicEq (DspEngine& e, bool surgical, bool lookahead)
{
    forBothCores (e, [&] (auto& core) { core.surgical = surgical; });
    setBandDynamics (e, 1, false, 0, 0, 4.0, 1.0, 60.0);
    setBandDynamics (e, 2, false, 1, 1, 3.0, 2.0, 80.0);
    setBandDynamics (e, kWideBand, false, 1, 0, 2.5, 3.0, 120.0);
    setBandMode (e, 0, true, 1, false, false);
    setBandMode (e, 1, true, 1, true, lookahead);
    setBandMode (e, 2, true, 1, true, false);
    setBandMode (e, 3, true, 0, false, false);
    setBandMode (e, 4, true, 2, false, false);
    setBandMode (e, kWideBand, true, 1, false, lookahead);
    designBand (e, { 0, shapeLowShelf, 150.0, 0.7, 3.0, -24.0 });
    designBand (e, { 1, shapeBell, 900.0, 1.4, -3.0, -30.0 });
    designBand (e, { 2, shapeBell, 2500.0, 2.0, 2.0, -20.0 });
    designBand (e, { 3, shapeBell, 5000.0, 1.0, 4.0, 0.0 });
    designBand (e, { 4, shapeHighShelf, 9000.0, 0.7, -2.0, 0.0 });
    forBothCores (e, [&] (auto& core)
    {
        core.bank.invThresholds[kWideBand] = 1.0 / dbToGain (-26.0);
        core.bandGains[kWideBand] = dbToGain (-1.0);
    });
}

// The two-lane dynamic Surgical bank applies no Q compensation; with compensation code 0 the
// single-signal bank applies none either, and the two agree.
void withoutQCompensation (DspEngine& e)
{
    forBothCores (e, [] (auto& core)
    {
        for (auto& code : core.staticSet.qCompCodes)
            code = 0;
        for (auto& key : core.staticSet.cachedSectionGains)
            key = {};
    });
}

void soloOn (DspEngine& e)
{
    e.mono.solo = e.stereo.solo = true;
    forBothCores (e, [] (auto& core)
    {
        core.solo = true;
        core.staticSet.soloActive = true;
        core.staticSet.bandSelected[1] = core.staticSet.bandSelected[2] = true;
    });
}

void deltaOn (DspEngine& e)
{
    e.mono.delta = e.stereo.delta = true;
    forBothCores (e, [] (auto& core) { core.delta = true; });
}

struct IdentityCase
{
    std::string name;
    std::function<void (DspEngine&)> settings;
    bool fixedLatency = false;
};

const IdentityCase kIdentityCases[] = {
    { "static Musical", [] (DspEngine& e) { staticEq (e, false); } },
    { "static Surgical", [] (DspEngine& e) { staticEq (e, true); }, true },
    { "static with HP, LP, dry mix and auto gain", [] (DspEngine& e)
      {
          staticEq (e, false);
          designHighAndLowPass (e);
          forBothCores (e, [] (auto& core) { core.dryMix = 0.3; core.autoGainOn = true; core.autoGainFactor = 0.8; });
      } },
    { "static solo", [] (DspEngine& e) { staticEq (e, true); soloOn (e); } },
    { "dynamic Musical", [] (DspEngine& e) { dynamicEq (e, false, false); } },
    { "dynamic Musical, lookahead", [] (DspEngine& e) { dynamicEq (e, false, true); }, true },
    { "dynamic Surgical without Q compensation", [] (DspEngine& e) { dynamicEq (e, true, true); withoutQCompensation (e); } },
    { "dynamic delta", [] (DspEngine& e) { dynamicEq (e, false, true); deltaOn (e); } },
    { "dynamic solo", [] (DspEngine& e) { dynamicEq (e, false, false); soloOn (e); } },
    { "dynamic Surgical solo", [] (DspEngine& e) { dynamicEq (e, true, false); withoutQCompensation (e); soloOn (e); } },
};

std::unique_ptr<DspEngine> configured (std::int32_t quality, std::int32_t mode, const IdentityCase& c)
{
    auto engine = makeStereoEngine ({ quality, kRate, c.fixedLatency }, mode);
    c.settings (*engine);
    if (mode == channelStereo || mode == channelDualMono)
        updateLatency (*engine);
    resetDspEngine (*engine);
    return engine;
}

// Outputs agree to rounding relative to the signal.
void expectSameToRounding (const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
    const double scale = std::max (1.0e-3, maxAbs (b));
    EXPECT_LT (maxAbsDifference (a, b), 1.0e-11 * scale) << what;
}
} // namespace

// With identical lanes and linked dynamics the two-lane chain computes what the single-signal
// chain computes, for every quality code and setting in the table. One case per quality, so that a
// parallel run spreads the renders.
class IdenticalLanes : public ::testing::TestWithParam<std::int32_t>
{
};

TEST_P (IdenticalLanes, EqualTheSingleSignalEngine)
{
    const std::int32_t quality = GetParam();
    const auto input = burstNoise (24000, kRate, 5);
    for (const auto& c : kIdentityCases)
    {
        SCOPED_TRACE (c.name + ", quality " + std::to_string (quality));
        auto stereo = configured (quality, channelStereo, c);
        auto mono = configured (quality, channelMono, c);
        ASSERT_EQ (totalLatency (*stereo), totalLatency (*mono));

        const auto out = renderStereo (*stereo, { input, input });
        const auto expected = render (*mono, input);
        expectSameToRounding (out.left, expected, "left");
        expectSameToRounding (out.right, expected, "right");
    }
}

INSTANTIATE_TEST_SUITE_P (StereoEngine, IdenticalLanes, ::testing::Range (0, 5),
                          [] (const ::testing::TestParamInfo<std::int32_t>& info) {
                              return "quality" + std::to_string (info.param);
                          });

// "Dual Mono" keeps the lanes' signals apart: without dynamics each lane is the single-signal engine
// on that lane alone. (With dynamics the two lanes' detectors still share the gain smoother's
// cutoff, which follows the mean of the lanes' attack weights, so there the lanes are not two
// independent engines; the next test shows that their gains stay apart.)
TEST (StereoEngine, DualMonoWithoutDynamicsIsTwoSingleSignalEngines)
{
    const auto left = burstNoise (24000, kRate, 8);
    auto right = whiteNoise (24000, 0.01, 9);
    for (const auto& c : kIdentityCases)
    {
        if (c.name.rfind ("static", 0) != 0)
            continue;
        for (const std::int32_t quality : { 1, 4 })
        {
            SCOPED_TRACE (c.name + ", quality " + std::to_string (quality));
            auto stereo = configured (quality, channelDualMono, c);
            const auto out = renderStereo (*stereo, { left, right });
            auto monoLeft = configured (quality, channelMono, c);
            auto monoRight = configured (quality, channelMono, c);
            expectSameToRounding (out.left, render (*monoLeft, left), "left");
            expectSameToRounding (out.right, render (*monoRight, right), "right");
        }
    }
}

// "Stereo" gives both lanes the mean of the lanes' dynamic gains: a loud left lane compresses the
// quiet right lane with it, by the same amount. In "Dual Mono" the quiet lane stays untouched.
TEST (StereoEngine, StereoLinkSharesTheDynamicGain)
{
    const std::size_t length = 48000;
    const auto loud = sine (length, 1000.0, kRate, 0.5);
    const auto quiet = sine (length, 1000.0, kRate, 0.001);
    Lanes2 gain[2];
    for (const std::int32_t mode : { channelStereo, channelDualMono })
    {
        auto engine = makeStereoEngine ({ qualityInsaneMinus, kRate, false }, mode);
        setBandDynamics (*engine, kWideBand, false, 0, 0, 4.0, 1.0, 50.0);
        setBandMode (*engine, kWideBand, true, 1, false, false);
        engine->stereo.core.bank.invThresholds[kWideBand] = 1.0 / dbToGain (-30.0);
        resetDspEngine (*engine);
        const auto out = renderStereo (*engine, { loud, quiet });
        // Steady state: output over input power in the second half, per lane.
        Lanes2 inPower, outPower;
        for (std::size_t i = length / 2; i < length; ++i)
        {
            inPower += Lanes2 { loud[i] * loud[i], quiet[i] * quiet[i] };
            outPower += Lanes2 { out.left[i] * out.left[i], out.right[i] * out.right[i] };
        }
        gain[mode == channelStereo ? 0 : 1] = { std::sqrt (outPower.left / inPower.left), std::sqrt (outPower.right / inPower.right) };
    }
    const Lanes2 linked = gain[0], apart = gain[1];
    EXPECT_LT (apart.left, dbToGain (-10.0));     // the loud lane, compressed on its own
    EXPECT_NEAR (apart.right, 1.0, 1.0e-3);       // the quiet lane, below its threshold
    EXPECT_NEAR (linked.left, linked.right, 1.0e-3);
    EXPECT_NEAR (linked.left, 0.5 * (apart.left + apart.right), 0.02);
}

// The parts where the two engines differ: the two-lane dynamic Surgical bank applies no Q
// compensation, and in fixed-latency mode without lookahead the two-lane engine does not delay
// the wide band's sidechain.
TEST (StereoEngine, DiffersFromTheSingleSignalEngineWhereItsDesignDoes)
{
    const auto input = burstNoise (24000, kRate, 13);
    {
        SCOPED_TRACE ("dynamic Surgical with Q compensation");
        const IdentityCase c { "", [] (DspEngine& e) { dynamicEq (e, true, false); } };
        auto stereo = configured (qualityInsaneMinus, channelStereo, c);
        auto mono = configured (qualityInsaneMinus, channelMono, c);
        EXPECT_GT (maxAbsDifference (renderStereo (*stereo, { input, input }).left, render (*mono, input)), 1.0e-4);
    }
    {
        SCOPED_TRACE ("fixed latency: the wide band's sidechain");
        const IdentityCase c { "", [] (DspEngine& e) { dynamicEq (e, false, false); }, true };
        auto stereo = configured (qualityInsaneMinus, channelStereo, c);
        auto mono = configured (qualityInsaneMinus, channelMono, c);
        // A length that leaves the rings' indices away from 0.
        const std::vector<double> odd (input.begin(), input.end() - 5);
        EXPECT_GT (maxAbsDifference (renderStereo (*stereo, { odd, odd }).left, render (*mono, odd)), 1.0e-6);
        // The single-signal wide detector ran its window ring as a delay; the two-lane one did not.
        EXPECT_EQ (stereo->stereo.core.bank.ownDetectors[kWideBand].windowIndex, 0u);
        EXPECT_NE (mono->mono.core.bank.ownDetectors[kWideBand].windowIndex, 0u);
    }
}

// An impulse in one lane comes out at the reported latency in that lane only.
TEST (StereoEngine, ImpulseLandsAtTheReportedLatencyInItsOwnLane)
{
    for (const std::int32_t quality : { 0, 1, 2, 3, 4 })
        for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const bool lookahead : { false, true })
                for (const bool inLeft : { true, false })
                {
                    SCOPED_TRACE ("quality " + std::to_string (quality) + ", " + std::to_string (fs) + " Hz"
                                  + (lookahead ? ", lookahead" : "") + (inLeft ? ", left" : ", right"));
                    auto engine = makeStereoEngine ({ quality, fs, false }, channelStereo);
                    if (lookahead)
                    {
                        setBandDynamics (*engine, 0, false, 0, 0, 2.0, 10.0, 100.0);
                        engine->stereo.core.bank.invThresholds[0] = 1.0e-6;
                        setBandMode (*engine, 0, true, 1, true, true);
                        resetDspEngine (*engine);
                    }
                    const auto latency = static_cast<std::size_t> (totalLatency (*engine));
                    EXPECT_EQ (latency > static_cast<std::size_t> (engine->stereo.referenceLatency), lookahead);
                    const double amplitude = 0.25;
                    const auto pulse = impulse (latency + 600, amplitude, 0);
                    const std::vector<double> silence (pulse.size(), 0.0);
                    const auto out = renderStereo (*engine, inLeft ? Lanes { pulse, silence } : Lanes { silence, pulse });
                    const auto& lane = inLeft ? out.left : out.right;
                    const auto& other = inLeft ? out.right : out.left;
                    EXPECT_EQ (argMaxAbs (lane), latency);
                    EXPECT_NEAR (lane[latency], amplitude, hasSaturationStages (quality) ? 0.02 : 1.0e-12);
                    EXPECT_EQ (maxAbs (other), 0.0);
                }
}

// Flat settings give the input delayed by the latency, in both lanes, for both two-lane modes.
TEST (StereoEngine, FlatSettingsGiveTheDelayedInput)
{
    const auto left = whiteNoise (6000, 0.5, 21);
    const auto right = whiteNoise (6000, 0.5, 22);
    for (const std::int32_t mode : { channelStereo, channelDualMono })
        for (const std::int32_t quality : { 0, 3, 4 })
            for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
                for (const double dryMix : { 0.0, 1.0 })
                {
                    SCOPED_TRACE ("mode " + std::to_string (mode) + ", quality " + std::to_string (quality) + ", "
                                  + std::to_string (fs) + " Hz, dry mix " + std::to_string (dryMix));
                    auto engine = makeStereoEngine ({ quality, fs, true }, mode);
                    engine->stereo.core.dryMix = dryMix;
                    const auto latency = static_cast<std::size_t> (totalLatency (*engine));
                    const auto out = renderStereo (*engine, { left, right });
                    double worst = 0.0;
                    for (std::size_t i = 0; i < left.size(); ++i)
                    {
                        const double l = i >= latency ? left[i - latency] : 0.0;
                        const double r = i >= latency ? right[i - latency] : 0.0;
                        worst = std::max ({ worst, std::fabs (out.left[i] - l), std::fabs (out.right[i] - r) });
                    }
                    EXPECT_LT (worst, 1.0e-14);
                }
}

// Silence in, silence out: the detectors' ratios are 0/0 at a silent start, which must weigh
// nothing rather than turn into NaN.
TEST (StereoEngine, SilenceStaysSilence)
{
    const std::vector<double> silence (8000, 0.0);
    for (const std::int32_t mode : { channelStereo, channelDualMono, channelSum })
        for (const std::int32_t quality : { 0, 1, 2, 3, 4 })
            for (const bool surgical : { false, true })
            {
                SCOPED_TRACE ("mode " + std::to_string (mode) + ", quality " + std::to_string (quality)
                              + (surgical ? ", Surgical" : ", Musical"));
                auto engine = makeStereoEngine ({ quality, kRate, true }, mode);
                dynamicEq (*engine, surgical, true);
                resetDspEngine (*engine);
                const auto out = renderStereo (*engine, { silence, silence });
                EXPECT_EQ (maxAbs (out.left), 0.0);
                EXPECT_EQ (maxAbs (out.right), 0.0);
                for (const auto& d : engine->stereo.core.bank.ownDetectors)
                    EXPECT_TRUE (std::isfinite (d.gainState.left) && std::isfinite (d.gainState.right));
            }
}

// The same input cut into different sub-block sizes gives the same output: the chain keeps no
// state outside its records.
TEST (StereoEngine, IdenticalInputGivesIdenticalOutputWhateverTheBlockSizes)
{
    const auto left = burstNoise (20000, kRate, 31);
    const auto right = burstNoise (20000, kRate, 32);
    std::vector<int> partition { 32, 7, 1, 32, 19, 32, 3 };
    Lanes outputs[2];
    for (int run = 0; run < 2; ++run)
    {
        auto engine = makeStereoEngine ({ qualityInsane, kRate, true }, channelStereo);
        dynamicEq (*engine, false, true);
        resetDspEngine (*engine);
        outputs[run] = renderStereo (*engine, { left, right }, 32, nullptr, analyzerOff, {}, partition);
    }
    EXPECT_EQ (outputs[0].left, outputs[1].left);
    EXPECT_EQ (outputs[0].right, outputs[1].right);
}

// Switching bypass on the two-lane road fades each lane linearly over 1600 samples toward its own
// loudness-matched dry signal and hands over to the settled bypass, which is that dry signal;
// releasing it fades back. No step is larger than the signals' own.
TEST (StereoEngine, BypassCrossfadeIsContinuousAndReachesTheDrySignal)
{
    for (const std::int32_t quality : { 1, 4 })
    {
        SCOPED_TRACE ("quality " + std::to_string (quality));
        auto engine = makeStereoEngine ({ quality, kRate, true }, channelStereo);
        staticEq (*engine, false);
        resetDspEngine (*engine);
        engine->stereo.outputGain = 0.7;

        const std::size_t switchAt = 96000; // the loudness ratio has settled by then
        const std::size_t releaseAt = switchAt + 4000;
        const double frequencies[] = { 1000.0, 700.0 };
        const double amplitudes[] = { 0.3, 0.2 };
        const Lanes input { sine (releaseAt + 4000, frequencies[0], kRate, amplitudes[0]),
                            sine (releaseAt + 4000, frequencies[1], kRate, amplitudes[1]) };
        const auto out = renderStereo (*engine, input, 32, nullptr, analyzerOff, [&] (DspEngine& e, std::size_t pos)
        {
            if (pos == switchAt)
            {
                e.stereo.bypass = true;
                e.stereo.frozenOutputGain = e.stereo.outputGain;
                e.stereo.frozenLoudnessRatio = e.stereo.loudnessRatio;
            }
            if (pos == releaseAt)
            {
                EXPECT_EQ (e.stereo.bypassRamp, kBypassRampLength);
                e.stereo.bypass = false;
            }
        });
        EXPECT_EQ (engine->stereo.bypassRamp, 0);

        const auto latency = static_cast<std::size_t> (totalLatency (*engine));
        const double dryGain = engine->stereo.frozenLoudnessRatio * engine->stereo.frozenOutputGain;
        for (int lane = 0; lane < 2; ++lane)
        {
            SCOPED_TRACE (lane == 0 ? "left" : "right");
            const auto& x = lane == 0 ? input.left : input.right;
            const auto& y = lane == 0 ? out.left : out.right;
            // The largest step of a sine of the larger of the two amplitudes, with some margin.
            const double before = maxStep (y, switchAt - 2000, switchAt);
            const double faded = amplitudes[lane] * dryGain;
            const double bound = 1.05 * std::max (before, 2.0 * std::sin (kTestPi * frequencies[lane] / kRate) * faded * 1.6);
            for (std::size_t i = switchAt; i < y.size(); ++i)
                ASSERT_LT (std::fabs (y[i] - y[i - 1]), bound) << i;
            // At the end of the fade the output is the dry signal at the captured gains; the fade's
            // last samples use the loudness ratio as it stands then, which has barely moved.
            for (std::size_t i = switchAt + kBypassRampLength + latency; i < releaseAt; ++i)
                ASSERT_NEAR (y[i], x[i - latency] * dryGain, 1.0e-6 * faded) << i;
        }
    }
}

// Settled bypass delays and scales; a channel mode outside the list leaves the block alone.
TEST (StereoEngine, SettledBypassAndUnknownModes)
{
    const auto left = whiteNoise (3000, 0.5, 41);
    const auto right = whiteNoise (3000, 0.5, 42);
    {
        auto engine = makeStereoEngine ({ qualityInsaneMinus, kRate, true }, channelStereo);
        staticEq (*engine, false);
        resetDspEngine (*engine);
        engine->stereo.bypass = true;
        engine->stereo.bypassRamp = kBypassRampLength;
        engine->stereo.frozenOutputGain = 0.5;
        engine->stereo.frozenLoudnessRatio = 0.8;
        const auto latency = static_cast<std::size_t> (totalLatency (*engine));
        const auto out = renderStereo (*engine, { left, right });
        for (std::size_t i = latency; i < left.size(); ++i)
        {
            ASSERT_DOUBLE_EQ (out.left[i], left[i - latency] * 0.4) << i;
            ASSERT_DOUBLE_EQ (out.right[i], right[i - latency] * 0.4) << i;
        }
        EXPECT_EQ (engine->stereo.bypassRamp, kBypassRampLength);
    }
    {
        auto engine = makeStereoEngine ({ qualityInsaneMinus, kRate, true }, 9);
        staticEq (*engine, false);
        resetDspEngine (*engine);
        const auto out = renderStereo (*engine, { left, right });
        EXPECT_EQ (out.left, left);
        EXPECT_EQ (out.right, right);
    }
}

// The input guards pass a block whose every sample lies below the bound and silence any other: a
// NaN, an infinity or a value at the bound in any lane of any sample, at every block length (the
// two-lane guard takes two samples to a vector where the processor has the wide lanes).
TEST (InputGuards, ABadSampleAnywhereSilencesTheBlock)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                           kInputGuardLimit, -2.0 * kInputGuardLimit };
    for (const std::int32_t n : { 1, 2, 3, 8, 31, 32 })
    {
        AudioBlock2 clean;
        AudioBlock single;
        clean.count = single.count = n;
        for (std::int32_t i = 0; i < n; ++i)
        {
            clean.samples[i] = { 0.5 * kInputGuardLimit, -0.999 * kInputGuardLimit };
            single.samples[i] = -0.999 * kInputGuardLimit;
        }
        AudioBlock2 stereo = clean;
        AudioBlock mono = single;
        EXPECT_TRUE (guardStereoBlock (stereo)) << n;
        EXPECT_TRUE (guardAudioBlock (mono)) << n;
        EXPECT_EQ (std::memcmp (stereo.samples, clean.samples, sizeof (Lanes2) * (std::size_t) n), 0);
        EXPECT_EQ (std::memcmp (mono.samples, single.samples, sizeof (double) * (std::size_t) n), 0);
        for (std::int32_t p = 0; p < n; ++p)
            for (const double value : bad)
                for (std::size_t lane = 0; lane < 2; ++lane)
                {
                    SCOPED_TRACE (std::to_string (n) + " samples, " + std::to_string (value) + " at " + std::to_string (p));
                    stereo = clean;
                    laneAt (stereo.samples[p], lane) = value;
                    EXPECT_FALSE (guardStereoBlock (stereo));
                    for (std::int32_t i = 0; i < n; ++i)
                        EXPECT_TRUE (stereo.samples[i].left == 0.0 && stereo.samples[i].right == 0.0);
                    mono = single;
                    mono.samples[p] = value;
                    EXPECT_FALSE (guardAudioBlock (mono));
                    for (std::int32_t i = 0; i < n; ++i)
                        EXPECT_EQ (mono.samples[i], 0.0);
                }
    }
}
} // namespace stereo_engine_tests
