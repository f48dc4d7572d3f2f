// The curve display's small components and the editor's widgets: numerals, axis, handle intensity
// rows, grid labels, the routing picture's states, the grip, and pictures at the three scales
// (kept as artefacts).
#include "product/editor/DisplayWidgets.h"
#include "product/editor/EditorWidgets.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/product/processor/ProductTestProcessor.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
using namespace ProductParams;
// All three factors are exact in binary, so a scale can be compared with EXPECT_EQ after it is
// set.
const float kScales[] = { 1.0f, 1.25f, 1.5f };

// A dark surface behind widgets that draw light on transparent ground.
struct DarkBack : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202020)); }
};

// 1.25 becomes "1_25" and 1 becomes "1_00", so the only dot in a picture's file name is the one
// before its extension.
juce::String scaleName (float s) { return juce::String (s, 2).replace (".", "_"); }
} // namespace

TEST (DisplayWidgets, RomanNumeralsAndAxis)
{
    const char* expected[] = { "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX" };
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ (toRomanNumeral (n), expected[n - 1]);
    // 1994 puts the subtractive pairs behind a plain letter: M + CM + XC + IV = 1000 + 900 + 90 +
    // 4.
    EXPECT_EQ (toRomanNumeral (1994), "MCMXCIV");

    // 10 Hz lies 0.0124 of the width in; 44 kHz ends near the right edge.
    EXPECT_NEAR (frequencyToAxisX (10.0f, 0.0f, 1000.0f), 12.403f, 0.01f);
    // The second argument is the left offset and the third the width. The expected numbers fit a
    // logarithmic axis from 9 Hz to 44 kHz: ln (10 / 9) / ln (44000 / 9) = 0.1054 / 8.495 =
    // 0.0124, so 9 Hz lands on the offset 5 and 44 kHz on 5 + 1000.
    EXPECT_NEAR (frequencyToAxisX (9.0f, 5.0f, 1000.0f), 5.0f, 0.05f);
    EXPECT_NEAR (frequencyToAxisX (44000.0f, 5.0f, 1000.0f), 1005.0f, 0.2f);
}

TEST (DisplayWidgets, ScaleSetterRaisesTheFlagOnlyOnChange)
{
    ScalableComp c;
    EXPECT_EQ (c.scale, 1.0f);
    EXPECT_FALSE (c.scaleChanged);
    c.setScale (1.0f);
    EXPECT_FALSE (c.scaleChanged);
    // The second argument forces the flag although the scale stays at 1.
    c.setScale (1.0f, true);
    EXPECT_TRUE (c.scaleChanged);
    // The flag is cleared by hand, so that the next true can only come from the change to 1.25.
    c.scaleChanged = false;
    c.setScale (1.25f);
    EXPECT_TRUE (c.scaleChanged);
    EXPECT_EQ (c.scale, 1.25f);
}

TEST (DisplayWidgets, GridLabelsFollowTheRanges)
{
    // Range 1 doubles range 0: the level steps go from 3 to 6 and the analyser's from 12 to 24,
    // with the number of labels unchanged.
    EXPECT_EQ (Scale::levelLabels (0).joinIntoString (","), "12,9,6,3,0,-3,-6,-9,-12");
    EXPECT_EQ (Scale::levelLabels (1).joinIntoString (","), "24,18,12,6,0,-6,-12,-18,-24");
    EXPECT_EQ (Scale::analyserLabels (0).joinIntoString (","), "12,0,-12,-24,-36,-48");
    EXPECT_EQ (Scale::analyserLabels (1).joinIntoString (","), "24,0,-24,-48,-72,-96");
}

TEST (DisplayWidgets, HandleIntensityRowAndColumn)
{
    BandHandle h (0);
    EXPECT_NEAR (h.compressionThreshold, 0.3492064f, 1e-6f);
    EXPECT_NEAR (h.expansionThreshold, 0.3157895f, 1e-6f);

    struct Case
    {
        // An own ratio of -1 or -2 is a marker that the loop replaces by the handle's expansion or
        // compression threshold; the real ratios in the table lie between 0 and 1.
        int mode;
        bool split;
        float own, wide;
        int row;
    };
    // Rows 0 to 4 are expansion, 5 is neutral and 6 to 10 are compression; a ratio exactly on a
    // threshold already counts as coloured. Where own and wide differ, the row shows which one was
    // read: own 0 with wide 0.5 must give 0, while the unsplit rows must follow wide.
    const Case cases[] = {
        { 0, false, 1.0f, 1.0f, 5 },  // Off draws neutral
        { 2, true, 1.0f, 1.0f, 5 },   // Sticky draws neutral
        { 1, true, 0.0f, 0.5f, 0 },   // strongest expansion
        { 1, true, -1.0f, 0.0f, 4 }, // at the expansion threshold
        { 1, true, 0.33f, 0.0f, 5 },  // between the thresholds
        { 1, true, -2.0f, 0.0f, 6 }, // at the compression threshold
        { 1, true, 1.0f, 0.0f, 10 },  // strongest compression
        { 1, false, 0.0f, 1.0f, 10 }, // not split: the wide band's ratio
        { 1, false, 1.0f, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        h.dynamicsMode = c.mode;
        h.split = c.split;
        // The thresholds come from the handle itself, so the boundary cases hit them exactly and
        // not a rounded copy.
        h.ownRatio = c.own == -1.0f ? h.expansionThreshold : c.own == -2.0f ? h.compressionThreshold : c.own;
        h.wideRatio = c.wide;
        EXPECT_EQ (h.intensityRow(), c.row) << c.mode << " " << c.split << " " << c.own << " " << c.wide;
    }

    h.dynamicsMode = 1;
    h.split = false;
    EXPECT_EQ (h.columnOffset(), 0);
    h.split = true;
    EXPECT_EQ (h.columnOffset(), 240);
    h.split = false;
    h.dynamicsMode = 0;
    h.setScale (1.5f);
    // The mode is off here and the scale 1.5: 360 is 1.5 times the 240 seen above before the scale
    // was set.
    EXPECT_EQ (h.columnOffset(), 6 * 60);
}

TEST (DisplayWidgets, RoutingPictureFollowsTheParameters)
{
    // The processor is declared before the graph and so destroyed after it, since the graph is
    // given the address of its state manager.
    ProductTestProcessor processor;
    RoutingGraph graph;
    graph.stateManager = &processor.getStateManager();

    processor.set (bypass, 1.0);
    EXPECT_FLOAT_EQ (graph.pictureOpacity(), 0.3f);
    processor.set (bypass, 0.0);
    EXPECT_FLOAT_EQ (graph.pictureOpacity(), 1.0f);
    // The parameter is back at 0, so this dimming comes from the host's flag alone; either of the
    // two is enough.
    graph.hostBypass = true;
    EXPECT_FLOAT_EQ (graph.pictureOpacity(), 0.3f);
    graph.hostBypass = false;

    processor.set (bandIndex (0, bandDynActive), dynOn);
    processor.set (bandIndex (0, bandDynSplit), 0.0);
    EXPECT_EQ (graph.dynamicsMarker (0), "t");
    processor.set (bandIndex (0, bandDynSplit), 1.0);
    EXPECT_EQ (graph.dynamicsMarker (0), "ts");
    // Each further state gets a band of its own, so a marker read from the wrong band would show.
    processor.set (bandIndex (1, bandDynActive), dynSticky);
    EXPECT_EQ (graph.dynamicsMarker (1), "*");
    processor.set (bandIndex (2, bandDynActive), dynOff);
    EXPECT_EQ (graph.dynamicsMarker (2), "");
}

TEST (DisplayWidgets, GripBrightensAndHides)
{
    Background bg;
    bg.setBounds (0, 0, 830, 570);
    // Each call paints a new snapshot, so a changed flag shows without a repaint. The pixel read
    // is (821, 558), inside the bottom right corner.
    const auto gripPixel = [&] { return bg.createComponentSnapshot (bg.getLocalBounds()).getPixelAt (830 - 9, 570 - 12); };
    EXPECT_EQ (gripPixel(), juce::Colour (0xff414141));
    bg.cornerHovered = true;
    EXPECT_EQ (gripPixel(), juce::Colour (0xff818181));
    // Hover is cleared first, so the bright grip below is due to resizing alone.
    bg.cornerHovered = false;
    bg.resizing = true;
    EXPECT_EQ (gripPixel(), juce::Colour (0xff818181));
    // Resizing is still on: hiding must win over the state that brightens the grip.
    bg.displayHidden = true;
    EXPECT_NE (gripPixel(), juce::Colour (0xff818181));
}

TEST (DisplayWidgets, PicturesAtEveryScale)
{
    ProductTestProcessor processor;
    processor.set (bandIndex (0, bandActive), 1.0);
    processor.set (bandIndex (2, bandActive), 1.0);
    processor.set (bandIndex (2, bandDynActive), dynOn);
    processor.set (bandIndex (3, bandDynActive), dynSticky);
    processor.set (wideDynActive, 1.0);
    // These bands are switched off, among them band 3, which keeps its sticky dynamics while
    // inactive.
    for (int b : { 1, 3, 4, 5 })
        processor.set (bandIndex (b, bandActive), 0.0);

    for (float s : kScales)
    {
        // The grid with a handle of each kind on it.
        juce::Component holder;
        // At scale 1.25 the holder is 750 by 375.
        const int w = roundScaled (600.0f * s), h = roundScaled (300.0f * s);
        holder.setSize (w, h);
        Scale grid;
        grid.setScale (s);
        grid.setBounds (0, 0, w, h);
        // Each margin is scaled and rounded by itself. At scale 1 the area is 524 by 254 at (39,
        // 14), which leaves 37 on the right and 32 below for a 600 by 300 grid.
        grid.area = { (float) roundScaled (39.0f * s), (float) roundScaled (14.0f * s), (float) (w - roundScaled (76.0f * s)),
                      (float) (h - roundScaled (46.0f * s)) };
        grid.levelRangeIndex = 1;
        holder.addAndMakeVisible (grid);
        std::vector<std::unique_ptr<BandHandle>> handles;
        for (int i = 0; i < 9; ++i)
        {
            auto handle = std::make_unique<BandHandle> (i);
            handle->setScale (s);
            handle->active = true;
            handle->selected = i % 2 == 0;
            handle->type = i % 3;
            // Only handle 1 has dynamics on, so the 0.9 ratio, above the compression threshold,
            // colours that one and the others stay neutral.
            handle->dynamicsMode = i == 1 ? 1 : 0;
            handle->ownRatio = handle->wideRatio = 0.9f;
            const int L = handle->handleSize();
            // The handles stand on the middle line, 55 units apart: at scale 1 the first starts at
            // x = 60 and the last at 60 + 440 = 500.
            handle->setBounds (roundScaled ((60.0f + 55.0f * (float) i) * s), h / 2 - L / 2, L, L);
            holder.addAndMakeVisible (*handle);
            // The holder does not own its children; the vector keeps the handles alive for both
            // snapshots, and moving the pointers leaves their addresses unchanged.
            handles.push_back (std::move (handle));
        }
        SelectionRect band;
        band.setBounds (roundScaled (300.0f * s), roundScaled (30.0f * s), roundScaled (120.0f * s), roundScaled (60.0f * s));
        holder.addAndMakeVisible (band);
        const auto picture = holder.createComponentSnapshot (holder.getLocalBounds());
        EXPECT_TRUE (saveArtefactPng (picture, "display-widgets-" + scaleName (s) + ".png"));
        // Every handle and the rubber band are drawn where they are: the grid alone differs there.
        for (auto& handle : handles)
            handle->setVisible (false);
        // Hidden components keep their bounds, which the comparisons below still use.
        band.setVisible (false);
        const auto gridOnly = holder.createComponentSnapshot (holder.getLocalBounds());
        for (auto& handle : handles)
            EXPECT_TRUE (picturesDiffer (picture, gridOnly, handle->getBounds())) << scaleName (s) << " handle " << handle->index;
        EXPECT_TRUE (picturesDiffer (picture, gridOnly, band.getBounds())) << scaleName (s);

        DarkBack back;
        RoutingGraph graph;
        graph.stateManager = &processor.getStateManager();
        graph.setScale (s);
        graph.setBounds (0, 0, roundScaled (124.0f * s), roundScaled (104.0f * s));
        back.setBounds (graph.getBounds());
        back.addAndMakeVisible (graph);
        // The factor 3 enlarges the saved picture only: at scale 1 the 124 by 104 graph gives 372
        // by 312 pixels.
        EXPECT_TRUE (saveArtefactPng (back.createComponentSnapshot (back.getLocalBounds(), true, 3.0f), "routing-" + scaleName (s) + ".png"));

        Background bg;
        bg.setScale (s);
        bg.setBounds (0, 0, roundScaled (830.0f * s), roundScaled (570.0f * s));
        AlphaButton on, off;
        for (auto* b : { &on, &off })
        {
            b->scale = s;
            bg.addAndMakeVisible (*b);
        }
        on.setToggleState (true, juce::dontSendNotification);
        const int side = roundScaled (26.0f * s);
        on.setBounds (roundScaled (20.0f * s), roundScaled (20.0f * s), side, side);
        off.setBounds (roundScaled (60.0f * s), roundScaled (20.0f * s), side, side);
        DarknessLayer shade;
        shade.scale = s;
        // The layer covers the right half, from x = 415 at scale 1, and is added last so that it
        // lies over the rest. The buttons end at x = 86, clear of it.
        shade.setBounds (bg.getLocalBounds().withTrimmedLeft (bg.getWidth() / 2));
        bg.addAndMakeVisible (shade);
        const auto shaded = bg.createComponentSnapshot (bg.getLocalBounds());
        EXPECT_TRUE (saveArtefactPng (shaded, "background-" + scaleName (s) + ".png"));
        // The darkness layer darkens its edges (here just inside its top edge) and leaves the other
        // half alone.
        shade.setVisible (false);
        const auto plain = bg.createComponentSnapshot (bg.getLocalBounds());
        const juce::Point<int> inShade (shade.getBounds().getCentreX(), shade.getY() + 2);
        // The centre of the left half, (207, 285) at scale 1, is well below the buttons, so both
        // snapshots show bare background there.
        const auto outside = bg.getLocalBounds().withWidth (bg.getWidth() / 2).getCentre();
        EXPECT_LT (shaded.getPixelAt (inShade.x, inShade.y).getBrightness(), plain.getPixelAt (inShade.x, inShade.y).getBrightness());
        EXPECT_EQ (shaded.getPixelAt (outside.x, outside.y), plain.getPixelAt (outside.x, outside.y));
    }
}
} // namespace vantrel::test
