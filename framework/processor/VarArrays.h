// Arrays of vars whose room is made before they are filled. JUCE's array storage leaves a null
// block where it cannot allocate and counts the room as made, so filling it then writes through
// null: here that is said as std::bad_alloc, as every other allocation says it.
#pragma once

#include <juce_core/juce_core.h>

#include <new>

namespace vantrel
{
inline juce::Array<juce::var> varArrayWithRoom (int n)
{
    juce::Array<juce::var> a;
    if (n > 0)
    {
        a.ensureStorageAllocated (n);
        if (a.getRawDataPointer() == nullptr)
            throw std::bad_alloc();
    }
    return a;
}
} // namespace vantrel
