/*
 * Drives one effect-parameters object through its interface and turns its parameters and state
 * into plain strings, numbers and byte records. The constructor queries the interface and wires
 * the instance host's echo back into the object; the destructor undoes both. The other methods
 * call through the interface without a null check, so isValid must hold first. State travels as a
 * chunk header followed by its data, which saveChunk produces and restoreChunk and chunkMatches
 * hand back.
 */
#include "tools/aaxhost/EffectSession.h"

#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <cstring>

namespace aaxhost
{
namespace
{
// The record's header lives at the start of the bytes; the host allocates them 8-byte aligned.
AAX_SPlugInChunk* asRecord (ChunkRecord& bytes) { return reinterpret_cast<AAX_SPlugInChunk*> (bytes.data()); }
const AAX_SPlugInChunk* asRecord (const ChunkRecord& bytes) { return reinterpret_cast<const AAX_SPlugInChunk*> (bytes.data()); }
} // namespace

ChunkRecord makeChunkRecord (AAX_CTypeID id, const std::vector<std::uint8_t>& data, std::int32_t version)
{
    // One data byte is allocated even for empty data, while fSize still says 0: 5 bytes give
    // header plus 5, none give header plus 1.
    ChunkRecord record (AAX_ChunkHeaderSize + std::max<std::size_t> (data.size(), 1), 0);
    auto* r = asRecord (record);
    r->fSize = std::int32_t (data.size());
    r->fVersion = version;
    r->fChunkID = id;
    if (! data.empty())
        std::memcpy (r->fData, data.data(), data.size());
    return record;
}

EffectSession::EffectSession (IACFUnknown* effectObject, HostRef<StandInInstanceHost> host) : instanceHost (std::move (host))
{
    if (effectObject != nullptr && acfQuery (effectObject, IID_AAX_IACFEffectParameters, effect) != ACF_OK)
        effect = nullptr;
    // The session holds the object through its interface from here on.
    if (effectObject != nullptr)
        effectObject->Release();
    // The callback captures this, so it must be cleared before the session goes.
    if (effect != nullptr && instanceHost)
        instanceHost->echo = [this] (const std::string& id, double value) {
            effect->updateParameterNormalised (id.c_str(), value, 1);
        };
}

EffectSession::~EffectSession()
{
    // The echo goes first, so nothing that uninitialise sets off can call back into an object
    // about to be released.
    if (instanceHost)
        instanceHost->echo = nullptr;
    if (initialised)
        uninitialise();
    if (effect != nullptr)
        effect->Release();
}

AAX_Result EffectSession::initialise()
{
    const auto result = effect->initialise (instanceHost ? instanceHost->unknown() : nullptr);
    // Set whatever the result, so the destructor also uninitialises after a failed start.
    initialised = true;
    return result;
}

AAX_Result EffectSession::uninitialise()
{
    initialised = false;
    return effect->uninitialise();
}

std::vector<std::string> EffectSession::parameterIds() const
{
    std::vector<std::string> ids;
    std::int32_t count = 0;
    if (effect->parameterCount (&count) != AAX_SUCCESS)
        return ids;
    for (std::int32_t i = 0; i < count; ++i)
    {
        AAX_CString id;
        // A failed index is skipped, so positions in the list can differ from the object's
        // indices.
        if (effect->parameterIdAt (i, &id) == AAX_SUCCESS)
            ids.push_back (id.std());
    }
    return ids;
}

double EffectSession::normalised (const std::string& id) const
{
    // Lies outside the normalised range, so it shows when the object wrote no value.
    double value = -1.0;
    effect->parameterNormalised (id.c_str(), &value);
    return value;
}

std::string EffectSession::valueText (const std::string& id, std::int32_t maxChars) const
{
    AAX_CString text;
    effect->parameterValueText (id.c_str(), &text, maxChars);
    return text.std();
}

AAX_Result EffectSession::gesture (const std::string& id, double normalisedValue)
{
    auto result = effect->touchParameter (id.c_str());
    if (result == AAX_SUCCESS)
        result = effect->setParameterNormalised (id.c_str(), normalisedValue);
    // Runs even when the touch or the set failed; its own result is dropped in favour of theirs.
    effect->releaseParameter (id.c_str());
    return result;
}

ChunkRecord EffectSession::saveChunk (AAX_CTypeID id, AAX_Result& result) const
{
    std::uint32_t size = 0;
    result = effect->chunkSize (id, &size);
    if (result != AAX_SUCCESS)
        return {};
    ChunkRecord record (AAX_ChunkHeaderSize + std::max<std::uint32_t> (size, 1), 0);
    asRecord (record)->fChunkID = id;
    result = effect->fillChunk (id, asRecord (record));
    if (result != AAX_SUCCESS)
        return {};
    // The size the object wrote while filling decides the length: 10 announced and 6 written keeps
    // the header plus 6 bytes, and a negative size counts as 0.
    record.resize (AAX_ChunkHeaderSize + std::size_t (std::max (asRecord (record)->fSize, 0)));
    return record;
}

AAX_Result EffectSession::restoreChunk (AAX_CTypeID id, const ChunkRecord& record)
{
    // The host never hands out a record whose size field claims more than it holds.
    if (record.size() < AAX_ChunkHeaderSize || asRecord (record)->fSize < 0
        || std::size_t (asRecord (record)->fSize) > record.size() - AAX_ChunkHeaderSize)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    return effect->applyChunk (id, asRecord (record));
}

bool EffectSession::chunkMatches (const ChunkRecord& record) const
{
    AAX_CBoolean equal = 0;
    if (record.size() < AAX_ChunkHeaderSize || effect->compareChunk (asRecord (record), &equal) != AAX_SUCCESS)
        return false;
    return equal != 0;
}
} // namespace aaxhost
