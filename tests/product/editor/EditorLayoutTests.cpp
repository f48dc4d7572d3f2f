// The editor's geometry: scale snap, the size rule, the analyser-button step, the places of the
// named children at 1.25 (the worked example) and at every scale, captions and the resize corner.
#include "product/editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
using namespace layout;

// The cases pair a requested scale with what snapping must give. The float comparison can be exact
// because 1.0, 1.25 and 1.5 have exact binary forms, and the toolbar height is 28 times the
// snapped scale: 28, 35 and 42.
TEST (EditorLayout, ScaleSnapAndConfigText)
{
    struct Case
    {
        float requested, scale;
        int tb;
        const char* text;
    };
    // A request that is no supported step falls back to 1.0 and not to the nearest step: 1.3 lies
    // closest to 1.25 yet gives 1.0. NaN and negative values end there too, so a damaged setting
    // still yields a usable scale.
    const Case cases[] = { { 1.0f, 1.0f, 28, "1.00" }, { 1.25f, 1.25f, 35, "1.25" }, { 1.5f, 1.5f, 42, "1.50" },
                           { 1.3f, 1.0f, 28, "1.00" }, { std::nanf (""), 1.0f, 28, "1.00" }, { -2.0f, 1.0f, 28, "1.00" } };
    for (const auto& c : cases)
    {
        const auto ui = snapUIScale (c.requested);
        EXPECT_EQ (ui.scale, c.scale);
        EXPECT_EQ (ui.toolbarHeight, c.tb);
        EXPECT_EQ (scaleConfigText (ui.scale), c.text);
    }
    EXPECT_EQ (scaled (-4.0f, 1.0f), -4);
    EXPECT_EQ (scaled (-4.0f, 1.25f), -5);
    EXPECT_EQ (scaled (-4.0f, 1.5f), -6);
}

TEST (EditorLayout, SizesByScale)
{
    struct Case
    {
        float scale;
        juce::Point<int> standard, panelOpen, displayOff, smallest;
    };
    // The rows can't be made by multiplying the first one. At 1.25 the panel-open width is 1517,
    // though 1213 * 1.25 = 1516.25, and the display-off height is 329, though 264 * 1.25 = 330.
    // The smallest height is 0.76 of the standard one, cut down to a whole pixel: 0.76 * 897 =
    // 681.72 gives 681.
    const Case cases[] = {
        { 1.0f, { 830, 598 }, { 1213, 598 }, { 830, 264 }, { 830, 454 } },
        { 1.25f, { 1038, 748 }, { 1517, 748 }, { 1038, 329 }, { 1038, 568 } },
        { 1.5f, { 1245, 897 }, { 1820, 897 }, { 1245, 394 }, { 1245, 681 } },
    };
    for (const auto& c : cases)
    {
        const auto s = sizesFor (c.scale);
        EXPECT_EQ (s.standard, c.standard) << c.scale;
        EXPECT_EQ (s.panelOpen, c.panelOpen) << c.scale;
        EXPECT_EQ (s.displayOff, c.displayOff) << c.scale;
        EXPECT_EQ (s.smallest, c.smallest) << c.scale;
        // Any request with the panel open gives the panel size; with the display off the compact size.
        EXPECT_EQ (chooseEditorSize (c.scale, 2000, 1500, true, false).size, c.panelOpen);
        // A size that the open panel or the hidden display dictates must not be stored, since it
        // doesn't come from the request.
        EXPECT_FALSE (chooseEditorSize (c.scale, 2000, 1500, true, false).store);
        EXPECT_EQ (chooseEditorSize (c.scale, 2000, 1500, false, true).size, c.displayOff);
        EXPECT_FALSE (chooseEditorSize (c.scale, 2000, 1500, false, true).store);
    }

    // Zero means that no size was requested: the standard size comes back and nothing is stored.
    const auto none = chooseEditorSize (1.0f, 0, 0, false, false);
    EXPECT_EQ (none.size, juce::Point<int> (830, 598));
    EXPECT_FALSE (none.store);
    // A real request below the minimum is raised to it in both directions, and the corrected size
    // is still one to store.
    const auto small = chooseEditorSize (1.0f, 500, 300, false, false);
    EXPECT_EQ (small.size, juce::Point<int> (830, 454));
    EXPECT_TRUE (small.store);
    EXPECT_EQ (chooseEditorSize (1.0f, 5000, 5000, false, false).size, juce::Point<int> (4096, 4096));
    // Width and height are judged separately: 1300 exceeds the standard 1245 and stays, while the
    // negative height takes the standard 897, not the smallest 681.
    EXPECT_EQ (chooseEditorSize (1.5f, 1300, -5, false, false).size, juce::Point<int> (1300, 897));
}

TEST (EditorLayout, AnalyserButtonStep)
{
    EXPECT_EQ (analyserButtonStep (1.5f, 700), 23);
    EXPECT_EQ (analyserButtonStep (1.0f, 598), 18);
    EXPECT_EQ (analyserButtonStep (1.0f, 454), 15);
    EXPECT_EQ (analyserButtonStep (1.0f, 440), 11);
}

TEST (EditorLayout, WorkedExampleAtOnePointTwoFive)
{
    LayoutInput in;
    in.scale = 1.25f;
    in.toolbarHeight = 35;
    in.editorWidth = 1038;
    in.editorHeight = 748;
    const auto layout = computeLayout (in);
    // Some neighbours overlap on purpose in these numbers: bandSelectionButtons[0] ends at 470 +
    // 50 = 520, but bandActiveButtons[0] starts at 518. The four analyser buttons are 23 apart and
    // 20 high, which leaves gaps of 3 pixels.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "bandSelectionButtons[0]", { 248, 470, 69, 50 } },
        { "bandActiveButtons[0]", { 248, 518, 69, 26 } },
        { "gainSliders[0]", { 402, 608, 95, 121 } },
        { "shapeBell[0]", { 273, 575, 53, 33 } },
        { "routingGraph", { 233, 594, 150, 131 } },
        { "bypassButton", { 943, 470, 69, 50 } },
        { "display", { 13, 48, 1012, 403 } },
        { "analyzerIn", { 979, 56, 40, 20 } },
        { "analyzerOut", { 979, 79, 40, 20 } },
        { "analyzerSC", { 979, 102, 40, 20 } },
        { "analyzerOff", { 979, 125, 40, 20 } },
        { "background", { 0, 35, 1038, 713 } },
    };
    for (const auto& [name, rect] : expected)
        EXPECT_EQ (layout.bounds.at (name), rect) << name;
    EXPECT_EQ (layout.controlsContainer, juce::Rectangle<int> (0, 0, 1038, 748));
    EXPECT_TRUE (layout.displayRoom);
    // The wide band's buttons take band 1's rectangles; the bands' strip steps by one button and a pixel.
    EXPECT_EQ (layout.bounds.at ("bandDynButtonW"), layout.bounds.at ("bandDynButtons[0]"));
    EXPECT_EQ (layout.bounds.at ("bandSelectionButtons[5]").getX(), 248 + 5 * 70);
}

TEST (EditorLayout, EveryScaleKeepsControlsInsideAndApart)
{
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        const auto sizes = sizesFor (s);
        for (bool panel : { false, true })
        {
            LayoutInput in;
            in.scale = s;
            in.toolbarHeight = snapUIScale (s).toolbarHeight;
            in.editorWidth = panel ? sizes.panelOpen.x : sizes.standard.x;
            in.editorHeight = sizes.standard.y;
            in.panelOpen = panel;
            in.copyButtonRight = scaled (300.0f, s);
            const auto layout = computeLayout (in);
            // Child rectangles are relative to the controls container, so its own offset, which
            // the open panel changes, has to be dropped before the containment check.
            const auto area = layout.controlsContainer.withZeroOrigin();
            // bypassButton is left out because its x counts from the full editor width: with the
            // panel open at scale 1.0 it is 1213 - 76 = 1137.
            for (const auto& [name, rect] : layout.bounds)
                if (name != "bypassButton")
                {
                    EXPECT_TRUE (area.contains (rect)) << name << " at " << s;
                }
            // The display ends above the band strip; the routing picture and the gain knob do not meet.
            EXPECT_LT (layout.bounds.at ("display").getBottom(), layout.bounds.at ("bandSelectionButtons[0]").getY());
            EXPECT_FALSE (layout.bounds.at ("routingGraph").intersects (layout.bounds.at ("gainSliders[0]")));
            EXPECT_FALSE (layout.bounds.at ("hpFreqSlider").intersects (layout.bounds.at ("lpFreqSlider")));
            if (panel)
            {
                EXPECT_EQ (layout.smartPanel.getRight(), layout.controlsContainer.getX());
                // The darkness layer begins below the toolbar, so the toolbar stays uncovered
                // while the panel is open.
                EXPECT_EQ (layout.darknessLayer.getY(), in.toolbarHeight);
                // The bypass button follows the editor's right edge, which is the shifted controls' edge.
                EXPECT_EQ (layout.bounds.at ("bypassButton").getX(), in.editorWidth - scaled (76.0f, s));
            }
        }
    }
}

TEST (EditorLayout, CaptionsAndCorner)
{
    // With no offsets the caption is 4 pixels wider than its control on each side and overlaps its
    // top by one pixel: 200 - 20 + 1 = 181.
    EXPECT_EQ (captionBounds ({ 100, 200, 50, 74 }, 0, 0, 0, 1.0f), juce::Rectangle<int> (96, 181, 58, 20));
    // Only the caption's height grows with the scale, 20 * 1.5 = 30. The offsets and the width
    // reduction count in plain pixels: x = 100 - 4 + 3 = 99, y = 200 - 30 + 1 - 2 = 169, width =
    // 50 + 8 - 10 = 48.
    EXPECT_EQ (captionBounds ({ 100, 200, 50, 74 }, 3, -2, 10, 1.5f), juce::Rectangle<int> (99, 169, 48, 30));
    // The width would be -20 + 8 - 5 = -17 here, so it must be held at zero.
    EXPECT_EQ (captionBounds ({ 0, 0, -20, 0 }, 0, 0, 5, 1.0f).getWidth(), 0);

    // 25 px inside the corner arms the drag but does not light the grip.
    const juce::Point<int> p (830 - 25, 598 - 25);
    EXPECT_TRUE (inCornerPress (p, 830, 598, 1.0f));
    EXPECT_FALSE (inCornerHover (p, 830, 598, 1.0f));
    EXPECT_TRUE (inCornerHover ({ 829, 597 }, 830, 598, 1.0f));
    // The right edge is exclusive: x = 829 is the last column of an 830 pixel wide editor, and 830
    // is already outside.
    EXPECT_FALSE (inCornerHover ({ 830, 597 }, 830, 598, 1.0f));
}
} // namespace vantrel::test
