// What input on the real product editor writes: clicks on band, wide-band and master buttons with
// and without Shift or Alt (exactly which parameters change), group changes of the selected bands
// from a band-panel slider, the wheel stepping through the active bands, the band strip's
// deselecting click, solo by Cmd+Shift, ordering by frequency, the combos and opening the panel, and
// one wheel notch through the window over every control that takes the wheel.
#include "tests/product/editor/EditorInputTestSupport.h"

#include <gtest/gtest.h>

#include "gui/overlays/SettingsOverlay.h"

#include <cmath>
#include <functional>

namespace vantrel::test
{
namespace tirnel_editor_input_tests
{
namespace
{
using namespace ProductParams;
using Changes = std::map<std::int32_t, double>;

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// One row of the click table. The members are functions rather than values because the processor
// outlives the cases while an editor is opened for each one, so buttons and expected values can
// only be looked up when the case runs.
struct ClickCase
{
    const char* name;
    // May be empty: rows with nullptr add nothing to the common reset, and the loop tests for that
    // before calling, since calling an empty std::function throws.
    std::function<void (ProductTestProcessor&)> setUp;
    std::function<juce::Button& (VantrelTirnelXEAudioProcessorEditor&)> button;
    int modifiers;
    // Called after the set-up and before the click, so a row can work out its result from the
    // value the click is about to change.
    std::function<Changes (ProductTestProcessor&)> expected;
};

// Bands 1..3 on, the rest off, nothing selected; the case's own set-up follows.
void threeActiveBands (ProductTestProcessor& p)
{
    // Bands are indexed from 0 here, while test names and comments count from 1. Every band is
    // written, not just the first three, because the processor still holds what the previous case
    // left.
    for (int b = 0; b < numBands; ++b)
    {
        p.set (bandIndex (b, bandActive), b < 3 ? 1.0 : 0.0);
        p.set (bandIndex (b, bandSelected), 0.0);
    }
}

class EditorClicks : public EditorInputTest
{
};

// The comparison is between whole maps of changed parameters, so a missing write, a wrong value
// and an extra write to some unrelated parameter all fail the case.
TEST_F (EditorClicks, EachButtonWritesExactlyItsParameters)
{
    // The rows capture this and defaultOf by reference, so both have to stay declared ahead of the
    // table and in the same scope.
    const auto sel = [] (int b) { return bandIndex (b, bandSelected); };
    const auto defaultOf = [] (ProductTestProcessor& p, std::int32_t i) { return p.param (i).getDefault(); };
    const ClickCase cases[] = {
        { "shift-click adds an unselected band",
          [&] (auto& p) { p.set (sel (0), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandSelectionButtons[2]; }, shift,
          [&] (auto&) { return Changes { { sel (2), 1.0 } }; } },
        { "shift-click on a selected band keeps it and the others",
          [&] (auto& p) { p.set (sel (0), 1.0); p.set (sel (2), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandSelectionButtons[2]; }, shift,
          [] (auto&) { return Changes {}; } },
        { "a plain click on the only selected band deselects it and the filters",
          [&] (auto& p) { p.set (sel (1), 1.0); p.set (hpSelected, 1.0); p.set (lpSelected, 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandSelectionButtons[1]; }, 0,
          [&] (auto&) { return Changes { { sel (1), 0.0 }, { hpSelected, 0.0 }, { lpSelected, 0.0 } }; } },
        { "a plain click on another band selects it alone",
          [&] (auto& p) { p.set (sel (0), 1.0); p.set (sel (1), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandSelectionButtons[2]; }, 0,
          [&] (auto&) { return Changes { { sel (0), 0.0 }, { sel (1), 0.0 }, { sel (2), 1.0 } }; } },
        { "switching on a band makes it the only selected one",
          [&] (auto& p) { p.set (sel (0), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandActiveButtons[4]; }, 0,
          [&] (auto&) { return Changes { { sel (0), 0.0 }, { sel (4), 1.0 }, { bandIndex (4, bandActive), 1.0 } }; } },
        { "switching off one of three selected bands switches all three off",
          [&] (auto& p) { p.set (sel (0), 1.0); p.set (sel (1), 1.0); p.set (sel (2), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandActiveButtons[1]; }, 0,
          [&] (auto&) {
              // Three bands with two parameters each, so six entries are expected, all 0. The
              // click lands on band 2's button only, which shows that the other two follow through
              // the selection.
              Changes c;
              for (int b = 0; b < 3; ++b)
              {
                  c[sel (b)] = 0.0;
                  c[bandIndex (b, bandActive)] = 0.0;
              }
              return c;
          } },
        { "alt-click on dynamics sets Sticky on every selected band",
          [&] (auto& p) { p.set (sel (0), 1.0); p.set (sel (2), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandDynButtons[0]; }, alt,
          [] (auto&) { return Changes { { bandIndex (0, bandDynActive), 2.0 }, { bandIndex (2, bandDynActive), 2.0 } }; } },
        { "a plain click on dynamics switches it on for the selection",
          [&] (auto& p) { p.set (sel (1), 1.0); p.set (sel (2), 1.0); p.set (bandIndex (1, bandDynActive), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandDynButtons[1]; }, 0,
          [] (auto&) { return Changes { { bandIndex (1, bandDynActive), 0.0 } }; } },
        { "the wideband link writes the inverted split on every selected band",
          [&] (auto& p) { p.set (sel (0), 1.0); p.set (sel (1), 1.0); },
          [] (auto& e) -> juce::Button& { return e.bandWidebandButtons[0]; }, 0,
          [] (auto& p) {
              // Both bands are expected to take the inverse of band 0's split: if it is on, both
              // get 0.0. The map lists both as changed, so the case relies on the two bands
              // starting with the same split.
              const double v = p.param (bandIndex (0, bandDynSplit)).getBoolValue() ? 0.0 : 1.0;
              return Changes { { bandIndex (0, bandDynSplit), v }, { bandIndex (1, bandDynSplit), v } };
          } },
        { "a shape button writes the shape of every selected band",
          [&] (auto& p) { p.set (sel (0), 1.0); p.set (sel (2), 1.0); p.set (bandIndex (0, bandType), 1.0);
                          // Both bands start from shape 1, so the expected 2 shows up as a change
                          // on each. Band 1 is active but not selected and must keep its shape, as
                          // it is absent from the expected map.
                          p.set (bandIndex (2, bandType), 1.0); },
          [] (auto& e) -> juce::Button& { return e.shapeButtons[0][2]; }, 0,
          [] (auto&) { return Changes { { bandIndex (0, bandType), 2.0 }, { bandIndex (2, bandType), 2.0 } }; } },
        { "alt-click on bypass resets the levels and keeps bypass",
          [&] (auto& p) {
              // Five values are moved away from their defaults so that their reset is visible.
              // Band index 4 is switched off and nothing is selected, which shows that the reset
              // reaches bands regardless of either state.
              p.set (bandIndex (0, bandGain), 6.0);
              p.set (bandIndex (4, bandDynThreshold), -30.0);
              p.set (outputGain, 3.0);
              p.set (dryMix, 40.0);
              p.set (wideGain, -2.0);
          },
          [] (auto& e) -> juce::Button& { return e.bypassButton; }, alt,
          [&] (auto& p) {
              // Bypass is deliberately absent from this map: if the Alt click also toggled it, the
              // extra entry would make the comparison fail.
              Changes c;
              for (std::int32_t i : { bandIndex (0, bandGain), bandIndex (4, bandDynThreshold), (std::int32_t) outputGain,
                                      (std::int32_t) dryMix, (std::int32_t) wideGain })
                  c[i] = defaultOf (p, i);
              return c;
          } },
        { "a plain click on bypass switches it",
          nullptr, [] (auto& e) -> juce::Button& { return e.bypassButton; }, 0,
          [] (auto&) { return Changes { { bypass, 1.0 } }; } },
        { "the wide band's lookahead", nullptr,
          [] (auto& e) -> juce::Button& { return e.lookaheadButtonW; }, 0,
          [] (auto& p) { return Changes { { wideDynLookahead, p.param (wideDynLookahead).getBoolValue() ? 0.0 : 1.0 } }; } },
        { "delta", nullptr, [] (auto& e) -> juce::Button& { return e.deltaButton; }, 0,
          [] (auto&) { return Changes { { delta, 1.0 } }; } },
        { "the sidechain analyser source", nullptr, [] (auto& e) -> juce::Button& { return e.analyzerSC; }, 0,
          [] (auto&) { return Changes { { analyzerMode, 2.0 } }; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All cases share one processor, so the state they have in common is put back here. Values
        // that single cases write, such as shapes or the split, are not reset, and a new case that
        // depends on one has to set it itself.
        threeActiveBands (processor);
        for (std::int32_t i : { (std::int32_t) hpSelected, (std::int32_t) lpSelected, (std::int32_t) bypass,
                                (std::int32_t) delta, (std::int32_t) analyzerMode })
            processor.set (i, processor.param (i).getDefault());
        for (int b = 0; b < numBands; ++b)
            processor.set (bandIndex (b, bandDynActive), 0.0);
        // Runs after the common reset, because that reset clears the selections and dynamics
        // switches that many rows set.
        if (c.setUp)
            c.setUp (processor);
        // Opened after the parameters are in place, so the editor starts from the state of this
        // case. The ticks let it settle before anything is measured.
        auto e = open();
        tick (*e, 2);
        // Has to be evaluated before the click. The split and lookahead rows invert the current
        // value, and reading it afterwards would expect the old state back.
        const auto expected = c.expected (processor);
        // Taken after opening and ticking, so anything the editor writes while starting up is not
        // counted as an effect of the click.
        const auto before = positions();
        clickWith (c.button (*e), c.modifiers);
        const auto changed = changedSince (before);
        EXPECT_EQ (changed, expected) << "got " << describe (changed) << " wanted " << describe (expected);
    }
}

// The mode goes 2, 4, 2: the first click switches the display off, which is mode 4, and the second
// brings back the earlier mode. Mode 2 is not the default, as the sidechain analyser row above
// expects it as a change, so a plain reset to the default would not pass.
TEST_F (EditorClicks, TheDisplaySwitchRestoresTheLastAnalyserMode)
{
    processor.set (analyzerMode, 2.0);
    auto e = open();
    tick (*e, 2);
    ASSERT_TRUE (e->displayModeCombo.getToggleState());
    clickWith (e->displayModeCombo);
    EXPECT_EQ (processor.param (analyzerMode).getIntValue(), 4);
    // The button's toggle state follows the parameter on a tick. Without this the assertion below
    // could read the state from before the click, and the second click could act on it.
    tick (*e, 2);
    ASSERT_FALSE (e->displayModeCombo.getToggleState());
    clickWith (e->displayModeCombo);
    EXPECT_EQ (processor.param (analyzerMode).getIntValue(), 2);
}

TEST_F (EditorClicks, CombosWriteTheChosenItem)
{
    auto e = open();
    // The synchronous notification makes the combo's listeners run inside this call, so their
    // write is already queued or done when flushAll runs.
    e->channelsCombo.setSelectedItemIndex (1, juce::sendNotificationSync);
    processor.flushAll();
    EXPECT_EQ (processor.param (channels).getIntValue(), 1);
    const auto before = positions();
    e->channelsCombo.setSelectedItemIndex (-1, juce::sendNotificationSync); // nothing chosen: no write
    EXPECT_TRUE (changedSince (before).empty());
}

// Sorting 5000, 100, 1000 Hz moves band 0 to slot 2, band 1 to slot 0 and band 2 to slot 1. The
// gains must travel along, giving -2, 1, 3, and the selection must move from slot 0 to slot 2.
TEST_F (EditorClicks, OrderingByFrequencyKeepsTheShownBandSelectedInItsNewSlot)
{
    threeActiveBands (processor);
    // Each band gets its own gain, so the gains tell whether whole bands were moved or only their
    // frequencies were sorted.
    const double freqs[] = { 5000.0, 100.0, 1000.0 }, gains[] = { 3.0, -2.0, 1.0 };
    for (int b = 0; b < 3; ++b)
    {
        processor.set (bandIndex (b, bandFreq), freqs[b]);
        processor.set (bandIndex (b, bandGain), gains[b]);
    }
    processor.set (bandIndex (0, bandSelected), 1.0);
    auto e = open();
    tick (*e, 2);
    ASSERT_EQ (e->bandPanelMode, 0);
    clickWith (e->orderByFreqButton);
    const double wantFreq[] = { 100.0, 1000.0, 5000.0 }, wantGain[] = { -2.0, 1.0, 3.0 };
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_NEAR (processor.param (bandIndex (b, bandFreq)).getValue(), wantFreq[b], 0.01) << b;
        EXPECT_NEAR (processor.param (bandIndex (b, bandGain)).getValue(), wantGain[b], 0.01) << b;
        // Checked for all three slots, so a selection that stays behind in slot 0 as well as
        // appearing in slot 2 fails.
        EXPECT_EQ (processor.param (bandIndex (b, bandSelected)).getBoolValue(), b == 2) << b;
    }
}

// Follows the panel through a full round: opening it sets the processor's flag, dims and disables
// the other controls, stops undo recording and widens the editor, and a click on the dimmed layer
// ends it again.
TEST_F (EditorClicks, TheSmartOperationsButtonOpensThePanel)
{
    auto e = open();
    clickWith (e->smartOpsButton);
    EXPECT_TRUE (processor.getSmartPanelOpenFlag());
    EXPECT_TRUE (e->smartPanel.isVisible());
    EXPECT_TRUE (e->darknessLayer.isVisible());
    // The button is not a lasting switch: the open state is held in the processor's flag, and the
    // button stays untoggled even while the panel is visible.
    EXPECT_FALSE (e->smartOpsButton.getToggleState());
    for (juce::Component* c : { (juce::Component*) &e->presetBox, (juce::Component*) &e->undoButton,
                                (juce::Component*) &e->sidechainModeCombo, (juce::Component*) &e->displayModeCombo })
        EXPECT_FALSE (c->isEnabled());
    EXPECT_FALSE (processor.getStateManager().recordingEnabled.load());
    EXPECT_EQ (e->getWidth(), layout::sizesFor (1.0f).panelOpen.x);

    // The dimmed controls cancel the operation, which closes the panel.
    clickWith (e->darknessLayer);
    // The panel's closing is only checked after the editor has ticked, as the click on the layer
    // cancels the operation and the editor then catches up.
    tick (*e, 2);
    EXPECT_FALSE (processor.getSmartPanelOpenFlag());
    EXPECT_TRUE (e->smartOpsButton.isEnabled());
}

//==============================================================================
class EditorGroupChanges : public EditorInputTest
{
};

// Band indices 0 and 2 are selected and band 4 is the control that must not move. Changes are
// compared as normalised values, because the group moves by an equal normalised amount and not by
// an equal Q.
TEST_F (EditorGroupChanges, TheShownBandsSliderMovesEverySelectedBandByTheSameAmountClamped)
{
    // Bands 1 and 3 selected; band 3 shown (its dynamics are on).
    for (int b : { 0, 2 })
    {
        processor.set (bandIndex (b, bandActive), 1.0);
        processor.set (bandIndex (b, bandSelected), 1.0);
    }
    processor.set (bandIndex (2, bandDynActive), 1.0);
    // The three starting points serve different checks: 0.95 leaves band 0 so little room that it
    // hits the upper limit, 0.5 lets the dragged band move freely, and 0.3 marks the unselected
    // band.
    processor.set (bandIndex (0, bandQ), processor.param (bandIndex (0, bandQ)).normalisedToValue (0.95f));
    processor.set (bandIndex (2, bandQ), processor.param (bandIndex (2, bandQ)).normalisedToValue (0.5f));
    processor.set (bandIndex (4, bandQ), processor.param (bandIndex (4, bandQ)).normalisedToValue (0.3f));
    processor.flushAll();
    auto e = open();
    tick (*e, 2);
    ASSERT_EQ (e->bandPanelMode, 6); // several bands: band 3's controls show
    ASSERT_EQ (e->primarySelectedBand(), 2);
    auto& q = e->qSliders[2];
    ASSERT_TRUE (q.isVisible());

    const auto centre = q.getLocalBounds().getCentre().toFloat();
    // Screen y grows downwards, so the negative offsets drag upwards and raise the value. Two
    // steps are used so that the group change is also exercised across more than one drag event.
    dragThrough (q, centre, { centre + juce::Point<float> (0.0f, -30.0f), centre + juce::Point<float> (0.0f, -80.0f) });
    processor.flushAll();
    // The drag has to move more than 0.05, the distance from 0.95 to 1.0. With less, band 0 would
    // not reach its limit and the clamping check below would test nothing.
    const float moved = processor.param (bandIndex (2, bandQ)).getNormalisedValue() - 0.5f;
    ASSERT_GT (moved, 0.05f);
    EXPECT_FLOAT_EQ (processor.param (bandIndex (0, bandQ)).getNormalisedValue(), 1.0f); // clamped
    EXPECT_FLOAT_EQ (processor.param (bandIndex (4, bandQ)).getNormalisedValue(), 0.3f); // not selected

    // A change with no drag start (a typed value) moves the others from where they are now, not
    // from the starts of the last drag.
    tick (*e, 2);
    // Band 0 now stands at 1.0, so lowering the shown band by 0.2 must give 0.8. Counting from the
    // drag's start instead would give 0.95 + (moved + 0.5 - 0.2 - 0.5), that is 0.75 + moved,
    // which differs because moved is above 0.05.
    const float first = processor.param (bandIndex (0, bandQ)).getNormalisedValue();
    const float shown = processor.param (bandIndex (2, bandQ)).getNormalisedValue();
    // The slider works in normalised values, so the number set here can be compared directly with
    // the parameter's normalised value. No mouse event comes first, so this change has no drag
    // start of its own.
    q.setValue (shown - 0.2f, juce::sendNotificationSync);
    processor.flushAll();
    EXPECT_NEAR (processor.param (bandIndex (2, bandQ)).getNormalisedValue(), shown - 0.2f, 1.0e-3f);
    EXPECT_NEAR (processor.param (bandIndex (0, bandQ)).getNormalisedValue(), first - 0.2f, 1.0e-3f);
    EXPECT_FLOAT_EQ (processor.param (bandIndex (4, bandQ)).getNormalisedValue(), 0.3f);
}

TEST_F (EditorGroupChanges, SingleSlidersWriteTheirOwnParameter)
{
    auto e = open();
    const std::pair<BetterSlider*, std::int32_t> singles[] = { { &e->hpFreqSlider, hpFreq }, { &e->dryMixSlider, dryMix },
                                                              { &e->outGainSlider, outputGain } };
    // None of these belong to a band, so each must write one parameter only, whatever bands are
    // selected.
    for (auto [s, index] : singles)
    {
        const auto before = positions();
        s->setValue (0.25, juce::sendNotificationSync);
        const auto changed = changedSince (before);
        // An assertion rather than an expectation, because the next line dereferences begin(),
        // which is not allowed on an empty map.
        ASSERT_EQ (changed.size(), 1u) << index;
        EXPECT_EQ (changed.begin()->first, index);
        EXPECT_FLOAT_EQ (processor.param (index).getNormalisedValue(), 0.25f);
    }
}

//==============================================================================
struct WheelCase
{
    const char* name;
    // Band indices from 0, so { 0, 2 } means bands 1 and 3 in the row names. An empty selected
    // list leaves the wide band shown.
    std::vector<int> active, selected;
    float deltaY;
    // reversed marks an event whose direction the system has flipped, smooth one from a trackpad,
    // and inStrip chooses whether the pointer is over the band strip or above it.
    bool reversed, smooth, inStrip;
    std::vector<int> expectedSelection;
};

class EditorWheel : public EditorInputTest
{
};

// The steps skip inactive bands and are not symmetric at the ends. Upwards, the last active band
// keeps its selection; downwards, leaving band 1 clears the selection and shows the wide band, and
// a further step down changes nothing.
TEST_F (EditorWheel, TheWheelStepsThroughTheActiveBands)
{
    // Only a positive deltaY counts as up, once reversal is taken into account. That is why the
    // horizontal-only row, with a deltaY of 0, goes down from band index 2 to 0, and why the
    // reversed row with -1 goes up from 2 to 4.
    const WheelCase cases[] = {
        { "up with the wide band shown selects the first active band", { 1, 3 }, {}, 1.0f, false, false, true, { 1 } },
        { "up from a band selects the next active one", { 0, 2, 4 }, { 0 }, 1.0f, false, false, true, { 2 } },
        { "reversed down is up", { 0, 2, 4 }, { 2 }, -1.0f, true, false, true, { 4 } },
        { "up from the last active band keeps it", { 0, 2 }, { 2 }, 1.0f, false, false, true, { 2 } },
        { "up with only one active band does nothing", { 2 }, { 2 }, 1.0f, false, false, true, { 2 } },
        { "down from band 1 deselects every band", { 0, 2 }, { 0 }, -1.0f, false, false, true, {} },
        { "down from a band selects the active one below", { 0, 3, 5 }, { 5 }, -1.0f, false, false, true, { 3 } },
        { "a horizontal-only event steps down", { 0, 2 }, { 2 }, 0.0f, false, false, true, { 0 } },
        { "down with the wide band shown does nothing", { 0, 2 }, {}, -1.0f, false, false, true, {} },
        { "a trackpad's smooth event does nothing", { 0, 2, 4 }, { 0 }, 1.0f, false, true, true, { 0 } },
        { "outside the band strip nothing happens", { 0, 2, 4 }, { 0 }, 1.0f, false, false, false, { 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int b = 0; b < numBands; ++b)
        {
            const auto has = [b] (const std::vector<int>& v) { return std::find (v.begin(), v.end(), b) != v.end(); };
            processor.set (bandIndex (b, bandActive), has (c.active) ? 1.0 : 0.0);
            processor.set (bandIndex (b, bandSelected), has (c.selected) ? 1.0 : 0.0);
            processor.set (bandIndex (b, bandDynActive), 0.0);
        }
        auto e = open();
        tick (*e, 2);
        auto& box = e->controlsContainer;
        // Inside the strip, y is counted from the container's bottom: 250 scaled units up, then 95
        // down. The other point, 60 below the container's top, lies outside. The factor is 1, so
        // the test assumes an editor opened at that scale.
        const int y = c.inStrip ? box.getHeight() - layout::scaled (250.0f, 1.0f) + 95 : 60;
        const auto at = e->getLocalPoint (&box, juce::Point<int> (40, y)).toFloat();
        // The two flags are passed as smooth, then reversed, the opposite order to the fields of
        // WheelCase. Both are bools, so a swap would compile without complaint.
        auto w = wheel (c.deltaY, c.smooth, c.reversed);
        // The event goes straight to the editor's handler, so its position must be in the editor's
        // coordinates, which is why the point was converted from the container above.
        e->mouseWheelMove (mouseEvent (*e, at), w);
        processor.flushAll();
        std::vector<int> selection;
        for (int b = 0; b < numBands; ++b)
            if (processor.param (bandIndex (b, bandSelected)).getBoolValue())
                selection.push_back (b);
        // The selection is collected in rising band order, so an expected list with more than one
        // band has to be written in that order too. Comparing the full list also catches a band
        // that should have been deselected.
        EXPECT_EQ (selection, c.expectedSelection);
    }
}

// Tests both edges of the sensitive area: two pixels above it nothing may change, and on its last
// pixel row everything is deselected, the filters included. The second scale shows that the edges
// follow the editor's size.
TEST_F (EditorWheel, AClickOnTheBandStripDeselectsEverything)
{
    selectBands ({ 1, 3 });
    processor.set (hpSelected, 1.0);
    processor.set (lpSelected, 1.0);
    for (float s : { 1.0f, 1.25f })
    {
        setScale (s);
        auto e = open();
        tick (*e, 2);
        // Above the strip: nothing.
        const int top = e->getHeight() - layout::scaled (250.0f, s);
        auto before = positions();
        e->mouseDown (mouseEvent (*e, { 30.0f, (float) top - 2.0f }, leftButton()));
        e->mouseUp (mouseEvent (*e, { 30.0f, (float) top - 2.0f }, {}));
        EXPECT_TRUE (changedSince (before).empty()) << s;

        before = positions();
        // The last row inside the strip: its height is 90 scaled units, so at scale 1 this is 89
        // pixels below the top edge.
        const float y = (float) (top + layout::scaled (90.0f, s) - 1);
        e->mouseDown (mouseEvent (*e, { 30.0f, y }, leftButton()));
        e->mouseUp (mouseEvent (*e, { 30.0f, y }, {}));
        const auto changed = changedSince (before);
        EXPECT_EQ (changed, (Changes { { bandIndex (1, bandSelected), 0.0 }, { bandIndex (3, bandSelected), 0.0 },
                                       { hpSelected, 0.0 }, { lpSelected, 0.0 } }))
            << s << " " << describe (changed);
        // The click has just cleared these, so they are selected again for the next scale. Without
        // that the second pass would find nothing to deselect, and its expected changes would not
        // appear.
        selectBands ({ 1, 3 });
        processor.set (hpSelected, 1.0);
        processor.set (lpSelected, 1.0);
    }
}

//==============================================================================
class EditorSolo : public EditorInputTest
{
};

// Two ways to solo are kept apart here: one held by keys, which ends when they are released, and
// one switched by the button, which key presses must not end. soloHeldByKeys tells them apart.
TEST_F (EditorSolo, CmdShiftSolosWhileHeldAndTheButtonsSoloStays)
{
    threeActiveBands (processor);
    selectBands ({ 1 });
    auto e = open();
    tick (*e, 2);
    // JUCE's command modifier is Cmd on macOS and Ctrl on other platforms, so the same test covers
    // both.
    const juce::ModifierKeys cmdShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    e->modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::commandModifier));
    EXPECT_FALSE (e->bandSoloOn); // Cmd alone
    e->modifierKeysChanged (cmdShift);
    EXPECT_TRUE (e->bandSoloOn);
    EXPECT_TRUE (e->soloHeldByKeys);
    // While solo is on, only the soloed band's own switch stays usable. Band index 1 is the
    // selected one, so it is the one being soloed.
    for (int b = 0; b < numBands; ++b)
        EXPECT_EQ (e->bandActiveButtons[(size_t) b].isEnabled(), b == 1) << b;
    // Letting go of one key is not enough to end the solo: both keys start it, but it lasts until
    // neither is held.
    e->modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (e->bandSoloOn); // Shift still held
    e->modifierKeysChanged ({});
    EXPECT_FALSE (e->bandSoloOn);
    for (auto& b : e->bandActiveButtons)
        EXPECT_TRUE (b.isEnabled());

    clickWith (e->soloButton);
    EXPECT_TRUE (e->bandSoloOn);
    // Pressing and releasing the keys over a solo that the button started must neither take it
    // over nor end it on release.
    e->modifierKeysChanged (cmdShift);
    e->modifierKeysChanged ({});
    EXPECT_TRUE (e->bandSoloOn) << "the button's solo ends only with the button";
    clickWith (e->soloButton);
    EXPECT_FALSE (e->bandSoloOn);

    // Pro Tools keeps the keys.
    e->hostIsProTools = true;
    // The button's solo was switched off just above, so the state is known to be off here and a
    // true value could only come from these keys.
    e->modifierKeysChanged (cmdShift);
    EXPECT_FALSE (e->bandSoloOn);
}
//==============================================================================
// One notch of a real wheel, sent through the editor's window as the desktop sends it, over every
// control that takes the wheel, with the product's skins. JUCE hands a notch over a bar slider's
// text box to the slider twice (passed on by the box, and heard as a listener of it).
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
// The expected steps for the product's own controls do not depend on this size, as oneNotchUp
// never reads it. It only affects the result for the settings bars, where a twin slider receives
// the same event.
constexpr float kNotch = 50.0f / 256.0f; // what X gives for one notch

// The states that setUpPanel can produce. They matter because the same slider may be drawn as a
// bar or as a knob depending on the panel, and the wheel has to behave alike in both.
enum class Panel
{
    ownSidechain, // band 1 shown with its own sidechain: Q and FREQ drawn as bars
    plainBand,    // band 1 shown without dynamics: Q and FREQ as knobs
    wideBand      // nothing selected: the wide band's controls
};

// control is looked up in the open editor once the panel has been set up, and parameter is the one
// that control is expected to move. The band handle is listed with the band's Q, as the wheel over
// it changes that.
struct NotchCase
{
    const char* name;
    Panel panel;
    std::function<juce::Component& (VantrelTirnelXEAudioProcessorEditor&)> control;
    std::int32_t parameter;
    bool onTextBox = false; // a knob's text box rather than the knob
};

class EditorWheelThroughTheWindow : public EditorInputTest
{
protected:
    void setUpPanel (Panel panel)
    {
        // At most band 0 is active and selected, so no group change can add writes to the undo
        // step under test.
        for (int b = 0; b < numBands; ++b)
        {
            processor.set (bandIndex (b, bandActive), b == 0 ? 1.0 : 0.0);
            processor.set (bandIndex (b, bandSelected), b == 0 && panel != Panel::wideBand ? 1.0 : 0.0);
            processor.set (bandIndex (b, bandDynActive), b == 0 && panel == Panel::ownSidechain ? 1.0 : 0.0);
        }
        // Written for every panel, so that no case depends on what the previous one left.
        processor.set (bandIndex (0, bandDynSplit), 1.0);
        processor.set (bandIndex (0, bandSCType), 0.0);
        processor.set (wideDynActive, 1.0);
    }

    // Where one notch up takes the parameter from start, by the rules of each kind of control.
    static float oneNotchUp (juce::Component& c, const Parameter& p, float start, bool ctrlHeld)
    {
        // A choice box counts its items downwards as the wheel goes up: from item 2 one notch
        // gives item 1. Rounding first removes any conversion error, so the step starts on a whole
        // item.
        if (dynamic_cast<ComboSlider*> (&c) != nullptr)
            return p.valueToNormalised (std::round (p.normalisedToValue (start)) - 1.0); // up: the item before
        // The display adds its own wheel step without snapping or limiting, so the start must
        // leave room for a full step.
        if (auto* display = dynamic_cast<TirnelDisplay*> (&c))
            return start + display->wheelStep;
        // Casting to a reference throws std::bad_cast if the control is none of the kinds handled
        // here, so a new kind needs its own branch above.
        auto& s = dynamic_cast<BetterSlider&> (c);
        const auto snaps = p.getSnapValues();
        // Ctrl reverses the slider's own mode, so snapping applies when exactly one of ctrlHeld
        // and incrementFlag is true. A parameter without snap values falls through to the plain
        // step in either mode.
        if (ctrlHeld != s.incrementFlag && snaps != nullptr && ! snaps->empty())
        {
            // 2.0 lies above any normalised value, so the first snap point above the start
            // replaces it. With normalised snap points at 0.25, 0.5 and 0.75, a start of 0.5 gives
            // 0.75, as the start itself does not count. If no point lies above, 2.0 is returned
            // and the comparison fails.
            float next = 2.0f;
            for (double v : *snaps)
                if (const float at = p.valueToNormalised (v); at > start)
                    next = std::min (next, at);
            return next;
        }
        // An interval set on the slider takes precedence over its general wheel step. The result
        // is limited to the slider's range: from 0.99 with a step of 0.02 in a range of 0 to 1,
        // the answer is 1.0.
        const double step = s.getInterval() > 0.0 ? s.getInterval() : s.wheelStep;
        return (float) juce::jlimit (s.getMinimum(), s.getMaximum(), (double) start + step);
    }

    static juce::Point<float> pointOver (Editor& e, juce::Component& c, bool onTextBox)
    {
        // A label's bounds are in the coordinates of its parent, here c, so the same conversion to
        // the editor works for both choices. If c has no label child, the centre of the whole
        // control is used.
        auto area = c.getLocalBounds();
        if (onTextBox)
            for (auto* child : c.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    area = label->getBounds();
        return e.getLocalPoint (&c, area.getCentre()).toFloat();
    }

    void notch (Editor& e, juce::Point<float> at, int modifiers)
    {
        // The modifiers are global state in JUCE, which the events created from the window read.
        // They are set just for this one event and cleared straight after, or later clicks and
        // notches would seem to be made with Ctrl held.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
        // The position is in the editor's coordinates, which are also the window's, because the
        // tests put the editor itself on the desktop. Going through the peer lets JUCE find the
        // control under the pointer, so a double delivery would show.
        e.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(),
                                       wheel (kNotch));
        juce::ModifierKeys::currentModifiers = {};
        pumpMessagesQueuedSoFar(); // the choice boxes tell of their change asynchronously
        processor.flushAll();
    }
};

// Each use gives a lambda without captures that returns the member as a plain Component, so
// sliders, combos and band handles fit the same table. It is undefined again after the one test
// that needs it.
#define CONTROL(member) [] (VantrelTirnelXEAudioProcessorEditor & e) -> juce::Component& { return e.member; }

// Each control is tried with and without Ctrl. The value must match oneNotchUp, and a single undo
// must restore both the value and the previous undo text, which together catch a notch handled
// twice and one recorded as two steps.
TEST_F (EditorWheelThroughTheWindow, OneNotchIsOneStepAndOneUndoStepOverEveryControl)
{
    const NotchCase cases[] = {
        { "band Q as a bar", Panel::ownSidechain, CONTROL (qSliders[0]), bandIndex (0, bandQ) },
        { "band FREQ as a bar", Panel::ownSidechain, CONTROL (freqSliders[0]), bandIndex (0, bandFreq) },
        { "SC Q", Panel::ownSidechain, CONTROL (scQSliders[0]), bandIndex (0, bandSCQ) },
        { "SC FREQ", Panel::ownSidechain, CONTROL (scFreqSliders[0]), bandIndex (0, bandSCFreq) },
        { "ATTACK", Panel::ownSidechain, CONTROL (attackSliders[0]), bandIndex (0, bandDynAttack) },
        { "RELEASE", Panel::ownSidechain, CONTROL (releaseSliders[0]), bandIndex (0, bandDynRelease) },
        { "band GAIN (meter knob)", Panel::ownSidechain, CONTROL (gainSliders[0]), bandIndex (0, bandGain) },
        { "THRESHOLD (text knob)", Panel::ownSidechain, CONTROL (thresholdSliders[0]), bandIndex (0, bandDynThreshold) },
        { "RATIO", Panel::ownSidechain, CONTROL (ratioSliders[0]), bandIndex (0, bandDynRatio) },
        { "a band handle on the display", Panel::ownSidechain, CONTROL (display.getHandle (0)), bandIndex (0, bandQ) },
        { "band Q as a knob", Panel::plainBand, CONTROL (qSliders[0]), bandIndex (0, bandQ) },
        { "band Q's text box", Panel::plainBand, CONTROL (qSliders[0]), bandIndex (0, bandQ), true },
        { "wide GAIN", Panel::wideBand, CONTROL (gainSliderW), wideGain },
        { "wide THRESHOLD", Panel::wideBand, CONTROL (thresholdSliderW), wideDynThreshold },
        { "wide RATIO", Panel::wideBand, CONTROL (ratioSliderW), wideDynRatio },
        { "wide ATTACK", Panel::wideBand, CONTROL (attackSliderW), wideDynAttack },
        { "wide RELEASE", Panel::wideBand, CONTROL (releaseSliderW), wideDynRelease },
        { "HP FREQ", Panel::wideBand, CONTROL (hpFreqSlider), hpFreq },
        { "LP FREQ", Panel::wideBand, CONTROL (lpFreqSlider), lpFreq },
        { "DRY MIX", Panel::wideBand, CONTROL (dryMixSlider), dryMix },
        { "DRY MIX's text box", Panel::wideBand, CONTROL (dryMixSlider), dryMix, true },
        { "OUT GAIN", Panel::wideBand, CONTROL (outGainSlider), outputGain },
        { "HP SLOPE", Panel::wideBand, CONTROL (hpSlopeSlider), hpType },
        { "LP SLOPE", Panel::wideBand, CONTROL (lpSlopeSlider), lpType },
        { "channels", Panel::wideBand, CONTROL (channelsCombo), channels },
        { "sidechain mode", Panel::wideBand, CONTROL (sidechainModeCombo), sidechainMode },
    };
    processor.set (hpActive, 1.0);
    processor.set (lpActive, 1.0);
    auto e = open();
    // The notches enter through the editor's peer, which exists only once the component is on the
    // desktop.
    e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getPeer() != nullptr && e->isShowing(); }, 15000));
    auto& sm = processor.getStateManager();
    for (const auto& c : cases)
        for (int modifiers : { 0, ctrl })
        {
            SCOPED_TRACE (juce::String (c.name) + (modifiers != 0 ? " with Ctrl" : ""));
            setUpPanel (c.panel);
            auto& p = processor.param (c.parameter);
            // Half way up the control's range (the second item of a choice box).
            const bool choice = p.getNumSteps() > 2 && p.getMaximum() < 20.0;
            // The midpoint is taken between the parameter's limits: limits at normalised 0.1 and
            // 0.7 give a start of 0.4. Starting away from both ends leaves room for the step.
            processor.set (c.parameter, choice ? 2.0 : p.normalisedToValue (0.5f * (p.valueToNormalised (p.getLimitedMinimum())
                                                                                    + p.valueToNormalised (p.getLimitedMaximum()))));
            tick (*e, 3);
            auto& control = c.control (*e);
            ASSERT_TRUE (control.isShowing());
            // A band handle does not take the wheel itself; the display does, and oneNotchUp has
            // no branch for a handle. The pointer is still placed over the handle, so the event
            // takes its real route.
            juce::Component& taker = dynamic_cast<BandHandle*> (&control) != nullptr ? (juce::Component&) e->display : control;
            const float start = p.getNormalisedValue();
            const float expected = oneNotchUp (taker, p, start, modifiers != 0);
            // Guards against an empty test: if the expected value equalled the start, a notch that
            // did nothing at all would pass.
            ASSERT_NE (expected, start);
            {
                // As if a second had passed: changes close together (a choice box's, the display's)
                // would join the previous case's undo step.
                const juce::ScopedLock lock (sm.getLock());
                // The history is empty until something has been recorded, so there may be no
                // newest step to age. The lock is held because the step's time is changed directly
                // in the state manager's history.
                if (sm.history.canUndo())
                    sm.history.newest().timeStamp -= UndoHistory::touchWindowMs + 1;
            }
            // Read after the set-up and the ticks, just before the notch. If the notch added
            // exactly one step, undoing it must bring this same text back.
            const auto undoBefore = sm.getUndoText();

            notch (*e, pointOver (*e, control, c.onTextBox), modifiers);
            EXPECT_NEAR (p.getNormalisedValue(), expected, 1.0e-5f) << "from " << start;

            ASSERT_TRUE (sm.undo());
            processor.flushAll();
            // With two undo steps for one notch, a single undo would leave the value part of the
            // way and miss the start.
            EXPECT_NEAR (p.getNormalisedValue(), start, 1.0e-6f) << "one undo";
            EXPECT_EQ (sm.getUndoText(), undoBefore);
        }
    e->removeFromDesktop();
}
#undef CONTROL

// The smart-operations panel's knobs (their own skin) and the settings window's bars (JUCE's own
// sliders, in the settings window's own window): one notch, one step.
TEST_F (EditorWheelThroughTheWindow, OneNotchIsOneStepOverThePanelsKnobsAndTheSettingsBars)
{
    auto e = open();
    e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getPeer() != nullptr && e->isShowing(); }, 15000));
    clickWith (e->smartOpsButton);
    ASSERT_TRUE (e->smartPanel.isVisible());
    // Every knob is tried over its body and over its text box, because the box passes the wheel on
    // to the knob and the step must still be made just once.
    for (auto* knob : { &e->smartPanel.fromSlider, &e->smartPanel.toSlider, &e->smartPanel.amountSlider })
        for (bool onTextBox : { false, true })
            for (int modifiers : { 0, ctrl })
            {
                SCOPED_TRACE (knob->getName() + (onTextBox ? " text box" : "") + (modifiers != 0 ? " with Ctrl" : ""));
                knob->setVisible (true); // shown by the operation chosen; its wheel does not depend on that
                // The middle of the knob's own range, so one step up is not cut off by the upper
                // limit. It is set again for each combination, which keeps the steps from adding
                // up.
                knob->setValue (0.5 * (knob->getMinimum() + knob->getMaximum()), juce::sendNotificationSync);
                const float start = (float) knob->getValue();
                const float expected = oneNotchUp (*knob, *knob->parameter, start, modifiers != 0);
                notch (*e, pointOver (*e, *knob, onTextBox), modifiers);
                EXPECT_NEAR (knob->getValue(), expected, 1.0e-5f) << "from " << start;
            }
    // The panel is closed first, as it disables other controls of the editor while it is open.
    clickWith (e->smartPanel.cancelButton);

    clickWith (e->settingsButton);
    auto* settings = dynamic_cast<SettingsOverlay*> (e->getDialogOverlay());
    ASSERT_NE (settings, nullptr);
    // The settings live in a window of their own with a separate peer, so the notch must go to
    // that one and not to the editor's.
    auto& window = *settings->getTopLevelComponent();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }, 15000));
    for (auto [page, bar] : { std::pair<int, juce::Slider*> { 0, &settings->dragSensitivitySlider },
                              std::pair<int, juce::Slider*> { 1, &settings->framerateSlider } })
    {
        SCOPED_TRACE (page);
        // The two bars are on different pages, and a control can receive the wheel only while its
        // page is showing.
        settings->showPage (page);
        bar->setValue (50.0, juce::dontSendNotification);
        // One step of JUCE's own: one delivery to a slider alike.
        juce::Slider twin (bar->getSliderStyle(), bar->getTextBoxPosition());
        // The twin copies the bar's style, range and interval and starts from the same 50. It gets
        // the event by one direct call, so its value is what a single delivery gives; if the bar
        // heard the notch twice it would end up further away.
        twin.setRange (bar->getRange(), bar->getInterval());
        twin.setValue (50.0, juce::dontSendNotification);
        twin.mouseWheelMove (mouseEvent (twin, { 1.0f, 1.0f }), wheel (kNotch));
        // Makes sure that the event really moves a slider like this one; otherwise two unmoved
        // values would compare as equal.
        ASSERT_NE (twin.getValue(), 50.0);
        juce::ModifierKeys::currentModifiers = {};
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                            window.getLocalPoint (bar, bar->getLocalBounds().getCentre()).toFloat(),
                                            juce::Time::currentTimeMillis(), wheel (kNotch));
        EXPECT_EQ (bar->getValue(), twin.getValue());
    }
    e->closeCurrentOverlay();
    e->removeFromDesktop();
}

} // namespace
} // namespace tirnel_editor_input_tests
} // namespace vantrel::test

namespace vantrel::test
{
namespace tirnel_editor_input_tests
{
namespace
{
// Outside AAX the settings have no AAX page: the warning's action, and a click on every banner the
// product raises outside AAX, open no page without a tab or controls, and no later window inherits
// a page this host lacks (an AAX instance of the process may have left one as the last).
TEST_F (EditorClicks, BannerActionsOutsideAaxOpenOnlyAPageTheHostHas)
{
    auto e = open();
    e->getOverlayHost().modalDialogs = false;
    e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e->setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getPeer() != nullptr && e->isShowing(); }, 15000));

    // Does nothing when no settings window is open, so a caller that requires one has to check for
    // it first. An ASSERT inside leaves only this lambda, and the test carries on after the call.
    const auto expectAPageTheHostHas = [&] (const juce::String& where) {
        auto* settings = dynamic_cast<SettingsOverlay*> (e->getDialogOverlay());
        if (settings == nullptr)
            return;
        ASSERT_EQ (settings->pageArea.getNumChildComponents(), 1) << where;
        const auto* page = settings->pageArea.getChildComponent (0);
        // The index comes from the distance between the shown page and the start of the pages
        // array, so the child must be an element of that array. The range check below comes before
        // the index is used.
        const int index = (int) (page - settings->pages.data());
        ASSERT_TRUE (index >= 0 && index < 8) << where;
        const auto& tab = settings->pageTabs[(size_t) index];
        EXPECT_TRUE (tab.isVisible() && ! tab.getBounds().isEmpty() && tab.getToggleState()) << where << " page " << index;
        const auto children = page->getChildren();
        EXPECT_TRUE (std::any_of (children.begin(), children.end(),
                                  [] (auto* c) { return c->isVisible() && ! c->getBounds().isEmpty(); }))
            << where << " page " << index << " has no laid-out control";
        // lastPage is static and outlives the window, so a page this host lacks must not remain
        // there for the next settings window to open.
        EXPECT_TRUE (settings->hasPage (SettingsOverlay::lastPage)) << where;
        for (int i = 0; i < 8; ++i)
            if (! settings->hasPage (i))
            {
                EXPECT_FALSE (settings->pageTabs[(size_t) i].isVisible()) << where << " tab " << i;
            }
    };

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        e->setUIScale (scale);
        // Stands in for an AAX instance in the same process that left its page as the last one. It
        // is set again on every pass, because opening the settings replaces it.
        SettingsOverlay::lastPage = 3;
        e->actionListenerCallback ("Data_GUI_WarningPopup");
        ASSERT_NE (dynamic_cast<SettingsOverlay*> (e->getDialogOverlay()), nullptr);
        expectAPageTheHostHas ("the warning's action at " + juce::String (scale));
        EXPECT_NE (SettingsOverlay::lastPage, 3);
        // The picture is only saved for looking at; nothing is compared with it. The scale is part
        // of the name, so the three passes do not overwrite one another.
        saveArtefactPng (snapshot (*e->getDialog()), "warning-action-settings-" + juce::String (scale) + ".png");
        e->getOverlayHost().closeDialog();
    }
    e->setUIScale (1.0f);

    // Every banner of a failure that stands, clicked on its strip through the window: an action
    // that helps, or none (the click then closes it). The processor's other memory notices take
    // the same road as the operation's.
    auto& learn = processor.getLearnController();
    // Each entry raises its banner through the call that reports the failure, so the text and the
    // action attached to it are the product's own. The lambdas refer to the learn controller and
    // the editor, which both have to outlive the list.
    const std::vector<std::pair<juce::String, std::function<void()>>> banners {
        { "operation short of memory", [&] { learn.operationFailed (juce::Result::fail ("out of memory")); } },
        { "operation without a thread", [&] { learn.operationFailed (juce::Result::fail ("no thread")); } },
        { "ticks ended", [&] { e->ticksEndedShortOfMemory(); } },
    };
    for (const auto& [name, raise] : banners)
    {
        SCOPED_TRACE (name);
        SettingsOverlay::lastPage = 3;
        raise();
        tick (*e, 3);
        // The cast also checks that the ticks have brought up a banner and not some other overlay.
        auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
        ASSERT_NE (banner, nullptr);
        pressAndReleaseThroughPeer (*banner, { (float) banner->getWidth() * 0.3f, (float) banner->getHeight() * 0.5f });
        pumpMessagesQueuedSoFar();
        // Both outcomes are accepted: the click opens a dialog, which must then show a page the
        // host has, or the banner has no action and must be gone.
        if (e->getDialogOverlay() != nullptr)
            expectAPageTheHostHas (name);
        else
            EXPECT_EQ (e->getCurrentOverlay(), nullptr) << "a click on a banner without an action closes it";
        // Whatever the click left open is closed here, so that the next banner is not hidden
        // behind it or mistaken for it.
        e->getOverlayHost().closeDialog();
        e->closeCurrentOverlay();
    }
    e->removeFromDesktop();
}
} // namespace
} // namespace tirnel_editor_input_tests
} // namespace vantrel::test
