#include "host/aax/wrapper/JuceAAXProcessor.h"

#include <optional>

namespace AAXClasses
{
void hostProcessCallback (void* const first[], const void* end)
{
    for (auto* const* it = first; static_cast<const void*> (it) < end; ++it)
        if (auto* context = static_cast<ProcessContext*> (*it);
            context != nullptr && context->instance != nullptr && *context->instance != nullptr)
            (*context->instance)->processContext (*context);
}

void JuceAAX_Processor::processContext (const ProcessContext& context)
{
    int sideChainIndex = -1;
    if (sidechainInLayout && context.sideChain != nullptr && *context.sideChain >= 1)
        sideChainIndex = *context.sideChain;
    float* meters = ! hostMeters.empty() ? context.meterTaps : nullptr;
    const int length = context.bufferLength != nullptr ? *context.bufferLength : 0;
    const bool bypass = context.bypass != nullptr && *context.bypass != 0;
    if (length <= 0 || context.outputs == nullptr)
        return;

    const auto outputZeros = [&] (int outs) {
        for (int ch = 0; ch < outs; ++ch)
            if (context.outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (context.outputs[ch], length);
        if (meters != nullptr)
            juce::FloatVectorOperations::clear (meters, int (hostMeters.size()));
    };

    // The message thread runs the processor's hooks only once audio has stopped. A block that comes
    // meanwhile (the first after the stop) asks it to leave the rest to the blocks and waits, under
    // the callback lock below, for the hook in hand alone: a block is never turned away for hooks.
    std::optional<vantrel::VantrelAudioProcessor::BlockEntry> entry;
    if (ownProcessor != nullptr)
        entry.emplace (*ownProcessor);
    const juce::ScopedLock lock (processor->getCallbackLock());

    // While the message thread switches the side-chain bus it changes the processor's buses without
    // this lock (it would hold up the blocks): such a block reads nothing of the processor. It is a
    // block all the same, so the processor notes it, and no GUI-side client judges audio stopped
    // and takes the lock meanwhile.
    if (sidechainSwitching.load (std::memory_order_acquire))
    {
        if (ownProcessor != nullptr)
            ownProcessor->noteBlockLeftUnprocessed (length, double (sampleRate));
        outputZeros (hostOutputChannels.load (std::memory_order_relaxed));
        return;
    }
    const int ins = processor->getTotalNumInputChannels();
    const int outs = processor->getTotalNumOutputChannels();
    if (sidechainInLayout && sidechainOptional && (sideChainIndex != -1) != sidechainWanted.load())
    {
        // The message thread's idle call and delivery tick see the mark and switch: nothing is
        // posted from here, which would allocate. Until then the blocks go on in the layout the
        // processor has: a side chain it has and the host no longer gives is silent, one the host
        // gives before the processor has it is not read.
        sidechainWanted = sideChainIndex != -1;
        sidechainChangePending.store (true, std::memory_order_release);
    }
    // A suspended processor or one without inputs runs no hooks in its blocks, which therefore
    // leave them, and the lock, to the message thread.
    if (processor->isSuspended() || (ins > 0 && context.inputs == nullptr))
    {
        outputZeros (outs);
        return;
    }
    // Audio flows from here on: the processor notes the block, and the message thread leaves the
    // hooks to the blocks.
    const int mainIns = processor->getBusCount (true) > 0 ? processor->getChannelCountOfBus (true, 0) : 0;
    const int sc = processor->getBusCount (true) >= 2 && processor->getChannelCountOfBus (true, 1) >= 1 ? sideChainIndex : -1;
    const int n = std::max (ins, outs);
    if (n == 0)
        return;
    // Sized at preparation for the processor's channels; a larger layout only comes with a new preparation.
    if (channelList.size() < size_t (n + 1))
        channelList.resize (size_t (n + 1), nullptr);

    const auto& inMap = channelMaps.inputChannelMap;
    const auto& outMap = channelMaps.outputChannelMap;
    const auto inputFor = [&] (int i) -> const float* {
        if (i < mainIns)
            return context.inputs[size_t (i) < inMap.size() ? inMap[size_t (i)] : 0];
        if (sc != -1)
            return context.inputs[sc];
        return sidechainBuffer.data();
    };
    const auto outputFor = [&] (int i) { return context.outputs[size_t (i) < outMap.size() ? outMap[size_t (i)] : i]; };

    if (outs >= ins)
    {
        for (int i = 0; i < outs; ++i)
        {
            channelList[size_t (i)] = outputFor (i);
            if (i < ins)
            {
                const float* in = inputFor (i);
                // The stand-in for a missing side chain is zeros, and shorter than a block longer than prepared.
                if (in == sidechainBuffer.data())
                    juce::FloatVectorOperations::clear (channelList[size_t (i)], length);
                else if (in != channelList[size_t (i)])
                    std::memcpy (channelList[size_t (i)], in, sizeof (float) * size_t (length));
            }
            else
                juce::FloatVectorOperations::clear (channelList[size_t (i)], length);
        }
        processForHost (channelList.data(), outs, length, bypass);
    }
    else
    {
        for (int i = 0; i < outs; ++i)
        {
            channelList[size_t (i)] = outputFor (i);
            const float* in = inputFor (i);
            if (in != channelList[size_t (i)])
                std::memcpy (channelList[size_t (i)], in, sizeof (float) * size_t (length));
        }
        // The remaining inputs are read in place; the processor only writes its output channels.
        for (int i = outs; i < ins; ++i)
            channelList[size_t (i)] = const_cast<float*> (inputFor (i));
        processForHost (channelList.data(), ins, length, bypass);
    }

    if (meters != nullptr)
        for (size_t k = 0; k < hostMeters.size(); ++k)
            meters[k] = hostMeters[k]->getValue();
}

void JuceAAX_Processor::processForHost (float* const* channels, int numChannels, int length, bool bypass)
{
    // A host may send a longer block than it announced. It is processed in pieces of the prepared
    // size: preparing again here would allocate on the audio thread and restart the processing.
    const int pieceLength = std::max (1, maximumBlockSize);
    for (int start = 0; start < length; start += pieceLength)
    {
        const int n = std::min (pieceLength, length - start);
        float* const* piece = channels;
        if (start > 0)
        {
            // The zeroed side-chain stand-in is read in place and only as long as a piece.
            for (int i = 0; i < numChannels; ++i)
                pieceList[size_t (i)] = channels[i] == sidechainBuffer.data() ? channels[i] : channels[i] + start;
            piece = pieceList.data();
        }
        juce::AudioBuffer<float> buffer (piece, numChannels, n);
        midiBuffer.clear();
        if (n != lastBlockSize)
        {
            lastBlockSize = n;
            processor->setRateAndBufferSizeDetails (sampleRate, n);
        }
        if (bypass)
            processor->processBlockBypassed (buffer, midiBuffer);
        else
            processor->processBlock (buffer, midiBuffer);
    }
    processorValuesMoved.store (true, std::memory_order_release);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> JuceAAX_Processor::getPosition() const
{
    PositionInfo info;
    getHostPosition (info);
    return info;
}

bool JuceAAX_Processor::getHostPosition (PositionInfo& info) const
{
    auto* t = transport();
    double bpm = 0.0;
    std::int32_t numerator = 4, denominator = 4;
    bool playing = false;
    std::int64_t samples = 0, ticks = 0;
    if (t != nullptr)
    {
        t->tempo (bpm);
        t->meter (numerator, denominator);
        if (t->isPlaying (playing) != AAX_SUCCESS)
            playing = false;
        if (playing)
            t->samplePosition (samples);
        else if (t->stoppedSamplePosition (samples) != AAX_SUCCESS)
            t->samplePosition (samples);
    }
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    info.setTimeInSamples (samples);
    info.setTimeInSeconds (double (float (samples) / sampleRate));
    if (t != nullptr)
    {
        if (playing)
            t->tickPositionAt (ticks, samples);
        else
            t->tickPosition (ticks);
    }
    info.setPpqPosition (double (ticks) / 960000.0);

    bool looping = false;
    std::int64_t loopStart = 0, loopEnd = 0;
    if (t != nullptr)
        t->loopPosition (looping, loopStart, loopEnd);
    info.setIsLooping (looping);
    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { double (loopStart) / 960000.0, double (loopEnd) / 960000.0 });

    info.setEditOriginTime (0.0);
    std::int32_t rate = 0, offset = 0;
    if (t != nullptr && t->timeCodeInfo (rate, offset) == AAX_SUCCESS)
    {
        using FR = juce::AudioPlayHead::FrameRateType;
        double fps = 24.0;
        juce::AudioPlayHead::FrameRate frameRate; // unknown by default
        switch (rate)
        {
            case 1: frameRate = FR::fps24; fps = 24.0; break;
            case 2: frameRate = FR::fps25; fps = 25.0; break;
            case 3: frameRate = FR::fps2997; fps = 30000.0 / 1001.0; break;
            case 4: frameRate = FR::fps2997drop; fps = 30000.0 / 1001.0; break;
            case 5: frameRate = FR::fps30; fps = 30.0; break;
            case 6: frameRate = FR::fps30drop; fps = 30.0; break;
            case 7: frameRate = FR::fps23976; fps = 24000.0 / 1001.0; break;
            default: break;
        }
        if (rate >= 1 && rate <= 7)
            info.setFrameRate (frameRate);
        info.setEditOriginTime (double (offset) / fps);
    }
    info.setIsRecording (false);
    info.setPpqPositionOfLastBarStart (0.0);
    info.setIsPlaying (playing);
    return true;
}
} // namespace AAXClasses
