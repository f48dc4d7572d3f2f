// The drag-and-wheel choice box stepped by simulated mouse and wheel events.
#include "gui/framework/ComboSlider.h"
#include "gui/skins/LookAndFeelCustom.h"
#include "tests/gui/framework/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
struct ComboFixture : ::testing::Test
{
    ComboFixture()
    {
        box.addItemList ({ "Eco", "Precise", "Insane", "Precise-", "Insane-" }, 1);
        box.setSelectedItemIndex (1, juce::dontSendNotification);
        box.setSize (120, 24);
    }
    juce::Label& label()
    {
        for (auto* c : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                return *l;
        throw std::runtime_error ("no label");
    }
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
    EXPECT_EQ (box.popupRequests, 0);
    box.mouseUp (mouseEvent (box, { 10.0f, 10.0f }, {}));
    EXPECT_EQ (box.popupRequests, 1);
    EXPECT_TRUE (box.openedOnRelease);
    box.mouseUp (mouseEvent (box, { 10.0f, 10.0f }, {})); // a release without a press of its own
    EXPECT_EQ (box.popupRequests, 1);
    box.hidePopup();

    dragThrough (box, { 10.0f, 10.0f }, { { 10.0f, 61.0f } });
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    EXPECT_EQ (box.popupRequests, 1);
    dragThrough (box, { 10.0f, 10.0f }, { { 10.0f, 60.0f } }); // 50 pixels: not yet
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
}

TEST_F (ComboFixture, DragStepsFollowTheAnchor)
{
    struct Case
    {
        const char* what;
        int start;
        std::vector<float> ys;
        int expected;
    };
    const Case cases[] = {
        { "steady 200 pixels down: three steps", 0, { 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 210 }, 3 },
        { "one jump of 200 pixels: one step", 0, { 210 }, 1 },
        { "up 51 pixels", 3, { -41 }, 2 },
        { "down on the last item: nothing", 4, { 70, 130 }, 4 },
        { "up on the first item: nothing", 0, { -70 }, 0 },
    };
    for (const auto& c : cases)
    {
        box.setSelectedItemIndex (c.start, juce::dontSendNotification);
        box.mouseDown (mouseEvent (box, { 10.0f, 10.0f }, leftButton()));
        for (auto y : c.ys)
            box.mouseDrag (mouseEvent (box, { 10.0f, y }, leftButton(), { 10.0f, 10.0f }, 1, true));
        box.mouseUp (mouseEvent (box, { 10.0f, c.ys.back() }, {}, { 10.0f, 10.0f }, 1, true));
        EXPECT_EQ (box.getSelectedItemIndex(), c.expected) << c.what;
    }
    EXPECT_EQ (box.popupRequests, 2); // the two drags that stepped nothing open the list on release
}

TEST_F (ComboFixture, AltClickSelectsTheResetItemWithoutOpeningTheList)
{
    box.setSelectedItemIndex (3, juce::dontSendNotification);
    box.mouseDown (mouseEvent (box, { 10.0f, 10.0f }, leftButton (juce::ModifierKeys::altModifier)));
    box.mouseUp (mouseEvent (box, { 10.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    EXPECT_EQ (box.popupRequests, 0);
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
    box.setEnabled (false);
    wheelFromLabel (-1.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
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
    EXPECT_EQ (counter.changes, 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.changes == 1; }, 15000));
    box.removeListener (&counter);
}

TEST_F (ComboFixture, Screenshot)
{
    LookAndFeelCustom look;
    box.setLookAndFeel (&look);
    box.setSelectedItemIndex (2, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 140, 44, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff33383du));
        g.setOrigin (10, 10);
        box.paintEntireComponent (g, true);
    }
    saveArtefactPng (image, "ComboSlider.png");
    box.setLookAndFeel (nullptr);
}
} // namespace vantrel::test
