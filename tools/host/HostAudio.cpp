/*
 * Builds stereo loops from a file or a synthesised pattern, runs them or the device's input
 * through an audio processor block by block, and can drive those blocks from a thread when no
 * device does. A loop is made whole at the playing rate and handed over before blocks start, while
 * prepare settles buses, precision and buffers. Device callback and pacing thread then use the
 * same process call, which cuts each stretch into blocks for runBlock. The loop and its position
 * have no lock, so change them only while no blocks run.
 */
#include "tools/host/HostAudio.h"

#include "tools/render/DemoSignal.h"
#include "tools/render/OfflineRenderer.h"

#include <soxr.h>

#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace vantrel::host
{
namespace
{
// Frames read (and resampled) at a time.
constexpr int kLoadPieceFrames = 1 << 16;

struct ResamplerDeleter
{
    void operator() (soxr_t r) const noexcept { soxr_delete (r); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, ResamplerDeleter>;

// Rounded to whole megabytes of 1024 * 1024 bytes: a 600 s stereo float loop at 48 kHz takes
// 230,400,000 bytes and reads as "220 MB".
juce::String megabytes (double bytes)
{
    return juce::String (std::llround (bytes / (1024.0 * 1024.0))) + " MB";
}

// Resamples one piece (or, with in == nullptr, the end of the input) into loop at written, until the
// piece is used or the loop is full; what comes after a full loop is not wanted.
soxr_error_t resamplePiece (soxr_t resampler, const float* const* in, int channels, size_t length,
                            juce::AudioBuffer<float>& loop, juce::int64& written)
{
    // Counts the frames taken from this piece, while written counts those in the whole loop. One
    // call may take part of the input or fill part of the space, so both carry on from the last
    // call.
    size_t used = 0;
    for (;;)
    {
        const auto space = (size_t) (loop.getNumSamples() - written);
        if (space == 0)
            return nullptr;
        const float* from[2] = {};
        float* to[2] = {};
        for (int ch = 0; ch < channels; ++ch)
        {
            from[ch] = in != nullptr ? in[ch] + used : nullptr;
            to[ch] = loop.getWritePointer (ch, (int) written);
        }
        size_t done = 0, made = 0;
        if (const auto error = soxr_process (resampler, in != nullptr ? from : nullptr, length - used, &done, to, space, &made))
            return error;
        used += done;
        written += (juce::int64) made;
        const bool finished = in != nullptr ? used >= length : made == 0;
        // A call that neither takes nor makes anything would only repeat itself, so it ends the
        // loop as well.
        if (finished || (done == 0 && made == 0))
            return nullptr;
    }
}

juce::Result readLoop (const juce::File& file, double rate, juce::AudioBuffer<float>& loop, juce::String& warning,
                       const std::atomic<int>* stop)
{
    const auto name = file.getFullPathName();
    std::unique_ptr<render::SignalSource> source;
    if (const auto r = render::openAudioFile (file, source, &warning, stop); r.failed())
        return r;
    const double fileRate = source->getSampleRate();
    const auto maxFrames = (juce::int64) (kMaxLoopSeconds * fileRate);
    auto frames = source->getLengthInSamples();
    if (frames <= 0)
        return juce::Result::fail (name + ": the file holds no audio");
    if (frames > maxFrames)
    {
        warning = file.getFileName() + " is longer than " + juce::String (kMaxLoopSeconds, 0)
                  + " seconds: its first part loops";
        frames = maxFrames;
    }

    // Only the loop at the playing rate is held whole; it is made before anything is read, so that a
    // loop too large for the memory fails at once.
    const bool sameRate = std::abs (fileRate / rate - 1.0) < 1.0e-9;
    // Ten seconds at 44.1 kHz, 441000 frames, become 480000 at 48 kHz. A very short file still
    // gives one frame, so the loop is never empty.
    const auto loopFrames = sameRate ? frames : juce::jmax<juce::int64> (1, std::llround ((double) frames * rate / fileRate));
    juce::AudioBuffer<float> result;
    try
    {
        result.setSize (2, (int) loopFrames);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail (name + ": not enough memory for its loop ("
                                   + juce::String ((double) loopFrames / rate, 1) + " s at " + juce::String (rate, 0)
                                   + " Hz take " + megabytes (2.0 * (double) loopFrames * sizeof (float)) + ")");
    }
    // setSize does not clear new storage, and the resampler may end a little short of the rounded
    // length; what it leaves must be silence.
    result.clear();

    // Kept to 1 or 2 because the pointer arrays in resamplePiece and the loop itself have two
    // channels.
    const int channels = juce::jlimit (1, 2, source->getNumChannels());
    Resampler resampler;
    if (! sameRate)
    {
        // 20-bit quality: aliases and images about 120 dB down, far under what the loop is heard and
        // analysed at.
        const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const auto quality = soxr_quality_spec (SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler.reset (soxr_create (fileRate, rate, (unsigned) channels, &error, &io, &quality, nullptr));
        if (error != nullptr || resampler == nullptr)
            return juce::Result::fail (name + ": the resampler could not be made ("
                                       + juce::String (error != nullptr ? error : "no memory") + ")");
    }

    juce::AudioBuffer<float> piece (2, kLoadPieceFrames);
    juce::int64 read = 0, written = 0;
    while (read < frames && written < loopFrames)
    {
        const int n = (int) juce::jmin<juce::int64> (kLoadPieceFrames, frames - read);
        if (! source->read (piece, 0, read, n))
            return juce::Result::fail (name + ": reading the audio failed");
        // Looked at once per piece, so a stop request takes effect after the current read.
        if (stop != nullptr && stop->load() != 0)
            return juce::Result::fail (name + ": reading was stopped");
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* d = piece.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (d[i]))
                    d[i] = 0.0f; // a float file may hold anything
        }
        read += n;
        if (resampler == nullptr)
        {
            // At equal rates loopFrames equals frames, so the pieces fill the loop exactly and
            // stay inside it.
            for (int ch = 0; ch < channels; ++ch)
                result.copyFrom (ch, (int) written, piece, ch, 0, n);
            written += n;
        }
        else if (const auto error = resamplePiece (resampler.get(), piece.getArrayOfReadPointers(), channels, (size_t) n, result, written))
            return juce::Result::fail (name + ": resampling failed (" + juce::String (error) + ")");
    }
    // The resampler's filter holds back the last samples until it is told that the input has
    // ended; without this the loop's tail would be missing.
    if (resampler != nullptr)
        if (const auto error = resamplePiece (resampler.get(), nullptr, channels, 0, result, written))
            return juce::Result::fail (name + ": resampling failed (" + juce::String (error) + ")");
    if (channels == 1)
        result.copyFrom (1, 0, result, 0, 0, result.getNumSamples());
    // The caller's loop is touched only here, so a failure further up leaves it as it was.
    loop = std::move (result);
    return juce::Result::ok();
}
} // namespace

juce::Result loadLoopFile (const juce::File& file, double rate, juce::AudioBuffer<float>& loop, juce::String& warning,
                           const std::atomic<int>* stop)
{
    try
    {
        return readLoop (file, rate, loop, warning, stop);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail (file.getFullPathName() + ": not enough memory to read it");
    }
}

juce::AudioBuffer<float> makeDemoLoop (double rate)
{
    auto loop = render::makeDemoSignal (kDemoLoopSeconds, rate, 2);

    // A bass line over it, one note every half second on the kick (A, A, F, G over two bars), each a
    // plucked sine with a little second harmonic, so the low bands have something tuned to act on.
    constexpr double notes[] = { 55.0, 55.0, 82.40688922821748, 55.0, 43.653528929125486, 43.653528929125486,
                                 48.999429497718661, 65.40639132514966 };
    // Eight notes of half a second make 4 s, so the pattern fits twice into the 8 s loop and joins
    // up at its end.
    constexpr double noteSeconds = 0.5, level = 0.22;
    const int length = loop.getNumSamples();
    for (int n = 0; n < length; ++n)
    {
        const double t = n / rate;
        // At t = 2.6 s this gives note 5 (43.65 Hz), with local at 0.1 s.
        const int note = (int) (t / noteSeconds) % (int) std::size (notes);
        const double local = std::fmod (t, noteSeconds);
        // The phase counts from the note's own start, so each note begins at zero wherever the one
        // before it ended.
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

HostAudio::HostAudio (juce::AudioProcessor& p) : processor (p), ownProcessor (dynamic_cast<VantrelAudioProcessor*> (&p)) {}

HostAudio::~HostAudio() = default;

juce::Result HostAudio::prepare (double newRate, int newBlockSize)
{
    render::BusSetup buses;
    // Done first, because the channel counts read further down depend on the bus layout. On
    // failure the stored rate, block size and buffers stay unchanged.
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

    // At least two, since runBlock fills channels 0 and 1 even when the processor has fewer.
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), 2);
    // Sized for the largest block here, so that runBlock only changes the used length and need not
    // allocate on the audio thread.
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
    // runBlock holds the same lock around processBlock, so the release and the new preparation
    // cannot overlap a block.
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.releaseResources();
    processor.prepareToPlay (rate, blockSize);
}

// The position must go back to 0: an old one could lie past the end of a shorter loop, and
// runBlock reads there before it wraps.
void HostAudio::setLoop (SharedLoop newLoop)
{
    loop = std::move (newLoop);
    loopPosition = 0;
    liveInput = false;
}

void HostAudio::setLoop (juce::AudioBuffer<float> newLoop)
{
    setLoop (std::make_shared<const juce::AudioBuffer<float>> (std::move (newLoop)));
}

void HostAudio::useLiveInput()
{
    loop.reset();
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
    // With a block size of 512, a stretch of 1200 frames runs as 512, 512 and 176; offset is each
    // block's place in the device's buffers.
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
    // Read once, so that a change from another thread cannot fall between filling the block and
    // moving the loop position.
    const bool play = playing.load();
    const int loopLength = loop != nullptr ? loop->getNumSamples() : 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        // While paused the processor still runs, on silence, and the loop keeps its place.
        if (! play)
            continue;
        if (liveInput)
        {
            // A mono input feeds both channels: for ch 1 the smaller of 1 and 0 is 0. With no
            // inputs this is -1 and the block stays silent.
            const int from = juce::jmin (ch, numInputs - 1);
            if (from >= 0 && input != nullptr && input[from] != nullptr)
                for (int i = 0; i < n; ++i)
                    d[i] = (Sample) input[from][offset + i];
        }
        else if (loopLength > 0)
        {
            const auto* src = loop->getReadPointer (ch);
            int pos = loopPosition;
            for (int i = 0; i < n; ++i)
            {
                d[i] = (Sample) src[pos];
                if (++pos >= loopLength)
                    pos = 0;
            }
        }
    }
    // Moved once, after both channels have read from the same start: from 900 in a loop of 1000,
    // 512 frames lead to 1412 % 1000 = 412.
    if (play && ! liveInput && loopLength > 0)
        loopPosition = (int) ((loopPosition + (juce::int64) n) % loopLength);

    {
        // Announced first: hooks the message thread runs after a stop leave the rest to this block.
        std::optional<VantrelAudioProcessor::BlockEntry> entry;
        if (ownProcessor != nullptr)
            entry.emplace (*ownProcessor);
        // Made after entry and so released before it: the announcement spans the whole time under
        // the lock.
        const juce::ScopedLock lock (processor.getCallbackLock());
        if (processor.isSuspended())
            buffer.clear();
        else
            processor.processBlock (buffer, midi);
    }
    // Drops events the processor may have left in the buffer, which would otherwise reach it as
    // input with the next block.
    midi.clear();

    float blockPeak = 0.0f;
    juce::int64 bad = 0;
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        if (output[ch] == nullptr)
            continue;
        // Further outputs repeat the processor's last channel, so a mono result is heard on both
        // sides; with no output channels this is -1, giving silence.
        const int from = juce::jmin (ch, processor.getTotalNumOutputChannels() - 1);
        const auto* src = from >= 0 ? buffer.getReadPointer (from) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            const float v = src != nullptr ? (float) src[i] : 0.0f;
            const bool finite = std::isfinite (v);
            // Counted per output channel: one NaN frame sent to two outputs adds 2.
            bad += finite ? 0 : 1;
            output[ch][offset + i] = finite ? v : 0.0f;
            blockPeak = juce::jmax (blockPeak, finite ? std::abs (v) : 0.0f);
        }
    }
    nonFinite += bad;
    // takeOutputPeak may reset the value at the same time. A failed exchange reloads previous and
    // compares again, so a smaller peak does not replace a larger one.
    float previous = peak.load();
    while (blockPeak > previous && ! peak.compare_exchange_weak (previous, blockPeak))
    {
    }
    samples += n;
    ++blocks;
}

// What the pacing thread works with; the audio only while linked.
struct PacedPlayer::Pace
{
    // Block size and rate are copied once, here, so the HostAudio has to be prepared before the
    // player is built; with both still 0, run returns at once.
    explicit Pace (HostAudio& a) : audio (&a), blockSize (a.getBlockSize()), rate (a.getRate()) {}
    void run (WorkerThread::Control& control);

    WorkerThread::Link<HostAudio> audio;
    const int blockSize;
    const double rate;
    juce::AudioBuffer<float> out; // made by start: an allocation that fails there is said, not thrown in the thread
};

PacedPlayer::PacedPlayer (HostAudio& a) : pace (std::make_shared<Pace> (a)) {}

PacedPlayer::~PacedPlayer()
{
    stop();
}

juce::Result PacedPlayer::start()
{
    try
    {
        pace->out.setSize (2, juce::jmax (1, pace->blockSize));
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("the audio block could not be made (out of memory)");
    }
    // The thread's function holds its own share of the Pace, so a thread that outlives this player
    // still has valid data to finish with.
    if (const auto started = thread.start ([shared = pace] (WorkerThread::Control& c) { shared->run (c); }); started.failed())
        return juce::Result::fail ("the audio thread could not be started: " + started.getErrorMessage());
    return juce::Result::ok();
}

// The thread first gets its time to end by itself. The link is cut whatever the outcome, so after
// false too the HostAudio is out of its reach.
bool PacedPlayer::stop (int timeoutMs)
{
    const bool ended = thread.stop (timeoutMs);
    // Waits only for a block being made.
    pace->audio.cut();
    return ended;
}

void PacedPlayer::Pace::run (WorkerThread::Control& control)
{
    const int n = blockSize;
    if (n <= 0 || rate <= 0.0)
        return;
    if (out.getNumSamples() < n)
        return;
    const double blockMs = 1000.0 * n / rate;
    double next = juce::Time::getMillisecondCounterHiRes();
    while (! control.shouldExit())
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now < next)
        {
            // Waits in whole milliseconds: with 10.67 ms left it waits 10, then at least 1 for the
            // rest, so a block may start slightly late but not early.
            control.wait (juce::jmax (1, (int) (next - now)));
            continue;
        }
        if (! audio.with ([this, n] (HostAudio& a) { a.process (nullptr, 0, out.getArrayOfWritePointers(), 2, n); }))
            return;
        // Counted from the time the block was due, not from now, so that small delays do not add
        // up.
        next += blockMs;
        // After a stall (a debugger, a loaded machine) carry on from now instead of catching up in a burst.
        if (juce::Time::getMillisecondCounterHiRes() - next > 250.0)
            next = juce::Time::getMillisecondCounterHiRes();
    }
}
} // namespace vantrel::host
