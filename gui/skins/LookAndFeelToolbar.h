// The grey skin of the editor's toolbar row: bevelled bodies in six shades of the button's own
// colour, white texts with a dark shadow, dark menus, and every tooltip of the editor.
#pragma once

#include "gui/skins/ScalableLookAndFeel.h"

namespace vantrel
{
class LookAndFeelToolbar : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelToolbar();
    ~LookAndFeelToolbar() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}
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
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Regular 14, not scaled: callers set the height.
    virtual juce::Font getButtonFont();

    // The bevelled body in six shades of `base`.
    void paintButtonBody (juce::Graphics&, bool isDown, bool isEnabled, juce::Colour base, float width, float height);
    juce::TextLayout makeTooltipLayout (const juce::String& text, juce::Colour colour);

protected:
    // The shadow pass and the text pass of button texts, with the text inset of `button`.
    void drawShadowedButtonText (juce::Graphics&, juce::Button&, juce::Colour shadow);
    // The variants' toggle body, pressed only while down (the caller fades disabled toggles).
    // Returns the text inset.
    int paintUnlatchedToggleBody (juce::Graphics&, juce::ToggleButton&, bool down);
    // The A/B toggles: both letters side by side, one bright and one dimmed.
    void paintStateLetters (juce::Graphics&, juce::ToggleButton&, bool down, bool aBright);
};

// The icon toggles: the text is one glyph of the icon font.
class LookAndFeelToolbarSymbol : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

// The A/B state toggles: both letters, "A" bright.
class LookAndFeelToolbarAB : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

// The A/B state toggles: both letters, "B" bright.
class LookAndFeelToolbarBA : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

// The icon toggle's glyph height for a button text, before the scale.
float toolbarSymbolHeight (const juce::String& text);
} // namespace vantrel
