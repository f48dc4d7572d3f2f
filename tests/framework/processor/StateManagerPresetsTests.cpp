// User presets through the state manager: presets surviving into a later session, navigation,
// creating, storing, renaming, overwriting and reverting the default, deleting with the history
// rewrite, and writes that fail.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/StateManager.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel
{
namespace state_manager_presets_tests
{
namespace
{
namespace TP = test::TestParams;
// Edits travel through normalised float positions, so values come back to float precision.
#define EXPECT_VALUE(actual, expected) EXPECT_NEAR ((actual), (expected), 1e-5 * (1.0 + std::abs (expected)))
constexpr std::int32_t firstUserSlot = 25;

int undoSteps (const StateManager& sm)
{
    const auto& h = sm.history;
    return (h.position.load() - h.oldest.load() + h.size) % h.size;
}
} // namespace

class StateManagerPresetsTests : public test::AppDataTest
{
protected:
    test::FakeClock clock;
    std::unique_ptr<StateManager> sm = test::createTestStateManager();

    ParamManager& pm() { return *sm->paramManager; }
    double value (std::int32_t i) { return sm->getParameter (i).getValue(); }
    // One recorded edit, far enough in time from the previous one to be its own undo step.
    void edit (std::int32_t i, double v)
    {
        clock.advance (2000);
        sm->recordParameterChange (i, sm->getParameter (i).valueToNormalised (v));
    }
    juce::File configFile() const { return appData.makerFolder().getChildFile (test::testConfigFileName); }
    std::unique_ptr<juce::XmlElement> readConfig() const { return juce::parseXML (configFile()); }
    void writeConfig (const juce::String& text)
    {
        appData.makerFolder().createDirectory();
        ASSERT_TRUE (configFile().replaceWithText (text));
    }
    std::int32_t freeSlot() { return pm().findFreeUserPresetSlot (sm->configFileName); }
    void newSession()
    {
        sm.reset();
        sm = test::createTestStateManager();
    }
};

TEST_F (StateManagerPresetsTests, UserPresetsSurviveIntoTheNextSession)
{
    edit (TP::gain, 4.5);
    ASSERT_TRUE (sm->createUserPreset (freeSlot(), "Warm"));
    edit (TP::gain, -6.0);
    edit (TP::ratio, 4.0);
    ASSERT_EQ (freeSlot(), firstUserSlot + 1);
    ASSERT_TRUE (sm->createUserPreset (freeSlot(), "Tight"));

    newSession();
    EXPECT_TRUE (pm().presetSlots[firstUserSlot].inUse);
    EXPECT_TRUE (pm().presetSlots[firstUserSlot + 1].inUse);
    EXPECT_FALSE (pm().presetSlots[firstUserSlot + 2].inUse);
    EXPECT_EQ (sm->getPresetName (firstUserSlot), "Warm");
    EXPECT_EQ (sm->getPresetName (firstUserSlot + 1), "Tight");
    EXPECT_EQ (pm().currentPreset.load(), 0);
    EXPECT_VALUE (value (TP::gain), 0.0); // a new instance still starts at the default
    EXPECT_EQ (freeSlot(), firstUserSlot + 2);

    // Reachable by navigation and by selection.
    sm->selectPreset (24);
    ASSERT_TRUE (sm->nextPreset());
    EXPECT_EQ (pm().currentPreset.load(), firstUserSlot);
    EXPECT_VALUE (value (TP::gain), 4.5);
    sm->selectPreset (firstUserSlot + 1);
    EXPECT_VALUE (value (TP::gain), -6.0);
    EXPECT_VALUE (value (TP::ratio), 4.0);

    // Deletable: the slot empties, the free-slot search offers it again, and the next session agrees.
    ASSERT_TRUE (sm->deleteCurrentUserPreset());
    EXPECT_FALSE (pm().presetSlots[firstUserSlot + 1].inUse);
    EXPECT_EQ (freeSlot(), firstUserSlot + 1);

    newSession();
    EXPECT_TRUE (pm().presetSlots[firstUserSlot].inUse);
    EXPECT_FALSE (pm().presetSlots[firstUserSlot + 1].inUse);
    EXPECT_EQ (freeSlot(), firstUserSlot + 1);
    sm->selectPreset (firstUserSlot);
    EXPECT_VALUE (value (TP::gain), 4.5);
}

TEST_F (StateManagerPresetsTests, SessionReadsOnlyLiveUserElements)
{
    writeConfig (R"(<?xml version="1.0" encoding="UTF-8"?>
<Vantrel>
  <other key="x"/>
  <presets>
    <preset _No_="1000" _Name_="One" gain="1.5"/>
    <preset _No_="1001" _Name_="Two" gain="2.5"><logical gain="2.5"/></preset>
    <preset _No_="1002" _Name_="Gone" _Deleted_="1" gain="3.5"/>
    <preset _No_="1000" _Name_="Shadow" gain="9.0"/>
    <preset _No_="3" _Name_="Factory copy" gain="7.0"/>
    <preset _No_="2000" _Name_="Outside" gain="7.0"/>
    <preset _Name_="No number" gain="7.0"/>
  </presets>
</Vantrel>)");
    newSession();
    EXPECT_EQ (freeSlot(), 27);
    const struct
    {
        std::int32_t slot;
        bool inUse;
        const char* name;
        double gain;
    } cases[] = {
        { 25, true, "One", 1.5 },      // the first element of a number wins
        { 26, true, "Two", 2.5 },
        { 27, false, "USER003", 0.0 }, // deleted
        { 2, true, "Gentle", -2.0 },   // factory slots are never read from the file
    };
    for (const auto& c : cases)
    {
        const auto& slot = pm().presetSlots[(size_t) c.slot];
        EXPECT_EQ (slot.inUse, c.inUse) << c.slot;
        EXPECT_EQ (slot.name, juce::String (c.name)) << c.slot;
        EXPECT_DOUBLE_EQ (slot.getValue (TP::gain), c.gain) << c.slot;
        EXPECT_FALSE (slot.modified) << c.slot;
    }
    EXPECT_TRUE (sm->history.isEmpty());
}

TEST_F (StateManagerPresetsTests, UnreadableFileLoadsNothing)
{
    for (const char* text : { "", "not xml at all", "<Vantrel><presets><preset _No_=\"1000\"", "<Other><presets><preset _No_=\"1000\"/></presets></Other>" })
    {
        writeConfig (text);
        newSession();
        EXPECT_FALSE (pm().presetSlots[firstUserSlot].inUse) << text;
    }
}

TEST_F (StateManagerPresetsTests, NavigationSkipsEmptyUserSlotsWithoutWrapping)
{
    EXPECT_FALSE (sm->previousPreset());
    EXPECT_TRUE (sm->history.isEmpty());

    // Keep something on the redo side: a failed search must not lose it.
    sm->selectPreset (24);
    edit (TP::gain, 2.0);
    ASSERT_TRUE (sm->undo());
    const auto position = sm->history.position.load();
    const auto redoEnd = sm->history.redoEnd.load();
    EXPECT_FALSE (sm->nextPreset());
    EXPECT_EQ (pm().currentPreset.load(), 24);
    EXPECT_EQ (sm->history.position.load(), position);
    EXPECT_EQ (sm->history.redoEnd.load(), redoEnd);
    EXPECT_TRUE (sm->history.canRedo());

    // A user preset further up is found across the empty slots, and back down again.
    edit (TP::gain, 1.0);
    ASSERT_TRUE (sm->createUserPreset (40, "Far"));
    sm->selectPreset (24);
    ASSERT_TRUE (sm->nextPreset());
    EXPECT_EQ (pm().currentPreset.load(), 40);
    EXPECT_FALSE (sm->nextPreset());
    ASSERT_TRUE (sm->previousPreset());
    EXPECT_EQ (pm().currentPreset.load(), 24);
    ASSERT_TRUE (sm->previousPreset());
    EXPECT_EQ (pm().currentPreset.load(), 23);
    // Each successful step is one undo step back.
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pm().currentPreset.load(), 24);
}

TEST_F (StateManagerPresetsTests, CreateMovesEditsIntoTheNewPreset)
{
    sm->selectPreset (1); // "Bright", gain 3.5
    edit (TP::gain, -1.0);
    ASSERT_TRUE (sm->createUserPreset (firstUserSlot, "Mine"));
    EXPECT_EQ (pm().currentPreset.load(), firstUserSlot);
    EXPECT_VALUE (value (TP::gain), -1.0);
    EXPECT_TRUE (pm().presetSlots[firstUserSlot].inUse);
    EXPECT_TRUE (pm().presetListChanged.load());
    // "Bright" lost the edits.
    EXPECT_VALUE (pm().presetSlots[1].getValue (TP::gain), 3.5);

    auto root = readConfig();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("Vantrel"));
    const auto* preset = root->getChildByName ("presets")->getChildByName ("preset");
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getStringAttribute ("_No_"), "1000");
    EXPECT_EQ (preset->getStringAttribute ("_Name_"), "Mine");
    EXPECT_EQ (preset->getStringAttribute ("gain"), "-1.0");

    // Creating into the empty user slot that is current keeps the edits (there is nothing to revert).
    sm->selectPreset (30);
    edit (TP::gain, 7.5);
    ASSERT_TRUE (sm->createUserPreset (30, "Here"));
    EXPECT_VALUE (value (TP::gain), 7.5);
    EXPECT_VALUE (pm().presetSlots[30].getValue (TP::gain), 7.5);
    EXPECT_TRUE (pm().presetSlots[30].inUse);
}

TEST_F (StateManagerPresetsTests, FailedWritesAreReportedAndStoreNothing)
{
    writeConfig ("this file is not XML");
    sm->selectPreset (1);
    edit (TP::gain, -1.0);
    const auto slotsBefore = pm().presetSlots;

    EXPECT_FALSE (sm->createUserPreset (freeSlot(), "Lost"));
    EXPECT_EQ (pm().currentPreset.load(), 1);
    EXPECT_VALUE (value (TP::gain), -1.0);
    EXPECT_FALSE (pm().presetSlots[firstUserSlot].inUse);
    EXPECT_EQ (pm().presetSlots[firstUserSlot].name, slotsBefore[firstUserSlot].name);
    EXPECT_VALUE (pm().presetSlots[1].getValue (TP::gain), slotsBefore[1].getValue (TP::gain));

    EXPECT_FALSE (sm->overwriteDefaultPreset());
    EXPECT_EQ (pm().currentPreset.load(), 1);
    EXPECT_VALUE (pm().presetSlots[0].getValue (TP::gain), 0.0);

    sm->selectPreset (firstUserSlot);
    sm->presetModified = true;
    EXPECT_FALSE (sm->saveCurrentPreset());
    EXPECT_TRUE (sm->presetModified.load());
    EXPECT_FALSE (pm().presetSlots[firstUserSlot].inUse);
    EXPECT_EQ (configFile().loadFileAsString(), "this file is not XML");
}

TEST_F (StateManagerPresetsTests, DeleteRefusedWhileTheFileStillHoldsThePreset)
{
    edit (TP::gain, 2.0);
    ASSERT_TRUE (sm->createUserPreset (firstUserSlot, "Keep"));
    writeConfig ("damaged");
    EXPECT_FALSE (sm->deleteCurrentUserPreset());
    EXPECT_EQ (pm().currentPreset.load(), firstUserSlot);
    EXPECT_TRUE (pm().presetSlots[firstUserSlot].inUse);

    // Without any file there is nothing left to delete in it: the slot just empties.
    configFile().deleteFile();
    EXPECT_TRUE (sm->deleteCurrentUserPreset());
    EXPECT_FALSE (pm().presetSlots[firstUserSlot].inUse);

    // Only user slots can be deleted.
    sm->selectPreset (3);
    EXPECT_FALSE (sm->deleteCurrentUserPreset());
    EXPECT_EQ (pm().currentPreset.load(), 3);
}

TEST_F (StateManagerPresetsTests, DeleteDropsTheHistoryMadeInThePreset)
{
    edit (TP::gain, 5.0);
    ASSERT_TRUE (sm->createUserPreset (firstUserSlot, "D"));
    newSession(); // a clean history, D stored

    sm->selectPreset (1); // A = "Bright"
    edit (TP::ratio, 3.0);
    edit (TP::q, 2.0);
    const auto ratioInA = value (TP::ratio);
    const auto qInA = value (TP::q);
    sm->selectPreset (firstUserSlot); // D selected from A
    edit (TP::gain, -3.0);
    edit (TP::frequency, 500.0);
    ASSERT_EQ (undoSteps (*sm), 6);

    ASSERT_TRUE (sm->deleteCurrentUserPreset());
    EXPECT_EQ (pm().currentPreset.load(), 1);
    EXPECT_VALUE (value (TP::ratio), ratioInA);
    EXPECT_VALUE (value (TP::q), qInA);
    // Left: the selection of A from slot 0 and the two edits in A; no redo.
    EXPECT_EQ (undoSteps (*sm), 3);
    EXPECT_EQ (sm->history.oldest.load(), 0);
    EXPECT_FALSE (sm->history.canRedo());
    EXPECT_TRUE (sm->historyChanged.load());

    ASSERT_TRUE (sm->undo());
    EXPECT_NEAR (value (TP::q), 0.7, 1e-3); // "Bright"'s own
    EXPECT_NE (value (TP::q), qInA);
    ASSERT_TRUE (sm->undo());
    EXPECT_NE (value (TP::ratio), ratioInA);
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (pm().currentPreset.load(), 0);
    EXPECT_FALSE (sm->undo());
}

TEST_F (StateManagerPresetsTests, DeleteOfAPresetMadeInThisSessionReturnsToSlotZero)
{
    edit (TP::gain, 5.0);
    ASSERT_TRUE (sm->createUserPreset (firstUserSlot, "D"));
    edit (TP::gain, 6.0);
    ASSERT_TRUE (sm->deleteCurrentUserPreset());
    EXPECT_EQ (pm().currentPreset.load(), 0);
    EXPECT_VALUE (value (TP::gain), 0.0);
    // Every entry was made while D was current (the edits moved into it).
    EXPECT_TRUE (sm->history.isEmpty());
    auto root = readConfig();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("presets")->getChildByName ("preset")->getStringAttribute ("_Deleted_"), "1");

    // Storing the slot again revives the same element.
    edit (TP::gain, 1.0);
    ASSERT_TRUE (sm->createUserPreset (firstUserSlot, "D again"));
    root = readConfig();
    const auto* presets = root->getChildByName ("presets");
    EXPECT_EQ (presets->getNumChildElements(), 1);
    EXPECT_EQ (presets->getChildByName ("preset")->getStringAttribute ("_Deleted_"), "0");
}

TEST_F (StateManagerPresetsTests, RevertCurrentPresetIsOneUndoStep)
{
    sm->selectPreset (2); // "Gentle", gain -2
    edit (TP::gain, 9.0);
    sm->revertCurrentPreset();
    EXPECT_VALUE (value (TP::gain), -2.0);
    EXPECT_FALSE (sm->presetModified.load());
    EXPECT_EQ (sm->getUndoText(), "Restore \"Gentle\" preset values");
    ASSERT_TRUE (sm->undo());
    EXPECT_VALUE (value (TP::gain), 9.0);

    // A user preset reverts to what the file holds.
    ASSERT_TRUE (sm->createUserPreset (firstUserSlot, "U"));
    edit (TP::gain, 1.0);
    sm->revertCurrentPreset();
    EXPECT_VALUE (value (TP::gain), 9.0);
    EXPECT_TRUE (pm().presetSlots[firstUserSlot].inUse);
}

TEST_F (StateManagerPresetsTests, OverwriteAndRevertTheDefault)
{
    sm->selectPreset (1);
    edit (TP::gain, 5.0);
    ASSERT_TRUE (sm->overwriteDefaultPreset());
    EXPECT_EQ (pm().currentPreset.load(), 0);
    EXPECT_VALUE (pm().presetSlots[0].getValue (TP::gain), 5.0);
    auto root = readConfig();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildByName ("presets")->getChildByName ("preset")->getStringAttribute ("_No_"), "1");

    // A later session reaches the stored default by reverting slot 0.
    newSession();
    EXPECT_VALUE (value (TP::gain), 0.0);
    sm->revertCurrentPreset();
    EXPECT_VALUE (value (TP::gain), 5.0);
    EXPECT_TRUE (pm().presetSlots[0].inUse);

    sm->selectPreset (2);
    EXPECT_TRUE (sm->revertDefaultPreset());
    EXPECT_EQ (pm().currentPreset.load(), 0);
    EXPECT_VALUE (value (TP::gain), 0.0);
    EXPECT_FALSE (pm().presetSlots[0].inUse);
    root = readConfig();
    EXPECT_EQ (root->getChildByName ("presets")->getChildByName ("preset")->getStringAttribute ("_Deleted_"), "1");
    edit (TP::gain, 3.0);
    sm->revertCurrentPreset();
    EXPECT_VALUE (value (TP::gain), 0.0);
    EXPECT_EQ (sm->getPresetName (0), "Default");
}

TEST_F (StateManagerPresetsTests, RenameAndNames)
{
    // Slot 0 keeps its name until a preset has been chosen.
    sm->renameCurrentPreset (0, "Host name");
    EXPECT_EQ (sm->getPresetName (0), "Default");
    EXPECT_TRUE (sm->history.isEmpty());

    sm->selectPreset (1);
    const auto steps = undoSteps (*sm);
    sm->renameCurrentPreset (1, "Bright");
    EXPECT_EQ (undoSteps (*sm), steps);
    sm->renameCurrentPreset (1, "Brighter");
    EXPECT_EQ (sm->getPresetName (1), "Brighter");
    EXPECT_TRUE (sm->presetModified.load());
    EXPECT_EQ (sm->getUndoText(), "Restore the preset name back to \"Bright\"");
    ASSERT_TRUE (sm->undo());
    EXPECT_EQ (sm->getPresetName (1), "Bright");

    sm->renameCurrentPreset (2, "Other"); // not current: no history
    EXPECT_EQ (sm->getPresetName (2), "Other");
    EXPECT_EQ (undoSteps (*sm), steps);

    pm().presetSlots[3].name.clear();
    const struct
    {
        std::int32_t slot;
        const char* name;
    } names[] = { { 3, "N/A" }, { -1, "N/A" }, { 85, "N/A" }, { 25, "USER001" }, { 2, "Other" } };
    for (const auto& n : names)
        EXPECT_EQ (sm->getPresetName (n.slot), juce::String (n.name)) << n.slot;

    EXPECT_TRUE (sm->presetNameExists ("Other", false));
    EXPECT_FALSE (sm->presetNameExists ("other", false));
    EXPECT_TRUE (sm->presetNameExists ("other", true));
    EXPECT_TRUE (sm->presetNameExists ("user060", true)); // unused slots count too
    EXPECT_FALSE (sm->presetNameExists ("Nothing", true));
}
} // namespace state_manager_presets_tests
} // namespace vantrel
