// Painting bodies shared by several skins.
#include "gui/skins/SkinPainters.h"

#include "gui/skins/DrawingHelpers.h"
#include "resources/EmbeddedImages.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel::skin
{
namespace
{
// The innermost open fade: its context and its absolute opacity.
thread_local const juce::Graphics* fadeContext = nullptr;
// Has a meaning only together with fadeContext. Both are per thread, so painting on one thread
// does not disturb a fade on another.
thread_local float fadeOpacity = 1.0f;
} // namespace

// The opacity asked for is absolute, not a factor on the fade around it. The members save the
// outer fade before the body replaces it, so nested scopes can hand it back in turn.
ScopedOpacity::ScopedOpacity (juce::Graphics& graphics, float opacity)
    : g (graphics), outerContext (fadeContext), outerOpacity (fadeOpacity)
{
    // A fade open on another context does not count here, so this one starts from full opacity.
    const float current = fadeContext == &g ? fadeOpacity : 1.0f;
    // A nested scope can only make things fainter: 0.8 inside a fade of 0.5 opens no layer and
    // leaves the shared state as it was.
    if (opacity >= current)
        return;
    // Layers multiply, so the new one gets only the missing factor: 0.25 inside 0.5 opens a layer
    // of 0.5. For opacities of zero or more the divisor is above zero, because current is greater
    // than opacity here.
    g.beginTransparencyLayer (opacity / current);
    active = true;
    fadeContext = &g;
    fadeOpacity = opacity;
}

// Scopes have to end in the reverse order of their construction, since endTransparencyLayer closes
// the layer opened last and the saved values belong to the scope just outside.
ScopedOpacity::~ScopedOpacity()
{
    if (! active)
        return;
    g.endTransparencyLayer();
    fadeContext = outerContext;
    fadeOpacity = outerOpacity;
}

juce::Typeface::Ptr regularTypeface (juce::LookAndFeel& skin, const juce::Font& font)
{
    // The returned font is dropped; the call is made for its side effect, so it must stay ahead of
    // the lookup.
    makeEmbeddedFontRegular (14.0f); // registers the embedded data before the holder is asked
    if (auto face = getEmbeddedTypefaces().regular)
        return face;
    // The qualified name bypasses virtual dispatch, so a skin whose own getTypefaceForFont calls
    // this function does not recurse.
    return skin.juce::LookAndFeel::getTypefaceForFont (font);
}

void fitToggleWidthToText (juce::ToggleButton& button)
{
    const int h = button.getHeight();
    juce::Font font (juce::jmin (13.0f, 0.6f * (float) h));
    // Room for the box is the button's height, at most 24, plus 8 pixels of spacing. A height of
    // 20 with text 50.3 wide gives 51 + 20 + 8 = 79. The height is kept.
    button.setSize ((int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + juce::jmin (24, h) + 8, h);
}

void paintMenuScrollArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow, juce::Colour background,
                           juce::Colour text)
{
    const float w = (float) width, h = (float) height;
    // The gradient starts solid at mid height and fades towards the side where the items are: the
    // bottom edge for the up arrow, the top edge for the down arrow. The other half stays solid.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, 0.5f * h, background.withAlpha (0.0f), 0.0f,
                                             isScrollUpArrow ? h : 0.0f, false));
    g.fillRect (1, 1, width - 2, height - 2);

    const float hw = 0.5f * w, aw = 0.3f * h;
    // y1 is the base and y2 the tip. At a height of 20 the up arrow has its base at 12 and its tip
    // at 6, and the down arrow swaps the two.
    const float y1 = (isScrollUpArrow ? 0.6f : 0.3f) * h, y2 = (isScrollUpArrow ? 0.3f : 0.6f) * h;
    juce::Path arrow;
    arrow.addTriangle (hw - aw, y1, hw + aw, y1, hw, y2);
    g.setColour (text.withAlpha ((juce::uint8) 0x7f));
    g.fillPath (arrow);
}

void paintFramedMenuBackground (juce::Graphics& g, int width, int height, juce::Colour background, juce::Colour frame,
                                juce::Colour lightLines)
{
    g.setColour (background);
    g.fillRect (0, 0, width, height);
    g.setColour (frame);
    g.drawRect (0, 0, width, height, 1);
    // The light lines go over the frame's top and left edges, so they have to follow drawRect; the
    // frame colour remains on the right and bottom.
    g.setColour (lightLines);
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f, 1.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f, 1.0f);
}

void paintMenuIconOrTick (juce::LookAndFeel& lf, juce::Graphics& g, juce::Rectangle<float> iconArea,
                          const juce::Drawable* icon, bool isTicked)
{
    // An icon takes precedence, so a ticked item that has one shows no tick. Icons are shrunk to
    // fit but never enlarged.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked && ! iconArea.isEmpty())
    {
        // The tick is filled with whatever colour and opacity the caller has set.
        const auto tick = lf.getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }
}

void paintSubMenuArrow (juce::Graphics& g, juce::Rectangle<int>& r, float arrowHeight)
{
    // The strip is cut from the caller's rectangle, so text laid out afterwards keeps clear of the
    // arrow. The width is limited to what is left in a narrow row.
    const auto strip = r.removeFromRight (juce::jmin ((int) arrowHeight, r.getWidth()));
    const float x = (float) strip.getX();
    const float cy = (float) (r.getY() + r.getHeight() / 2);
    juce::Path arrow;
    arrow.addTriangle (x, cy - arrowHeight * 0.5f, x, cy + arrowHeight * 0.5f, x + 0.6f * arrowHeight, cy);
    g.fillPath (arrow);
}

juce::Rectangle<int> withoutShortcut (juce::Rectangle<int> r, const juce::String& shortcutKeyText,
                                     const juce::Font& shortcutFont, float scale)
{
    if (shortcutKeyText.isEmpty())
        return r;
    // Reserves the shortcut's width rounded up plus a scaled gap. The cap on the next line keeps
    // the text area from getting a negative width.
    const int reserved = (int) std::ceil (shortcutFont.getStringWidthFloat (shortcutKeyText)) + scaled (8.0f, scale);
    return r.withTrimmedRight (juce::jmin (reserved, r.getWidth()));
}

// The row is used up from the outside in: icon strip on the left, submenu arrow and margin on the
// right, and what remains in r is shared by text and shortcut. Moving one of these steps shifts
// all that follow.
void paintToolbarMenuItem (juce::LookAndFeel& lf, juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour, float scale)
{
    if (isSeparator)
    {
        const int inset = scaled (15.5f, scale);
        auto r = area.withTrimmedLeft (inset).withTrimmedRight (inset);
        // Leaves the two one-pixel lines in the middle: a row 10 high skips 4 pixels, then draws
        // dark on row 4 and light on row 5. The limit keeps a very low row from giving a negative
        // amount.
        r.removeFromTop (juce::jlimit (0, r.getHeight(), r.getHeight() / 2 - 1));
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // The given colour replaces the skin's text colour for plain rows only; a highlighted row uses
    // the skin's highlight colour in either case.
    const auto colour = textColour != nullptr ? *textColour : lf.findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);
    if (isHighlighted)
    {
        g.setColour (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (lf.findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }
    // Changes the opacity of the colour just set, so it has to follow setColour. The highlight
    // behind the row is already painted and stays at its own strength.
    if (! isActive)
        g.setOpacity (0.3f);

    const auto font = makeEmbeddedFontRegular (14.0f * scale);
    g.setFont (font);

    // The icon strip is a quarter wider than the row is high: a row of 24 leaves 22 after the
    // reduction and gives 27 pixels.
    const auto strip = r.removeFromLeft (juce::jmin ((r.getHeight() * 5) / 4, r.getWidth()));
    const int iconInset = scaled (4.5f, scale);
    paintMenuIconOrTick (lf, g, strip.reduced (iconInset).toFloat(), icon, isTicked);

    if (hasSubMenu)
        paintSubMenuArrow (g, r, 0.6f * lf.getPopupMenuFont().getAscent());

    r.removeFromRight (juce::jmin (scaled (3.5f, scale), r.getWidth()));
    const auto shortcutFont = makeEmbeddedFontRegular (11.0f * scale);
    // drawFittedOnPixelRows takes its font from the context, so the item font must be current
    // here.
    g.setFont (font);
    drawFittedOnPixelRows (g, text, withoutShortcut (r, shortcutKeyText, shortcutFont, scale), juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Drawn right-aligned in the same r as the text, which withoutShortcut has kept out of
        // this part.
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r.toFloat(), juce::Justification::centredRight, true);
    }
}

void paintToolbarMenuSectionHeader (juce::LookAndFeel& lf, juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName)
{
    g.setFont (lf.getPopupMenuFont().boldened());
    g.setColour (lf.findColour (juce::PopupMenu::headerTextColourId));
    // The text sits at the bottom of the upper four fifths, so a header 30 high keeps 6 pixels
    // free below it. The margins are 12 on the left and 4 on the right.
    drawFittedOnPixelRows (g, sectionName,
                           { area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f) },
                           juce::Justification::bottomLeft, 1);
}

void fixedRatioMenuItemSize (const juce::Font& fontIn, const juce::String& text, bool isSeparator, int standardHeight,
                             bool shrinkFont, int separatorWidth, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = standardHeight > 0 ? standardHeight / 2 : 10;
        return;
    }
    auto font = fontIn;
    // Limits the font by the standard height: 26 allows a font of 20, which then gives a row of 30
    // and 60 pixels added to the text's width. A standard height of zero or less means no limit.
    if (shrinkFont && standardHeight > 0 && font.getHeight() > (float) standardHeight / 1.3f)
        font.setHeight ((float) standardHeight / 1.3f);
    idealHeight = juce::roundToInt (1.5f * font.getHeight());
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

juce::TextLayout makeTooltipLayout (const juce::String& text, juce::Colour colour, const juce::Font& font,
                                    juce::Justification justification, int maxWidth)
{
    juce::AttributedString s;
    s.setJustification (justification);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (0.0f);
    s.append (text, font, colour);
    juce::TextLayout layout;
    // maxWidth is an upper limit: the lines are balanced against each other, so the layout may
    // come out narrower. Font and colour travel inside the string.
    layout.createLayoutWithBalancedLineLengths (s, (float) maxWidth);
    return layout;
}

// The label is allocated here and passes to the caller, who has to own it. The slider's colours
// are copied now, so a later change to them does not reach this label.
juce::Label* makeSliderTextBox (juce::Slider& slider, bool outlineFromSlider, int width, int height)
{
    auto* label = new juce::Label();
    label->setFont (makeEmbeddedFontRegular (14.0f));
    label->setJustificationType (juce::Justification::centred);
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto outline = outlineFromSlider ? slider.findColour (juce::Slider::textBoxOutlineColourId)
                                           : juce::Colours::transparentBlack;
    const auto boxBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    // A bar slider draws its bar behind the text, so the resting label stays transparent there.
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : boxBackground);
    label->setColour (juce::Label::outlineColourId, outline);
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // While editing, a bar slider's box is about 70 percent opaque and lets the bar show through;
    // other styles get a solid one.
    label->setColour (juce::TextEditor::backgroundColourId, boxBackground.withAlpha ((juce::uint8) (bar ? 0xb3 : 0xff)));
    label->setColour (juce::TextEditor::outlineColourId, outline);
    label->setSize (width, height);
    return label;
}

int fieldCap (float scale) noexcept
{
    // Variants 1 and 2 take literal widths and do not follow the formula, so a change to 10.5
    // affects only the remaining case.
    switch (scaleVariantIndex (scale))
    {
        case 1: return 13;
        case 2: return 15;
        default: return scaled (10.5f, scale);
    }
}

void drawFieldStrip (juce::Graphics& g, int width, float scale, bool centreColumnOnly, int leftCap, int rightCap)
{
    const auto& field = images::field.forScale (scale);
    // Resetting the opacity also alters the context's current colour, so a caller has to set its
    // text colour after this call, as drawGlassLabel does.
    g.setOpacity (1.0f); // images take the current colour's opacity: whatever was set before must not dim them
    drawThreeSliceImage (g, field.data, field.size, width, leftCap, rightCap, centreColumnOnly);
}

void drawGlassLabel (juce::Graphics& g, juce::Label& label, float scale)
{
    const float a = enabledFactor (label);
    const auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (a);
    const auto justification = label.getJustificationType();
    g.setFont (makeEmbeddedFontRegular (14.0f * scale));
    // Labels that can be edited by clicking get the field image and a single text; the others get
    // no field and a dark copy under the text.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        const int cap = fieldCap (scale);
        drawFieldStrip (g, label.getWidth(), scale, true, cap, cap);
        g.setColour (colour);
        drawFittedOnPixelRows (g, label.getText(), label.getLocalBounds(), justification, 1, 1.0f);
        return;
    }
    const auto b = label.getBorderSize();
    const juce::Rectangle<int> area (b.getLeft(), 1, label.getWidth() - b.getLeftAndRight(),
                                     label.getHeight() - b.getTopAndBottom());
    // A text too long for the field ("120dB/oct") is set smaller, down to four fifths, and only then
    // narrowed a little: read whole rather than cut short with "...".
    const auto font = g.getCurrentFont();
    const float wide = font.getStringWidthFloat (label.getText());
    // With 60 pixels of room, text 70 wide is set at 60/70 of its height, 14 becoming 12. Text 100
    // wide stops at 0.8, and as 80 * 0.85 = 68 is still too wide, it is cut short after all.
    if (wide > (float) area.getWidth() && wide > 0.0f)
        g.setFont (font.withHeight (font.getHeight() * juce::jmax (0.8f, (float) area.getWidth() / wide)));
    // The dark copy lies one pixel lower and shares the factor a, so it fades along with the text.
    drawFittedTwice (g, label.getText(), area.translated (0, 1), juce::Colours::black.withMultipliedAlpha (0.5f * a), area,
                     colour, justification, 1, 0.85f);
}

// Returns how far to move a line so that the top of its lowercase x meets a pixel edge. With the
// baseline at 20 and an x 6.7 high, the top is at 13.3 and the shift is -0.3; it never exceeds
// half a pixel either way.
float pixelRowShift (const juce::Font& font, float baseline)
{
    juce::GlyphArrangement x;
    x.addLineOfText (font, "x", 0.0f, 0.0f);
    juce::Path outline;
    x.createPath (outline);
    const float top = baseline + outline.getBounds().getY();
    return std::round (top) - top;
}

void drawOnPixelRows (juce::Graphics& g, juce::GlyphArrangement& glyphs, const juce::Font& font,
                      juce::AffineTransform transform)
{
    if (glyphs.getNumGlyphs() == 0)
        return;
    // Line by line: a wrapped text's line spacing need not be whole pixels.
    for (int start = 0; start < glyphs.getNumGlyphs();)
    {
        const float baseline = glyphs.getGlyph (start).getBaselineY();
        juce::GlyphArrangement line;
        int end = start;
        // Glyphs of one line carry the same baseline value, so an exact comparison finds where the
        // line ends. The first glyph matches itself, so each pass takes at least one and the outer
        // loop moves on.
        for (; end < glyphs.getNumGlyphs() && glyphs.getGlyph (end).getBaselineY() == baseline; ++end)
            line.addGlyph (glyphs.getGlyph (end));
        start = end;
        // The shift is worked out before the caller's transform, which is applied last, so a
        // transform that scales or moves by part of a pixel takes the text off the pixel rows
        // again. The tiny scale is centred on the shifted baseline, which therefore stays where it
        // is.
        const float shift = pixelRowShift (font, baseline);
        // The renderer puts cached glyphs on whole-pixel baselines, which undoes a shift of less than
        // a pixel; a transform that is not a bare translation (a scale too small to see) draws the
        // outlines where they are.
        line.draw (g, juce::AffineTransform::translation (0.0f, shift)
                          .followedBy (juce::AffineTransform::scale (1.0f, 1.00001f, 0.0f, baseline + shift))
                          .followedBy (transform));
    }
}

void drawFittedOnPixelRows (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                            juce::Justification justification, int maxLines, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty())
        return;
    const auto font = g.getCurrentFont();
    juce::GlyphArrangement glyphs;
    // Wrapping, squeezing and justification are settled here; the later shift is vertical only and
    // does not alter the layout.
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification, maxLines, minimumHorizontalScale);
    drawOnPixelRows (g, glyphs, font);
}

void drawTextOnPixelRows (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification, bool useEllipsesIfTooBig)
{
    if (text.isEmpty() || area.isEmpty())
        return;
    const auto font = g.getCurrentFont();
    juce::GlyphArrangement glyphs;
    // Unlike the fitted variant this keeps to one line and cuts text that is too wide without
    // squeezing it. It is laid out at the origin and justified afterwards, because its final width
    // is known only after the cut.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), useEllipsesIfTooBig);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          justification);
    drawOnPixelRows (g, glyphs, font);
}

void drawFittedTwice (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> copyArea, juce::Colour copyColour,
                      juce::Rectangle<int> area, juce::Colour colour, juce::Justification justification, int maxLines,
                      float minimumHorizontalScale)
{
    // The copy is painted first so that the text covers it where they overlap. Both use the
    // context's current font, and the context is left with the main colour set.
    g.setColour (copyColour);
    drawFittedOnPixelRows (g, text, copyArea, justification, maxLines, minimumHorizontalScale);
    g.setColour (colour);
    drawFittedOnPixelRows (g, text, area, justification, maxLines, minimumHorizontalScale);
}
} // namespace vantrel::skin
