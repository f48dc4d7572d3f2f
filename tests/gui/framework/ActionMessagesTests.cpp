// Action messages: the names and their parsing, and each row of the table carried out on a test
// processor with a recording stand-in for the editor and the dialog shown.
#include "gui/framework/ActionMessages.h"
#include "framework/processor/ConfigurationFiles.h"
#include "gui/framework/EditorTimerThread.h"
#include "tests/framework/processor/TestProcessor.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"

#include <sys/stat.h>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// Stands in for the editor and whatever dialog is open. A test fills the public fields with what
// the user would have chosen, sends a message through handleActionMessage, then compares the log.
// Commands to the editor are kept in calls as text, in the order they came, so one joined string
// checks the number, order and arguments of the calls together. Failure messages go to a list of
// their own, so a test can demand a silent success or exactly one message.
class RecordingTarget : public ActionTarget
{
public:
    // With any as the start value no particular dialog counts as open, so rows that need one are
    // refused until a test sets this.
    ActionDialog shown = ActionDialog::any;
    SettingsChoices choices;
    juce::String presetName;
    juce::StringArray calls;

    // The comparison is exact: any is no wildcard here. While shown is any, asking for settings
    // gives false.
    bool isDialogShown (ActionDialog kind) const override { return kind == shown; }
    SettingsChoices getSettingsChoices() const override { return choices; }
    juce::String getDialogPresetName() const override { return presetName; }
    void setUIScale (float s) override { calls.add ("scale " + juce::String (s, 2)); }
    // The timer period is logged beside the rate, so one string shows both the limited rate and
    // the whole milliseconds it leads to.
    void setFrameRate (int fps) override { calls.add ("fps " + juce::String (fps) + " period " + juce::String (tickPeriodMs (fps))); }
    void requestMouseSettings() override { calls.add ("mouse"); }
    void startUpdateCheck() override { calls.add ("update check"); }
    void openUrl (const juce::URL& url) override { calls.add ("open " + url.toString (true)); }
    void showWriteFailure (const juce::String& title, const juce::String& text) override { failures.add (title + ": " + text); }

    juce::StringArray failures;
};

// What the preset box lists: every slot's name and whether it is in use, and the current slot.
juce::StringArray presetList (StateManager& state)
{
    // Names, flags and the current index are read under one lock, so that the list describes a
    // single moment and two lists can be compared entry by entry.
    const juce::ScopedLock lock (state.getLock());
    const auto& pm = *state.paramManager;
    juce::StringArray list;
    for (const auto& slot : pm.presetSlots)
        list.add (slot.name + (slot.inUse ? " *" : ""));
    list.add ("current " + juce::String (pm.currentPreset.load()));
    return list;
}

// The bytes of a regular file; for anything else (a FIFO would block a reader) its kind.
juce::MemoryBlock contentOf (const juce::File& f)
{
    // lstat looks at the path itself and does not follow a link, so a symbolic link counts as
    // "special" even when it leads to a regular file.
    struct stat info;
    juce::MemoryBlock m;
    // A missing file gets a marker of its own, so that a deleted file never compares equal to one
    // that was emptied.
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        m.append ("missing", 7);
    else if (! S_ISREG (info.st_mode))
        m.append ("special", 7);
    else
        f.loadFileAsData (m);
    return m;
}

// Ways the configuration folder refuses a write, each with the reason the user must be told.
struct WriteRoad
{
    const char* name;
    std::function<void (const juce::File& file)> breakFile; // before the action
    std::size_t fileSizeLimit;                              // 0: none
    const char* reason;
};

// The first road leaves the file alone and works through the size limit, which must be in force
// while the action runs. The second takes write permission from the file but not from its folder,
// so code that merely moved a new file into place would succeed there and fail the test. The third
// puts a FIFO at the path, where a plain open for writing would wait for a reader.
const WriteRoad kFailingRoads[] = {
    { "full disk", [] (const juce::File&) {}, 64, "File too large" },
    { "read-only file", [] (const juce::File& f) { ::chmod (f.getFullPathName().toRawUTF8(), 0444); }, 0, "is read-only" },
    { "not a regular file",
      [] (const juce::File& f) {
          // mkfifo fails if the name is already taken, so the regular file has to go first.
          f.deleteFile();
          ::mkfifo (f.getFullPathName().toRawUTF8(), 0600);
      },
      0, "not a regular file" },
};

// The base class is constructed before the members, so whatever its constructor sets up is in
// place before the processor is built. gtest makes a new fixture for each test, so no choice or
// log entry carries over.
class ActionMessagesTest : public AppDataTest
{
protected:
    TestProcessor processor;
    RecordingTarget target;

    // True means the message was recognised and its dialog was open, not that the work succeeded:
    // a refused write also returns true and shows up in target.failures.
    bool handle (const char* message) { return handleActionMessage (message, target, processor); }
    StateManager& state() { return processor.getStateManager(); }
    juce::String config (const char* section, const char* key)
    {
        juce::String v;
        state().getConfigValue (section, key, {}, v);
        return v;
    }
    // Reads the value the processor holds in memory. Whether it also reached the disk has to be
    // checked separately, with a fresh list.
    double global (int index) { return processor.getGlobalSettings().getParameter (index).getValue(); }
    std::int32_t current() { return state().paramManager->currentPreset.load(); }
};
} // namespace

// A message must match a name completely. A different case or one trailing space makes it unknown,
// as the rows after the valid names show.
TEST (ActionMessages, NamesParseExactly)
{
    struct Case
    {
        juce::String message;
        EditorAction action;
        ActionDialog needs;
    };
    // The names are written out instead of taken from ActionNames, so the table pins the texts
    // themselves. Unknown messages report any as the dialog they need, the same as rows that work
    // without a dialog, so a caller has to look at the action and not at needs alone.
    const Case cases[] = {
        { "changeSettings_scale", EditorAction::changeScale, ActionDialog::settings },
        { "changeSettings_framerate", EditorAction::changeFrameRate, ActionDialog::settings },
        { "changeSettings_sliderMode", EditorAction::changeSliderMode, ActionDialog::settings },
        { "changeSettings_sliderIncrementMode", EditorAction::changeSliderIncrementMode, ActionDialog::settings },
        { "changeSettings_mouseSensitivity", EditorAction::changeMouseSensitivity, ActionDialog::settings },
        { "changeSettings_checkForUpdate", EditorAction::changeCheckForUpdate, ActionDialog::settings },
        { "changeSettings_useHighestQualityRendering", EditorAction::changeHighestQuality, ActionDialog::settings },
        { "addUserPresetOverlay_add", EditorAction::addUserPreset, ActionDialog::addUserPreset },
        { "overwriteUserPresetOverlay_add", EditorAction::overwriteUserPreset, ActionDialog::overwriteUserPreset },
        { "deleteUserPresetOverlay_delete", EditorAction::deleteUserPreset, ActionDialog::deleteUserPreset },
        { "revertDefaultPresetOverlay_revert", EditorAction::revertDefaultPreset, ActionDialog::any },
        { "overwriteDefaultPresetOverlay_overwrite", EditorAction::overwriteDefaultPreset, ActionDialog::any },
        { "infoOverlay_checkForUpdate", EditorAction::checkForUpdate, ActionDialog::any },
        { "updateNotificationBanner_download", EditorAction::downloadUpdate, ActionDialog::any },
        { "changesettings_scale", EditorAction::none, ActionDialog::any },
        { "changeSettings_scale ", EditorAction::none, ActionDialog::any },
        { "editInstanceNamerOverlay_rename", EditorAction::none, ActionDialog::any },
        { "Data_GUI_WarningPopup", EditorAction::none, ActionDialog::any },
        { "", EditorAction::none, ActionDialog::any },
    };
    for (const auto& c : cases)
    {
        const auto info = parseActionMessage (c.message);
        EXPECT_EQ (info.action, c.action) << c.message;
        EXPECT_EQ (info.needs, c.needs) << c.message;
    }
}

TEST_F (ActionMessagesTest, SettingsRowsActOnlyWithTheSettingsShown)
{
    // A choice is made before the refused calls, so that a call slipping through would leave an
    // entry in calls.
    target.choices.scale150 = true;
    EXPECT_FALSE (handle (ActionNames::changeScale));
    // An open dialog is not enough: it has to be the one the row belongs to.
    target.shown = ActionDialog::addUserPreset;
    EXPECT_FALSE (handle (ActionNames::changeScale));
    EXPECT_TRUE (target.calls.isEmpty());

    target.shown = ActionDialog::settings;
    struct Case
    {
        bool s125, s150;
        const char* call;
    };
    // The two boxes are not exclusive here. With both set 1.25 wins, and with neither the scale
    // goes back to 1.00.
    for (const auto& c : { Case { true, false, "scale 1.25" }, Case { false, true, "scale 1.50" },
                           Case { false, false, "scale 1.00" }, Case { true, true, "scale 1.25" } })
    {
        target.calls.clear();
        target.choices.scale125 = c.s125;
        target.choices.scale150 = c.s150;
        EXPECT_TRUE (handle (ActionNames::changeScale));
        EXPECT_EQ (target.calls.joinIntoString ("|"), c.call);
    }

    // Rates are held between 5 and 100 and cut to whole numbers: 3 becomes 5, 150 becomes 100, and
    // 24.9 becomes 24, not 25. The period is 1000 divided by the rate with the fraction dropped,
    // so 60 gives 16 ms and 24 gives 41 ms.
    for (const auto& [slider, call] : { std::pair<double, const char*> { 3.0, "fps 5 period 200" }, { 60.0, "fps 60 period 16" },
                                        { 150.0, "fps 100 period 10" }, { 24.9, "fps 24 period 41" } })
    {
        target.calls.clear();
        target.choices.frameRate = slider;
        EXPECT_TRUE (handle (ActionNames::changeFrameRate));
        EXPECT_EQ (target.calls.joinIntoString ("|"), call);
    }
}

TEST_F (ActionMessagesTest, GlobalSettingsAreWrittenAndSavedWithoutReadingThemBack)
{
    target.shown = ActionDialog::settings;
    target.choices.sliderMode1 = true;
    // The fraction tells cutting from rounding: 37.8 must be stored as 37, where rounding would
    // give 38.
    target.choices.mouseSensitivity = 37.8;
    target.choices.checkForUpdate = false;
    ASSERT_TRUE (handle (ActionNames::changeSliderMode));
    ASSERT_TRUE (handle (ActionNames::changeMouseSensitivity));
    ASSERT_TRUE (handle (ActionNames::changeCheckForUpdate));

    auto& list = processor.getGlobalSettings();
    EXPECT_EQ (global (GlobalParamList::sliderModeIndex), 1.0);
    EXPECT_NEAR (global (GlobalParamList::mouseSensitivityIndex), 37.0, 1.0e-3);
    EXPECT_EQ (global (GlobalParamList::checkForUpdateIndex), 0.0);
    // No message was sent for this setting. It is expected at 0 together with the update check
    // that was turned off.
    EXPECT_EQ (global (GlobalParamList::showUpdateNotificationsIndex), 0.0);

    const auto file = appData.makerFolder().getChildFile (GlobalParamList::kFileName);
    ASSERT_TRUE (file.existsAsFile());
    // After saving, the list must carry the time stamp of the file it has just written. Otherwise
    // its own write would look like a change from outside and be read back.
    EXPECT_EQ (list.getFileTime(), fileStampOf (file).modificationMs);

    // Saved to disk: a fresh list reads the same.
    GlobalParamList fresh;
    fresh.load();
    EXPECT_NEAR (fresh.getParameter (GlobalParamList::mouseSensitivityIndex).getValue(), 37.0, 1.0e-3);
    EXPECT_EQ (fresh.getParameter (GlobalParamList::sliderModeIndex).getValue(), 1.0);
}

TEST_F (ActionMessagesTest, IncrementModeAndRenderingQualityGoToTheProductConfiguration)
{
    target.shown = ActionDialog::settings;
    // The field stands for mode 0 being chosen, so the stored number runs opposite to it: true is
    // saved as "0" and false as "1".
    target.choices.incrementMode0 = true;
    target.choices.highestQuality = true;
    ASSERT_TRUE (handle (ActionNames::changeSliderIncrementMode));
    ASSERT_TRUE (handle (ActionNames::changeHighestQuality));
    EXPECT_EQ (config ("sliderIncrement", "mode"), "0");
    EXPECT_EQ (config ("rendering", "always_highest_quality"), "yes");
    EXPECT_TRUE (processor.isAlwaysHighestQuality());
    // A single entry for two actions: the increment mode asks the editor to renew its mouse
    // settings, while the rendering quality makes no call to the editor.
    EXPECT_EQ (target.calls.joinIntoString ("|"), "mouse");

    target.choices.incrementMode0 = false;
    target.choices.highestQuality = false;
    ASSERT_TRUE (handle (ActionNames::changeSliderIncrementMode));
    ASSERT_TRUE (handle (ActionNames::changeHighestQuality));
    EXPECT_EQ (config ("sliderIncrement", "mode"), "1");
    EXPECT_EQ (config ("rendering", "always_highest_quality"), "no");
    EXPECT_FALSE (processor.isAlwaysHighestQuality());
}

TEST_F (ActionMessagesTest, PresetDialogs)
{
    auto& pm = *state().paramManager;
    // Factory presets fill the slots from 0 upwards, so their count is also the index of the first
    // user slot.
    const int firstUser = pm.factoryPresetCount;

    // Only with the add dialog shown.
    target.presetName = "Warm";
    EXPECT_FALSE (handle (ActionNames::addUserPreset));
    target.shown = ActionDialog::addUserPreset;
    ASSERT_TRUE (handle (ActionNames::addUserPreset));
    EXPECT_EQ (state().getPresetName (firstUser), "Warm");
    EXPECT_TRUE (pm.presetSlots[(size_t) firstUser].inUse);

    // Overwrite with the same name keeps it; a new name renames.
    state().selectPreset (firstUser);
    // The message carries no slot, so the action works on the current preset; the selection just
    // before is what aims it at firstUser. The name typed for the add is still in place, which
    // makes this the case of an unchanged name.
    target.shown = ActionDialog::overwriteUserPreset;
    ASSERT_TRUE (handle (ActionNames::overwriteUserPreset));
    EXPECT_EQ (state().getPresetName (firstUser), "Warm");
    target.presetName = "Warmer";
    ASSERT_TRUE (handle (ActionNames::overwriteUserPreset));
    EXPECT_EQ (state().getPresetName (firstUser), "Warmer");

    target.shown = ActionDialog::deleteUserPreset;
    ASSERT_EQ (current(), firstUser);
    ASSERT_TRUE (handle (ActionNames::deleteUserPreset));
    EXPECT_FALSE (pm.presetSlots[(size_t) firstUser].inUse);
    // Deleting the current preset must also move the selection, or the current index would point
    // at a slot no longer in use.
    EXPECT_NE (current(), firstUser);

    // Default state rows act whatever is shown.
    target.shown = ActionDialog::any;
    EXPECT_TRUE (handle (ActionNames::overwriteDefaultPreset));
    EXPECT_TRUE (handle (ActionNames::revertDefaultPreset));
}

TEST_F (ActionMessagesTest, AddingWithEveryUserSlotTakenCreatesNothing)
{
    auto& pm = *state().paramManager;
    target.shown = ActionDialog::addUserPreset;
    int made = 0;
    // The negative result for "no free slot" ends the loop. The bound of 200 only stops it from
    // running forever if slots never fill up; the count checked afterwards shows which of the two
    // happened.
    for (; pm.findFreeUserPresetSlot (state().configFileName) >= 0 && made < 200; ++made)
    {
        target.presetName = "P" + juce::String (made);
        ASSERT_TRUE (handle (ActionNames::addUserPreset));
    }
    EXPECT_EQ (made, pm.getNumPresetSlots() - pm.factoryPresetCount);
    EXPECT_TRUE (target.failures.isEmpty());
    // Taken once the slots are full, so the later comparison covers the refused attempt alone and
    // shows that it left the file's text unchanged.
    const auto before = juce::File (state().getConfigurationStore().getConfigPath()).loadFileAsString();
    target.presetName = "One too many";
    EXPECT_TRUE (handle (ActionNames::addUserPreset));
    EXPECT_FALSE (state().presetNameExists ("One too many", false));
    EXPECT_EQ (juce::File (state().getConfigurationStore().getConfigPath()).loadFileAsString(), before);
    // The slots filled up while the dialog was open: the user is told, not left guessing.
    ASSERT_EQ (target.failures.size(), 1);
    EXPECT_EQ (target.failures[0], "Preset not saved: The user preset \"One too many\" was not created: all available "
                                   "preset slots are already in use. You'll have to delete at least one preset before "
                                   "creating a new one.");
}

// Each road runs all the actions on the same processor without resetting it. That works only
// because a failed action must leave everything as it was: a row that changed something would also
// upset the rows after it.
TEST_F (ActionMessagesTest, EveryFailingPresetWriteIsToldWithItsReasonAndTheListStaysAsOnDisk)
{
    struct Action
    {
        const char* message;
        ActionDialog shown;
        const char* name;     // typed in (or shown by) the dialog
        const char* told;     // the start of the message
    };
    // The quoted preset name comes from the stored preset, not from the dialog. In the third row
    // "Warmer" is typed while "Warm" is current, and the message must give both, old name first.
    const Action actions[] = {
        { ActionNames::addUserPreset, ActionDialog::addUserPreset, "Fresh", "Preset not saved: The user preset \"Fresh\" was not created: " },
        { ActionNames::overwriteUserPreset, ActionDialog::overwriteUserPreset, "Warm",
          "Preset not saved: The user preset \"Warm\" was not saved: " },
        { ActionNames::overwriteUserPreset, ActionDialog::overwriteUserPreset, "Warmer",
          "Preset not saved: The user preset \"Warm\" was not saved as \"Warmer\": " },
        { ActionNames::deleteUserPreset, ActionDialog::deleteUserPreset, "Warm",
          "Preset not saved: The user preset \"Warm\" was not deleted: " },
        { ActionNames::overwriteDefaultPreset, ActionDialog::any, "", "Preset not saved: The default preset was not overwritten: " },
        { ActionNames::revertDefaultPreset, ActionDialog::any, "",
          "Preset not saved: The default preset was not reverted to the factory setting: " },
    };
    for (const auto& road : kFailingRoads)
    {
        SCOPED_TRACE (road.name);
        // The trees held in common are dropped and the folder deleted before a new processor is
        // made, so that it starts without the presets stored for the road before.
        ConfigurationStore::releaseSharedTrees();
        appData.makerFolder().deleteRecursively();
        TestProcessor p;
        auto& sm = p.getStateManager();
        // A stored default and a user preset "Warm", current and edited since.
        ASSERT_TRUE (sm.overwriteDefaultPreset());
        ASSERT_TRUE (sm.createUserPreset (sm.paramManager->factoryPresetCount, "Warm"));
        // The edit comes after the preset was stored, so overwriting "Warm" under its own name has
        // a change to save.
        sm.setParameterValue (0, 0.25f);
        const juce::File file (getSettingsFile (sm.configFileName));
        road.breakFile (file);
        // The snapshot is taken after the file was broken, since breaking it may change what is
        // there: on the FIFO road the expected content is the "special" marker.
        const auto onDisk = contentOf (file);
        const auto listed = presetList (sm);
        const auto undoText = sm.getUndoText();

        for (const auto& a : actions)
        {
            SCOPED_TRACE (juce::String (a.message) + " " + a.name);
            RecordingTarget t;
            t.shown = a.shown;
            t.presetName = a.name;
            {
                // The limit lasts only for this block. It is lifted before the checks, so that the
                // test's own output is not cut off when it goes to a file.
                std::optional<ScopedFileSizeLimit> full;
                if (road.fileSizeLimit > 0)
                    full.emplace (road.fileSizeLimit);
                EXPECT_TRUE (handleActionMessage (a.message, t, p));
            }
            ASSERT_EQ (t.failures.size(), 1);
            EXPECT_TRUE (t.failures[0].startsWith (a.told)) << t.failures[0];
            EXPECT_TRUE (t.failures[0].contains (road.reason)) << t.failures[0];
            EXPECT_TRUE (t.failures[0].contains (file.getFileName())) << "names the file: " << t.failures[0];
            // A write that stopped halfway would show here: on the full disk road the old content
            // must survive whole, not be truncated or replaced by the first 64 bytes.
            EXPECT_EQ (contentOf (file), onDisk);
            EXPECT_EQ (presetList (sm), listed);
            EXPECT_EQ (sm.getUndoText(), undoText) << "no undo step for what did not happen";
        }
    }
}

TEST_F (ActionMessagesTest, EveryFailingSettingsWriteIsToldWithItsReasonAndTheFilesStayAsTheyWere)
{
    struct Row
    {
        const char* message;
        const char* setting;
    };
    // The second column is the setting's name as the user reads it in the message, which can
    // differ from the action's name: the increment mode appears as "Invert Left/Right Buttons".
    const Row rows[] = {
        { ActionNames::changeSliderMode, "Slider mode" },
        { ActionNames::changeMouseSensitivity, "Drag sensitivity" },
        { ActionNames::changeCheckForUpdate, "Check for updates" },
        { ActionNames::changeSliderIncrementMode, "Invert Left/Right Buttons" },
        { ActionNames::changeHighestQuality, "Highest quality rendering" },
    };
    // The values differ from the stored ones, so that every row writes.
    target.shown = ActionDialog::settings;
    target.choices.sliderMode1 = true;
    target.choices.mouseSensitivity = 150.0;
    target.choices.checkForUpdate = true;
    target.choices.incrementMode0 = true;
    target.choices.highestQuality = true;

    for (const auto& road : kFailingRoads)
    {
        SCOPED_TRACE (road.name);
        const auto product = juce::File (getSettingsFile (state().configFileName));
        const auto global = juce::File (getSettingsFile (GlobalParamList::kFileName));
        for (const auto& f : { product, global })
        {
            // The road before may have left the file with mode 0444. Removing it needs write
            // permission on the folder only, and the text then goes into a new file with ordinary
            // permissions.
            f.deleteFile();
            ::unlink (f.getFullPathName().toRawUTF8());
            f.replaceWithText ("<Vantrel/>");
        }
        // The order matters: write the plain files, drop the trees in memory, load again, and only
        // then break the files. Broken earlier, they would already disturb the reload, and the
        // failure would no longer come from the write under test.
        ConfigurationStore::releaseSharedTrees();
        state().reloadConfigFile();
        for (const auto& f : { product, global })
            road.breakFile (f);
        const auto productBefore = contentOf (product), globalBefore = contentOf (global);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.message);
            target.failures.clear();
            {
                std::optional<ScopedFileSizeLimit> full;
                if (road.fileSizeLimit > 0)
                    full.emplace (road.fileSizeLimit);
                EXPECT_TRUE (handle (row.message));
            }
            ASSERT_EQ (target.failures.size(), 1);
            EXPECT_TRUE (target.failures[0].startsWith ("Setting not saved: The setting \"" + juce::String (row.setting)
                                                        + "\" was not saved: "))
                << target.failures[0];
            EXPECT_TRUE (target.failures[0].contains (road.reason)) << target.failures[0];
            // Both files are compared after each row, although a setting belongs to just one of
            // them, so a stray write to the other is noticed too.
            EXPECT_EQ (contentOf (product), productBefore);
            EXPECT_EQ (contentOf (global), globalBefore);
        }
    }
}

TEST_F (ActionMessagesTest, AConfigurationKeptAsALinkIsWrittenThroughToItsTarget)
{
    const auto elsewhere = appData.folder().getChildFile ("elsewhere");
    elsewhere.createDirectory();
    // The target has another name and lies in another folder, so it cannot be mistaken for the
    // configuration file itself.
    const auto real = elsewhere.getChildFile ("real.conf");
    real.replaceWithText ("<Vantrel/>");
    const juce::File file (getSettingsFile (state().configFileName));
    file.deleteFile();
    // JUCE creates the link at the argument, pointing to the object: file becomes the link and
    // real its target.
    ASSERT_TRUE (real.createSymbolicLink (file, true));
    ConfigurationStore::releaseSharedTrees();

    target.shown = ActionDialog::addUserPreset;
    target.presetName = "Linked";
    ASSERT_TRUE (handle (ActionNames::addUserPreset));
    target.shown = ActionDialog::settings;
    target.choices.highestQuality = true;
    // A second write, of another kind, follows the first. Had the first replaced the link with a
    // regular file, this one would land there and be missing from the target.
    ASSERT_TRUE (handle (ActionNames::changeHighestQuality));

    EXPECT_TRUE (target.failures.isEmpty()) << target.failures.joinIntoString ("\n");
    EXPECT_TRUE (file.isSymbolicLink());
    // Read from the target directly, not through the link, so the text proves where the writes
    // arrived.
    const auto text = real.loadFileAsString();
    EXPECT_TRUE (text.contains ("_Name_=\"Linked\"")) << text;
    EXPECT_TRUE (text.contains ("always_highest_quality=\"yes\"")) << text;
}

TEST_F (ActionMessagesTest, UpdateRowsReachTheEditor)
{
    // No dialog is set in this test: the update rows work whatever is shown.
    EXPECT_TRUE (handle (ActionNames::checkForUpdate));
    EXPECT_TRUE (handle (ActionNames::downloadUpdate));
    EXPECT_EQ (target.calls.joinIntoString ("|"), juce::String ("update check|open ") + kProductPageUrl);

    target.calls.clear();
    // The first two are names known to ActionNames, yet they are turned down here just like
    // unknown text, and must leave no call behind.
    for (const char* ignored : { ActionNames::renameInstance, ActionNames::warningPopup, "anything else" })
        EXPECT_FALSE (handle (ignored));
    EXPECT_TRUE (target.calls.isEmpty());
}
} // namespace vantrel::test
