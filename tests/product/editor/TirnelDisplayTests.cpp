// The curve display driven by simulated mouse events over the real product processor: handles sit
// where their frequencies and gains are on the grid, and clicks, drags, the wheel, the rubber band,
// double-clicks and the strips write exactly the parameters they should. Pictures at the three
// scales are kept as artefacts.
#include "product/editor/DisplayParameters.h"
#include "tests/gui/framework/WidgetTestSupport.h"
#include "tests/product/processor/ProductTestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vantrel::test
{
namespace
{
using namespace ProductParams;

constexpr int alt = juce::ModifierKeys::altModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int cmd = juce::ModifierKeys::commandModifier;

struct MenuCatcher : DisplayParameterWriter
{
    using DisplayParameterWriter::DisplayParameterWriter;
};

class DisplayFixture
{
public:
    explicit DisplayFixture (float s = 1.0f)
    {
        writer.showMenu = [this] (juce::PopupMenu menu, const juce::MouseEvent&) {
            ++menusShown;
            lastMenu = std::move (menu);
        };
        display.addListener (&writer);
        display.setScale (s);
        display.setBounds (0, 0, roundScaled (760.0f * s), roundScaled (330.0f * s));
        // A known start: bands 1..3 on at 100 Hz, 1 kHz and 5 kHz, 4..6 off, filters off.
        const double freqs[] = { 100.0, 1000.0, 5000.0, 300.0, 3000.0, 10000.0 };
        for (int b = 0; b < numBands; ++b)
        {
            processor.set (bandIndex (b, bandActive), b < 3 ? 1.0 : 0.0);
            processor.set (bandIndex (b, bandSelected), 0.0);
            processor.set (bandIndex (b, bandFreq), freqs[b]);
            processor.set (bandIndex (b, bandGain), 0.0);
        }
        processor.set (hpActive, 0.0);
        processor.set (lpActive, 0.0);
        processor.set (hpSelected, 0.0);
        processor.set (lpSelected, 0.0);
        processor.set (displayEqRange, 0.0);
        tick();
    }

    // The part of the editor's tick the display needs: parameters in, handles placed.
    void tick()
    {
        processor.flushAll();
        mirrorParametersIntoDisplay (processor.getStateManager(), display);
        display.updateHandles();
    }

    std::vector<float> positions()
    {
        std::vector<float> p;
        for (int i = 0; i < count; ++i)
            p.push_back (processor.param (i).getNormalisedValue());
        return p;
    }

    // The parameters whose positions differ from a snapshot.
    std::set<int> changedSince (const std::vector<float>& before)
    {
        std::set<int> changed;
        const auto now = positions();
        for (int i = 0; i < count; ++i)
            if (now[(size_t) i] != before[(size_t) i])
                changed.insert (i);
        return changed;
    }

    juce::Point<float> centreOf (int h) { return display.getHandle (h).getBounds().getCentre().toFloat(); }

    void click (juce::Point<float> p, int mods = 0)
    {
        display.mouseDown (mouseEvent (display, p, leftButton (mods)));
        display.mouseUp (mouseEvent (display, p, juce::ModifierKeys (mods)));
        tick();
    }

    void popupClick (juce::Point<float> p, int mods = 0)
    {
        const juce::ModifierKeys m (juce::ModifierKeys::rightButtonModifier | mods);
        display.mouseDown (mouseEvent (display, p, m));
        display.mouseUp (mouseEvent (display, p, juce::ModifierKeys (mods)));
        tick();
    }

    void drag (juce::Point<float> from, juce::Point<float> to, int mods = 0)
    {
        dragThrough (display, from, { (from + to) / 2.0f, to }, mods);
        tick();
    }

    double value (int index) { return processor.param (index).getValue(); }

    ProductTestProcessor processor;
    TirnelDisplay display { processor.param (bandIndex (0, bandQ)) };
    DisplayParameterWriter writer { processor };
    int menusShown = 0;
    juce::PopupMenu lastMenu;
};

std::set<int> bandFields (int b, std::initializer_list<int> offsets)
{
    std::set<int> s;
    for (int k : offsets)
        s.insert (bandIndex (b, k));
    return s;
}
} // namespace

TEST (TirnelDisplay, LayoutAtEveryScale)
{
    struct Case
    {
        float scale;
        int plotX, plotY, plotW, plotH, handle;
    };
    // Display of 760 x 330 at 1.0, scaled.
    const Case cases[] = { { 1.0f, 39, 14, 684, 284, 40 }, { 1.25f, 49, 18, 855, 355, 50 }, { 1.5f, 59, 21, 1026, 426, 60 } };
    for (const auto& c : cases)
    {
        DisplayFixture f (c.scale);
        const auto area = f.display.getPlotArea();
        EXPECT_EQ (area, juce::Rectangle<float> ((float) c.plotX, (float) c.plotY, (float) c.plotW, (float) c.plotH)) << c.scale;
        EXPECT_EQ (f.display.getHandle (0).getWidth(), c.handle);
        EXPECT_EQ (f.display.getHandle (TirnelDisplay::wideHandle).getWidth(), c.handle - roundScaled (8.0f * c.scale));
        EXPECT_EQ (f.display.getScale().getBounds(), f.display.getLocalBounds());
        EXPECT_EQ (f.display.plot.getBounds(), area.toNearestInt());

        // Handles sit on the grid where their frequencies are, at 0 dB on the middle line.
        for (int b = 0; b < 3; ++b)
        {
            const auto centre = f.centreOf (b);
            const float expectedX = frequencyToAxisX ((float) f.value (bandIndex (b, bandFreq)), area.getX(), area.getWidth());
            EXPECT_NEAR (centre.x, expectedX, 2.0f) << "band " << b << " at " << c.scale;
            EXPECT_NEAR (centre.y, area.getCentreY(), 1.5f);
        }
        // +6 dB in the +/-12 dB view: a quarter of the plot above the middle.
        f.processor.set (bandIndex (1, bandGain), 6.0);
        f.tick();
        EXPECT_NEAR (f.centreOf (1).y, area.getCentreY() - area.getHeight() / 4.0f, 1.5f);
        EXPECT_TRUE (f.display.getHandle (0).isVisible());
        EXPECT_FALSE (f.display.getHandle (4).isVisible());
        // Nothing selected: the wide handle shows as selected.
        EXPECT_TRUE (f.display.getHandle (TirnelDisplay::wideHandle).selected);
    }
}

TEST (TirnelDisplay, DragMovesTheSelectedBandOnly)
{
    DisplayFixture f;
    const auto before = f.positions();
    const auto area = f.display.getPlotArea();
    const auto start = f.centreOf (1);
    f.drag (start, start + juce::Point<float> (40.0f, -area.getHeight() / 4.0f));

    EXPECT_EQ (f.changedSince (before), bandFields (1, { bandSelected, bandFreq, bandGain }));
    EXPECT_TRUE (f.processor.param (bandIndex (1, bandSelected)).getBoolValue());
    // A quarter of the plot height is 6 dB in the +/-12 dB view.
    EXPECT_NEAR (f.value (bandIndex (1, bandGain)), 6.0, 0.2);
    EXPECT_GT (f.value (bandIndex (1, bandFreq)), 1000.0);
    // The handle follows its parameter.
    EXPECT_NEAR (f.centreOf (1).x, start.x + 40.0f, 1.5f);
    EXPECT_FALSE (f.display.getHandle (TirnelDisplay::wideHandle).selected);
}

TEST (TirnelDisplay, DragGainLimitsFollowTheView)
{
    for (int range : { 0, 1 })
    {
        DisplayFixture f;
        f.processor.set (displayEqRange, range);
        f.tick();
        const auto start = f.centreOf (0);
        f.drag (start, start + juce::Point<float> (0.0f, -1000.0f));
        EXPECT_NEAR (f.value (bandIndex (0, bandGain)), range == 0 ? 12.0 : 18.0, 0.01) << range;
    }
}

TEST (TirnelDisplay, DragOfOneHandleMovesTheWholeSelection)
{
    DisplayFixture f;
    for (int b = 0; b < 3; ++b)
        f.processor.set (bandIndex (b, bandSelected), 1.0);
    f.tick();
    const auto before = f.positions();
    const double f0[] = { f.value (bandIndex (0, bandFreq)), f.value (bandIndex (1, bandFreq)), f.value (bandIndex (2, bandFreq)) };
    const auto start = f.centreOf (2);
    f.drag (start, start + juce::Point<float> (-30.0f, f.display.getPlotArea().getHeight() / 8.0f));
    std::set<int> expected;
    for (int b = 0; b < 3; ++b)
    {
        expected.insert (bandIndex (b, bandFreq));
        expected.insert (bandIndex (b, bandGain));
        EXPECT_NEAR (f.value (bandIndex (b, bandGain)), -3.0, 0.2) << b;
        EXPECT_LT (f.value (bandIndex (b, bandFreq)), f0[b]);
    }
    EXPECT_EQ (f.changedSince (before), expected);
    // Equal moves on the logarithmic axis: the frequency ratios are kept.
    EXPECT_NEAR (f.value (bandIndex (1, bandFreq)) / f.value (bandIndex (0, bandFreq)), 10.0, 0.05);
}

TEST (TirnelDisplay, WheelChangesQ)
{
    DisplayFixture f;
    const float step = f.display.wheelStep;
    ASSERT_GT (step, 0.0f);

    // Over an unselected handle: that band alone, and it becomes the only selection.
    const auto before = f.positions();
    f.display.mouseWheelMove (mouseEvent (f.display, f.centreOf (0)), wheel (1.0f));
    f.tick();
    EXPECT_EQ (f.changedSince (before), bandFields (0, { bandSelected, bandQ }));
    EXPECT_NEAR (f.processor.param (bandIndex (0, bandQ)).getNormalisedValue(), before[(size_t) bandIndex (0, bandQ)] + step, 1e-4f);

    // Over one handle of a selection: the Q of every selected band, the selection stays.
    f.processor.set (bandIndex (1, bandSelected), 1.0);
    f.tick();
    const auto before2 = f.positions();
    f.display.mouseWheelMove (mouseEvent (f.display, f.centreOf (1)), wheel (-1.0f, false, false));
    f.tick();
    EXPECT_EQ (f.changedSince (before2), (std::set<int> { bandIndex (0, bandQ), bandIndex (1, bandQ) }));

    // Shift: a tenth of the step; reversed wheels turn the other way.
    const float q = f.processor.param (bandIndex (2, bandQ)).getNormalisedValue();
    f.display.mouseWheelMove (mouseEvent (f.display, f.centreOf (2), juce::ModifierKeys (shift)), wheel (1.0f, false, true));
    f.tick();
    EXPECT_NEAR (f.processor.param (bandIndex (2, bandQ)).getNormalisedValue(), q - step * 0.1f, 1e-4f);

    // Over the wide handle (the part of it right of the level strip): nothing.
    const auto before3 = f.positions();
    const auto wide = f.display.getHandle (TirnelDisplay::wideHandle).getBounds();
    ASSERT_GT (wide.getRight() - 2, 39);
    f.display.mouseWheelMove (mouseEvent (f.display, { (float) wide.getRight() - 2.0f, (float) wide.getCentreY() }), wheel (1.0f));
    f.tick();
    EXPECT_TRUE (f.changedSince (before3).empty());
}

// A purely sideways movement (a tilt wheel, a sideways trackpad scroll) has no vertical delta: as
// on the sliders, it changes nothing anywhere on the display.
TEST (TirnelDisplay, ASidewaysOnlyWheelChangesNothing)
{
    DisplayFixture f;
    f.processor.set (hpActive, 1.0);
    f.tick();
    const struct
    {
        const char* what;
        juce::Point<float> at;
        bool smooth;
    } cases[] = {
        { "an active band's handle", f.centreOf (0), false },
        { "an active band's handle, trackpad", f.centreOf (0), true },
        { "the high-pass handle", f.centreOf (TirnelDisplay::hpHandle), false },
        { "the level strip", { 10.0f, (float) f.display.getHeight() * 0.5f }, false },
    };
    for (const auto& c : cases)
    {
        auto sideways = wheel (0.0f, c.smooth);
        sideways.deltaX = 50.0f / 256.0f;
        const auto before = f.positions();
        f.display.mouseWheelMove (mouseEvent (f.display, c.at), sideways);
        f.tick();
        EXPECT_TRUE (f.changedSince (before).empty()) << c.what;
    }
}

TEST (TirnelDisplay, RubberBandSelects)
{
    DisplayFixture f;
    // Band 4 is off but placed at 300 Hz, between bands 1 and 2.
    const auto from = f.centreOf (0) + juce::Point<float> (-30.0f, -30.0f);
    const auto to = f.centreOf (1) + juce::Point<float> (5.0f, 30.0f);
    f.display.mouseDown (mouseEvent (f.display, from, leftButton()));
    f.display.mouseDrag (mouseEvent (f.display, to, leftButton(), from, 1, true));
    EXPECT_FALSE (f.display.getSelectionRect().getBounds().isEmpty());
    EXPECT_TRUE (f.display.getPlotArea().contains (f.display.getSelectionRect().getBounds().toFloat()));
    f.display.mouseUp (mouseEvent (f.display, to, {}, from, 1, true));
    f.tick();
    EXPECT_TRUE (f.display.getSelectionRect().getBounds().isEmpty());
    EXPECT_TRUE (f.processor.param (bandIndex (0, bandSelected)).getBoolValue());
    EXPECT_TRUE (f.processor.param (bandIndex (1, bandSelected)).getBoolValue());
    EXPECT_FALSE (f.processor.param (bandIndex (3, bandSelected)).getBoolValue()); // inactive
    EXPECT_FALSE (f.processor.param (bandIndex (2, bandSelected)).getBoolValue());

    // With Shift, handles inside toggle and those outside keep their selection.
    const auto from2 = f.centreOf (1) + juce::Point<float> (-5.0f, -30.0f);
    const auto to2 = f.centreOf (2) + juce::Point<float> (5.0f, 30.0f);
    f.drag (from2, to2, shift);
    EXPECT_TRUE (f.processor.param (bandIndex (0, bandSelected)).getBoolValue());
    EXPECT_FALSE (f.processor.param (bandIndex (1, bandSelected)).getBoolValue());
    EXPECT_TRUE (f.processor.param (bandIndex (2, bandSelected)).getBoolValue());

    // A plain click on empty space deselects everything, also with Shift; the wide handle shows selected.
    f.click ({ f.display.getPlotArea().getCentreX() + 17.0f, f.display.getPlotArea().getY() + 10.0f }, shift);
    for (int b = 0; b < numBands; ++b)
        EXPECT_FALSE (f.processor.param (bandIndex (b, bandSelected)).getBoolValue());
    EXPECT_TRUE (f.display.getHandle (TirnelDisplay::wideHandle).selected);
}

TEST (TirnelDisplay, PopupClicksCycleOrOpenTheMenu)
{
    DisplayFixture f;
    f.processor.set (bandIndex (0, bandType), lowShelf);
    f.tick();
    for (int expected : { bell, highShelf, lowShelf })
    {
        f.popupClick (f.centreOf (0));
        EXPECT_EQ (f.processor.param (bandIndex (0, bandType)).getIntValue(), expected);
    }
    EXPECT_TRUE (f.processor.param (bandIndex (0, bandSelected)).getBoolValue());
    EXPECT_EQ (f.menusShown, 0);

    f.processor.set (hpActive, 1.0);
    f.processor.set (hpFreq, 40.0);
    f.processor.set (hpType, 7.0);
    f.tick();
    f.popupClick (f.centreOf (TirnelDisplay::hpHandle));
    EXPECT_EQ (f.processor.param (hpType).getIntValue(), 0); // forward from 7 wraps
    f.popupClick (f.centreOf (TirnelDisplay::hpHandle), alt);
    EXPECT_EQ (f.processor.param (hpType).getIntValue(), 0); // backward stops at 0

    const auto before = f.positions();
    f.popupClick ({ f.display.getPlotArea().getCentreX() + 17.0f, f.display.getPlotArea().getY() + 10.0f });
    f.popupClick (f.centreOf (TirnelDisplay::wideHandle));
    EXPECT_EQ (f.menusShown, 2);
    EXPECT_TRUE (f.changedSince (before).empty());
    EXPECT_EQ (f.lastMenu.getNumItems(), 8); // separators not counted
}

TEST (TirnelDisplay, MenuTicksTheCurrentChoices)
{
    ProductTestProcessor processor;
    processor.set (analyzerMode, 1.0);
    processor.set (displayEqRange, 1.0);
    const auto menu = buildDisplayMenu (processor.getStateManager(), true);
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add ("--");
        else
            lines.add (item.text + (item.isTicked ? "*" : "") + (item.itemID != 0 ? "=" + juce::String (item.itemID) : ""));
    }
    EXPECT_TRUE (lines.contains ("Output*=1002"));
    EXPECT_TRUE (lines.contains ("Input=1001"));
    EXPECT_TRUE (lines.contains ("-/+ 24 dB*=4002"));
    EXPECT_TRUE (lines.contains ("Show Smart Ops Reference Curve*=5001"));
    EXPECT_TRUE (lines.contains ("Reset Plugin Size To Default=7000"));
    EXPECT_EQ (lines[0], "Analyzer");
}

TEST (TirnelDisplay, AltClicksResetAndRevert)
{
    DisplayFixture f;
    for (int b = 0; b < 2; ++b)
    {
        f.processor.set (bandIndex (b, bandSelected), 1.0);
        f.processor.set (bandIndex (b, bandGain), 5.0);
    }
    f.processor.set (bandIndex (2, bandGain), 4.0);
    f.processor.set (wideGain, 3.0);
    f.tick();
    f.click (f.centreOf (1), alt);
    EXPECT_NEAR (f.value (bandIndex (0, bandGain)), 0.0, 1e-6);
    EXPECT_NEAR (f.value (bandIndex (1, bandGain)), 0.0, 1e-6);
    EXPECT_NEAR (f.value (bandIndex (2, bandGain)), 4.0, 1e-6);
    EXPECT_NEAR (f.value (wideGain), 3.0, 1e-6);

    f.click (f.centreOf (TirnelDisplay::wideHandle), alt);
    EXPECT_NEAR (f.value (wideGain), 0.0, 1e-6);
    EXPECT_NEAR (f.value (bandIndex (2, bandGain)), 4.0, 1e-6);

    // Alt+Shift: the band's parameters from its gain onwards go back to the preset's values in one
    // undo step; on/off and selection are not touched, and the band is the only selected handle.
    const auto before = f.positions();
    const auto p = f.centreOf (2);
    f.display.mouseDown (mouseEvent (f.display, p, leftButton (alt | shift)));
    f.display.mouseUp (mouseEvent (f.display, p, juce::ModifierKeys (alt | shift)));
    EXPECT_TRUE (f.display.state.selected.value[2]);
    EXPECT_FALSE (f.display.state.selected.value[0]);
    const auto changed = f.changedSince (before);
    EXPECT_FALSE (changed.empty());
    for (int i : changed)
        EXPECT_TRUE (i >= bandIndex (2, bandGain) && i <= bandIndex (2, bandDynRelease)) << i;
    EXPECT_TRUE (changed.count (bandIndex (2, bandFreq)) + changed.count (bandIndex (2, bandGain)) > 0);

    // On HP only its frequency and slope.
    f.processor.set (hpActive, 1.0);
    f.processor.set (hpFreq, 200.0);
    f.processor.set (hpType, 5.0);
    f.tick();
    const auto beforeHp = f.positions();
    const auto hp = f.centreOf (TirnelDisplay::hpHandle);
    f.display.mouseDown (mouseEvent (f.display, hp, leftButton (alt | shift)));
    f.display.mouseUp (mouseEvent (f.display, hp, juce::ModifierKeys (alt | shift)));
    const auto changedHp = f.changedSince (beforeHp);
    EXPECT_FALSE (changedHp.empty());
    for (int i : changedHp)
        EXPECT_TRUE (i == hpFreq || i == hpType) << i;
}

TEST (TirnelDisplay, DoubleClickSwitchesOn)
{
    DisplayFixture f;
    const auto area = f.display.getPlotArea();
    const float x10 = f.display.frequencyOriginX;
    const juce::Point<float> nearLow (x10 + 30.0f, area.getY() + area.getHeight() / 4.0f);
    f.display.mouseDoubleClick (mouseEvent (f.display, nearLow, leftButton(), nearLow, 2));
    f.tick();
    EXPECT_TRUE (f.processor.param (hpActive).getBoolValue());
    EXPECT_TRUE (f.processor.param (hpSelected).getBoolValue());
    EXPECT_NEAR (f.centreOf (TirnelDisplay::hpHandle).x, nearLow.x, 1.5f);

    // HP is on now: the nearest band that is off comes on there, with its gain from the full height.
    const juce::Point<float> nearLow2 (x10 + 30.0f, area.getY() + area.getHeight() / 4.0f + 50.0f);
    f.display.mouseDoubleClick (mouseEvent (f.display, nearLow2, leftButton(), nearLow2, 2));
    f.tick();
    int switchedOn = -1;
    for (int b = 3; b < numBands; ++b)
        if (f.processor.param (bandIndex (b, bandActive)).getBoolValue())
            switchedOn = b;
    EXPECT_EQ (switchedOn, 3); // band 4 sits at 300 Hz, nearest to the low end
    EXPECT_NEAR (f.processor.param (bandIndex (3, bandGain)).getNormalisedValue(),
                 1.0f - (nearLow2.y - area.getY()) / area.getHeight(), 1e-3f);

    // A quarter below the top is +9 dB whatever the view.
    f.processor.set (bandIndex (3, bandActive), 0.0);
    f.processor.set (displayEqRange, 1.0);
    f.tick();
    f.display.mouseDoubleClick (mouseEvent (f.display, nearLow, leftButton(), nearLow, 2));
    f.tick();
    EXPECT_NEAR (f.value (bandIndex (3, bandGain)), 9.0, 0.2);

    // Double-click on a handle switches it off.
    f.display.mouseDoubleClick (mouseEvent (f.display, f.centreOf (0), leftButton(), f.centreOf (0), 2));
    f.tick();
    EXPECT_FALSE (f.processor.param (bandIndex (0, bandActive)).getBoolValue());
}

TEST (TirnelDisplay, StripsAskForRanges)
{
    DisplayFixture f;
    const juce::Point<float> levelStrip (10.0f, 100.0f);
    f.click (levelStrip);
    EXPECT_EQ (f.processor.param (displayEqRange).getIntValue(), 1);
    // Narrowing while a band shows +15 dB bounces back on the next tick.
    f.processor.set (bandIndex (0, bandGain), 15.0);
    f.tick();
    f.display.mouseDown (mouseEvent (f.display, levelStrip, leftButton()));
    f.display.mouseUp (mouseEvent (f.display, levelStrip, {}));
    EXPECT_EQ (f.processor.param (displayEqRange).getIntValue(), 0);
    f.tick();
    EXPECT_EQ (f.processor.param (displayEqRange).getIntValue(), 1);

    const juce::Point<float> analyserStrip ((float) f.display.getWidth() - 10.0f, (float) f.display.getHeight() * 0.5f);
    f.click (analyserStrip);
    EXPECT_EQ (f.processor.param (displayFftRange).getIntValue(), 1);
    f.display.mouseWheelMove (mouseEvent (f.display, analyserStrip), wheel (-1.0f));
    EXPECT_EQ (f.processor.param (displayFftRange).getIntValue(), 0);
}

TEST (TirnelDisplay, PicturesAtEveryScale)
{
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        DisplayFixture f (s);
        f.processor.set (bandIndex (0, bandGain), 6.0);
        f.processor.set (bandIndex (2, bandGain), -4.5);
        f.processor.set (bandIndex (1, bandSelected), 1.0);
        f.processor.set (bandIndex (1, bandDynActive), dynOn);
        f.processor.set (hpActive, 1.0);
        f.processor.set (hpFreq, 30.0);
        f.processor.set (lpActive, 1.0);
        f.processor.set (lpFreq, 18000.0);
        f.tick();
        SCOPED_TRACE (s);
        // The bands sit where their gains put them: +6 dB above the 0 dB line, -4.5 dB below it.
        const float zeroDb = f.display.getPlotArea().getCentreY();
        EXPECT_LT (f.centreOf (0).y, zeroDb - 1.0f);
        EXPECT_NEAR (f.centreOf (1).y, zeroDb, 1.5f);
        EXPECT_GT (f.centreOf (2).y, zeroDb + 1.0f);
        // Each switched-on handle is drawn there: the picture differs from one without it.
        const auto picture = snapshot (f.display);
        for (int h : { 0, 1, 2, (int) TirnelDisplay::hpHandle, (int) TirnelDisplay::lpHandle })
        {
            auto& handle = f.display.getHandle (h);
            ASSERT_TRUE (handle.isVisible()) << h;
            handle.setVisible (false);
            const auto without = snapshot (f.display);
            handle.setVisible (true);
            EXPECT_TRUE (picturesDiffer (picture, without, handle.getBounds())) << h;
        }
        EXPECT_FALSE (f.display.getHandle (3).isVisible()); // bands 4 to 6 are off

        // A rubber band half drawn: it shows inside its rectangle and nowhere far from it.
        const auto from = f.centreOf (2) + juce::Point<float> (-20.0f, -40.0f);
        const auto to = from + juce::Point<float> (80.0f * s, 60.0f * s);
        f.display.mouseDown (mouseEvent (f.display, from, leftButton()));
        f.display.mouseDrag (mouseEvent (f.display, to, leftButton(), from, 1, true));
        const auto withBand = snapshot (f.display);
        const auto band = juce::Rectangle<float> (from, to).toNearestInt();
        EXPECT_TRUE (picturesDiffer (withBand, picture, band));
        EXPECT_FALSE (picturesDiffer (withBand, picture, f.display.getHandle (0).getBounds()));
        EXPECT_TRUE (saveArtefactPng (withBand, "curve-display-" + juce::String (s, 2).replace (".", "_") + ".png"));
        f.display.mouseUp (mouseEvent (f.display, to, {}, from, 1, true));
    }
}
} // namespace vantrel::test
