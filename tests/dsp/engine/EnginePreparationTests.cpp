// Preparation for a rate and quality code: oversampling factors, resampler delays, the reference
// latency and its compensation, window and alignment lengths, the rate-dependent designs, and the
// reset's cleared and primed states.
#include "dsp/engine/EnginePreparation.h"

#include "dsp/engine/BandModes.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/HalfBand.h"
#include "tests/support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <new>

using namespace vantrel::dsp;

namespace engine_preparation_tests
{
namespace
{

constexpr double kPi = 3.141592653589793;

std::unique_ptr<DspEngine> makeEngine()
{
    auto engine = std::make_unique<DspEngine>();
    constructDspEngine (*engine);
    return engine;
}

// The order matters. The quality fields are plain data, and the factor and filters derived from
// them are worked out in setEngineSampleRate, so they must be written first. The reset comes last
// because it primes the smoothers from the coefficients just designed.
void prepare (DspEngine& e, double fs, std::int32_t quality)
{
    e.stereo.quality = quality;
    e.mono.quality = quality;
    setEngineSampleRate (e, fs);
    resetDspEngine (e);
}

// Response at fn, the frequency divided by the rate, so 0 is DC and 0.5 is Nyquist. The sections
// add their feedback terms, y = b0·x + … + a1·y1 + a2·y2, which is why a1 and a2 are subtracted in
// the denominator here. a0 is taken as 1.
std::complex<double> biquadAt (double b0, double b1, double b2, double a1, double a2, double fn)
{
    const auto z = std::polar (1.0, -2.0 * kPi * fn);
    return (b0 + b1 * z + b2 * z * z) / (1.0 - a1 * z - a2 * z * z);
}

template <typename S>
double biquadGainDb (const S& s, double fn)
{
    return 20.0 * std::log10 (std::abs (biquadAt (s.b0, s.b1, s.b2, s.a1, s.a2, fn)));
}

// Returns a linear gain, not decibels, so a −3 dB point is compared with sqrt(0.5). The feedback
// sign is the same as in biquadAt.
template <typename S>
double onePoleGain (const S& s, double fn)
{
    const auto z = std::polar (1.0, -2.0 * kPi * fn);
    return std::abs ((s.b0 + s.b1 * z) / (1.0 - s.a1 * z));
}

// resamplerDelay, reference, lookaheadPart and compensation count samples at the host rate;
// internalLatency counts samples at the oversampled core rate.
struct LatencyCase
{
    double fs;
    std::int32_t quality;
    std::int32_t factor;
    std::int32_t resamplerDelay;
    // The resampler delay of the highest factor this rate can use: 187 up to 48 kHz, 31 up to 96
    // kHz and 11 at 192 kHz. It is the same for each quality at one rate.
    std::int32_t reference;
    // The lookahead part times the factor: at 44.1 kHz with factor 8 that is 23 × 8 = 184.
    std::int32_t internalLatency;
    // True where the detector window is shorter than internalLatency and a further line has to
    // fill the gap. At 44.1 kHz with factor 2 the window is 0.5 ms of 88200 Hz, 44.1 rounded up to
    // 45, against a latency of 46. At 48 kHz both are 48, so none is needed.
    bool alignment;
    // 0.5 ms at the host rate, rounded up to a whole sample: 22.05 becomes 23 at 44.1 kHz, and 48
    // kHz gives exactly 24.
    std::int32_t lookaheadPart;
    // What is left of the reference after the resampler's own delay, for instance 187 − 171 = 16.
    std::int32_t compensation;
};

// Every rate band × every quality code (2 behaves as 4, 3 as 1, unknown codes as 4).
const LatencyCase kLatencyCases[] = {
    { 44100, 0, 2, 171, 187, 46, true, 23, 16 },
    { 44100, 1, 4, 184, 187, 92, true, 23, 3 },
    { 44100, 2, 8, 187, 187, 184, true, 23, 0 },
    { 44100, 3, 4, 184, 187, 92, true, 23, 3 },
    { 44100, 4, 8, 187, 187, 184, true, 23, 0 },
    { 44100, 9, 8, 187, 187, 184, true, 23, 0 },
    { 48000, 0, 2, 171, 187, 48, false, 24, 16 },
    { 48000, 1, 4, 184, 187, 96, false, 24, 3 },
    { 48000, 4, 8, 187, 187, 192, false, 24, 0 },
    { 88200, 0, 1, 0, 31, 45, false, 45, 31 },
    { 88200, 1, 2, 25, 31, 90, true, 45, 6 },
    { 88200, 3, 2, 25, 31, 90, true, 45, 6 },
    { 88200, 4, 4, 31, 31, 180, true, 45, 0 },
    { 96000, 0, 1, 0, 31, 48, false, 48, 31 },
    { 96000, 1, 2, 25, 31, 96, false, 48, 6 },
    { 96000, 2, 4, 31, 31, 192, false, 48, 0 },
    { 96000, 4, 4, 31, 31, 192, false, 48, 0 },
    { 192000, 0, 1, 0, 11, 96, false, 96, 11 },
    { 192000, 1, 1, 0, 11, 96, false, 96, 11 },
    { 192000, 4, 2, 11, 11, 192, false, 96, 0 },
};

template <typename T>
void expectLatency (const EngineT<T>& e, const LatencyCase& c)
{
    EXPECT_EQ (e.factor, c.factor);
    EXPECT_EQ (e.factor, oversamplingFactorFor (c.quality, c.fs));
    EXPECT_EQ (resamplerDelay (e), c.resamplerDelay);
    EXPECT_EQ (e.referenceLatency, c.reference);
    EXPECT_EQ (e.internalLatency, c.internalLatency);
    EXPECT_EQ (e.internalLatencyLine.length, static_cast<std::uint32_t> (c.internalLatency));
    EXPECT_EQ (e.alignmentOn, c.alignment);
    if (c.alignment)
    {
        // The window delays by its own length and the alignment line adds the rest, so the two
        // together must give the internal latency exactly.
        EXPECT_EQ (e.alignmentLine.length + e.core.bank.ownDetectors[kWideBand].windowLength,
                   static_cast<std::uint32_t> (c.internalLatency));
    }
    EXPECT_EQ (lookaheadPart (e), c.lookaheadPart);
    // The dry line waits for the resampler and the lookahead together, so the dry signal comes out
    // in step with the processed one. The sidechain's dry line has to match it.
    EXPECT_EQ (e.dryMain.length, static_cast<std::uint32_t> (c.resamplerDelay + c.lookaheadPart));
    EXPECT_EQ (e.drySidechain.length, e.dryMain.length);
    EXPECT_EQ (e.core.bank.coreRate, c.fs * c.factor);
}

} // namespace

TEST (EnginePreparation, LatencyTermsForEveryRateAndQuality)
{
    // One engine goes through every case, so the lines have to shrink as well as grow and nothing
    // may linger from the previous rate or quality.
    auto engine = makeEngine();
    for (const auto& c : kLatencyCases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, quality " << c.quality);
        prepare (*engine, c.fs, c.quality);
        {
            SCOPED_TRACE ("stereo");
            expectLatency (engine->stereo, c);
        }
        {
            SCOPED_TRACE ("mono");
            expectLatency (engine->mono, c);
        }
        // Fixed latency is on by default, so the host sees the reference plus the lookahead part
        // whatever the quality; the faster codes are padded to it.
        EXPECT_EQ (totalLatency (*engine), c.reference + c.lookaheadPart);
        EXPECT_EQ (engine->totalLatencyLine.length, static_cast<std::uint32_t> (c.reference + c.lookaheadPart));
        EXPECT_EQ (engine->compensation.length, static_cast<std::uint32_t> (c.compensation));
        EXPECT_EQ (engine->compensationPairs.length, static_cast<std::uint32_t> (c.compensation));
    }
}

TEST (EnginePreparation, ExactlyFortyEightKilohertzTakesTheFirstColumn)
{
    auto engine = makeEngine();
    prepare (*engine, 48000.0, qualityInsaneMinus);
    EXPECT_EQ (engine->mono.factor, 8);
    // nextafter gives the smallest double above 48000, which pins the limit as inclusive: 48000
    // itself still gets factor 8, the very next value 4. The same is done at 96000 below.
    prepare (*engine, std::nextafter (48000.0, 1e9), qualityInsaneMinus);
    EXPECT_EQ (engine->mono.factor, 4);
    prepare (*engine, 96000.0, qualityEco);
    EXPECT_EQ (engine->mono.factor, 1);
    prepare (*engine, 96000.0, qualityPrecise);
    EXPECT_EQ (engine->mono.factor, 2);
    prepare (*engine, std::nextafter (96000.0, 1e9), qualityPrecise);
    EXPECT_EQ (engine->mono.factor, 1);
}

TEST (EnginePreparation, ActiveStagesFollowTheFactor)
{
    auto engine = makeEngine();
    auto& e = engine->mono;
    prepare (*engine, 44100.0, qualityInsane);
    // Factor 8 is a 2x and a 4x stage in series, so both pointers matter here: the 345-tap filter
    // does the doubling next to the host rate, and the shorter 51- and 23-tap pair does the rest.
    EXPECT_EQ (e.down2, &e.resampler2x345.down);
    EXPECT_EQ (e.down4, &e.resampler4x51.down);
    EXPECT_EQ (e.up4Sidechain, &e.resampler4x51.upSidechain);
    prepare (*engine, 44100.0, qualityPrecise);
    EXPECT_EQ (e.up4Main, &e.resampler4x345.upMain);
    // Higher host rates use shorter filters for the same doubling, 51 taps at 96 kHz and 23 at 192
    // kHz.
    prepare (*engine, 96000.0, qualityPreciseMinus);
    EXPECT_EQ (e.up2Main, &e.resampler2x51.upMain);
    prepare (*engine, 192000.0, qualityInsane);
    EXPECT_EQ (e.up2Sidechain, &e.resampler2x23.upSidechain);
}

TEST (EnginePreparation, WithoutLookaheadTheHostSeesTheReferenceOnly)
{
    auto engine = makeEngine();
    // Cleared before prepare, because the line lengths are settled there. With the flag off the 23
    // lookahead samples drop out and the total falls from 210 to 187, yet it stays 187 for each
    // quality since the padding to the reference remains.
    engine->mono.core.fixedLatency = false;
    engine->stereo.core.fixedLatency = false;
    for (const std::int32_t q : { 0, 1, 4 })
    {
        prepare (*engine, 44100.0, q);
        EXPECT_EQ (lookaheadPart (engine->stereo), 0);
        EXPECT_EQ (totalLatency (*engine), 187);
        EXPECT_EQ (engine->stereo.dryMain.length, static_cast<std::uint32_t> (resamplerDelay (engine->stereo)));
    }
}

TEST (EnginePreparation, UnusableRatesFallBackSafely)
{
    EXPECT_EQ (sanitisedEngineSampleRate (std::nan ("")), 44100.0);
    EXPECT_EQ (sanitisedEngineSampleRate (0.0), 44100.0);
    EXPECT_EQ (sanitisedEngineSampleRate (-48000.0), 44100.0);
    EXPECT_EQ (sanitisedEngineSampleRate (std::numeric_limits<double>::infinity()), 44100.0);
    // A finite rate that is too high is limited to the maximum, whereas NaN, zero, negative and
    // infinite rates are replaced by 44100.
    EXPECT_EQ (sanitisedEngineSampleRate (1e9), kMaximumEngineSampleRate);
    EXPECT_EQ (sanitisedEngineSampleRate (96000.0), 96000.0);

    auto engine = makeEngine();
    prepare (*engine, std::nan (""), qualityInsaneMinus);
    EXPECT_EQ (engine->mono.sampleRate, 44100.0);
    // 187 samples of reference plus 23 of lookahead, the same total as for a genuine 44100 Hz.
    EXPECT_EQ (totalLatency (*engine), 210);
}

TEST (EnginePreparation, DetectorFiltersAndWindows)
{
    auto engine = makeEngine();
    prepare (*engine, 44100.0, qualityInsaneMinus);
    // The core rate, 44100 × 8; the detectors run oversampled, so their cutoffs are taken relative
    // to this and not to the host rate.
    const double rate = 352800.0;
    const auto& d = engine->mono.core.bank.wideLinkedDetectors[2];

    // Third-order Bessel low-pass: unity at DC, −3 dB at 7440.48 Hz.
    auto besselAt = [&d] (double fn)
    {
        const auto& s = d.smoothingLowPass;
        const auto z = std::polar (1.0, -2.0 * kPi * fn);
        return std::abs ((s.b0 + s.b1 * z + s.b2 * z * z + s.b3 * z * z * z)
                         / (1.0 - s.a1 * z - s.a2 * z * z - s.a3 * z * z * z));
    };
    EXPECT_NEAR (besselAt (0.0), 1.0, 1e-12);
    EXPECT_NEAR (20.0 * std::log10 (besselAt (kDetectorSmoothingHz / rate)), -3.0103, 0.01);

    // One-poles: unity at DC and −3 dB at their cutoffs.
    EXPECT_NEAR (onePoleGain (d.fastSection, 0.0), 1.0, 1e-12);
    EXPECT_NEAR (onePoleGain (d.fastSection, kDetectorFastHz / rate), std::sqrt (0.5), 1e-9);
    EXPECT_NEAR (onePoleGain (d.slowSection, kDetectorSlowHz / rate), std::sqrt (0.5), 1e-9);
    EXPECT_EQ (d.fastRate, kDetectorFastHz / rate);
    EXPECT_NEAR (biquadGainDb (d.windowSmoother, 0.0), 0.0, 1e-9);

    // The window ring: 0.5 ms, its maxima per run of 8, the tail never picked.
    EXPECT_EQ (d.windowLength, 177u);
    // 177 slots take 23 runs of 8, which is 184 slots. The last 7, indices 177 to 183, belong to
    // no sample and hold the lowest double, so a maximum over the last run cannot come from them.
    EXPECT_EQ (d.windowBlockCount, 23u);
    EXPECT_EQ (d.windowBuffer[177], std::numeric_limits<double>::lowest());
    EXPECT_EQ (d.windowBuffer[183], std::numeric_limits<double>::lowest());
    // The last run still has one real slot, index 176. Its zero beats the lowest-double filler, so
    // the run's maximum is 0.
    EXPECT_EQ (d.windowMaxima[22], 0.0);
    EXPECT_EQ (engine->mono.core.bank.lookaheadLine.length, 177u);

    // The factory sidechain filter: three high-passes weighted 10/13, 2/13 and 1/13.
    const auto& sc = engine->mono.core.bank.scHighPasses;
    // A first-order high-pass reaches its full gain at Nyquist, so the gain there is the filter's
    // weight and the three must add up to 1.
    double nyquistSum = 0.0;
    for (const auto& s : sc)
        nyquistSum += onePoleGain (s, 0.5);
    EXPECT_NEAR (nyquistSum, 1.0, 1e-9);
    EXPECT_NEAR (onePoleGain (sc[0], 0.0), 0.0, 1e-12);

    // Meters and smoothers at their rates.
    const auto& m = engine->mono.core.bank.detectorMeters[6];
    EXPECT_NEAR ((m.b0 + m.b1) / (1.0 - m.a1), 1.0, 1e-12);
    // The display smoother adds c0 times the new value, c1 times the last input and c2 times its
    // own last output. A constant input is reproduced exactly only if (c0 + c1) / (1 − c2) is 1.
    EXPECT_NEAR ((m.c0 + m.c1) / (1.0 - m.c2), 1.0, 1e-9);
    // The gain smoothers step once per 32 core samples, so their 20 Hz cutoff is relative to
    // 352800 / 32 = 11025 Hz.
    EXPECT_NEAR (onePoleGain (engine->mono.core.gainSmoothers[0], 20.0 / (rate / 32.0)), std::sqrt (0.5), 1e-9);
}

TEST (EnginePreparation, DifferenceStageTrimDependsOnTheExactInternalRate)
{
    struct Case { double fs; std::int32_t quality; double trimDb; double preGain; };
    const Case cases[] = {
        { 44100, qualityEco, 0.43, 2000.0 },      // 88200 internal
        { 44100, qualityInsane, 0.1, 2000.0 },    // 352800
        { 48000, qualityEco, 0.325, 2000.0 },     // 96000
        { 88200, qualityEco, 0.43, 2000.0 },      // factor 1: 88200
        { 192000, qualityPrecise, 0.1, 2000.0 },  // 192000
    };
    auto engine = makeEngine();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, quality " << c.quality);
        prepare (*engine, c.fs, c.quality);
        const auto& h = engine->stereo.core.staticSet.hysteresis;
        // 0.11512925464970229 is ln(10) / 20, so this turns decibels into a linear factor: 0.43 dB
        // is about 1.051.
        EXPECT_DOUBLE_EQ (h.outputTrim, std::exp (0.11512925464970229 * c.trimDb));
        EXPECT_EQ (h.preGain, c.preGain);
        EXPECT_EQ (engine->stereo.core.staticSet.qualityCode, c.quality);
        EXPECT_EQ (engine->stereo.core.qualityCode, c.quality);
        // Only the eco quality carries the oversampling factor here: 2 at 44.1 kHz, and 1 at 88.2
        // kHz where eco does not oversample. The other qualities keep 1.
        EXPECT_EQ (engine->stereo.core.hpRateRatio, c.quality == qualityEco ? engine->stereo.factor : 1.0);
    }

    // At 48 kHz or below the post-filter moves down and the pre-gain halves.
    ChannelCore core;
    // The cases above have core rates of 88.2 kHz and more, so the low-rate branch is reached
    // through a bare core designed directly at 44.1 kHz.
    initChannelCore (core);
    designChannelEngineFilters (core, 1, 44100.0, 1.0);
    EXPECT_EQ (core.staticSet.hysteresis.preGain, 1000.0);
    EXPECT_NEAR (onePoleGain (core.staticSet.hysteresis.postFilter, 5500.0 / 44100.0), std::sqrt (0.5), 1e-9);
}

TEST (EnginePreparation, BaseRateDesigns)
{
    auto engine = makeEngine();
    prepare (*engine, 48000.0, qualityPrecise);
    const auto& e = engine->mono;
    // These designs use the host rate although this quality runs the core at 192 kHz; dividing the
    // cutoffs by the core rate would put each of them a factor of 4 off.
    const double fs = 48000.0;

    const auto& meter = e.inputMeter;
    // (Cutoffs this far below the rate leave the DC gain a little off unity in double precision.)
    EXPECT_NEAR (biquadGainDb (meter.finalSmoother, 0.0), 0.0, 1e-4);
    EXPECT_NEAR (biquadGainDb (meter.powerSmoother, 0.0), 0.0, 1e-9);
    EXPECT_NEAR (biquadGainDb (meter.powerSmoother, 20.0 / fs), -3.0103, 0.001);
    EXPECT_NEAR (biquadGainDb (meter.shelf, 0.0), 0.0, 1e-9);
    EXPECT_NEAR (biquadGainDb (meter.shelf, 0.4), 4.0, 0.05);
    EXPECT_NEAR (biquadGainDb (meter.highPass, 0.5), 0.0, 1e-9);
    EXPECT_NEAR (biquadGainDb (meter.highPass, 45.0 / fs), -6.0206, 0.001); // Q 0.5: both poles real

    // The ratio smoother: two coincident poles at 1/3 Hz.
    EXPECT_NEAR (biquadGainDb (e.ratioSmoother, 0.0), 0.0, 1e-5);
    // Each of the two poles is 3.01 dB down at its corner, so together they give −6.02 dB there
    // rather than the usual −3.
    EXPECT_NEAR (biquadGainDb (e.ratioSmoother, (1.0 / 3.0) / fs), -6.0206, 0.001);

    for (const auto& s : e.saturators)
    {
        // The bilinear transform with the 5 Hz corner prewarped through the tangent. outScale is
        // tied to the same k, so a change to one has to reach the other.
        EXPECT_DOUBLE_EQ (s.k, 0.5 / std::tan (kPi * 5.0 / fs));
        EXPECT_DOUBLE_EQ (s.outScale, s.k + 0.5);
    }
    for (const auto& grid : e.curveGrids)
    {
        // Both entries must be marked, otherwise curves worked out for an earlier rate could be
        // taken as current.
        EXPECT_TRUE (grid.stale[0]);
        EXPECT_TRUE (grid.stale[1]);
    }

    // The analyser's display grid at the internal rate, whether or not analyser data exists.
    EXPECT_EQ (e.analyzerPoints.points.size(), static_cast<std::size_t> (vantrel::analysis::kDisplayBandCount));
    EXPECT_EQ (e.analysis, nullptr);
}

TEST (EnginePreparation, ResetClearsStatesAndPrimesSmoothers)
{
    auto engine = makeEngine();
    prepare (*engine, 44100.0, qualityInsaneMinus);
    auto& e = engine->mono;
    auto& core = e.core;
    const auto analysis = makeEngineAnalysis (44100.0, 1);
    // The engine gets only a plain pointer; the analyser data stays owned by the local variable,
    // which must outlive its use by the engine.
    e.analysis = analysis.get();
    analysis->analyzer.newFrameReady() = true;

    // Dirty the running state.
    core.staticSet.sectionsA[0].y1 = 0.5;
    core.bank.ownDetectors[1].gainState = 0.3;
    core.bank.ownDetectors[1].windowBuffer[5] = 2.0;
    core.bank.ownDetectors[1].windowIndex = 9;
    core.hpCascade.sections[0].x2 = 1.0;
    core.bandGains[3] = 2.0;
    core.autoGainFactor = 0.8;
    e.dryMain.buffer[0] = 1.0;
    e.dryMain.index = 4;
    double block[32];
    for (double& v : block)
        v = 1.0;
    double up[64];
    // Running samples through moves the stage's work position off its start, so the check for
    // halfLength after the reset means something.
    upsample2x (*e.up2Main, block, up, 32);
    upsample2x (e.resampler2x51.upMain, block, up, 5); // not active
    e.resamplerState = 0.7;
    e.loudnessRatio = 0.5;
    e.bypassRamp = 1600;
    engine->compensation.index = 0;

    resetDspEngine (*engine);

    EXPECT_EQ (core.staticSet.sectionsA[0].y1, 0.0);
    EXPECT_EQ (core.bank.ownDetectors[1].gainState, 1.0);
    EXPECT_EQ (core.bank.ownDetectors[1].windowBuffer[5], 0.0);
    EXPECT_EQ (core.bank.ownDetectors[1].windowIndex, 0u);
    // Clearing the ring must spare the filler past slot 176: zeros there could win the last run's
    // maximum when the real sample is negative.
    EXPECT_EQ (core.bank.ownDetectors[1].windowBuffer[177], std::numeric_limits<double>::lowest());
    const auto& follower = core.bank.ownDetectors[1].followerA;
    // The follower is primed for a gain of 1, meaning no change, with y1 at the output it would
    // settle to. Cleared to 0 instead, it would begin with a fade-in from silence.
    EXPECT_EQ (follower.x1, 1.0);
    EXPECT_EQ (follower.y1, (follower.b0 + follower.b1) / (1.0 - follower.a1));
    EXPECT_EQ (core.hpCascade.sections[0].x2, 0.0);

    const auto& g = core.gainSmoothers[3];
    // The reset keeps the band gain of 2 and starts the smoother on it, so playback does not begin
    // with a glide up from another gain.
    EXPECT_EQ (g.x1, 2.0);
    EXPECT_NEAR (g.y1, 2.0, 1e-12);
    EXPECT_EQ (core.autoGainSmoother.x1, 0.8);
    // With auto gain off the stored factor 0.8 is ignored and the smoother starts at 1; the second
    // reset is needed because priming happens only there.
    core.autoGainOn = false;
    resetDspEngine (*engine);
    EXPECT_EQ (core.autoGainSmoother.x1, 1.0);

    const auto& meter = core.bank.detectorMeters[0];
    EXPECT_EQ (meter.lastDb, -200.0);
    EXPECT_EQ (meter.held, -200.0);
    // Only near −200, because value is the smoother's own settled output and its DC gain is not
    // exactly 1 in double precision, whereas lastDb and held are set directly.
    EXPECT_NEAR (meter.value, -200.0, 1e-6);
    EXPECT_EQ (core.bank.envelopeStates[0].x1.left, 1.0);

    EXPECT_EQ (e.dryMain.buffer[0], 0.0);
    EXPECT_EQ (e.dryMain.index, 0u);
    EXPECT_EQ (e.up2Main->workPosition, e.up2Main->halfLength);
    EXPECT_NE (e.resampler2x51.upMain.workPosition, e.resampler2x51.upMain.halfLength); // inactive: kept
    EXPECT_EQ (e.resamplerState, 0.0);
    EXPECT_EQ (e.loudnessRatio, 1.0);
    EXPECT_EQ (e.bypassRamp, 0);
    EXPECT_EQ (e.ratioSmoother.x1, 1.0);
    EXPECT_EQ (e.ratioSmoother.x2, 1.0);
    EXPECT_EQ (e.ratioSmoother.y1, (e.ratioSmoother.b0 + e.ratioSmoother.b1 + e.ratioSmoother.b2)
                                       / (1.0 - e.ratioSmoother.a1 - e.ratioSmoother.a2));
    EXPECT_NEAR (e.ratioSmoother.y1, 1.0, 1e-6);
    EXPECT_FALSE (analysis->analyzer.newFrameReady());

    // After a reset, silence through the active stages stays silence.
    double zeros[32] = {};
    // up still holds the earlier upsampled ones, so zeros throughout show both that the stage's
    // history was cleared and that it wrote the whole block.
    upsample2x (*e.up2Main, zeros, up, 32);
    for (double v : up)
        EXPECT_EQ (v, 0.0);
}

// Room left (kilobytes) when the analyser's data is made at 48 kHz: short of memory it throws, and
// never comes out inert, which would leave the spectrum and learning off without a word; with
// ample room it is made.
constexpr int kAmpleRoomKilobytes = 65536;

class EngineAnalysisShortOfMemoryTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (vantrel::test::kAddressSpaceIsShadowed)
            GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
        // The threadsafe style starts the test binary afresh for the child process, so memory that
        // earlier tests left free on the heap does not add to the room being measured.
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }
};

TEST_P (EngineAnalysisShortOfMemoryTest, AnAnalyserThatDoesNotFitThrowsAndIsNeverMadeInert)
{
    // With less than the ample room either outcome passes, a complete analyser or std::bad_alloc.
    // With ample room only the complete one does.
    const bool mustFit = GetParam() >= kAmpleRoomKilobytes;
    // The statement runs in a child process, so the address-space limit ends with it and cannot
    // reach the tests that follow.
    EXPECT_EXIT (
        {
            vantrel::test::limitAddressSpace (std::size_t (GetParam()) << 10);
            int code = 0;
            try
            {
                const auto data = makeEngineAnalysis (48000.0, 2);
                // Exit code 2 means that the call returned but left the analyser unprepared or
                // without its accumulator, which fails at each size; code 1 is a throw despite
                // ample room.
                code = data->analyzer.isPrepared() && ! data->learnAccumulator.empty() ? 0 : 2;
            }
            catch (const std::bad_alloc&)
            {
                code = mustFit ? 1 : 0;
            }
            std::_Exit (code);
        },
        ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (HeadroomKilobytes, EngineAnalysisShortOfMemoryTest,
                          ::testing::Values (0, 512, 1024, kAmpleRoomKilobytes));
} // namespace engine_preparation_tests
