// Arrays (of vars, or of any element) whose room is made before they are filled. JUCE's array
// storage leaves a null block where it cannot allocate and counts the room as made, so filling it
// then writes through null: here that is said as std::bad_alloc, as every other allocation says it.
#pragma once

#include <juce_core/juce_core.h>

#include <new>

namespace vantrel
{
template <typename T>
juce::Array<T> arrayWithRoom (int n)
{
    juce::Array<T> a;
    if (n > 0)
    {
        a.ensureStorageAllocated (n);
        if (a.getRawDataPointer() == nullptr)
            throw std::bad_alloc();
    }
    return a;
}

inline juce::Array<juce::var> varArrayWithRoom (int n) { return arrayWithRoom<juce::var> (n); }
} // namespace vantrel
