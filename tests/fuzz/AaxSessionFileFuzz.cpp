// Fuzz target: session files from damaged or hostile disks. A file is taken whole or refused whole,
// with a reason; every chunk taken holds at least its record header.
#include "tools/aaxhost/SessionFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes (data, data + size);
    aaxhost::SavedSession session;
    std::string error;
    if (! aaxhost::parseSessionBytes (bytes, session, error))
    {
        if (! session.chunks.empty() || error.empty())
            std::abort();
        return 0;
    }
    for (const auto& chunk : session.chunks)
        if (chunk.size() < 56)
            std::abort();
    return 0;
}
