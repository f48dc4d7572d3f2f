// The bitmap toggle skins.
#include "gui/skins/CustomButtonSkins.h"

#include "gui/skins/DrawingHelpers.h"
#include "gui/skins/IconGlyph.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedImages.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
namespace
{
// A half-disc: the elliptic arc from `from` to `to` degrees (0 straight up) closed through its centre.
juce::Path halfDisc (float cx, float cy, float rx, float ry, float fromDegrees, float toDegrees)
{
    juce::Path p;
    // JUCE measures these angles clockwise from the top. The final true starts a new sub-path at
    // the arc's first point; otherwise a line from the path's origin would be joined on.
    p.addCentredArc (cx, cy, rx, ry, 0.0f, juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees),
                     true);
    p.lineTo (cx, cy);
    p.closeSubPath();
    return p;
}
} // namespace

juce::Path directionUpperDisc (float height, float scale)
{
    // The horizontal centre also comes from the height, so the button is taken to be square. For
    // height 20 at scale 1 the centre is (10, 8.25) and the arc's top lies at 5. The arc spans 170
    // degrees, so the two lines to the centre form a very shallow point at the bottom.
    return halfDisc (height / 2.0f, height / 2.0f - 1.75f * scale, 5.0f * scale, 3.25f * scale, -85.0f, 85.0f);
}

juce::Path directionLowerDisc (float height, float scale)
{
    // The arc runs through 180 degrees, the bottom. For height 20 at scale 1 the centre is (10,
    // 9.75) and the lowest point is at 13, which leaves 1.5 between the two discs' centres.
    return halfDisc (height / 2.0f, height / 2.0f - 0.25f * scale, 5.0f * scale, 3.25f * scale, 95.0f, 265.0f);
}

void LookAndFeelRegularButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // The highlighted and down flags go unused here and in the other skins below, so hovering or
    // pressing does not change the drawing by itself.
    paintBitmapToggle (g, b, images::pushButtonPressed, images::pushButtonNormal, false, false,
                       makeEmbeddedFontSemiBold (13.0f * scale), skin::scaled (2.0f, scale), skin::scaled (5.5f, scale), 3);
}

void LookAndFeelYellowButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // Differs from LookAndFeelRegularButton only in the first image; the second is shared.
    paintBitmapToggle (g, b, images::pushButtonYellow, images::pushButtonNormal, false, false,
                       makeEmbeddedFontSemiBold (13.0f * scale), skin::scaled (2.0f, scale), skin::scaled (5.5f, scale), 3);
}

void LookAndFeelTextLinkSymbolButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // Uses the same two images as LookAndFeelSmallButtonSymbol, but with a text font and with both
    // flags set.
    paintBitmapToggle (g, b, images::squareButtonOn, images::squareButtonOff, true, true,
                       makeEmbeddedFontSemiBold (13.0f * scale), skin::scaled (2.0f, scale), skin::scaled (5.5f, scale), 3);
}

void LookAndFeelMedButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    paintBitmapToggle (g, b, images::medButtonOn, images::medButtonOff, false, false,
                       makeEmbeddedFontSemiBold (13.0f * scale), 0, skin::scaled (4.5f, scale), 3);
}

void LookAndFeelMedButtonBigTypo::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // Shares medButtonOff with LookAndFeelMedButton, so a change to that image shows in both
    // skins.
    paintBitmapToggle (g, b, images::medButtonBigTypoOn, images::medButtonOff, false, false,
                       makeEmbeddedFontSemiBold (19.0f * scale), 0, skin::scaled (4.5f, scale), 3);
}

void LookAndFeelBigButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    paintBitmapToggle (g, b, images::bigButtonOn, images::bigButtonOff, false, false,
                       makeEmbeddedFontSemiBold (13.0f * scale), 0, skin::scaled (4.5f, scale), 3);
}

void LookAndFeelSmallButtonSymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // The font is the icon face, so the button's text has to be an icon character, as
    // iconGlyphText() makes it, rather than words.
    paintBitmapToggle (g, b, images::squareButtonOn, images::squareButtonOff, false, false,
                       makeIconFont (11.0f * scale), 0, skin::scaled (4.5f, scale), 3);
}

void LookAndFeelDirectionButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    const bool enabled = b.isEnabled(), on = b.getToggleState();
    const skin::ScopedOpacity fade (g, enabled ? 1.0f : 0.3f);
    // The body follows the enabled state, not the toggle state; on and off are told apart by the
    // discs alone.
    const auto& body = (enabled ? images::squareButtonOn : images::squareButtonOff);
    const auto& image = body.forScale (scale);
    // The cap is counted in pixels of the chosen image, so both must be picked for the same scale.
    const int cap = body.capForScale (scale);
    // JUCE draws images with the context's current opacity, which an earlier translucent colour
    // could have lowered.
    g.setOpacity (1.0f);
    drawThreeSliceImage (g, image.data, image.size, b.getWidth(), cap, cap, false);

    const float H = (float) b.getHeight();
    const juce::Colour lit (0xffffffff), dim (0x4cffffff), shadow (0x4c000000);
    auto disc = [&] (const juce::Path& p, bool isLit) {
        if (isLit)
        {
            // The shadow goes down first so that the disc covers all but its edge. Its offset is
            // one pixel at every scale, and an unlit disc gets none because it is translucent and
            // the shadow would show through.
            g.setColour (shadow);
            g.fillPath (p, juce::AffineTransform::translation (1.0f, 1.0f));
        }
        g.setColour (isLit ? lit : dim);
        g.fillPath (p);
    };
    // Exactly one disc is lit while the button is enabled, and both are dim when it is disabled.
    disc (directionUpperDisc (H, scale), enabled && ! on);
    disc (directionLowerDisc (H, scale), enabled && on);
}
} // namespace vantrel
