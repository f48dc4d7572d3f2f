/*
 * Turns a list of named, typed values into one flat byte block and back. The add calls append
 * entries, size gives the block length the caller must provide, and writeChunk then lays the
 * entries out; readChunk and readData rebuild the list from such a block. Sizing and writing share
 * nameBytes and valueBytes, so a layout change has to be made there and in readData together.
 * Lookups go through find, which remembers its last hit in a cursor that clear resets.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_CChunkDataParser.h"

#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

#include <cstring>
#include <stdexcept>

namespace
{
constexpr std::uint8_t marker[4] { 1, 1, 1, 1 };
// Two characters per type in the order of EntryType from typeFloat on, so renumbering the enum
// would change the stored format.
constexpr const char* tags = "f_l_d_s_r_";
// Counts the tag and the terminating zero as well, so the reader accepts at most 254 characters
// before the zero.
constexpr std::size_t maxNameBytes = 255;

// Adding 3 and clearing the two lowest bits gives 5 → 8 and leaves 8 at 8.
std::size_t roundUp4 (std::size_t n) { return (n + 3) & ~std::size_t (3); }

std::size_t valueBytes (const AAX_CChunkDataParser::Entry& e)
{
    switch (e.type)
    {
        case AAX_CChunkDataParser::typeDouble: return 8;
        // The zero byte counts before padding: "abc" takes 4 bytes, "abcd" takes 8.
        case AAX_CChunkDataParser::typeText: return roundUp4 (e.text.length() + 1);
        case AAX_CChunkDataParser::typeNone: return 0;
        // Float, 32-bit and 16-bit entries all take 4 bytes; a 16-bit value fills the first two
        // and the rest is padding.
        default: return 4;
    }
}

// Tag, name and its zero byte, padded; a typeless entry has no tag.
std::size_t nameBytes (const AAX_CChunkDataParser::Entry& e)
{
    // A double named "gain" needs 2 + 4 + 1 = 7 bytes, padded to 8; with its 8-byte value and the
    // marker, a chunk holding only this entry is 20 bytes long.
    return roundUp4 ((e.type != AAX_CChunkDataParser::typeNone ? 2 : 0) + e.name.length() + 1);
}

// Works by shifting, so the result does not depend on the machine's byte order: 0x0102 in 2 bytes
// becomes 01 02.
void putBigEndian (std::uint8_t* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = std::uint8_t (value >> (8 * (bytes - 1 - i)));
}

std::uint64_t getBigEndian (const std::uint8_t* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}
} // namespace

void AAX_CChunkDataParser::clear()
{
    // No last hit, so the next find starts at the first entry.
    cursor = -1;
    chunkVersion = -1;
    values.clear();
}

// Appends without looking for an existing entry of that name; find then returns duplicates in
// turn.
void AAX_CChunkDataParser::addDouble (const char* name, double value)
{
    Entry e;
    e.type = typeDouble;
    e.name.set (name);
    e.realValue = value;
    values.push_back (std::move (e));
}

void AAX_CChunkDataParser::addInt32 (const char* name, std::int32_t value)
{
    Entry e;
    e.type = typeInt32;
    e.name.set (name);
    e.integerValue = value;
    values.push_back (std::move (e));
}

void AAX_CChunkDataParser::addText (const char* name, const char* value)
{
    Entry e;
    e.type = typeText;
    e.name.set (name);
    e.text.set (value);
    values.push_back (std::move (e));
}

std::int32_t AAX_CChunkDataParser::size() const
{
    std::size_t total = 4;
    for (const auto& e : values)
        total += nameBytes (e) + valueBytes (e);
    return std::int32_t (total);
}

AAX_Result AAX_CChunkDataParser::writeChunk (AAX_SPlugInChunk& record) const
{
    const std::int32_t total = size();
    // The sum starts at 4, so a smaller total can only come from the narrowing to 32 bits in size;
    // it must be refused before it reaches memset as a huge length.
    if (total < 4)
        return AAX_CHUNK_WRITE_FAILED;
    auto* data = record.fData;
    try
    {
        // The zeros written here serve as string terminators and padding, because the copies below
        // leave both out.
        std::memset (data, 0, std::size_t (total));
        std::memcpy (data, marker, 4);
        std::size_t offset = 4;
        for (const auto& e : values)
        {
            if (offset + nameBytes (e) + valueBytes (e) > std::size_t (total))
                throw std::out_of_range ("aborting: chunk data will overflow buffer");
            if (e.type >= typeFloat && e.type <= typeText)
            {
                // Type 3, a double, picks the two characters at offset 4, "d_".
                std::memcpy (data + offset, tags + 2 * (e.type - 1), 2);
                std::memcpy (data + offset + 2, e.name.get(), e.name.length()); // its zero byte is already there
            }
            else
                std::memcpy (data + offset, e.name.get(), e.name.length());
            offset += nameBytes (e);
            switch (e.type)
            {
                case typeDouble:
                {
                    std::uint64_t bits = 0;
                    // Copying the bit pattern keeps the value exact and lets it be written as an
                    // integer in a fixed byte order.
                    std::memcpy (&bits, &e.realValue, 8);
                    putBigEndian (data + offset, bits, 8);
                    break;
                }
                case typeFloat:
                {
                    const float f = float (e.realValue);
                    std::uint32_t bits = 0;
                    std::memcpy (&bits, &f, 4);
                    putBigEndian (data + offset, bits, 4);
                    break;
                }
                case typeInt32: putBigEndian (data + offset, std::uint32_t (e.integerValue), 4); break;
                case typeInt16: putBigEndian (data + offset, std::uint16_t (e.integerValue), 2); break;
                case typeText: std::memcpy (data + offset, e.text.get(), e.text.length()); break;
                default: break;
            }
            offset += valueBytes (e);
        }
    }
    catch (const std::out_of_range& error)
    {
        traceToHost (AAX_eTracePriority_High, "AAX_CChunkDataParser::GetChunkData ERROR: %s", error.what());
        return AAX_CHUNK_WRITE_FAILED;
    }
    catch (...)
    {
        return AAX_CHUNK_WRITE_FAILED;
    }
    // Set only after all entries are written, so a failed write leaves the size field as it was.
    record.fSize = total;
    return AAX_SUCCESS;
}

AAX_Result AAX_CChunkDataParser::readChunk (const AAX_SPlugInChunk& record)
{
    const auto result = readData (record.fData, record.fSize > 0 ? std::size_t (record.fSize) : 0);
    // Must follow readData, whose clear resets the version to -1. A negative size is read as empty
    // data and then reported as malformed.
    chunkVersion = record.fVersion;
    return record.fSize < 0 ? AAX_ERROR_MALFORMED_CHUNK : result;
}

AAX_Result AAX_CChunkDataParser::readData (const std::uint8_t* data, std::size_t size)
{
    clear();
    // Size 0 is a valid empty state even with a null pointer, while 1 to 3 bytes cannot hold the
    // marker.
    if (data == nullptr || size < 4)
        return size == 0 ? AAX_SUCCESS : AAX_ERROR_MALFORMED_CHUNK;
    if (std::memcmp (data, marker, 4) != 0)
        return AAX_ERROR_MALFORMED_CHUNK;

    std::size_t offset = 4;
    while (offset < size)
    {
        // Tag and name: zero-terminated within the data and within the name limit.
        const std::size_t available = std::min (size - offset, maxNameBytes);
        const auto* start = data + offset;
        const auto* zero = static_cast<const std::uint8_t*> (std::memchr (start, 0, available));
        if (zero == nullptr)
            return AAX_ERROR_MALFORMED_CHUNK;
        const std::size_t textLength = std::size_t (zero - start);
        const std::string text (reinterpret_cast<const char*> (start), textLength);
        // Padding may carry the offset past the end when the data stops right after the zero byte,
        // which is why need tests offset <= size before its unsigned subtraction.
        offset = roundUp4 (offset + textLength + 1);

        Entry e;
        // Drops the two tag characters; only the first of them selects the type below.
        e.name.set (textLength > 2 ? text.c_str() + 2 : "");
        auto need = [&] (std::size_t bytes) { return offset <= size && size - offset >= bytes; };
        switch (textLength > 0 ? text[0] : '\0')
        {
            case 'd':
            {
                if (! need (8))
                    return AAX_ERROR_MALFORMED_CHUNK;
                const std::uint64_t bits = getBigEndian (data + offset, 8);
                std::memcpy (&e.realValue, &bits, 8);
                e.type = typeDouble;
                offset += 8;
                break;
            }
            case 'f':
            {
                if (! need (4))
                    return AAX_ERROR_MALFORMED_CHUNK;
                const auto bits = std::uint32_t (getBigEndian (data + offset, 4));
                float f = 0.0f;
                std::memcpy (&f, &bits, 4);
                e.realValue = f;
                e.type = typeFloat;
                offset += 4;
                break;
            }
            case 'l':
                if (! need (4))
                    return AAX_ERROR_MALFORMED_CHUNK;
                e.integerValue = std::int32_t (std::uint32_t (getBigEndian (data + offset, 4)));
                e.type = typeInt32;
                offset += 4;
                break;
            case 's':
                if (! need (4))
                    return AAX_ERROR_MALFORMED_CHUNK;
                e.integerValue = std::uint16_t (getBigEndian (data + offset, 2));
                e.type = typeInt16;
                offset += 4;
                break;
            case 'r':
            {
                // Ensures at least one byte is left before the search for the zero. Unlike names,
                // the text is limited only by the remaining data.
                if (! need (1))
                    return AAX_ERROR_MALFORMED_CHUNK;
                const auto* end = static_cast<const std::uint8_t*> (std::memchr (data + offset, 0, size - offset));
                if (end == nullptr)
                    return AAX_ERROR_MALFORMED_CHUNK;
                const std::size_t length = std::size_t (end - (data + offset));
                e.text.set (std::string (reinterpret_cast<const char*> (data + offset), length).c_str());
                e.type = typeText;
                offset = roundUp4 (offset + length + 1);
                break;
            }
            // An unknown tag gives no value length, so the entry stays typeless and the next name
            // is read right behind this one.
            default:
                break;
        }
        values.push_back (std::move (e));
    }
    return AAX_SUCCESS;
}

const AAX_CChunkDataParser::Entry* AAX_CChunkDataParser::find (const char* name, std::int32_t type) const
{
    if (name == nullptr || values.empty())
        return nullptr;
    const auto count = std::int32_t (values.size());
    // Starting behind the last hit makes lookups in stored order succeed at the first try. With 3
    // entries and the cursor at 0, the order is 1, 2, 0. A miss leaves the cursor alone.
    const std::int32_t start = (cursor >= 0 && cursor < count) ? cursor + 1 : 0;
    for (std::int32_t n = 0; n < count; ++n)
    {
        const std::int32_t i = (start + n) % count;
        if (values[std::size_t (i)].type == type && ! values[std::size_t (i)].name.differs (name))
        {
            cursor = i;
            return &values[std::size_t (i)];
        }
    }
    return nullptr;
}

bool AAX_CChunkDataParser::findDouble (const char* name, double& out) const
{
    // Only entries stored as double match, not floats; on a miss out keeps its value, so a caller
    // can preset a default.
    const auto* e = find (name, typeDouble);
    if (e != nullptr)
        out = e->realValue;
    return e != nullptr;
}

bool AAX_CChunkDataParser::findInt32 (const char* name, std::int32_t& out) const
{
    const auto* e = find (name, typeInt32);
    if (e != nullptr)
        out = std::int32_t (e->integerValue);
    return e != nullptr;
}

bool AAX_CChunkDataParser::findText (const char* name, AAX_CString& out) const
{
    const auto* e = find (name, typeText);
    if (e != nullptr)
        out = e->text;
    return e != nullptr;
}
