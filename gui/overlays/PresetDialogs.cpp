/*
 * Runs the modal questions about presets and instance names and reports the user's answer to
 * listeners. ConfirmDialog sizes, lays out and paints the window by its layout and maps clicks,
 * Return and Escape to confirming or cancelling. NameDialog adds a text field; its changes lead to
 * updateConfirmButton(), which asks the concrete dialog whether the name is acceptable and why
 * not. Confirming sends the action message, if there is one, and then the change message, while
 * cancelling sends the change message alone. Dialogs with a name store or apply it before they
 * call the base confirm(), and their own constructors register the field's listener and run the
 * first check.
 */
#include "gui/overlays/PresetDialogs.h"

#include "framework/processor/StateManager.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "gui/framework/ActionMessages.h"
#include "gui/overlays/OverlayText.h"
#include "gui/skins/SkinPainters.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
ConfirmDialog::ConfirmDialog (const juce::String& t, Layout l, const juce::String& text,
                              const juce::String& confirmText, const juce::String& action)
    : explanatoryText (text), actionName (action), layout (l)
{
    // title is not a member of this class, so it is assigned here and not in the initialiser list.
    title = t;
    confirmButton.setButtonText (confirmText);
    for (auto* b : { &confirmButton, &cancelButton })
    {
        b->setLookAndFeel (&overlayLook);
        b->addListener (this);
        addAndMakeVisible (b);
    }
    // Has to follow the loop, where addAndMakeVisible would show the button again. A notice has
    // nothing to cancel.
    cancelButton.setVisible (layout != Layout::notice);
    const auto size = sizeFor (layout, scale);
    setSize (size.x, size.y);
}

// Detaches the buttons first, so that none still refers to overlayLook or to this listener while
// the members are destroyed.
ConfirmDialog::~ConfirmDialog()
{
    for (auto* b : { &confirmButton, &cancelButton })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
}

// The .5 in the bases guards the truncation against products just below a whole number: at scale 1
// a name dialog is 360 by 140, at scale 2 it is 721 by 281.
juce::Point<int> ConfirmDialog::sizeFor (Layout l, float s)
{
    switch (l)
    {
        case Layout::nameDialog:
        case Layout::revertDefault: return { dialogLength (360.5f, s), dialogLength (140.5f, s) };
        case Layout::overwriteDefault: return { dialogLength (330.5f, s), dialogLength (140.5f, s) };
        case Layout::deleteUser:
        case Layout::notice: break;
    }
    // Reached by the delete question and the notice, 320 by 110 at scale 1.
    return { dialogLength (320.5f, s), dialogLength (110.5f, s) };
}

// An unusable scale is still passed to the base class, but it changes neither the look nor the
// size here.
void ConfirmDialog::setScale (float s)
{
    WindowOverlay::setScale (s);
    if (! isUsableScale (s))
        return;
    // Set before setSize(), whose layout and repaint should already find the new scale in the
    // look.
    overlayLook.scale = s;
    const auto size = sizeFor (layout, s);
    setSize (size.x, size.y);
}

// Places the buttons from the right and bottom edges, the confirm button first because the cancel
// button is positioned from it.
void ConfirmDialog::resized()
{
    WindowOverlay::resized();
    const float s = scale;
    const int W = getWidth(), H = getHeight(), m = margin;
    auto L = [s] (float base) { return dialogLength (base, s); };

    if (layout == Layout::notice)
    {
        // The only visible button, with its right and bottom edges on the margin.
        confirmButton.setBounds (W - m - L (80.5f), H - m - L (22.5f), L (80.5f), L (22.5f));
        return;
    }
    if (layout == Layout::revertDefault || layout == Layout::deleteUser)
    {
        // The confirm button is wider than its offset from the margin and reaches into it.
        confirmButton.setBounds (W - m - L (105.5f), H - m - L (23.5f), L (110.5f), L (26.5f));
        // At scale 1 the confirm button ends at W - m - 105 + 110, 5 pixels past the margin line.
        // The cancel button has the same top and ends 2 pixels to its left.
        cancelButton.setBounds (confirmButton.getX() - L (2.5f) - L (80.5f), H - L (23.5f) - m, L (80.5f), L (26.5f));
        return;
    }
    // For the name and overwrite-default layouts the bottom distance does not depend on the
    // margin: at scale 1 the top is H - 38 and the height 26, which leaves 12 pixels below.
    confirmButton.setBounds (W - m - L (120.5f), H - L (13.5f) - L (25.5f), L (120.5f), L (26.5f));
    cancelButton.setBounds (confirmButton.getX() - L (2.5f) - L (80.5f), confirmButton.getY(), L (80.5f), L (26.5f));
}

void ConfirmDialog::paint (juce::Graphics& g)
{
    paintWindow (g, title);
    const float s = scale;
    // The text wraps inside the dialog, also where the dialog is narrower than the window body.
    const int baseline = layout == Layout::deleteUser ? 30 : dialogLength (30.5f, s);
    drawWrappedShadowText (g, explanatoryText, margin, baseline, getWidth() - dialogLength (30.5f, s),
                           juce::Colour (0xff000000u), s);
    // NameDialog fills labelText in its constructor; with an empty label this row is left out.
    if (labelText.isNotEmpty())
        drawShadowText (g, labelText, margin, dialogLength (67.5f, s), dialogLength (110.5f, s),
                        dialogLength (21.5f, s), 14.0f * s, false, juce::Justification::centredLeft, true,
                        juce::Colour (0xff000000u));
}

// Also called directly by the key handlers, so it checks the enabled state itself and does not
// count on the button to block the call.
void ConfirmDialog::buttonClicked (juce::Button* b)
{
    if (b == &confirmButton)
    {
        // A notice skips confirm() and with it the action message; the change message alone
        // reports that it was dismissed.
        if (layout == Layout::notice)
            sendChangeMessage();
        else if (confirmButton.isEnabled())
            confirm();
    }
    else if (b == &cancelButton)
        sendChangeMessage();
}

// Return on a disabled confirm button matches neither branch and gives false, so the key is passed
// on as unhandled. In a notice, Escape does the same as the one button.
bool ConfirmDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey && confirmButton.isEnabled())
        buttonClicked (&confirmButton);
    else if (key == juce::KeyPress::escapeKey)
        buttonClicked (layout == Layout::notice ? &confirmButton : &cancelButton);
    else
        return false;
    return true;
}

// The action goes out before the change message that ends the dialog. Overrides do their own work
// first and then call this.
void ConfirmDialog::confirm()
{
    if (actionName.isNotEmpty())
        sendActionMessage (actionName);
    sendChangeMessage();
}

//==============================================================================
NameDialog::NameDialog (const juce::String& t, const juce::String& text, const juce::String& label,
                        const juce::String& confirmText, const juce::String& action, const juce::String& fieldName)
    : ConfirmDialog (t, Layout::nameDialog, text, confirmText, action), nameField (fieldName)
{
    labelText = label;
    nameField.setInputRestrictions (kMaxNameLength, kNameCharacters);
    nameField.setLookAndFeel (&overlayLook);
    addAndMakeVisible (nameField);
    // The base constructor's setSize() could reach only ConfirmDialog::resized(), as this class
    // did not exist yet. This call gives the field its font and bounds.
    resized();
}

// The listener removed here was added by the concrete dialog's constructor, not by this class.
NameDialog::~NameDialog()
{
    nameField.removeListener (this);
    nameField.setLookAndFeel (nullptr);
}

void NameDialog::resized()
{
    // The base class places the buttons; paint() later fits the refusal text to the left of the
    // cancel button.
    ConfirmDialog::resized();
    const float s = scale;
    auto L = [s] (float base) { return dialogLength (base, s); };
    nameField.setFontOnPixelRows (makeEmbeddedFontRegular (14.0f * s));
    // At scale 1 the field starts 232 pixels left of the margin line and is 230 wide, so it ends 2
    // pixels short of that line.
    nameField.setBounds (getWidth() - margin - L (232.5f), L (66.5f), L (230.5f), L (20.5f));
}

void NameDialog::paint (juce::Graphics& g)
{
    ConfirmDialog::paint (g);
    if (refusalText.isEmpty())
        return;
    // Left of "Cancel", on the buttons' line, in the dark red of a warning.
    const float s = scale;
    g.setColour (juce::Colour (0xffa01010u));
    g.setFont (makeEmbeddedFontRegular (12.0f * s));
    skin::drawFittedOnPixelRows (g, refusalText,
                                 { margin, cancelButton.getY(), cancelButton.getX() - margin - dialogLength (4.5f, s),
                                   cancelButton.getHeight() },
                                 juce::Justification::centredLeft, 2, 1.0f);
}

// Calls functions that the concrete dialogs supply, so it must not run from this class's
// constructor. The refusal is asked for only when the name is unacceptable; a blank name disables
// the button without a message.
void NameDialog::updateConfirmButton()
{
    const auto text = nameField.getText();
    confirmButton.setEnabled (nameIsAcceptable (text));
    const auto refusal = confirmButton.isEnabled() ? juce::String() : nameRefusal (text);
    // Repaints only when the message changes, not at each keystroke.
    if (refusal != refusalText)
    {
        refusalText = refusal;
        repaint();
    }
}

void NameDialog::takeFocusOnShow()
{
    nameField.grabKeyboardFocus();
}

// The focused editor handles Escape itself, so the dialog's keyPressed() would not see it.
void NameDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    buttonClicked (&cancelButton);
}

void NameDialog::textEditorTextChanged (juce::TextEditor&)
{
    updateConfirmButton();
}

void NameDialog::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // The name is judged as typed: the button follows the field only on its (later) change message.
    if (returnConfirms (nameField.getText()))
        confirm();
}

//==============================================================================
AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& t, StateManager* sm)
    : AddUserPresetOverlay (t, sm, "You are about to create a new global user preset.", "Create preset",
                            "addUserPresetOverlay_")
{
    // Done in this constructor and not in the one it delegates to, which
    // OverwriteUserPresetOverlay also uses: there the check would run before the subclass and its
    // own name rules exist.
    nameField.addListener (this);
    updateConfirmButton();
}

// The base is initialised from the parameter prefix because actionPrefix is not yet constructed at
// that point. "addUserPresetOverlay_" gives the action "addUserPresetOverlay_add".
AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& t, StateManager* sm, const juce::String& text,
                                            const juce::String& confirmText, const juce::String& prefix)
    : NameDialog (t, text, "New preset name:", confirmText, prefix + "add", "presetNameEditor"),
      actionPrefix (prefix), stateManager (sm)
{
}

AddUserPresetOverlay::~AddUserPresetOverlay() = default;

// Judges the trimmed name, the same form that confirm() stores. Without a state manager there is
// nothing to compare with, and any name that is not blank passes.
bool AddUserPresetOverlay::nameIsAcceptable (const juce::String& text) const
{
    const auto name = text.trim();
    return name.isNotEmpty() && (stateManager == nullptr || ! stateManager->presetNameExists (name, true));
}

// Explains only a name that is taken; a blank one gives an empty string.
juce::String AddUserPresetOverlay::nameRefusal (const juce::String& text) const
{
    const auto name = text.trim();
    return name.isNotEmpty() && stateManager != nullptr && stateManager->presetNameExists (name, true)
               ? "A preset with this name exists."
               : juce::String();
}

void AddUserPresetOverlay::confirm()
{
    // Stored before the messages go out, so a listener that reacts to them finds the name.
    enteredName = nameField.getText().trim();
    actionName = actionPrefix + "add";
    ConfirmDialog::confirm();
}

OverwriteUserPresetOverlay::OverwriteUserPresetOverlay (const juce::String& t, StateManager* sm)
    : AddUserPresetOverlay (t, sm, "You are about to overwrite the user preset.", "Overwrite preset",
                            "overwriteUserPresetOverlay_")
{
    confirmButton.setEnabled (false);
    // Sent without a notification; updateConfirmButton() below judges the prefilled name directly.
    nameField.setText (currentPresetName(), false);
    nameField.addListener (this);
    updateConfirmButton();
}

OverwriteUserPresetOverlay::~OverwriteUserPresetOverlay() = default;

juce::String OverwriteUserPresetOverlay::currentPresetName() const
{
    if (stateManager == nullptr)
        return {};
    // Held over both the index and the lookup, so the name belongs to the preset that was current
    // at that moment.
    const juce::ScopedLock lock (stateManager->getLock());
    return stateManager->getPresetName (stateManager->paramManager->currentPreset.load());
}

// Differs from the base rule in letting the current preset keep its name. With "Warm" current and
// "Cold" also present, "Warm" and an unused name pass, while "Cold" is refused.
bool OverwriteUserPresetOverlay::nameIsAcceptable (const juce::String& text) const
{
    const auto name = text.trim();
    if (name.isEmpty())
        return false;
    if (stateManager == nullptr)
        return true;
    return ! stateManager->presetNameExists (name, true) || name == currentPresetName();
}

juce::String OverwriteUserPresetOverlay::nameRefusal (const juce::String& text) const
{
    // The current name exists as a preset too, so it is exempted before the base class would
    // report it as taken.
    return text.trim() == currentPresetName() ? juce::String() : AddUserPresetOverlay::nameRefusal (text);
}

//==============================================================================
juce::String ProcessorInstanceNaming::currentName() const
{
    return processor.getInstanceName();
}

// The comparison is exact, including case. The registry lock is held for the whole walk, so the
// list cannot change under the loop for others who take the same lock.
bool ProcessorInstanceNaming::nameInUse (const juce::String& name) const
{
    const juce::ScopedLock lock (instanceRegistryLock());
    for (auto* p : instanceRegistry())
        if (p->getInstanceName() == name)
            return true;
    return false;
}

void ProcessorInstanceNaming::rename (const juce::String& name)
{
    processor.makeUniqueInstanceName (name, false);
}

// A null processor becomes a null naming object. The dialog then opens with an empty field and
// accepts no name.
EditInstanceNameOverlay::EditInstanceNameOverlay (const juce::String& t, VantrelAudioProcessor* processor)
    : EditInstanceNameOverlay (t, processor != nullptr ? std::make_unique<ProcessorInstanceNaming> (*processor)
                                                       : std::unique_ptr<InstanceNaming>())
{
}

EditInstanceNameOverlay::EditInstanceNameOverlay (const juce::String& t, std::unique_ptr<InstanceNaming> n)
    : NameDialog (t, "Rename this specific plugin instance.", "Instance name:", "Rename Instance",
                  "editInstanceNamerOverlay_rename", juce::String()),
      naming (std::move (n))
{
    // Registered before setText(), as the editor posts its change notification only when somebody
    // is listening.
    nameField.addListener (this);
    // The check runs on the notification: the unchanged name is in use (by this instance).
    nameField.setText (naming != nullptr ? naming->currentName() : juce::String(), true);
    // The notification arrives later; this sets the button at once for the time until then.
    updateConfirmButton();
}

EditInstanceNameOverlay::~EditInstanceNameOverlay() = default;

bool EditInstanceNameOverlay::nameIsAcceptable (const juce::String& text) const
{
    // The trimmed text is what the instance gets: it must be neither blank nor taken either.
    const auto trimmed = text.trim();
    // Both forms are looked up, because another instance's name may itself carry spaces: "Lead "
    // is refused if either "Lead " or "Lead" is in use.
    return trimmed.isNotEmpty() && naming != nullptr && ! naming->nameInUse (text) && ! naming->nameInUse (trimmed);
}

// Stays silent in cases where the button is disabled but nothing needs explaining: a blank field,
// no naming object, or the untouched current name.
juce::String EditInstanceNameOverlay::nameRefusal (const juce::String& text) const
{
    // The instance's own name, as it opens, is no news.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || naming == nullptr || text == naming->currentName())
        return {};
    return naming->nameInUse (text) || naming->nameInUse (trimmed) ? "An instance with this name exists." : juce::String();
}

// Return is more lenient than the button. For an instance called "Bass", the unchanged text is in
// use and disables the button, yet Return accepts it and closes the dialog.
bool EditInstanceNameOverlay::returnConfirms (const juce::String& text) const
{
    return nameIsAcceptable (text) || (naming != nullptr && text.trim().isNotEmpty() && text.trim() == naming->currentName());
}

void EditInstanceNameOverlay::confirm()
{
    // The rename comes before the messages, so listeners already see the new name. It uses the
    // trimmed text, the form that was checked.
    if (naming != nullptr)
        naming->rename (nameField.getText().trim());
    ConfirmDialog::confirm();
}

//==============================================================================
DeleteUserPresetOverlay::DeleteUserPresetOverlay (const juce::String& t, const juce::String& name)
    : ConfirmDialog (t, Layout::deleteUser, "You are about to delete \"" + name + "\", are you sure?", "Yes, Delete",
                     "deleteUserPresetOverlay_delete"),
      presetName (name)
{
}

// The question needs no data from the user, so the inherited confirm() with the fixed action name
// does all the work.
OverwriteDefaultPresetOverlay::OverwriteDefaultPresetOverlay (const juce::String& t)
    : ConfirmDialog (t, Layout::overwriteDefault,
                     "You are about to overwrite the default preset. Are you sure?\n(the default present can be reset "
                     "to factory any time).",
                     "Yes, overwrite", "overwriteDefaultPresetOverlay_overwrite")
{
}

// Takes the size of the name dialog, 360 by 140 at scale 1, but the button row of the delete
// question.
RevertDefaultPresetOverlay::RevertDefaultPresetOverlay (const juce::String& t)
    : ConfirmDialog (t, Layout::revertDefault,
                     "You are about to revert your default preset back to the factory setting, are you sure?",
                     "Yes, Delete", "revertDefaultPresetOverlay_revert")
{
}

// The empty action name fits the notice layout, which reports its dismissal through the change
// message only.
CannotCreatePresetOverlay::CannotCreatePresetOverlay (const juce::String& t)
    : ConfirmDialog (t, Layout::notice, kAllPresetSlotsInUseText, "Ok", juce::String())
{
}
} // namespace vantrel
