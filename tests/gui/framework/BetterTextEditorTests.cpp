// The name field in a real window: gaining the focus is handled as losing it.
#include "gui/framework/BetterTextEditor.h"
#include "tests/gui/framework/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
// Follows the focus through three steps: into the field, on to a second editor, and into a plain
// JUCE editor as a control. Listener calls are counted exactly, so a missing report and a doubled
// one both fail.
TEST (BetterTextEditor, GainingTheFocusSelectsNothingAndReportsAFocusLoss)
{
    struct Counter : juce::TextEditor::Listener
    {
        void textEditorFocusLost (juce::TextEditor&) override { ++losses; }
        int losses = 0;
    } counter;

    juce::Component window;
    window.setBounds (100, 100, 300, 112);
    BetterTextEditor field;
    juce::TextEditor other;
    // Switched on deliberately: the empty selection further down then shows the field's own
    // behaviour and not a disabled option.
    field.setSelectAllWhenFocused (true);
    field.setText ("My preset");
    field.addListener (&counter);
    field.setBounds (10, 10, 280, 24);
    other.setBounds (10, 44, 280, 24);
    window.addAndMakeVisible (field);
    window.addAndMakeVisible (other);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    pumpMessagesUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 15000);

    field.grabKeyboardFocus();
    pumpMessagesUntil ([&] { return field.hasKeyboardFocus (false) && counter.losses >= 1; }, 15000);
    // Lets further callbacks arrive before the count is compared, since the wait above ends at the
    // first one.
    pumpMessagesQueuedSoFar();
    if (! field.hasKeyboardFocus (false))
        GTEST_SKIP() << "the virtual display gave the window no keyboard focus";
    EXPECT_TRUE (field.getHighlightedRegion().isEmpty());
    EXPECT_EQ (counter.losses, 1);

    // Losing the focus for real is reported as well, which brings the count to 2.
    other.grabKeyboardFocus();
    pumpMessagesUntil ([&] { return counter.losses >= 2; }, 15000);
    pumpMessagesQueuedSoFar();
    EXPECT_EQ (counter.losses, 2);

    // Compared with JUCE's own editor, which selects everything on focus.
    juce::TextEditor plain;
    // Same option and same text as the field, so the difference in selection comes from the class.
    plain.setSelectAllWhenFocused (true);
    plain.setText ("My preset");
    plain.setBounds (10, 78, 280, 24);
    window.addAndMakeVisible (plain);
    plain.grabKeyboardFocus();
    pumpMessagesUntil ([&] { return ! plain.getHighlightedRegion().isEmpty(); }, 15000);
    EXPECT_FALSE (plain.getHighlightedRegion().isEmpty());
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xffeeeeeeu));
        window.paintEntireComponent (g, true);
    }
    saveArtefactPng (image, "BetterTextEditor.png");
    // The counter was handed over as a plain pointer, so it is taken off before both go out of
    // scope.
    field.removeListener (&counter);
}
} // namespace vantrel::test
