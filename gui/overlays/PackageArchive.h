// Reading a local data package (a zip archive) so that nothing of it is trusted before it is checked:
// the central directory must be whole and consistent, every entry's local header must agree with
// it, its data must lie inside the archive, and the bytes it gives must have exactly the recorded
// size and CRC. JUCE's ZipFile checks none of this (it reads an entry until its stream gives 0
// bytes), so a broken package would be unpacked as garbled, short or empty files.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel
{
struct PackageEntry
{
    juce::String name;      // empty when the stored name is not strict UTF-8
    juce::MemoryBlock rawName;
    std::uint16_t flags = 0, method = 0;
    std::uint32_t crc = 0, externalAttributes = 0;
    std::int64_t compressedSize = 0, size = 0, localHeaderOffset = 0;

    bool isFolder() const { return name.endsWithChar ('/'); }
    // The Unix file type stored by Unix archivers (0 when none is stored).
    int unixType() const { return (int) ((externalAttributes >> 16) & 0170000u); }
};

class PackageArchive
{
public:
    enum class Opened
    {
        ok,
        notAnArchive, // no end record: not a zip archive at all
        tooManyEntries,
        damaged // an end record, but a directory that does not hold together
    };
    enum class Read
    {
        ok,
        damaged,   // header, data, size or CRC do not agree
        sinkFailed // the sink refused the bytes
    };
    // Gets the bytes of an entry in order; false stops the read.
    using Sink = std::function<bool (const void* data, std::size_t size)>;

    explicit PackageArchive (const juce::File& archive);

    Opened open (int maxEntries);
    const std::vector<PackageEntry>& entries() const { return list; }
    Read read (const PackageEntry& entry, const Sink& sink);

private:
    bool readAt (std::int64_t position, void* buffer, std::size_t size);

    juce::FileInputStream in;
    std::int64_t directoryStart = 0;
    std::vector<PackageEntry> list;
};
} // namespace vantrel
