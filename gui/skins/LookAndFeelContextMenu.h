// The skin of the editor's popup menus: white rows with black text, a light-grey highlight, faint
// separators and SemiBold section headers. Widgets that happen to use it draw almost nothing.
#pragma once

#include "gui/skins/ScalableLookAndFeel.h"

namespace vantrel
{
// The popup-menu methods carry the look, while several widget painters are overridden with empty
// bodies so that the base class's drawing does not appear. The scale comes from the base class and
// is read at each call, so a new value takes effect with the next measuring or painting.
class LookAndFeelContextMenu : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelContextMenu();
    ~LookAndFeelContextMenu() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    // Empty, so a text button shows its text alone.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    // Empty, yet drawToggleButton() still calls it and keeps the box's space free to the left of
    // the text.
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool, bool) override {}
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    // The basis for both measuring and drawing items, so an override changes the two together.
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    // Empty, so neither the box nor its arrow is painted.
    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    // Empty, so a label using this skin shows no text, and that includes the one
    // createComboBoxTextBox() returns.
    void drawLabel (juce::Graphics&, juce::Label&) override {}
    juce::Font getLabelFont (juce::Label&) override;
    // Must use the same layout as drawTooltip(), or the text would not fit the window.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Regular 14, not scaled.
    virtual juce::Font getButtonFont();

    // Not virtual: a subclass that wants another tooltip layout has to override both
    // getTooltipBounds() and drawTooltip().
    juce::TextLayout makeTooltipLayout (const juce::String& text, juce::Colour colour);
};
} // namespace vantrel
