// Fuzz target: the 'juce' state chunk a host hands back from a damaged or hostile session, through
// the product's instance in the stand-in host. The first byte chooses whether the rest is the
// chunk's data as it is or the text inside a proper frame (so the guarded read is reached). A
// refused chunk changes nothing; a taken one saves again to bytes that restore to the same bytes.
#include "tests/fuzz/AaxFuzzInstance.h"

#include <vector>

namespace
{
std::vector<std::uint8_t> stateData (aaxhost::HostedInstance& hosted)
{
    AAX_Result result = -1;
    const auto record = hosted.session().saveChunk (AAXClasses::juceChunkId, result);
    vantrel::fuzz::require (result == AAX_SUCCESS, "the state could not be saved");
    return { record.begin() + AAX_ChunkHeaderSize, record.end() };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Large enough for the hostile files run through it by hand (deep nesting, 12 MB).
    if (size == 0 || size > (16u << 20))
        return 0;
    auto& hosted = vantrel::fuzz::aaxInstance();
    std::vector<std::uint8_t> chunk;
    if (data[0] % 2 == 0)
    {
        chunk.assign (data + 1, data + size);
    }
    else
    {
        const auto text = size - 1;
        chunk = { 'V', 'C', '2', '!', std::uint8_t (text), std::uint8_t (text >> 8), std::uint8_t (text >> 16),
                  std::uint8_t (text >> 24) };
        chunk.insert (chunk.end(), data + 1, data + size);
        chunk.push_back (0);
    }

    const auto before = stateData (hosted);
    const auto result = hosted.session().restoreChunk (AAXClasses::juceChunkId,
                                                       aaxhost::makeChunkRecord (AAXClasses::juceChunkId, chunk));
    vantrel::fuzz::require (result == AAX_SUCCESS || result == AAX_ERROR_MALFORMED_CHUNK, "an unexpected result");
    const auto after = stateData (hosted);
    if (result != AAX_SUCCESS)
    {
        vantrel::fuzz::require (after == before, "a refused chunk changed the state");
        return 0;
    }
    vantrel::fuzz::require (hosted.session().restoreChunk (AAXClasses::juceChunkId,
                                                           aaxhost::makeChunkRecord (AAXClasses::juceChunkId, after))
                                == AAX_SUCCESS,
                            "the instance refused its own state");
    vantrel::fuzz::require (stateData (hosted) == after, "the state did not come back byte for byte");
    return 0;
}
