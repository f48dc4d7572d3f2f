// Fuzz target: stored controls-state chunks from damaged or hostile sessions. The bytes are read as
// the chunk's data area, applied to and compared with an instance, and whatever was applied must
// come back unchanged through a fresh chunk.
#include "host/aax/Libs/AAXLibrary/source/AAX_CEffectParameters.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CLinearTaperDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CNumberDisplayDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CParameter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Feeds arbitrary bytes to the AAX chunk parser and to a small effect with five parameters. The
// input is first read by a parser alone, then wrapped in a chunk record, applied to the effect and
// compared with it; errors are accepted there, as the input may be malformed. After that the
// effect writes its own chunk, where a failure or a difference aborts, which is how the fuzzer
// learns of a fault.
class FuzzEffect final : public AAX_CEffectParameters
{
public:
    AAX_Result initialiseEffect() override
    {
        // The loop over parameters at the end of the target counts to five and has to match this
        // list.
        for (const char* id : { "0", "1", "12", "138", "MasterBypassID" })
            parameters().add (new AAX_CParameter<float> (id, AAX_CString (id), 0.5f, AAX_CLinearTaperDelegate<float, 0> (-1.0f, 1.0f),
                                                         AAX_CNumberDisplayDelegate<float, 3, 0>(), true));
        return AAX_SUCCESS;
    }
};

std::vector<std::uint8_t> recordOf (const std::uint8_t* data, std::size_t size)
{
    // The extra byte leaves room behind the header even when the input is empty.
    std::vector<std::uint8_t> record (AAX_ChunkHeaderSize + size + 1, 0);
    auto* r = reinterpret_cast<AAX_SPlugInChunk*> (record.data());
    r->fSize = std::int32_t (size);
    r->fChunkID = controlsStateChunkId;
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy (r->fData, data, size);
    return record;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;

    AAX_CChunkDataParser parser;
    parser.readData (data, size);
    // Each entry is looked up as all three types, whatever it was stored as, so mismatched reads
    // are exercised too.
    for (const auto& entry : parser.entries())
    {
        double d = 0;
        std::int32_t n = 0;
        AAX_CString text;
        parser.findDouble (entry.name.get(), d);
        parser.findInt32 (entry.name.get(), n);
        parser.findText (entry.name.get(), text);
    }

    auto* effect = new FuzzEffect();
    // The effect is reference counted: this reference is given up by Release at the end, so there
    // is no delete.
    effect->innerUnknown()->AddRef();
    effect->initialise (nullptr);
    auto record = recordOf (data, size);
    const auto* chunk = reinterpret_cast<const AAX_SPlugInChunk*> (record.data());
    effect->applyChunk (controlsStateChunkId, chunk);
    AAX_CBoolean equal = 0;
    effect->compareChunk (chunk, &equal);

    // What the instance holds now must survive its own chunk byte for byte.
    std::uint32_t chunkBytes = 0;
    if (effect->chunkSize (controlsStateChunkId, &chunkBytes) != AAX_SUCCESS)
        std::abort();
    // chunkSize reports the data area alone, so the header is added.
    std::vector<std::uint8_t> saved (AAX_ChunkHeaderSize + chunkBytes, 0);
    auto* out = reinterpret_cast<AAX_SPlugInChunk*> (saved.data());
    out->fChunkID = controlsStateChunkId;
    if (effect->fillChunk (controlsStateChunkId, out) != AAX_SUCCESS)
        std::abort();
    if (effect->compareChunk (out, &equal) != AAX_SUCCESS || equal != 1)
        std::abort();
    for (std::int32_t i = 0; i < 5; ++i)
    {
        AAX_CString id;
        double v = 0;
        effect->parameterIdAt (i, &id);
        effect->parameterNormalised (id.get(), &v);
        // Written as a negated range so that NaN, which fails both comparisons, aborts as well.
        if (! (v >= 0.0 && v <= 1.0))
            std::abort();
    }
    effect->uninitialise();
    effect->innerUnknown()->Release();
    return 0;
}
