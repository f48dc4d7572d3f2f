// Text helpers the dialogs share: wrapped explanatory text and the lengths of the dialog layout.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
// A dialog length: base × scale, truncated toward zero (the bases carry their +0.5).
inline int dialogLength (float base, float s) noexcept
{
    return (int) (base * s);
}

// Explanatory text in Open Sans Regular 14·s, wrapped at wrapWidth, with its first baseline at
// baselineY: first a light copy one pixel lower, then in the colour.
void drawWrappedShadowText (juce::Graphics& g, const juce::String& text, int x, int baselineY, int wrapWidth,
                            juce::Colour colour, float scale);

// The characters a preset or instance name may hold; typed and pasted text only.
inline constexpr const char* kNameCharacters =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ()-+,";
inline constexpr int kMaxNameLength = 32;
} // namespace vantrel
