/*
 * Turns a message text into one editor action and carries it out. handleActionMessage looks the
 * text up in a table and checks that the dialog its row asks for is shown. It then takes the
 * user's choices or the preset name from the ActionTarget and passes them to the processor, its
 * global settings or its state manager. A global setting is changed in the list first and saved
 * afterwards. A failed write is put into words by describeWriteFailure and shown through the
 * target, but it does not change the return value.
 */
#include "gui/framework/ActionMessages.h"

#include "framework/processor/StateManager.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "gui/framework/EditorTimerThread.h"

#include <cmath>

namespace vantrel
{
namespace
{
struct Row
{
    const char* name;
    EditorAction action;
    // With any here, the row acts whichever dialog is shown.
    ActionDialog needs;
};

// In the order the messages are compared.
const Row kRows[] = {
    { ActionNames::changeScale, EditorAction::changeScale, ActionDialog::settings },
    { ActionNames::changeFrameRate, EditorAction::changeFrameRate, ActionDialog::settings },
    { ActionNames::changeSliderMode, EditorAction::changeSliderMode, ActionDialog::settings },
    { ActionNames::changeSliderIncrementMode, EditorAction::changeSliderIncrementMode, ActionDialog::settings },
    { ActionNames::changeMouseSensitivity, EditorAction::changeMouseSensitivity, ActionDialog::settings },
    { ActionNames::changeCheckForUpdate, EditorAction::changeCheckForUpdate, ActionDialog::settings },
    { ActionNames::changeHighestQuality, EditorAction::changeHighestQuality, ActionDialog::settings },
    { ActionNames::addUserPreset, EditorAction::addUserPreset, ActionDialog::addUserPreset },
    { ActionNames::overwriteUserPreset, EditorAction::overwriteUserPreset, ActionDialog::overwriteUserPreset },
    { ActionNames::deleteUserPreset, EditorAction::deleteUserPreset, ActionDialog::deleteUserPreset },
    { ActionNames::revertDefaultPreset, EditorAction::revertDefaultPreset, ActionDialog::any },
    { ActionNames::overwriteDefaultPreset, EditorAction::overwriteDefaultPreset, ActionDialog::any },
    { ActionNames::checkForUpdate, EditorAction::checkForUpdate, ActionDialog::any },
    { ActionNames::downloadUpdate, EditorAction::downloadUpdate, ActionDialog::any },
};

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}

// The save remembers the file's new time, so the editors' reload check does not read it back.
void saveGlobalSettings (VantrelAudioProcessor& processor, ActionTarget& target, const juce::String& setting)
{
    // The caller has already put the new value into the list, and nothing here takes it back when
    // the save fails.
    if (const auto saved = processor.getGlobalSettings().save(); saved.failed())
        target.showWriteFailure (kSettingNotSavedTitle,
                                 describeWriteFailure ("The setting " + quoted (setting), "saved", saved.getErrorMessage()));
}

void storeConfigValue (StateManager& state, ActionTarget& target, const juce::String& setting, const juce::String& section,
                       const juce::String& key, const juce::String& value)
{
    juce::String whyNot;
    const auto r = state.setConfigValue (section, key, value, &whyNot);
    // Just these two results reach the user; any other one passes silently.
    if (r == ConfigWriteResult::writeFailed || r == ConfigWriteResult::notLoaded)
        target.showWriteFailure (kSettingNotSavedTitle,
                                 describeWriteFailure ("The setting " + quoted (setting), "saved", whyNot));
}

void tellPresetFailure (ActionTarget& target, const juce::Result& r, const juce::String& what, const juce::String& done)
{
    if (r.failed())
        target.showWriteFailure (kPresetNotSavedTitle, describeWriteFailure (what, done, r.getErrorMessage()));
}
} // namespace

// Joins the parts into one sentence. With what "The preset", done "created" and reason "All slots
// are used." the result is "The preset was not created: all slots are used." An empty reason
// leaves "The preset was not created."
juce::String describeWriteFailure (const juce::String& what, const juce::String& done, const juce::String& reason)
{
    auto text = what + " was not " + done;
    if (reason.isNotEmpty())
    {
        // A reason written as a sentence continues this one ("All ..." -> "all ...").
        const bool sentence = reason.length() > 1 && juce::CharacterFunctions::isUpperCase (reason[0])
                              && juce::CharacterFunctions::isLowerCase (reason[1]);
        // The second letter decides: a reason that opens with an acronym or with "I/O" has no
        // lower-case letter there and keeps its capital, as does a reason of one character.
        text << ": " << (sentence ? reason.substring (0, 1).toLowerCase() + reason.substring (1) : reason);
    }
    return text.endsWithChar ('.') ? text : text + ".";
}

ActionInfo parseActionMessage (const juce::String& message)
{
    for (const auto& row : kRows)
        if (message == row.name)
            return { row.action, row.needs };
    return {};
}

// The 125 % toggle wins if both are on; with neither on the scale is 1.0.
float scaleFromToggles (bool scale125, bool scale150)
{
    return scale125 ? 1.25f : (scale150 ? 1.5f : 1.0f);
}

int sensitivityFromSetting (double value)
{
    if (! std::isfinite (value))
        return 0;
    // The limit must come before the cast, because converting a double outside the range of int is
    // undefined; 1.0e9 still fits in 32 bits. The cast cuts the fraction off, so 2.9 gives 2 and
    // -2.9 gives -2.
    return (int) juce::jlimit (-1.0e9, 1.0e9, value);
}

void writeGlobalSetting (GlobalParamList& list, int index, double value)
{
    auto& p = list.getParameter (index);
    p.setNormalisedValue (1, 0xFFFF, p.valueToNormalised (value));
}

bool handleActionMessage (const juce::String& message, ActionTarget& target, VantrelAudioProcessor& processor)
{
    const auto info = parseActionMessage (message);
    if (info.action == EditorAction::none)
        return false;
    // This has to precede the reads from the target below, which make sense only while the row's
    // dialog is there to supply them.
    if (info.needs != ActionDialog::any && ! target.isDialogShown (info.needs))
        return false;

    auto& state = processor.getStateManager();
    auto& global = processor.getGlobalSettings();
    // Read once for the whole switch. For rows that need another dialog this holds plain defaults,
    // so a new case that uses settings must also name ActionDialog::settings in its table row.
    const auto settings = info.needs == ActionDialog::settings ? target.getSettingsChoices() : SettingsChoices();

    switch (info.action)
    {
        case EditorAction::changeScale:
            target.setUIScale (scaleFromToggles (settings.scale125, settings.scale150));
            break;
        case EditorAction::changeFrameRate:
            // The configuration is not written here: the rate holds for this editor.
            target.setFrameRate (frameRateFromSetting (settings.frameRate));
            break;
        case EditorAction::changeSliderMode:
            writeGlobalSetting (global, GlobalParamList::sliderModeIndex, settings.sliderMode1 ? 1.0 : 0.0);
            saveGlobalSettings (processor, target, "Slider mode");
            break;
        case EditorAction::changeSliderIncrementMode:
            // The toggle stands for mode 0, so on is stored as "0" and off as "1".
            storeConfigValue (state, target, "Invert Left/Right Buttons", "sliderIncrement", "mode",
                              settings.incrementMode0 ? "0" : "1");
            // Requested even if the write above failed, since storeConfigValue reports the failure
            // to the user but not to this code.
            target.requestMouseSettings();
            break;
        case EditorAction::changeMouseSensitivity:
            writeGlobalSetting (global, GlobalParamList::mouseSensitivityIndex, sensitivityFromSetting (settings.mouseSensitivity));
            saveGlobalSettings (processor, target, "Drag sensitivity");
            break;
        case EditorAction::changeCheckForUpdate:
            // One toggle drives two settings. Both are written before the single save, so that one
            // save covers the pair.
            writeGlobalSetting (global, GlobalParamList::checkForUpdateIndex, settings.checkForUpdate ? 1.0 : 0.0);
            writeGlobalSetting (global, GlobalParamList::showUpdateNotificationsIndex, settings.checkForUpdate ? 1.0 : 0.0);
            saveGlobalSettings (processor, target, "Check for updates");
            break;
        case EditorAction::changeHighestQuality:
            // The processor gets the choice before it is stored; if storing fails, the user is
            // told and nothing here sets the processor back.
            processor.setAlwaysHighestQuality (settings.highestQuality);
            storeConfigValue (state, target, "Highest quality rendering", "rendering", "always_highest_quality",
                              settings.highestQuality ? "yes" : "no");
            break;
        case EditorAction::addUserPreset:
        {
            // A negative value means that no slot is free. The inner block releases the file lock
            // before the target is asked for the name or shows a message.
            std::int32_t slot;
            {
                const juce::ScopedLock fileLock (ConfigurationStore::fileLock());
                slot = state.paramManager->findFreeUserPresetSlot (state.configFileName);
            }
            const auto name = target.getDialogPresetName();
            const auto what = "The user preset " + quoted (name);
            // The slots may have filled up while the dialog was open.
            if (slot < 0)
            {
                target.showWriteFailure (kPresetNotSavedTitle, describeWriteFailure (what, "created", kAllPresetSlotsInUseText));
                break;
            }
            tellPresetFailure (target, state.createUserPreset (slot, name), what, "created");
            // Reached after a failed creation too; the case leaves early only when no slot was
            // free.
            processor.dispatchAndUpdateHostDisplay();
            break;
        }
        case EditorAction::overwriteUserPreset:
        {
            const auto name = target.getDialogPresetName();
            std::int32_t current;
            juce::String currentName;
            {
                // The number and the name are read under one lock so that they belong to the same
                // preset. The lock is released again before either save below starts.
                const juce::ScopedLock sl (state.getLock());
                current = state.paramManager->currentPreset.load();
                currentName = state.getPresetName (current);
            }
            // The typed name picks the kind of save. With "Bass" current, "Bass 2" goes to
            // saveCurrentPresetAs, while "Bass" saves the current preset in place. The comparison
            // is case-sensitive, so "bass" counts as a different name.
            if (name != currentName)
            {
                tellPresetFailure (target, state.saveCurrentPresetAs (name), "The user preset " + quoted (currentName),
                                   "saved as " + quoted (name));
                processor.dispatchAndUpdateHostDisplay();
            }
            else
            {
                tellPresetFailure (target, state.saveCurrentPreset(), "The user preset " + quoted (currentName), "saved");
            }
            break;
        }
        case EditorAction::deleteUserPreset:
        {
            const auto name = target.getDialogPresetName();
            // The name serves the failure text alone; the deletion is given none and works on the
            // state's own current preset.
            tellPresetFailure (target, state.deleteCurrentUserPreset(), "The user preset " + quoted (name), "deleted");
            processor.flushParameterChanges();
            processor.dispatchAndUpdateHostDisplay();
            break;
        }
        case EditorAction::revertDefaultPreset:
            tellPresetFailure (target, state.revertDefaultPreset(), "The default preset", "reverted to the factory setting");
            processor.flushParameterChanges();
            break;
        case EditorAction::overwriteDefaultPreset:
            tellPresetFailure (target, state.overwriteDefaultPreset(), "The default preset", "overwritten");
            break;
        case EditorAction::checkForUpdate:
            target.startUpdateCheck();
            break;
        case EditorAction::downloadUpdate:
            target.openUrl (juce::URL (kProductPageUrl));
            break;
        // Already turned away above; the case is listed so that the switch names every
        // EditorAction and a compiler can warn when a new one is left out.
        case EditorAction::none:
            return false;
    }
    // The message was dealt with, even if a write failed and the user was told so.
    return true;
}
} // namespace vantrel
