// The overlay button and title skins.
#include "gui/skins/OverlayButtonSkins.h"

#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
namespace
{
// The embossed label body of the overlay family: a white copy one pixel lower, then the text, in a
// rectangle that starts at the border's left and top insets and keeps the label's full size.
void drawEmbossedLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font, juce::Colour colour)
{
    // Filled before the editing check, so the label keeps its background behind an open inline
    // editor.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
        return;
    }
    const auto border = label.getBorderSize();
    // With a border of 5 left and 1 top, a 100 × 20 label gives an area from (5, 1) that is still
    // 100 × 20, so centred text sits 5 pixels right of the middle and 1 below it.
    const juce::Rectangle<int> area (border.getLeft(), border.getTop(), label.getWidth(), label.getHeight());
    g.setFont (font);
    // One line at a horizontal scale of 1.0: a long text is not squeezed to fit.
    skin::drawFittedTwice (g, label.getText(), area.translated (0, 1), juce::Colour (0xffffffff), area, colour,
                           label.getJustificationType(), 1, 1.0f);
}
} // namespace

LookAndFeelOverlayButton::LookAndFeelOverlayButton()
{
    applySkinColourTable (*this, skinTables::overlayButton);
}

juce::Font LookAndFeelOverlayButton::getButtonFont() { return makeEmbeddedFontSemiBold (14.0f * scale); }

// The background painter is empty, so this caption is the whole button. Hover, press and the
// disabled state leave it unchanged.
void LookAndFeelOverlayButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (makeEmbeddedFontSemiBold (14.0f * scale));
    const int yIndent = skin::textInset (button.getHeight());
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;
    skin::drawFittedTwice (g, button.getButtonText(), { 1, yIndent + 1, w, h }, juce::Colour (0xffffffff),
                           { 1, yIndent, w, h }, juce::Colour (0xff111111), juce::Justification::centred, 2);
}

void LookAndFeelOverlayButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    g.setFont (makeEmbeddedFontSemiBold (16.0f * scale));
    const juce::Rectangle<int> area (button.getWidth(), button.getHeight());
    // Hovering previews the selected look: both give black, and grey marks a toggle that is
    // neither on nor under the mouse.
    const auto colour = juce::Colour (highlighted || button.getToggleState() ? 0xff000000 : 0xff999999);
    skin::drawFittedTwice (g, button.getButtonText(), area.translated (0, 1), juce::Colour (0xffffffff), area, colour,
                           juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlayButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The enabled factor reaches just the text colour; the white copy below keeps its full
    // strength.
    drawEmbossedLabel (g, label, makeEmbeddedFontSemiBold (16.0f * scale),
                       label.findColour (juce::Label::textColourId).withMultipliedAlpha (skin::enabledFactor (label)));
}

void LookAndFeelBigLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The title colour is fixed, so neither the label's textColourId nor its enabled state affects
    // it.
    drawEmbossedLabel (g, label, makeEmbeddedFontSemiBold (24.0f * scale), juce::Colour (0xff111111));
}
} // namespace vantrel
