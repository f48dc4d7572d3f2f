/*
 * Builds the windows an editor opens for its menu requests. installEditorDialogs stores two maker
 * functions in the editor; each takes the editor as an argument and hands the caller sole
 * ownership of the new window. The add, overwrite, delete and settings windows also derive from
 * EditorDialog, so the editor can ask which kind is open and read a name or the choices without
 * knowing the concrete class.
 */
#include "gui/overlays/EditorDialogs.h"

#include "framework/processor/StateManager.h"
#include "gui/overlays/DesktopServices.h"
#include "gui/overlays/PresetDialogs.h"
#include "gui/overlays/SettingsOverlay.h"
#include "gui/overlays/SharePresetOverlay.h"

namespace vantrel
{
namespace
{
class EditorAddUserPresetDialog : public AddUserPresetOverlay, public EditorDialog
{
public:
    using AddUserPresetOverlay::AddUserPresetOverlay;
    bool isDialogKind (ActionDialog kind) const override { return kind == ActionDialog::addUserPreset; }
    juce::String getPresetName() const override { return getEnteredName(); }
};

class EditorOverwriteUserPresetDialog : public OverwriteUserPresetOverlay, public EditorDialog
{
public:
    using OverwriteUserPresetOverlay::OverwriteUserPresetOverlay;
    // An overwrite dialog is also an add dialog.
    bool isDialogKind (ActionDialog kind) const override
    {
        // Asked for addUserPreset, both this dialog and the plain add dialog say yes; only asking
        // for overwriteUserPreset tells them apart.
        return kind == ActionDialog::overwriteUserPreset || kind == ActionDialog::addUserPreset;
    }
    juce::String getPresetName() const override { return getEnteredName(); }
};

// Nothing is typed here, unlike in the two dialogs above: makeEditorDialog passes in the current
// preset's name at construction.
class EditorDeleteUserPresetDialog : public DeleteUserPresetOverlay, public EditorDialog
{
public:
    using DeleteUserPresetOverlay::DeleteUserPresetOverlay;
    bool isDialogKind (ActionDialog kind) const override { return kind == ActionDialog::deleteUserPreset; }
    juce::String getPresetName() const override { return presetName; }
};

// The editor as the settings window's host.
class EditorSettingsHost : public SettingsHost
{
public:
    // Only a reference is kept, so the editor must outlive this host and the settings window built
    // on it.
    explicit EditorSettingsHost (VantrelEditor& e) : editor (e) {}
    void refreshUpdateState() override { editor.refreshUpdateState(); }
    bool isUpdateAvailable() const override { return editor.updateAvailable; }

protected:
    VantrelEditor& editor;
};

// The host comes first so that it exists while the window's constructor asks it.
class EditorSettingsDialog : private EditorSettingsHost, public SettingsOverlay, public EditorDialog
{
public:
    explicit EditorSettingsDialog (VantrelEditor& e)
        : EditorSettingsHost (e),
          SettingsOverlay ("SETTINGS", (int) e.getProcessor().wrapperType, &e.getProcessor().getStateManager(), this)
    {
    }

    bool isDialogKind (ActionDialog kind) const override { return kind == ActionDialog::settings; }
    SettingsChoices getSettingsChoices() const override { return getChoices(); }
    void showUpdateStatus (const juce::String& statusText) override
    {
        // The window's answer handling refreshes the editor's flag and the tab's marker.
        urlTextReceived (nullptr, {});
        // Comes after the empty answer, so that statusText is the last status set here.
        setUpdateStatus (statusText);
    }
};

juce::String currentPresetName (StateManager& sm)
{
    // One lock spans reading the index and looking up its name, so no thread that takes the same
    // lock can change the presets in between. The returned String is made before the lock is
    // released.
    const juce::ScopedLock lock (sm.getLock());
    return sm.getPresetName (sm.paramManager->currentPreset.load());
}
} // namespace

std::unique_ptr<WindowOverlay> makeEditorDialog (VantrelEditor& editor, EditorDialogRequest request)
{
    auto& sm = editor.getProcessor().getStateManager();
    switch (request)
    {
        case EditorDialogRequest::cannotCreatePreset:
            return std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE");
        case EditorDialogRequest::addUserPreset:
            return std::make_unique<EditorAddUserPresetDialog> ("CREATE USER PRESET", &sm);
        case EditorDialogRequest::overwriteUserPreset:
            return std::make_unique<EditorOverwriteUserPresetDialog> ("OVERWRITE USER PRESET", &sm);
        case EditorDialogRequest::deleteUserPreset:
            return std::make_unique<EditorDeleteUserPresetDialog> ("DELETE USER PRESET", currentPresetName (sm));
        case EditorDialogRequest::overwriteDefaultPreset:
            return std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET");
        case EditorDialogRequest::revertDefaultPreset:
            return std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET");
        case EditorDialogRequest::renameInstance:
            return std::make_unique<EditInstanceNameOverlay> ("RENAME INSTANCE", &editor.getProcessor());
        case EditorDialogRequest::shareState:
            return std::make_unique<SharePresetOverlay> ("SHARE PRESET", editor.getStateText());
    }
    // Reached only by a value outside the cases above, so a caller must be ready for null.
    return nullptr;
}

std::unique_ptr<WindowOverlay> makeEditorSettings (VantrelEditor& editor, const SettingsValues& v)
{
    auto settings = std::make_unique<EditorSettingsDialog> (editor);
    // This call needs the concrete type, which is why the pointer becomes a WindowOverlay only on
    // return. The values go by position, so their order must match the parameters of
    // setCurrentValues.
    settings->setCurrentValues (v.sliderMode, v.mouseSensitivity, v.incrementMode, v.checkForUpdate, v.latencySamples,
                                v.uiScale, v.sampleRate, v.highestQuality);
    return settings;
}

void installEditorDialogs (VantrelEditor& editor)
{
    editor.settingsOverlayFactory = makeEditorSettings;
    editor.dialogFactory = makeEditorDialog;
    editor.warningBox = [] (const juce::String& title, const juce::String& text) {
        // The services are looked up when a warning is shown, not when the box is installed, so a
        // ScopedDesktopServices put in place later still receives it.
        desktopServices().showMessage (title, text, juce::MessageBoxIconType::WarningIcon);
    };
}
} // namespace vantrel
