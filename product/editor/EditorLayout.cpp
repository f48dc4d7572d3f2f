/*
 * Works out the editor's sizes and the rectangle of each control from plain numbers, without
 * touching a component or keeping state. sizesFor holds the fixed sizes for the three supported
 * scales, and chooseEditorSize, analyserButtonStep and computeLayout build on it. computeLayout
 * first settles the controls container, then derives its width W and height H, and measures the
 * controls from those, filling a map keyed by control name. The band controls hang from the bottom
 * edge, so extra height goes to the display.
 */
#include "product/editor/EditorLayout.h"

#include <cmath>

namespace vantrel::layout
{
// floor, unlike a cast, also rounds negative lengths properly: -4 at scale 1 becomes floor(-3.5) =
// -4, where a cast would give -3. The low shelf button uses such an offset.
int scaled (float k, float s) noexcept
{
    return (int) std::floor (k * s + 0.5f);
}

// Only exactly 1.25 and 1.5 are recognised; anything else, 2.0 included, falls back to 1.0. The
// second value is the toolbar height, 28 times the scale.
UIScale snapUIScale (float requested) noexcept
{
    if (requested == 1.25f)
        return { 1.25f, 35 };
    if (requested == 1.5f)
        return { 1.5f, 42 };
    return { 1.0f, 28 };
}

// Two decimals are enough to keep 1.25 exact; 1.5 becomes "1.50".
juce::String scaleConfigText (float scale)
{
    return juce::String (scale, 2);
}

// The display-off heights are tabled and not plain multiples: 236 * 1.25 is 295, but the table has
// 294. At scale 1 the standard size is 830 x 598, the open panel widens it to 1213, and the
// smallest height is 0.76 * 598 cut to 454.
Sizes sizesFor (float scale)
{
    const auto ui = snapUIScale (scale);
    const int tb = ui.toolbarHeight;
    Sizes s;
    int w = 830, h = 570, off = 236;
    if (ui.scale == 1.25f)
    {
        w = 1038;
        h = 713;
        off = 294;
    }
    else if (ui.scale == 1.5f)
    {
        w = 1245;
        h = 855;
        off = 352;
    }
    s.defaultWidth = w;
    s.defaultHeightWithoutToolbar = h;
    s.standard = { w, tb + h };
    s.panelOpen = { w + scaled (383.0f, ui.scale), tb + h };
    s.displayOff = { w, tb + off };
    s.smallest = { w, (int) (0.76f * (float) (tb + h)) };
    return s;
}

// The open panel wins over the hidden display, and both force a fixed size and return false, so a
// forced size is not marked for storing. Otherwise the request is clamped: at scale 1, 1000 x 400
// becomes 1000 x 454 and is marked.
SizeChoice chooseEditorSize (float scale, int requestedWidth, int requestedHeight, bool panelOpen, bool displayOff)
{
    const auto sizes = sizesFor (scale);
    const auto limit = [] (juce::Point<int> p) { return juce::Point<int> (std::min (p.x, 4096), std::min (p.y, 4096)); };
    if (panelOpen)
        return { limit (sizes.panelOpen), false };
    if (displayOff)
        return { sizes.displayOff, false };

    const int width = std::min (std::max (sizes.standard.x, requestedWidth), 4096);
    int height = std::max (0, std::min (std::max (sizes.smallest.y, requestedHeight), 4096));
    // Both dimensions must be positive to count as a request. With 900 x 0 the width 900 is kept,
    // the height becomes the standard one and nothing is marked for storing.
    const bool store = requestedWidth > 0 && requestedHeight > 0;
    if (! store)
        height = sizes.standard.y;
    return { { width, height }, store };
}

// At scale 1 the limits are 450.3 and 495.9, so a height of 450 gives 11, 495 gives 15 and 496
// gives 18. The smallest free height, 454, still gets the middle step; the tightest one comes with
// the display-off height of 264.
int analyserButtonStep (float scale, int controlsHeight)
{
    // Measured against the default controls height without the toolbar row: 700 px at 1.5 packs
    // the buttons at the middle step.
    const auto sizes = sizesFor (scale);
    const float d = (float) sizes.defaultHeightWithoutToolbar;
    if (d * 0.79f > (float) controlsHeight)
        return scaled (11.0f, scale);
    if (d * 0.87f > (float) controlsHeight)
        return scaled (15.0f, scale);
    return scaled (18.0f, scale);
}

// Places the caption just above the target, reaching 4 pixels past it on each side before
// widthReduction is taken off. At scale 1 it starts 19 above and is 20 tall, so with offsetY 0 it
// overlaps the target's top row by one pixel. Width never goes below zero.
juce::Rectangle<int> captionBounds (juce::Rectangle<int> target, int offsetX, int offsetY, int widthReduction, float s)
{
    const int h = (int) (20.0f * s + 0.5f);
    const int x = target.getX() + offsetX - 4;
    const int y = target.getY() + offsetY + (int) (0.5f - 20.0f * s);
    const int w = std::max (0, (target.getWidth() <= -8 ? 0 : target.getWidth() + 8) - widthReduction);
    return { x, y, w, std::max (0, h) };
}

// The far edges are exclusive, so a point at x = ew is already outside.
bool inCornerHover (juce::Point<int> p, int ew, int eh, float s)
{
    const int g = scaled (22.0f, s);
    return p.x >= ew - g && p.x < ew && p.y >= eh - g && p.y < eh;
}

// Same test with a larger square, 30 units against 22, so a press is accepted a little beyond the
// hover area.
bool inCornerPress (juce::Point<int> p, int ew, int eh, float s)
{
    const int g = scaled (30.0f, s);
    return p.x >= ew - g && p.x < ew && p.y >= eh - g && p.y < eh;
}

Layout computeLayout (const LayoutInput& in)
{
    const float s = in.scale;
    const auto k = [s] (float v) { return scaled (v, s); };
    const auto sizes = sizesFor (s);
    const int tb = in.toolbarHeight;
    Layout out;

    if (in.panelOpen)
    {
        // With the panel open the container takes the default size and moves right by the panel's
        // width, whatever editor size was passed in.
        const int wd = sizes.defaultWidth, hd = sizes.defaultHeightWithoutToolbar;
        out.controlsContainer = { k (383), 0, wd, tb + hd };
        out.darknessLayer = { k (383), tb, wd, hd };
        out.smartPanel = { 0, 0, k (383), tb + hd };
    }
    else
    {
        out.controlsContainer = { 0, 0, in.editorWidth, in.editorHeight };
    }
    const int W = out.controlsContainer.getWidth(), H = out.controlsContainer.getHeight();
    // Left edge of a centred block 464 units wide; at scale 1 and W = 830 it is 183.
    const int L = (W - k (464)) / 2;
    auto& b = out.bounds;
    const auto put = [&b] (const juce::String& name, int x, int y, int w, int h) { b[name] = { x, y, w, h }; };

    put ("background", 0, tb, W, H - tb);
    // The same height is given to "display" below. At the scale 1 display-off height it is 264 -
    // 276 = -12, so there is no room.
    out.displayRoom = H - k (276) > 0;
    // Filled by position, so the order must follow the struct's fields.
    out.bandLayoutMetrics = { k (40), k (55), k (21), k (76), k (97), k (70), k (91), H - k (89), H - k (36), k (50),
                              k (74), k (56), k (21), H - k (112), H - k (88), H - k (36), L + k (390) };

    for (int i = 0; i < 6; ++i)
    {
        const auto n = [i] (const char* name) { return juce::String (name) + "[" + juce::String (i) + "]"; };
        // Only this row and the next depend on i, one button every k (55) + 1 pixels. The
        // remaining entries have the same bounds for all six bands.
        put (n ("bandSelectionButtons"), L + k (15) + i * (k (55) + 1), H - k (222), k (55), k (40));
        put (n ("bandActiveButtons"), L + k (15) + i * (k (55) + 1), H - k (222) + k (38), k (55), k (21));
        // The parts are rounded separately and must stay so: at scale 1.25, k (76) - k (18) is 95
        // - 23 = 72, while k (58) would be 73.
        put (n ("bandDynButtons"), L + k (229), H - k (138), k (76) - k (18), k (26));
        put (n ("bandDynDirectionButtons"), L + k (229) + (k (76) - k (18)) - k (3), H - k (138), k (26), k (26));
        put (n ("bandWidebandButtons"), L + k (347), H - k (138), k (32), k (26));
        put (n ("bandSCModeButtons"), L + k (318), H - k (138), k (32), k (26));
        put (n ("shapeLowShelf"), L + k (-4), H - k (138), k (42), k (26));
        put (n ("shapeBell"), L + k (35), H - k (138), k (42), k (26));
        put (n ("shapeHighShelf"), L + k (74), H - k (138), k (42), k (26));
        put (n ("qSliders"), L, H - k (89), k (50), k (74));
        put (n ("freqSliders"), L + k (68), H - k (89), k (50), k (74));
        put (n ("scQSliders"), L, H - k (36), k (50), k (21));
        put (n ("scFreqSliders"), L + k (68), H - k (36), k (50), k (21));
        put (n ("gainSliders"), L + k (138), H - k (112), k (76), k (97));
        put (n ("thresholdSliders"), L + k (233), H - k (106), k (70), k (91));
        put (n ("ratioSliders"), L + k (325), H - k (89), k (50), k (74));
        put (n ("attackSliders"), L + k (390), H - k (88) - 1, k (50) + k (2), k (21));
        put (n ("releaseSliders"), L + k (390), H - k (36), k (50) + k (2), k (21));
        put (n ("lookaheadButtons"), L + k (390) + k (50), H - k (88) - 1 - k (2), k (26), k (26));
        put (n ("releaseTypeButtons"), L + k (390) + k (50), H - k (36) - k (2), k (26), k (26));
        put (n ("bandLabels"), L + k (382), H - k (135), k (90), k (20));
    }

    put ("wideBandLabel", L + k (382), H - k (135), k (90), k (20));
    put ("groupLabel", L + k (382), H - k (135), k (90), k (20));
    put ("routingGraph", L + k (3), H - k (123), k (120), k (105));
    put ("gainSliderW", L + k (138), H - k (112), k (76), k (97));
    put ("thresholdSliderW", L + k (233), H - k (106), k (70), k (91));
    put ("ratioSliderW", L + k (325), H - k (89), k (50), k (74));
    put ("attackSliderW", L + k (390), H - k (88) - 1, k (50) + k (2), k (21));
    put ("releaseSliderW", L + k (390), H - k (36), k (50) + k (2), k (21));
    // Copies entries the loop above has written, so these lines must come after it.
    b["releaseTypeButtonW"] = b["releaseTypeButtons[0]"];
    b["lookaheadButtonW"] = b["lookaheadButtons[0]"];
    b["bandDynButtonW"] = b["bandDynButtons[0]"];
    b["bandDynDirectionButtonW"] = b["bandDynDirectionButtons[0]"];
    // The filter controls count from the left edge, not from L, so widening the editor opens a gap
    // between them and the centred block.
    put ("hpActiveButton", k (20), H - k (138), k (55), k (26));
    put ("lpActiveButton", k (82), H - k (138), k (55), k (26));
    put ("hpFreqSlider", k (19), H - k (88) + k (3), k (56), k (21));
    put ("lpFreqSlider", k (81), H - k (88) + k (3), k (56), k (21));
    put ("hpSlopeSlider", k (19), H - k (36), k (56), k (21));
    put ("lpSlopeSlider", k (81), H - k (36), k (56), k (21));
    put ("bypassButton", in.editorWidth - k (76), H - k (222), k (55), k (40));
    put ("deltaButton", W - k (76), H - k (222) + k (38), k (56), k (26));
    put ("soloButton", L + k (355), H - k (222), k (48), k (64));
    put ("orderByFreqButton", L + k (355) + k (48), H - k (222), k (48), k (64));
    put ("elTrim", W - k (74), H - k (37), k (55), k (26));
    put ("eqGainButton", W - k (139), H - k (138), k (55), k (26));
    put ("dryMixSlider", W - k (136), H - k (89), k (50), k (74));
    put ("outGainSlider", W - k (73), H - k (115), k (50), k (74));
    // The toolbar row continues from the copy button, each item adding the widths before it. With
    // x0 = 200 at scale 1 the items start at 212, 292, 360, 436 and 505.
    const int x0 = in.copyButtonRight;
    put ("smartOpsButton", x0 + k (12), k (3), k (68), k (22));
    put ("displayModeCombo", x0 + 2 * k (12) + k (68), k (3), k (68), k (22));
    put ("qualityCombo", x0 + 2 * k (12) + 2 * k (68), k (3), k (76), k (22));
    put ("channelsCombo", x0 + 2 * k (12) + 2 * k (68) + k (76), k (3), k (69), k (22));
    put ("sidechainModeCombo", x0 + 2 * k (12) + 2 * k (68) + k (76) + k (69), k (3), k (69), k (22));
    put ("display", k (10), tb + k (10), W - k (21), H - k (276));
    // H includes the toolbar, while the step's limits are taken from the default height without
    // it.
    const int step = analyserButtonStep (s, H);
    const char* sources[] = { "analyzerIn", "analyzerOut", "analyzerSC", "analyzerOff" };
    for (int j = 0; j < 4; ++j)
        put (sources[j], W - k (47), tb + k (17) + j * step, k (32), k (16));
    return out;
}
} // namespace vantrel::layout
