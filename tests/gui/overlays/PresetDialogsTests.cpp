// The preset dialogs: texts, sizes and button places at the three scales, the name checks, and the
// order in which a confirmation reports (action first, then the close request).
#include "gui/overlays/PresetDialogs.h"
#include "tests/gui/overlays/OverlayTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include "framework/processor/StateManager.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel::test
{
namespace preset_dialogs_tests
{
namespace
{
// Builds each dialog directly, drives it by typing, clicking or calling its Return handler, and
// reads back its widgets and reports. The dialogs that only ask come from a table and share one
// test, while those with a name field get their own. The create and overwrite dialogs judge names
// against the fixture's StateManager, the rename dialog against a fake that works on the test's
// own set and string. A field's change reaches the confirm button and refusalText by message, so
// settle() has to run between typing and looking at them; the Return handler reads the field
// itself and needs no such wait.
struct DialogCase
{
    // Goes into the trace and the snapshot's file name, and is also compared with "CannotCreate"
    // to know which dialog hides its cancel button, so renaming that row changes what is checked.
    const char* name;
    // A factory instead of a dialog, because each row needs five fresh ones: one per scale, one
    // whose confirm button is clicked and one whose cancel button is clicked.
    std::function<std::unique_ptr<ConfirmDialog>()> make;
    const char* confirmText;
    const char* action; // "" when the confirm button only closes
    // The size at scale 1. The test derives the other two scales from it.
    int width1, height1;
};

std::vector<DialogCase> plainDialogs()
{
    return {
        { "Delete", [] { return std::make_unique<DeleteUserPresetOverlay> ("DELETE USER PRESET", "My Mix"); },
          "Yes, Delete", "deleteUserPresetOverlay_delete", 320, 110 },
        { "OverwriteDefault",
          [] { return std::make_unique<OverwriteDefaultPresetOverlay> ("OVERWRITE DEFAULT PRESET"); },
          "Yes, overwrite", "overwriteDefaultPresetOverlay_overwrite", 330, 140 },
        { "RevertDefault", [] { return std::make_unique<RevertDefaultPresetOverlay> ("REVERT DEFAULT PRESET"); },
          "Yes, Delete", "revertDefaultPresetOverlay_revert", 360, 140 },
        { "CannotCreate",
          [] { return std::make_unique<CannotCreatePresetOverlay> ("ALL USER PRESET SLOTS IN USE"); }, "Ok", "",
          320, 110 },
    };
}

// Stands in for the instance registry. The dialog takes ownership of the fake, so the names are
// held by reference: the test can still see a rename in its own variables, which must be declared
// before the dialog to outlive it.
struct FakeNaming : InstanceNaming
{
    explicit FakeNaming (std::set<juce::String>& n, juce::String& mine) : names (n), own (mine) {}
    juce::String currentName() const override { return own; }
    // The set also holds the instance's own name, so that name counts as in use too; telling it
    // from another instance's name is left to the dialog. The comparison is exact, including
    // letter case.
    bool nameInUse (const juce::String& name) const override { return names.count (name) > 0; }
    void rename (const juce::String& name) override
    {
        // Erasing comes before inserting so that a rename to the same name leaves it in the set.
        // In the other order the insert would do nothing and the erase would then drop the name.
        names.erase (own);
        own = name;
        names.insert (name);
    }
    std::set<juce::String>& names;
    juce::String& own;
};

// Types as a user would: through the field's input filter.
void typeInto (juce::TextEditor& field, const juce::String& text)
{
    // Text goes in at the caret and replaces a selection, so without this step a second call could
    // land inside or over the earlier text instead of after it.
    field.moveCaretToEnd();
    field.insertTextAtCaret (text);
}
} // namespace

class PresetDialogTest : public AppDataTest
{
protected:
    // GoogleTest builds a new fixture for every test, so a currentPreset changed in one test does
    // not carry over to the next.
    std::unique_ptr<StateManager> states = createTestStateManager();
};

TEST_F (PresetDialogTest, EachDialogHasItsSizeButtonsAndReportAtEveryScale)
{
    for (const auto& c : plainDialogs())
    {
        SCOPED_TRACE (c.name);
        for (float s : { 1.0f, 1.25f, 1.5f })
        {
            auto d = c.make();
            d->setScale (s);
            // Half a pixel is added before scaling and the result is cut, not rounded. A height of
            // 110 at 1.25 gives 110.5 * 1.25 = 138.125, so 138, where 110 * 1.25 = 137.5 would
            // give 137.
            EXPECT_EQ (d->getWidth(), (int) (((float) c.width1 + 0.5f) * s));
            EXPECT_EQ (d->getHeight(), (int) (((float) c.height1 + 0.5f) * s));
            EXPECT_EQ (d->confirmButton.getButtonText(), c.confirmText);
            EXPECT_EQ (d->cancelButton.isVisible(), juce::String (c.name) != "CannotCreate");
            if (d->cancelButton.isVisible())
            {
                EXPECT_LT (d->cancelButton.getRight(), d->confirmButton.getX());
            }
            // The delete and revert buttons reach 5·s into the margin, never past the edge.
            EXPECT_LE (d->confirmButton.getRight(), d->getWidth());
            // The button has to sit near the lower edge: at 1.5 the margin is 21.75, cut to 21,
            // and one more pixel is allowed for rounding, so its bottom may be at most 22 pixels
            // above the edge.
            EXPECT_GE (d->confirmButton.getBottom(), d->getHeight() - (int) (14.5f * s) - 1);
            snapshot (*d, juce::String ("Dialog-") + c.name + "-" + juce::String (s) + ".png");
        }
        auto d = c.make();
        ReportRecorder rec (*d);
        click (d->confirmButton);
        const auto reports = rec.collect();
        // Looks at the first character, so the empty string of the table means that the close
        // request is the sole report.
        if (*c.action != 0)
            EXPECT_EQ (reports, (std::vector<juce::String> { c.action, "<close>" }));
        else
            EXPECT_EQ (reports, (std::vector<juce::String> { "<close>" }));

        auto cancelled = c.make();
        ReportRecorder rec2 (*cancelled);
        click (cancelled->cancelButton);
        if (cancelled->cancelButton.isVisible())
        {
            // Cancelling must close without naming the action. Where the button is hidden there is
            // nothing to expect.
            EXPECT_EQ (rec2.collect(), (std::vector<juce::String> { "<close>" }));
        }
    }
}

TEST_F (PresetDialogTest, TheDeleteQuestionQuotesThePresetName)
{
    DeleteUserPresetOverlay d ("DELETE USER PRESET", "Bright Vocal");
    // The second constructor argument ends up between the quotes; the first is the title and does
    // not appear in the question.
    EXPECT_EQ (d.explanatoryText, "You are about to delete \"Bright Vocal\", are you sure?");
    RevertDefaultPresetOverlay r ("REVERT DEFAULT PRESET");
    EXPECT_EQ (r.confirmButton.getButtonText(), "Yes, Delete");
}

TEST_F (PresetDialogTest, CreateDialogGeometryAtOneAndAHalf)
{
    AddUserPresetOverlay d ("CREATE USER PRESET", states.get());
    d.setScale (1.5f);
    // The size follows the same rule as the plain dialogs: 360.5 * 1.5 = 540.75 gives 540 and
    // 140.5 * 1.5 = 210.75 gives 210.
    EXPECT_EQ (d.getWidth(), 540);
    EXPECT_EQ (d.getHeight(), 210);
    // The confirm button ends at 339 + 180 = 519, 21 pixels from the right edge. The cancel button
    // ends 3 pixels before it at 336, and the field runs from 171 to 516, so moving one of them
    // means checking the others.
    EXPECT_EQ (d.confirmButton.getBounds(), juce::Rectangle<int> (339, 210 - 20 - 38, 180, 39));
    EXPECT_EQ (d.cancelButton.getBounds(), juce::Rectangle<int> (339 - 3 - 120, 210 - 20 - 38, 120, 39));
    EXPECT_EQ (d.nameField.getBounds(), juce::Rectangle<int> (540 - 21 - 348, 99, 345, 30));
    // This is the component's name, not the typed text. The rename dialog's field has an empty
    // one.
    EXPECT_EQ (d.nameField.getName(), "presetNameEditor");
    snapshot (d, "Dialog-CreateUserPreset-1.5.png");
}

// Return does what "Create preset" does: nothing for a blank or a taken name (in any letter case),
// also when it follows the last key before the field's change message has reached the button.
TEST_F (PresetDialogTest, CreateDialogChecksTheNameAndReturnConfirmsOnlyWhatTheButtonWould)
{
    const auto taken = states->getPresetName (0);
    ASSERT_NE (taken, "N/A");
    AddUserPresetOverlay d ("CREATE USER PRESET", states.get());
    ReportRecorder rec (d);
    EXPECT_EQ (d.nameField.getText(), "");
    EXPECT_FALSE (d.confirmButton.isEnabled());

    // The handler is called directly, so the test needs neither keyboard focus nor a window on the
    // desktop.
    d.textEditorReturnKeyPressed (d.nameField); // empty: nothing
    typeInto (d.nameField, "   ");
    settle();
    d.textEditorReturnKeyPressed (d.nameField); // blank only: nothing
    // The three spellings show that the comparison ignores letter case and outer spaces.
    for (const auto& name : { taken.toUpperCase(), taken.toLowerCase(), " " + taken + " " })
    {
        d.nameField.clear();
        typeInto (d.nameField, name);
        settle();
        EXPECT_FALSE (d.confirmButton.isEnabled()) << name;
        d.textEditorReturnKeyPressed (d.nameField);
        // Nothing was collected before the first pass, so this also covers the two Returns on an
        // empty and a blank field above.
        EXPECT_TRUE (rec.collect().empty()) << name;
    }
    // Typed after a name the button took, Return at once: the taken name is judged, not the button.
    d.nameField.clear();
    typeInto (d.nameField, "Fresh");
    settle();
    ASSERT_TRUE (d.confirmButton.isEnabled());
    d.nameField.clear();
    // No settle() may follow here: the button is still enabled from "Fresh" when Return arrives,
    // and that is the state under test. With messages delivered first, the button would already be
    // disabled.
    d.nameField.insertTextAtCaret (taken);
    d.textEditorReturnKeyPressed (d.nameField);
    EXPECT_TRUE (rec.collect().empty());

    d.nameField.clear();
    typeInto (d.nameField, "  Warm Bus (2)  ");
    settle();
    EXPECT_TRUE (d.confirmButton.isEnabled());
    d.textEditorReturnKeyPressed (d.nameField);
    EXPECT_EQ (rec.collect(), (std::vector<juce::String> { "addUserPresetOverlay_add", "<close>" }));
    // The outer spaces are gone while the inner ones stay: 16 typed characters become a name of
    // 12.
    EXPECT_EQ (d.getEnteredName(), "Warm Bus (2)");
}

TEST_F (PresetDialogTest, NameFieldsRefuseForeignCharactersAndA33rdCharacter)
{
    AddUserPresetOverlay d ("CREATE USER PRESET", states.get());
    // Unwanted characters are dropped one by one and the rest of the insertion is kept, so nine
    // characters leave four.
    typeInto (d.nameField, "a_b.c\"<d>");
    settle();
    EXPECT_EQ (d.nameField.getText(), "abcd");
    d.nameField.clear();
    // 26 letters plus a space and five punctuation marks make exactly 32, so one string tests the
    // length limit and the permitted punctuation together.
    const juce::String thirtyTwo ("abcdefghijklmnopqrstuvwxyz ()-+,");
    ASSERT_EQ (thirtyTwo.length(), 32);
    typeInto (d.nameField, thirtyTwo);
    settle();
    typeInto (d.nameField, "x");
    settle();
    EXPECT_EQ (d.nameField.getText(), thirtyTwo);
}

TEST_F (PresetDialogTest, OverwriteDialogOpensReadyAndRefusesAnotherPresetsName)
{
    // Must be set before the dialog is built, which opens with the current preset's name in its
    // field.
    states->paramManager->currentPreset = 1;
    const auto current = states->getPresetName (1);
    const auto other = states->getPresetName (0);
    OverwriteUserPresetOverlay d ("OVERWRITE USER PRESET", states.get());
    EXPECT_EQ (d.nameField.getText(), current);
    EXPECT_TRUE (d.confirmButton.isEnabled());
    EXPECT_EQ (d.confirmButton.getButtonText(), "Overwrite preset");

    // Picks whichever case differs from the stored name, since lowering a name that is already
    // lower case would change nothing. setText bypasses the input filter, and true asks for the
    // change message that settle() then delivers.
    d.nameField.setText (current.toLowerCase() == current ? current.toUpperCase() : current.toLowerCase(), true);
    settle();
    EXPECT_FALSE (d.confirmButton.isEnabled()); // only the letter case changed: another slot's name check
    d.nameField.setText (other, true);
    settle();
    EXPECT_FALSE (d.confirmButton.isEnabled());
    d.nameField.setText ("Fresh Name", true);
    settle();
    EXPECT_TRUE (d.confirmButton.isEnabled());

    ReportRecorder rec (d);
    click (d.confirmButton);
    // Further messages run before the reports are read, so a second report arriving late would be
    // seen as well.
    pumpMessagesFor (30);
    EXPECT_EQ (rec.collect(), (std::vector<juce::String> { "overwriteUserPresetOverlay_add", "<close>" }));
    EXPECT_EQ (d.getEnteredName(), "Fresh Name");
    snapshot (d, "Dialog-OverwriteUserPreset-1.png");
}

TEST_F (PresetDialogTest, RenameDialogRenamesBeforeItReportsAndRefusesNamesInUse)
{
    std::set<juce::String> names { "Tirnel XE 1", "Tirnel XE 2" };
    juce::String mine ("Tirnel XE 1");
    EditInstanceNameOverlay d ("RENAME INSTANCE", std::make_unique<FakeNaming> (names, mine));
    EXPECT_EQ (d.nameField.getText(), "Tirnel XE 1");
    // The button starts disabled on the unchanged name, although Return on that same name is
    // accepted further down.
    EXPECT_FALSE (d.confirmButton.isEnabled());
    EXPECT_EQ (d.nameField.getName(), "");

    ReportRecorder rec (d);
    d.nameField.setText ("   ", true);
    d.textEditorReturnKeyPressed (d.nameField); // blank: nothing
    EXPECT_TRUE (rec.collect().empty());
    d.nameField.setText ("Tirnel XE 1", true);
    d.textEditorReturnKeyPressed (d.nameField); // unchanged: renamed to itself, closed
    EXPECT_EQ (mine, "Tirnel XE 1");
    EXPECT_EQ (rec.collect(), (std::vector<juce::String> { "editInstanceNamerOverlay_rename", "<close>" }));
    // Starts the recording afresh, so that the later checks see just what happens from here on.
    rec.reports.clear();

    d.nameField.setText ("Tirnel XE 2", true);
    settle();
    EXPECT_FALSE (d.confirmButton.isEnabled());
    d.textEditorReturnKeyPressed (d.nameField); // another instance's name: nothing, as the button
    EXPECT_EQ (mine, "Tirnel XE 1");
    EXPECT_TRUE (rec.collect().empty());

    d.nameField.setText ("   ", true);
    settle();
    EXPECT_FALSE (d.confirmButton.isEnabled()); // would leave the instance without a name
    d.nameField.setText ("Tirnel XE 2 ", true);
    settle();
    EXPECT_FALSE (d.confirmButton.isEnabled()); // trimmed, it is another instance's name
    d.nameField.setText ("Drums", true);
    settle();
    EXPECT_TRUE (d.confirmButton.isEnabled());
    // The click ends in FakeNaming::rename, which writes through its references: mine becomes
    // "Drums" and the set holds "Drums" and "Tirnel XE 2".
    click (d.confirmButton);
    EXPECT_EQ (mine, "Drums");
    EXPECT_EQ (rec.collect(), (std::vector<juce::String> { "editInstanceNamerOverlay_rename", "<close>" }));

    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        d.setScale (s);
        EXPECT_EQ (d.getWidth(), (int) (360.5f * s));
        EXPECT_EQ (d.getHeight(), (int) (140.5f * s));
        snapshot (d, "Dialog-RenameInstance-" + juce::String (s) + ".png");
    }
}
// A refused name is said, not only shown by a greyed button: for a taken name, in dark red beside the
// buttons; a blank name and the instance's own name, as it opens, need no words.
TEST_F (PresetDialogTest, ATakenNameIsSaidBesideTheButtons)
{
    // Draws the dialog into an image of its own size and counts clearly red pixels inside the
    // area. The image starts at the dialog's corner, so the area can be given in the dialog's
    // coordinates.
    const auto redPixels = [] (juce::Component& d, juce::Rectangle<int> area) {
        const auto image = d.createComponentSnapshot (d.getLocalBounds());
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += c.getRed() > 110 && c.getGreen() < 90 && c.getBlue() < 90 ? 1 : 0;
            }
        return n;
    };
    // The strip from the left edge to the cancel button, as high as that button. In the create
    // dialog at 1.5 it starts at y 152 and measures 216 by 39.
    const auto besideButtons = [] (ConfirmDialog& d) {
        return juce::Rectangle<int> (0, d.cancelButton.getY(), d.cancelButton.getX(), d.cancelButton.getHeight());
    };

    const auto taken = states->getPresetName (0);
    for (float s : { 1.0f, 1.5f })
    {
        AddUserPresetOverlay d ("CREATE USER PRESET", states.get());
        d.setScale (s);
        EXPECT_EQ (d.refusalText, "");
        typeInto (d.nameField, taken.toLowerCase());
        settle();
        EXPECT_FALSE (d.confirmButton.isEnabled());
        EXPECT_EQ (d.refusalText, "A preset with this name exists.");
        // A lower bound instead of an exact count, since the drawing of glyphs varies. The later
        // count of 0 in the same strip shows that nothing else there is red.
        EXPECT_GT (redPixels (d, besideButtons (d)), 20) << s;
        snapshot (d, "Dialog-CreateUserPreset-taken-" + juce::String (s) + ".png");
        // Appended to the taken name, which makes it a free one: the button and the message have
        // to recover without the field being cleared.
        typeInto (d.nameField, " 2");
        settle();
        EXPECT_TRUE (d.confirmButton.isEnabled());
        EXPECT_EQ (d.refusalText, "");
        EXPECT_EQ (redPixels (d, besideButtons (d)), 0);
        d.nameField.clear();
        typeInto (d.nameField, "   ");
        settle();
        EXPECT_EQ (d.refusalText, "") << "blank";
    }

    // Makes preset 1 the dialog's own, so its name is accepted silently while the name of preset 0
    // is still refused.
    states->paramManager->currentPreset = 1;
    OverwriteUserPresetOverlay overwrite ("OVERWRITE USER PRESET", states.get());
    EXPECT_EQ (overwrite.refusalText, "") << "its own name";
    overwrite.nameField.setText (taken, true);
    settle();
    EXPECT_EQ (overwrite.refusalText, "A preset with this name exists.");

    std::set<juce::String> names { "Tirnel XE 1", "Tirnel XE 2" };
    juce::String mine ("Tirnel XE 1");
    EditInstanceNameOverlay rename ("RENAME INSTANCE", std::make_unique<FakeNaming> (names, mine));
    // Lets pending messages run first, so that a refusal set by a late change message would not be
    // missed.
    settle();
    EXPECT_FALSE (rename.confirmButton.isEnabled());
    EXPECT_EQ (rename.refusalText, "") << "its own name";
    rename.nameField.setText ("Tirnel XE 2", true);
    settle();
    EXPECT_EQ (rename.refusalText, "An instance with this name exists.");
    snapshot (rename, "Dialog-RenameInstance-taken.png");
}
} // namespace preset_dialogs_tests
} // namespace vantrel::test
