// The smart-operation skin and its variants.
#include "gui/skins/SmartActionLF.h"

#include "gui/skins/DrawingHelpers.h"
#include "gui/skins/IconGlyph.h"
#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
namespace
{
// Both ends of the gradient sit at x = 0, so the colour changes only from top to bottom. y1 and y2
// are in the context's coordinates, not relative to the shape filled next, so callers add their
// own y. Beyond either end the end colour simply continues.
void setVerticalGradient (juce::Graphics& g, juce::Colour c1, float y1, juce::Colour c2, float y2)
{
    g.setGradientFill (juce::ColourGradient (c1, 0.0f, y1, c2, 0.0f, y2, false));
}
} // namespace

SmartActionLF::SmartActionLF()
{
    // The painters below look up most of their colours by id, so the table has to be in place
    // before anything is painted.
    applySkinColourTable (*this, skinTables::smartAction);
}

juce::Typeface::Ptr SmartActionLF::getTypefaceForFont (const juce::Font& font)
{
    return skin::regularTypeface (*this, font);
}

// Fixed at 14 whatever the scale. drawButtonText sets the scaled height itself, so other code that
// measures with this font gets the unscaled size.
juce::Font SmartActionLF::getButtonFont() { return makeEmbeddedFontSemiBold (14.0f); }
juce::Font SmartActionLF::getPopupMenuFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font SmartActionLF::getComboBoxFont (juce::ComboBox&) { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font SmartActionLF::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (14.0f * scale); }

// Stacks four rounded rectangles from back to front, each leaving a thin edge of the one below
// uncovered: shadow, dark base, light edge, face. Only the corner radii follow the scale; the
// offsets between the layers stay whole pixels. Buttons and tick boxes both use it, so a change
// here alters both.
void SmartActionLF::paintButtonBody (juce::Graphics& g, bool highlighted, bool down, bool enabled, juce::Colour c,
                                     float x, float y, float w, float h)
{
    // Shades come in top and bottom pairs: 0 and 1 for the base, 2 and 3 for the light edge, 4 and
    // 5 for the face. JUCE caps a multiplied brightness at 1: the tick box colour has brightness
    // 0.8, so its shade 2 gets 0.8 × 1.3 = 1.04, held at 1, while its face runs from 0.8 to 0.4.
    juce::Colour t[6] = { c.withMultipliedBrightness (0.95f), c.withMultipliedBrightness (0.475f),
                          c.withMultipliedBrightness (1.3f).withMultipliedSaturation (0.8f),
                          c.withMultipliedBrightness (1.04f).withMultipliedSaturation (0.8f), c,
                          c.withMultipliedBrightness (0.5f) };
    // Pressed wins over highlighted, so a button held down under the mouse darkens and gets no
    // brighter face.
    if (down)
    {
        for (auto& shade : t)
            shade = shade.withMultipliedBrightness (0.7f);
    }
    else if (highlighted)
    {
        // Only the face brightens under the mouse.
        t[4] = c.withMultipliedBrightness (1.2f);
        // This shade already holds half the brightness of c, so it ends at 0.5 × 1.2 = 0.6 of it,
        // which keeps the face's 2 to 1 ratio from top to bottom unless the cap is reached.
        t[5] = t[5].withMultipliedBrightness (1.2f);
    }
    // Applied on top of the pressed or highlighted shades: a face pressed and disabled ends at 0.7
    // × 0.5 = 0.35 of its brightness.
    if (! enabled)
    {
        t[0] = t[0].withMultipliedAlpha (0.5f);
        // Starts at 1 because the base's top shade has its alpha halved above instead of its
        // brightness.
        for (int i = 1; i < 6; ++i)
            t[i] = t[i].withMultipliedBrightness (0.5f);
    }
    const float r = 2.0f * scale;
    g.setColour (juce::Colour (0x66000000));
    skin::fillRounded (g, { x + 1.0f, y + 1.0f, w - 1.0f, h - 1.0f }, 2.6f * scale);
    // The order matters, since each fill covers most of the last. For a 100 × 30 body at 0, 0 the
    // shadow reaches 100 × 30, the base spans 1 to 99 and 1 to 29, the light edge 1 to 97 and 1 to
    // 28, and the face 2 to 98 and 2 to 28. What stays visible is a light line at the top and
    // left, a dark one at the right and bottom, and the shadow outside that.
    setVerticalGradient (g, t[0], y + 1.0f, t[1], y + h - 2.0f);
    skin::fillRounded (g, { x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f }, r);
    setVerticalGradient (g, t[2], y + 1.0f, t[3], y + h - 4.0f);
    skin::fillRounded (g, { x + 1.0f, y + 1.0f, w - 4.0f, h - 3.0f }, r);
    setVerticalGradient (g, t[4], y + 2.0f, t[5], y + h - 4.0f);
    skin::fillRounded (g, { x + 2.0f, y + 2.0f, w - 4.0f, h - 4.0f }, r);
}

void SmartActionLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                          bool highlighted, bool down)
{
    // No fade is set here: a disabled body is shown by the shades paintButtonBody picks, while the
    // text fades separately in drawButtonText.
    paintButtonBody (g, highlighted, down, button.isEnabled(), colour, 0.0f, 0.0f, (float) button.getWidth(),
                     (float) button.getHeight());
}

void SmartActionLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A disabled text is faded twice, by this scope and by onOffTextColour, so it ends at 0.5 ×
    // 0.5 = 0.25 of its alpha. The shadow copy passes only through the scope and keeps half of its
    // own.
    const skin::ScopedOpacity fade (g, skin::enabledFactor (button));
    g.setFont (getButtonFont().withHeight (14.0f * scale));
    // A button 30 high gets an inset of 4 and 22 pixels of text height; one 10 high gets round
    // (3.0) = 3. The dark copy lies one pixel right and down of the text, which is why the width
    // gives up 2.
    const int y = skin::textInset (button.getHeight());
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * y;
    skin::drawFittedTwice (g, button.getButtonText(), { 2, y + 1, w, h }, juce::Colour (0x55000000), { 1, y, w, h },
                           skin::onOffTextColour (button), juce::Justification::centred, 2);
}

void SmartActionLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float box = 18.0f * scale;
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    // Highlighted is passed as true, so the box has the bright face at rest and the mouse makes no
    // difference; pressing still darkens it.
    drawTickBox (g, button, 0.0f, 0.0f, box, box, button.getToggleState(), button.isEnabled(), true, down);
    g.setFont (makeEmbeddedFontRegular (14.0f * scale));
    // Each term is truncated on its own. At scale 1 left is 18 + 3 = 21 and x is 25; at 1.5 they
    // are 27 + 5 = 32 and 38.
    const int left = (int) box + skin::scaled (3.5f, scale);
    const int x = left + skin::scaled (4.5f, scale);
    const int w = button.getWidth() - left, h = button.getHeight();
    const bool enabled = button.isEnabled();
    // withAlpha replaces the alpha of the text colour instead of multiplying it, so a translucent
    // textColourId is drawn opaque when enabled. When disabled, 0x7f and the fade above together
    // leave about a quarter.
    skin::drawFittedTwice (g, button.getButtonText(), { x + 1, 2, w, h },
                           juce::Colour (enabled ? 0xb3000000 : 0x59000000), { x, 1, w, h },
                           button.findColour (juce::ToggleButton::textColourId).withAlpha ((juce::uint8) (enabled ? 0xff : 0x7f)),
                           juce::Justification::centredLeft, 10);
}

void SmartActionLF::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // The rule depends on the button's text and height, so both must be set before this is called.
    // At a height of 24 the font is 13 and 24 + 8 = 32 pixels are added to the text width.
    skin::fitToggleWidthToText (button);
}

void SmartActionLF::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool isEnabled, bool highlighted, bool down)
{
    // The body sits 3 pixels below the y passed in, at any scale. It takes its enabled state from
    // the component, whereas the mark below goes by the isEnabled argument.
    paintButtonBody (g, highlighted, down, component.isEnabled(), juce::Colour (0xffcc0066).withMultipliedSaturation (0.95f),
                     x, y + 3.0f, w, h);
    // A disabled box shows no mark, even when it is ticked.
    if (! ticked || ! isEnabled)
        return;
    const float s = scale;
    // The area is larger than the box by 10 × scale on each side and shifted by 2 pixels. An 18
    // pixel box at 0, 0 and scale 1 gives -8, -8, 38, 38, whose centre is 11, 11. The white glyph
    // goes one pixel up and left of the dark one, to centre 10, 10, and has to be drawn second to
    // lie on top.
    const juce::Rectangle<float> area (x - 10.0f * s + 2.0f, y - 10.0f * s + 2.0f, juce::jmax (w + 20.0f * s, 0.0f),
                                       juce::jmax (h + 20.0f * s, 0.0f));
    g.setColour (juce::Colour (0x99000000));
    drawIconGlyph (g, 0xf00c, 13.0f * s, area);
    g.setColour (juce::Colour (0xffffffff));
    drawIconGlyph (g, 0xf00c, 13.0f * s, area.translated (-1.0f, -1.0f));
}

void SmartActionLF::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    // The colour comes from the skin, so a background colour set on one editor has no effect here.
    // The outline below asks the editor, where such an override does count.
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));
}

void SmartActionLF::drawTextEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, w, h, 1);
}

void SmartActionLF::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    // Frame and light lines are black and white at 20 percent alpha, so they shade whatever
    // background colour the table gives.
    skin::paintFramedMenuBackground (g, w, h, findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0x33000000),
                                     juce::Colour (0x33ffffff));
}

void SmartActionLF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The scale goes along as an argument because the shared body only sees a juce::LookAndFeel,
    // which has none.
    skin::paintToolbarMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                shortcutKeyText, icon, textColour, scale);
}

void SmartActionLF::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName)
{
    skin::paintToolbarMenuSectionHeader (*this, g, area, sectionName);
}

void SmartActionLF::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    skin::paintMenuScrollArrow (g, width, height, isScrollUpArrow, findColour (juce::PopupMenu::backgroundColourId),
                                findColour (juce::PopupMenu::textColourId));
}

void SmartActionLF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                               int& idealWidth, int& idealHeight)
{
    // The standard height does not affect the row: a font 14 high gives 1.5 × 14 = 21. Passing
    // false keeps the font from being shrunk to the standard height as well.
    skin::fixedRatioMenuItemSize (makeEmbeddedFontRegular (14.0f * scale), text, isSeparator, standardHeight, false, 50,
                                  idealWidth, idealHeight);
}

void SmartActionLF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const skin::ScopedOpacity fade (g, skin::enabledFactor (box));
    const int cap = skin::fieldCap (scale);
    // The strip is drawn at its natural height from the top of the box, so the box's own height
    // does not stretch it. No arrow is drawn, and the button rectangle JUCE passes is unused.
    skin::drawFieldStrip (g, box.getWidth(), scale, false, cap, cap);
}

juce::Label* SmartActionLF::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the label. Bounds and font follow in positionComboBoxText.
    return new juce::Label();
}

void SmartActionLF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // At scale 1 the label starts at 2 and is 4 narrower than the box; at 1.5 the figures are 3
    // and 6. The one pixel above and below does not scale.
    label.setBounds (skin::scaled (2.5f, scale), 1, box.getWidth() - skin::scaled (4.5f, scale), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void SmartActionLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    skin::drawGlassLabel (g, label, scale);
}

void SmartActionLF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                      juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
}

void SmartActionLF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                      juce::Slider& slider)
{
    // The slider position and angles JUCE works out are not passed on; the knob painter gets the
    // slider itself.
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

juce::Label* SmartActionLF::createSliderTextBox (juce::Slider& slider)
{
    // The sizes are 50 × 20 at scale 1 and 75 × 30 at 1.5. The slider takes ownership of the
    // returned label.
    return skin::makeSliderTextBox (slider, true, skin::scaled (50.5f, scale), skin::scaled (20.5f, scale));
}

juce::TextLayout SmartActionLF::makeTooltipLayout (const juce::String& text, juce::Colour colour)
{
    // getTooltipBounds and drawTooltip both lay out through here, so the window is measured with
    // the same line breaks it is drawn with. Lines wrap at 360 pixels at scale 1.
    return skin::makeTooltipLayout (text, colour, makeEmbeddedFontRegular (14.0f * scale), juce::Justification::centred,
                                    skin::scaled (360.5f, scale));
}

juce::Rectangle<int> SmartActionLF::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                      juce::Rectangle<int>)
{
    // Placed down-right of the mouse as the toolbar's tips are.
    const auto layout = makeTooltipLayout (text, juce::Colours::black);
    // The layout is only measured, so its colour is irrelevant. With the mouse at 100, 200 and a
    // 120 × 16 layout at scale 1, the tip is placed at 110, 210 and is 136 × 24.
    return { screenPos.x + skin::scaled (10.5f, scale), screenPos.y + skin::scaled (10.5f, scale),
             (int) (layout.getWidth() + 16.0f * scale), (int) (layout.getHeight() + 8.0f * scale) };
}

void SmartActionLF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // Drawn into the whole window, so the centred layout spreads the added 16 and 8 pixels around
    // the text without any offset here.
    makeTooltipLayout (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}

void SmartActionLF::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int,
                                                int titleSpaceW, const juce::Image*, bool)
{
    g.setColour (juce::Colour (0xff272727));
    g.fillRect (0, 0, w, h);
    const auto font = makeEmbeddedFontSemiBold (24.0f * scale);
    g.setFont (font);
    // Rounded up so that a fraction of a pixel does not make the title too wide for its own area;
    // a title longer than the space given by JUCE is cut with an ellipsis.
    const int tw = juce::jmin ((int) std::ceil (font.getStringWidthFloat (window.getName())), titleSpaceW);
    const int x0 = skin::scaled (13.5f, scale);
    g.setColour (juce::Colour (0xff000000));
    // The area keeps the full height h but starts 5 × scale lower, so the title's centre sits that
    // much below the middle of the bar: at 25 instead of 20 for a bar 40 high at scale 1. This
    // dark copy goes first, one pixel right and down of the title.
    skin::drawTextOnPixelRows (g, window.getName(), juce::Rectangle<int> (x0 + 1, (int) (5.0f * scale + 1.0f), tw, h).toFloat(),
                               juce::Justification::centredLeft);
    g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    skin::drawTextOnPixelRows (g, window.getName(), juce::Rectangle<int> (x0, (int) (5.0f * scale), tw, h).toFloat(),
                               juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xff343434));
    const float fw = (float) w, fh = (float) h;
    // A line one pixel thick centred on 0.5 fills exactly one pixel row; on a whole number it
    // would blur over two. Top, right and left are drawn, and the bottom stays open towards the
    // window's content.
    g.drawLine (0.5f, 0.5f, fw + 0.5f, 0.5f, 1.0f);
    g.drawLine (fw - 0.5f, 0.5f, fw - 0.5f, fh + 0.5f, 1.0f);
    g.drawLine (0.5f, 0.5f, 0.5f, fh + 0.5f, 1.0f);
}

juce::Button* SmartActionLF::createDocumentWindowButton (int buttonType)
{
    // DocumentWindow accepts null for a button, so a window with this skin has no minimise or
    // maximise button. It takes ownership of the one returned.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;
    auto* button = new juce::ShapeButton ("close", juce::Colour (0x7fff3333), juce::Colour (0xd7ff3333),
                                          juce::Colour (0xf7ff3333));
    juce::Path cross;
    // The cross is built in a unit square, so 0.35 is a share of its size and not pixels. The
    // shape keeps its proportions when the title bar resizes the button.
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.35f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.35f);
    button->setShape (cross, true, true, true);
    return button;
}

// Variants.

void SmartActionVerticalCheckboxLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float box = 18.0f * scale;
    // One fade for the box and the text (the opacity is set once more before the text, to the same value).
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    // The box goes under the text row. With the 3 pixels drawTickBox adds, its body starts at 23
    // at scale 1, clear of the 20 pixel row above.
    drawTickBox (g, button, 0.0f, 20.0f * scale, box, box, button.getToggleState(), button.isEnabled(), true, down);
    g.setFont (makeEmbeddedFontSemiBold (14.0f * scale));
    const int w = button.getWidth(), h = skin::scaled (20.5f, scale);
    skin::drawFittedTwice (g, button.getButtonText(), { -1, 1, w, h }, juce::Colour (0x55000000), { -2, 0, w, h },
                           skin::onOffTextColour (button), juce::Justification::centred, 1);
}

void SmartActionSymbolLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                                bool highlighted, bool down)
{
    // Body and icon share this fade. For a disabled button it comes on top of the darker shades
    // and of the halved text colour, so the icon ends at 0.3 × 0.5 = 0.15 of its alpha.
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.3f);
    paintButtonBody (g, highlighted, down, button.isEnabled(), colour, 0.0f, 0.0f, (float) button.getWidth(),
                     (float) button.getHeight());
    // The button's text is read as characters of the icon font, so it must hold icon codes, not
    // words.
    g.setFont (makeIconFont (13.0f * scale));
    const int y = skin::textInset (button.getHeight(), 2);
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * y;
    skin::drawFittedTwice (g, button.getButtonText(), { 2, y + 1, w, h }, juce::Colour (0x55000000), { 1, y, w, h },
                           skin::onOffTextColour (button), juce::Justification::centred, 2);
}

void SmartActionGlasButtonLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                    bool)
{
    // The right caps are narrower than the left at the dedicated scales.
    int left = skin::scaled (10.5f, scale), right = skin::scaled (11.5f, scale);
    // Both values are exact in binary, so the comparison holds for a scale set to precisely 1.25
    // or 1.5. A scale even slightly off falls back to the computed caps, which at 1.25 would be 13
    // and 14.
    if (scale == 1.25f)
        left = 13, right = 6;
    else if (scale == 1.5f)
        left = 15, right = 8;
    // Colour, highlight and press are ignored: the strip looks the same in each state, and only
    // the text colour follows the toggle.
    skin::drawFieldStrip (g, button.getWidth(), scale, true, left, right);
}

juce::Font SmartActionGlasButtonLF::getButtonFont() { return makeEmbeddedFontRegular (14.0f * scale); }

// Finds the longest ending of the text that fits in halfWidth by growing it from the right, one
// character at a time, until it is too wide.
juce::String glassButtonTail (const juce::String& text, const juce::Font& font, int halfWidth)
{
    const int n = text.length();
    if (n < 2)
        return text;
    // With characters 10 pixels wide and a halfWidth of 35, "ABCDEF" is tried as "EF" (20), "DEF"
    // (30) and "CDEF" (40), so "DEF" is returned. The last character alone is not measured, so at
    // least one character comes back however narrow the space.
    for (int i = n - 2; i >= 0; --i)
        if ((int) std::ceil (font.getStringWidthFloat (text.substring (i))) > halfWidth)
            return text.substring (i + 1);
    return text;
}

void SmartActionGlasButtonLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getButtonFont().withHeight (14.0f * scale);
    g.setFont (font);
    g.setColour (skin::onOffTextColour (button));
    // scaled truncates toward zero, so y0 is -3 at scale 1 and -5 at 1.5. The row then runs from
    // above the button to its bottom edge, which lifts the text's centre by half of that: to 13.5
    // instead of 15 in a button 30 high.
    const int m = skin::scaled (8.5f, scale), y0 = skin::scaled (-3.5f, scale);
    const int rowHeight = button.getHeight() - y0;
    const int available = button.getWidth() - 2 * m;
    const auto text = button.getButtonText();
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (text));
    if (available > textWidth)
    {
        skin::drawTextOnPixelRows (g, text, juce::Rectangle<int> (m, y0, available, rowHeight).toFloat(),
                                   juce::Justification::centredLeft);
        return;
    }
    // Too long: the beginning cut with an ellipsis on the left, the ending on the right.
    const int half = available / 2;
    // At scale 1 a button 100 wide has 84 pixels between its margins, so the beginning gets 8 to
    // 50 and the ending 50 to 92.
    skin::drawTextOnPixelRows (g, text, juce::Rectangle<int> (m, y0, half, rowHeight).toFloat(),
                               juce::Justification::centredLeft);
    // Ellipses are off because glassButtonTail has already cut the ending to fit this half.
    skin::drawTextOnPixelRows (g, glassButtonTail (text, font, half),
                               juce::Rectangle<int> (m + half, y0, half, rowHeight).toFloat(),
                               juce::Justification::centredRight, false);
}

// The font labels are really drawn in. getLabelFont reports Regular instead, so anything that
// needs the drawn extent of a text should go through labelGlyphs.
juce::Font SmartActionNakedLF::drawnLabelFont() const { return makeEmbeddedFontSemiBold (14.0f * scale); }

juce::GlyphArrangement SmartActionNakedLF::labelGlyphs (const juce::Label& label) const
{
    const auto font = drawnLabelFont();
    const auto area = label.getLocalBounds().toFloat();
    // As many lines as fit whole, and at least one: a label 30 high with a font of 14 allows 2.
    // The 1.0 passed below forbids squeezing, so text that is still too long ends in an ellipsis.
    const int lines = juce::jmax (1, (int) (area.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;
    if (label.getText().isNotEmpty() && ! area.isEmpty())
        glyphs.addFittedText (font, label.getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              label.getJustificationType(), lines, 1.0f);
    return glyphs;
}

void SmartActionNakedLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float k = skin::enabledFactor (label);
    const skin::ScopedOpacity fade (g, k);
    const auto font = drawnLabelFont();
    g.setFont (font);
    auto glyphs = labelGlyphs (label);
    // The shadow is a copy of the finished layout, so its line breaks match the text's. It is
    // taken before either is drawn because drawOnPixelRows receives the glyphs by non-const
    // reference. A count of -1 moves all of them.
    auto copy = glyphs;
    copy.moveRangeOfGlyphs (0, -1, 1.0f, 1.0f);
    // k counts here and again through the fade, so a disabled label's shadow has 0.7 × 0.5 × 0.5 =
    // 0.175 alpha.
    g.setColour (juce::Colours::black.withAlpha (0.7f * k));
    skin::drawOnPixelRows (g, copy, font);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (k));
    skin::drawOnPixelRows (g, glyphs, font);
}

juce::Font SmartActionNakedLF::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (14.0f * scale); }

void SmartActionNakedBigLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float k = skin::enabledFactor (label);
    const skin::ScopedOpacity fade (g, k);
    g.setFont (makeEmbeddedFontSemiBold (21.0f * scale));
    const auto b = label.getBorderSize();
    const int w = label.getWidth() - b.getLeftAndRight(), h = label.getHeight() - b.getTopAndBottom();
    // The label's border narrows the area and sets its left edge, while the top is fixed at 1. One
    // line at a minimum scale of 1 means a long text is shortened, not squashed.
    skin::drawFittedTwice (g, label.getText(), { b.getLeft() + 1, 2, w, h }, juce::Colours::black.withAlpha (0.7f * k),
                           { b.getLeft(), 1, w, h }, label.findColour (juce::Label::textColourId).withMultipliedAlpha (k),
                           label.getJustificationType(), 1, 1.0f);
}

void SmartActionSmallRotarySliderLF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float,
                                                       float, float, juce::Slider& slider)
{
    // The same call as in SmartActionLF and in the big variant below, so a change to how the knob
    // is drawn from here has to be made in all three.
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

void SmartActionBigRotarySliderLF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float,
                                                     float, float, juce::Slider& slider)
{
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}
} // namespace vantrel
