// The mouse picture and the update badge of the settings window.
#include "gui/overlays/SettingsWidgets.h"
#include "tests/gui/overlays/OverlayTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
// Sets the widgets to a fixed size, paints them into images and checks the geometry and single
// pixels of the result. The toggle button is compared with its own layout numbers and then painted
// in both states. The menu marker is judged by colour at a few points.
TEST (MouseToggleButton, TextsAndPictureSitWhereTheLayoutSays)
{
    MouseToggleButton b;
    b.setSize (192, 56);
    const auto l = MouseToggleButton::layoutFor (192, 56);
    EXPECT_EQ (l.fontHeight, 14.0f);
    EXPECT_EQ (l.baseline, 18);
    EXPECT_EQ (l.leftTextRight, 57);
    EXPECT_EQ (l.rightTextLeft, 134);
    EXPECT_EQ (l.mouseArea, juce::Rectangle<float> (38.0f, 0.0f, 115.0f, 56.0f));
    const auto drawn = b.mouseShape.getBoundsTransformed (b.mouseTransform (l.mouseArea));
    EXPECT_NEAR (drawn.getHeight(), 56.0f, 0.01f);
    // The area runs from x 38 to 153, so its middle is 38 + 115 / 2 = 95.5.
    EXPECT_NEAR (drawn.getCentreX(), 95.5f, 0.01f);
    EXPECT_NEAR (drawn.getWidth(), 30.0f, 3.0f);

    b.setToggleState (true, juce::dontSendNotification);
    const auto on = snapshot (b, "MouseToggleButton-on.png");
    b.setToggleState (false, juce::dontSendNotification);
    const auto off = snapshot (b, "MouseToggleButton-off.png");
    // Only the texts change: the middle (the mouse) is the same in both.
    const juce::Rectangle<int> mouse (60, 0, 72, 56);
    // Differing pixels are counted apart: diffs inside the mouse rectangle, outer everywhere else.
    int diffs = 0, outer = 0;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 192; ++x)
            if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
                ++(mouse.contains (x, y) ? diffs : outer);
    EXPECT_EQ (diffs, 0);
    EXPECT_GT (outer, 0);
}

TEST (MenuMarker, ABlueDiscWithAWhiteMark)
{
    MenuMarker m;
    m.setSize (10, 10);
    const auto img = snapshot (m, "MenuMarker.png");
    EXPECT_EQ (img.getPixelAt (0, 0), juce::Colour (0xff808080u)); // the corner: the background
    const auto centre = img.getPixelAt (5, 5);
    const auto edge = img.getPixelAt (2, 5);
    EXPECT_GT (edge.getBlue(), 0xc0);
    EXPECT_LT (edge.getRed(), 0x40);
    // Blue has little red or green and white is full of both, so their sum tells the mark from the
    // disc.
    EXPECT_GT (centre.getRed() + centre.getGreen(), edge.getRed() + edge.getGreen()); // white mark in the middle
}
} // namespace vantrel::test
