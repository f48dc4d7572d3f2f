// Action messages: the names and their parsing, and each row of the table carried out on a test
// processor with a recording stand-in for the editor and the dialog shown.
#include "gui/framework/ActionMessages.h"
#include "framework/processor/ConfigurationFiles.h"
#include "gui/framework/EditorTimerThread.h"
#include "tests/framework/processor/TestProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
class RecordingTarget : public ActionTarget
{
public:
    ActionDialog shown = ActionDialog::any;
    SettingsChoices choices;
    juce::String presetName;
    juce::StringArray calls;

    bool isDialogShown (ActionDialog kind) const override { return kind == shown; }
    SettingsChoices getSettingsChoices() const override { return choices; }
    juce::String getDialogPresetName() const override { return presetName; }
    void setUIScale (float s) override { calls.add ("scale " + juce::String (s, 2)); }
    void setFrameRate (int fps) override { calls.add ("fps " + juce::String (fps) + " period " + juce::String (tickPeriodMs (fps))); }
    void requestMouseSettings() override { calls.add ("mouse"); }
    void startUpdateCheck() override { calls.add ("update check"); }
    void openUrl (const juce::URL& url) override { calls.add ("open " + url.toString (true)); }
};

class ActionMessagesTest : public AppDataTest
{
protected:
    TestProcessor processor;
    RecordingTarget target;

    bool handle (const char* message) { return handleActionMessage (message, target, processor); }
    StateManager& state() { return processor.getStateManager(); }
    juce::String config (const char* section, const char* key)
    {
        juce::String v;
        state().getConfigValue (section, key, {}, v);
        return v;
    }
    double global (int index) { return processor.getGlobalSettings().getParameter (index).getValue(); }
    std::int32_t current() { return state().paramManager->currentPreset.load(); }
};
} // namespace

TEST (ActionMessages, NamesParseExactly)
{
    struct Case
    {
        juce::String message;
        EditorAction action;
        ActionDialog needs;
    };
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
    target.choices.scale150 = true;
    EXPECT_FALSE (handle (ActionNames::changeScale));
    target.shown = ActionDialog::addUserPreset;
    EXPECT_FALSE (handle (ActionNames::changeScale));
    EXPECT_TRUE (target.calls.isEmpty());

    target.shown = ActionDialog::settings;
    struct Case
    {
        bool s125, s150;
        const char* call;
    };
    for (const auto& c : { Case { true, false, "scale 1.25" }, Case { false, true, "scale 1.50" },
                           Case { false, false, "scale 1.00" }, Case { true, true, "scale 1.25" } })
    {
        target.calls.clear();
        target.choices.scale125 = c.s125;
        target.choices.scale150 = c.s150;
        EXPECT_TRUE (handle (ActionNames::changeScale));
        EXPECT_EQ (target.calls.joinIntoString ("|"), c.call);
    }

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
    target.choices.mouseSensitivity = 37.8;
    target.choices.checkForUpdate = false;
    ASSERT_TRUE (handle (ActionNames::changeSliderMode));
    ASSERT_TRUE (handle (ActionNames::changeMouseSensitivity));
    ASSERT_TRUE (handle (ActionNames::changeCheckForUpdate));

    auto& list = processor.getGlobalSettings();
    EXPECT_EQ (global (GlobalParamList::sliderModeIndex), 1.0);
    EXPECT_NEAR (global (GlobalParamList::mouseSensitivityIndex), 37.0, 1.0e-3);
    EXPECT_EQ (global (GlobalParamList::checkForUpdateIndex), 0.0);
    EXPECT_EQ (global (GlobalParamList::showUpdateNotificationsIndex), 0.0);

    const auto file = appData.makerFolder().getChildFile (GlobalParamList::kFileName);
    ASSERT_TRUE (file.existsAsFile());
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
    target.choices.incrementMode0 = true;
    target.choices.highestQuality = true;
    ASSERT_TRUE (handle (ActionNames::changeSliderIncrementMode));
    ASSERT_TRUE (handle (ActionNames::changeHighestQuality));
    EXPECT_EQ (config ("sliderIncrement", "mode"), "0");
    EXPECT_EQ (config ("rendering", "always_highest_quality"), "yes");
    EXPECT_TRUE (processor.isAlwaysHighestQuality());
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
    for (; pm.findFreeUserPresetSlot (state().configFileName) >= 0 && made < 200; ++made)
    {
        target.presetName = "P" + juce::String (made);
        ASSERT_TRUE (handle (ActionNames::addUserPreset));
    }
    EXPECT_EQ (made, pm.getNumPresetSlots() - pm.factoryPresetCount);
    const auto before = juce::File (state().getConfigurationStore().getConfigPath()).loadFileAsString();
    target.presetName = "One too many";
    EXPECT_TRUE (handle (ActionNames::addUserPreset));
    EXPECT_FALSE (state().presetNameExists ("One too many", false));
    EXPECT_EQ (juce::File (state().getConfigurationStore().getConfigPath()).loadFileAsString(), before);
}

TEST_F (ActionMessagesTest, UpdateRowsReachTheEditor)
{
    EXPECT_TRUE (handle (ActionNames::checkForUpdate));
    EXPECT_TRUE (handle (ActionNames::downloadUpdate));
    EXPECT_EQ (target.calls.joinIntoString ("|"), juce::String ("update check|open ") + kProductPageUrl);

    target.calls.clear();
    for (const char* ignored : { ActionNames::renameInstance, ActionNames::warningPopup, "anything else" })
        EXPECT_FALSE (handle (ignored));
    EXPECT_TRUE (target.calls.isEmpty());
}
} // namespace vantrel::test
