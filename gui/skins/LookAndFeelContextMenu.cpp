// The context-menu skin.
#include "gui/skins/LookAndFeelContextMenu.h"

#include "gui/skins/SkinColourTables.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
LookAndFeelContextMenu::LookAndFeelContextMenu()
{
    applySkinColourTable (*this, skinTables::contextMenu);
}

juce::Typeface::Ptr LookAndFeelContextMenu::getTypefaceForFont (const juce::Font& font)
{
    return skin::regularTypeface (*this, font);
}

// Of these three fonts only the menu's follows the scale. drawPopupMenuItem() may still shrink its
// own copy to fit a low row.
juce::Font LookAndFeelContextMenu::getPopupMenuFont() { return makeEmbeddedFontRegular (14.0f * scale); }
juce::Font LookAndFeelContextMenu::getButtonFont() { return makeEmbeddedFontRegular (14.0f); }
juce::Font LookAndFeelContextMenu::getLabelFont (juce::Label&) { return makeEmbeddedFontRegular (14.0f); }

juce::Font LookAndFeelContextMenu::getComboBoxFont (juce::ComboBox& box)
{
    // The font is 85 percent of the box height with a ceiling of 15: a box of 16 gives 13.6, and
    // from 18 upwards it stays at 15.
    return makeEmbeddedFontRegular (juce::jmin (15.0f, 0.85f * (float) box.getHeight()));
}

juce::Label* LookAndFeelContextMenu::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the new label.
    return new juce::Label();
}

void LookAndFeelContextMenu::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label gets the whole width less one pixel at each side; no room is kept for an arrow,
    // since drawComboBox() draws none.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelContextMenu::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                const juce::String& text, const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto r = area.withTrimmedLeft (4).withTrimmedRight (4);
        // Leaves two one-pixel lines around the middle: for a row of 10 the dark one is at offset
        // 4 and the light one at 5. The limit matters for rows below 2 pixels, where half the
        // height less one would be negative.
        r.removeFromTop (juce::jlimit (0, r.getHeight(), r.getHeight() / 2 - 1));
        g.setColour (juce::Colour (0x20000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (0x10ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // An item's own colour replaces the skin's text colour, but only while the row is not
    // highlighted.
    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }
    // Must follow the setColour calls, which would bring back full opacity. The highlight behind
    // the row is already painted, so only what comes after is faded.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    // Keeps the text within the row: a row of 13 limits the font to 10, while at scale 1 the
    // normal 14 needs a row of at least 18.2.
    if (font.getHeight() > (float) area.getHeight() / 1.3f)
        font.setHeight ((float) area.getHeight() / 1.3f);
    g.setFont (font);

    // The icon column is a quarter wider than the row is high, so 20 inner pixels give 25. It is
    // cut from r even without icon or tick, which keeps the texts of all rows aligned; jmin covers
    // rows narrower than the column.
    const auto column = r.removeFromLeft (juce::jmin (r.getWidth(), (5 * r.getHeight()) / 4));
    skin::paintMenuIconOrTick (*this, g, column.reduced (skin::scaled (4.5f, scale)).toFloat(), icon, isTicked);

    if (hasSubMenu)
        skin::paintSubMenuArrow (g, r, 0.6f * getPopupMenuFont().getAscent());

    r.removeFromRight (juce::jmin (3, r.getWidth()));
    // The shortcut's font is settled before the item text is drawn, because withoutShortcut()
    // needs it to work out the room left for that text.
    auto small = font.withHeight (font.getHeight() * 0.75f);
    small.setHorizontalScale (0.95f);
    skin::drawFittedOnPixelRows (g, text, skin::withoutShortcut (r, shortcutKeyText, small, scale), juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (small);
        g.drawText (shortcutKeyText, r.toFloat(), juce::Justification::centredRight, true);
    }
}

void LookAndFeelContextMenu::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                         const juce::String& sectionName)
{
    g.setFont (makeEmbeddedFontSemiBold (14.0f * scale));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text sits at the bottom of the upper four fifths of the row, so a row of 20 leaves 4
    // pixels free beneath it. About 4 scaled units stay free at each side.
    skin::drawFittedOnPixelRows (g, sectionName,
                                 { area.getX() + skin::scaled (4.5f, scale), area.getY(),
                                   area.getWidth() - skin::scaled (8.5f, scale), (int) (0.8f * (float) area.getHeight()) },
                                 juce::Justification::bottomLeft, 1);
}

void LookAndFeelContextMenu::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, w, h);
}

void LookAndFeelContextMenu::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    skin::paintMenuScrollArrow (g, width, height, isScrollUpArrow, findColour (juce::PopupMenu::backgroundColourId),
                                findColour (juce::PopupMenu::textColourId));
}

void LookAndFeelContextMenu::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                                        int& idealWidth, int& idealHeight)
{
    // Measures with the full menu font, before any shrinking that drawPopupMenuItem() does.
    skin::fixedRatioMenuItemSize (getPopupMenuFont(), text, isSeparator, standardHeight, true, 50, idealWidth,
                                  idealHeight);
}

void LookAndFeelContextMenu::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getButtonFont();
    g.setFont (font);
    const int W = button.getWidth(), H = button.getHeight();
    const int yIndent = skin::textInset (H);
    const int corner = juce::jmin (H, W) / 2;
    const int fh = juce::roundToInt (0.6f * font.getHeight());
    // A side joined to a neighbour gets a smaller margin. For an 80 x 24 button with a font of 14,
    // corner is 12 and fh is 8: a free side gets 2 + 6 = 8 and a joined one 2 + 3 = 5, so two free
    // sides leave 64 for the text. fh caps the margin on tall buttons.
    const int left = juce::jmin (fh, button.isConnectedOnLeft() ? 2 + corner / 4 : 2 + corner / 2);
    const int right = juce::jmin (fh, button.isConnectedOnRight() ? 2 + corner / 4 : 2 + corner / 2);
    const int textWidth = W - left - right;
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (skin::enabledFactor (button));
    // The first rectangle is the shadow, one pixel right and down; the coloured text is drawn over
    // it.
    skin::drawFittedTwice (g, button.getButtonText(), { left + 1, yIndent + 1, textWidth, H - 2 * yIndent },
                           juce::Colour (0x55000000), { left, yIndent, textWidth, H - 2 * yIndent }, colour,
                           juce::Justification::centred, 2);
}

void LookAndFeelContextMenu::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const skin::ScopedOpacity fade (g, button.isEnabled() ? 1.0f : 0.5f);
    // Paints nothing in this class, where drawTickBox() is empty, but the call is virtual and a
    // subclass can fill the box in.
    drawTickBox (g, button, 4.0f, 4.0f, 20.0f, 20.0f, button.getToggleState(), button.isEnabled(), highlighted, down);
    g.setFont (juce::Font (13.0f));
    // The text starts at 26, two pixels after the tick box (4 + 20), and the 28 taken off the
    // width leaves two more at the right. These numbers do not follow the scale.
    const int w = button.getWidth() - 28, h = button.getHeight();
    skin::drawFittedTwice (g, button.getButtonText(), { 27, 1, w, h }, juce::Colour (0x55000000), { 26, 0, w, h },
                           button.findColour (juce::ToggleButton::textColourId), juce::Justification::centredLeft, 10);
}

void LookAndFeelContextMenu::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    skin::fitToggleWidthToText (button);
}

juce::TextLayout LookAndFeelContextMenu::makeTooltipLayout (const juce::String& text, juce::Colour colour)
{
    // Measuring and drawing of tooltips both go through here, so the window's size and the line
    // breaks drawn in it agree.
    return skin::makeTooltipLayout (text, colour, makeEmbeddedFontRegular (14.0f), juce::Justification::centred, 200);
}

juce::Rectangle<int> LookAndFeelContextMenu::getTooltipBounds (const juce::String& text, juce::Point<int>,
                                                               juce::Rectangle<int>)
{
    // The colour has no influence on the size, so any would do for measuring.
    const auto layout = makeTooltipLayout (text, juce::Colours::black);
    // Only the size is worked out: the pointer position and parent area go unused and the origin
    // is 0, 0. The text gets 6 extra pixels each way and fractions are cut, so a layout of 100.4 x
    // 15.2 gives 106 x 21.
    return { 0, 0, (int) (layout.getWidth() + 6.0f), (int) (layout.getHeight() + 6.0f) };
}

void LookAndFeelContextMenu::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    makeTooltipLayout (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}
} // namespace vantrel
