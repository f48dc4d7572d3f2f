// The main-control skin's label, slider and background-less button variants.
#include "gui/skins/CustomLabelSliderSkins.h"

#include "gui/skins/DrawingHelpers.h"
#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
namespace
{
bool isEditable (const juce::Label& label)
{
    // Either way of starting an edit counts; a label with neither is display only.
    return label.isEditableOnSingleClick() || label.isEditableOnDoubleClick();
}
} // namespace

LookAndFeelGrey::LookAndFeelGrey()
{
    // The other skins in this group have no constructor of their own and keep the colours
    // LookAndFeelCustom gives them.
    applySkinColourTable (*this, skinTables::grey);
}

void LookAndFeelGrey::drawLabel (juce::Graphics& g, juce::Label& label)
{
    paintGreyField (g, label, false);
}

void LookAndFeelGreyTextSlider::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Editable labels look like an entry field: background first, then the marker strip over it,
    // then the text. Others get plain, smaller text with a shadow.
    if (isEditable (label))
    {
        paintLabelField (g, label);
        paintGreyStrip (g, label, true);
        const auto b = label.getBorderSize();
        paintLabelText (g, label, makeEmbeddedFontRegular (14.0f * scale),
                        { b.getLeft() + skin::scaled (5.5f, scale), 1,
                          label.getWidth() - b.getLeftAndRight() - skin::scaled (2.5f, scale),
                          label.getHeight() - b.getTopAndBottom() },
                        nullptr, 0.0f);
        return;
    }
    const auto shadow = borderedArea (label, 2);
    paintLabelText (g, label, makeEmbeddedFontRegular (13.0f * scale), borderedArea (label, 1), &shadow, 0.5f);
}

void LookAndFeelSmallSlider::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float,
                                               float, juce::Slider& slider)
{
    // The position and the two angles that JUCE hands in are dropped, because the knob takes its
    // angle from the slider's value.
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

void LookAndFeelBigSlider::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float,
                                             float, juce::Slider& slider)
{
    // Same call as in LookAndFeelSmallSlider; a difference in look comes from the rectangle's
    // size.
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

void LookAndFeelGreyBigSlider::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only the value label changes; the knob is inherited from LookAndFeelBigSlider.
    paintGreyField (g, label, true);
}

void LookAndFeelGreySmallSlider::drawLabel (juce::Graphics& g, juce::Label& label)
{
    paintGreyField (g, label, true);
}

void LookAndFeelTextSlider::drawLabel (juce::Graphics& g, juce::Label& label)
{
    paintLabelField (g, label);
    // Unlike LookAndFeelGreyTextSlider, editable and display-only labels are drawn alike, without
    // a shadow.
    paintLabelText (g, label, makeEmbeddedFontRegular (14.0f * scale), borderedArea (label, 1), nullptr, 0.0f);
}

void LookAndFeelNakedButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (makeEmbeddedFontRegular (14.0f * scale));
    // The "on" colour is used whatever the toggle state, whereas drawToggleButton() below picks
    // between the two.
    g.setColour (button.findColour (juce::TextButton::textColourOnId));
    const int indent = skin::textInset (button.getHeight());
    // The text keeps one pixel free at each side and the same indent above and below, and may wrap
    // to two lines at the right edge.
    skin::drawFittedOnPixelRows (g, button.getButtonText(), { 1, indent, button.getWidth() - 2, button.getHeight() - 2 * indent },
                                 juce::Justification::right, 2);
}

void LookAndFeelNakedButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.3f);
    g.setFont (makeEmbeddedFontSemiBold (14.0f * scale));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    skin::drawTextOnPixelRows (g, button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred);
}

void LookAndFeelNakedButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto area = label.getLocalBounds();
    // Takes the full bounds and ignores the label's border, unlike LookAndFeelNakedButtonBig. Text
    // and shadow share one area here.
    paintLabelText (g, label, makeEmbeddedFontSemiBold (13.0f * scale), area, &area, 1.0f);
}

void LookAndFeelNakedButtonBig::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto shadow = borderedArea (label, 2);
    paintLabelText (g, label, makeEmbeddedFontSemiBold (16.0f * scale), borderedArea (label, 1), &shadow, 1.0f);
}
} // namespace vantrel
