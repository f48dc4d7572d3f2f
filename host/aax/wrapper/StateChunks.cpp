#include "host/aax/wrapper/JuceAAXProcessor.h"

#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <cstring>

namespace AAXClasses
{
namespace
{
constexpr char stateMagic[4] = { 'V', 'C', '2', '!' };
constexpr std::size_t stateHeaderBytes = 8; // magic and text length
} // namespace

bool isProcessorStateBlob (const void* data, std::size_t size)
{
    // Magic, the text length, the text and its closing zero byte, nothing more and nothing less.
    if (data == nullptr || size < stateHeaderBytes + 1)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, stateMagic, sizeof (stateMagic)) != 0)
        return false;
    const auto declared = std::size_t (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared != size - stateHeaderBytes - 1 || bytes[size - 1] != 0)
        return false;
    const auto* text = bytes + stateHeaderBytes;
    if (strnlen (text, declared) != declared)
        return false;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, int (declared)));
    return xml != nullptr && xml->getTagName() == "ZELTirnelXE";
}

AAX_Result JuceAAX_Processor::chunkCount (std::int32_t* outCount)
{
    if (outCount == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outCount = stateChunkIndex + 1;
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::chunkIdAt (std::int32_t index, AAX_CTypeID* outId)
{
    if (index != stateChunkIndex)
        return AAX_CEffectParameters::chunkIdAt (index, outId);
    if (outId == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outId = juceChunkId;
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::chunkSize (AAX_CTypeID id, std::uint32_t* outSize)
{
    if (id != juceChunkId)
        return AAX_CEffectParameters::chunkSize (id, outSize);
    if (outSize == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    auto& block = perThreadChunkBlock.get();
    block.bytes.reset();
    processor->getStateInformation (block.bytes);
    block.valid = true;
    *outSize = std::uint32_t (block.bytes.getSize());
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::fillChunk (AAX_CTypeID id, AAX_SPlugInChunk* chunk)
{
    if (id != juceChunkId)
        return AAX_CEffectParameters::fillChunk (id, chunk);
    auto& block = perThreadChunkBlock.get();
    // A fill without its size request on this thread has nothing to give: a failure the host sees.
    if (! block.valid)
        return chunkNotPrepared;
    if (chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    chunk->fSize = std::int32_t (block.bytes.getSize());
    if (block.bytes.getSize() > 0)
        std::memcpy (chunk->fData, block.bytes.getData(), block.bytes.getSize());
    block.valid = false;
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::applyChunk (AAX_CTypeID id, const AAX_SPlugInChunk* chunk)
{
    if (id != juceChunkId)
        return AAX_CEffectParameters::applyChunk (id, chunk);
    if (chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // Cut short, foreign or damaged: the instance keeps its state and the host hears of it.
    if (chunk->fSize < 0 || ! isProcessorStateBlob (chunk->fData, std::size_t (chunk->fSize)))
        return AAX_ERROR_MALFORMED_CHUNK;
    processor->setStateInformation (chunk->fData, chunk->fSize);
    for (size_t i = 0; i < processorParameters.size() && i < hostIdentifiers.size(); ++i)
        setParameterNormalised (hostIdentifiers[i].toRawUTF8(), processorParameters[i]->getValue());
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::hostNotification (AAX_CTypeID type, const void* data, std::uint32_t size)
{
    switch (type)
    {
        case notificationEnterOffline: processor->setNonRealtime (true); break;
        case notificationExitOffline: processor->setNonRealtime (false); break;
        case notificationSideChainConnected:
        case notificationSideChainDisconnected:
            sidechainChangePending = true;
            sidechainWanted = type == notificationSideChainConnected;
            applySidechainChange();
            break;
        case notificationTrackName:
            if (data != nullptr)
            {
                juce::AudioProcessor::TrackProperties properties;
                const auto* text = static_cast<const AAX_IString*> (data)->get();
                properties.name = juce::String::fromUTF8 (text != nullptr ? text : "");
                processor->updateTrackProperties (properties);
            }
            break;
        default: break;
    }
    return AAX_CEffectParameters::hostNotification (type, data, size);
}

// The processor offers no response curves to the host: every curve question is unanswered.
AAX_Result JuceAAX_Processor::curveData (AAX_CTypeID, const float*, std::uint32_t, float*)
{
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result JuceAAX_Processor::curveMeterIds (AAX_CTypeID, AAX_CTypeID*, AAX_CTypeID*)
{
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result JuceAAX_Processor::curveDisplayRange (AAX_CTypeID, float*, float*, float*, float*)
{
    return AAX_ERROR_UNIMPLEMENTED;
}
} // namespace AAXClasses
