/*
 * Lays the text out once as glyphs and draws that one arrangement twice, so the light copy and the
 * coloured text break their lines at the same places.
 */
#include "gui/overlays/OverlayText.h"

#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
void drawWrappedShadowText (juce::Graphics& g, const juce::String& text, int x, int baselineY, int wrapWidth,
                            juce::Colour colour, float scale)
{
    const auto font = makeEmbeddedFontRegular (14.0f * scale);
    g.setFont (font);
    juce::GlyphArrangement glyphs;
    // A wrap width of zero or less becomes 1, so the layout is given a positive width.
    glyphs.addJustifiedText (font, text, (float) x, (float) baselineY, (float) juce::jmax (1, wrapWidth),
                             juce::Justification::left);
    g.setColour (juce::Colour (0x99FFFFFFu));
    skin::drawOnPixelRows (g, glyphs, font, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (colour);
    skin::drawOnPixelRows (g, glyphs, font);
}
} // namespace vantrel
