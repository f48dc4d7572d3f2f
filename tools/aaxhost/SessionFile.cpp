/*
 * Saves an instance's chunks to a binary file and reads them back. The layout is four magic bytes,
 * a version, a chunk count, then a length and the bytes of each chunk, so an empty session takes
 * 12 bytes and a single 100-byte chunk makes 116. putU32 and getU32 fix the byte order of these
 * numbers for both directions. Parsing yields either the full list of chunks or an empty list with
 * an error text.
 */
#include "tools/aaxhost/SessionFile.h"

#include "host/aax/Interfaces/AAX_Chunk.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace aaxhost
{
namespace
{
constexpr char sessionMagic[4] = { 'T', 'X', 'A', 'S' };
constexpr std::uint32_t sessionVersion = 1;
// No instance state comes near this; a larger length marks a damaged file.
constexpr std::uint32_t maximumChunkBytes = 64u << 20;

// Lowest byte first on any machine: 0x01020304 is stored as 04 03 02 01.
void putU32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (std::uint8_t (v >> (8 * i)));
}

bool getU32 (const std::vector<std::uint8_t>& in, std::size_t& pos, std::uint32_t& v)
{
    // Testing pos first keeps the subtraction from wrapping. On failure pos and v are left
    // unchanged.
    if (pos > in.size() || in.size() - pos < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t (in[pos + std::size_t (i)]) << (8 * i);
    pos += 4;
    return true;
}
} // namespace

// Chunk lengths are not checked here, but parseSessionBytes refuses a file with a chunk shorter
// than AAX_ChunkHeaderSize or longer than maximumChunkBytes.
bool writeSessionFile (const std::string& path, const SavedSession& session, std::string& error)
{
    std::vector<std::uint8_t> bytes (sessionMagic, sessionMagic + 4);
    putU32 (bytes, sessionVersion);
    putU32 (bytes, std::uint32_t (session.chunks.size()));
    for (const auto& r : session.chunks)
    {
        putU32 (bytes, std::uint32_t (r.size()));
        bytes.insert (bytes.end(), r.begin(), r.end());
    }
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
    // A failed open is caught here too, since it leaves the stream in a failed state.
    if (! out.good())
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readSessionFile (const std::string& path, SavedSession& session, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        error = "cannot read " + path;
        return false;
    }
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return parseSessionBytes (bytes, session, error);
}

bool parseSessionBytes (const std::vector<std::uint8_t>& bytes, SavedSession& session, std::string& error)
{
    session.chunks.clear();
    std::size_t pos = 0;
    std::uint32_t version = 0, count = 0;
    if (bytes.size() < 4 || std::memcmp (bytes.data(), sessionMagic, 4) != 0)
    {
        error = "not a session file";
        return false;
    }
    pos = 4;
    if (! getU32 (bytes, pos, version) || version != sessionVersion || ! getU32 (bytes, pos, count))
    {
        error = "the session file's header is damaged or of another version";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t length = 0;
        // A count that is too large ends here once the bytes run out. getU32 leaves pos within the
        // bytes, so the last subtraction cannot wrap, and the header minimum does the same for the
        // subtraction further down.
        if (! getU32 (bytes, pos, length) || length < AAX_ChunkHeaderSize || length > maximumChunkBytes
            || length > bytes.size() - pos)
        {
            error = "the session file is cut short or damaged";
            session.chunks.clear();
            return false;
        }
        ChunkRecord record (bytes.begin() + std::ptrdiff_t (pos), bytes.begin() + std::ptrdiff_t (pos + length));
        std::int32_t declared = 0;
        std::memcpy (&declared, record.data(), 4);
        // The record's first four bytes state its data size. For a length of the header plus 10, a
        // claim of 10 or less passes and 11 is refused.
        if (declared < 0 || std::size_t (declared) > length - AAX_ChunkHeaderSize)
        {
            error = "a chunk of the session file claims more than it holds";
            session.chunks.clear();
            return false;
        }
        session.chunks.push_back (std::move (record));
        pos += length;
    }
    if (pos != bytes.size())
    {
        error = "the session file has bytes after its last chunk";
        session.chunks.clear();
        return false;
    }
    return true;
}
} // namespace aaxhost
