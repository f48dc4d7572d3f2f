// The main-control skin.
#include "gui/skins/LookAndFeelCustom.h"

#include "gui/skins/DrawingHelpers.h"
#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedImages.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
namespace
{
// The text alpha of the bitmap buttons: full only when latched and enabled, dimmer when one of the
// two is missing, dimmest when both are.
juce::Colour latchedTextColour (juce::Colour c, bool latched, bool enabled)
{
    // withAlpha replaces the alpha and does not scale it, so a translucent c keeps its own alpha
    // only in this branch. The others end at 0x66 (102 of 255, 40%) or 0x33 (20%) whatever c had
    // before.
    if (latched && enabled)
        return c;
    return c.withAlpha ((juce::uint8) (latched || enabled ? 0x66 : 0x33));
}

void drawBody (juce::Graphics& g, const ImageVariants& set, float scale, int width, bool centreColumnOnly)
{
    // Image and cap width are looked up with the same scale, so the cap is measured in the pixels
    // of the variant that gets drawn.
    const auto& image = set.forScale (scale);
    const int cap = set.capForScale (scale);
    g.setOpacity (1.0f); // images take the current colour's opacity: whatever was set before must not dim them
    drawThreeSliceImage (g, image.data, image.size, width, cap, cap, centreColumnOnly);
}
} // namespace

// The colour table goes into the skin itself. JUCE's findColour falls back to these entries when a
// component has no colour of its own, and the painters below rely on that. The shadow is black at
// alpha 0x90, radius 4, with no offset.
LookAndFeelCustom::LookAndFeelCustom()
{
    dropShadow.setShadowProperties (juce::DropShadow (juce::Colour (0x90000000), 4, {}));
    applySkinColourTable (*this, skinTables::custom);
}

juce::Typeface::Ptr LookAndFeelCustom::getTypefaceForFont (const juce::Font& font)
{
    return skin::regularTypeface (*this, font);
}

// A null result leaves a component that asks for a shadower without one. The dropShadow member
// plays no part in this.
std::unique_ptr<juce::DropShadower> LookAndFeelCustom::createDropShadowerForComponent (juce::Component&)
{
    return nullptr;
}

// The highlight flag and the background colour are ignored, so hovering does not change the body;
// only pressing it swaps the bitmap.
void LookAndFeelCustom::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                              bool down)
{
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.3f);
    drawBody (g, down ? images::pushButtonPressed : images::pushButtonNormal, scale, button.getWidth(), false);
}

void LookAndFeelCustom::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    // JUCE paints the text in a call of its own: the body's fade has ended by then.
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.3f);
    g.setFont (makeEmbeddedFontSemiBold (13.0f * scale));
    // Push buttons borrow the toggle's text colour id, and `down` stands in for the latched state.
    // An enabled button at rest therefore shows its text at alpha 0x66, and at full strength only
    // while pressed.
    g.setColour (latchedTextColour (button.findColour (juce::ToggleButton::textColourId), down, button.isEnabled()));
    // The area is shorter than the button, which lifts the centred text: at scale 1 it loses 2
    // pixels of height, so the text moves up by 1.
    skin::drawFittedOnPixelRows (g, button.getButtonText(),
                                 { 0, 0, button.getWidth(), button.getHeight() - skin::scaled (2.5f, scale) },
                                 juce::Justification::centred, 2);
}

void LookAndFeelCustom::paintBitmapToggle (juce::Graphics& g, juce::ToggleButton& button, const ImageVariants& on,
                                           const ImageVariants& off, bool onNeedsEnabled, bool centreColumnOnly,
                                           const juce::Font& font, int textTop, int heightCut, int maxLines)
{
    const bool enabled = button.isEnabled(), latched = button.getToggleState();
    const skin::ScopedOpacity fade (g, enabled ? 1.0f : 0.3f);
    // With onNeedsEnabled, a latched but disabled toggle falls back to the off body. The text
    // below still receives the real latched state, so it keeps the 0x66 alpha of a toggle that
    // lacks one of the two conditions.
    drawBody (g, latched && (enabled || ! onNeedsEnabled) ? on : off, scale, button.getWidth(), centreColumnOnly);
    g.setFont (font);
    // For a button 100 wide at scale 1 the text starts at x = 5 and is 90 wide, leaving 5 pixels
    // on each side; at scale 2 it starts at 11 and is 79 wide.
    const juce::Rectangle<int> area (skin::scaled (5.5f, scale), textTop,
                                     button.getWidth() - skin::scaled (10.5f, scale), button.getHeight() - heightCut);
    // The shadow uses two levels where the text has three: 0x66 when latched and enabled, 0x33
    // otherwise. It is passed first so that the text lies on top of it.
    skin::drawFittedTwice (g, button.getButtonText(), area.translated (1, 1),
                           juce::Colour ((juce::uint32) (latched && enabled ? 0x66000000 : 0x33000000)), area,
                           latchedTextColour (button.findColour (juce::ToggleButton::textColourId), latched, enabled),
                           juce::Justification::centred, maxLines);
}

void LookAndFeelCustom::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // With onNeedsEnabled false, a latched toggle keeps its on body when disabled and is only
    // faded.
    paintBitmapToggle (g, button, images::toggleOn, images::toggleOff, false, false,
                       makeEmbeddedFontSemiBold (13.0f * scale), 0, skin::scaled (1.5f, scale), 3);
}

void LookAndFeelCustom::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets no outline at all. Keyboard focus is not consulted, so a focused
    // editor looks the same as an unfocused one.
    if (! editor.isEnabled())
        return;
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeelCustom::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // This hook receives no component, so the background colour comes from the skin's own table.
    skin::paintFramedMenuBackground (g, width, height, findColour (juce::PopupMenu::backgroundColourId),
                                     juce::Colour (0x33000000), juce::Colour (0x19ffffff));
}

juce::Font LookAndFeelCustom::getPopupMenuFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelCustom::getComboBoxFont (juce::ComboBox&) { return makeEmbeddedFontRegular (14.0f); }
juce::Font LookAndFeelCustom::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (14.0f * scale); }
// JUCE's stock slider layout also shortens a linear track by this radius at both ends, so changing
// it moves the value positions as well as the thumb.
int LookAndFeelCustom::getSliderThumbRadius (juce::Slider&) { return 8; }

void LookAndFeelCustom::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent& menuBar)
{
    // The colour is looked up through the menu bar, so one set on that component wins over the
    // skin's popup background.
    g.fillAll (menuBar.findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeelCustom::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox&)
{
    // The 1x strip at every scale, stretched to the box's height; whole-pixel pieces copied nearest
    // so the caps meet the middle without a seam.
    const auto image = images::field.imageForScale (1.0f);
    if (! image.isValid())
        return;
    const int iw = image.getWidth(), ih = image.getHeight();
    // Restores the resampling quality and opacity changed below, so later painting with the same
    // context is unaffected.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Three pieces: 10 pixels of left cap, source column 10 stretched over the middle, 10 pixels
    // of right cap. In a box 100 wide they cover 0 to 10, 10 to 90 and 90 to 100.
    g.drawImage (image, 0, 0, 10, height, 0, 0, 10, ih);
    g.drawImage (image, 10, 0, width - 20, height, 10, 0, 1, ih);
    g.drawImage (image, width - 10, 0, 10, height, iw - 10, 0, 10, ih);
}

void LookAndFeelCustom::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the whole box except a one-pixel border, with no space set aside for an
    // arrow. Its font is set here directly and does not come from getComboBoxFont.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (makeEmbeddedFontRegular (13.0f * scale));
}

void LookAndFeelCustom::paintLabelField (juce::Graphics& g, juce::Label& label)
{
    const int cap = skin::fieldCap (scale);
    skin::drawFieldStrip (g, label.getWidth(), scale, true, cap, cap);
}

void LookAndFeelCustom::paintGreyStrip (juce::Graphics& g, juce::Label& label, bool unrounded)
{
    // The literal has alpha 0, so the strip is visible only through withAlpha. The factor has to
    // stay within 0 to 1 for the product to fit a uint8; 0.5 gives 128.
    g.setColour (juce::Colour (0x666666).withAlpha ((juce::uint8) juce::roundToInt (255.0f * skin::enabledFactor (label))));
    const float H = (float) label.getHeight(), s = scale;
    // Both forms agree at scale 1 (offset 5, width 3, height H − 11). At 1.5 the unrounded strip
    // has offset 7.5 and width 4.5, the other 8 and 5.
    if (unrounded)
        g.fillRoundedRectangle (5.0f * s, 5.0f * s, 3.0f * s, H - 11.0f * s, 1.0f);
    else
        g.fillRoundedRectangle ((float) skin::scaled (5.5f, s), (float) skin::scaled (5.5f, s),
                                (float) skin::scaled (3.5f, s), H - (float) skin::scaled (11.5f, s), 1.0f);
}

void LookAndFeelCustom::paintGreyField (juce::Graphics& g, juce::Label& label, bool unroundedStrip)
{
    // The order matters: the glass strip goes down first, then the marker on it, then the text.
    // The null shadow area makes paintLabelText skip its shadow pass.
    paintLabelField (g, label);
    paintGreyStrip (g, label, unroundedStrip);
    const auto b = label.getBorderSize();
    paintLabelText (g, label, makeEmbeddedFontRegular (14.0f * scale),
                    { b.getLeft() + skin::scaled (4.5f, scale), 1,
                      label.getWidth() - b.getLeftAndRight() - skin::scaled (3.5f, scale),
                      label.getHeight() - b.getTopAndBottom() },
                    nullptr, 0.0f);
}

juce::Rectangle<int> LookAndFeelCustom::borderedArea (juce::Label& label, int top)
{
    const auto b = label.getBorderSize();
    // `top` replaces only the position. The height still loses both the top and bottom border, so
    // text passes with different tops get areas of equal size.
    return { b.getLeft(), top, label.getWidth() - b.getLeftAndRight(), label.getHeight() - b.getTopAndBottom() };
}

void LookAndFeelCustom::paintLabelText (juce::Graphics& g, juce::Label& label, const juce::Font& font,
                                        juce::Rectangle<int> area, const juce::Rectangle<int>* shadowArea,
                                        float shadowFactor)
{
    const float a = skin::enabledFactor (label);
    g.setFont (font);
    if (shadowArea != nullptr)
    {
        // The alphas multiply: a shadowFactor of 0.5 on a label whose enabled factor is 0.5 gives
        // black at 0.25.
        g.setColour (juce::Colours::black.withMultipliedAlpha (shadowFactor * a));
        skin::drawFittedOnPixelRows (g, label.getText(), *shadowArea, label.getJustificationType(), 1, 1.0f);
    }
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (a));
    skin::drawFittedOnPixelRows (g, label.getText(), area, label.getJustificationType(), 1, 1.0f);
}

void LookAndFeelCustom::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The skin's own labels go through the shared glass painter and not through paintLabelField or
    // paintGreyField.
    skin::drawGlassLabel (g, label, scale);
}

void LookAndFeelCustom::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // In the bar styles JUCE lays the value's text box over the slider, so nothing is painted
    // beneath it here.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        return;
    // Background before thumb, or the track would cover it. Both are virtual, so a subclass can
    // replace one and keep the other.
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeelCustom::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                          juce::Slider& slider)
{
    // The position and angles JUCE passes are dropped; the knob painter gets the slider itself.
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

juce::Label* LookAndFeelCustom::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned label.
    return skin::makeSliderTextBox (slider, true, skin::scaled (50.5f, scale), skin::scaled (20.5f, scale));
}
} // namespace vantrel
