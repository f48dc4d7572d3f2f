// Lookup of the embedded resources (typefaces, documents, images) by name. A resource's name is
// the name of its byte array ("pushButtonNormal_png"); the table keeps only the names' hashes.
#pragma once

#include <cstdint>

namespace vantrel
{
// The 31-multiplier string hash over the name's bytes, each taken as a signed char, modulo 2^32.
constexpr std::uint32_t resourceNameHash (const char* name) noexcept
{
    std::uint32_t h = 0;
    for (; *name != 0; ++name)
        h = 31u * h + (std::uint32_t) (std::int32_t) (signed char) *name;
    return h;
}

// The resource's bytes and, in size, their count; null and 0 for an unknown, null or empty name.
// Two names with the same hash are one entry: the text of the name is not compared.
const char* getNamedResource (const char* name, int& size) noexcept;
} // namespace vantrel
