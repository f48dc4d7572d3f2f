// The small preset dialogs: create, overwrite, delete, overwrite or revert the default preset, rename
// the instance, and the notice that every user slot is taken. None of them changes a preset: each
// reports its result as an action message and then asks to be closed with a change message, in that
// order, so the editor acts while the dialog (and its entered name) still exists. Only the rename
// dialog applies its result itself.
#pragma once

#include "gui/framework/BetterTextEditor.h"
#include "gui/framework/Overlay.h"

#include <memory>

namespace vantrel
{
class StateManager;
class VantrelAudioProcessor;

// The body of the family: explanatory text, an optional label, a confirm button and "Cancel".
class ConfirmDialog : public WindowOverlay
{
public:
    enum class Layout
    {
        nameDialog,
        overwriteDefault,
        revertDefault,
        deleteUser,
        notice
    };

    ConfirmDialog (const juce::String& title, Layout layout, const juce::String& text, const juce::String& confirmText,
                   const juce::String& action);
    ~ConfirmDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;
    void setScale (float s) override;
    // Return presses the confirm button while it is enabled; Escape is "Cancel" (or "Ok").
    bool keyPressed (const juce::KeyPress& key) override;

    // Sends the action (when there is one), then the close request.
    virtual void confirm();

    // The dialog's size at scale s.
    static juce::Point<int> sizeFor (Layout layout, float s);

    PrimaryClickTextButton confirmButton, cancelButton { "Cancel" };
    juce::String explanatoryText, labelText, actionName;
    const Layout layout;
};

// A dialog with a name field whose check enables the confirm button. Return confirms only while
// the button is enabled, so no empty or taken name reaches the editor.
class NameDialog : public ConfirmDialog,
                   public juce::ChangeListener,
                   public juce::TextEditor::Listener
{
public:
    NameDialog (const juce::String& title, const juce::String& text, const juce::String& label,
                const juce::String& confirmText, const juce::String& action, const juce::String& fieldName);
    ~NameDialog() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void takeFocusOnShow() override;

    virtual bool nameIsAcceptable (const juce::String& text) const = 0;
    // Whether Return confirms `text`: as the button would.
    virtual bool returnConfirms (const juce::String& text) const { return nameIsAcceptable (text); }
    // Why a name that is not blank is refused ("" when it is not refused, or only for being blank).
    virtual juce::String nameRefusal (const juce::String&) const { return {}; }
    void updateConfirmButton();

    BetterTextEditor nameField;
    // Said beside the buttons while the confirm button is off for a taken name.
    juce::String refusalText;
};

class AddUserPresetOverlay : public NameDialog
{
public:
    AddUserPresetOverlay (const juce::String& title, StateManager* stateManager);
    ~AddUserPresetOverlay() override;

    void confirm() override;
    bool nameIsAcceptable (const juce::String& text) const override;
    juce::String nameRefusal (const juce::String& text) const override;
    juce::String getEnteredName() const { return enteredName; }

    juce::String enteredName;
    juce::String actionPrefix { "addUserPresetOverlay_" };
    StateManager* stateManager = nullptr;

protected:
    AddUserPresetOverlay (const juce::String& title, StateManager* stateManager, const juce::String& text,
                          const juce::String& confirmText, const juce::String& prefix);
};

class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    OverwriteUserPresetOverlay (const juce::String& title, StateManager* stateManager);
    ~OverwriteUserPresetOverlay() override;

    bool nameIsAcceptable (const juce::String& text) const override;
    juce::String nameRefusal (const juce::String& text) const override;
    juce::String currentPresetName() const;
};

// What the rename dialog needs of the instance; the processor's is below, tests give their own.
class InstanceNaming
{
public:
    virtual ~InstanceNaming() = default;
    virtual juce::String currentName() const = 0;
    // Whether any open instance, this one included, has exactly this name.
    virtual bool nameInUse (const juce::String& name) const = 0;
    virtual void rename (const juce::String& name) = 0;
};

class ProcessorInstanceNaming : public InstanceNaming
{
public:
    explicit ProcessorInstanceNaming (VantrelAudioProcessor& p) : processor (p) {}
    juce::String currentName() const override;
    bool nameInUse (const juce::String& name) const override;
    void rename (const juce::String& name) override;

private:
    VantrelAudioProcessor& processor;
};

class EditInstanceNameOverlay : public NameDialog
{
public:
    EditInstanceNameOverlay (const juce::String& title, VantrelAudioProcessor* processor);
    EditInstanceNameOverlay (const juce::String& title, std::unique_ptr<InstanceNaming> naming);
    ~EditInstanceNameOverlay() override;

    void confirm() override;
    bool nameIsAcceptable (const juce::String& text) const override;
    juce::String nameRefusal (const juce::String& text) const override;
    // Also the instance's own name: Return then closes the dialog, renaming nothing.
    bool returnConfirms (const juce::String& text) const override;

    std::unique_ptr<InstanceNaming> naming;
};

class DeleteUserPresetOverlay : public ConfirmDialog
{
public:
    DeleteUserPresetOverlay (const juce::String& title, const juce::String& presetName);
    juce::String presetName;
};

class OverwriteDefaultPresetOverlay : public ConfirmDialog, public juce::ChangeListener
{
public:
    explicit OverwriteDefaultPresetOverlay (const juce::String& title);
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
};

class RevertDefaultPresetOverlay : public ConfirmDialog
{
public:
    explicit RevertDefaultPresetOverlay (const juce::String& title);
};

class CannotCreatePresetOverlay : public ConfirmDialog
{
public:
    explicit CannotCreatePresetOverlay (const juce::String& title);
};
} // namespace vantrel
