// String lists whose room is made before they are filled, as varArrayWithRoom (VarArrays.h) does for
// vars: JUCE's array storage leaves a null block where it cannot allocate and counts the room as
// made, so the next add writes through null. Here that is said as std::bad_alloc.
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <new>

namespace vantrel
{
inline juce::StringArray stringArrayWithRoom (int n)
{
    juce::StringArray a;
    if (n > 0)
    {
        a.ensureStorageAllocated (n);
        if (a.begin() == nullptr)
            throw std::bad_alloc();
    }
    return a;
}

// A list of literals: StringArray's own constructor from them copies every string into a block it
// never checked, and ends destroying strings never made where one of them finds no memory.
inline juce::StringArray stringArrayOf (std::initializer_list<const char*> texts)
{
    auto a = stringArrayWithRoom ((int) texts.size());
    for (auto* t : texts)
        a.add (t);
    return a;
}

// The tokens StringArray::addTokens gives, counted first so that their room is made at once.
inline juce::StringArray tokensWithRoom (juce::StringRef text, juce::StringRef breaks, juce::StringRef quotes)
{
    int count = 0;
    if (text.isNotEmpty())
        for (auto t = text.text;; ++t)
        {
            t = juce::CharacterFunctions::findEndOfToken (t, breaks.text, quotes.text);
            ++count;
            if (t.isEmpty())
                break;
        }
    auto tokens = stringArrayWithRoom (count);
    tokens.addTokens (text, breaks, quotes);
    return tokens;
}
} // namespace vantrel
