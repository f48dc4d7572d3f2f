// Drawing one icon glyph.
#include "gui/skins/IconGlyph.h"

#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
juce::String iconGlyphText (juce::juce_wchar codePoint)
{
    return juce::String::charToString (codePoint);
}

juce::Font makeIconFont (float height)
{
    const auto& face = fontAwesomeTypeface();
    // If the embedded face could not be loaded, JUCE's default font stands in, so the caller still
    // gets a usable font, though it may lack the icon characters.
    juce::Font font = face != nullptr ? juce::Font (face) : juce::Font();
    // Set last because a font made from a typeface starts at JUCE's default height.
    font.setHeight (height);
    return font;
}

void drawIconGlyph (juce::Graphics& g, juce::juce_wchar codePoint, float height, juce::Rectangle<float> area)
{
    g.setFont (makeIconFont (height));
    g.drawText (iconGlyphText (codePoint), area, juce::Justification::centred, false);
}
} // namespace vantrel
