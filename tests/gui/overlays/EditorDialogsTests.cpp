// The dialogs connected to the editor shell: its menus and settings button open them, their
// results reach the editor's handling while they are still shown, and a finished update check
// reaches the open settings window.
#include "gui/overlays/EditorDialogs.h"
#include "gui/overlays/PresetDialogs.h"
#include "gui/overlays/SettingsOverlay.h"
#include "gui/overlays/SharePresetOverlay.h"
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/overlays/OverlayTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/StateManager.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
class EditorDialogsTest : public ::testing::Test
{
protected:
    std::unique_ptr<VantrelEditor> open()
    {
        auto e = std::make_unique<VantrelEditor> (&processor);
        e->clipboard = &clipboard;
        e->linkOpener = &links;
        e->getOverlayHost().modalDialogs = false;
        installEditorDialogs (*e);
        EXPECT_TRUE (showInFront (*e));
        e->setUIScale (e->uiScale);
        return e;
    }

    StateManager& states() { return processor.getStateManager(); }
    std::int32_t currentPreset() { return states().paramManager->currentPreset.load(); }

    // A share code of the state with parameter 0 at position, named as the share dialog names it.
    juce::String namedShareCode (float position, const juce::String& name)
    {
        const auto before = states().getParameter (0).getNormalisedValue();
        states().setParameterValue (0, position);
        const auto code = states().getStateCode (VantrelAudioProcessor::kProductName);
        states().setParameterValue (0, before);
        return code.replaceFirstOccurrenceOf (" ", " _preset_name=\"" + name + "\" ");
    }
    std::int32_t userPresetsInUse()
    {
        const auto& pm = *states().paramManager;
        std::int32_t n = 0;
        for (auto s = pm.factoryPresetCount; s < pm.getNumPresetSlots(); ++s)
            n += pm.presetSlots[(size_t) s].inUse ? 1 : 0;
        return n;
    }
    // The warning box as the desktop shows it, drawn by the editor's skin, kept as an artefact.
    void renderMessageBox (VantrelEditor& e, int index, const juce::String& artefactName)
    {
        ASSERT_LT (index, desktop.messages.size());
        const auto title = desktop.messages[index].upToFirstOccurrenceOf (": ", false, false);
        const auto text = desktop.messages[index].fromFirstOccurrenceOf (": ", false, false);
        std::unique_ptr<juce::AlertWindow> box (e.overlayLookAndFeel.createAlertWindow (
            title, text, "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr));
        ASSERT_NE (box, nullptr);
        EXPECT_GT (box->getWidth(), 0);
        snapshot (*box, artefactName);
    }

    ScopedAppDataFolder appData;
    TestProcessor processor;
    FakeClipboard clipboard;
    RecordingLinkOpener links;
    RecordingDesktop desktop;
};

// Opens the preset box's menu by a right click and presses the item.
bool choosePresetMenuItem (VantrelEditor& e, const juce::String& item)
{
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    e.presetBox.mouseDown (mouseEvent (e.presetBox, { 10.0f, 5.0f }, right));
    return pumpMessagesUntil ([] { return findOpenMenuWindow() != nullptr; }, 15000) && pressMenuItem (item)
           && pumpMessagesUntil ([] { return findOpenMenuWindow() == nullptr; }, 15000);
}

// A key as the window system hands it over: to the focused component of the window, then up its parents.
bool pressKey (juce::Component& window, const juce::KeyPress& key)
{
    auto* peer = window.getPeer();
    const bool used = peer != nullptr && peer->handleKeyPress (key);
    pumpMessagesQueuedSoFar();
    return used;
}

const juce::KeyPress escape (juce::KeyPress::escapeKey), returnKey (juce::KeyPress::returnKey);

void typeInto (juce::TextEditor& field, const juce::String& text)
{
    field.moveCaretToEnd();
    field.insertTextAtCaret (text);
    pumpMessagesFor (30);
}
} // namespace

TEST_F (EditorDialogsTest, AddPresetFromTheMenuCreatesTheTypedPresetWithoutAnUndoStep)
{
    auto e = open();
    e->presetBox.userPresetItemsShown = true; // the product's preset box shows them
    const auto before = currentPreset();
    ASSERT_TRUE (choosePresetMenuItem (*e, "Save As New Global User Preset..."));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getDialog() != nullptr; }, 15000));
    EXPECT_EQ (e->getDialog()->getName(), "CREATE USER PRESET");
    auto* d = dynamic_cast<AddUserPresetOverlay*> (e->getDialogOverlay());
    ASSERT_NE (d, nullptr);
    EXPECT_FALSE (d->confirmButton.isEnabled());

    typeInto (d->nameField, "Wire Test Preset");
    ASSERT_TRUE (d->confirmButton.isEnabled());
    d->confirmButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getDialog() == nullptr; }, 15000));

    const auto made = currentPreset();
    EXPECT_NE (made, before);
    EXPECT_EQ (states().getPresetName (made), "Wire Test Preset");
    EXPECT_TRUE (states().presetNameExists ("Wire Test Preset", false));
    // Creating a preset keeps the values and leaves the history alone: there is nothing to undo.
    EXPECT_FALSE (states().undo());
    EXPECT_EQ (currentPreset(), made);
}

TEST_F (EditorDialogsTest, EachMenuRequestOpensItsDialog)
{
    auto e = open();
    struct Case
    {
        int id;
        const char* title;
    };
    for (const auto& c : { Case { MenuCommand::saveAsUserPreset, "CREATE USER PRESET" },
                           Case { MenuCommand::overwriteUserPreset, "OVERWRITE USER PRESET" },
                           Case { MenuCommand::deleteUserPreset, "DELETE USER PRESET" },
                           Case { MenuCommand::shareState, "SHARE PRESET" },
                           Case { MenuCommand::saveAsDefault, "OVERWRITE DEFAULT PRESET" },
                           Case { MenuCommand::revertDefault, "REVERT DEFAULT PRESET" },
                           Case { MenuCommand::instanceName, "RENAME INSTANCE" } })
    {
        e->handleMenuCommand (c.id);
        ASSERT_NE (e->getDialog(), nullptr) << c.title;
        EXPECT_EQ (e->getDialog()->getName(), c.title);
    }
    // The share dialog carries the current state.
    e->handleMenuCommand (MenuCommand::shareState);
    auto* share = dynamic_cast<SharePresetOverlay*> (e->getDialogOverlay());
    ASSERT_NE (share, nullptr);
    EXPECT_EQ (share->storedCode, e->getStateText());
    // The overwrite dialog is read as an add dialog too; its typed name reaches the handling.
    e->handleMenuCommand (MenuCommand::overwriteUserPreset);
    auto* overwrite = dynamic_cast<OverwriteUserPresetOverlay*> (e->getDialogOverlay());
    ASSERT_NE (overwrite, nullptr);
    EXPECT_EQ (overwrite->nameField.getText(), states().getPresetName (currentPreset()));
}

// The name field of each dialog with one has the keys when the dialog opens: what is typed lands
// there without a click, and Escape closes the dialog as Cancel or the window's X does.
TEST_F (EditorDialogsTest, NameFieldsTakeTheKeysAtOnceAndEscapeClosesTheirDialogs)
{
    auto e = open();
    for (int command : { MenuCommand::saveAsUserPreset, MenuCommand::instanceName, MenuCommand::shareState })
    {
        SCOPED_TRACE (command);
        e->handleMenuCommand (command);
        auto* window = e->getDialog();
        ASSERT_NE (window, nullptr);
        juce::TextEditor* field = nullptr;
        if (auto* named = dynamic_cast<NameDialog*> (e->getDialogOverlay()))
            field = &named->nameField;
        else if (auto* share = dynamic_cast<SharePresetOverlay*> (e->getDialogOverlay()))
            field = &share->nameField;
        ASSERT_NE (field, nullptr);
        // A virtual display has no window manager to make the new window active once it is mapped:
        // the test does that, as showInFront does; the field must then have the keys.
        ASSERT_TRUE (pumpMessagesUntil (
            [&] {
                window->toFront (true);
                return window->getPeer()->isFocused();
            },
            15000));
        pumpMessagesFor (50);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return field->hasKeyboardFocus (false); }, 15000)) << window->getName();
        field->moveCaretToEnd();
        EXPECT_TRUE (pressKey (*window, juce::KeyPress ('Q', 0, 'Q')));
        EXPECT_TRUE (field->getText().endsWith ("Q")) << field->getText();

        EXPECT_TRUE (pressKey (*window, escape));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return e->getDialog() == nullptr; }, 15000)) << "closed";
    }
}

// Return presses the default button of a dialog that has one; Escape closes the settings window
// and a question as their X and "Cancel" do, changing nothing.
TEST_F (EditorDialogsTest, ReturnConfirmsAndEscapeClosesWithoutAClickFirst)
{
    auto e = open();
    const auto slot = states().paramManager->findFreeUserPresetSlot (states().configFileName);
    ASSERT_TRUE (states().createUserPreset (slot, "Doomed"));

    e->handleMenuCommand (MenuCommand::deleteUserPreset);
    ASSERT_NE (e->getDialog(), nullptr);
    EXPECT_TRUE (pressKey (*e->getDialog(), escape));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getDialog() == nullptr; }, 15000));
    pumpMessagesFor (50);
    EXPECT_TRUE (states().presetNameExists ("Doomed", false)) << "Escape is Cancel";

    e->handleMenuCommand (MenuCommand::deleteUserPreset);
    ASSERT_NE (e->getDialog(), nullptr);
    EXPECT_TRUE (pressKey (*e->getDialog(), returnKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getDialog() == nullptr; }, 15000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! states().presetNameExists ("Doomed", false); }, 15000))
        << "Return is \"Yes, Delete\"";

    click (e->settingsButton);
    ASSERT_NE (e->getDialog(), nullptr);
    EXPECT_TRUE (pressKey (*e->getDialog(), escape));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e->getDialog() == nullptr; }, 15000)) << "the settings window";
}

TEST_F (EditorDialogsTest, SettingsButtonOpensTheWindowWhoseScaleChoiceReachesTheEditor)
{
    auto e = open();
    click (e->settingsButton);
    ASSERT_NE (e->getDialog(), nullptr);
    EXPECT_EQ (e->getDialog()->getName(), "SETTINGS");
    auto* s = dynamic_cast<SettingsOverlay*> (e->getDialogOverlay());
    ASSERT_NE (s, nullptr);
    EXPECT_TRUE (s->scale100Toggle.getToggleState()); // opened with the editor's values
    pumpMessagesFor (100);

    // The editor and its settings window as the user sees them.
    {
        auto* window = e->getDialog();
        const auto editorArea = e->getScreenBounds();
        const auto area = editorArea.getUnion (window->getScreenBounds());
        juce::Image shot (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (shot);
        g.drawImageAt (snapshot (*e), editorArea.getX() - area.getX(), editorArea.getY() - area.getY());
        g.drawImageAt (snapshot (*window), window->getScreenX() - area.getX(), window->getScreenY() - area.getY());
        EXPECT_TRUE (saveArtefactPng (shot, "editor-with-settings-window.png"));
    }

    s->showPage (1);
    s->scale125Toggle.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e->uiScale == 1.25f; }, 15000));
    EXPECT_EQ (e->getDialog()->getScale(), 1.25f);
}

TEST_F (EditorDialogsTest, AFinishedUpdateCheckReachesTheOpenSettingsWindow)
{
    auto e = open();
    click (e->settingsButton);
    auto* s = dynamic_cast<SettingsOverlay*> (e->getDialogOverlay());
    ASSERT_NE (s, nullptr);

    e->urlFailed (&e->asyncUrl, "503");
    EXPECT_TRUE (s->updateStatusText.getText().startsWith ("Can't check update, http error status: 503"))
        << s->updateStatusText.getText();

    e->urlTextReceived (&e->asyncUrl, "9.9.9");
    EXPECT_TRUE (e->updateAvailable);
    EXPECT_FALSE (s->updateStatusText.getText().startsWith ("Can't check update"));
    EXPECT_TRUE (s->updateMarker.isVisible());
}
TEST_F (EditorDialogsTest, APresetThatCannotBeWrittenIsToldInAMessageBoxAndNotListed)
{
    auto e = open();
    const juce::File file (getSettingsFile (states().configFileName));
    file.replaceWithText ("<Vantrel/>");
    const auto onDisk = file.loadFileAsString();

    e->handleMenuCommand (MenuCommand::saveAsUserPreset);
    auto* d = dynamic_cast<AddUserPresetOverlay*> (e->getDialogOverlay());
    ASSERT_NE (d, nullptr);
    typeInto (d->nameField, "Night Bus");
    {
        // The disk fills up while the dialog is open.
        ScopedFileSizeLimit full (64);
        d->confirmButton.triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e->getDialog() == nullptr; }, 15000));
    }
    ASSERT_EQ (desktop.messages.size(), 1);
    EXPECT_TRUE (desktop.messages[0].startsWith ("Preset not saved: The user preset \"Night Bus\" was not created: cannot write \""
                                                 + file.getFullPathName() + "\": File too large"))
        << desktop.messages[0];
    EXPECT_EQ (desktop.messageIcons, std::vector<juce::MessageBoxIconType> { juce::MessageBoxIconType::WarningIcon });
    EXPECT_EQ (file.loadFileAsString(), onDisk);
    EXPECT_FALSE (states().presetNameExists ("Night Bus", false));
    EXPECT_EQ (userPresetsInUse(), 0);
    renderMessageBox (*e, 0, "preset-not-saved-message.png");

    // A settings window's slider writes at every step: one box for its failure, not one per step.
    click (e->settingsButton);
    auto* settings = dynamic_cast<SettingsOverlay*> (e->getDialogOverlay());
    ASSERT_NE (settings, nullptr);
    file.setReadOnly (true);
    for (const double fps : { 40.0, 41.0, 42.0 })
        settings->framerateSlider.setValue (fps);
    settle();
    file.setReadOnly (false);
    ASSERT_EQ (desktop.messages.size(), 2) << desktop.messages.joinIntoString ("\n");
    EXPECT_EQ (desktop.messages[1], "Setting not saved: The setting \"Frame rate\" was not saved: \"" + file.getFullPathName()
                                        + "\" is read-only; it was left as it is.");
    renderMessageBox (*e, 1, "setting-not-saved-message.png");
}

TEST_F (EditorDialogsTest, APastedShareCodeWithANameMakesItsPresetAndShowsIt)
{
    auto e = open();
    const auto before = states().getParameter (0).getNormalisedValue();
    clipboard.setText (namedShareCode (0.75f, "Shared Bus"));
    e->handleMenuCommand (MenuCommand::pasteState);

    EXPECT_TRUE (desktop.messages.isEmpty()) << desktop.messages.joinIntoString ("\n");
    EXPECT_FLOAT_EQ (states().getParameter (0).getNormalisedValue(), 0.75f);
    const auto made = currentPreset();
    EXPECT_GE (made, states().paramManager->factoryPresetCount);
    EXPECT_EQ (states().getPresetName (made), "Shared Bus");
    EXPECT_TRUE (states().paramManager->presetSlots[(size_t) made].inUse);
    EXPECT_NE (states().paramManager->findFreeUserPresetSlot (states().configFileName), made) << "stored in the file";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e->presetBox.getText() == "Shared Bus"; }, 15000))
        << e->presetBox.getText().toStdString();
    // The paste stays one undo step.
    ASSERT_TRUE (states().undo());
    EXPECT_FLOAT_EQ (states().getParameter (0).getNormalisedValue(), before);
}

TEST_F (EditorDialogsTest, APastedShareCodeWhosePresetCannotBeMadeAppliesTheStateAndSaysWhy)
{
    auto e = open();
    struct Case
    {
        const char* name;
        float position;
        const char* why;
    };
    // A name taken (in any letter case), then a full preset list.
    ASSERT_TRUE (states().createUserPreset (states().paramManager->factoryPresetCount, "Shared Bus"));
    const Case taken { "shared bus", 0.6f, "a preset of this name exists already" };
    const Case full { "One Too Many", 0.4f,
                      "all available preset slots are already in use. You'll have to delete at least one preset before "
                      "creating a new one" };
    for (const auto* c : { &taken, &full })
    {
        SCOPED_TRACE (c->name);
        if (c == &full)
        {
            for (auto slot = states().paramManager->findFreeUserPresetSlot (states().configFileName); slot >= 0;
                 slot = states().paramManager->findFreeUserPresetSlot (states().configFileName))
            {
                ASSERT_TRUE (states().createUserPreset (slot, "Filler " + juce::String (slot)));
            }
        }
        const auto inUse = userPresetsInUse();
        desktop.messages.clear();
        clipboard.setText (namedShareCode (c->position, c->name));
        e->handleMenuCommand (MenuCommand::pasteState);

        EXPECT_FLOAT_EQ (states().getParameter (0).getNormalisedValue(), c->position) << "the state is applied";
        EXPECT_EQ (userPresetsInUse(), inUse);
        ASSERT_EQ (desktop.messages.size(), 1);
        EXPECT_EQ (desktop.messages[0], juce::String ("Preset not saved: The state was applied, but the user preset \"")
                                            + c->name + "\" was not created: " + c->why + ".");
    }
    renderMessageBox (*e, 0, "shared-preset-not-made-message.png");
}
} // namespace vantrel::test
