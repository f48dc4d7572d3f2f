// The built-in test signal: a deterministic stereo mix of a noise bed, drum-like transients,
// sibilant noise bursts and tones (a slow sweep and a held chord), so every part of a dynamic
// equaliser has something to act on without an input file. The same arguments always give the
// same samples, on every machine. A render takes it from a source that makes it block by block
// as it is read, so no length costs memory and a stop is seen at once.
#pragma once

#include "tools/render/OfflineRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel::render
{
juce::AudioBuffer<float> makeDemoSignal (double seconds, double sampleRate, int numChannels = 2);

// Makes the signal in order, a block at a time: the samples makeDemoSignal gives.
class DemoSignalGenerator
{
public:
    DemoSignalGenerator (double seconds, double sampleRate, int numChannels = 2);

    std::int64_t getLength() const noexcept { return length; }
    int getNumChannels() const noexcept { return (int) channels.size(); }

    // The level the whole signal is scaled to depends on its peak: one pass over the signal finds
    // it, keeping the unscaled frames in `keep` when given (sized for the whole signal), else
    // nowhere. False when stopRequested (asked every few thousand frames) ended it first. Before
    // it, the signal comes out unscaled.
    bool measurePeak (const std::function<bool()>& stopRequested = {}, juce::AudioBuffer<float>* keep = nullptr);
    // The next n frames (from where the last call ended) into dest's channels from destStart; with
    // keptByMeasuring, dest holds them as measurePeak kept them and they are finished in place.
    void generate (juce::AudioBuffer<float>& dest, int destStart, int n, bool keptByMeasuring = false);
    // Back to the first frame.
    void restart();
    std::int64_t getPosition() const noexcept { return position; }

private:
    struct Channel
    {
        std::uint64_t noise = 0, clickNoise = 0;
        double bedState = 0.0, hissHigh = 0.0, hissPrevious = 0.0, sweepPhase = 0.0, pan = 1.0;
    };
    double next (Channel& c, std::int64_t n) const noexcept;

    double rate;
    std::int64_t length;
    std::int64_t fade;
    std::vector<Channel> channels;
    double bedPole, hissPole;
    float gain = 1.0f;
    bool scaled = false;
    std::int64_t position = 0;
    float fadeInGain = 0.0f, fadeOutGain = 1.0f;
};

// The signal as a render's source: made as the render reads it, in order (a read from an earlier
// position starts it again). Reads past the end give silence.
class DemoSignalSource final : public SignalSource
{
public:
    DemoSignalSource (double seconds, double sampleRate, int numChannels = 2);
    // See DemoSignalGenerator::measurePeak: call once before reading.
    bool measurePeak (const std::function<bool()>& stopRequested) { return generator.measurePeak (stopRequested); }
    int getNumChannels() const override { return generator.getNumChannels(); }
    double getSampleRate() const override { return rate; }
    juce::int64 getLengthInSamples() const override { return generator.getLength(); }
    bool read (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples) override;

private:
    DemoSignalGenerator generator;
    double rate;
    juce::AudioBuffer<float> skipped;
};
} // namespace vantrel::render
