// Undo and redo through the state manager: the texts of every entry kind, the ring's limit, the
// merge and touch timing with a fake clock, redo after undo, and undo across preset changes.
#include "framework/processor/StateManager.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include <gtest/gtest.h>

namespace vantrel
{
namespace
{
namespace TP = test::TestParams;
} // namespace

// Checks the texts StateManager offers for undo and redo and the values it puts back. Many tests
// record changes through recordParameterChange and move the fake clock in between, which decides
// whether a change joins the newest history entry or starts another, then walk back and forth with
// undo and redo. Others push entries straight into sm->history and change the ParamManager by
// hand, as the recorded operation would. Members are built in declaration order, so the clock
// exists before the manager and outlives it.
class StateManagerUndoTests : public test::AppDataTest
{
protected:
    test::FakeClock clock;
    std::unique_ptr<StateManager> sm = test::createTestStateManager();
    ParamManager& pm() { return *sm->paramManager; }
    Parameter& param (std::int32_t i) { return sm->getParameter (i); }
    float pos (std::int32_t i) { return param (i).getNormalisedValue(); }
    float posOf (std::int32_t i, double value) { return param (i).valueToNormalised (value); }
    // Counts the steps by undoing until undo() returns false, so the manager is left at its oldest
    // reachable state.
    int undoAll()
    {
        int n = 0;
        while (sm->undo())
            ++n;
        return n;
    }
};

TEST_F (StateManagerUndoTests, TextsOfEveryKind)
{
    // A presetSelection entry holds just an index, so its text takes the name from the slot; slot
    // 1 is named here for the case with presetIndex 1.
    pm().presetSlots[1].name = "Bright";
    struct Case
    {
        const char* expected;
        HistoryEntry entry;
    };
    const auto make = [] (HistoryEntryKind kind, auto&& fill) {
        HistoryEntry e;
        e.kind = kind;
        fill (e);
        return e;
    };
    using K = HistoryEntryKind;
    // Positions are normalised: 0.5 reads as 0.0 dB for gain and as 2.0 :1 for ratio. The
    // two-parameter case lists mode first, yet the text starts with gain, because the positions
    // are kept in index order. A default entry gives an empty text.
    const Case cases[] = {
        { "Change \"Gain\" parameter value back to 0.0 dB",
          make (K::parameterValue, [] (HistoryEntry& e) { e.parameterIndex = TP::gain; e.position = 0.5f; }) },
        { "Change \"Mode\" parameter value back to Insane",
          make (K::parameterValue, [] (HistoryEntry& e) { e.parameterIndex = TP::mode; e.position = 1.0f; }) },
        { "Change \"Ratio\" parameter value back to 2.0 :1",
          make (K::parameterValue, [] (HistoryEntry& e) { e.parameterIndex = TP::ratio; e.position = 0.5f; }) },
        { "Change the current preset back to \"Bright\"",
          make (K::presetSelection, [] (HistoryEntry& e) { e.presetIndex = 1; }) },
        { "Restore \"Gentle\" preset values", make (K::wholeState, [] (HistoryEntry& e) { e.name = "Gentle"; }) },
        { "Restore A/B back to A", make (K::abSelection, [] (HistoryEntry& e) { e.abIndex = 0; }) },
        { "Restore A/B back to B", make (K::abSelection, [] (HistoryEntry& e) { e.abIndex = 1; }) },
        { "Revert A>B to initial state", make (K::copyAToB, [] (HistoryEntry& e) { e.linked = 1; }) },
        { "Restore overwritten values by copy A>B operation", make (K::copyAToB, [] (HistoryEntry& e) { e.linked = 0; }) },
        { "Revert B>A to initial state", make (K::copyBToA, [] (HistoryEntry& e) { e.linked = 1; }) },
        { "Restore overwritten values by copy B>A operation", make (K::copyBToA, [] (HistoryEntry& e) { e.linked = 0; }) },
        { "Restore the preset name back to \"Old name\"", make (K::presetName, [] (HistoryEntry& e) { e.name = "Old name"; }) },
        { "Change \"Gain\" to 0.0 dB and \"Mode\" to Eco",
          make (K::parameterValues, [] (HistoryEntry& e) { e.positions = { { TP::mode, 0.0f }, { TP::gain, 0.5f } }; }) },
        { "", HistoryEntry() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sm->getUndoRedoText (c.entry), juce::String (c.expected));
}

TEST_F (StateManagerUndoTests, MergedTextNamesAtMostSixParameters)
{
    // The marker appears from six parameters on, so with n = 6 all six are named and " <...>"
    // still follows; with n = 8 the last two are left out.
    for (int n : { 5, 6, 8 })
    {
        HistoryEntry e;
        e.kind = HistoryEntryKind::parameterValues;
        for (int i = 0; i < n; ++i)
            e.positions[i] = 0.0f;
        const auto text = sm->getUndoRedoText (e);
        EXPECT_EQ (text.endsWith (" <...>"), n >= 6) << n;
        // Each name stands between two quotes, so k names split the text into 2k + 1 tokens and
        // the integer division gives k: 13 tokens for six names.
        EXPECT_EQ (juce::StringArray::fromTokens (text, "\"", "").size() / 2, juce::jmin (n, 6)) << text;
    }
}

TEST_F (StateManagerUndoTests, FastChangesOfThreeParametersAreOneStep)
{
    // The starting positions are kept because a merged entry must lead back to them, whatever
    // happened in between.
    const float g = pos (TP::gain), f = pos (TP::frequency), a = pos (TP::attack);
    sm->recordParameterChange (TP::gain, 0.9f);
    clock.advance (20);
    sm->recordParameterChange (TP::frequency, 0.9f);
    clock.advance (20);
    sm->recordParameterChange (TP::attack, 0.9f);
    clock.advance (20);
    // The whole series lasts 60 ms, longer than the 50 ms merge window, but each change comes 20
    // ms after the one before and that gap is what counts. Gain is already in the entry, so its
    // first position stays and the text says 0.0 dB, not the value for 0.9.
    sm->recordParameterChange (TP::gain, 0.1f);

    EXPECT_EQ (sm->getUndoText(), "Change \"Gain\" to 0.0 dB and \"Frequency\" to " + param (TP::frequency).getTextForNormalised (f)
                                      + " Hz and \"Attack\" to 10 ms");
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pos (TP::gain), g);
    EXPECT_EQ (pos (TP::frequency), f);
    EXPECT_EQ (pos (TP::attack), a);
    EXPECT_FALSE (sm->undo());

    ASSERT_TRUE (sm->redo());
    // Redo returns to where the series ended: gain at 0.1, not at the 0.9 it passed through.
    EXPECT_FLOAT_EQ (pos (TP::gain), 0.1f);
    EXPECT_FLOAT_EQ (pos (TP::frequency), 0.9f);
    EXPECT_FLOAT_EQ (pos (TP::attack), 0.9f);
}

TEST_F (StateManagerUndoTests, TouchRuleKeepsSlowSeriesTogether)
{
    const float start = pos (TP::gain);
    // Gaps of 600 ms are far outside the merge window but inside the 1000 ms touch window of a
    // single parameter. Each touch restarts that window, so five changes over 3000 ms remain one
    // entry.
    for (int i = 1; i <= 5; ++i)
    {
        clock.advance (600);
        sm->recordParameterChange (TP::gain, 0.1f * (float) i);
    }
    // A gap of exactly 1000 ms is already outside the touch window, so 0.9 starts a second entry
    // whose undo position is the 0.5 that ended the series.
    clock.advance (1000);
    sm->recordParameterChange (TP::gain, 0.9f);
    ASSERT_TRUE (sm->undo());
    EXPECT_FLOAT_EQ (pos (TP::gain), 0.5f);
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pos (TP::gain), start);
    EXPECT_FALSE (sm->undo());
}

TEST_F (StateManagerUndoTests, AtMost255Steps)
{
    for (int i = 0; i < 300; ++i)
    {
        // 1500 ms exceeds the touch window, so the 300 changes make 300 entries and the oldest 45
        // are lost.
        clock.advance (1500);
        sm->recordParameterChange (TP::gain, (i % 2) == 0 ? 0.25f : 0.75f);
    }
    EXPECT_EQ (undoAll(), 255);
    EXPECT_FALSE (sm->undo());
    int redone = 0;
    while (sm->redo())
        ++redone;
    EXPECT_EQ (redone, 255);
    // The last change has i = 299, which is odd, so redoing everything ends at 0.75.
    EXPECT_FLOAT_EQ (pos (TP::gain), 0.75f);
}

TEST_F (StateManagerUndoTests, RedoAfterUndoAndNewChangeDropsRedo)
{
    sm->recordParameterChange (TP::gain, 0.8f);
    clock.advance (2000);
    sm->recordParameterChange (TP::frequency, 0.2f);
    ASSERT_TRUE (sm->undo());
    // After the undo the entry describes the way forward, so the same wording now names the undone
    // position 0.2.
    EXPECT_EQ (sm->getRedoText(), "Change \"Frequency\" parameter value back to " + param (TP::frequency).getTextForNormalised (0.2f) + " Hz");
    ASSERT_TRUE (sm->redo());
    EXPECT_FLOAT_EQ (pos (TP::frequency), 0.2f);
    EXPECT_FALSE (sm->redo());

    // This leaves the gain entry as the newest, recorded 2000 ms ago. Its time stamp is then moved
    // to the present, or the attack change 10 ms later would fall outside the merge window and be
    // pushed.
    ASSERT_TRUE (sm->undo());
    // A change merged into the newest entry keeps the redo side ...
    sm->history.newest().timeStamp = clock.value();
    clock.advance (10);
    sm->recordParameterChange (TP::attack, 0.3f);
    EXPECT_TRUE (sm->history.canRedo());
    // ... a pushed one drops it.
    clock.advance (5000);
    sm->recordParameterChange (TP::q, 0.3f);
    EXPECT_FALSE (sm->history.canRedo());
    EXPECT_FALSE (sm->redo());
    EXPECT_EQ (sm->getRedoText(), "");
}

TEST_F (StateManagerUndoTests, RecordingOffDisablesUndoAndRedo)
{
    sm->recordParameterChange (TP::gain, 0.8f);
    sm->recordingEnabled = false;
    // A refused undo must leave the entry in place: the value stays at 0.8 here, and the undo
    // succeeds once recording is on again.
    EXPECT_FALSE (sm->undo());
    EXPECT_FLOAT_EQ (pos (TP::gain), 0.8f);
    sm->recordingEnabled = true;
    ASSERT_TRUE (sm->undo());
    sm->recordingEnabled = false;
    EXPECT_FALSE (sm->redo());
}

TEST_F (StateManagerUndoTests, UndoAcrossPresetChange)
{
    const double defaultGain = param (TP::gain).getValue();
    sm->selectPreset (1); // "Bright"
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), 3.5);
    // The entry holds the preset that was left, so the text names "Default" although "Bright" is
    // now current.
    EXPECT_EQ (sm->getUndoText(), "Change the current preset back to \"Default\"");
    clock.advance (2000);
    sm->recordParameterChange (TP::gain, posOf (TP::gain, 6.0));
    EXPECT_TRUE (sm->presetModified.load());

    // A single value goes back through its position (a 32-bit float).
    ASSERT_TRUE (sm->undo());
    EXPECT_NEAR (param (TP::gain).getValue(), 3.5, 1e-5);
    // The second undo crosses the selection itself: the preset index, the exact default gain and
    // the unmodified flag all come back together.
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pm().currentPreset.load(), 0);
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), defaultGain);
    EXPECT_FALSE (sm->presetModified.load());
    EXPECT_EQ (sm->getRedoText(), "Change the current preset back to \"Bright\"");

    ASSERT_TRUE (sm->redo());
    EXPECT_EQ (pm().currentPreset.load(), 1);
    // Gain had already passed through a float position when the selection was undone, so it is
    // compared within a tolerance and not exactly.
    EXPECT_NEAR (param (TP::gain).getValue(), 3.5, 1e-5);
    ASSERT_TRUE (sm->redo());
    EXPECT_NEAR (param (TP::gain).getValue(), 6.0, 1e-5);
}

TEST_F (StateManagerUndoTests, WholeStateEntryRestoresValuesAndName)
{
    pm().presetChosen = true;
    sm->selectPreset (2);
    const auto before = pm().currentValues();
    // The entry must be pushed before the values change, as it holds the state to return to.
    sm->history.pushStateEntry (pm().currentSlot().name, before, pm().currentExtraAttributes);
    param (TP::gain).setValue (true, 9.0);
    param (TP::ratio).setValue (true, 10.0);
    pm().currentSlot().name = "Changed";

    // The pushed entry is still the newest, so the direct setValue calls above added no history of
    // their own.
    EXPECT_EQ (sm->getUndoText(), "Restore \"Gentle\" preset values");
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pm().currentValues(), before);
    EXPECT_EQ (pm().currentSlot().name, "Gentle");
    // No entry was pushed for 9.0, 10.0 or "Changed"; undo itself has to keep the state it
    // replaces, or redo would have nothing to return to.
    ASSERT_TRUE (sm->redo());
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), 9.0);
    EXPECT_EQ (pm().currentSlot().name, "Changed");
}

TEST_F (StateManagerUndoTests, ABEntriesUndoAndRedo)
{
    // Copy A>B while linked, as the A/B copy records it.
    HistoryEntry copy;
    copy.kind = HistoryEntryKind::copyAToB;
    copy.linked = 1;
    sm->history.push (copy);
    // The link is cleared after the push, as the entry's linked = 1 describes the state before the
    // copy; undo sets it again and redo clears it.
    pm().abLinked = false;
    ASSERT_TRUE (sm->undo());
    EXPECT_TRUE (pm().abLinked.load());
    ASSERT_TRUE (sm->redo());
    EXPECT_FALSE (pm().abLinked.load());

    // Unlinked copy A>B with A selected: undo gives B its old values back.
    pm().abRecordB.values[TP::gain] = -5.0;
    copy.linked = 0;
    // B's values are saved before copyFrom overwrites them; taken afterwards, they would equal A's
    // and the -5.0 would be lost.
    copy.values = pm().abRecordB.values;
    sm->history.push (copy);
    pm().abRecordB.copyFrom (pm().abRecordA);
    ASSERT_TRUE (sm->undo());
    EXPECT_DOUBLE_EQ (pm().abRecordB.values[TP::gain], -5.0);

    // Selecting B goes back to A.
    sm->history.pushABEntry (0);
    // The live values are stored while A is still selected, before bSelected changes and B's
    // record replaces them; the undo below is checked against A's record.
    pm().storeCurrentState();
    pm().bSelected = true;
    pm().loadPreset (pm().abRecordB);
    EXPECT_EQ (sm->getUndoText(), "Restore A/B back to A");
    ASSERT_TRUE (sm->undo());
    EXPECT_FALSE (pm().bSelected.load());
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), pm().abRecordA.values[TP::gain]);
    EXPECT_EQ (sm->getRedoText(), "Restore A/B back to B");
    ASSERT_TRUE (sm->redo());
    EXPECT_TRUE (pm().bSelected.load());
    EXPECT_DOUBLE_EQ (param (TP::gain).getValue(), -5.0);
}

TEST_F (StateManagerUndoTests, PresetNameEntryKeepsSlotZeroNameUntilChosen)
{
    HistoryEntry rename;
    rename.kind = HistoryEntryKind::presetName;
    rename.name = "Old";
    sm->history.push (rename);
    // The undo counts as a step and returns true even though the slot keeps its name.
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pm().currentSlot().name, "Default"); // no preset chosen yet

    pm().presetChosen = true;
    sm->history.push (rename);
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pm().currentSlot().name, "Old");
    EXPECT_TRUE (pm().presetListChanged.load());
    // The redo text carries the name the undo replaced, which also shows that the first undo left
    // "Default" alone.
    EXPECT_EQ (sm->getRedoText(), "Restore the preset name back to \"Default\"");
}
} // namespace vantrel
