// The band dynamics through the whole single-signal engine: a signal above (or below) the
// threshold is changed by the gain curve's amount in steady state, and a level step is followed
// with the set attack and release times.
// The wide band runs at 192 kHz in quality "Precise-" (no oversampling) and hears a square wave,
// whose power is constant, so the detected level is exactly the amplitude (times the detector's
// fixed +3 dB and level normalisation) and the gain can be read sample by sample as output over
// input.
// The parametric bands run at 48 kHz, oversampled, and hear a sine at the band's frequency through
// their own detector bell; the gain is read as the output's amplitude at that frequency.
#include "ChannelEngineTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "dsp/design/GainCurves.h"
#include "dsp/base/SectionResponse.h"
#include "dsp/engine/DynamicsDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

namespace
{
constexpr double kFs = 192000.0;
const double kDetectorBoost = std::exp (3.0 * 0.1151292546497023);

double dbOf (double g) { return 20.0 * std::log10 (g); }
double gainOfDb (double db) { return std::pow (10.0, db / 20.0); }

std::vector<double> squareWave (const std::vector<double>& amplitudes)
{
    std::vector<double> x (amplitudes.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = ((i / 48) % 2 == 0 ? 1.0 : -1.0) * amplitudes[i];
    return x;
}

struct WideDynamics
{
    std::int32_t direction;
    double ratio;
    double attackMs = 5.0;
    double releaseMs = 50.0;
};

std::unique_ptr<DspEngine> makeDynamicEngine (const WideDynamics& d, double thresholdDb)
{
    auto engine = makeEngine ({ qualityPreciseMinus, kFs, true });
    EXPECT_EQ (engine->mono.factor, 1);
    setBandDynamics (*engine, kWideBand, false, 0, d.direction, d.ratio, d.attackMs, d.releaseMs);
    engine->mono.core.bank.thresholds[kWideBand] = gainOfDb (thresholdDb);
    engine->mono.core.bank.invThresholds[kWideBand] = 1.0 / gainOfDb (thresholdDb);
    setBandMode (*engine, kWideBand, true, 1, false, false);
    resetDspEngine (*engine);
    return engine;
}

// Gain at output sample i: output over the input it came from.
double gainAt (const std::vector<double>& in, const std::vector<double>& out, std::size_t latency, std::size_t i)
{
    return out[i] / in[i - latency];
}

constexpr double kBandRate = 48000.0;

// A parametric band: a bell at 0 dB whose detector bell sits at the band frequency.
struct BandDynamics
{
    std::int32_t band;
    double frequency, q;
    std::int32_t direction;
    double ratio;
    std::int32_t quality;
    double attackMs = 5.0;
    double releaseMs = 50.0;
};

std::unique_ptr<DspEngine> makeBandEngine (const BandDynamics& d, double thresholdDb)
{
    auto engine = makeEngine ({ d.quality, kBandRate, false });
    EXPECT_GT (engine->mono.factor, 1);
    auto& core = engine->mono.core;
    // The factory sidechain filter ("Int SC") is not what is measured here.
    core.bank.scFilterOn = false;
    setBandDynamics (*engine, d.band, false, 0, d.direction, d.ratio, d.attackMs, d.releaseMs);
    setBandMode (*engine, d.band, true, 1, true, false);
    const double x = d.frequency / core.bank.coreRate;
    designBandFilter (core, d.band, shapeBell, false, false, x, d.q, 1.0, x, d.q, gainOfDb (thresholdDb));
    resetDspEngine (*engine);
    return engine;
}

std::complex<double> responseAt (const BiquadSection& s, double frequency, double rate)
{
    return biquadResponseAtPoint (coefficientsOf (s), std::polar (1.0, -2.0 * kTestPi * frequency / rate));
}

// |H| of the detector's third-order smoothing at a frequency.
double smoothingMagnitude (const ThirdOrderSection& s, double frequency, double rate)
{
    const std::complex<double> p = std::polar (1.0, -2.0 * kTestPi * frequency / rate);
    const std::complex<double> num = s.b0 + p * (s.b1 + p * (s.b2 + p * s.b3));
    const std::complex<double> den = 1.0 - p * (s.a1 + p * (s.a2 + p * s.a3));
    return std::abs (num / den);
}

// Mean detected level of a sine of amplitude 1 at the band's frequency: its RMS through the
// detector bell, the fixed +3 dB and the level normalisation.
double detectedLevelPerAmplitude (const DspEngine& engine, const BandDynamics& d)
{
    const auto& bank = engine.mono.core.bank;
    const auto b = static_cast<std::size_t> (d.band);
    const double bell = std::abs (responseAt (bank.detectorSections[b], d.frequency, bank.coreRate));
    return bell * kDetectorBoost * bank.detectorLevelNorms[b] / std::sqrt (2.0);
}

// A sine whose amplitude follows `amplitudes` sample by sample.
std::vector<double> toneOf (const std::vector<double>& amplitudes, double frequency)
{
    std::vector<double> x (amplitudes.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitudes[i] * std::sin (2.0 * kTestPi * frequency * static_cast<double> (i) / kBandRate);
    return x;
}
} // namespace

TEST (ChannelDynamics, SteadyStateGainFollowsTheGainCurve)
{
    struct Case
    {
        const char* name;
        WideDynamics dynamics;
        double levelDb;      // signal relative to the threshold
        double nominalDb;    // the hard-knee gain of the ratio at the detected level (+3 dB), for orientation
        double nominalSlack; // the soft knee and limits keep the curve near, not at, the nominal value
    };
    const Case cases[] = {
        { "compression above", { 0, 2.0 }, 10.0, -6.5, 0.5 },
        { "expansion above", { 0, 0.5 }, 6.0, 9.0, 1.0 },
        { "expansion below", { 1, 2.0 }, -10.0, -7.0, 0.5 },
        { "upward compression below", { 1, 0.5 }, -10.0, 3.5, 1.0 },
    };
    const double thresholdDb = -20.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = makeDynamicEngine (c.dynamics, thresholdDb);
        const double amplitude = gainOfDb (thresholdDb + c.levelDb);
        const auto input = squareWave (std::vector<double> (static_cast<std::size_t> (kFs), amplitude));
        const auto out = render (*engine, input);
        const auto latency = static_cast<std::size_t> (totalLatency (*engine));

        const auto& bank = engine->mono.core.bank;
        const auto& detector = bank.ownDetectors[kWideBand];
        const double level = amplitude * kDetectorBoost * bank.detectorLevelNorms[kWideBand];
        const double inverseThreshold = bank.invThresholds[kWideBand];
        const double expected = c.dynamics.direction == 0 ? evalRatioCurve (detector.ratioCurve, level, inverseThreshold)
                              : detector.powerCurveFloored.lowMode ? evalPowerCurve (detector.powerCurveFloored, level, inverseThreshold)
                                                                   : evalPowerCurve (detector.powerCurve, level, inverseThreshold);

        for (std::size_t i = out.size() - 2000; i < out.size(); i += 97)
            ASSERT_NEAR (dbOf (gainAt (input, out, latency, i)), dbOf (expected), 0.02) << i;
        EXPECT_NEAR (dbOf (expected), c.nominalDb, c.nominalSlack);
        EXPECT_EQ (expected < 1.0, c.nominalDb < 0.0);
    }
}

// A one-pole time t moves the gain by 10 dB of its remaining distance in t (the cutoff
// 1.1513/(2π·t)): the distance to the target falls to 10^(−10/20) of the step at the set time.
TEST (ChannelDynamics, AttackAndReleaseMatchTheSetTimes)
{
    struct Case { double attackMs, releaseMs; };
    for (const Case c : { Case { 5.0, 50.0 }, Case { 20.0, 200.0 } })
    {
        SCOPED_TRACE (std::to_string (c.attackMs) + " / " + std::to_string (c.releaseMs) + " ms");
        const double thresholdDb = -20.0;
        auto engine = makeDynamicEngine ({ 0, 4.0, c.attackMs, c.releaseMs }, thresholdDb);

        const std::size_t quietLength = static_cast<std::size_t> (0.3 * kFs);
        const std::size_t loudLength = static_cast<std::size_t> (1.0 * kFs);
        std::vector<double> amplitudes (quietLength, gainOfDb (thresholdDb - 20.0));
        amplitudes.resize (quietLength + loudLength, gainOfDb (thresholdDb + 20.0));
        amplitudes.resize (2 * quietLength + loudLength + static_cast<std::size_t> (1.5 * kFs), gainOfDb (thresholdDb - 20.0));
        const auto input = squareWave (amplitudes);
        const auto out = render (*engine, input);
        const auto latency = static_cast<std::size_t> (totalLatency (*engine));

        const double remaining = std::pow (10.0, -0.5);
        const std::size_t attackStart = quietLength + latency;
        const std::size_t releaseStart = quietLength + loudLength + latency;

        // Below the threshold the soft knee leaves the gain a hair under 1.
        const double g0 = gainAt (input, out, latency, attackStart - 10);
        const double gLoud = gainAt (input, out, latency, releaseStart - 10);
        EXPECT_NEAR (g0, 1.0, 1.0e-3);
        ASSERT_LT (gLoud, 0.5);

        std::size_t i = attackStart;
        while ((gainAt (input, out, latency, i) - gLoud) / (g0 - gLoud) > remaining)
            ++i;
        const double attackMeasured = 1000.0 * static_cast<double> (i - attackStart) / kFs;
        EXPECT_NEAR (attackMeasured, c.attackMs, 0.05 * c.attackMs);

        const double gQuiet = gainAt (input, out, latency, out.size() - 10);
        EXPECT_NEAR (gQuiet, g0, 1.0e-3);
        i = releaseStart;
        while ((gQuiet - gainAt (input, out, latency, i)) / (gQuiet - gLoud) > remaining)
            ++i;
        const double releaseMeasured = 1000.0 * static_cast<double> (i - releaseStart) / kFs;
        // The level itself falls through the 1 ms follower first.
        EXPECT_NEAR (releaseMeasured, c.releaseMs, 0.05 * c.releaseMs + 1.0);
    }
}

// A sine at a bell band's frequency passes the band's detector bell at its peak, so its mean
// detected level is the sine's RMS times the detector's +3 dB, its level normalisation and the
// bell's gain there. Squaring leaves a ripple at twice the frequency, which the third-order
// smoothing lowers to a fraction r of the mean power P. The level follower rises at once to any
// power 2.5 % above it and decays with its 1 ms one-pole in between, so once settled its power lies
// between the peak P·(1 + r) and that peak less one ripple period's decay and the 2.5 %; the gain
// smoother only forms weighted means of the curve's values, so the gain lies between the gain
// curve's values at those two levels. The band then applies that gain at its centre. The band
// frequencies (8 to 12 kHz) keep r below a quarter, so the bounds stay within about 0.4 dB.
TEST (ChannelDynamics, BandSteadyStateGainFollowsTheGainCurve)
{
    struct Case
    {
        const char* name;
        BandDynamics dynamics;
        double levelDb; // mean detected level relative to the threshold
    };
    const Case cases[] = {
        { "compression, above", { 0, 9600.0, 1.0, 0, 2.0, qualityPreciseMinus }, 10.0 },
        { "compression, below", { 1, 12000.0, 2.0, 0, 4.0, qualityInsaneMinus }, -12.0 },
        { "expansion above, above", { 2, 8000.0, 0.7, 0, 0.5, qualityPreciseMinus }, 6.0 },
        { "expansion below, below", { 3, 12000.0, 1.5, 1, 2.0, qualityInsaneMinus }, -6.0 },
        { "expansion below, above", { 4, 9600.0, 1.0, 1, 3.0, qualityPreciseMinus }, 6.0 },
        { "upward compression below, below", { 5, 8000.0, 1.0, 1, 0.5, qualityInsaneMinus }, -10.0 },
    };
    const double thresholdDb = -24.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& d = c.dynamics;
        auto engine = makeBandEngine (d, thresholdDb);
        const double amplitude = gainOfDb (thresholdDb + c.levelDb) / detectedLevelPerAmplitude (*engine, d);
        // A 10 ms fade-in: no onset transient for the held level of the expansion below.
        const std::size_t length = static_cast<std::size_t> (kBandRate);
        const auto fadeIn = static_cast<std::size_t> (0.01 * kBandRate);
        std::vector<double> amplitudes (length, amplitude);
        for (std::size_t i = 0; i < fadeIn; ++i)
            amplitudes[i] *= 0.5 - 0.5 * std::cos (kTestPi * static_cast<double> (i) / static_cast<double> (fadeIn));
        const auto out = render (*engine, toneOf (amplitudes, d.frequency));
        const std::size_t span = length / 4; // whole periods of every frequency in the table
        const double measured = toneAmplitude (out, length - span, span, d.frequency, kBandRate) / amplitude;

        const auto& bank = engine->mono.core.bank;
        const auto b = static_cast<std::size_t> (d.band);
        const auto& detector = bank.ownDetectors[b];
        const double coreRate = bank.coreRate;
        const double level = amplitude * detectedLevelPerAmplitude (*engine, d);
        const double ripple = smoothingMagnitude (detector.smoothingLowPass, 2.0 * d.frequency, coreRate);
        ASSERT_LT (ripple, 0.25);
        auto curve = [&] (double l)
        {
            return d.direction == 0 ? evalRatioCurve (detector.ratioCurve, l, bank.invThresholds[b])
                                    : evalPowerCurve (detector.powerCurveFloored, l, bank.invThresholds[b]);
        };
        // The band at its centre: a boost 1 + (g − 1)·N, a cut the inverse of 1 + (1/g − 1)·N.
        const std::complex<double> n = responseAt (engine->mono.core.staticSet.sectionsA[b], d.frequency, coreRate);
        auto applied = [&] (double g)
        {
            return g >= 1.0 ? std::abs (1.0 + (g - 1.0) * n) : 1.0 / std::abs (1.0 + (1.0 / g - 1.0) * n);
        };
        const double samplesPerRipple = std::ceil (coreRate / (2.0 * d.frequency));
        const double peakLevel = level * std::sqrt (1.0 + ripple);
        const double lowLevel = peakLevel * std::sqrt (std::pow (detector.fastSection.a1, samplesPerRipple) / 1.025);
        const double atPeak = dbOf (applied (curve (peakLevel)));
        const double atLow = dbOf (applied (curve (lowLevel)));
        // 0.005 dB more for the resampling stages' passband ripple on the band's deviation.
        EXPECT_GE (dbOf (measured), std::min (atPeak, atLow) - 0.005);
        EXPECT_LE (dbOf (measured), std::max (atPeak, atLow) + 0.005);
    }
}

// A sine at a band's frequency whose detected level steps from 20 dB below the threshold to 20 dB
// above and back: the band's gain covers all but 10^(−10/20) of its step in the set attack time
// when the level rises and in the release time when it falls, whichever way the curve moves it.
TEST (ChannelDynamics, BandAttackAndReleaseMatchTheSetTimes)
{
    struct Case
    {
        const char* name;
        BandDynamics dynamics;
    };
    const Case cases[] = {
        { "compression above: the gain falls on the attack", { 1, 9600.0, 1.0, 0, 4.0, qualityPreciseMinus, 5.0, 50.0 } },
        { "expansion below: the gain rises on the attack", { 4, 8000.0, 1.0, 1, 3.0, qualityPreciseMinus, 10.0, 100.0 } },
        { "expansion above: the gain rises on the attack", { 2, 12000.0, 1.0, 0, 0.5, qualityInsaneMinus, 20.0, 200.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& d = c.dynamics;
        const double thresholdDb = -24.0;
        auto engine = makeBandEngine (d, thresholdDb);
        const double perAmplitude = detectedLevelPerAmplitude (*engine, d);

        // Detected levels 20 dB below and above the threshold.
        const double stepDb = 20.0;
        const auto quietLength = static_cast<std::size_t> (0.3 * kBandRate);
        const auto loudLength = static_cast<std::size_t> (1.0 * kBandRate);
        const double quiet = gainOfDb (thresholdDb - stepDb) / perAmplitude;
        std::vector<double> amplitudes (quietLength, quiet);
        amplitudes.resize (quietLength + loudLength, gainOfDb (thresholdDb + stepDb) / perAmplitude);
        amplitudes.resize (2 * quietLength + loudLength + static_cast<std::size_t> (1.5 * kBandRate), quiet);
        const auto out = render (*engine, toneOf (amplitudes, d.frequency));
        const auto latency = static_cast<std::size_t> (totalLatency (*engine));

        // Gain over the one period that ends at output sample i.
        const auto period = static_cast<std::size_t> (std::lround (kBandRate / d.frequency));
        auto gain = [&] (std::size_t i)
        {
            return toneAmplitude (out, i + 1 - period, period, d.frequency, kBandRate) / amplitudes[i + 1 - period - latency];
        };
        const double remaining = std::pow (10.0, -0.5);
        const std::size_t attackStart = quietLength + latency;
        const std::size_t releaseStart = quietLength + loudLength + latency;

        const double g0 = gain (attackStart - 10);
        const double gLoud = gain (releaseStart - 10);
        const double gQuiet = gain (out.size() - 10);
        ASSERT_GT (std::fabs (dbOf (gLoud) - dbOf (g0)), 5.0);
        const auto settle = static_cast<std::size_t> (0.001 * kBandRate);

        std::size_t i = attackStart + settle;
        while ((gain (i) - gLoud) / (g0 - gLoud) > remaining)
            ++i;
        const double attackMeasured = 1000.0 * static_cast<double> (i - attackStart) / kBandRate;
        i = releaseStart + settle;
        while ((gain (i) - gQuiet) / (gLoud - gQuiet) > remaining)
            ++i;
        const double releaseMeasured = 1000.0 * static_cast<double> (i - releaseStart) / kBandRate;
        EXPECT_NEAR (attackMeasured, d.attackMs, 0.05 * d.attackMs);
        // Before the gain can recover, the level falls back to the threshold through the level
        // follower, whose power falls 10 dB per ms (5 dB of level); the expansion below sees the
        // level held up to its range above the present level, so it waits that much longer.
        const auto& detector = engine->mono.core.bank.ownDetectors[static_cast<std::size_t> (d.band)];
        const bool held = d.direction != 0 && ! detector.powerCurveFloored.lowMode;
        const double fallMs = (stepDb + (held ? dbOf (detector.rangeFactor) : 0.0)) / 5.0;
        EXPECT_GE (releaseMeasured, 0.95 * d.releaseMs);
        EXPECT_LE (releaseMeasured, 1.05 * d.releaseMs + fallMs);
    }
}

namespace
{
template <typename T>
bool isOne (T g)
{
    if constexpr (std::is_same_v<T, double>)
        return g == 1.0;
    else
        return g.left == 1.0 && g.right == 1.0;
}

template <typename T>
bool sameGain (T a, T b)
{
    if constexpr (std::is_same_v<T, double>)
        return a == b;
    else
        return a.left == b.left && a.right == b.right;
}

// The gain block the core hands to detection holds whatever the last block left; every entry of
// the rows detection fills must come out set, whatever the bands' modes.
template <typename T>
void expectEveryEntrySet (BandBankT<T>& bank, const std::int32_t (&modes)[kBandCount], bool wideOn)
{
    for (std::int32_t b = 0; b < kBandCount; ++b)
        setBankBandMode (bank, b, modes[b] != bandInactive, modes[b] == bandSticky ? 2 : (modes[b] >= bandDynamicOwn ? 1 : 0),
                         modes[b] == bandDynamicOwn);
    bank.wideDynamics = wideOn ? 1 : 0;

    AudioBlockT<T> sidechain;
    sidechain.count = 32;
    for (std::int32_t i = 0; i < sidechain.count; ++i)
        sidechain.samples[i] = T (0.3 * std::sin (0.7 * i));
    auto out = std::make_unique<BandGainBlockT<T>>();
    for (auto& row : out->gains)
        for (auto& g : row)
            g = T (std::numeric_limits<double>::quiet_NaN());
    detectBandDynamics (bank, false, sidechain, *out, {});

    for (std::int32_t j = 0; j < sidechain.count; ++j)
    {
        const auto& row = out->gains[j];
        SCOPED_TRACE ("wide " + std::to_string (wideOn) + ", row " + std::to_string (j));
        for (std::int32_t b = 0; b < kBandCount; ++b)
        {
            SCOPED_TRACE ("band " + std::to_string (b));
            if (modes[b] == bandInactive || modes[b] == bandSticky)
                EXPECT_TRUE (isOne (row[b])) << "band without dynamics";
            else if (modes[b] == bandStatic)
                EXPECT_TRUE (wideOn ? sameGain (row[b], row[kWideBand]) : isOne (row[b])) << "static band";
            else
                EXPECT_TRUE (sameGain (row[b], row[b])) << "dynamics give a number";
        }
        EXPECT_TRUE (wideOn ? sameGain (row[kWideBand], row[kWideBand]) : isOne (row[kWideBand])) << "wide band";
    }
}
} // namespace

TEST (ChannelDynamics, DetectionSetsEveryGainWhateverTheBandModes)
{
    // Dynamic bands apart, and the last two beside the wide band (detected together, the static
    // bands taking the wide band's gain).
    const std::int32_t modeSets[][kBandCount] = {
        { bandInactive, bandStatic, bandSticky, bandDynamicOwn, bandDynamicLinked, bandStatic },
        { bandStatic, bandInactive, bandSticky, bandInactive, bandDynamicOwn, bandDynamicLinked },
        { bandDynamicOwn, bandDynamicOwn, bandDynamicLinked, bandDynamicOwn, bandStatic, bandDynamicOwn },
    };
    for (const auto& modes : modeSets)
        for (const bool wideOn : { false, true })
        {
            auto engine = makeEngine ({ qualityEco, 48000.0, false });
            expectEveryEntrySet (engine->mono.core.bank, modes, wideOn);
            expectEveryEntrySet (engine->stereo.core.bank, modes, wideOn);
        }
}

// The core's band gains scale each detected gain of the block, entry by entry, on either road.
TEST (ChannelDynamics, GainRowsScaleEntryByEntry)
{
    const double v[kBandsWithWide] = { 0.5, 1.25, -0.75, 3.0, 1.0e-300, 0.1, 7.0 };
    auto single = std::make_unique<BandGainBlock>();
    auto pairs = std::make_unique<BandGainBlock2>();
    for (std::int32_t j = 0; j < kAudioBlockCapacity; ++j)
        for (std::int32_t k = 0; k < kBandsWithWide; ++k)
        {
            single->gains[j][k] = 1.0 + 0.01 * j + 0.1 * k;
            pairs->gains[j][k] = Lanes2 (1.0 + 0.01 * j, 2.0 - 0.1 * k);
        }
    const auto singleBefore = *single;
    const auto pairsBefore = *pairs;
    const std::int32_t n = 29;
    scaleGainRows (*single, v, n);
    scaleGainRows (*pairs, v, n);
    for (std::int32_t j = 0; j < kAudioBlockCapacity; ++j)
        for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
        {
            const double factor = j < n ? v[k] : 1.0;
            EXPECT_EQ (single->gains[j][k], j < n ? singleBefore.gains[j][k] * factor : singleBefore.gains[j][k]);
            EXPECT_EQ (pairs->gains[j][k].left, j < n ? pairsBefore.gains[j][k].left * factor : pairsBefore.gains[j][k].left);
            EXPECT_EQ (pairs->gains[j][k].right, j < n ? pairsBefore.gains[j][k].right * factor : pairsBefore.gains[j][k].right);
        }
}

// The wide band's detection takes out the range of a Sticky band only: a static band (dynamics
// "Off") stays in its sidechain as an inactive band does. A 1 kHz tone under a 1 kHz band and a
// wide band compressing above −40 dB: static and inactive give the same wide gain to the bit,
// Sticky leaves the tone's compression mostly undone.
TEST (ChannelDynamics, WideDetectionTakesOutOnlyStickyBandsRanges)
{
    constexpr std::int32_t band = 2;
    struct Mode
    {
        bool active;
        std::int32_t dynActive;
        std::int32_t expected;
    };
    double wideGain[3] = {};
    const Mode modes[3] = { { false, 0, bandInactive }, { true, 0, bandStatic }, { true, 2, bandSticky } };
    for (int m = 0; m < 3; ++m)
    {
        auto engine = makeDynamicEngine ({ 0, 4.0 }, -40.0);
        auto& core = engine->mono.core;
        setBandMode (*engine, band, modes[m].active, modes[m].dynActive, true, false);
        ASSERT_EQ (core.bank.bandMode[band], modes[m].expected);
        const double x = 1000.0 / core.bank.coreRate;
        designBandFilter (core, band, shapeBell, false, false, x, 2.0, 1.0, x, 2.0, 1.0);
        resetDspEngine (*engine);
        render (*engine, sine (19200, 1000.0, kFs, 0.5));
        wideGain[m] = core.bank.ownDetectors[kWideBand].gainState;
    }
    EXPECT_LT (dbOf (wideGain[0]), -10.0) << "the tone is compressed";
    EXPECT_EQ (wideGain[1], wideGain[0]);
    EXPECT_GT (dbOf (wideGain[2]), 0.5 * dbOf (wideGain[0]));
}
