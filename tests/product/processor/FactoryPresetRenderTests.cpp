// Every factory preset rendered through the product processor as a host plays it: a busy test
// signal comes out finite, audible and at a sane level; the de-essers turn a loud 7 kHz burst down
// against "Default"; the wideband limiter keeps peaks below the input's once it has settled.
#include "ProductTestProcessor.h"
#include "dsp/base/EngineCodes.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::test
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kHostBlock = 512;
constexpr double kTwoPi = 6.283185307179586;

// Stereo main input as two channels of samples.
using Signal = std::vector<std::vector<double>>;

// A fixed generator, so the signal is the same on every machine.
struct Noise
{
    std::uint64_t state;
    double next() // uniform in [-1, 1)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

Signal makeSignal (double seconds, const std::function<double (int ch, double t, Noise&)>& sample)
{
    const int n = (int) std::lround (seconds * kRate);
    Signal s (2, std::vector<double> ((size_t) n));
    for (int ch = 0; ch < 2; ++ch)
    {
        Noise noise { 0x9E3779B97F4A7C15ull + 7919u * (std::uint64_t) ch };
        for (int i = 0; i < n; ++i)
            s[(size_t) ch][(size_t) i] = sample (ch, i / kRate, noise);
    }
    return s;
}

// Noise, a low, a mid and a high tone and a drum-like hit every quarter second: peaks near -2 dBFS,
// RMS near -17 dBFS, something in every band for every preset to act on.
Signal busySignal()
{
    return makeSignal (4.0, [] (int ch, double t, Noise& noise) {
        const double beat = std::fmod (t, 0.25);
        const double hit = 0.5 * std::exp (-beat * 20.0) * std::sin (kTwoPi * 60.0 * beat)
                           + 0.2 * std::exp (-beat * 300.0) * noise.next();
        const double tones = 0.08 * std::sin (kTwoPi * 110.0 * t) + 0.05 * std::sin (kTwoPi * 1000.0 * t + ch)
                             + 0.03 * std::sin (kTwoPi * 5000.0 * t);
        return 0.05 * noise.next() + tones + hit;
    });
}

// A quiet noise bed with a loud 7 kHz tone (-6 dBFS) from 1 s to 2.5 s.
Signal sibilantBurst()
{
    return makeSignal (3.0, [] (int, double t, Noise& noise) {
        const double burst = t >= 1.0 && t < 2.5 ? 0.5 * std::sin (kTwoPi * 7000.0 * t) : 0.0;
        return 0.01 * noise.next() + burst;
    });
}

// The processor on a preset, prepared as a host prepares it after choosing the program; the
// output is moved earlier by the reported latency so it lines up with the input.
Signal renderPreset (int program, const Signal& input, int quality = -1)
{
    ProductTestProcessor p;
    p.setCurrentProgram (program);
    EXPECT_EQ (p.getCurrentProgram(), program);
    if (quality >= 0)
        p.param (ProductParams::quality).setValue (true, quality);
    p.setRateAndBufferSizeDetails (kRate, kHostBlock);
    p.prepareToPlay (kRate, kHostBlock);
    const int latency = p.getLatencySamples();
    const int n = (int) input[0].size();

    juce::AudioBuffer<double> io (p.getTotalNumInputChannels(), n + latency);
    io.clear();
    for (int ch = 0; ch < 2; ++ch)
        io.copyFrom (ch, 0, input[(size_t) ch].data(), n);
    juce::MidiBuffer midi;
    for (int start = 0; start < io.getNumSamples(); start += kHostBlock)
    {
        const int count = std::min (kHostBlock, io.getNumSamples() - start);
        juce::AudioBuffer<double> view (io.getArrayOfWritePointers(), io.getNumChannels(), start, count);
        p.processBlock (view, midi);
    }
    Signal out (2);
    for (int ch = 0; ch < 2; ++ch)
        out[(size_t) ch].assign (io.getReadPointer (ch) + latency, io.getReadPointer (ch) + latency + n);
    p.releaseResources();
    return out;
}

double rmsDb (const Signal& s, double from, double to)
{
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : s)
        for (auto i = (size_t) (from * kRate); i < std::min (channel.size(), (size_t) (to * kRate)); ++i, ++count)
            sum += channel[i] * channel[i];
    return 10.0 * std::log10 (sum / (double) std::max<size_t> (1, count) + 1e-30);
}

double peakDb (const Signal& s, double from, double to)
{
    double peak = 0.0;
    for (const auto& channel : s)
        for (auto i = (size_t) (from * kRate); i < std::min (channel.size(), (size_t) (to * kRate)); ++i)
            peak = std::max (peak, std::abs (channel[i]));
    return 20.0 * std::log10 (peak + 1e-30);
}

bool allFinite (const Signal& s)
{
    for (const auto& channel : s)
        for (const double v : channel)
            if (! std::isfinite (v))
                return false;
    return true;
}

class FactoryPresetRenderTest : public AppDataTest
{
protected:
    int programNamed (const juce::String& name)
    {
        ProductTestProcessor p;
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i) == name)
                return i;
        ADD_FAILURE() << "no preset " << name;
        return 0;
    }
};

constexpr int kFactoryPresets = 25;

TEST_F (FactoryPresetRenderTest, TheFactoryPresetsComeFirstAmongThePrograms)
{
    // User slots follow them.
    ProductTestProcessor p;
    EXPECT_EQ (p.getStateManager().paramManager->factoryPresetCount, kFactoryPresets);
    EXPECT_GE (p.getNumPrograms(), kFactoryPresets);
}

// One case per preset, so that a parallel run spreads the renders.
class EveryFactoryPreset : public FactoryPresetRenderTest,
                           public ::testing::WithParamInterface<int>
{
};

TEST_P (EveryFactoryPreset, GivesFiniteAudioAtASaneLevel)
{
    const int program = GetParam();
    const auto name = ProductTestProcessor().getProgramName (program);
    SCOPED_TRACE (name);
    const auto input = busySignal();
    const double inRms = rmsDb (input, 1.0, 4.0), inPeak = peakDb (input, 1.0, 4.0);
    const auto out = renderPreset (program, input);
    ASSERT_TRUE (allFinite (out));
    // After a second for the dynamics to settle.
    const double gain = rmsDb (out, 1.0, 4.0) - inRms, peakGain = peakDb (out, 1.0, 4.0) - inPeak;
    // No preset boosts by more than its make-up gain and a little upward action, none compresses
    // a -17 dBFS mix by more than a few dB: -7.1 .. +2.8 dB RMS and -6.5 .. +2.1 dB peak measured.
    EXPECT_GT (gain, -12.0) << "peak " << peakGain;
    EXPECT_LT (gain, 8.0) << "peak " << peakGain;
    EXPECT_LT (peakGain, 8.0) << "rms " << gain;
}

INSTANTIATE_TEST_SUITE_P (FactoryPresetRenderTest, EveryFactoryPreset, ::testing::Range (0, kFactoryPresets));
//==============================================================================
enum class Measure
{
    rms,
    peak
};

struct PromiseCase
{
    const char* preset;
    std::function<Signal()> signal;
    double from, to; // seconds of the window measured
    Measure measure;
    double lowest, highest; // dB against "Default" on the same signal
};

Signal scaled (Signal s, double gain)
{
    for (auto& channel : s)
        for (auto& v : channel)
            v *= gain;
    return s;
}

TEST_F (FactoryPresetRenderTest, PresetsDoWhatTheirNamesSay)
{
    const auto quiet = [] { return scaled (busySignal(), 0.01); }; // about -57 dBFS RMS
    const auto soft = [] { return scaled (busySignal(), 0.1); };   // hits near -22 dBFS
    const PromiseCase cases[] = {
        // The loud 7 kHz burst, after the detectors have caught it (about -12 dB measured). The linked
        // one runs the wide band's timing, which the preset sets to the split one's.
        { "De-ess (split)", sibilantBurst, 1.5, 2.5, Measure::rms, -60.0, -9.0 },
        { "De-ess (linked)", sibilantBurst, 1.5, 2.5, Measure::rms, -60.0, -9.0 },
        // Settled peaks stay below the input's despite the 6 dB of make-up gain (-1.6 dB measured).
        { "Old School Wideband Limiter", busySignal, 1.0, 4.0, Measure::peak, -12.0, -1.0 },
        // Quiet material comes up (+9.1 and +6.9 dB measured); the gate shuts below its threshold (-38 dB).
        { "Wideband Upward Compressor", quiet, 1.0, 4.0, Measure::rms, 6.0, 20.0 },
        { "6 Band Upward Compressor", quiet, 1.0, 4.0, Measure::rms, 4.0, 20.0 },
        { "Drum Gate", soft, 1.0, 4.0, Measure::rms, -80.0, -20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto input = c.signal();
        const auto level = [&c] (const Signal& s) {
            return c.measure == Measure::rms ? rmsDb (s, c.from, c.to) : peakDb (s, c.from, c.to);
        };
        const auto reference = renderPreset (programNamed ("Default"), input);
        const auto out = renderPreset (programNamed (c.preset), input);
        ASSERT_TRUE (allFinite (out));
        const double change = level (out) - level (reference);
        EXPECT_GE (change, c.lowest);
        EXPECT_LE (change, c.highest);
    }
}

// "Default" has every band at 0 dB and the automatic gain on: it hands the input through bit for
// bit in every quality without saturation stages ("Precise" and "Insane" colour the sound by
// design). The flat setting compensates to exactly unity, so the processing's difference reaching
// the resamplers is exact zeros and both loudness meters read the same.
TEST_F (FactoryPresetRenderTest, DefaultHandsTheInputThroughBitForBit)
{
    const auto input = busySignal();
    for (const int quality : { dsp::qualityEco, dsp::qualityPreciseMinus, dsp::qualityInsaneMinus })
    {
        SCOPED_TRACE ("quality " + std::to_string (quality));
        const auto out = renderPreset (programNamed ("Default"), input, quality);
        int differing = 0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[ch].size(); ++i)
                differing += out[ch][i] != input[ch][i] ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}
} // namespace
} // namespace vantrel::test
