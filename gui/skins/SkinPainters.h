// Painting bodies that several skins share: the popup-menu frame pieces, the dark menu rows of the
// toolbar family, tooltip layouts, slider text boxes and the glass field strip. A skin that draws
// alike calls the one body here instead of keeping a copy.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel::skin
{
// k × scale truncated toward zero: the integer metrics of every skin.
inline int scaled (float k, float scale) noexcept { return (int) (k * scale); }

// The vertical text inset of buttons: JUCE's proportionOfHeight (0.3) capped at `cap`.
inline int textInset (int height, int cap = 4) noexcept { return juce::jmin (cap, juce::roundToInt ((float) height * 0.3f)); }

// Alpha factor of a widget's texts: 0.5 when it or a parent is disabled.
inline float enabledFactor (const juce::Component& c) noexcept { return c.isEnabled() ? 1.0f : 0.5f; }

// A button's text colour for its toggle state, faded when disabled.
inline juce::Colour onOffTextColour (const juce::Button& b)
{
    const auto c = b.findColour (b.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    return c.withMultipliedAlpha (enabledFactor (b));
}

// Fills a rounded rectangle unless it has no area.
inline void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        g.fillRoundedRectangle (r, radius);
}

// Paints the rest of a painter at an opacity: every fill after it, texts included, whatever colours
// they set (a plain setOpacity lasts only until the next colour). The opacity is absolute, as a
// context's opacity is: inside a fade of the same context, the same value adds nothing and a lower
// one fades by the remaining ratio. Opacity 1 costs nothing. Message thread only.
class ScopedOpacity
{
public:
    ScopedOpacity (juce::Graphics&, float opacity);
    ~ScopedOpacity();
    ScopedOpacity (const ScopedOpacity&) = delete;
    ScopedOpacity& operator= (const ScopedOpacity&) = delete;

private:
    juce::Graphics& g;
    bool active = false;
    const juce::Graphics* outerContext;
    float outerOpacity;
};

// The embedded Regular face for every font (JUCE's own when the data is missing).
juce::Typeface::Ptr regularTypeface (juce::LookAndFeel&, const juce::Font&);

// The classic toggle width rule in pixels: text width in a plain font of min(13, 0.6 × height), plus
// min(height, 24) + 8.
void fitToggleWidthToText (juce::ToggleButton&);

// A fading band in the menu's background with a half-transparent triangle pointing up or down.
void paintMenuScrollArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow, juce::Colour background,
                           juce::Colour text);

// Menu background with a one-pixel frame and a light line along the top and the left edge.
void paintFramedMenuBackground (juce::Graphics&, int width, int height, juce::Colour background, juce::Colour frame,
                                juce::Colour lightLines);

// Menu rows of the toolbar family: the icon strip, the sub-menu arrow, the text and the shortcut.
void paintToolbarMenuItem (juce::LookAndFeel&, juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour, float scale);
// Their section headers: JUCE's own (the menu font in bold, on the lower part of the row), drawn on
// pixel rows so that a small "i" keeps its dot.
void paintToolbarMenuSectionHeader (juce::LookAndFeel&, juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName);

// The part of a menu row left to the item's text when the row also shows a shortcut at its right:
// a long text is fitted beside the shortcut instead of running under it.
juce::Rectangle<int> withoutShortcut (juce::Rectangle<int> row, const juce::String& shortcutKeyText,
                                     const juce::Font& shortcutFont, float scale);

// Item sizes where an item is always 1.5 font heights high, whatever the standard height; with
// shrinkFont, a font taller than standardHeight / 1.3 is first brought down to it.
void fixedRatioMenuItemSize (const juce::Font& font, const juce::String& text, bool isSeparator, int standardHeight,
                             bool shrinkFont, int separatorWidth, int& idealWidth, int& idealHeight);

// The tick column of a menu row: the icon drawn centred and never enlarged, or the tick shape
// fitted to the area in the current colour.
void paintMenuIconOrTick (juce::LookAndFeel&, juce::Graphics&, juce::Rectangle<float> iconArea,
                          const juce::Drawable* icon, bool isTicked);

// The sub-menu arrow: cuts its strip from the right of `r` and fills the triangle there.
void paintSubMenuArrow (juce::Graphics&, juce::Rectangle<int>& r, float arrowHeight);

// A balanced-line tooltip layout of the whole text in one font and colour.
juce::TextLayout makeTooltipLayout (const juce::String& text, juce::Colour colour, const juce::Font& font,
                                    juce::Justification justification, int maxWidth);

// The text box of a slider: a plain label in Regular 14 with colours taken from the slider.
// outlineFromSlider false gives transparent outlines. The size is set, the position kept.
juce::Label* makeSliderTextBox (juce::Slider&, bool outlineFromSlider, int width, int height);

// The glass strip's caps at a scale: the dedicated variants' own, else int(10.5 × scale).
int fieldCap (float scale) noexcept;

// The glass strip over `width` at its natural height, variant by scale.
void drawFieldStrip (juce::Graphics&, int width, float scale, bool centreColumnOnly, int leftCap, int rightCap);

// The dark-skin label: an editable label on the glass strip (centre column stretched), other labels
// with a black shadow one pixel lower; Regular 14 × scale, one line, never squashed, alpha halved
// when disabled.
void drawGlassLabel (juce::Graphics&, juce::Label&, float scale);

// How far (less than a pixel) a line of `font` on `baseline` moves so that the tops of its lowercase
// letters lie on a pixel edge.
float pixelRowShift (const juce::Font&, float baseline);
// Laid-out glyphs drawn with each line moved by less than a pixel so that the tops of its lowercase
// letters lie on a pixel edge: at small sizes the dot of an "i" then keeps a clear row above its stem.
void drawOnPixelRows (juce::Graphics&, juce::GlyphArrangement& glyphs, const juce::Font& font,
                      juce::AffineTransform transform = {});
// drawFittedText and drawText, laid out as they lay out, drawn as drawOnPixelRows draws.
void drawFittedOnPixelRows (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Justification,
                            int maxLines, float minimumHorizontalScale = 0.0f);
void drawTextOnPixelRows (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, juce::Justification,
                          bool useEllipsesIfTooBig = true);

// A text drawn twice: first a copy in `copyColour` at `copyArea`, then the text in `colour` at `area`,
// both as drawFittedOnPixelRows draws them.
void drawFittedTwice (juce::Graphics&, const juce::String& text, juce::Rectangle<int> copyArea, juce::Colour copyColour,
                      juce::Rectangle<int> area, juce::Colour colour, juce::Justification, int maxLines,
                      float minimumHorizontalScale = 0.0f);
} // namespace vantrel::skin
