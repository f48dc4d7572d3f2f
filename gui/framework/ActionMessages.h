// Action messages: the plain texts in which overlays and banners report a result, the overlay's name
// and a verb joined by an underscore ("addUserPresetOverlay_add"). handleActionMessage is the one
// place that turns them into changes of the processor, its state, the configuration and the editor.
// A message carries no values: what a row needs it reads from the dialog shown at the time, which the
// editor describes through ActionTarget.
#pragma once

#include <juce_core/juce_core.h>

namespace vantrel
{
class VantrelAudioProcessor;
class GlobalParamList;

namespace ActionNames
{
inline constexpr const char* changeScale = "changeSettings_scale";
inline constexpr const char* changeFrameRate = "changeSettings_framerate";
inline constexpr const char* changeSliderMode = "changeSettings_sliderMode";
inline constexpr const char* changeSliderIncrementMode = "changeSettings_sliderIncrementMode";
inline constexpr const char* changeMouseSensitivity = "changeSettings_mouseSensitivity";
inline constexpr const char* changeCheckForUpdate = "changeSettings_checkForUpdate";
inline constexpr const char* changeHighestQuality = "changeSettings_useHighestQualityRendering";
inline constexpr const char* addUserPreset = "addUserPresetOverlay_add";
inline constexpr const char* overwriteUserPreset = "overwriteUserPresetOverlay_add";
inline constexpr const char* deleteUserPreset = "deleteUserPresetOverlay_delete";
inline constexpr const char* revertDefaultPreset = "revertDefaultPresetOverlay_revert";
inline constexpr const char* overwriteDefaultPreset = "overwriteDefaultPresetOverlay_overwrite";
inline constexpr const char* checkForUpdate = "infoOverlay_checkForUpdate";
inline constexpr const char* downloadUpdate = "updateNotificationBanner_download";
// Sent, but not handled here: the rename dialog applies the name itself; the product editor
// intercepts the warning.
inline constexpr const char* renameInstance = "editInstanceNamerOverlay_rename";
inline constexpr const char* warningPopup = "Data_GUI_WarningPopup";
} // namespace ActionNames

enum class EditorAction
{
    none,
    changeScale,
    changeFrameRate,
    changeSliderMode,
    changeSliderIncrementMode,
    changeMouseSensitivity,
    changeCheckForUpdate,
    changeHighestQuality,
    addUserPreset,
    overwriteUserPreset,
    deleteUserPreset,
    revertDefaultPreset,
    overwriteDefaultPreset,
    checkForUpdate,
    downloadUpdate
};

// The dialog a row needs to be shown (a subclass counts) before it acts.
enum class ActionDialog
{
    any,
    settings,
    addUserPreset,
    overwriteUserPreset,
    deleteUserPreset
};

struct ActionInfo
{
    EditorAction action = EditorAction::none;
    ActionDialog needs = ActionDialog::any;
};

// Exact, case-sensitive; none for any other text.
ActionInfo parseActionMessage (const juce::String& message);

// What the settings dialog shows when a settings row is handled.
struct SettingsChoices
{
    bool scale125 = false, scale150 = false; // the two scale toggles
    double frameRate = 25.0;                 // the frame-rate slider
    bool sliderMode1 = false;                // the toggle that shows slider mode 1
    bool incrementMode0 = false;             // the toggle that shows increment mode 0
    double mouseSensitivity = 0.0;           // the drag-sensitivity slider
    bool checkForUpdate = false;             // the product-update toggle
    bool highestQuality = false;             // the highest-quality rendering toggle
};

// The editor's side of the handling.
class ActionTarget
{
public:
    virtual ~ActionTarget() = default;
    // Which dialog is shown now (the dialog's class, or any when none of those is).
    virtual bool isDialogShown (ActionDialog kind) const = 0;
    virtual SettingsChoices getSettingsChoices() const = 0;
    // The preset name typed in the add or overwrite dialog.
    virtual juce::String getDialogPresetName() const = 0;

    virtual void setUIScale (float scale) = 0;
    // Stops the tick thread (with its time-out) and starts it again at this rate.
    virtual void setFrameRate (int framesPerSecond) = 0;
    // The next tick applies the mouse settings.
    virtual void requestMouseSettings() = 0;
    virtual void startUpdateCheck() = 0;
    // Opens a link in the default browser (tests record it).
    virtual void openUrl (const juce::URL& url) = 0;
    // Tells the user that something was not saved, and why (a message box that does not wait).
    virtual void showWriteFailure (const juce::String& title, const juce::String& text) = 0;
};

// What the user is told when a preset or a setting could not be written.
inline constexpr const char* kPresetNotSavedTitle = "Preset not saved";
inline constexpr const char* kSettingNotSavedTitle = "Setting not saved";
inline constexpr const char* kAllPresetSlotsInUseText =
    "All available preset slots are already in use. You'll have to delete at least one preset before creating a new one.";
// "<what> was not <done>: <reason>."
juce::String describeWriteFailure (const juce::String& what, const juce::String& done, const juce::String& reason);

// The product's page, opened by the update banner and the edition button.
inline constexpr const char* kProductPageUrl = "https://www.vantrel.example/products/tirnel-xe/";

// Rows of the table, as values.
float scaleFromToggles (bool scale125, bool scale150);
int sensitivityFromSetting (double value);

// A global setting takes value v through its position: valueToNormalised(v), then
// setNormalisedValue with mode 1 and every changed bit.
void writeGlobalSetting (GlobalParamList& list, int index, double value);

// Carries out message; false when it names no row or the row's dialog is not shown.
bool handleActionMessage (const juce::String& message, ActionTarget& target, VantrelAudioProcessor& processor);
} // namespace vantrel
