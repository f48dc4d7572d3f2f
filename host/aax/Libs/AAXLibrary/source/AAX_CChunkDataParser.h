// The name → value list stored in the "Complete Controls State" chunk, and its byte layout: a
// marker, then tagged, 4-byte aligned, big-endian entries. Reading is bounded by the data it is
// given: an entry that runs past the end stops the read with an error code.
#pragma once

#include "host/aax/Interfaces/AAX_Chunk.h"
#include "host/aax/Interfaces/AAX_Errors.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AAX_CChunkDataParser
{
public:
    enum EntryType : std::int32_t
    {
        typeNone = 0,
        typeFloat = 1,
        typeInt32 = 2,
        typeDouble = 3,
        typeInt16 = 4,
        typeText = 5,
    };

    struct Entry
    {
        std::int32_t type = typeNone;
        AAX_CString name;
        double realValue = 0.0;        // float and double entries
        std::int64_t integerValue = 0; // 32- and 16-bit entries
        AAX_CString text;
    };

    virtual ~AAX_CChunkDataParser() = default;

    void clear();
    void addDouble (const char* name, double value);
    void addInt32 (const char* name, std::int32_t value);
    void addText (const char* name, const char* value);

    // Bytes of the data area these entries need (4 for the marker alone).
    std::int32_t size() const;
    // Fills the record's data area (it holds `size()` bytes) and its size field; 0 or -333.
    AAX_Result writeChunk (AAX_SPlugInChunk& record) const;
    // Reads the record's data area as its size field gives it; the version comes from the record.
    AAX_Result readChunk (const AAX_SPlugInChunk& record);
    // The one reader of stored controls-state data: `size` bytes from `data`. Stops at the first
    // entry that does not fit; the entries read before it stay. 0, or -20026 for damaged data.
    AAX_Result readData (const std::uint8_t* data, std::size_t size);

    bool findDouble (const char* name, double& out) const;
    bool findInt32 (const char* name, std::int32_t& out) const;
    bool findText (const char* name, AAX_CString& out) const;

    std::int32_t version() const noexcept { return chunkVersion; }
    const std::vector<Entry>& entries() const noexcept { return values; }

private:
    const Entry* find (const char* name, std::int32_t type) const;

    mutable std::int32_t cursor = -1;
    std::int32_t chunkVersion = -1;
    std::vector<Entry> values;
};
