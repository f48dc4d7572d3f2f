// The toolbar skin and its variants.
#include "gui/skins/LookAndFeelToolbar.h"

#include "gui/skins/IconGlyph.h"
#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
namespace
{
// Paints the toolbar row's controls and their menus and tooltips, with sizes mostly multiplied by
// the inherited scale. The button, toggle and combo box callbacks hand their own buttonColourId to
// paintButtonBody, which stacks three rounded gradients, and button captions then go on top
// through drawShadowedButtonText. The variant classes replace just drawToggleButton and reuse the
// same body and text helpers. One piece of state passes between callbacks: drawComboBox stores the
// box's menu colour in the skin, and the popup background and scroll arrows read it from there
// later.
void fillRoundedGradient (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour c1, float y1,
                          juce::Colour c2, float y2)
{
    // paintButtonBody takes up to 4 pixels off the width and 3 off the height, so a button 4
    // pixels wide reaches this point with an empty layer, which is skipped.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    // Both gradient points have x = 0, so the blend is purely vertical. y1 and y2 are positions in
    // the component, not offsets from the top of r.
    g.setGradientFill (juce::ColourGradient (c1, 0.0f, y1, c2, 0.0f, y2, false));
    g.fillRoundedRectangle (r, radius);
}
} // namespace

float toolbarSymbolHeight (const juce::String& text)
{
    // The whole text has to equal the glyph, so a caption with anything added gets the general
    // height at the end. At a scale of 1.5 a glyph from this list is set at 15, 0xf27e at 19.5 and
    // any other text at 18.6.
    for (juce::juce_wchar c : { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8, 0xf004 })
        if (text == iconGlyphText (c))
            return 10.0f;
    if (text == iconGlyphText (0xf27e))
        return 13.0f;
    return 12.4f;
}

LookAndFeelToolbar::LookAndFeelToolbar()
{
    applySkinColourTable (*this, skinTables::toolbar);
}

juce::Typeface::Ptr LookAndFeelToolbar::getTypefaceForFont (const juce::Font& font)
{
    return skin::regularTypeface (*this, font);
}

juce::Font LookAndFeelToolbar::getButtonFont() { return makeEmbeddedFontRegular (14.0f); }
juce::Font LookAndFeelToolbar::getPopupMenuFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelToolbar::getComboBoxFont (juce::ComboBox&) { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelToolbar::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (14.0f * scale); }

// The layers are offset so that each one leaves a thin edge of the one below. For a 40 × 20 button
// they cover x 1 to 39 and y 1 to 20, then x 1 to 37 and y 1 to 19, then x 2 to 38 and y 2 to 19.
// The first therefore stays visible at the right and bottom, the second at the left and top, and
// the third forms the face.
void LookAndFeelToolbar::paintButtonBody (juce::Graphics& g, bool isDown, bool isEnabled, juce::Colour base, float w,
                                          float h)
{
    // The shades are used in pairs of top and bottom colour: 0 and 1 for the lowest layer, 2 and 3
    // for the middle one, 4 and 5 for the face. Reordering them changes which edge looks lit.
    juce::Colour shades[6] = { base.withMultipliedBrightness (0.52f), base.withMultipliedBrightness (0.34f), base,
                               base.withMultipliedBrightness (0.7f), base.withMultipliedBrightness (0.64f),
                               base.withMultipliedBrightness (0.36f) };
    // The pressed factor multiplies the shades above, so the top of the face falls from 0.64 to
    // about 0.45 of the base brightness.
    if (isDown)
        for (auto& c : shades)
            c = c.withMultipliedBrightness (0.7f);
    // This comes on top of the pressed factor: a disabled and pressed face starts at about 0.22 of
    // the base brightness. Shade 0 loses alpha instead of brightness, which is why the loop starts
    // at 1.
    if (! isEnabled)
    {
        shades[0] = shades[0].withMultipliedAlpha (0.5f);
        for (int i = 1; i < 6; ++i)
            shades[i] = shades[i].withMultipliedBrightness (0.5f);
    }
    // The corner radius grows with the scale, but the offsets below are fixed, so the bevel edges
    // stay one pixel wide at every scale.
    const float r = 3.0f * scale;
    fillRoundedGradient (g, { 1.0f, 1.0f, w - 2.0f, h - 1.0f }, r, shades[0], 1.0f, shades[1], h - 1.0f);
    fillRoundedGradient (g, { 1.0f, 1.0f, w - 4.0f, h - 2.0f }, r, shades[2], 1.0f, shades[3], h - 3.0f);
    fillRoundedGradient (g, { 2.0f, 2.0f, w - 4.0f, h - 3.0f }, r, shades[4], 2.0f, shades[5], h - 3.0f);
}

// The colour argument goes unused. JUCE passes a toggled TextButton's on colour there, so the body
// keeps buttonColourId whether the button is on or off.
void LookAndFeelToolbar::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                               bool down)
{
    // Faded as the row's toggles are when disabled, so a disabled push button reads as one.
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    paintButtonBody (g, down, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                     (float) button.getWidth(), (float) button.getHeight());
}

// No font is passed in, so the caller has to set it on the graphics context first.
void LookAndFeelToolbar::drawShadowedButtonText (juce::Graphics& g, juce::Button& button, juce::Colour shadow)
{
    const int y = skin::textInset (button.getHeight());
    // Both passes share one size, so they wrap and fit alike. With a 40 × 24 button and an inset
    // of 4 the text box is 38 × 16, the shadow starting at (2, 5) and the text at (1, 4).
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * y;
    skin::drawFittedTwice (g, button.getButtonText(), { 2, y + 1, w, h }, shadow, { 1, y, w, h },
                           skin::onOffTextColour (button), juce::Justification::centred, 2, 0.0f);
}

void LookAndFeelToolbar::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // JUCE calls the background and the text painters separately, so the fade made in
    // drawButtonBackground has ended by now and is set up again.
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    // getButtonFont is virtual and unscaled: an override can change the typeface, while the height
    // is still decided here.
    g.setFont (getButtonFont().withHeight (14.0f * scale));
    drawShadowedButtonText (g, button, juce::Colour (0x55000000));
}

void LookAndFeelToolbar::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    // A latched toggle takes the pressed shades, so "on" and "held down" look the same.
    paintButtonBody (g, down || button.getToggleState(), button.isEnabled(),
                     button.findColour (juce::TextButton::buttonColourId), (float) button.getWidth(),
                     (float) button.getHeight());
    // Setting a bare height keeps the typeface that is current in the context.
    g.setFont (14.0f * scale);
    drawShadowedButtonText (g, button, juce::Colour (0x55000000));
}

void LookAndFeelToolbar::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    skin::fitToggleWidthToText (button);
}

void LookAndFeelToolbar::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 2.0f);
}

void LookAndFeelToolbar::drawTextEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;
    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);
    // Focus inside a child of the editor counts too. A read-only editor keeps the thin frame even
    // when it has the focus.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, w, h, 2);
        g.setOpacity (1.0f);
        const auto bevel = shadow.withMultipliedAlpha (0.75f);
        // The bevel is two pixels taller than the editor, so its two outermost bottom lines fall
        // below the edge. Of the four lines just the inner two remain at the bottom, which makes
        // the shading lighter there than at the top.
        juce::LookAndFeel_V2::drawBevel (g, 0, 0, w, h + 2, 4, bevel, bevel);
    }
    else
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, w, h, 1);
        g.setOpacity (1.0f);
        juce::LookAndFeel_V2::drawBevel (g, 0, 0, w, h + 2, 3, shadow, shadow);
    }
}

void LookAndFeelToolbar::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    skin::paintFramedMenuBackground (g, w, h, findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0x33000000),
                                     juce::Colour (0x33ffffff));
}

void LookAndFeelToolbar::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    skin::paintToolbarMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                shortcutKeyText, icon, textColour, scale);
}

void LookAndFeelToolbar::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    skin::paintToolbarMenuSectionHeader (*this, g, area, sectionName);
}

void LookAndFeelToolbar::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    skin::paintMenuScrollArrow (g, width, height, isScrollUpArrow, findColour (juce::PopupMenu::backgroundColourId),
                                findColour (juce::PopupMenu::textColourId));
}

void LookAndFeelToolbar::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                                    int& idealWidth, int& idealHeight)
{
    // This is the font getPopupMenuFont returns, built a second time, so the two have to stay in
    // step for the row widths to suit text set in that font.
    skin::fixedRatioMenuItemSize (makeEmbeddedFontRegular (14.0f * scale), text, isSeparator, standardHeight, false, 50,
                                  idealWidth, idealHeight);
}

void LookAndFeelToolbar::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const skin::ScopedOpacity fade (g, box.isEnabled() ? 1.0f : 0.5f);
    // The pressed flag and the button rectangle are ignored: the body spans the whole box and does
    // not darken while the mouse is down.
    paintButtonBody (g, false, box.isEnabled(), box.findColour (juce::TextButton::buttonColourId), (float) width,
                     (float) height);
    // The skin is shared by every box that uses it: the next menu takes the last painted box's colour.
    setColour (juce::PopupMenu::backgroundColourId, box.findColour (juce::PopupMenu::backgroundColourId));
}

juce::Label* LookAndFeelToolbar::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the returned label. It needs no setup here, because
    // positionComboBoxText and drawLabel supply its place and look.
    return new juce::Label();
}

void LookAndFeelToolbar::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The side margins follow the scale while the top and bottom margins stay at one pixel: a box
    // 24 high gets a label 22 high at y = 1.
    label.setBounds (skin::scaled (8.5f, scale), 1, box.getWidth() - skin::scaled (16.5f, scale), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelToolbar::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // The background is already filled at this point. While editing, the inline editor shows the
    // text, and drawing it here as well would put a second copy underneath.
    if (label.isBeingEdited())
        return;
    const float a = skin::enabledFactor (label);
    const skin::ScopedOpacity fade (g, a); // a disabled box's text fades with its body, as a toggle's does
    const auto font = getLabelFont (label);
    g.setFont (font);
    const juce::Rectangle<int> area (label.getWidth(), label.getHeight());
    // The division is cut to whole lines and never gives less than one. With a font height of 21,
    // a label 45 high takes two lines and one 20 high still takes one.
    const int lines = juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight()));
    // At a factor of 1 the shadow's alpha is 85, the same 0x55 the button texts use. Both passes
    // get the same rectangle here, without the one-pixel offset of the buttons.
    skin::drawFittedTwice (g, label.getText(), area, juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) juce::roundToInt (85.0f * a)),
                           area, label.findColour (juce::Label::textColourId).withMultipliedAlpha (a),
                           label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

juce::TextLayout LookAndFeelToolbar::makeTooltipLayout (const juce::String& text, juce::Colour colour)
{
    return skin::makeTooltipLayout (text, colour, makeEmbeddedFontRegular (13.0f * scale), juce::Justification::centred,
                                    skin::scaled (360.5f, scale));
}

juce::Rectangle<int> LookAndFeelToolbar::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                           juce::Rectangle<int>)
{
    // drawTooltip builds its layout from the same text through the same method, so the line breaks
    // measured here match the drawn ones. The colour has no influence on the size.
    const auto layout = makeTooltipLayout (text, juce::Colours::black);
    return { screenPos.x + skin::scaled (10.5f, scale), screenPos.y + skin::scaled (10.5f, scale),
             (int) layout.getWidth() + skin::scaled (16.5f, scale), (int) layout.getHeight() + skin::scaled (8.5f, scale) };
}

void LookAndFeelToolbar::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // The layout is centred in the full window, so the padding added in getTooltipBounds is split
    // between opposite sides.
    makeTooltipLayout (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}

int LookAndFeelToolbar::paintUnlatchedToggleBody (juce::Graphics& g, juce::ToggleButton& button, bool down)
{
    paintButtonBody (g, down, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                     (float) button.getWidth(), (float) button.getHeight());
    // Handed back so that paintStateLetters need not work it out again; the symbol variant drops
    // it, as drawShadowedButtonText computes its own.
    return skin::textInset (button.getHeight());
}

void LookAndFeelToolbar::paintStateLetters (juce::Graphics& g, juce::ToggleButton& button, bool down, bool aBright)
{
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    const int y = paintUnlatchedToggleBody (g, button, down);
    g.setFont (g.getCurrentFont().withHeight (14.0f * scale));
    const int d = skin::scaled (5.5f, scale);
    // Each letter is centred in a box of the full text width, and moving the boxes by d to either
    // side separates them. With d = 5, "A" starts at x = -4 and "B" at x = 6, ten pixels apart.
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * y;
    const float k = skin::enabledFactor (button);
    const auto bright = juce::Colour (0xffffffff).withMultipliedAlpha (k);
    const auto dim = juce::Colour (0x7fffffff).withMultipliedAlpha (k);
    const juce::Colour shadow (0x55000000);
    auto letter = [&] (const char* text, int x, int top, juce::Colour c) {
        g.setColour (c);
        g.drawFittedText (text, x, top, w, h, juce::Justification::centred, 2);
    };
    // The dimmed "A" casts its shadow straight down; the others one pixel right and down.
    letter ("A", aBright ? 2 - d : 1 - d, y + 1, shadow);
    letter ("A", 1 - d, y, aBright ? bright : dim);
    letter ("B", 2 + d, y + 1, shadow);
    // The choice is the reverse of the one for "A", so exactly one letter is bright.
    letter ("B", 1 + d, y, aBright ? dim : bright);
}

void LookAndFeelToolbarSymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    paintUnlatchedToggleBody (g, button, down);
    // The button text is a private-use character, so the icon font must be current before the text
    // helper runs.
    g.setFont (makeIconFont (toolbarSymbolHeight (button.getButtonText()) * scale));
    drawShadowedButtonText (g, button, juce::Colour (0x99000000));
}

void LookAndFeelToolbarAB::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    // The class fixes which letter is bright; the button's toggle state plays no part.
    paintStateLetters (g, button, down, true);
}

void LookAndFeelToolbarBA::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    paintStateLetters (g, button, down, false);
}
} // namespace vantrel
