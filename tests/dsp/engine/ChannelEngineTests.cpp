// The single-signal engine road as a whole, against physics: an impulse lands at the reported
// latency, flat settings null against the delayed input, a static EQ measures as its designed
// response, and switching (bypass, static/dynamic) is continuous.
#include "ChannelEngineTestSupport.h"
#include "StereoEngineTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "dsp/design/EqResponse.h"
#include "dsp/base/SectionResponse.h"
// The product's high-pass and low-pass design and its prototype table: the test uses the very
// functions the product calls.
#include "product/processor/PassFilterDesign.h"
#include "product/processor/ProductDspState.h"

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

namespace
{
// High-pass and low-pass settings as the product's parameter hook passes them (slope in dB/oct,
// corner in Hz at the base rate); slope 0 leaves the filter off.
struct PassSetting
{
    std::int32_t slope;
    double hz;
};

struct ResponseCase
{
    std::int32_t quality;
    double fs;
    bool surgical;
    PassSetting highPass, lowPass;
    double wideGainDb;
};

// The static EQ of designStaticEq, with the wide band's gain and the high-pass and low-pass filters
// designed by the product's own design functions at the base rate, as its parameter hook does.
void designWholeEq (DspEngine& engine, const ResponseCase& c)
{
    static const vantrel::SlopePrototypeTable slopes;
    auto& e = engine.mono;
    e.core.surgical = c.surgical; // the cascades take their prototype family from the filter mode
    e.core.bandGains[kWideBand] = std::exp (kNeperPerDb * c.wideGainDb);
    vantrel::designHighPass (e.core, slopes, c.highPass.slope != 0, c.highPass.slope, c.highPass.hz, c.fs, e.factor);
    vantrel::designLowPass (e.core, slopes, c.lowPass.slope != 0, c.lowPass.slope, c.lowPass.hz, c.fs, e.factor);
    designStaticEq (engine, c.surgical); // also restarts the smoothers at the new gains
}

// The response the design predicts at the output, on `frequencies`. The whole-EQ response covers
// every quality code but 1 and 2. Those add stages with a linear small-signal response of their
// own, taken from their designed coefficients: on the bands' difference from their input, the
// hysteresis stage in "Musical" (identity element between its pre-emphasis and de-emphasis filters,
// then its trim) or the 2 Hz DC blocker in "Surgical"; and in "Musical" the output saturator, whose
// element is the identity for small signals, leaving outScale·(1 − z⁻¹)/(1 + k − k·z⁻¹).
ComplexResponse predictedResponse (DspEngine& engine, const std::vector<double>& frequencies)
{
    auto& e = engine.mono;
    auto& core = e.core;
    const auto count = static_cast<std::int32_t> (frequencies.size());
    UnitCirclePoints grid;
    computeUnitCirclePoints (grid, frequencies.data(), count, core.bank.coreRate);
    ComplexResponse whole;
    computeEqResponse (core, grid, whole);
    if (! hasSaturationStages (e.quality))
        return whole;

    // The band part alone: the whole response with both filters taken out.
    const auto hpType = core.hpType, lpType = core.lpType;
    core.hpType = highPassNone;
    core.lpType = lowPassNone;
    ComplexResponse bands;
    computeEqResponse (core, grid, bands);
    core.hpType = hpType;
    core.lpType = lpType;

    ComplexResponse difference (frequencies.size(), 1.0), stage;
    const auto& h = core.staticSet.hysteresis;
    if (core.surgical)
    {
        firstOrderResponse (core.staticSet.dcStage.dcBlocker, grid, difference);
    }
    else
    {
        firstOrderResponse (h.preFilter, grid, stage);
        for (std::size_t k = 0; k < stage.size(); ++k)
            difference[k] = 1.0 + h.preGain * stage[k];
        firstOrderResponse (h.postFilter, grid, stage);
        for (std::size_t k = 0; k < stage.size(); ++k)
            difference[k] *= stage[k] * h.outputTrim;
    }

    ComplexResponse out (frequencies.size());
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        const auto filters = whole[k] / bands[k];
        out[k] = filters * (1.0 + difference[k] * (bands[k] - 1.0));
        if (! core.surgical)
        {
            const auto& s = e.saturators[0];
            const auto p = std::polar (1.0, -2.0 * kTestPi * frequencies[k] / e.sampleRate);
            out[k] *= s.outScale * (1.0 - p) / (1.0 + s.k - s.k * p);
        }
    }
    return out;
}

// Gain in dB of the high-pass (or the low-pass) alone at `frequency`: the whole response with the
// other filter taken out, over the band part.
double passFilterGainDb (ChannelCore& core, bool highPass, double frequency)
{
    UnitCirclePoints grid;
    computeUnitCirclePoints (grid, &frequency, 1, core.bank.coreRate);
    const auto hpType = core.hpType, lpType = core.lpType;
    ComplexResponse bands, one;
    core.hpType = highPassNone;
    core.lpType = lowPassNone;
    computeEqResponse (core, grid, bands);
    (highPass ? core.hpType : core.lpType) = highPass ? hpType : lpType;
    computeEqResponse (core, grid, one);
    core.hpType = hpType;
    core.lpType = lpType;
    return 20.0 * std::log10 (std::abs (one[0] / bands[0]));
}

// How far the 2x resampler's stages stray from unity at a base-rate frequency: with A the
// zero-phase amplitude of the designed taps there, the deviation passes A² (interpolated) or A
// (zero-stuffed), and the image at fs − f leaks back with at most (1 − A)·A (the half-band
// symmetry A(f) + A(fs − f) = 1). At factors 4 and 8 the stage that ends at the base rate has 345
// taps, flat to 0.46 of the base rate, and the faster stages see 0.4 of it deep in their passband.
double resamplerStray (const ChannelEngine& e, double frequency)
{
    if (e.factor != 2)
        return 0.0;
    const auto& stage = *e.down2;
    const std::int32_t n = 2 * stage.halfLength - 1; // N taps, centre N/2
    double a = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
        a += stage.taps.data()[i] * std::cos (kTestPi * frequency / e.sampleRate * static_cast<double> (i - n / 2));
    return 2.0 * std::fabs (1.0 - a) + (1.0 - a) * (1.0 - a);
}

// DFT of x at `frequency`, with time measured from sample `origin` (a recursive phasor).
std::complex<double> spectrumAt (const std::vector<double>& x, double frequency, double rate, std::size_t origin)
{
    const double w = 2.0 * kTestPi * frequency / rate;
    const std::complex<double> step = std::polar (1.0, -w);
    std::complex<double> phasor = std::polar (1.0, w * static_cast<double> (origin)), sum;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        sum += x[i] * phasor;
        phasor *= step;
        if ((i & 1023) == 1023)
            phasor /= std::abs (phasor); // keeps the phasor on the unit circle over long spans
    }
    return sum;
}
} // namespace

// The response measured from a rendered impulse against the whole-EQ response of the design,
// below 0.4 of the sample rate: the bands, the wide band's gain and the high-pass and low-pass
// filters of the product's design, in both filter modes.
//
// Tolerance: only the EQ's deviation from flat passes the resamplers (the dry part never does),
// so their error scales with that deviation, whose size is at most 1 + |H| at the frequency and
// at most 3 at its image (no gain in the table exceeds +6 dB). A complex error of
// 0.001·(1 + |H|) (0.017 dB and 0.11° where |H| = 1) covers the stages that are flat at the
// frequency; where the 2x stages of 96 and 192 kHz roll off above 0.2 of the rate, their own
// designed amplitude adds 3·(their stray). The floor of 1e-6 is the end of the one-second
// rendering (the steepest high-passes ring longest); in the stopbands it stands for −120 dB.
TEST (ChannelEngine, StaticResponseMatchesTheDesignedResponse)
{
    const ResponseCase cases[] = {
        // Bands only, the earlier settings.
        { 4, 48000.0, false, { 0, 0.0 }, { 0, 0.0 }, 0.0 },
        { 4, 48000.0, true, { 0, 0.0 }, { 0, 0.0 }, 0.0 },
        { 3, 44100.0, false, { 0, 0.0 }, { 0, 0.0 }, 0.0 },
        { 0, 44100.0, false, { 0, 0.0 }, { 0, 0.0 }, 0.0 },
        { 0, 48000.0, true, { 0, 0.0 }, { 0, 0.0 }, 0.0 },
        { 3, 96000.0, false, { 0, 0.0 }, { 0, 0.0 }, 0.0 },
        { 4, 192000.0, true, { 0, 0.0 }, { 0, 0.0 }, 0.0 },
        // "Eco" runs the high-pass at the base rate and one matched low-pass whatever the slope.
        { 0, 48000.0, false, { 6, 60.0 }, { 12, 9000.0 }, -3.0 },
        { 0, 48000.0, true, { 18, 120.0 }, { 48, 12000.0 }, 4.0 },
        { 0, 96000.0, false, { 48, 150.0 }, { 6, 20000.0 }, 2.0 },
        { 0, 96000.0, true, { 120, 200.0 }, { 120, 15000.0 }, 0.0 },
        // Quality 1 with its saturation and difference stages, small signal.
        { 1, 48000.0, false, { 12, 80.0 }, { 18, 8000.0 }, -2.0 },
        { 1, 48000.0, true, { 24, 100.0 }, { 72, 14000.0 }, 3.0 },
        { 1, 96000.0, false, { 96, 150.0 }, { 24, 25000.0 }, 0.0 },
        { 1, 96000.0, true, { 72, 120.0 }, { 12, 6000.0 }, -4.0 },
        // Quality 3 at the internal rate, every slope of the table once.
        { 3, 48000.0, false, { 6, 40.0 }, { 120, 16000.0 }, 5.0 },
        { 3, 48000.0, true, { 48, 90.0 }, { 6, 5000.0 }, -6.0 },
        { 3, 48000.0, false, { 120, 200.0 }, { 96, 10000.0 }, 0.0 },
        { 3, 96000.0, true, { 18, 50.0 }, { 18, 30000.0 }, 2.5 },
        { 3, 96000.0, false, { 24, 300.0 }, { 48, 3000.0 }, -1.5 },
        { 3, 96000.0, true, { 96, 250.0 }, { 24, 20000.0 }, 1.0 },
        { 3, 96000.0, false, { 72, 100.0 }, { 72, 12000.0 }, 0.0 },
        { 3, 48000.0, true, { 12, 3000.0 }, { 12, 20000.0 }, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("quality " + std::to_string (c.quality) + ", " + std::to_string (c.fs) + " Hz, "
                      + (c.surgical ? "Surgical" : "Musical") + ", HP " + std::to_string (c.highPass.slope) + "/"
                      + std::to_string (c.highPass.hz) + ", LP " + std::to_string (c.lowPass.slope) + "/"
                      + std::to_string (c.lowPass.hz) + ", wide " + std::to_string (c.wideGainDb) + " dB");
        auto engine = makeEngine ({ c.quality, c.fs, false });
        designWholeEq (*engine, c);

        const auto latency = static_cast<std::size_t> (totalLatency (*engine));
        const auto length = static_cast<std::size_t> (c.fs);
        // Quality codes 1 and 2 saturate: an impulse small enough keeps them on their linear part.
        const double amplitude = hasSaturationStages (c.quality) ? 1.0e-3 : 1.0;
        const auto out = render (*engine, impulse (latency + length, amplitude, 0));

        std::vector<double> frequencies;
        for (double f = 30.0; f < 0.4 * c.fs; f *= 1.12)
            frequencies.push_back (f);
        const auto designed = predictedResponse (*engine, frequencies);

        // Each filter is 3.01 dB down at its corner: exactly for the bilinear forms prewarped to it,
        // within 0.15 dB for the matched second-order forms ("Eco" and the 12 dB/oct low-pass).
        for (const bool highPass : { true, false })
        {
            const auto& p = highPass ? c.highPass : c.lowPass;
            if (p.slope == 0)
                continue;
            const bool matched = ! highPass && (c.quality == qualityEco || p.slope == 12);
            EXPECT_NEAR (passFilterGainDb (engine->mono.core, highPass, p.hz), -3.0103, matched ? 0.15 : 1.0e-3)
                << (highPass ? "high-pass" : "low-pass");
        }

        for (std::size_t k = 0; k < frequencies.size(); ++k)
        {
            // The resamplers are linear-phase: part of the response comes before the latency.
            const auto measured = spectrumAt (out, frequencies[k], c.fs, latency) / amplitude;
            const double error = std::abs (measured - designed[k]);
            const double tolerance = 0.001 * (1.0 + std::abs (designed[k]))
                                     + 3.0 * resamplerStray (engine->mono, frequencies[k]) + 1.0e-6;
            EXPECT_LT (error, tolerance)
                << frequencies[k] << " Hz: measured " << 20.0 * std::log10 (std::abs (measured)) << " dB, designed "
                << 20.0 * std::log10 (std::abs (designed[k])) << " dB";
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

namespace
{
// The analyser taps of both engines: the single-signal engine and the two-lane road ("Stereo"),
// fed alike (identical lanes in the two-lane case).
enum class Road { single, twoLane };

std::string roadName (Road r) { return r == Road::single ? "single-signal" : "two-lane"; }

struct TapRun
{
    std::unique_ptr<EngineAnalysis> monoData, stereoData; // what the engines read the analyser through
    std::unique_ptr<DspEngine> engine;
    vantrel::SpectrumAnalyzer* analyzer;
};

// One second of `main` (and `sidechain`) through a fresh engine at 48 kHz whose wide band is at
// −12 dB, so that any tap after the processing would show it.
TapRun runTap (Road road, std::int32_t kind, bool external, bool dynamics, bool scFilter, double mainHz,
               double sidechainHz, bool learning = false)
{
    const double fs = 48000.0;
    TapRun run;
    run.engine = road == Road::single ? makeEngine ({ qualityPreciseMinus, fs, false })
                                      : makeStereoEngine ({ qualityPreciseMinus, fs, false }, channelStereo);
    auto& engine = *run.engine;
    run.monoData = makeEngineAnalysis (fs, 1);
    run.stereoData = makeEngineAnalysis (fs, 2);
    engine.mono.analysis = run.monoData.get();
    engine.stereo.analysis = run.stereoData.get();
    engine.mono.core.bandGains[kWideBand] = 0.25;
    engine.stereo.core.bandGains[kWideBand] = 0.25;
    if (dynamics)
    {
        setBandDynamics (engine, 1, false, 1, 0, 3.0, 2.0, 50.0);
        setBandMode (engine, 1, true, 1, true, false);
    }
    engine.mono.scFilterOn = scFilter;
    engine.stereo.scFilterOn = scFilter;
    engine.externalSidechain = external;
    engine.mono.learning = learning;
    engine.stereo.learning = learning;
    resetDspEngine (engine);

    const std::size_t length = 48000;
    const auto x = sine (length, mainHz, fs, 0.5);
    const auto sc = sine (length, sidechainHz, fs, 0.5);
    if (road == Road::single)
    {
        render (engine, x, 32, {}, {}, &sc, external, kind);
        run.analyzer = &run.monoData->analyzer;
    }
    else
    {
        const Lanes main { x, x }, side { sc, sc };
        renderStereo (engine, main, 32, &side, kind);
        run.analyzer = &run.stereoData->analyzer;
    }
    return run;
}

// The display power of a tone: the sum over the bands within the reach of the Blackman-Harris
// main lobe around it (±4 bins, under ±40 Hz at this rate's frame length).
double tonePower (const vantrel::SpectrumAnalyzer& a, double frequency)
{
    double sum = 0.0;
    for (int b = 0; b < a.bandCount(); ++b)
        if (std::fabs (a.bandFrequencies()[b] - frequency) < 40.0)
            sum += a.outputPower[static_cast<std::size_t> (b)];
    return sum;
}

// The power gain of the factory sidechain filter at the base rate, from its designed sections
// (three first-order high-passes in parallel).
template <typename Sections>
double sidechainFilterPowerGain (const Sections& sections, double frequency, double fs)
{
    UnitCirclePoints grid;
    computeUnitCirclePoints (grid, &frequency, 1, fs);
    std::complex<double> sum;
    for (const auto& s : sections)
    {
        ComplexResponse r;
        firstOrderResponse (s, grid, r);
        sum += r[0];
    }
    return std::norm (sum);
}
} // namespace

// Each analyser kind shows the signal it names, at its frequency: "In" and "Out" the unprocessed
// input (the wide band's −12 dB never shows), "In" through the factory sidechain filter once some
// band has dynamics, "SC" the external sidechain when there is one (else the input), filtered
// whenever the filter is on ("Int SC"); "Off" shows nothing. Tones at 150 Hz (input) and 90 Hz
// (sidechain), where the filter takes 4 and 7 dB off, keep the filtered and unfiltered apart.
TEST (ChannelEngine, AnalyzerShowsTheSignalItsKindNames)
{
    enum Source { none, input, sidechain };
    struct Case
    {
        const char* name;
        std::int32_t kind;
        bool external, dynamics, scFilter;
        Source source;
        bool filtered;
    };
    const Case cases[] = {
        { "In, static", analyzerInput, false, false, true, input, false },
        { "In, dynamic, Int SC", analyzerInput, false, true, true, input, true },
        { "In, dynamic, filter off", analyzerInput, false, true, false, input, false },
        { "In, dynamic, external sidechain", analyzerInput, true, true, false, input, false },
        { "Out", analyzerOutput, false, true, true, input, false },
        { "Out, external sidechain", analyzerOutput, true, false, false, input, false },
        { "SC, internal, Int SC", analyzerSidechain, false, false, true, input, true },
        { "SC, internal, filter off", analyzerSidechain, false, true, false, input, false },
        { "SC, external", analyzerSidechain, true, true, false, sidechain, false },
        { "SC, external, filter on", analyzerSidechain, true, false, true, sidechain, true },
        { "Off", analyzerOff, true, true, true, none, false },
    };
    const double fs = 48000.0, inputHz = 200.0, sidechainHz = 60.0;
    for (const auto road : { Road::single, Road::twoLane })
    {
        // Unfiltered references: each tone alone on the input tap of a static engine.
        const auto inputReference = runTap (road, analyzerInput, false, false, false, inputHz, sidechainHz);
        const auto sidechainReference = runTap (road, analyzerInput, false, false, false, sidechainHz, inputHz);
        const double references[] = { 0.0, tonePower (*inputReference.analyzer, inputHz),
                                      tonePower (*sidechainReference.analyzer, sidechainHz) };
        ASSERT_GT (references[input], 0.0);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (roadName (road) + ", " + c.name);
            const auto run = runTap (road, c.kind, c.external, c.dynamics, c.scFilter, inputHz, sidechainHz);
            const auto& a = *run.analyzer;
            const double powers[] = { 0.0, tonePower (a, inputHz), tonePower (a, sidechainHz) };
            if (c.source == none)
            {
                for (const double p : a.outputPower)
                    ASSERT_EQ (p, 0.0);
                continue;
            }
            const Source other = c.source == input ? sidechain : input;
            const double frequency = c.source == input ? inputHz : sidechainHz;

            // The strongest band lies at the tone, and the other source stays 60 dB below it.
            const auto peak = std::max_element (a.outputPower.begin(), a.outputPower.end()) - a.outputPower.begin();
            EXPECT_NEAR (std::log2 (a.bandFrequencies()[peak] / frequency), 0.0, 0.05);
            EXPECT_LT (powers[other], 1.0e-4 * powers[c.source]) << powers[other] / powers[c.source];

            double expected = references[c.source];
            if (c.filtered)
                expected *= road == Road::single ? sidechainFilterPowerGain (run.engine->mono.baseScHighPasses, frequency, fs)
                                                 : sidechainFilterPowerGain (run.engine->stereo.baseScHighPasses, frequency, fs);
            EXPECT_NEAR (10.0 * std::log10 (powers[c.source] / expected), 0.0, 0.2);
        }
    }
}

// While learning is on, every completed analyser frame is added into the sums (both lanes' frames
// on the two-lane road), whatever the analyser kind. A tone on an even bin k of the frame keeps its
// phase from one frame to the next (the frames are half a frame apart), so every frame is the same
// and bin k of the sums is the frame count times that of one frame; with learning off nothing is
// added.
TEST (ChannelEngine, LearningSumsTheFramesWhileOn)
{
    const double fs = 48000.0;
    for (const auto road : { Road::single, Road::twoLane })
        for (const bool learning : { true, false })
        {
            SCOPED_TRACE (roadName (road) + (learning ? ", learning" : ", not learning"));
            // The frame length is fixed by the rate; a bin-centred tone needs it first.
            const auto probe = runTap (road, analyzerOff, false, false, false, 1000.0, 90.0);
            const int n = probe.analyzer->frameLength();
            ASSERT_GT (n, 0);
            const int bin = 2 * static_cast<int> (std::lround (500.0 * n / fs)); // even, near 1 kHz
            const double hz = bin * fs / n;

            const auto run = runTap (road, analyzerOff, false, false, false, hz, 90.0, learning);
            const auto& sums = road == Road::single ? run.monoData->learnAccumulator : run.stereoData->learnAccumulator;
            const std::int32_t frames = road == Road::single ? run.engine->mono.learnFrameCount : run.engine->stereo.learnFrameCount;
            const bool fed = road == Road::single ? run.engine->mono.learnFed.load() : run.engine->stereo.learnFed.load();
            if (! learning)
            {
                EXPECT_EQ (frames, 0);
                EXPECT_FALSE (fed);
                for (const float v : sums)
                    ASSERT_EQ (v, 0.0f);
                continue;
            }
            EXPECT_TRUE (fed);
            // The first frame completes after n samples, then one every n/2.
            const int rendered = 48000;
            EXPECT_EQ (frames, (rendered - n) / (n / 2) + 1);

            const std::size_t lanes = road == Road::single ? 1 : 2;
            ASSERT_EQ (sums.size(), lanes * static_cast<std::size_t> (n));
            for (std::size_t lane = 0; lane < lanes; ++lane)
            {
                const float* sum = sums.data() + lane * static_cast<std::size_t> (n);
                const auto& frame = lane == 0 ? run.analyzer->frameL : run.analyzer->frameR;
                // The sums hold bin powers (imaginary slots stay 0): a steady tone adds its power once per frame.
                const double one = (double) frame[2 * bin] * frame[2 * bin] + (double) frame[2 * bin + 1] * frame[2 * bin + 1];
                const double total = sum[2 * bin];
                ASSERT_GT (one, 0.0);
                EXPECT_EQ (sum[2 * bin + 1], 0.0f);
                EXPECT_NEAR (total / (frames * one), 1.0, 0.01);
                // Outside the window's main lobe (±4 bins) the sums stay at the sidelobe level.
                for (int k = 1; k < n / 2; ++k)
                {
                    if (std::abs (k - bin) > 3)
                    {
                        ASSERT_LT (sum[2 * k], 1.0e-6 * total) << k;
                    }
                }
            }
        }
}
