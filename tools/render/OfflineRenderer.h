// The host side of an offline render: sets up the processor's buses the way a host does
// (main input and output in the signal's channel count, the sidechain bus when a sidechain is
// given), prepares it offline and streams a signal through it in host-sized blocks, removing
// the reported latency from the output unless told not to.
#pragma once

#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel::render
{
// Where a signal comes from. Reads past the end give silence.
class SignalSource
{
public:
    virtual ~SignalSource() = default;
    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLengthInSamples() const = 0;
    // numSamples frames from position into dest (channels 0..getNumChannels()-1) at destStart.
    virtual bool read (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples) = 0;
};

class BufferSource final : public SignalSource
{
public:
    BufferSource (juce::AudioBuffer<float> samples, double sampleRate);
    int getNumChannels() const override { return buffer.getNumChannels(); }
    double getSampleRate() const override { return rate; }
    juce::int64 getLengthInSamples() const override { return buffer.getNumSamples(); }
    bool read (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples) override;

private:
    juce::AudioBuffer<float> buffer;
    double rate;
};

class ReaderSource final : public SignalSource
{
public:
    // length: the frames really present (a header may claim more); -1 takes the reader's.
    explicit ReaderSource (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 length = -1);
    int getNumChannels() const override { return (int) reader->numChannels; }
    double getSampleRate() const override { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const override { return length; }
    bool read (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length;
};

// Sample rates an input file may have.
constexpr double kMinFileRate = 8000.0;
constexpr double kMaxFileRate = 768000.0;

// Opens an audio file through the checked road. On failure the result says why. A file whose
// header claims more frames than it holds opens with the frames present, and warning (when given)
// says so. Once stop (when given) is non-zero, reads of the file give silence at once.
juce::Result openAudioFile (const juce::File& file, std::unique_ptr<SignalSource>& source,
                            juce::String* warning = nullptr, const std::atomic<int>* stop = nullptr);

// Where the rendered frames go.
class SignalSink
{
public:
    virtual ~SignalSink() = default;
    virtual bool write (const juce::AudioBuffer<float>& frames, int numSamples) = 0;
};

class BufferSink final : public SignalSink
{
public:
    explicit BufferSink (int numChannels) : buffer (numChannels, 0) {}
    bool write (const juce::AudioBuffer<float>& frames, int numSamples) override;
    juce::AudioBuffer<float> buffer;
};

class WriterSink final : public SignalSink
{
public:
    explicit WriterSink (juce::AudioFormatWriter& w) : writer (w) {}
    bool write (const juce::AudioBuffer<float>& frames, int numSamples) override;

private:
    juce::AudioFormatWriter& writer;
};

// Main bus in and out with mainChannels (1 or 2); the second input bus gets sidechainChannels
// (0 disables it). Falls back to a mono sidechain when the processor refuses a stereo one
// (the caller then mixes it down: see RenderJob::sidechainDownmix).
struct BusSetup
{
    int mainChannels = 2;
    int sidechainChannels = 0; // as the processor takes it
};
juce::Result configureBuses (juce::AudioProcessor& processor, int mainChannels, int sidechainChannels, BusSetup& setup);

// Offline preparation in the precision the processor prefers.
void prepareOffline (juce::AudioProcessor& processor, double sampleRate, int blockSize);

// One change of an automation lane: the host's parameter (its index in the processor's parameter
// list) goes to a host position before the first block that starts at or after the input frame.
struct AutomationPoint
{
    juce::int64 frame = 0;
    int parameterIndex = 0;
    float position = 0.0f;
};

struct RenderSettings
{
    int blockSize = 512;
    bool compensateLatency = true;
    // When given and non-zero (a signal number), the render stops before the next block.
    const std::atomic<int>* stop = nullptr;
    // Called now and then with the fraction done (0..1) from the rendering thread.
    std::function<void (double)> progress;
    // Sorted by frame; applied in order between blocks, as a host's automation is.
    const std::vector<AutomationPoint>* automation = nullptr;
};

// Hands apply(point) every change not yet applied whose frame lies at or before the block that
// starts at position; next counts the changes applied so far.
template <typename Apply>
void applyAutomation (const RenderSettings& settings, juce::int64 position, std::size_t& next, Apply&& apply)
{
    if (settings.automation == nullptr)
        return;
    const auto& points = *settings.automation;
    for (; next < points.size() && points[next].frame <= position; ++next)
        apply (points[next]);
}

struct RenderReport
{
    int latencySamples = 0;      // as reported after preparation; removed when compensating
    int latencyAtEnd = 0;        // as reported after the last block
    juce::int64 samplesWritten = 0;
    juce::int64 nonFiniteSamples = 0; // output samples that were NaN or infinite (written as 0)
    juce::int64 guardedInputSamples = 0; // input samples the engine's guard silences (their blocks with them)
    int stoppedBySignal = 0;          // the signal that stopped the render, 0 when none
    juce::String warning;             // what a host's road did unlike the direct road (empty: nothing)
};

// Counts the input samples of a block that the engine's input guard takes for broken (not finite,
// or 100000 or more in magnitude): the processing renders their blocks as silence.
void countGuardedInput (const juce::AudioBuffer<float>& input, int channels, int n, RenderReport& report);

// The steps every render road shares around its process call.
// Non-zero when the stop signal is set; the report then names it.
bool stopRequested (const RenderSettings& settings, RenderReport& report);

// Writes the frames of one processed block of n frames that start at input frame `position` and
// lie past the `skip` frames of latency; non-finite samples are written as 0 and counted.
template <typename Sample>
juce::Result writeProcessedBlock (const juce::AudioBuffer<Sample>& processed, int channels, int n, juce::int64 position,
                                  juce::int64 skip, juce::AudioBuffer<float>& scratch, SignalSink& sink,
                                  RenderReport& report)
{
    const int first = (int) juce::jlimit<juce::int64> (0, n, skip - position);
    const int count = n - first;
    if (count <= 0)
        return juce::Result::ok();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < count; ++i)
        {
            const auto v = (float) processed.getSample (ch, first + i);
            // Kept out of the file and counted: the caller reports them as an error.
            const bool finite = std::isfinite (v);
            report.nonFiniteSamples += finite ? 0 : 1;
            scratch.setSample (ch, i, finite ? v : 0.0f);
        }
    if (! sink.write (scratch, count))
        return juce::Result::fail ("writing the output failed");
    report.samplesWritten += count;
    return juce::Result::ok();
}

// Calls the progress callback once per whole percent reached.
void reportProgress (const RenderSettings& settings, juce::int64 position, juce::int64 total, juce::int64& lastStep);

// Streams main (and sidechain, when given) through a processor that configureBuses and
// prepareOffline set up, writing main's length of output frames to sink.
juce::Result renderSignal (juce::AudioProcessor& processor, const BusSetup& buses, SignalSource& main,
                           SignalSource* sidechain, SignalSink& sink, const RenderSettings& settings,
                           RenderReport& report);
} // namespace vantrel::render
