#include "gui/framework/ActionMessages.h"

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

void saveGlobalSettings (VantrelAudioProcessor& processor)
{
    // The save remembers the file's new time, so the editors' reload check does not read it back.
    processor.getGlobalSettings().save();
}
} // namespace

ActionInfo parseActionMessage (const juce::String& message)
{
    for (const auto& row : kRows)
        if (message == row.name)
            return { row.action, row.needs };
    return {};
}

float scaleFromToggles (bool scale125, bool scale150)
{
    return scale125 ? 1.25f : (scale150 ? 1.5f : 1.0f);
}

int sensitivityFromSetting (double value)
{
    if (! std::isfinite (value))
        return 0;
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
    if (info.needs != ActionDialog::any && ! target.isDialogShown (info.needs))
        return false;

    auto& state = processor.getStateManager();
    auto& global = processor.getGlobalSettings();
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
            saveGlobalSettings (processor);
            break;
        case EditorAction::changeSliderIncrementMode:
            state.setConfigValue ("sliderIncrement", "mode", settings.incrementMode0 ? "0" : "1");
            target.requestMouseSettings();
            break;
        case EditorAction::changeMouseSensitivity:
            writeGlobalSetting (global, GlobalParamList::mouseSensitivityIndex, sensitivityFromSetting (settings.mouseSensitivity));
            saveGlobalSettings (processor);
            break;
        case EditorAction::changeCheckForUpdate:
            writeGlobalSetting (global, GlobalParamList::checkForUpdateIndex, settings.checkForUpdate ? 1.0 : 0.0);
            writeGlobalSetting (global, GlobalParamList::showUpdateNotificationsIndex, settings.checkForUpdate ? 1.0 : 0.0);
            saveGlobalSettings (processor);
            break;
        case EditorAction::changeHighestQuality:
            processor.setAlwaysHighestQuality (settings.highestQuality);
            state.setConfigValue ("rendering", "always_highest_quality", settings.highestQuality ? "yes" : "no");
            break;
        case EditorAction::addUserPreset:
        {
            std::int32_t slot;
            {
                const juce::ScopedLock fileLock (ConfigurationStore::fileLock());
                slot = state.paramManager->findFreeUserPresetSlot (state.configFileName);
            }
            if (slot < 0)
                break;
            state.createUserPreset (slot, target.getDialogPresetName());
            processor.dispatchAndUpdateHostDisplay();
            break;
        }
        case EditorAction::overwriteUserPreset:
        {
            const auto name = target.getDialogPresetName();
            std::int32_t current;
            juce::String currentName;
            {
                const juce::ScopedLock sl (state.getLock());
                current = state.paramManager->currentPreset.load();
                currentName = state.getPresetName (current);
            }
            if (name != currentName)
            {
                state.renameCurrentPreset (current, name);
                state.saveCurrentPreset();
                processor.dispatchAndUpdateHostDisplay();
            }
            else
            {
                state.saveCurrentPreset();
            }
            break;
        }
        case EditorAction::deleteUserPreset:
            state.deleteCurrentUserPreset();
            processor.flushParameterChanges();
            processor.dispatchAndUpdateHostDisplay();
            break;
        case EditorAction::revertDefaultPreset:
            state.revertDefaultPreset();
            processor.flushParameterChanges();
            break;
        case EditorAction::overwriteDefaultPreset:
            state.overwriteDefaultPreset();
            break;
        case EditorAction::checkForUpdate:
            target.startUpdateCheck();
            break;
        case EditorAction::downloadUpdate:
            target.openUrl (juce::URL (kProductPageUrl));
            break;
        case EditorAction::none:
            return false;
    }
    return true;
}
} // namespace vantrel
