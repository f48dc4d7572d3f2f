// Zip reading for the local data import, every size and checksum checked.
#include "gui/overlays/PackageArchive.h"

#include "framework/processor/GuardedXml.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>

namespace vantrel
{
namespace
{
// Values as u32() gives them from little-endian bytes: 0x06054b50 stands in the file as 50 4b 05
// 06.
constexpr std::uint32_t kEndSignature = 0x06054b50, kDirectorySignature = 0x02014b50, kLocalSignature = 0x04034b50;
// Sizes of the fixed parts only; names, extra fields and comments follow them with lengths of
// their own.
constexpr std::size_t kEndSize = 22, kDirectoryHeaderSize = 46, kLocalHeaderSize = 30;
// 64 << 20 is 67108864 bytes. It bounds the buffer that open() allocates from a size read out of
// the archive.
constexpr std::int64_t kMaxDirectoryBytes = 64 << 20;
constexpr std::uint16_t kEncrypted = 0x0001, kSizesAfterData = 0x0008;
constexpr std::uint16_t kStored = 0, kDeflated = 8;
constexpr std::size_t kChunk = 65536;

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters: 16
// 00 gives 22.
std::uint16_t u16 (const std::uint8_t* p)
{
    return (std::uint16_t) (p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; as an int, a top byte of 0x80 or more would be shifted
// into the sign bit.
std::uint32_t u32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

// The file only when it is a regular one: opening a FIFO would block the message thread.
juce::File regularFileOrNone (const juce::File& f)
{
    struct stat st {};
    return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode) ? f : juce::File();
}
} // namespace

// For anything but a regular file the stream is made from an empty juce::File, fails to open, and
// open() answers notAnArchive.
PackageArchive::PackageArchive (const juce::File& archive) : in (regularFileOrNone (archive)) {}

// A short read counts as a failure. The size must fit an int; the largest request is the
// directory, capped at 64 MiB.
bool PackageArchive::readAt (std::int64_t position, void* buffer, std::size_t size)
{
    return in.setPosition (position) && in.read (buffer, (int) size) == (int) size;
}

// Must return ok before read() is used, which relies on directoryStart. A failure inside the
// directory loop leaves the entries gathered so far in the list, so entries() counts only after
// ok.
PackageArchive::Opened PackageArchive::open (int maxEntries)
{
    list.clear();
    if (! in.openedOk())
        return Opened::notAnArchive;
    const auto length = in.getTotalLength();
    if (length < (std::int64_t) kEndSize)
        return Opened::notAnArchive;

    // The end record is the last 22 bytes plus a comment of up to 65535 bytes; the record whose
    // comment ends exactly at the end of the file is the one.
    const auto tailSize = (std::size_t) juce::jmin<std::int64_t> (length, (std::int64_t) kEndSize + 0xffff);
    std::vector<std::uint8_t> tail (tailSize);
    if (! readAt (length - (std::int64_t) tailSize, tail.data(), tailSize))
        return Opened::notAnArchive;
    std::int64_t endAt = -1;
    // Runs backwards from where a record without a comment would start. With a 5-byte comment the
    // match comes at tailSize - 27, as 22 + 5 reaches the end; signature bytes that occur by
    // chance fail this length test.
    for (auto i = (std::int64_t) tailSize - (std::int64_t) kEndSize; i >= 0; --i)
    {
        const auto* p = tail.data() + i;
        if (u32 (p) == kEndSignature && (std::int64_t) (i + kEndSize + u16 (p + 20)) == (std::int64_t) tailSize)
        {
            endAt = i;
            break;
        }
    }
    if (endAt < 0)
        return Opened::notAnArchive;

    const auto* end = tail.data() + endAt;
    // Back from an offset in the tail to one in the file: for 100000 bytes the tail starts at
    // 34443, and a record at 65535 in it lies at 99978, 22 bytes before the end.
    const auto endPosition = length - (std::int64_t) tailSize + endAt;
    const int count = u16 (end + 10);
    const auto directorySize = (std::int64_t) u32 (end + 12);
    directoryStart = (std::int64_t) u32 (end + 16);
    // One disk only, and no ZIP64 (packages are far below its sizes).
    if (u16 (end + 4) != 0 || u16 (end + 6) != 0 || u16 (end + 8) != count || count == 0xffff
        || directoryStart == 0xffffffff)
        return Opened::damaged;
    if (count > maxEntries)
        return Opened::tooManyEntries;
    // The size is capped before the buffer is allocated. The directory must end exactly where the
    // end record begins, so bytes put in front of the archive or between the two are refused. The
    // 64-bit sum of two 32-bit values cannot overflow.
    if (directorySize > kMaxDirectoryBytes || directoryStart + directorySize != endPosition)
        return Opened::damaged;

    std::vector<std::uint8_t> directory ((std::size_t) directorySize);
    // An archive without entries has a directory of 0 bytes; it skips the read and the loop and
    // opens as ok with an empty list.
    if (directorySize > 0 && ! readAt (directoryStart, directory.data(), directory.size()))
        return Opened::damaged;
    std::size_t at = 0;
    for (int k = 0; k < count; ++k)
    {
        // The fixed header must fit before any of its fields is read.
        if (at + kDirectoryHeaderSize > directory.size())
            return Opened::damaged;
        const auto* h = directory.data() + at;
        const std::size_t nameLength = u16 (h + 28), extraLength = u16 (h + 30), commentLength = u16 (h + 32);
        const auto next = at + kDirectoryHeaderSize + nameLength + extraLength + commentLength;
        // The variable parts must fit too, before the name is copied out of the buffer.
        if (u32 (h) != kDirectorySignature || next > directory.size() || u16 (h + 34) != 0)
            return Opened::damaged;
        PackageEntry e;
        e.flags = u16 (h + 8);
        e.method = u16 (h + 10);
        e.crc = u32 (h + 16);
        e.compressedSize = u32 (h + 20);
        e.size = u32 (h + 24);
        e.externalAttributes = u32 (h + 38);
        e.localHeaderOffset = u32 (h + 42);
        const auto* name = reinterpret_cast<const char*> (h + kDirectoryHeaderSize);
        e.rawName.append (name, nameLength);
        // An entry with an undecodable name stays in the list with an empty name; rawName keeps
        // the bytes for the comparison with the local header.
        if (! stringFromUtf8 (name, nameLength, e.name))
            e.name = {};
        const bool zip64 = e.compressedSize == 0xffffffff || e.size == 0xffffffff || e.localHeaderOffset == 0xffffffff;
        // One unsupported or contradictory entry refuses the whole archive. Stored data is not
        // compressed, so its two sizes must be equal, and a local header must fit in front of the
        // directory.
        if ((e.flags & kEncrypted) != 0 || (e.method != kStored && e.method != kDeflated) || zip64
            || (e.method == kStored && e.compressedSize != e.size)
            || e.localHeaderOffset + (std::int64_t) kLocalHeaderSize > directoryStart)
            return Opened::damaged;
        list.push_back (std::move (e));
        at = next;
    }
    // Bytes left over after the last counted entry mean that count and directory size disagree.
    return at == directory.size() ? Opened::ok : Opened::damaged;
}

// The sink gets bytes before the size and CRC can be judged, so whatever it has written must be
// discarded unless the result is ok.
PackageArchive::Read PackageArchive::read (const PackageEntry& e, const Sink& sink)
{
    std::uint8_t h[kLocalHeaderSize];
    if (! readAt (e.localHeaderOffset, h, sizeof h) || u32 (h) != kLocalSignature || u16 (h + 8) != e.method
        || (std::size_t) u16 (h + 26) != e.rawName.getSize())
        return Read::damaged;
    // Sizes and CRC in the local header, when it holds them, must be those of the directory.
    if ((u16 (h + 6) & kSizesAfterData) == 0
        && (u32 (h + 14) != e.crc || (std::int64_t) u32 (h + 18) != e.compressedSize
            || (std::int64_t) u32 (h + 22) != e.size))
        return Read::damaged;
    juce::MemoryBlock localName (e.rawName.getSize());
    if (! readAt (e.localHeaderOffset + (std::int64_t) kLocalHeaderSize, localName.getData(), localName.getSize())
        || localName != e.rawName)
        return Read::damaged;
    // Both lengths come from the local header, as its extra field may differ in length from the
    // directory's. A 10-byte name and a 4-byte extra field put the data 44 bytes after the
    // header's start.
    const auto dataStart = e.localHeaderOffset + (std::int64_t) kLocalHeaderSize + u16 (h + 26) + u16 (h + 28);
    if (dataStart + e.compressedSize > directoryStart || ! in.setPosition (dataStart))
        return Read::damaged;

    std::vector<std::uint8_t> input (kChunk), output (kChunk);
    // With a null buffer, crc32 returns the starting value of the checksum.
    uLong crc = crc32 (0, nullptr, 0);
    std::int64_t produced = 0;
    // Counts before it passes on, so the sink is never handed more than e.size bytes in all,
    // however far the data would expand. Empty pieces are not passed on.
    auto deliver = [&] (const std::uint8_t* data, std::size_t n) {
        produced += (std::int64_t) n;
        crc = crc32 (crc, data, (uInt) n);
        return produced <= e.size && (n == 0 || sink (data, n));
    };
    std::int64_t remaining = e.compressedSize;

    if (e.method == kStored)
    {
        while (remaining > 0)
        {
            const auto n = (int) juce::jmin<std::int64_t> (remaining, (std::int64_t) kChunk);
            if (in.read (input.data(), n) != n)
                return Read::damaged;
            remaining -= n;
            // deliver() fails for two reasons; the byte count tells too much data from a refusal
            // by the sink.
            if (! deliver (input.data(), (std::size_t) n))
                return produced > e.size ? Read::damaged : Read::sinkFailed;
        }
    }
    else
    {
        z_stream z {};
        // Negative window bits select a raw deflate stream, since zip entries carry no zlib header
        // or trailer.
        if (inflateInit2 (&z, -MAX_WBITS) != Z_OK)
            return Read::damaged;
        // Releases the inflate state on each of the return paths below.
        struct Ender
        {
            z_stream& z;
            ~Ender() { inflateEnd (&z); }
        } ender { z };
        int state = Z_OK;
        while (state != Z_STREAM_END)
        {
            if (z.avail_in == 0)
            {
                if (remaining == 0)
                    return Read::damaged; // the data ends before the stream does
                const auto n = (int) juce::jmin<std::int64_t> (remaining, (std::int64_t) kChunk);
                if (in.read (input.data(), n) != n)
                    return Read::damaged;
                remaining -= n;
                z.next_in = input.data();
                z.avail_in = (uInt) n;
            }
            z.next_out = output.data();
            z.avail_out = (uInt) output.size();
            state = inflate (&z, Z_NO_FLUSH);
            // Z_OK means that the stream goes on; other codes, such as a request for a preset
            // dictionary, end the read.
            if (state != Z_OK && state != Z_STREAM_END)
                return Read::damaged;
            if (! deliver (output.data(), output.size() - z.avail_out))
                return produced > e.size ? Read::damaged : Read::sinkFailed;
        }
        // The stream must use up the recorded data exactly.
        if (z.avail_in != 0 || remaining != 0)
            return Read::damaged;
    }
    // Too few bytes or a wrong checksum show only here, after the sink has taken everything.
    return produced == e.size && (std::uint32_t) crc == e.crc ? Read::ok : Read::damaged;
}
} // namespace vantrel
