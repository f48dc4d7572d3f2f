// The process-wide holder of the embedded typefaces (regular and semibold). Skins ask for them
// through getEmbeddedTypefaces, which creates them on first use; the last processor of the process
// releases them, and the next use creates them anew.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vantrel
{
struct EmbeddedTypefaces
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr semibold;
};

struct SharedEmbeddedTypefaces
{
    juce::CriticalSection mutex; // recursive, priority inheritance
    EmbeddedTypefaces* typefaces = nullptr;
    bool creating = false; // a call from inside the creation (same thread) gets null typefaces
};

SharedEmbeddedTypefaces& sharedEmbeddedTypefaces();

// The typefaces, created on first use. Returned by reference-counted copy, so a caller keeps them
// alive even when the last processor releases the holder meanwhile.
EmbeddedTypefaces getEmbeddedTypefaces();

// Takes and clears the pointer under the mutex and frees the object; nothing when none exists.
void releaseEmbeddedTypefaces();

// Whether the holder currently has its object (for diagnostics and tests).
bool hasEmbeddedTypefaces();

// Where the typefaces come from (the embedded font data). Until one is set, the holder keeps null
// typefaces, which callers treat as "use the default font".
void setEmbeddedTypefaceFactory (std::function<EmbeddedTypefaces()> factory);
} // namespace vantrel
