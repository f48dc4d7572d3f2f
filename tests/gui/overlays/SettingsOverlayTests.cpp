// The settings window: layout at the three scales, the page kept across windows, the values it is
// given, what its controls report or do, and the configuration folder check.
#include "gui/overlays/SettingsOverlay.h"
#include "tests/gui/overlays/OverlayTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"
#include "tests/framework/processor/TestProcessor.h"

#include "framework/processor/Platform.h"
#include "framework/processor/StateManager.h"
#include "gui/framework/ActionMessages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace vantrel::test
{
namespace
{
struct FakeHost : SettingsHost
{
    void refreshUpdateState() override { ++refreshes; }
    bool isUpdateAvailable() const override { return available; }
    // Set before the window is made where a test expects the update marker to be visible.
    bool available = false;
    int refreshes = 0;
};

// Reads a key back through the StateManager, so a test checks what was stored and not just what
// the control shows.
juce::String config (StateManager& sm, const char* section, const char* key)
{
    juce::String v;
    sm.getConfigValue (section, key, {}, v);
    return v;
}
} // namespace

class SettingsOverlayTest : public AppDataTest
{
protected:
    // The page is shared by all windows of the process. Without the reset, a test that leaves it
    // at 6 would make the next one open there.
    void SetUp() override { SettingsOverlay::lastPage = 0; }
    std::unique_ptr<StateManager> states = createTestStateManager();
    RecordingDesktop desktop;
    FakeHost host;
    // The window receives plain pointers to the fixture's states and host, so it must not outlive
    // the test body. Wrapper 6 stands for AAX, the default 2 for a host without the AAX page.
    std::unique_ptr<SettingsOverlay> make (int wrapper = 2)
    {
        auto w = std::make_unique<SettingsOverlay> ("SETTINGS", wrapper, states.get(), &host);
        // In order: slider mode, mouse sensitivity, increment mode, automatic update lookup,
        // latency in samples, scale, sample rate and highest quality. Mode 1 first and 0 third
        // mean linear sliders and mouse buttons not inverted.
        w->setCurrentValues (1, 100, 0, true, 64, 1.0f, 44100.0, false);
        return w;
    }
};

TEST_F (SettingsOverlayTest, SizeTabsAndPageAreaAtEachScale)
{
    for (int wrapper : { 6, 2 })
    {
        host.available = true;
        auto w = make (wrapper);
        EXPECT_EQ (w->getWidth(), 460);
        EXPECT_EQ (w->getHeight(), 360);
        EXPECT_EQ (w->pageArea.getBounds(), juce::Rectangle<int> (120, 15, 325, 340));
        std::vector<int> ys;
        // A tab without an area is recorded as -1, which keeps the positions in step with the page
        // numbers.
        for (auto& tab : w->pageTabs)
            ys.push_back (tab.getBounds().isEmpty() ? -1 : tab.getY());
        // Tabs are 23 pixels apart. Without the AAX page, tab 3 has no place and the later ones
        // move up by one step, so tab 4 stands at 84 instead of 107.
        if (wrapper == 6)
            EXPECT_EQ (ys, (std::vector<int> { 15, 38, 61, 84, 107, 130, 153, 176 }));
        else
            EXPECT_EQ (ys, (std::vector<int> { 15, 38, 61, -1, 84, 107, 130, 153 }));
        EXPECT_TRUE (w->updateMarker.isVisible());
        // The marker belongs to tab 5 and has to move with it: y 136 with the AAX tab, 113
        // without.
        EXPECT_EQ (w->updateMarker.getY(), w->pageTabs[5].getY() + 6);

        for (float s : { 1.0f, 1.25f, 1.5f })
        {
            w->setScale (s);
            EXPECT_EQ (w->getWidth(), (int) (460.5f * s));
            EXPECT_EQ (w->getHeight(), (int) (360.5f * s));
            EXPECT_EQ (w->checkboxLook.scale, s);
            // The row height is cut to whole pixels before it is doubled. At 1.5 this is 51.75,
            // cut to 51, so 102; doubling first would give 103.
            EXPECT_EQ (w->dragSensitivityLabel.getY(), 2 * (int) (34.5f * s));
            for (int page = 0; page < 8; ++page)
            {
                // Asking for the page that is not there would leave the previous one in place, and
                // the picture would carry the wrong page's name.
                if (page == 3 && wrapper != 6)
                    continue;
                w->showPage (page);
                snapshot (*w, "Settings-" + juce::String (wrapper) + "-" + SettingsOverlay::settingsPageNames[(size_t) page]
                                  + "-" + juce::String (s) + ".png");
            }
        }
        // After the last scale of the loop, 460.5 * 1.5 = 690.75 and 360.5 * 1.5 = 540.75 are cut
        // to these values.
        EXPECT_EQ (w->getWidth(), 690);
        EXPECT_EQ (w->getHeight(), 540);
    }
}

TEST_F (SettingsOverlayTest, TheNextWindowOpensOnThePageShownLast)
{
    {
        // The block ends this window before the next one is made, so the static last page is what
        // carries the choice over.
        auto w = make();
        EXPECT_TRUE (w->pageTabs[0].getToggleState());
        EXPECT_EQ (w->pageArea.getChildComponent (0), &w->pages[0]);
        click (w->pageTabs[6]);
    }
    auto next = make();
    EXPECT_TRUE (next->pageTabs[6].getToggleState());
    EXPECT_FALSE (next->pageTabs[0].getToggleState());
    // Pages are swapped and not stacked: the area holds the shown page and no other.
    EXPECT_EQ (next->pageArea.getNumChildComponents(), 1);
    EXPECT_EQ (next->pageArea.getChildComponent (0), &next->pages[6]);
}

// Outside AAX the AAX page has no tab and no controls: asking for it, or opening after an AAX
// window of the process left it as the last page, shows a page the host has and never keeps the
// missing one as the last.
TEST_F (SettingsOverlayTest, APageTheHostLacksIsNeitherShownNorKeptAsTheLast)
{
    for (int wrapper : { 2, 6 })
    {
        SCOPED_TRACE (wrapper);
        const bool aax = wrapper == 6;
        // Plays the part of an earlier AAX window that was closed on its AAX page.
        SettingsOverlay::lastPage = 3;
        auto w = make (wrapper);
        EXPECT_EQ (w->hasPage (3), aax);
        EXPECT_EQ (w->pageTabs[3].isVisible(), aax);
        const int opened = aax ? 3 : 0;
        EXPECT_EQ (w->pageArea.getChildComponent (0), &w->pages[(size_t) opened]);
        EXPECT_TRUE (w->pageTabs[(size_t) opened].getToggleState());
        // Opening also corrects the stored page: without AAX the 3 becomes 0, so the missing page
        // is not passed on to a further window.
        EXPECT_EQ (SettingsOverlay::lastPage, opened);

        // Page 6 is shown first so that a refused request for page 3 has a known page to stay on,
        // one that differs from the opening page 0.
        w->showPage (6);
        w->showPage (3);
        const int shown = aax ? 3 : 6;
        EXPECT_EQ (w->pageArea.getChildComponent (0), &w->pages[(size_t) shown]);
        EXPECT_TRUE (w->pageTabs[(size_t) shown].getToggleState());
        EXPECT_FALSE (w->pageTabs[3].getToggleState() && ! aax);
        EXPECT_EQ (SettingsOverlay::lastPage, shown);
    }
}

TEST_F (SettingsOverlayTest, CurrentValuesFillTheControlsWithoutReporting)
{
    // The keys are written before the window exists, because the controls and the update text are
    // filled from them.
    states->setConfigValue ("on_load", "AAX_useLegacyPluginID", "1");
    states->setConfigValue ("last_update_check", "version", "2.1.6");
    // Ninety minutes in milliseconds, 90 * 60000 = 5400000, before now. The text counts whole
    // hours, so it reads 1 hour.
    states->setConfigValue ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis() - 90 * 60000));
    auto w = std::make_unique<SettingsOverlay> ("SETTINGS", 6, states.get(), &host);
    // Attached before the values are set, so that a control reporting its own filling would be
    // caught by the last check of the test.
    ReportRecorder rec (*w);
    w->setCurrentValues (0, 150, 1, false, 64, 1.3f, 44100.0, true);
    EXPECT_TRUE (w->velocityModeToggle.getToggleState());
    EXPECT_FALSE (w->linearModeToggle.getToggleState());
    // A scale of 1.3 matches none of the three choices, so none of the toggles may be on.
    EXPECT_FALSE (w->scale100Toggle.getToggleState() || w->scale125Toggle.getToggleState()
                  || w->scale150Toggle.getToggleState());
    // The picture shows the normal button order and is the opposite of the invert toggle;
    // increment mode 1 turns it off.
    EXPECT_FALSE (w->mouseButtonsPicture.getToggleState());
    EXPECT_TRUE (w->invertMouseButtonsToggle.getToggleState());
    EXPECT_EQ (w->dragSensitivitySlider.getValue(), 150.0);
    EXPECT_TRUE (w->highestQualityToggle.getToggleState());
    EXPECT_TRUE (w->legacyPluginIdToggle.getToggleState());
    EXPECT_FALSE (w->oldStepModeToggle.getToggleState());
    // The latency in milliseconds comes from both values: 64 / 44100 * 1000 = 1.4512, shown with
    // three decimals.
    EXPECT_EQ (w->processingInfoText.getText(), "Plugin Latency: 64 samples (1.451 ms)\n\nI/O Sample-Rate: 44100 Hz");
    EXPECT_TRUE (w->aboutText.getText().contains ("Format:  AAX 64bit (Intel)"));
    // The date the build recorded, not a date fixed in the source.
    EXPECT_LE (std::abs ((buildDateIn (w->aboutText.getText()) - buildDateRecordWritten()).inSeconds()), 2.0)
        << w->aboutText.getText();
    EXPECT_EQ (w->updateStatusText.getText(), "Product is up to date.\nSearched for updates 1 hour(s) ago.");
    EXPECT_FALSE (w->downloadUpdateButton.isEnabled());
    // A failed lookup must not keep the user from the download, so the button that was disabled
    // for an up-to-date product is enabled again.
    w->setUpdateStatus ("http error status: 404");
    EXPECT_EQ (w->updateStatusText.getText(), "Can't check update, http error status: 404\n");
    EXPECT_TRUE (w->downloadUpdateButton.isEnabled());
    EXPECT_TRUE (rec.collect().empty());
}

TEST_F (SettingsOverlayTest, ControlsReportTheirActionsAndWriteTheirKeys)
{
    auto w = make();
    ReportRecorder rec (*w);
    click (w->invertMouseButtonsToggle);
    // The invert toggle and the picture are two views of one setting. A click on either flips both
    // but reports once, which is why three clicks give three increment mode reports below.
    EXPECT_TRUE (w->invertMouseButtonsToggle.getToggleState() != w->mouseButtonsPicture.getToggleState());
    click (w->invertMouseButtonsToggle);
    EXPECT_FALSE (w->invertMouseButtonsToggle.getToggleState());
    EXPECT_TRUE (w->mouseButtonsPicture.getToggleState());
    click (w->mouseButtonsPicture);
    EXPECT_TRUE (w->invertMouseButtonsToggle.getToggleState());
    click (w->velocityModeToggle);
    click (w->scale150Toggle);
    click (w->highestQualityToggle);
    click (w->automaticLookupsToggle);
    click (w->checkForUpdatesButton);
    // Shown by the click itself, before there is a result.
    EXPECT_EQ (w->updateStatusText.getText(), "Searching...");
    // Synchronous notification runs the slider's listener inside this call, so the key can be read
    // straight away.
    w->framerateSlider.setValue (30.0, juce::sendNotificationSync);
    w->dragSensitivitySlider.setValue (120.0, juce::sendNotificationSync);
    EXPECT_EQ (config (*states, "refreshRate", "fps"), "30");
    // The reports must come in the order of the clicks, with none repeated when a linked control
    // follows along.
    EXPECT_EQ (rec.collect(),
               (std::vector<juce::String> { ActionNames::changeSliderIncrementMode, ActionNames::changeSliderIncrementMode,
                                            ActionNames::changeSliderIncrementMode, ActionNames::changeSliderMode,
                                            ActionNames::changeScale, ActionNames::changeHighestQuality,
                                            ActionNames::changeCheckForUpdate, ActionNames::checkForUpdate,
                                            ActionNames::changeFrameRate, ActionNames::changeMouseSensitivity }));
    EXPECT_EQ (scaleFromToggles (w->scale125Toggle.getToggleState(), w->scale150Toggle.getToggleState()), 1.5f);

    // Both sliders are moved off their defaults without notification, so the values checked next
    // are the double-click defaults and not the current positions.
    w->framerateSlider.setValue (1.0, juce::dontSendNotification);
    w->dragSensitivitySlider.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (w->framerateSlider.getDoubleClickReturnValue(), 25.0);
    EXPECT_EQ (w->dragSensitivitySlider.getDoubleClickReturnValue(), 100.0);
    EXPECT_EQ (w->framerateSlider.getTextFromValue (25.0), "25 FPS");

    click (w->supportButton);
    click (w->downloadUpdateButton);
    ASSERT_EQ (desktop.opened.size(), 2);
    // Spaces in the subject must be encoded as %20 for the mail program to receive the link in one
    // piece.
    EXPECT_EQ (desktop.opened[0], "mailto:support@vantrel.example?subject=Technical%20support%20for%20ZEL%20Tirnel%20XE");
    EXPECT_EQ (desktop.opened[1], SettingsLinks::productPage);
}

TEST_F (SettingsOverlayTest, TheFramerateSliderStartsFromTheConfiguration)
{
    // The slider runs from 1 to 100 and stored values are brought into that range: 500 becomes
    // 100, while 0 and text that is no number both end at 1.
    for (auto [stored, shown] : { std::pair<const char*, double> { "30", 30.0 }, { "500", 100.0 }, { "x", 1.0 },
                                  { "0", 1.0 } })
    {
        states->setConfigValue ("refreshRate", "fps", stored);
        auto w = make();
        EXPECT_EQ (w->framerateSlider.getValue(), shown) << stored;
    }
}

TEST_F (SettingsOverlayTest, AaxSwitchesWriteTheirKeyAndTheLegacyOneDeletesTheHostCache)
{
    // The desktop hands this file out as the host's plug-in cache. It has to exist beforehand, or
    // its absence at the end would prove nothing.
    desktop.cacheFile = appData.folder().getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
    desktop.cacheFile.create();
    auto w = make (6);
    click (w->oldStepModeToggle);
    EXPECT_EQ (config (*states, "on_load", "AAX_stepped_force_old_behavior"), "1");
    // Switched on and off again: the key ends as "0" instead of disappearing, and each click adds
    // its own message, so the off text is the third one.
    click (w->legacyPluginIdToggle);
    click (w->legacyPluginIdToggle);
    EXPECT_EQ (config (*states, "on_load", "AAX_useLegacyPluginID"), "0");
    EXPECT_FALSE (desktop.cacheFile.exists());
    ASSERT_EQ (desktop.messages.size(), 3);
    EXPECT_EQ (desktop.messages[0], "Flag updated: Old step mode is now active. Please reload the affected session.");
    EXPECT_EQ (desktop.messages[2], "Flag updated: Legacy Plugin ID support is now inactive. Please restart Pro Tools "
                                    "and reload the affected session.");
    EXPECT_EQ (desktop.messageIcons, std::vector<juce::MessageBoxIconType> (3, juce::MessageBoxIconType::NoIcon));
}

// A flag that cannot be written leaves the host's cache as it was: the host would rebuild it for
// an ID that did not change.
TEST_F (SettingsOverlayTest, ALegacyFlagThatIsNotWrittenKeepsTheHostCache)
{
    desktop.cacheFile = appData.folder().getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
    ASSERT_TRUE (desktop.cacheFile.create());
    auto w = make (6);
    {
        // Files may not grow past 16 bytes inside this block, so saving the flag fails. The limit
        // ends with the block, before the configuration is read back.
        const ScopedFileSizeLimit full (16);
        click (w->legacyPluginIdToggle);
    }
    // Compared with "1" and not with "0", because after the failed write the key need not exist at
    // all.
    EXPECT_NE (config (*states, "on_load", "AAX_useLegacyPluginID"), "1");
    EXPECT_TRUE (desktop.cacheFile.existsAsFile());
    ASSERT_EQ (desktop.messages.size(), 1);
    EXPECT_TRUE (desktop.messages[0].startsWith ("Flag not updated: ")) << desktop.messages[0];
    // The message has to carry the system's own reason, here that the file would be too large.
    EXPECT_TRUE (desktop.messages[0].contains (std::strerror (EFBIG))) << desktop.messages[0];
}

TEST_F (SettingsOverlayTest, LocalDataButtonsExportImportDeleteAndView)
{
    auto w = make();
    const auto D = w->localFolders.data;
    ASSERT_TRUE (D.getChildFile ("global.conf").replaceWithText ("g"));
    // The file the desktop returns when the window asks for one; export writes to it and the
    // import below reads the same file.
    desktop.nextFile = appData.folder().getChildFile ("out.zip");
    click (w->exportButton);
    EXPECT_TRUE (desktop.nextFile.existsAsFile());
    EXPECT_EQ (desktop.messages[desktop.messages.size() - 1], "Local data export complete: The local data package has been exported.");

    // Changes the live file after the export, so that finding "g" again can come from nothing but
    // the import.
    D.getChildFile ("global.conf").replaceWithText ("changed");
    click (w->importButton);
    EXPECT_TRUE (desktop.messages[desktop.messages.size() - 1].startsWith ("Local data import complete"));
    EXPECT_EQ (D.getChildFile ("global.conf").loadFileAsString(), "g");

    // Deletion takes two questions, and a yes to the first alone must leave the data where it is.
    desktop.answers = { true, false }; // the second question declined
    click (w->deleteLocalDataButton);
    EXPECT_TRUE (D.getChildFile ("global.conf").exists());
    EXPECT_TRUE (desktop.questions[0].contains ("\"Ada Lovelace\""));
    EXPECT_TRUE (desktop.questions[0].endsWith ("\n\nDo you really want to proceed?"));
    EXPECT_EQ (desktop.questions[1], "Confirm deletion of local data: You are absolutely sure?");

    click (w->viewLocalDataButton);
    EXPECT_EQ (desktop.revealed, juce::StringArray (D.getFullPathName()));

    // No refusal is queued this time, so both questions pass and the folder goes.
    click (w->deleteLocalDataButton);
    EXPECT_FALSE (D.exists());
    EXPECT_EQ (desktop.messages[desktop.messages.size() - 1], "Local data deleted: Local data has been deleted.");
    click (w->viewLocalDataButton);
    // With the folder gone there is nothing to reveal, so the count stays at the one from before
    // the deletion.
    EXPECT_EQ (desktop.revealed.size(), 1);

    click (w->exportButton);
    EXPECT_EQ (desktop.messages[desktop.messages.size() - 1], "Can't find local data: Error: Invalid local data structure.");
    // The local data results come without an icon, failures and confirmations alike.
    EXPECT_EQ (desktop.messageIcons,
               std::vector<juce::MessageBoxIconType> ((size_t) desktop.messages.size(), juce::MessageBoxIconType::NoIcon));
}

// An import replaces the configuration file under the open instances: their preset lists (and so
// their editors' preset boxes) show the imported presets at once, not after a restart.
TEST_F (SettingsOverlayTest, AnImportsPresetsReachTheOpenInstancesPresetLists)
{
    // A running instance with a StateManager of its own, while the window works on the fixture's.
    // What the import changes must therefore reach a manager the window was not given.
    TestProcessor open;
    auto& sm = open.getStateManager();
    ASSERT_TRUE (sm.createUserPreset (sm.paramManager->findFreeUserPresetSlot (sm.configFileName), "Carried Over"));
    auto w = make();
    desktop.nextFile = appData.folder().getChildFile ("with-preset.zip");
    click (w->exportButton);
    ASSERT_TRUE (desktop.nextFile.existsAsFile());
    // The preset is exported first and deleted afterwards, so the package has it and the live
    // configuration does not. The deletion relies on the new preset having become the current one.
    ASSERT_TRUE (sm.deleteCurrentUserPreset());
    ASSERT_FALSE (sm.presetNameExists ("Carried Over", false));
    // Cleared after creating and deleting, which may have set it, so that a true value at the end
    // comes from the import.
    sm.paramManager->presetListChanged = false;

    click (w->importButton);
    ASSERT_TRUE (desktop.messages[desktop.messages.size() - 1].startsWith ("Local data import complete"));
    EXPECT_TRUE (sm.presetNameExists ("Carried Over", false));
    EXPECT_TRUE (sm.paramManager->presetListChanged.load()) << "the editor's preset box is rebuilt on its tick";
}

TEST_F (SettingsOverlayTest, TheLocalDataPagesExportAndImportButtonsHaveOneWidth)
{
    auto w = make();
    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        w->setScale (s);
        // The two are compared with each other and not with fixed numbers, so the layout may
        // change as long as they stay aligned.
        EXPECT_EQ (w->exportButton.getWidth(), w->importButton.getWidth()) << s;
        EXPECT_EQ (w->exportButton.getX(), w->importButton.getX()) << s;
    }
}

TEST_F (SettingsOverlayTest, FolderCheckIsQuietWhenWritableAndOnlyReportsWhatItCannotFix)
{
    const auto folder = platform::makerFolder();
    EXPECT_EQ (checkConfigurationFolder (folder), FolderCheck::writable);
    // The check tries the folder out with a file of this name and must not leave it behind.
    EXPECT_FALSE (folder.getChildFile (".tmp").exists());
    EXPECT_TRUE (desktop.messages.isEmpty());
    EXPECT_TRUE (desktop.questions.isEmpty());

    desktop.owned = false;
    const auto blocked = appData.folder().getChildFile ("blocked");
    // A plain file at the folder's path makes writing into it impossible, whatever rights the
    // account has.
    blocked.replaceWithText ("a file where the folder should be");
    // With another owner the result is a warning naming both accounts and the path, since a change
    // of rights by this account would not help.
    EXPECT_EQ (checkConfigurationFolder (blocked), FolderCheck::ownedByOther);
    EXPECT_EQ (desktop.messages[0], "ZEL Tirnel XE: Warning: The config directory is currently owned by 'root'. To "
                                    "function properly, the owner should be 'ada'. Please change the owner of "
                                        + blocked.getFullPathName() + ".");
    EXPECT_EQ (desktop.messageIcons, std::vector<juce::MessageBoxIconType> { juce::MessageBoxIconType::WarningIcon });

}

// The question box answers later, as a real one does. The folder is blocked by a file while the
// question is open; the test clears the way before the answer, so only an answer that is acted on
// (write permission set, then tested again) can make it writable.
TEST_F (SettingsOverlayTest, TheFolderQuestionIsAnsweredLaterAndOnlyWhileItsWindowExists)
{
    struct Case
    {
        const char* name;
        // The answer given, and whether the window is destroyed between the question and that
        // answer.
        bool yes, closeWindowFirst;
        std::optional<FolderCheck> outcome; // none: the answer was dropped
        bool reported;                      // "Can't get write access" shown and the folder revealed
    };
    // With the window gone, both answers have the same result: no outcome and no message.
    const Case cases[] = {
        { "yes", true, false, FolderCheck::madeWritable, false },
        { "no", false, false, FolderCheck::notWritable, true },
        { "yes after the window closed", true, true, std::nullopt, false },
        { "no after the window closed", false, true, std::nullopt, false },
    };
    // Questions are now kept in pendingAnswers instead of being answered at once, until
    // answerLater() is called.
    desktop.answersLater = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The desktop is shared by the four cases, so what the previous one recorded is removed
        // before counting.
        desktop.messages.clear();
        desktop.messageIcons.clear();
        desktop.revealed.clear();
        const auto folder = appData.folder().getChildFile ("config-" + juce::String (c.name).replaceCharacter (' ', '-'));
        ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));

        auto window = std::make_unique<juce::Component>();
        std::optional<FolderCheck> outcome;
        // The return value says just that a question is open. The real outcome arrives through the
        // callback, and the optional stays empty if that is never called.
        EXPECT_EQ (checkConfigurationFolder (folder, window.get(), [&] (FolderCheck o) { outcome = o; }), FolderCheck::asking);
        ASSERT_EQ (desktop.pendingAnswers.size(), 1u);
        EXPECT_TRUE (desktop.messages.isEmpty()); // nothing is concluded before the answer

        // From here on the folder is usable in every case. The "no" case still ends as
        // notWritable, which shows that declining does not test the folder again.
        ASSERT_TRUE (folder.deleteFile() && folder.createDirectory());
        if (c.closeWindowFirst)
            window.reset();
        desktop.answerLater (c.yes);

        EXPECT_EQ (outcome, c.outcome);
        EXPECT_FALSE (folder.getChildFile (".tmp").exists());
        EXPECT_EQ (desktop.messages.size(), c.reported ? 1 : 0);
        if (c.reported)
        {
            EXPECT_EQ (desktop.messages[0], "ZEL Tirnel XE: Can't get write access to config directory: "
                                                + folder.getFullPathName()
                                                + "\nPlease verify the access rights for your computer user.");
            EXPECT_EQ (desktop.messageIcons, std::vector<juce::MessageBoxIconType> { juce::MessageBoxIconType::WarningIcon });
            EXPECT_EQ (desktop.revealed, juce::StringArray (folder.getFullPathName()));
        }
    }
}

// Yes to the question gives this account, and no other, write access to the folder and what is in
// it; a link inside is not followed.
TEST_F (SettingsOverlayTest, AllowingWriteAccessIsForTheOwnerOnly)
{
    desktop.answersLater = true;
    const auto folder = appData.folder().getChildFile ("config-read-only");
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));
    // Called without a window or a callback: the question is asked all the same, and the answer
    // has nothing to be tied to.
    EXPECT_EQ (checkConfigurationFolder (folder), FolderCheck::asking);

    const auto elsewhere = appData.folder().getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("not the folder's"));
    // The link's target is read-only too, so a change of rights that followed the link would show
    // up as 0644.
    ASSERT_EQ (::chmod (elsewhere.getFullPathName().toRawUTF8(), 0444), 0);
    // Creating "sub" also creates the missing folder above it, in the place where the file stood.
    ASSERT_TRUE (folder.deleteFile() && folder.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("sub/global.conf").replaceWithText ("x"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile ("link"), true));
    // lstat looks at the entry itself and does not follow a link. The mask keeps the permission
    // bits, and -1 for a failed call matches none of the expected modes.
    const auto mode = [] (const juce::File& f) {
        struct stat info;
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    };
    for (const auto& [f, m] : { std::pair { folder.getChildFile ("sub/global.conf"), 0444 },
                                std::pair { folder.getChildFile ("sub"), 0555 }, std::pair { folder, 0555 } })
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), (mode_t) m), 0);

    desktop.answerLater (true);
    // Just the owner's write bit is added: 0555 becomes 0755 and 0444 becomes 0644. Group and
    // others gain nothing, and the linked file keeps 0444.
    EXPECT_EQ (mode (folder), 0755);
    EXPECT_EQ (mode (folder.getChildFile ("sub")), 0755);
    EXPECT_EQ (mode (folder.getChildFile ("sub/global.conf")), 0644);
    EXPECT_EQ (mode (elsewhere), 0444);
}

TEST_F (SettingsOverlayTest, TheSettingsWindowClosedBeforeTheFolderAnswerIsLeftAlone)
{
    desktop.answersLater = true;
    const auto folder = platform::makerFolder();
    // The window checks this folder when it is made, so the path has to be blocked before that for
    // the question to come up.
    ASSERT_TRUE (folder.deleteRecursively() && folder.replaceWithText ("in the way"));
    make().reset(); // asks, then closes before the answer
    ASSERT_EQ (desktop.pendingAnswers.size(), 1u);
    desktop.answerLater (true);
    // Gives a reaction that was merely posted the time to run, so that the empty lists below mean
    // something.
    pumpMessagesFor (10);
    EXPECT_TRUE (desktop.messages.isEmpty());
    EXPECT_TRUE (desktop.revealed.isEmpty());
    // Frees the path again, since a file left there would block the folder the next time it is
    // needed.
    folder.deleteFile();
}
} // namespace vantrel::test

namespace vantrel::test
{
TEST_F (SettingsOverlayTest, TheChoicesAreWhatTheControlsShow)
{
    auto w = make();
    // Replaces the values make() has set with ones that differ in most places, so leftovers from
    // the first call would be noticed.
    w->setCurrentValues (0, 77, 1, true, 0, 1.25f, 48000.0, true);
    // The frame rate is not among the values passed above. Moving the slider silently skips its
    // listener, so getChoices() must read the control and not the stored key.
    w->framerateSlider.setValue (42.0, juce::dontSendNotification);
    const auto c = w->getChoices();
    EXPECT_TRUE (c.scale125);
    EXPECT_FALSE (c.scale150);
    EXPECT_EQ (c.frameRate, 42.0);
    // The names tell which mode gives true: slider mode 0 makes sliderMode1 false, and increment
    // mode 1 makes incrementMode0 false.
    EXPECT_FALSE (c.sliderMode1);
    EXPECT_FALSE (c.incrementMode0);
    EXPECT_EQ (c.mouseSensitivity, 77.0);
    EXPECT_TRUE (c.checkForUpdate);
    EXPECT_TRUE (c.highestQuality);
}
} // namespace vantrel::test
