// The window host's audio side: what is played (a looped file or demo, or the device's live input),
// the processor's block loop, and the two ways blocks are driven: an audio device's callback, or,
// with no device, a thread that calls the same loop at real-time pace so that the editor sees live
// audio either way.
//
// Threads: the processor's processBlock runs only on the audio or pacing thread, under the
// processor's callback lock as JUCE hosts do. Set the signal and prepare before blocks start;
// play/stop and the counters are atomics any thread may use.
#pragma once

#include "framework/processor/VantrelAudioProcessor.h"
#include "framework/processor/WorkerThread.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vantrel::host
{
// Longest loop a file may give; a longer file plays its first part.
constexpr double kMaxLoopSeconds = 600.0;
// The demo loop's length: whole bars of its patterns.
constexpr double kDemoLoopSeconds = 8.0;

// A file's samples as a stereo loop at the given rate (mono is doubled, channels past two are left
// out, other rates are resampled band-limited). The file is read in pieces: what is held is the loop
// at the given rate, never the file at its own. On failure (also for want of memory) the result says
// why; warning tells of a shortened file. Once stop (when given) is non-zero the load fails.
juce::Result loadLoopFile (const juce::File& file, double rate, juce::AudioBuffer<float>& loop, juce::String& warning,
                           const std::atomic<int>* stop = nullptr);

// The built-in demo as a stereo loop at the given rate; the same samples on every run.
juce::AudioBuffer<float> makeDemoLoop (double rate);

// A loop several players read at once; nobody writes it once it is shared.
using SharedLoop = std::shared_ptr<const juce::AudioBuffer<float>>;

class HostAudio final : public juce::AudioIODeviceCallback
{
public:
    explicit HostAudio (juce::AudioProcessor& processor);
    ~HostAudio() override;

    // Sets the main buses to stereo without a sidechain and prepares the processor. Call while no
    // blocks run.
    juce::Result prepare (double rate, int blockSize);
    // What plays: a loop (shared with other players, or moved in), or the live input. Call while no
    // blocks run.
    void setLoop (SharedLoop samples);
    void setLoop (juce::AudioBuffer<float> samples);
    void useLiveInput();
    const SharedLoop& getLoop() const noexcept { return loop; }

    void setPlaying (bool shouldPlay) noexcept { playing.store (shouldPlay); }
    // What a host does when playback starts again: the processor is released and prepared anew
    // at the same rate and block size, between two blocks.
    void prepareAgain();
    bool isPlaying() const noexcept { return playing.load(); }

    // One device-sized stretch: input (may be null) to output, in blocks of at most the prepared size.
    void process (const float* const* input, int numInputs, float* const* output, int numOutputs,
                  int numSamples) noexcept;

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* input, int numInputs, float* const* output,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    // Counters since prepare().
    juce::int64 getBlocksProcessed() const noexcept { return blocks.load(); }
    juce::int64 getSamplesProcessed() const noexcept { return samples.load(); }
    // Output samples that were NaN or infinite (sent to the device as silence).
    juce::int64 getNonFiniteSamples() const noexcept { return nonFinite.load(); }
    // The largest output magnitude since the last call.
    float takeOutputPeak() noexcept { return peak.exchange (0.0f); }

    double getRate() const noexcept { return rate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    template <typename Sample>
    void runBlock (juce::AudioBuffer<Sample>& buffer, const float* const* input, int numInputs, float* const* output,
                   int numOutputs, int offset, int n) noexcept;

    juce::AudioProcessor& processor;
    // The processor as the framework's, told of each block before the callback lock (null for another).
    VantrelAudioProcessor* const ownProcessor;
    double rate = 0.0;
    int blockSize = 0;
    bool useDouble = false;
    bool liveInput = false;
    SharedLoop loop;
    int loopPosition = 0;
    juce::AudioBuffer<float> floatBuffer;
    juce::AudioBuffer<double> doubleBuffer;
    juce::MidiBuffer midi;

    std::atomic<bool> playing { true };
    std::atomic<juce::int64> blocks { 0 }, samples { 0 }, nonFinite { 0 };
    std::atomic<float> peak { 0.0f };
};

// Drives HostAudio without a device: blocks of the prepared size at the prepared rate, output discarded.
class PacedPlayer final
{
public:
    explicit PacedPlayer (HostAudio& audio);
    ~PacedPlayer();
    // Fails with a message when the block or the thread cannot be made (short of memory).
    juce::Result start();
    // Waits up to timeoutMs for the thread; false when it did not stop in time. It is never killed:
    // one still running ends by itself and never touches the audio again.
    bool stop (int timeoutMs = 2000);

private:
    struct Pace;
    std::shared_ptr<Pace> pace; // shared with the thread
    WorkerThread thread { "tirnel-host-pacer" };
};
} // namespace vantrel::host
