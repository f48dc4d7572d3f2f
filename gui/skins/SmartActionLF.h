// The dark skin of the smart-operation panel: glossy bodies in the button's own colour, pink tick
// boxes with a white check glyph, the glass field behind combo boxes and editable labels, the
// vector knob, and the toolbar's dark menus. Its variants change single painters.
#pragma once

#include "gui/skins/ScalableLookAndFeel.h"

namespace vantrel
{
class SmartActionLF : public juce::ScalableLookAndFeel
{
public:
    SmartActionLF();
    ~SmartActionLF() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // SemiBold 14, not scaled: callers set the height.
    virtual juce::Font getButtonFont();

    // The glossy body in shades of `colour`: shadow, edge, rim and face.
    void paintButtonBody (juce::Graphics&, bool highlighted, bool down, bool enabled, juce::Colour colour, float x,
                          float y, float width, float height);
    juce::TextLayout makeTooltipLayout (const juce::String& text, juce::Colour colour);
};

// Target toggles: the text above the box.
class SmartActionVerticalCheckboxLF : public SmartActionLF
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

// Icon buttons: the glyph is part of the background.
class SmartActionSymbolLF : public SmartActionLF
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

// Buttons on the glass strip whose long texts are cut in the middle.
class SmartActionGlasButtonLF : public SmartActionLF
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getButtonFont() override;
};

// Plain labels with a drop shadow. A text too wide for one line wraps onto as many lines as the
// label's height holds, so that a long status (a failure's reason) is shown whole.
class SmartActionNakedLF : public SmartActionLF
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    // The glyphs drawLabel draws in the text's colour (its shadow is the same, one pixel lower).
    juce::GlyphArrangement labelGlyphs (const juce::Label&) const;
    juce::Font drawnLabelFont() const;
};

class SmartActionNakedBigLF : public SmartActionNakedLF
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};

// Distinct skin objects for the panel's small and big knobs; they draw as the base.
class SmartActionSmallRotarySliderLF : public SmartActionLF
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

class SmartActionBigRotarySliderLF : public SmartActionLF
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// The tail of `text` shown right-aligned when the glass button cuts it: the longest ending at most
// `halfWidth` wide in `font`, at least the last character.
juce::String glassButtonTail (const juce::String& text, const juce::Font& font, int halfWidth);
} // namespace vantrel
