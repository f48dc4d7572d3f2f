#include "host/aax/wrapper/JuceAAXProcessor.h"

#include "framework/processor/GuardedXml.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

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
    // Only the frame: what the text says is for the processor's one guarded read to decide.
    if (data == nullptr || size < stateHeaderBytes + 1)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, stateMagic, sizeof (stateMagic)) != 0)
        return false;
    const auto declared = std::size_t (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared != size - stateHeaderBytes - 1 || bytes[size - 1] != 0)
        return false;
    return strnlen (bytes + stateHeaderBytes, declared) == declared;
}

bool readHostText (const AAX_IString* text, juce::String& out)
{
    const char* bytes = text != nullptr ? text->get() : nullptr;
    if (bytes == nullptr)
    {
        out = {};
        return true;
    }
    // The host's length is not trusted: the bytes are measured up to the limit and checked.
    const auto length = strnlen (bytes, maximumHostTextBytes + 1);
    return length <= maximumHostTextBytes && vantrel::stringFromUtf8 (bytes, length, out);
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
    {
        // The chunk lists values in the host's order, limits after what they limit (the quality
        // after the attacks): the host's values follow only once the processor's hooks have taken
        // them all (its next dispatch), so that no value is held by a limit the chunk itself moves.
        // The values arrive together, as one recall of a state: hooks that blocks run in the middle
        // take none of them for a user's move of one control (which would hand a band's Q or
        // frequency, held by the type the chunk has yet to set, over to its side chain).
        AAX_Result result = AAX_SUCCESS;
        {
            const juce::ScopedValueSetter<bool> handingOver (applyingChunk, true);
            std::optional<vantrel::StateManager::ScopedRecall> recall;
            if (ownProcessor != nullptr)
                recall.emplace (ownProcessor->getStateManager());
            result = AAX_CEffectParameters::applyChunk (id, chunk);
        }
        followProcessorValues();
        return result;
    }
    if (chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // Cut short, foreign or damaged: the instance keeps its state and the host hears of it. The
    // processor reads the text once, through the guarded reader, and its verdict is the answer.
    if (chunk->fSize < 0 || ! isProcessorStateBlob (chunk->fData, std::size_t (chunk->fSize)))
        return AAX_ERROR_MALFORMED_CHUNK;
    // The host's call: short of memory it hears so, and nothing is thrown back to it.
    try
    {
        processor->setStateInformation (chunk->fData, chunk->fSize);
        if (auto* own = dynamic_cast<vantrel::VantrelAudioProcessor*> (processor.get()); own != nullptr && ! own->wasLastStateAccepted())
            return AAX_ERROR_MALFORMED_CHUNK;
        letProcessorTakePendingValues();
        for (size_t i = 0; i < processorParameters.size() && i < hostIdentifiers.size(); ++i)
            setParameterNormalised (hostIdentifiers[i].toRawUTF8(), processorParameters[i]->getValue());
        followProcessorValues();
    }
    catch (const std::bad_alloc&)
    {
        return ACF_E_OUTOFMEMORY;
    }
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
                // A name that is not strict UTF-8 of sane length is refused; the old one stays.
                juce::AudioProcessor::TrackProperties properties;
                juce::String name;
                if (! readHostText (static_cast<const AAX_IString*> (data), name))
                {
                    AAX_CEffectParameters::hostNotification (type, data, size);
                    return AAX_ERROR_INVALID_ARGUMENT;
                }
                properties.name = name;
                processor->updateTrackProperties (properties);
            }
            break;
        default: break;
    }
    return AAX_CEffectParameters::hostNotification (type, data, size);
}

namespace
{
// The processor's curve of a host curve type, or none for a type the host does not define.
bool curveTypeOf (AAX_CTypeID curveType, juce::AudioProcessor::CurveData::Type& out)
{
    using Type = juce::AudioProcessor::CurveData::Type;
    switch (curveType)
    {
        case curveTypeEq: out = Type::EQ; return true;
        case curveTypeDynamics: out = Type::Dynamics; return true;
        case curveTypeReduction: out = Type::GainReduction; return true;
        default: return false;
    }
}

juce::String meterIdentifierOf (const juce::AudioProcessor& processor, juce::AudioProcessorParameter* p)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        return withId->paramID;
    return juce::String (processor.getParameters().indexOf (p));
}
} // namespace

bool JuceAAX_Processor::responseCurve (AAX_CTypeID curveType, juce::AudioProcessor::CurveData& out) const
{
    juce::AudioProcessor::CurveData::Type type;
    if (! curveTypeOf (curveType, type))
        return false;
    out = processor->getResponseCurve (type);
    return out.curve != nullptr;
}

AAX_Result JuceAAX_Processor::curveData (AAX_CTypeID curveType, const float* inputs, std::uint32_t count, float* outputs)
{
    juce::AudioProcessor::CurveData curve;
    if (! responseCurve (curveType, curve))
        return AAX_ERROR_UNIMPLEMENTED;
    if (inputs != nullptr && outputs != nullptr)
        for (std::uint32_t i = 0; i < count; ++i)
            outputs[i] = curve.curve (inputs[i]);
    return AAX_SUCCESS;
}

namespace
{
AAX_Result curveMeterIdsOf (const std::vector<juce::String>& meterIdentifiers, const juce::String& xMeter,
                            const juce::String& yMeter, AAX_CTypeID* outX, AAX_CTypeID* outY)
{
    const auto placeOf = [&meterIdentifiers] (const juce::String& identifier) -> std::ptrdiff_t {
        const auto found = std::find (meterIdentifiers.begin(), meterIdentifiers.end(), identifier);
        return identifier.isEmpty() || found == meterIdentifiers.end() ? -1 : found - meterIdentifiers.begin();
    };
    const auto x = placeOf (xMeter), y = placeOf (yMeter);
    // An id past the registered meters would name a meter the host never heard of.
    if (x < 0 || y < 0)
        return AAX_ERROR_UNIMPLEMENTED;
    if (outX != nullptr)
        *outX = AAX_CTypeID (meterIdBase + std::uint32_t (x));
    if (outY != nullptr)
        *outY = AAX_CTypeID (meterIdBase + std::uint32_t (y));
    return AAX_SUCCESS;
}
} // namespace

AAX_Result JuceAAX_Processor::curveMeterIds (AAX_CTypeID curveType, AAX_CTypeID* outX, AAX_CTypeID* outY)
{
    juce::AudioProcessor::CurveData curve;
    if (! responseCurve (curveType, curve))
        return AAX_ERROR_UNIMPLEMENTED;
    std::vector<juce::String> meterIdentifiers;
    for (auto* meter : hostMeters)
        meterIdentifiers.push_back (meterIdentifierOf (*processor, meter));
    return curveMeterIdsOf (meterIdentifiers, curve.xMeterID, curve.yMeterID, outX, outY);
}

AAX_Result JuceAAX_Processor::curveDisplayRange (AAX_CTypeID curveType, float* outXMin, float* outXMax, float* outYMin, float* outYMax)
{
    juce::AudioProcessor::CurveData curve;
    if (! responseCurve (curveType, curve))
        return AAX_ERROR_UNIMPLEMENTED;
    for (auto [out, value] : { std::pair { outXMin, curve.xRange.getStart() }, { outXMax, curve.xRange.getEnd() },
                               { outYMin, curve.yRange.getStart() }, { outYMax, curve.yRange.getEnd() } })
        if (out != nullptr)
            *out = value;
    return AAX_SUCCESS;
}
} // namespace AAXClasses
