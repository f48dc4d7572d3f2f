// One glyph of the embedded icon font, centred in a rectangle: the check marks of the tick boxes,
// the badge of the settings window and every icon button use it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantrel
{
// Draws the character with this code point in the icon face at `height` (JUCE keeps heights within
// 0.1..10000), centred in `area`, without ellipsis, in the context's current colour. Sets the
// context's font; leaves its colour alone.
void drawIconGlyph (juce::Graphics&, juce::juce_wchar codePoint, float height, juce::Rectangle<float> area);

// The one-character text of a code point (UTF-8 in a juce::String).
juce::String iconGlyphText (juce::juce_wchar codePoint);

// A font on the icon face at the given height.
juce::Font makeIconFont (float height);
} // namespace vantrel
