// The built-in test signal.
#include "tools/render/DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrel::render
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// A fixed xorshift generator: juce::Random's sequence is not promised across versions.
double nextNoise (std::uint64_t& state) noexcept // uniform in [-1, 1)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

// Levels of the parts; the whole is scaled down if its peak passes kPeakLimit.
constexpr double kNoiseBedLevel = 0.08;
constexpr double kKickLevel = 0.45;
constexpr double kClickLevel = 0.2;
constexpr double kSibilanceLevel = 0.12;
constexpr double kToneLevel = 0.04;

constexpr float kPeakLimit = 0.891f; // -1 dBFS

constexpr double kBeatSeconds = 0.5;       // a transient every half second
constexpr double kSibilancePeriod = 1.3;   // a sibilant burst every 1.3 s
constexpr double kSibilanceLength = 0.18;
constexpr double kSweepSeconds = 8.0;      // 40 Hz to 12 kHz, then again
constexpr double kSweepLow = 40.0, kSweepHigh = 12000.0;
constexpr double kFadeSeconds = 0.005;     // in and out, so the signal starts and ends without a step

// An A major triad.
constexpr double kChord[3] = { 220.0, 277.18263097687208, 329.6275569128699 };

// Frames made at a time while measuring (and between stop questions).
constexpr int kMeasureBlock = 4096;
} // namespace

DemoSignalGenerator::DemoSignalGenerator (double seconds, double sampleRate, int numChannels)
    : rate (sampleRate), length (std::max<std::int64_t> (0, std::llround (seconds * sampleRate))),
      channels ((size_t) std::max (0, numChannels)),
      // One-pole coefficients: the bed leans towards the low end, the hiss is high-passed.
      bedPole (std::exp (-kTwoPi * 800.0 / sampleRate)), hissPole (std::exp (-kTwoPi * 5000.0 / sampleRate))
{
    fade = std::min<std::int64_t> (length / 2, (std::int64_t) (kFadeSeconds * sampleRate));
    restart();
}

void DemoSignalGenerator::restart()
{
    const auto count = channels.size();
    for (size_t ch = 0; ch < count; ++ch)
    {
        auto& c = channels[ch];
        c = {};
        c.noise = (0x9E3779B97F4A7C15ull + 7919u * (std::uint64_t) ch) | 1u;
        c.clickNoise = (0xD1B54A32D192ED03ull + 104729u * (std::uint64_t) ch) | 1u;
        c.pan = count > 1 ? (ch == 0 ? 0.8 : 1.2) : 1.0;
    }
    position = 0;
    fadeInGain = 0.0f;
    fadeOutGain = 1.0f;
}

double DemoSignalGenerator::next (Channel& c, std::int64_t n) const noexcept
{
    const double t = (double) n / rate;

    c.bedState = bedPole * c.bedState + (1.0 - bedPole) * nextNoise (c.noise);
    double sample = kNoiseBedLevel * 3.0 * c.bedState;

    // Transient: a kick whose pitch falls from 120 Hz to 50 Hz (the phase is the integral of
    // 50 + 70 exp(-30 t)), with a short noise click on top.
    const double beatTime = std::fmod (t, kBeatSeconds);
    sample += kKickLevel * std::exp (-beatTime * 14.0)
              * std::sin (kTwoPi * (50.0 * beatTime + 70.0 * (1.0 - std::exp (-beatTime * 30.0)) / 30.0));
    sample += kClickLevel * std::exp (-beatTime * 400.0) * nextNoise (c.clickNoise);

    // Sibilance: high-passed noise bursts with a smooth envelope.
    const double hiss = nextNoise (c.noise);
    c.hissHigh = hissPole * (c.hissHigh + hiss - c.hissPrevious);
    c.hissPrevious = hiss;
    const double burstTime = std::fmod (t + 0.35, kSibilancePeriod);
    if (burstTime < kSibilanceLength)
        sample += kSibilanceLevel * std::sin (juce::MathConstants<double>::pi * burstTime / kSibilanceLength) * c.hissHigh * 2.0;

    // Tones: an exponential sweep and a held chord.
    const double sweepTime = std::fmod (t, kSweepSeconds);
    const double sweepFrequency = kSweepLow * std::pow (kSweepHigh / kSweepLow, sweepTime / kSweepSeconds);
    c.sweepPhase += kTwoPi * sweepFrequency / rate;
    if (c.sweepPhase > kTwoPi)
        c.sweepPhase -= kTwoPi;
    sample += kToneLevel * c.pan * std::sin (c.sweepPhase);
    for (const double f : kChord)
        sample += kToneLevel * (2.0 - c.pan) * std::sin (kTwoPi * f * t) / 2.0;
    return sample;
}

bool DemoSignalGenerator::measurePeak (const std::function<bool()>& stopRequested, juce::AudioBuffer<float>* keep)
{
    restart();
    float peak = 0.0f;
    for (std::int64_t n = 0; n < length; ++n)
    {
        if ((n % kMeasureBlock) == 0 && stopRequested && stopRequested())
        {
            restart();
            return false;
        }
        for (int ch = 0; ch < getNumChannels(); ++ch)
        {
            const auto v = (float) next (channels[(size_t) ch], n);
            peak = std::max (peak, std::abs (v));
            if (keep != nullptr && ch < keep->getNumChannels())
                keep->setSample (ch, (int) n, v);
        }
    }
    scaled = peak > kPeakLimit;
    gain = scaled ? kPeakLimit / peak : 1.0f;
    restart();
    return true;
}

void DemoSignalGenerator::generate (juce::AudioBuffer<float>& dest, int destStart, int n, bool keptByMeasuring)
{
    const int numChannels = std::min (getNumChannels(), dest.getNumChannels());
    const float fadeStep = fade > 0 ? 1.0f / (float) fade : 0.0f;
    for (int i = 0; i < n; ++i, ++position)
    {
        // The fades' gains step as a float sum from frame to frame, the same on every channel.
        const bool fadingIn = position < fade, fadingOut = position >= length - fade && fade > 0;
        for (int ch = 0; ch < getNumChannels(); ++ch)
        {
            auto v = keptByMeasuring && ch < numChannels ? dest.getSample (ch, destStart + i)
                                                         : (float) next (channels[(size_t) ch], position);
            if (scaled)
                v *= gain;
            if (fadingIn)
                v *= fadeInGain;
            if (fadingOut)
                v *= fadeOutGain;
            if (ch < numChannels)
                dest.setSample (ch, destStart + i, v);
        }
        if (fadingIn)
            fadeInGain += fadeStep;
        if (fadingOut)
            fadeOutGain += -fadeStep;
    }
}

juce::AudioBuffer<float> makeDemoSignal (double seconds, double sampleRate, int numChannels)
{
    DemoSignalGenerator generator (seconds, sampleRate, numChannels);
    juce::AudioBuffer<float> buffer (numChannels, (int) generator.getLength());
    buffer.clear();
    // The measuring pass keeps the frames it makes: a buffer needs them made once only.
    generator.measurePeak ({}, &buffer);
    generator.generate (buffer, 0, buffer.getNumSamples(), true);
    return buffer;
}

//==============================================================================
DemoSignalSource::DemoSignalSource (double seconds, double sampleRate, int numChannels)
    : generator (seconds, sampleRate, numChannels), rate (sampleRate)
{
}

bool DemoSignalSource::read (juce::AudioBuffer<float>& dest, int destStart, juce::int64 from, int numSamples)
{
    if (from < generator.getPosition())
        generator.restart();
    // A read further on makes the frames between and drops them.
    const auto skipTo = std::min<juce::int64> (from, generator.getLength());
    while (generator.getPosition() < skipTo)
    {
        const int n = (int) std::min<juce::int64> (kMeasureBlock, skipTo - generator.getPosition());
        skipped.setSize (generator.getNumChannels(), kMeasureBlock, false, false, true);
        generator.generate (skipped, 0, n);
    }
    for (int ch = 0; ch < dest.getNumChannels(); ++ch)
        dest.clear (ch, destStart, numSamples);
    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, generator.getLength() - from);
    if (available > 0)
        generator.generate (dest, destStart, available);
    return true;
}
} // namespace vantrel::render
