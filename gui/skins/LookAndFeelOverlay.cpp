// The overlay skin.
#include "gui/skins/LookAndFeelOverlay.h"

#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
namespace
{
juce::Rectangle<float> clamped (float x, float y, float w, float h)
{
    // Insets can exceed a small component: a width of 3 less an inset of 4 gives −1, which becomes
    // 0 here. The position is left as it is.
    return { x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f) };
}

void fillEllipse (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Together with clamped, this makes an ellipse whose insets have used up its size disappear.
    if (! r.isEmpty())
        g.fillEllipse (r);
}

// The light face gradient of bodies and tick boxes, which starts and ends at absolute rows.
void setFaceGradient (juce::Graphics& g, float endY, juce::uint32 top, juce::uint32 bottom)
{
    // Equal x values make the gradient vertical. It runs from row 2 to endY in the context's
    // coordinates, not the shape's, and holds the end colours beyond those rows. For a button 24
    // high, endY is 20.
    g.setGradientFill (juce::ColourGradient (juce::Colour (top), 0.0f, 2.0f, juce::Colour (bottom), 0.0f, endY, false));
}
} // namespace

LookAndFeelOverlay::LookAndFeelOverlay()
{
    applySkinColourTable (*this, skinTables::overlay);
}

juce::Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont (const juce::Font& font)
{
    return skin::regularTypeface (*this, font);
}

std::unique_ptr<juce::DropShadower> LookAndFeelOverlay::createDropShadowerForComponent (juce::Component&)
{
    // The shadow is opaque black without an offset, and its radius follows the scale in whole
    // pixels: 1 at scale 1, 3 at scale 2.
    return std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colour (0xff000000), skin::scaled (1.5f, scale), {}));
}

juce::Font LookAndFeelOverlay::getButtonFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getAlertWindowMessageFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getAlertWindowFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getPopupMenuFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelOverlay::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (14.0f * scale); }
// No flags means the alert window asks for neither a taskbar entry nor the system's drop shadow.
int LookAndFeelOverlay::getAlertBoxWindowFlags() { return 0; }
int LookAndFeelOverlay::getAlertWindowButtonHeight() { return skin::scaled (22.5f, scale); }

juce::Font LookAndFeelOverlay::getComboBoxFont (juce::ComboBox& box)
{
    // The size follows the box and not the scale: a box 16 high gets 13.6, one 20 high would get
    // 17 and is held at 15.
    return makeEmbeddedFontRegular (juce::jmin (15.0f, 0.85f * (float) box.getHeight()));
}

void LookAndFeelOverlay::paintButtonBody (juce::Graphics& g, bool highlighted, bool down, bool enabled, float x, float y,
                                          float w, float h)
{
    const skin::ScopedOpacity fade (g, enabled ? 1.0f : 0.5f);
    // A raised button gives up its last row to the offset shadow: with h = 24 the body is 23 high
    // and the second shadow reaches down to 23.5. A pressed one fills the full height and has no
    // second shadow, so it looks sunk in.
    const float hb = down ? h : h - 1.0f;
    g.setColour (juce::Colour (0x33000000));
    skin::fillRounded (g, clamped (x, y, w, hb), 3.0f * scale);
    if (! down)
        skin::fillRounded (g, clamped (x + 0.5f, y + 0.5f, w, hb), 4.0f * scale);
    g.setColour (juce::Colour (0xffffffff));
    // The white shape is inset by 1 and the face by 2, which leaves a one-pixel white rim around
    // the face.
    skin::fillRounded (g, clamped (x + 1.0f, y + 1.0f, w - 2.0f, hb - 2.0f), 3.0f * scale);
    // Pressed wins over highlighted, so a button held under the mouse shows the darker face.
    if (down)
        setFaceGradient (g, h - 4.0f, 0xffe7e7e7, 0xffd9d9d9);
    else if (highlighted)
        setFaceGradient (g, h - 4.0f, 0xfff9f9f9, 0xffebebeb);
    else
        setFaceGradient (g, h - 4.0f, 0xffeaeaea, 0xffdddddd);
    skin::fillRounded (g, clamped (x + 2.0f, y + 2.0f, w - 4.0f, hb - 4.0f), 3.0f * scale);
}

void LookAndFeelOverlay::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    paintButtonBody (g, highlighted, down, button.isEnabled(), 0.0f, 0.0f, (float) button.getWidth(),
                     (float) button.getHeight());
}

void LookAndFeelOverlay::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getButtonFont());
    const int yIndent = skin::textInset (button.getHeight());
    // Pressing moves both text passes down one pixel. The white copy is drawn first and sits one
    // pixel below the dark text, which gives an engraved look.
    const int d = down ? 1 : 0;
    const int w = button.getWidth() - 2, h = button.getHeight() - 2 * yIndent;
    skin::drawFittedTwice (g, button.getButtonText(), { 1, yIndent + d - 1, w, h }, juce::Colour (0xffffffff),
                           { 1, yIndent + d - 2, w, h }, skin::onOffTextColour (button), juce::Justification::centred, 2);
}

void LookAndFeelOverlay::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float t = 15.0f * scale;
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    // The tick box is told that it is highlighted whatever the mouse does, so its face is the
    // light one at rest and darkens only while pressed. The fade above covers both box and text,
    // as drawTickBox ignores its enabled argument.
    drawTickBox (g, button, 0.0f, 2.0f, t, t, button.getToggleState(), button.isEnabled(), true, down);
    g.setFont (makeEmbeddedFontRegular (14.0f * scale));
    // At scale 1 the box takes 15 pixels and the gap 3, so left is 18 and the text starts at x =
    // 22.
    const int left = (int) t + skin::scaled (3.5f, scale);
    const int x = left + skin::scaled (4.5f, scale);
    const int w = button.getWidth() - left, h = button.getHeight();
    // The white copy lies one pixel above the text here, whereas drawButtonText puts it below.
    skin::drawFittedTwice (g, button.getButtonText(), { x, 0, w, h }, juce::Colour (0xffffffff), { x, 1, w, h },
                           button.findColour (juce::ToggleButton::textColourId), juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlay::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const float h = (float) button.getHeight();
    juce::Font font (juce::jmin (13.0f, 0.6f * h));
    // The text width is rounded up, then space is added for the box and the gaps. At scale 1 and
    // height 20 the font is 12 high and the extra is 20 + 8 = 28 pixels. The height stays
    // unchanged.
    const int width = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()))
                      + (int) (scale * (juce::jmin (24.0f, h) + 0.5f)) + skin::scaled (8.5f, scale);
    button.setSize (width, button.getHeight());
}

void LookAndFeelOverlay::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                      bool ticked, bool, bool highlighted, bool down)
{
    // The painted box is larger than the one passed in. At scale 1, drawToggleButton's 15 by 15
    // box at y = 2 becomes 17 by 17 at y = 3. The white disc is then 13 across, the face 10 and
    // the dot 5, all with the same centre.
    const float X = x, Y = y + scale, W = juce::jmax (w + 2.0f * scale, 0.0f), H = juce::jmax (h + 2.0f * scale, 0.0f);
    g.setColour (juce::Colour (0x22000000));
    // Two translucent discs with a common centre overlap, so the shadow is darker inside and soft
    // at its one-pixel edge. Both sit slightly right of and below the white disc, which covers all
    // but that side.
    fillEllipse (g, clamped (X + 1.5f, Y + 2.0f, W - 2.0f, H - 2.0f));
    fillEllipse (g, clamped (X + 2.5f, Y + 3.0f, W - 4.0f, H - 4.0f));
    g.setColour (juce::Colour (0xffffffff));
    fillEllipse (g, clamped (X + 2.0f, Y + 2.0f, W - 4.0f, H - 4.0f));
    if (highlighted && ! down)
        setFaceGradient (g, h - 4.0f, 0xfff9f9f9, 0xffebebeb);
    else
        setFaceGradient (g, h - 4.0f, 0xffe7e7e7, 0xffd9d9d9);
    fillEllipse (g, clamped (X + 3.5f, Y + 3.5f, W - 7.0f, H - 7.0f));
    if (ticked)
    {
        // The inset grows with the scale, so the dot keeps its proportion to the box. If w is 10 ×
        // scale or less, nothing remains of it and fillEllipse skips it.
        const float k = 6.0f * scale;
        g.setColour (juce::Colour (0x22000000));
        fillEllipse (g, clamped (X + k + 1.0f, Y + k + 1.0f, W - 2.0f * k, H - 2.0f * k));
        g.setColour (juce::Colour (0xff000000));
        fillEllipse (g, clamped (X + k, Y + k, W - 2.0f * k, H - 2.0f * k));
    }
}

juce::AlertWindow* LookAndFeelOverlay::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // The classic button rule (return and escape keys, first-letter shortcuts) on a see-through window.
    auto* window = LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                      associatedComponent);
    // The rounded box leaves the window's corners unpainted, and an opaque component promises JUCE
    // to fill its whole area. The caller takes ownership of the window.
    window->setOpaque (false);
    return window;
}

void LookAndFeelOverlay::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                       juce::TextLayout& textLayout)
{
    // Only the window's size is passed on, so no icon is drawn and colours set on the alert have
    // no effect on the box.
    paintAlertBox (g, alert.getWidth(), alert.getHeight(), textArea, textLayout);
}

void LookAndFeelOverlay::paintAlertBox (juce::Graphics& g, int width, int height, juce::Rectangle<int> textArea,
                                        juce::TextLayout& textLayout)
{
    const float W = (float) width, H = (float) height, s = scale;
    g.setColour (juce::Colour (0x22000000));
    // The layers go from the outside in: shadow, white rim, grey face. The shadow reaches one
    // pixel beyond the rim at the sides and two below it.
    skin::fillRounded (g, clamped (1.0f, 2.0f, W - 2.0f, H - 2.0f), 6.0f * s);
    g.setColour (juce::Colour (0xffffffff));
    skin::fillRounded (g, clamped (2.0f, 2.0f, W - 4.0f, H - 4.0f), 5.0f * s);
    g.setColour (juce::Colour (0xffeeeeee));
    skin::fillRounded (g, clamped (3.0f, 3.0f, W - 6.0f, H - 6.0f), 4.0f * s);
    // The header gradient runs from row 8 to row 34 at scale 1.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), 0.0f, (float) (skin::scaled (6.5f, s) + 2),
                                             juce::Colour (0xffd1d1d1), 0.0f, (float) (skin::scaled (32.5f, s) + 2), false));
    // The header is made taller than its visible part so that its rounded lower corners fall under
    // the flat fill that follows. At scale 1 it spans rows 3 to 43 and the fill starts at 35,
    // which leaves a straight lower edge.
    skin::fillRounded (g, clamped (3.0f, 3.0f, W - 6.0f, (float) skin::scaled (40.5f, s)), 4.0f * s);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (clamped (3.5f, 33.0f * s + 2.0f, W - 6.0f, 40.0f * s));

    // The half pixel centres a one-pixel line on a pixel row: at scale 1, y0 is 34.5 and the line
    // fills row 34 exactly, without being smeared over two.
    const float y0 = 32.0f * s + 2.5f;
    auto line = [&] (float y, juce::uint32 argb, float x0, float x1) {
        g.setColour (juce::Colour (argb));
        g.drawLine (x0, y, x1, y, 1.0f);
    };
    line (y0 + 1.0f, 0x55000000, 3.0f, W - 3.5f);
    line (y0 + 2.0f, 0x22000000, 3.0f, W - 3.5f);
    // The shadow under the header fades over three rows at a scale of exactly 1 and over four at
    // any other value.
    if (s == 1.0f)
    {
        line (y0 + 3.0f, 0x11000000, 3.0f, W - 3.5f);
    }
    else
    {
        line (y0 + 3.0f, 0x15000000, 3.0f, W - 3.5f);
        line (y0 + 4.0f, 0x10000000, 3.0f, W - 3.5f);
    }
    // The white edge lies directly above the dark rows and reaches slightly further out at both
    // ends.
    line (y0, 0xffffffff, 2.5f, W - 2.5f);

    g.setColour (juce::Colour (0xff000000));
    // The text moves down by half a scaled pixel, cut to whole pixels: 0 at scale 1, 1 at scale 2.
    textLayout.draw (g, textArea.withY (textArea.getY() + skin::scaled (0.5f, s)).toFloat());
}

void LookAndFeelOverlay::fillTextEditorBackground (juce::Graphics& g, int w, int h, juce::TextEditor&)
{
    // The fill is fixed, so a background colour set on the editor does not show here.
    g.setColour (juce::Colour (0xffe0e0e0));
    g.fillRect (0, 0, w, h);
}

void LookAndFeelOverlay::drawTextEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;
    // Passing true also counts focus held by a child component. A read-only editor keeps the plain
    // outline even when focused.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
    else
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId).withMultipliedAlpha (0.75f));
    g.drawRect (0, 0, w, h, 1);
    g.setOpacity (1.0f);
    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);
    // The extra row of height pushes the bevel's lowest line outside the editor, so the bottom
    // shows one row of shadow where the other sides show two.
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, w, h + 1, 2, shadow, shadow);
}

void LookAndFeelOverlay::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, w, h);
}

void LookAndFeelOverlay::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    skin::paintMenuScrollArrow (g, width, height, isScrollUpArrow, findColour (juce::PopupMenu::backgroundColourId),
                                findColour (juce::PopupMenu::textColourId));
}

void LookAndFeelOverlay::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                                    int& idealWidth, int& idealHeight)
{
    // A separator takes half the standard height, 11 for a height of 22, or 10 when no standard
    // height is given.
    if (isSeparator)
    {
        idealWidth = skin::scaled (50.5f, scale);
        idealHeight = standardHeight > 0 ? standardHeight / 2 : 10;
        return;
    }
    auto font = getPopupMenuFont();
    // paintMenuRow applies the same limit, so the width measured here belongs to the font that is
    // drawn. Change both together. A row 20 high allows a font of about 15.4.
    if (standardHeight > 0 && font.getHeight() > (float) standardHeight / 1.3f)
        font.setHeight ((float) standardHeight / 1.3f);
    idealHeight = standardHeight > 0 ? standardHeight : juce::roundToInt (1.3f * font.getHeight());
    // The two extra row heights hold the tick or image column on the left and the arrow on the
    // right. For a row of 20 that is 40 pixels, of which the left column takes 25.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelOverlay::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                       int buttonY, int, int, juce::ComboBox& box)
{
    paintButtonBody (g, false, isButtonDown, box.isEnabled(), (float) buttonX, (float) buttonY, (float) width,
                     (float) height);
}

juce::Label* LookAndFeelOverlay::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the label. Its bounds and font come from
    // positionComboBoxText.
    return new juce::Label();
}

void LookAndFeelOverlay::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts one pixel in and loses 2 pixels of width and height at scale 1, 5 at scale
    // 2. Its font depends on the box's height, so it has to be set again after a resize.
    label.setBounds (1, 1, box.getWidth() - skin::scaled (2.5f, scale), box.getHeight() - skin::scaled (2.5f, scale));
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelOverlay::drawFramedLabel (juce::Graphics& g, juce::Label& label, float minimumHorizontalScale)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // During editing the label's text editor shows the text, and drawing it here as well would
    // double it. Each branch also leaves behind the colour that the frame at the end is drawn
    // with.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (skin::enabledFactor (label)));
        g.setFont (font);
        // As many lines as fit the height, but at least one: a label 40 high with a font 14 high
        // gets two.
        skin::drawFittedOnPixelRows (g, label.getText(), label.getLocalBounds(), label.getJustificationType(),
                                     juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())),
                                     minimumHorizontalScale);
        g.setColour (juce::Colour (0xff000000));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (0, 0, label.getWidth(), label.getHeight(), 1);
}

void LookAndFeelOverlay::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawFramedLabel (g, label, 1.0f);
}

void LookAndFeelOverlay::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Only a frame and an inner shadow are painted; the slider's position and style are not used.
    g.setColour (slider.findColour (juce::TextEditor::focusedOutlineColourId));
    g.drawRect (0, 0, width, height, 2);
    g.setOpacity (1.0f);
    const auto shadow = slider.findColour (juce::TextEditor::shadowColourId).withMultipliedAlpha (0.75f);
    // Two extra rows of height put half of the four-pixel bottom bevel outside the slider, which
    // leaves a thinner shadow there than at the top.
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, shadow, shadow);
}

juce::Label* LookAndFeelOverlay::createSliderTextBox (juce::Slider& slider)
{
    return skin::makeSliderTextBox (slider, false, 50, 20);
}

juce::TextLayout LookAndFeelOverlay::makeTooltipLayout (const juce::String& text, juce::Colour colour)
{
    // Measuring and drawing both come through here, so the text wraps at the same places in each.
    // Lines are limited to 300 pixels at scale 1.
    return skin::makeTooltipLayout (text, colour, makeEmbeddedFontRegular (14.0f * scale),
                                    juce::Justification::topLeft, skin::scaled (300.5f, scale));
}

juce::Rectangle<int> LookAndFeelOverlay::getTooltipBounds (const juce::String& text, juce::Point<int>,
                                                           juce::Rectangle<int>)
{
    // The colour does not affect the size, so any will do for measuring. Only width and height are
    // worked out; the origin stays at 0, 0 and the position arguments are ignored.
    const auto layout = makeTooltipLayout (text, juce::Colours::black);
    return { 0, 0, (int) layout.getWidth(), (int) layout.getHeight() };
}

void LookAndFeelOverlay::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    makeTooltipLayout (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}

void LookAndFeelOverlay::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int, const juce::Image*, bool)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), 0.0f, (float) skin::scaled (6.5f, scale),
                                             juce::Colour (0xffd1d1d1), 0.0f, (float) skin::scaled (32.5f, scale), false));
    // The gradient fill and the flat fill after it reach past the bar's bottom edge, where JUCE's
    // clip to the title bar cuts them off. The flat part starts at 33.5 at scale 1, just below the
    // gradient's end.
    g.fillRect (0, 0, w, 2 * h);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (clamped (0.5f, 33.0f * scale + 0.5f, (float) w - 2.0f, 2.0f * (float) h));
    g.setFont (makeEmbeddedFontSemiBold (16.0f * scale));
    const int x = skin::scaled (10.5f, scale) + titleSpaceX;
    g.setColour (juce::Colour (0xffffffff));
    // The white copy goes first and one pixel lower, so the dark name drawn over it looks
    // engraved.
    skin::drawTextOnPixelRows (g, window.getName(), juce::Rectangle<int> (x, 1, w, h).toFloat(), juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xff111111));
    skin::drawTextOnPixelRows (g, window.getName(), juce::Rectangle<int> (x, 0, w, h).toFloat(), juce::Justification::centredLeft);
}

juce::Button* LookAndFeelOverlay::createDocumentWindowButton (int buttonType)
{
    // With null for the other types, the window has no minimise or maximise button even if it asks
    // for one.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;
    const juce::Colour c (0xff050505);
    // One colour for the normal, hover and pressed states means that the cross does not react to
    // the mouse. The window takes ownership of the button.
    auto* button = new juce::ShapeButton ("close", c, c, c);
    juce::Path cross;
    cross.addLineSegment ({ 0.25f, 0.25f, 0.75f, 0.75f }, 0.1f);
    cross.addLineSegment ({ 0.75f, 0.25f, 0.25f, 0.75f }, 0.1f);
    // The cross is given in unit coordinates and scaled to the button with its proportions kept.
    // The size the button takes on here is temporary, as positionDocumentWindowButtons sets the
    // real bounds.
    button->setShape (cross, true, true, false);
    return button;
}

void LookAndFeelOverlay::positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int w, int h,
                                                        juce::Button*, juce::Button*, juce::Button* closeButton, bool)
{
    // A window without a close button passes null.
    if (closeButton == nullptr)
        return;
    // For a bar 30 high the button is 27 wide and 11 high. At scale 1 its left edge lies 36 pixels
    // from the right end: 27 for the button, 6 for a quarter of its width and 3 of margin.
    const int bw = h - h / 8, bh = (int) ((float) h / 2.6f);
    closeButton->setBounds (x + w - bw - bw / 4 - skin::scaled (3.5f, scale), y + bh - 1, bw, bh);
}

void LookAndFeelOverlay::paintMenuRow (juce::Graphics& g, int width, int height, bool isSeparator, bool isActive,
                                       bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                       const juce::String& shortcutKeyText, const juce::Image* image,
                                       const juce::Colour* textColour)
{
    const float halfH = 0.5f * (float) height;
    if (isSeparator)
    {
        // A dark line with a light one directly below looks like a groove. The early return skips
        // every other row state.
        g.setColour (juce::Colour (0x55000000));
        g.drawLine (5.0f, halfH, (float) width - 5.0f, halfH, 1.0f);
        g.setColour (juce::Colour (0x22ffffff));
        g.drawLine (5.0f, halfH + 1.0f, (float) width - 5.0f, halfH + 1.0f, 1.0f);
        return;
    }
    // An item's own colour replaces the skin's text colour, but only while the row is not
    // highlighted.
    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (1, 1, width - 2, height - 2);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }
    // This must follow the colour choice, because setColour would replace the alpha again. It dims
    // everything drawn afterwards: image or tick, text, shortcut and arrow.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    // The same limit as in getIdealPopupMenuItemSize, so the text fits the width measured there.
    if (font.getHeight() > (float) height / 1.3f)
        font.setHeight ((float) height / 1.3f);
    g.setFont (font);
    // The width of the left column and the start of the text: 25 for a row 20 high. It is kept
    // free even without a tick or image, so the texts of rows of equal height line up.
    const int c = (5 * height) / 4;

    // An image takes the place of the tick, so a ticked item with an image shows no tick. Large
    // images are shrunk to fit and small ones keep their size.
    if (image != nullptr)
    {
        g.drawImageWithin (*image, 2, 1, c - 4, height - 2,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, false);
    }
    else if (isTicked)
    {
        const float a = font.getAscent();
        const auto tick = getTickShape (1.0f);
        const auto area = clamped (2.0f, halfH - a / 2.0f, (float) c - 4.0f, a);
        // Fitting the tick into an empty area would give a degenerate transform.
        if (! area.isEmpty())
            g.fillPath (tick, tick.getTransformToScaleToFit (area, true));
    }

    skin::drawFittedOnPixelRows (g, text, { c, 0, width - c - 4, height }, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // A smaller, slightly narrowed copy of the row's font. The shortcut is right-aligned, ends
        // 8 pixels from the edge and is cut with an ellipsis if too long.
        auto small = font.withHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, clamped ((float) c, 0.0f, (float) (width - c - 8), (float) height),
                    juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // The arrow's height comes from the popup font before the row limit is applied. Its base
        // stands 0.6 row heights from the right edge: at x = 108 in a row 120 wide and 20 high.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) width - 0.6f * (float) height;
        juce::Path arrow;
        arrow.addTriangle (x, halfH - arrowH / 2.0f, x, halfH + arrowH / 2.0f, x + 0.6f * arrowH, halfH);
        g.fillPath (arrow);
    }
}
} // namespace vantrel
