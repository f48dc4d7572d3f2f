// The drag-and-wheel choice box stepped by simulated mouse and wheel events.
#include "gui/framework/ComboSlider.h"
#include "gui/skins/LookAndFeelCustom.h"
#include "tests/gui/framework/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::test
{
namespace
{
// Fixture with a box of five items, the second selected. Items get the ids 1 to 5, while the tests
// work with the indices 0 to 4.
struct ComboFixture : ::testing::Test
{
    ComboFixture()
    {
        box.addItemList ({ "Eco", "Precise", "Insane", "Precise-", "Insane-" }, 1);
        box.setSelectedItemIndex (1, juce::dontSendNotification);
        box.setSize (120, 24);
    }
    // Finds the text label JUCE places inside the box. It returns a reference and so has no way to
    // say "none"; it throws instead, which fails the test.
    juce::Label& label()
    {
        for (auto* c : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                return *l;
        throw std::runtime_error ("no label");
    }
    // Imitates a notch over the text: the event is addressed to the box but names the label as the
    // component it began on. That pairing is the one the box reacts to.
    void wheelFromLabel (float deltaY, bool smooth = false, bool reversed = false)
    {
        box.mouseWheelMove (mouseEvent (box, { 10.0f, 10.0f }, {}, { -1.0f, -1.0f }, 1, false, &label()),
                            wheel (deltaY, smooth, reversed));
    }
    ComboSlider box;
};
} // namespace

TEST_F (ComboFixture, AClickOpensTheListOnReleaseADragStepsInstead)
{
    box.mouseDown (mouseEvent (box, { 10.0f, 10.0f }, leftButton()));
    // The press alone opens nothing, because it may still become a drag.
    EXPECT_FALSE (box.isPopupActive());
    box.mouseUp (mouseEvent (box, { 10.0f, 10.0f }, {}));
    EXPECT_TRUE (box.isPopupActive());
    EXPECT_TRUE (box.openedOnRelease);
    // Closed by hand, so that the next check sees only what the second release does.
    box.hidePopup();
    box.mouseUp (mouseEvent (box, { 10.0f, 10.0f }, {})); // a release without a press of its own
    EXPECT_FALSE (box.isPopupActive());

    // From 10 to 61 is 51 pixels, just over the 50 a step needs, and moves the selection from 1 to
    // 2. Because the drag stepped, its release leaves the list closed.
    dragThrough (box, { 10.0f, 10.0f }, { { 10.0f, 61.0f } });
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    EXPECT_FALSE (box.isPopupActive());
    dragThrough (box, { 10.0f, 10.0f }, { { 10.0f, 60.0f } }); // 50 pixels: not yet
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    // The 50 pixel drag stepped nothing, so its release counted as a click and opened the list.
    box.hidePopup();
}

TEST_F (ComboFixture, DragStepsFollowTheAnchor)
{
    struct Case
    {
        const char* what;
        int start;
        // Absolute mouse positions, one event each; the press is at y = 10.
        std::vector<float> ys;
        int expected;
        bool listOpens; // a drag that stepped nothing opens the list on release
    };
    // A step needs more than 50 pixels from the anchor, and one event gives at most one step. In
    // the steady drag the first step comes at 80, 70 pixels from the press; the anchor then moves
    // along and the rest of the way gives two more. With a fixed anchor each event from 80 on
    // would step and the selection would end on the last item, 4. The upward case covers 10 -
    // (-41) = 51 pixels.
    const Case cases[] = {
        { "steady 200 pixels down: three steps", 0, { 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 210 }, 3, false },
        { "one jump of 200 pixels: one step", 0, { 210 }, 1, false },
        { "up 51 pixels", 3, { -41 }, 2, false },
        { "down on the last item: nothing", 4, { 70, 130 }, 4, true },
        { "up on the first item: nothing", 0, { -70 }, 0, true },
    };
    for (const auto& c : cases)
    {
        box.setSelectedItemIndex (c.start, juce::dontSendNotification);
        box.mouseDown (mouseEvent (box, { 10.0f, 10.0f }, leftButton()));
        for (auto y : c.ys)
            box.mouseDrag (mouseEvent (box, { 10.0f, y }, leftButton(), { 10.0f, 10.0f }, 1, true));
        box.mouseUp (mouseEvent (box, { 10.0f, c.ys.back() }, {}, { 10.0f, 10.0f }, 1, true));
        EXPECT_EQ (box.getSelectedItemIndex(), c.expected) << c.what;
        EXPECT_EQ (box.isPopupActive(), c.listOpens) << c.what;
        // Some cases leave the list open; closing it keeps them from affecting the next one.
        box.hidePopup();
    }
}

TEST_F (ComboFixture, AltClickSelectsTheResetItemWithoutOpeningTheList)
{
    // Starts away from item 0, the reset item, so the change is visible.
    box.setSelectedItemIndex (3, juce::dontSendNotification);
    box.mouseDown (mouseEvent (box, { 10.0f, 10.0f }, leftButton (juce::ModifierKeys::altModifier)));
    box.mouseUp (mouseEvent (box, { 10.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    EXPECT_FALSE (box.isPopupActive());
    // The flag lasts from the press to the release; left set, it would still mark the next click.
    EXPECT_FALSE (box.altClicked);
}

TEST_F (ComboFixture, WheelStepsFromTheLabelOnly)
{
    struct Case
    {
        const char* what;
        int start;
        float deltaY;
        bool smooth, reversed;
        int expected;
    };
    // Turning up goes towards the start of the list, and a reversed wheel turns the direction
    // round. The ends do not wrap. A smooth delta, as a trackpad sends it, is ignored whatever its
    // direction.
    const Case cases[] = {
        { "wheel up: previous", 2, 1.0f, false, false, 1 },
        { "wheel down: next", 2, -1.0f, false, false, 3 },
        { "reversed wheel down: previous", 2, -1.0f, false, true, 1 },
        { "down on the last: nothing", 4, -1.0f, false, false, 4 },
        { "up on the first: nothing", 0, 1.0f, false, false, 0 },
        { "trackpad: nothing", 2, -0.3f, true, false, 2 },
        { "horizontal only: nothing", 2, 0.0f, false, false, 2 },
    };
    for (const auto& c : cases)
    {
        box.setSelectedItemIndex (c.start, juce::dontSendNotification);
        wheelFromLabel (c.deltaY, c.smooth, c.reversed);
        EXPECT_EQ (box.getSelectedItemIndex(), c.expected) << c.what;
    }
    box.setSelectedItemIndex (2, juce::dontSendNotification);
    box.mouseWheelMove (mouseEvent (box, { 10.0f, 10.0f }), wheel (-1.0f)); // on the box itself
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    // The label's copy to the box listening to it (its event component the label): the same notch
    // arrives again through the label's parent.
    box.mouseWheelMove (mouseEvent (label(), { 10.0f, 10.0f }, {}, { -1.0f, -1.0f }, 1, false, &label()), wheel (-1.0f));
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    // The same event that stepped in the table above has no effect on a disabled box.
    box.setEnabled (false);
    wheelFromLabel (-1.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
}

// One notch of a real wheel, sent through the window's peer as the desktop sends it: the label over
// the box gets it and hands it on twice, to its parent and to the box that listens to it. The box
// steps once.
TEST_F (ComboFixture, OneWheelNotchThroughTheWindowStepsOneItem)
{
    juce::Component window;
    window.setSize (200, 60);
    // The box is 120 × 24, so its centre, where the wheel is turned, lies at (100, 30) in the
    // window.
    box.setTopLeftPosition (40, 18);
    window.addAndMakeVisible (box);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }, 15000));
    struct Case
    {
        const char* what;
        int start;
        float deltaY;
        int expected;
    };
    constexpr float notch = 50.0f / 256.0f; // what X gives for one notch
    // The starts leave room to see a doubled step: from 1 downwards it would end on 3 and not on
    // 2.
    const Case cases[] = {
        { "down from the second: the third", 1, -notch, 2 },
        { "down from the first: the second", 0, -notch, 1 },
        { "up from the fourth: the third", 3, notch, 2 },
        { "down on the last: nothing", 4, -notch, 4 },
    };
    for (const auto& c : cases)
    {
        box.setSelectedItemIndex (c.start, juce::dontSendNotification);
        auto* peer = window.getPeer();
        // The event enters at the window, so JUCE itself finds the label under the point and
        // passes the notch on, which the direct calls in the other tests leave out.
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, box.getBounds().getCentre().toFloat(),
                                juce::Time::currentTimeMillis(), wheel (c.deltaY));
        EXPECT_EQ (box.getSelectedItemIndex(), c.expected) << c.what;
    }
    // The box belongs to the fixture and outlives this local window, so it is taken out before the
    // window goes.
    window.removeFromDesktop();
    window.removeChildComponent (&box);
}

TEST_F (ComboFixture, ChangesReachListenersAsynchronously)
{
    struct Counter : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
        int changes = 0;
    } counter;
    box.addListener (&counter);
    wheelFromLabel (-1.0f);
    // Still 0 right after the notch: the selection has changed, but the message to the listeners
    // is waiting in the queue.
    EXPECT_EQ (counter.changes, 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.changes == 1; }, 15000));
    box.removeListener (&counter);
}

// The picture: the glass field stretched over the whole box, the chosen item's text on it, nothing
// drawn outside the box.
TEST_F (ComboFixture, PictureShowsTheChosenItemOnTheField)
{
    // The look is local while the box is a fixture member that lives longer, so the test resets it
    // at the end.
    LookAndFeelCustom look;
    box.setLookAndFeel (&look);
    box.setSelectedItemIndex (2, juce::dontSendNotification);
    EXPECT_EQ (box.getText(), "Insane");
    const juce::Colour background (0xff33383du);
    // Paints the box in its current state with a margin of 10 pixels on each side: 120 + 20 by 24
    // + 20. The margin is what shows drawing outside the box.
    const auto paint = [&] {
        juce::Image image (juce::Image::ARGB, 140, 44, true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.setOrigin (10, 10);
        box.paintEntireComponent (g, true);
        return image;
    };
    const auto image = paint();
    saveArtefactPng (image, "ComboSlider.png");

    const juce::Rectangle<int> boxArea (10, 10, 120, 24);
    // Reads the first picture, which it captures by reference; the second picture is therefore
    // scanned separately below.
    const auto brightest = [&] (juce::Rectangle<int> area) {
        float b = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                b = std::max (b, image.getPixelAt (x, y).getBrightness());
        return b;
    };
    // Every column of the box is covered by the field.
    for (int x = boxArea.getX(); x < boxArea.getRight(); ++x)
    {
        bool covered = false;
        // One pixel that differs from the background is enough, and the scan of the column stops
        // there.
        for (int y = boxArea.getY(); y < boxArea.getBottom() && ! covered; ++y)
            covered = image.getPixelAt (x, y) != background;
        EXPECT_TRUE (covered) << "column " << x;
    }
    // Outside the box the background is untouched.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! boxArea.contains (x, y))
            {
                // ASSERT ends the test at the first changed pixel instead of reporting thousands
                // of them.
                ASSERT_EQ (image.getPixelAt (x, y), background) << x << ", " << y;
            }
    // White text in the box; the same box without text has none as bright.
    const float withText = brightest (boxArea);
    EXPECT_GT (withText, 0.9f);
    box.setText ({}, juce::dontSendNotification);
    const auto empty = paint();
    float withoutText = 0.0f;
    for (int y = boxArea.getY(); y < boxArea.getBottom(); ++y)
        for (int x = boxArea.getX(); x < boxArea.getRight(); ++x)
            withoutText = std::max (withoutText, empty.getPixelAt (x, y).getBrightness());
    // Shows that the brightness came from the text and not from a highlight on the field.
    EXPECT_LT (withoutText, withText - 0.1f);
    box.setLookAndFeel (nullptr);
}
} // namespace vantrel::test
