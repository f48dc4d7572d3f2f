// Dynamic help: the bubble's placement over a table of display layouts, the tick's rules for
// showing, switching and hiding the tip, and the bubble on the desktop of a virtual display.
#include "gui/framework/DynamicHelpOverlay.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// Three entries that the tests refer to by key. One description holds a blank line, and one title
// is the marker that makes the tip transparent.
const char* const kProductHelp = R"(<?xml version="1.0" encoding="UTF-8"?>
<helpResources>
  <gainSlider title="Gain"><![CDATA[Sets the gain of the selected band.

Double-click returns to 0 dB.]]></gainSlider>
  <freqSlider title="Frequency"><![CDATA[Sets the centre frequency of the selected band.]]></freqSlider>
  <hidden title="*BLIND*"><![CDATA[Covers what lies below.]]></hidden>
</helpResources>)";

// Fills in just the product's document; the test of the user file adds its path itself.
HelpSources testSources()
{
    HelpSources s;
    s.productDocument = kProductHelp;
    return s;
}

struct Editor : juce::Component
{
    Editor() { setSize (800, 500); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2b2f33u)); }
};

// An overlay over an 800 × 500 editor with three areas: two side by side, one overlapping the first.
struct HelpFixture : ::testing::Test
{
    HelpFixture()
    {
        editor.addAndMakeVisible (overlay);
        overlay.setBounds (editor.getLocalBounds());
        overlay.setScale (1.0f);
        // Areas are known by the order they are added, so these are 0, 1 and 2. The last covers x
        // and y from 100 to 300 and so contains the other two as well.
        overlay.addHelpArea ({ 100, 100, 60, 60 }, "gainSlider", TipPlacement::below);
        overlay.addHelpArea ({ 200, 100, 60, 60 }, "freqSlider", TipPlacement::below);
        overlay.addHelpArea ({ 100, 100, 200, 200 }, "freqSlider", TipPlacement::right);
        overlay.idleTicks = 10; // long idle: the next tip waits for its delay
    }

    // One tick with the mouse at p; counts ticks until the tip shows.
    void tickAt (juce::Point<int> p, bool button = false)
    {
        // The input is kept between calls: a click count, wheel count or focus state set by a test
        // stays until it is changed. The overlay has to react to a count that changed, not to one
        // that is above zero.
        in.mouse = p;
        in.buttonHeld = button;
        overlay.tick (in);
    }

    Editor editor;
    // Declared after the editor it is a child of, so it is destroyed first. The tests with a real
    // window or mouse pass true as second argument; here the ticks are made by hand.
    DynamicHelpOverlay overlay { testSources(), false };
    DynamicHelpOverlay::TickInput in;
};
} // namespace

TEST (HelpBubbleLayout, PlacementOverDisplayLayouts)
{
    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    // Expected is the bubble in the overlay's coordinates. Below a target at (100, 50, 40, 20) it
    // is centred, 120 - 100 = 20, and starts at 70 + 14 = 84. Left of one at x = 400 it starts at
    // 400 - 14 - 200 = 186. Above, the distance comes to 13: 300 - 100 - 13 = 187.
    struct Case
    {
        const char* what;
        juce::Rectangle<int> target;
        int placement;
        juce::Point<int> overlayOnScreen;
        juce::Array<juce::Rectangle<int>> displays;
        juce::Rectangle<int> expected;
        // How far the bubble had to move to fit. Above a target at y = 20 it would start at -93;
        // it goes below instead, lowered by those 93: 40 + 14 + 93 = 147. Below a target at x =
        // 1250 it would end at 1360, 80 too far, and slides left to 1080. An explicit left that
        // switches to right reports no shift, while the automatic choice does.
        juce::Point<int> shift;
        // The side used in the end, which differs from the one asked for when the bubble switched.
        // An unknown code comes back unchanged.
        int side;
    };
    // Bubble 200 × 100, gap 14, root window 800 × 500 at the overlay's origin.
    const Case cases[] = {
        { "below, fits", { 100, 50, 40, 20 }, 0, {}, { screen }, { 20, 84, 200, 100 }, {}, 0 },
        { "left, fits", { 400, 50, 40, 20 }, 1, {}, { screen }, { 186, 10, 200, 100 }, {}, 1 },
        { "above, fits", { 400, 300, 40, 20 }, 2, {}, { screen }, { 320, 187, 200, 100 }, {}, 2 },
        { "right, fits", { 400, 50, 40, 20 }, 3, {}, { screen }, { 454, 10, 200, 100 }, {}, 3 },
        { "below the centre", { 400, 50, 40, 20 }, 4, {}, { screen }, { 320, 74, 200, 100 }, {}, 4 },
        { "unknown code at the origin", { 400, 50, 40, 20 }, 7, {}, { screen }, { 0, 0, 200, 100 }, {}, 7 },
        { "left off the screen switches right", { 10, 100, 40, 20 }, 1, {}, { screen }, { 64, 60, 200, 100 }, {}, 3 },
        { "automatic near the left edge: left, then right", { 50, 100, 40, 20 }, -1, {}, { screen }, { 104, 60, 200, 100 }, { 164, 0 }, 3 },
        { "automatic in the middle, upper half: above", { 300, 100, 40, 20 }, -1, { 0, 300 }, { screen }, { 220, -13, 200, 100 }, {}, 2 },
        { "automatic in the middle, lower half: below", { 300, 300, 40, 20 }, -1, {}, { screen }, { 220, 334, 200, 100 }, {}, 0 },
        { "automatic near the right edge: right", { 700, 300, 40, 20 }, -1, {}, { screen }, { 754, 260, 200, 100 }, {}, 3 },
        { "above off the top goes below, lowered by the overrun", { 300, 20, 40, 20 }, 2, {}, { screen }, { 220, 147, 200, 100 }, { 0, 93 }, 0 },
        { "below off the bottom goes above", { 300, 950, 40, 20 }, 0, {}, { screen }, { 220, 837, 200, 100 }, { 0, -60 }, 2 },
        { "below off the right edge slides left", { 1250, 100, 20, 20 }, 0, {}, { screen }, { 1080, 134, 200, 100 }, { -80, 0 }, 0 },
        { "right off the right edge switches left", { 1200, 100, 40, 20 }, 3, {}, { screen }, { 986, 60, 200, 100 }, { -174, 0 }, 1 },
        { "overlay moved on the screen", { 300, 20, 40, 20 }, 2, { 0, 200 }, { screen }, { 220, -93, 200, 100 }, {}, 2 },
        { "across two displays side by side", { 1260, 100, 40, 20 }, 0, {}, { screen, { 1280, 0, 1280, 1024 } }, { 1180, 134, 200, 100 }, {}, 0 },
        { "no displays at all", { -500, -500, 40, 20 }, 0, {}, {}, { -580, -466, 200, 100 }, {}, 0 },
    };
    for (const auto& c : cases)
    {
        BubbleLayoutInput in;
        in.target = c.target;
        in.placement = c.placement;
        in.width = 200;
        in.height = 100;
        in.gap = 14;
        in.overlayOnScreen = c.overlayOnScreen;
        // The automatic choice goes by the target's place in this window, not on the screen: near
        // the sides it goes left or right, in the middle it goes above in the upper half and below
        // in the lower.
        in.rootBounds = { 0, 0, 800, 500 };
        // Fitting is checked against the displays together, so a bubble may lie across two
        // neighbours. With an empty list nothing is corrected.
        in.displays = c.displays;
        const auto out = layoutHelpBubble (in);
        EXPECT_EQ (out.bubble, c.expected) << c.what;
        EXPECT_EQ (out.shift, c.shift) << c.what;
        EXPECT_EQ (out.placement, c.side) << c.what;
    }
}

TEST (DynamicHelpOverlay, BubbleWidthFollowsTheOverlayWidth)
{
    DynamicHelpOverlay overlay (testSources(), false);
    // The width divided by 2.4, with an upper limit of 360: 600 gives 250 and 240 gives 100. The
    // limit is reached at 864, so 1200 gives no more.
    const std::pair<int, int> cases[] = { { 600, 250 }, { 1200, 360 }, { 864, 360 }, { 240, 100 } };
    for (const auto& [width, expected] : cases)
    {
        overlay.setSize (width, 300);
        EXPECT_EQ (overlay.tip.maxBubbleWidth, expected) << width;
    }
}

TEST_F (HelpFixture, TheTipShowsOnTheSeventhTickAndFollowsTheMouseAtOnce)
{
    int ticks = 0;
    // The limit of 20 ends the loop if the tip does not come, and the count check then fails.
    while (! overlay.tip.isVisible() && ticks < 20)
    {
        tickAt ({ 110, 110 });
        ++ticks;
    }
    EXPECT_EQ (ticks, 7);
    EXPECT_EQ (overlay.tip.title, "Gain");
    EXPECT_TRUE (overlay.tip.descriptionEditor.getText().contains ("Double-click"));

    // Also inside area 2, but area 1 was added earlier. No delay applies because a tip is already
    // showing.
    tickAt ({ 210, 110 }); // the neighbour: at once
    EXPECT_TRUE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.tip.title, "Frequency");
    EXPECT_EQ (overlay.shownArea, 1);

    tickAt ({ 600, 400 }); // outside every area
    EXPECT_FALSE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.hoveredArea, -1);
    EXPECT_EQ (overlay.shownArea, -1);

    // The second tick outside. The idle time is still short, so the next area gets its tip without
    // the seven ticks of waiting.
    tickAt ({ 600, 401 });
    tickAt ({ 110, 110 }); // back within two ticks: at once
    EXPECT_TRUE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.tip.title, "Gain");
}

TEST_F (HelpFixture, ClicksHideTheTipUntilAnotherAreaIsEntered)
{
    for (int i = 0; i < 7; ++i)
        tickAt ({ 110, 110 });
    ASSERT_TRUE (overlay.tip.isVisible());

    // The count stays at 1 from here on; the tip can return below because just the change from 0
    // to 1 hides it.
    in.clickCount = 1;
    tickAt ({ 111, 110 });
    EXPECT_FALSE (overlay.tip.isVisible());
    // Ten ticks at x = 112 to 121, still in area 0 and more than the seven a first tip needs, so
    // the delay having run out does not bring it back.
    for (int i = 0; i < 10; ++i)
        tickAt ({ 112 + i, 110 });
    EXPECT_FALSE (overlay.tip.isVisible()); // same area: stays hidden

    tickAt ({ 210, 110 }); // another area: at once
    EXPECT_TRUE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.tip.title, "Frequency");

    in.wheelCount = 1; // a wheel turn hides it the same way
    tickAt ({ 211, 110 });
    EXPECT_FALSE (overlay.tip.isVisible());
    // Back to area 0, which counts as another area again since the mouse was in area 1 in between.
    tickAt ({ 150, 110 });
    EXPECT_TRUE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.tip.title, "Gain");
}

TEST_F (HelpFixture, AHeldButtonOrALostFocusForgetsTheTip)
{
    for (int i = 0; i < 7; ++i)
        tickAt ({ 110, 110 });
    ASSERT_TRUE (overlay.tip.isVisible());
    // The mouse is over area 1, yet no area is recorded while the button is held.
    tickAt ({ 210, 110 }, true);
    EXPECT_FALSE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.hoveredArea, -1);
    EXPECT_EQ (overlay.shownArea, -1);

    // With the button up again, the area under the mouse is found on the next tick.
    tickAt ({ 211, 110 });
    EXPECT_EQ (overlay.hoveredArea, 1);
    in.windowFocused = false;
    tickAt ({ 212, 110 });
    EXPECT_FALSE (overlay.tip.isVisible());
    EXPECT_EQ (overlay.hoveredArea, -1);
    // The delay starts from zero, so time spent before the focus was lost does not count towards
    // the next tip.
    EXPECT_EQ (overlay.showDelayTicks, 0);
}

TEST_F (HelpFixture, OverlappingAreasTheFirstRegisteredWinsAndBlindTitlesHideTheTip)
{
    // This point lies in areas 0 and 2; the next one lies in area 2 alone.
    tickAt ({ 150, 150 });
    EXPECT_EQ (overlay.hoveredArea, 0);
    tickAt ({ 250, 250 });
    EXPECT_EQ (overlay.hoveredArea, 2);

    overlay.clearHelpAreas();
    overlay.addHelpArea ({ 0, 0, 100, 100 }, "hidden", TipPlacement::below);
    overlay.addHelpArea ({ 100, 0, 100, 100 }, "gainSlider", TipPlacement::below);
    overlay.addHelpArea ({ 200, 0, 100, 100 }, "noSuchKey", TipPlacement::below);
    // Set directly, passing over tick and its delays, to test what showHelpTip makes of each
    // entry.
    overlay.shownArea = 0;
    overlay.showHelpTip();
    EXPECT_TRUE (overlay.tip.isVisible());
    // A blind tip is shown but fully transparent, so visibility alone does not tell whether there
    // is something to see. The next ordinary tip has to restore the alpha.
    EXPECT_EQ (overlay.tip.getAlpha(), 0.0f);
    overlay.shownArea = 1;
    overlay.showHelpTip();
    EXPECT_EQ (overlay.tip.getAlpha(), 1.0f);
    overlay.shownArea = 2; // no text: the tip keeps what it showed
    overlay.showHelpTip();
    EXPECT_EQ (overlay.tip.title, "Gain");
    overlay.shownArea = 17; // out of range after a re-registration: nothing
    overlay.showHelpTip();
    EXPECT_EQ (overlay.tip.title, "Gain");
}

TEST (DynamicHelpOverlay, TheBubbleOnTheDesktopFollowsTheMouse)
{
    Editor editor;
    editor.setTopLeftPosition (200, 150);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    DynamicHelpOverlay overlay (testSources(), true);
    editor.addAndMakeVisible (overlay);
    overlay.setBounds (editor.getLocalBounds());
    for (const float s : { 1.0f, 1.5f })
    {
        overlay.setScale (s);
        // Areas add up, so those of the previous scale are removed; otherwise the indices 0 and 1
        // would still mean the old ones.
        overlay.clearHelpAreas();
        overlay.addHelpArea ({ 100, 300, 60, 60 }, "gainSlider", TipPlacement::above);
        overlay.addHelpArea ({ 700, 200, 60, 60 }, "freqSlider", TipPlacement::automatic);
        for (int area = 0; area < 2; ++area)
        {
            overlay.shownArea = area;
            overlay.showHelpTip();
            ASSERT_TRUE (overlay.tip.isOnDesktop());
            const auto tipBounds = overlay.tip.getScreenBounds();
            // Areas are relative to the overlay, which fills the editor, while the tip on the
            // desktop reports screen coordinates.
            const auto target = overlay.helpAreas[area].area + editor.getScreenPosition();
            // These checks are about the side, not the exact place, and allow 28 pixels of slack.
            if (area == 0)
                EXPECT_LT (tipBounds.getBottom(), target.getY() + 14 * 2) << s; // above its area
            else // automatic near the right edge: right, which runs off the screen, so left
                EXPECT_LT (tipBounds.getRight(), target.getX() + 14 * 2) << s;

            // The editor with the bubble where the desktop shows it, as one picture.
            juce::Image picture (juce::Image::ARGB, 1280, 1024, true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xff101010u));
                g.drawImageAt (snapshot (editor), editor.getScreenX(), editor.getScreenY());
                g.setColour (juce::Colours::orange.withAlpha (0.5f));
                g.fillRect (target);
                // The half transparent orange would otherwise also apply to the tip's image drawn
                // next.
                g.setOpacity (1.0f);
                g.drawImageAt (snapshot (overlay.tip), tipBounds.getX(), tipBounds.getY());
            }
            saveArtefactPng (picture, "HelpTip_" + juce::String (area) + "_" + juce::String (s, 2) + ".png");
        }
    }
    overlay.tip.setVisible (false);
}

TEST (DynamicHelpOverlay, AUserFileThatIsNotJsonKeepsTheBuiltInTexts)
{
    ScopedAppDataFolder appData;
    auto sources = testSources();
    sources.userFile = appData.folder().getChildFile ("ZEL Tirnel XE_help.json");
    // The first text is XML and the second is JSON that breaks off. Both must set an error and
    // leave the built-in title in use.
    for (const char* text : { "<helpResources><gainSlider title=\"Mine\"/></helpResources>", "{ \"help\": { \"gainSlider\": " })
    {
        sources.userFile.replaceWithText (text);
        DynamicHelpOverlay overlay (sources, false);
        EXPECT_TRUE (overlay.getUserFileError().isNotEmpty()) << text;
        EXPECT_EQ (overlay.texts.lookup ("gainSlider").title, "Gain") << text;
    }
    sources.userFile.replaceWithText (R"({ "help": { "gainSlider": { "title": "Mine" } } })");
    DynamicHelpOverlay overlay (sources, false);
    EXPECT_TRUE (overlay.getUserFileError().isEmpty());
    EXPECT_EQ (overlay.texts.lookup ("gainSlider").title, "Mine");
    // An entry in the user's file replaces the built-in one as a whole: with no description given,
    // a placeholder appears and not the product's text.
    EXPECT_EQ (overlay.texts.lookup ("gainSlider").description, HelpTexts::kMissingJsonDescription);
}

// Nothing here calls tick: the overlay's own timer has to read the pointer, find the area and wait
// out the delay.
TEST (DynamicHelpOverlay, TheTimerFindsTheAreaUnderTheRealMouse)
{
    Editor editor;
    editor.setTopLeftPosition (100, 100);
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.toFront (true);
    DynamicHelpOverlay overlay (testSources(), true);
    editor.addAndMakeVisible (overlay);
    overlay.setBounds (editor.getLocalBounds());
    overlay.setScale (1.0f);
    overlay.addHelpArea ({ 100, 100, 60, 60 }, "gainSlider", TipPlacement::below);
    if (! pumpMessagesUntil ([&] { return editor.getPeer() != nullptr && editor.getPeer()->isFocused(); }, 15000))
        GTEST_SKIP() << "the virtual display gave the window no focus";

    // The middle of the area, which runs from 100 to 160, converted to the screen because the
    // desktop places the pointer there.
    juce::Desktop::setMousePosition (editor.localPointToGlobal (juce::Point<int> (130, 130)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay.tip.isVisible(); }, 15000));
    EXPECT_EQ (overlay.tip.title, "Gain");
    // Outside the area, so the timer must also notice the mouse leaving and hide the tip.
    juce::Desktop::setMousePosition (editor.localPointToGlobal (juce::Point<int> (600, 400)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! overlay.tip.isVisible(); }, 15000));
}
} // namespace vantrel::test
