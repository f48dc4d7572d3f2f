#include "tools/host/HostAudio.h"

#include "tools/render/DemoSignal.h"
#include "tools/render/OfflineRenderer.h"

#include <cmath>

namespace vantrel::host
{
juce::Result loadLoopFile (const juce::File& file, double rate, juce::AudioBuffer<float>& loop, juce::String& warning,
                           const std::atomic<int>* stop)
{
    std::unique_ptr<render::SignalSource> source;
    if (const auto r = render::openAudioFile (file, source, &warning, stop); r.failed())
        return r;
    const double fileRate = source->getSampleRate();
    const auto maxFrames = (juce::int64) (kMaxLoopSeconds * fileRate);
    auto frames = source->getLengthInSamples();
    if (frames <= 0)
        return juce::Result::fail (file.getFullPathName() + ": the file holds no audio");
    if (frames > maxFrames)
    {
        warning = file.getFileName() + " is longer than " + juce::String (kMaxLoopSeconds, 0)
                  + " seconds: its first part loops";
        frames = maxFrames;
    }

    const int channels = source->getNumChannels();
    juce::AudioBuffer<float> raw (juce::jmax (channels, 1), (int) frames);
    raw.clear();
    if (! source->read (raw, 0, 0, (int) frames))
        return juce::Result::fail (file.getFullPathName() + ": reading the audio failed");
    if (stop != nullptr && stop->load() != 0)
        return juce::Result::fail (file.getFullPathName() + ": reading was stopped");
    for (int ch = 0; ch < raw.getNumChannels(); ++ch)
    {
        auto* d = raw.getWritePointer (ch);
        for (int i = 0; i < raw.getNumSamples(); ++i)
            if (! std::isfinite (d[i]))
                d[i] = 0.0f; // a float file may hold anything
    }

    const double ratio = fileRate / rate; // input samples per output sample
    const int outFrames = juce::jmax (1, (int) std::floor ((double) frames / ratio));
    loop.setSize (2, outFrames);
    loop.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        const int from = juce::jmin (ch, channels - 1);
        if (std::abs (ratio - 1.0) < 1.0e-9)
            loop.copyFrom (ch, 0, raw, from, 0, juce::jmin (outFrames, (int) frames));
        else
        {
            juce::LagrangeInterpolator resampler;
            resampler.process (ratio, raw.getReadPointer (from), loop.getWritePointer (ch), outFrames,
                               (int) frames, 0);
        }
    }
    return juce::Result::ok();
}

juce::AudioBuffer<float> makeDemoLoop (double rate)
{
    auto loop = render::makeDemoSignal (kDemoLoopSeconds, rate, 2);

    // A bass line over it, one note every half second on the kick (A, A, F, G over two bars), each a
    // plucked sine with a little second harmonic, so the low bands have something tuned to act on.
    constexpr double notes[] = { 55.0, 55.0, 82.40688922821748, 55.0, 43.653528929125486, 43.653528929125486,
                                 48.999429497718661, 65.40639132514966 };
    constexpr double noteSeconds = 0.5, level = 0.22;
    const int length = loop.getNumSamples();
    for (int n = 0; n < length; ++n)
    {
        const double t = n / rate;
        const int note = (int) (t / noteSeconds) % (int) std::size (notes);
        const double local = std::fmod (t, noteSeconds);
        const double phase = juce::MathConstants<double>::twoPi * notes[note] * local;
        // A 3 ms attack and a 5 ms release keep the note changes free of clicks.
        const double envelope = std::min (1.0, local / 0.003) * std::min (1.0, (noteSeconds - local) / 0.005)
                                * std::exp (-local * 5.0);
        const auto v = (float) (level * envelope * (std::sin (phase) + 0.25 * std::sin (2.0 * phase)));
        for (int ch = 0; ch < loop.getNumChannels(); ++ch)
            loop.addSample (ch, n, v);
    }
    // The same ceiling as the rest of the demo: -1 dBFS.
    const float peak = loop.getMagnitude (0, length);
    if (peak > 0.891f)
        loop.applyGain (0.891f / peak);
    return loop;
}

HostAudio::HostAudio (juce::AudioProcessor& p) : processor (p) {}

HostAudio::~HostAudio() = default;

juce::Result HostAudio::prepare (double newRate, int newBlockSize)
{
    render::BusSetup buses;
    if (const auto r = render::configureBuses (processor, 2, 0, buses); r.failed())
        return r;
    rate = newRate;
    blockSize = newBlockSize;
    useDouble = processor.supportsDoublePrecisionProcessing();
    processor.setNonRealtime (false);
    processor.setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision
                                                : juce::AudioProcessor::singlePrecision);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), 2);
    floatBuffer.setSize (channels, blockSize);
    doubleBuffer.setSize (channels, useDouble ? blockSize : 0);
    midi.ensureSize (256);
    blocks = 0;
    samples = 0;
    nonFinite = 0;
    return juce::Result::ok();
}

void HostAudio::prepareAgain()
{
    if (rate <= 0.0)
        return;
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.releaseResources();
    processor.prepareToPlay (rate, blockSize);
}

void HostAudio::setLoop (juce::AudioBuffer<float> newLoop)
{
    loop = std::move (newLoop);
    loopPosition = 0;
    liveInput = false;
}

void HostAudio::useLiveInput()
{
    loop.setSize (0, 0);
    liveInput = true;
}

void HostAudio::audioDeviceIOCallbackWithContext (const float* const* input, int numInputs, float* const* output,
                                                  int numOutputs, int numSamples,
                                                  const juce::AudioIODeviceCallbackContext&)
{
    process (input, numInputs, output, numOutputs, numSamples);
}

void HostAudio::process (const float* const* input, int numInputs, float* const* output, int numOutputs,
                         int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - offset);
        if (useDouble)
            runBlock (doubleBuffer, input, numInputs, output, numOutputs, offset, n);
        else
            runBlock (floatBuffer, input, numInputs, output, numOutputs, offset, n);
    }
}

template <typename Sample>
void HostAudio::runBlock (juce::AudioBuffer<Sample>& buffer, const float* const* input, int numInputs,
                          float* const* output, int numOutputs, int offset, int n) noexcept
{
    if (blockSize <= 0)
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (output[ch] != nullptr)
                juce::FloatVectorOperations::clear (output[ch] + offset, n);
        return;
    }

    // The buffer keeps its storage; only the used length changes.
    buffer.setSize (buffer.getNumChannels(), n, false, false, true);
    buffer.clear();
    const bool play = playing.load();
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        if (! play)
            continue;
        if (liveInput)
        {
            const int from = juce::jmin (ch, numInputs - 1);
            if (from >= 0 && input != nullptr && input[from] != nullptr)
                for (int i = 0; i < n; ++i)
                    d[i] = (Sample) input[from][offset + i];
        }
        else if (loop.getNumSamples() > 0)
        {
            const auto* src = loop.getReadPointer (ch);
            int pos = loopPosition;
            for (int i = 0; i < n; ++i)
            {
                d[i] = (Sample) src[pos];
                if (++pos >= loop.getNumSamples())
                    pos = 0;
            }
        }
    }
    if (play && ! liveInput && loop.getNumSamples() > 0)
        loopPosition = (int) ((loopPosition + (juce::int64) n) % loop.getNumSamples());

    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        if (processor.isSuspended())
            buffer.clear();
        else
            processor.processBlock (buffer, midi);
    }
    midi.clear();

    float blockPeak = 0.0f;
    juce::int64 bad = 0;
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        if (output[ch] == nullptr)
            continue;
        const int from = juce::jmin (ch, processor.getTotalNumOutputChannels() - 1);
        const auto* src = from >= 0 ? buffer.getReadPointer (from) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            const float v = src != nullptr ? (float) src[i] : 0.0f;
            const bool finite = std::isfinite (v);
            bad += finite ? 0 : 1;
            output[ch][offset + i] = finite ? v : 0.0f;
            blockPeak = juce::jmax (blockPeak, finite ? std::abs (v) : 0.0f);
        }
    }
    nonFinite += bad;
    float previous = peak.load();
    while (blockPeak > previous && ! peak.compare_exchange_weak (previous, blockPeak))
    {
    }
    samples += n;
    ++blocks;
}

PacedPlayer::PacedPlayer (HostAudio& a) : juce::Thread ("tirnel-host-pacer"), audio (a) {}

PacedPlayer::~PacedPlayer()
{
    stop();
}

void PacedPlayer::start()
{
    startThread (juce::Thread::Priority::high);
}

bool PacedPlayer::stop (int timeoutMs)
{
    return stopThread (timeoutMs);
}

void PacedPlayer::run()
{
    const int n = audio.getBlockSize();
    const double rate = audio.getRate();
    if (n <= 0 || rate <= 0.0)
        return;
    juce::AudioBuffer<float> out (2, n);
    const double blockMs = 1000.0 * n / rate;
    double next = juce::Time::getMillisecondCounterHiRes();
    while (! threadShouldExit())
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now < next)
        {
            wait (juce::jmax (1, (int) (next - now)));
            continue;
        }
        audio.process (nullptr, 0, out.getArrayOfWritePointers(), 2, n);
        next += blockMs;
        // After a stall (a debugger, a loaded machine) carry on from now instead of catching up in a burst.
        if (juce::Time::getMillisecondCounterHiRes() - next > 250.0)
            next = juce::Time::getMillisecondCounterHiRes();
    }
}
} // namespace vantrel::host
