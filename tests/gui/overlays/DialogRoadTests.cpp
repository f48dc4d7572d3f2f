// The dialog road end to end: a dialog shown in its window by the overlay host reports its result
// to the editor's handling while it still exists, then its close request deletes the window.
#include "gui/framework/OverlayHost.h"
#include "gui/overlays/PresetDialogs.h"
#include "tests/gui/overlays/OverlayTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include "framework/processor/StateManager.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
TEST_F (AppDataTest, TheCreateDialogsNameIsReadBeforeItsWindowCloses)
{
    auto states = createTestStateManager();
    juce::Component editor;
    editor.setBounds (50, 50, 600, 400);
    juce::String seenName;
    bool dialogAliveAtAction = false;
    OverlayHost* hostPtr = nullptr;
    OverlayHost host (editor, [&] (const juce::String& action) {
        if (action != "addUserPresetOverlay_add")
            return;
        auto* d = dynamic_cast<AddUserPresetOverlay*> (hostPtr->getDialogOverlay());
        dialogAliveAtAction = d != nullptr;
        if (d != nullptr)
            seenName = d->getEnteredName();
    });
    hostPtr = &host;
    host.modalDialogs = false;
    host.uiScale = 1.25f;

    auto dialog = std::make_unique<AddUserPresetOverlay> ("CREATE USER PRESET", states.get());
    auto* d = dialog.get();
    host.showOverlayInDialog (std::move (dialog));
    ASSERT_NE (host.getDialog(), nullptr);
    EXPECT_EQ (host.getDialog()->getName(), "CREATE USER PRESET");
    EXPECT_EQ (d->getWidth(), (int) (360.5f * 1.25f));

    d->nameField.insertTextAtCaret (" Night Bus ");
    settle();
    d->textEditorReturnKeyPressed (d->nameField);
    pumpMessagesUntil ([&] { return host.getDialog() == nullptr; }, 15000);
    EXPECT_TRUE (dialogAliveAtAction);
    EXPECT_EQ (seenName, "Night Bus");
    EXPECT_EQ (host.getDialog(), nullptr);
}
} // namespace vantrel::test
