// The built-in test signal.
#include "tools/render/DemoSignal.h"

#include <cmath>
#include <cstdint>

namespace vantrel::render
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// A fixed xorshift generator: juce::Random's sequence is not promised across versions.
struct NoiseSource
{
    std::uint64_t state;

    explicit NoiseSource (std::uint64_t seed) : state (seed | 1u) {}

    double next() noexcept // uniform in [-1, 1)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

// Levels of the parts; the whole is scaled down afterwards if its peak passes kPeakLimit.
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
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double seconds, double sampleRate, int numChannels)
{
    const auto length = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, std::max (length, 0));
    buffer.clear();

    // An A major triad.
    const double chord[3] = { 220.0, 277.18263097687208, 329.6275569128699 };
    for (int ch = 0; ch < numChannels; ++ch)
    {
        NoiseSource noise (0x9E3779B97F4A7C15ull + 7919u * (std::uint64_t) ch);
        NoiseSource clickNoise (0xD1B54A32D192ED03ull + 104729u * (std::uint64_t) ch);
        double bedState = 0.0, hissHigh = 0.0, hissPrevious = 0.0;
        double sweepPhase = 0.0;
        const double pan = numChannels > 1 ? (ch == 0 ? 0.8 : 1.2) : 1.0;
        auto* out = buffer.getWritePointer (ch);

        // One-pole coefficients: the bed leans towards the low end, the hiss is high-passed.
        const double bedPole = std::exp (-kTwoPi * 800.0 / sampleRate);
        const double hissPole = std::exp (-kTwoPi * 5000.0 / sampleRate);

        for (int n = 0; n < length; ++n)
        {
            const double t = n / sampleRate;

            bedState = bedPole * bedState + (1.0 - bedPole) * noise.next();
            double sample = kNoiseBedLevel * 3.0 * bedState;

            // Transient: a kick whose pitch falls from 120 Hz to 50 Hz (the phase is the integral of
            // 50 + 70 exp(-30 t)), with a short noise click on top.
            const double beatTime = std::fmod (t, kBeatSeconds);
            sample += kKickLevel * std::exp (-beatTime * 14.0)
                      * std::sin (kTwoPi * (50.0 * beatTime + 70.0 * (1.0 - std::exp (-beatTime * 30.0)) / 30.0));
            sample += kClickLevel * std::exp (-beatTime * 400.0) * clickNoise.next();

            // Sibilance: high-passed noise bursts with a smooth envelope.
            const double hiss = noise.next();
            hissHigh = hissPole * (hissHigh + hiss - hissPrevious);
            hissPrevious = hiss;
            const double burstTime = std::fmod (t + 0.35, kSibilancePeriod);
            if (burstTime < kSibilanceLength)
                sample += kSibilanceLevel * std::sin (juce::MathConstants<double>::pi * burstTime / kSibilanceLength)
                          * hissHigh * 2.0;

            // Tones: an exponential sweep and a held chord.
            const double sweepTime = std::fmod (t, kSweepSeconds);
            const double sweepFrequency = kSweepLow * std::pow (kSweepHigh / kSweepLow, sweepTime / kSweepSeconds);
            sweepPhase += kTwoPi * sweepFrequency / sampleRate;
            if (sweepPhase > kTwoPi)
                sweepPhase -= kTwoPi;
            sample += kToneLevel * pan * std::sin (sweepPhase);
            for (const double f : chord)
                sample += kToneLevel * (2.0 - pan) * std::sin (kTwoPi * f * t) / 2.0;

            out[n] = (float) sample;
        }
    }

    if (length > 0)
    {
        const float peak = buffer.getMagnitude (0, length);
        if (peak > kPeakLimit)
            buffer.applyGain (kPeakLimit / peak);
    }

    // Fade in and out over 5 ms so the file starts and ends without a step.
    const int fade = std::min (length / 2, (int) (0.005 * sampleRate));
    if (fade > 0)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            buffer.applyGainRamp (ch, 0, fade, 0.0f, 1.0f);
            buffer.applyGainRamp (ch, length - fade, fade, 1.0f, 0.0f);
        }
    return buffer;
}
} // namespace vantrel::render
