// The product's legacy AAX plug-in type identifiers, one per main bus layout. Sessions saved by
// earlier builds name the plug-in by these codes; the AAX layer registers them next to its own
// when the configuration asks for it.
#pragma once

#include <cstdint>

namespace vantrel
{
namespace LegacyPluginIds
{
constexpr std::int32_t nativeBase = 0x6A636161;     // 'jcaa'
constexpr std::int32_t audioSuiteBase = 0x6A796161; // 'jyaa'

// Main (input, output) channel counts in the order of their codes: row i gets base + i.
struct Layout
{
    int inputChannels;
    int outputChannels;
};
constexpr Layout layouts[] { { 4, 2 }, { 2, 2 }, { 1, 1 } };
} // namespace LegacyPluginIds

// The legacy code of a main layout given by its channel counts. Layouts outside the table all share
// base − 1 rather than getting a code of their own.
std::int32_t legacyAaxPluginId (int mainInputChannels, int mainOutputChannels, bool audioSuite) noexcept;
} // namespace vantrel
