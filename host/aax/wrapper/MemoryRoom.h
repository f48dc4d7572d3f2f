// Room for what JUCE makes on the host's calls. Short of memory JUCE's containers (arrays, string
// lists, bit sets, memory blocks) write through the null block they were refused instead of throwing,
// which no catch can stop: a registration or an instance is begun only where all it takes would fit.
#pragma once

#include <cstddef>

namespace vantrel::aax
{
// A registration makes JUCE's GUI scope, one processor and the description (about 1.2 MB of
// address space); an instance makes a processor (about 1.6 MB of heap). Each is asked for with
// room to spare: the check is a margin, not a measure.
constexpr std::size_t registrationRoom = std::size_t { 4 } << 20;
constexpr std::size_t instanceRoom = std::size_t { 4 } << 20;

// Whether `bytes` of memory could be had now: a mapping of that size, made and returned at once
// (the heap's own state is left as it was).
bool roomFor (std::size_t bytes) noexcept;
// Throws std::bad_alloc without that room.
void requireRoom (std::size_t bytes);
} // namespace vantrel::aax
