// The host side of an offline render.
#include "tools/render/OfflineRenderer.h"

#include "analysis/CheckedAudioFile.h"
#include "dsp/engine/ChannelEngine.h"
#include "framework/processor/BusesLayouts.h"

#include <cmath>
#include <cstring>

namespace vantrel::render
{
// Moves audio from a source through a processor to a sink, block by block. openAudioFile turns a
// file into a source, and configureBuses settles the channel layout and records it in a BusSetup.
// prepareOffline then fixes the sample type, which renderSignal reads back to choose its loop, so
// layout, preparation and rendering must follow in that order. In the loop each block takes
// automation, input, sidechain, processing and writing in turn. A RenderReport gathers the counts,
// the latency and the stop signal on the way.
BufferSource::BufferSource (juce::AudioBuffer<float> samples, double sampleRate)
    : buffer (std::move (samples)), rate (sampleRate)
{
}

bool BufferSource::read (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        dest.clear (ch, destStart, numSamples);
        // With 1000 samples held, a read of 512 at position 768 copies 232 and leaves the other
        // 280 cleared. A position past the end makes the difference negative, which the limit
        // turns into 0.
        const auto available = juce::jlimit<juce::int64> (0, numSamples, buffer.getNumSamples() - position);
        if (position < buffer.getNumSamples() && available > 0)
            dest.copyFrom (ch, destStart, buffer, ch, (int) position, (int) available);
    }
    return true;
}

// The members are initialised in their declared order, reader before length. By then r has been
// moved from, so the length has to be asked of the member and not of the parameter.
ReaderSource::ReaderSource (std::unique_ptr<juce::AudioFormatReader> r, juce::int64 present)
    : reader (std::move (r)), length (present >= 0 ? present : reader->lengthInSamples)
{
}

bool ReaderSource::read (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples)
{
    float* channels[2] = {};
    // Limits the copy to the two pointer slots above, whatever channel count the reader has.
    const int count = juce::jmin (getNumChannels(), 2);
    for (int ch = 0; ch < count; ++ch)
    {
        dest.clear (ch, destStart, numSamples);
        channels[ch] = dest.getWritePointer (ch, destStart);
    }
    // Nothing is read beyond the frames present: past them the source is silent.
    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, length - position);
    // A block wholly past the end succeeds as silence without touching the reader. False therefore
    // means that the reader itself failed.
    return available <= 0 || reader->read (channels, count, position, available);
}

juce::Result openAudioFile (const juce::File& file, std::unique_ptr<SignalSource>& source, juce::String* warning,
                           const std::atomic<int>* stop)
{
    const auto name = file.getFullPathName();
    CheckedAudio audio;
    AudioReadStop readStop;
    // The lambda keeps the raw pointer, so the atomic has to outlive whatever holds the lambda.
    if (stop != nullptr)
        readStop = [stop] { return stop->load() != 0; };
    if (const auto opened = openCheckedAudioFile (file, audio, std::move (readStop)); opened.failed())
        return opened;
    auto& reader = audio.reader;
    const double rate = reader->sampleRate;
    // A rate that is not finite, or is too large for llround to fit into an integer, is reported
    // in words instead of as a number.
    if (! std::isfinite (rate) || rate < kMinFileRate || rate > kMaxFileRate)
        return juce::Result::fail (name + " declares "
                                   + (std::isfinite (rate) && std::abs (rate) < 1e15
                                          ? "a sample rate of " + juce::String ((juce::int64) std::llround (rate)) + " Hz"
                                          : juce::String ("no valid sample rate"))
                                   + ": only " + juce::String ((int) kMinFileRate) + " to "
                                   + juce::String ((int) kMaxFileRate) + " Hz are supported");
    if (reader->numChannels > 2)
        return juce::Result::fail (name + " has " + juce::String (reader->numChannels)
                                   + " channels: only mono and stereo files are supported");

    const auto length = audio.framesClaimed;
    const auto present = audio.framesPresent;
    // With no length in the header there is no claim to compare with, so the frames found count as
    // the whole recording. If there are none, the check after this chain fails the call.
    if (audio.lengthUnknown)
    {
        // A recording never finalised: what it holds is all of it.
        if (present > 0 && warning != nullptr)
            *warning = name + ": the length was not written in its header (a recording never finalised); rendering the "
                       + juce::String (present) + " frames the file holds";
    }
    else if (present < length)
    {
        // If the header claims 1000 frames and 600 are found, the call succeeds with this warning
        // and the source ends at 600. The warning stays untouched when nothing was cut.
        if (present > 0 && warning != nullptr)
            *warning = name + ": the header claims " + juce::String (length) + " frames but the file holds "
                       + juce::String (present) + "; rendering the " + juce::String (present) + " present";
        if (present == 0)
            return juce::Result::fail (name + " holds no audio (its header claims " + juce::String (length)
                                       + " frames, the file ends before the first)");
    }
    if (present <= 0)
        return juce::Result::fail (name + " holds no audio");
    source = std::make_unique<ReaderSource> (std::move (reader), present);
    return juce::Result::ok();
}

bool BufferSink::write (const juce::AudioBuffer<float>& frames, int numSamples)
{
    const int start = buffer.getNumSamples();
    // Grows the buffer by exactly this block and keeps what was written before. Each call may
    // reallocate and copy the whole signal, so the cost rises with its length.
    buffer.setSize (buffer.getNumChannels(), start + numSamples, true, true, false);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, start, frames, ch, 0, numSamples);
    return true;
}

bool WriterSink::write (const juce::AudioBuffer<float>& frames, int numSamples)
{
    return writer.writeFromAudioSampleBuffer (frames, 0, numSamples);
}

void countGuardedInput (const juce::AudioBuffer<float>& input, int channels, int n, RenderReport& report)
{
    for (int ch = 0; ch < std::min (channels, input.getNumChannels()); ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float x = input.getSample (ch, i);
            // NaN compares false with any limit, so it needs the separate finiteness test to be
            // counted.
            if (! std::isfinite (x) || std::abs ((double) x) >= dsp::kInputGuardLimit)
                ++report.guardedInputSamples;
        }
}

//==============================================================================
juce::Result configureBuses (juce::AudioProcessor& processor, int mainChannels, int sidechainChannels, BusSetup& setup)
{
    auto setFor = [] (int channels) {
        return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    };
    // Starts from the processor's present layout, so output buses after the first keep their
    // setting.
    auto layout = layoutOf (processor);
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return juce::Result::fail ("the processor has no main input and output bus");
    if (sidechainChannels > 0 && layout.inputBuses.size() < 2)
        return juce::Result::fail ("the processor has no sidechain input");

    layout.inputBuses.getReference (0) = setFor (mainChannels);
    layout.outputBuses.getReference (0) = setFor (mainChannels);
    // Further input buses are switched off first, so that without a sidechain nothing but the main
    // input remains.
    for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
        layout.inputBuses.getReference (bus) = juce::AudioChannelSet::disabled();
    if (sidechainChannels > 0)
        layout.inputBuses.getReference (1) = setFor (sidechainChannels);

    const juce::String mainText = mainChannels == 1 ? "mono" : "stereo";
    if (! processor.setBusesLayout (layout))
    {
        // A stereo sidechain can still reach a processor that only takes a mono one.
        if (sidechainChannels == 2)
        {
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::mono();
            if (processor.setBusesLayout (layout))
            {
                // A stereo main with a refused stereo sidechain ends as { 2, 1 }. The render loop
                // reads that 1 and averages the two source channels. On failure setup is left as
                // it was.
                setup = { mainChannels, 1 };
                return juce::Result::ok();
            }
        }
        return juce::Result::fail ("the processor does not accept a " + mainText + " main bus"
                                   + (sidechainChannels > 0 ? juce::String (" with this sidechain") : juce::String()));
    }
    setup = { mainChannels, sidechainChannels };
    return juce::Result::ok();
}

void prepareOffline (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    // Set before prepareToPlay, so that the processor can already see the offline flag while it
    // prepares.
    processor.setNonRealtime (true);
    processor.setProcessingPrecision (processor.supportsDoublePrecisionProcessing()
                                          ? juce::AudioProcessor::doublePrecision
                                          : juce::AudioProcessor::singlePrecision);
    // prepareToPlay does not itself store the values that getSampleRate and getBlockSize return,
    // so they are recorded here first.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

bool stopRequested (const RenderSettings& settings, RenderReport& report)
{
    if (settings.stop == nullptr || settings.stop->load() == 0)
        return false;
    report.stoppedBySignal = settings.stop->load();
    return true;
}

void reportProgress (const RenderSettings& settings, juce::int64 position, juce::int64 total, juce::int64& lastStep)
{
    if (! settings.progress)
        return;
    // Whole percent by integer division: 512 of 48000 frames gives 1. The lower limit of 1 avoids
    // dividing by zero for an empty signal.
    const auto step = position * 100 / juce::jmax<juce::int64> (total, 1);
    // A block longer than one percent of the signal skips the steps in between. The caller starts
    // lastStep at -1, so the first block is reported even at 0 percent.
    if (step != lastStep)
    {
        lastStep = step;
        settings.progress ((double) position / (double) juce::jmax<juce::int64> (total, 1));
    }
}

namespace
{
// The render loop for one sample type, which must match the precision the processor was prepared
// in. Sources and sinks stay in float; only the process buffer uses Sample.
template <typename Sample>
juce::Result renderWith (juce::AudioProcessor& processor, const BusSetup& buses, SignalSource& main,
                         SignalSource* sidechain, SignalSink& sink, const RenderSettings& settings,
                         RenderReport& report)
{
    const int block = settings.blockSize;
    const int outputChannels = processor.getMainBusNumOutputChannels();
    const int processChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    if (main.getNumChannels() != buses.mainChannels || outputChannels < 1)
        return juce::Result::fail ("the processor's buses do not match the input");

    // Where the sidechain begins in the shared process buffer, or -1 when there is no source or no
    // bus for it. In that case the sidechain is not read at all.
    const int sidechainStart = sidechain != nullptr && buses.sidechainChannels > 0
                                   ? processor.getChannelIndexInProcessBlockBuffer (true, 1, 0)
                                   : -1;

    juce::AudioBuffer<Sample> io (processChannels, block);
    juce::AudioBuffer<float> mainIn (main.getNumChannels(), block);
    juce::AudioBuffer<float> sidechainIn (sidechain != nullptr ? sidechain->getNumChannels() : 0, block);
    juce::AudioBuffer<float> out (outputChannels, block);
    juce::MidiBuffer midi;

    report.latencySamples = processor.getLatencySamples();
    // Read once before the first block; a latency that changes during the render does not move the
    // cut.
    const juce::int64 skip = settings.compensateLatency ? juce::jmax (0, report.latencySamples) : 0;
    const juce::int64 length = main.getLengthInSamples();
    // The extra frames push the delayed tail out. With length 1000, latency 300 and blocks of 512,
    // the loop handles 1300 frames and writes 212, 512 and 276 of them, 1000 in all.
    const juce::int64 total = length + skip;
    juce::int64 lastProgressStep = -1;
    std::size_t nextChange = 0;
    const auto& parameters = processor.getParameters();

    for (juce::int64 position = 0; position < total;)
    {
        if (stopRequested (settings, report))
            return juce::Result::fail ("stopped by signal " + juce::String (report.stoppedBySignal));
        // As a host automates: the parameter's host position, set between blocks.
        applyAutomation (settings, position, nextChange, [&parameters] (const AutomationPoint& change) {
            // juce::Array gives null for an index outside the list, and such a change is skipped.
            if (auto* p = parameters[change.parameterIndex])
                p->setValue (change.position);
        });
        const int n = (int) juce::jmin<juce::int64> (block, total - position);
        // Processing happens in place, so the buffer still holds the last block's output. Without
        // the clear it would leak into channels that get no input.
        io.clear();
        if (! main.read (mainIn, 0, position, n))
            return juce::Result::fail ("reading the input failed at sample " + juce::String (position));
        countGuardedInput (mainIn, buses.mainChannels, n, report);
        for (int ch = 0; ch < buses.mainChannels; ++ch)
            for (int i = 0; i < n; ++i)
                io.setSample (ch, i, (Sample) mainIn.getSample (ch, i));

        if (sidechainStart >= 0)
        {
            if (! sidechain->read (sidechainIn, 0, position, n))
                return juce::Result::fail ("reading the sidechain failed at sample " + juce::String (position));
            // A mono source feeds both channels of a stereo sidechain bus, because the channel
            // index is held at the source's last channel.
            const int sourceChannels = sidechainIn.getNumChannels();
            for (int ch = 0; ch < buses.sidechainChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // A stereo sidechain into a mono sidechain bus is mixed down.
                    const float v = buses.sidechainChannels == 1 && sourceChannels == 2
                                        ? 0.5f * (sidechainIn.getSample (0, i) + sidechainIn.getSample (1, i))
                                        : sidechainIn.getSample (juce::jmin (ch, sourceChannels - 1), i);
                    io.setSample (sidechainStart + ch, i, (Sample) v);
                }
        }

        // Refers to the same memory with n frames, so that a shorter last block does not process
        // stale frames behind the signal.
        juce::AudioBuffer<Sample> view (io.getArrayOfWritePointers(), processChannels, n);
        {
            // Held as a host does around its process call, so code that takes this lock on another
            // thread cannot cut into a block.
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (view, midi);
        }
        // Events the processor left in the buffer would otherwise come back as input of the next
        // block.
        midi.clear();

        // Frame i of this block is output frame position + i - skip.
        if (const auto written = writeProcessedBlock (view, outputChannels, n, position, skip, out, sink, report);
            written.failed())
            return written;
        position += n;
        reportProgress (settings, position, total, lastProgressStep);
    }
    report.latencyAtEnd = processor.getLatencySamples();
    return juce::Result::ok();
}
} // namespace

juce::Result renderSignal (juce::AudioProcessor& processor, const BusSetup& buses, SignalSource& main,
                           SignalSource* sidechain, SignalSink& sink, const RenderSettings& settings,
                           RenderReport& report)
{
    // A block size of 0 would never advance the position, and the loop would not end.
    if (settings.blockSize < 1)
        return juce::Result::fail ("the block size must be at least 1");
    if (processor.isUsingDoublePrecision())
        return renderWith<double> (processor, buses, main, sidechain, sink, settings, report);
    return renderWith<float> (processor, buses, main, sidechain, sink, settings, report);
}
} // namespace vantrel::render
