// The editor shell on the test product in a window of a virtual display: its toolbar at every scale
// (kept as screenshots), the toolbar's commands by simulated clicks, the preset box and menus, the
// state copy and paste, the configuration it reads, and the update check wired to its banner.
#include "framework/processor/GlobalParamList.h"
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/gui/framework/UrlTestServers.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// Fixture behind the editor tests. The processor, clipboard and link recorder are members, while
// the editors are locals of the test bodies, so an editor built by open() is gone before the
// objects it points to. Parameters are read back from the processor's state manager rather than
// from the editor.
class EditorTest : public ::testing::Test
{
protected:
    // The editor gets raw pointers to the fixture's clipboard and link recorder, so it must not
    // outlive the fixture. A test may open several in turn on the same processor, as the
    // table-driven tests do; configuration written before the call is seen by the new editor.
    std::unique_ptr<CountingEditor> open()
    {
        auto e = std::make_unique<CountingEditor> (&processor);
        e->clipboard = &clipboard;
        e->linkOpener = &links;
        e->getOverlayHost().modalDialogs = false;
        // Applies the scale the editor already holds instead of a fixed one, so a scale read from
        // the configuration survives; StoredScaleAndFrameRateAreReadAsStored relies on that.
        e->setUIScale (e->uiScale);
        return e;
    }

    // Runs the base tick by hand (the thread's own ticks need the message loop, which these tests
    // step only where they say so).
    static void tick (VantrelEditor& e, int n = 1)
    {
        // The qualified name switches off virtual dispatch, so VantrelEditor's own tick runs
        // whatever CountingEditor may override.
        for (int i = 0; i < n; ++i)
            e.VantrelEditor::timerTick();
    }

    // The value the processor holds now, from 0 to 1. It needs no tick, unlike the buttons, whose
    // enabled state the tests read after one.
    float position (std::int32_t index) { return processor.getStateManager().getParameter (index).getNormalisedValue(); }

    // Declared before the processor, so it is constructed first and destroyed last: the processor
    // lives entirely within this scope.
    ScopedAppDataFolder appData;
    TestProcessor processor;
    FakeClipboard clipboard;
    RecordingLinkOpener links;
};

// getBounds() is relative to the component's own parent, so c must be a direct child of parent for
// the comparison to mean anything.
void expectInside (const juce::Component& c, const juce::Component& parent)
{
    // This alone would pass for a component that was never laid out, since an empty rectangle at
    // the origin lies inside its parent; the width check below catches that case.
    EXPECT_TRUE (parent.getLocalBounds().contains (c.getBounds())) << c.getBounds().toString().toStdString();
    EXPECT_GT (c.getWidth(), 0);
}
} // namespace

TEST_F (EditorTest, ToolbarAtEachScaleIsLaidOutInsideTheWindowAndKeptAsScreenshots)
{
    auto e = open();
    ASSERT_TRUE (showInFront (*e));
    tick (*e, 5); // the curtain goes on the fourth tick
    EXPECT_EQ (e->curtain.getParentComponent(), nullptr);
    click (e->copyAToBButton); // unlinks A and B, so the switch works

    for (float s : { 1.0f, 1.25f, 1.5f })
    {
        e->setUIScale (s);
        // The bar is 28 pixels at scale 1 and grows with it: 28 * 1.25 = 35 and 28 * 1.5 = 42. The
        // values are written out so that a rounding change in the editor shows up here.
        const int bar = s == 1.0f ? 28 : s == 1.25f ? 35 : 42;
        EXPECT_EQ (e->toolbarHeight, bar);
        EXPECT_EQ (e->getWidth(), (int) std::floor (400 * s + 0.5f));
        // The toolbar is added on top of the 400 by 300 content area. At 1.25 the window is 500
        // wide and 375 + 35 = 410 high; at 1.5 it is 600 by 492.
        EXPECT_EQ (e->getHeight(), (int) std::floor (300 * s + 0.5f) + bar);
        // The A pair of the state buttons stands for both pairs here, because the B pair shows
        // only while state B is selected. Each pass must therefore start in state A.
        for (juce::Component* c : { (juce::Component*) &e->undoButton, (juce::Component*) &e->redoButton,
                                    (juce::Component*) &e->presetBox, (juce::Component*) &e->previousPresetButton,
                                    (juce::Component*) &e->nextPresetButton, (juce::Component*) &e->stateAButton,
                                    (juce::Component*) &e->copyAToBButton, (juce::Component*) &e->helpButton,
                                    (juce::Component*) &e->settingsButton, (juce::Component*) &e->editionButton })
        {
            expectInside (*c, *e);
            EXPECT_LE (c->getBottom(), bar);
        }
        // Left to right without overlap.
        EXPECT_LT (e->redoButton.getRight(), e->presetBox.getX());
        EXPECT_LT (e->presetBox.getRight(), e->previousPresetButton.getX());
        EXPECT_LT (e->copyAToBButton.getRight(), e->helpButton.getX());
        // The toolbar and the preset box's menu each keep a scale of their own, so one could be
        // left behind when the other changes.
        EXPECT_EQ (e->toolbarLookAndFeel.scale, s);
        EXPECT_EQ (e->presetBox.menuLook.scale, s);

        tick (*e);
        // Gives 100, 125 and 150, so the screenshots of the three scales get separate file names.
        const auto tag = juce::String (juce::roundToInt (s * 100));
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "editor-shell-" + tag + ".png"));
        click (e->stateAButton); // to state B: the other pair of buttons shows
        tick (*e);
        EXPECT_TRUE (e->stateBButton.isVisible());
        EXPECT_FALSE (e->stateAButton.isVisible());
        EXPECT_TRUE (saveArtefactPng (snapshot (*e), "editor-shell-" + tag + "-stateB.png"));
        // Back to state A, so that the next scale finds the A pair of buttons showing again.
        click (e->stateBButton);
        tick (*e);
    }
}

// The pattern here is that a click changes the parameter at once, while the buttons' enabled state
// is read after a tick. Leaving out a tick would test stale buttons.
TEST_F (EditorTest, UndoRedoButtonsFollowTheHistoryAndApplyItByClicks)
{
    auto e = open();
    // Kept before any edit, so the undo is compared with the real starting value and not with an
    // assumed default.
    const float before = position (TestParams::gain);
    tick (*e);
    EXPECT_FALSE (e->undoButton.isEnabled());

    processor.setParameterFromEditor (TestParams::gain, 0.9f);
    tick (*e);
    EXPECT_TRUE (e->undoButton.isEnabled());
    EXPECT_FALSE (e->redoButton.isEnabled());
    EXPECT_TRUE (e->undoButton.getTooltip().isNotEmpty());

    click (e->undoButton);
    EXPECT_FLOAT_EQ (position (TestParams::gain), before);
    tick (*e);
    EXPECT_TRUE (e->redoButton.isEnabled());
    click (e->redoButton);
    EXPECT_FLOAT_EQ (position (TestParams::gain), 0.9f);
    EXPECT_FALSE (e->undoButton.getToggleState()); // command buttons keep no toggle state
}

// Follows one history from linked to independent states and back. A and B start equal, B is then
// set to 0.8 while A keeps its value, B is copied over A, and at last everything is undone.
TEST_F (EditorTest, ABButtonsSwitchAndCopyStates)
{
    auto e = open();
    auto& pm = *processor.getStateManager().paramManager;
    const float before = position (TestParams::gain);
    tick (*e);
    // Fresh: A and B linked, so an edit lands in both. The switch waits for the first copy, which
    // is offered although the two are the same.
    EXPECT_FALSE (e->stateAButton.isEnabled());
    EXPECT_TRUE (e->copyAToBButton.isEnabled());
    // The button is disabled at this point, so the click must leave state A selected.
    click (e->stateAButton);
    EXPECT_FALSE (pm.bSelected.load());

    click (e->copyAToBButton);
    tick (*e);
    EXPECT_FALSE (pm.abLinked.load());
    EXPECT_TRUE (e->stateAButton.isEnabled());
    EXPECT_FALSE (e->copyAToBButton.isEnabled()); // now independent and still equal: nothing to copy

    click (e->stateAButton);
    EXPECT_TRUE (pm.bSelected.load());
    processor.setParameterFromEditor (TestParams::gain, 0.8f);
    tick (*e);
    EXPECT_TRUE (e->copyBToAButton.isVisible());
    EXPECT_TRUE (e->copyBToAButton.isEnabled());
    // The button showing while B is selected is stateBButton, so clicking it goes back to A.
    click (e->stateBButton);
    EXPECT_FALSE (pm.bSelected.load());
    EXPECT_FLOAT_EQ (position (TestParams::gain), before); // A kept its own value
    tick (*e);
    // Goes to B again, because the copy from B to A is offered by the button pair of state B. The
    // tick before and the one after let the buttons catch up with the selection.
    click (e->stateAButton);
    tick (*e);
    click (e->copyBToAButton);
    click (e->stateBButton);
    EXPECT_FALSE (pm.bSelected.load());
    EXPECT_FLOAT_EQ (position (TestParams::gain), 0.8f); // A took B's state

    // Undoing the first copy links the two again, and the switch is off once more.
    tick (*e);
    // Undoes step by step until the link is back, without counting on the number of steps. If the
    // history runs out first, the disabled undo button ends the loop and the expectation below
    // fails instead of the test hanging.
    while (e->undoButton.isEnabled() && ! pm.abLinked.load())
    {
        click (e->undoButton);
        // Refreshes the undo button, whose enabled state is the loop's way out.
        tick (*e);
    }
    EXPECT_TRUE (pm.abLinked.load());
    // The undo may end in either state, so both buttons are checked: neither may be visible and
    // enabled at the same time.
    EXPECT_FALSE (e->stateAButton.isEnabled() && e->stateAButton.isVisible());
    EXPECT_FALSE (e->stateBButton.isEnabled() && e->stateBButton.isVisible());
}

TEST_F (EditorTest, PresetBoxAndArrowsSelectPresets)
{
    auto e = open();
    auto& pm = *processor.getStateManager().paramManager;
    // Four items are the least this test needs, as it steps up to preset 3, which is item id 4.
    ASSERT_GE (e->presetBox.getNumItems(), 4);
    EXPECT_EQ (e->presetBox.getItemText (1), processor.getStateManager().getPresetName (1));

    // Item ids are the preset number plus one, because JUCE keeps id 0 for no selection. Id 3
    // therefore selects preset 2, and preset 3 later shows as id 4. The synchronous notification
    // lets the result be read on the next line.
    e->presetBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (pm.currentPreset.load(), 2);
    tick (*e);
    EXPECT_TRUE (e->previousPresetButton.isEnabled());
    click (e->nextPresetButton);
    EXPECT_EQ (pm.currentPreset.load(), 3);
    tick (*e);
    EXPECT_EQ (e->presetBox.getSelectedId(), 4);
    click (e->previousPresetButton);
    EXPECT_EQ (pm.currentPreset.load(), 2);

    e->presetBox.setSelectedId (0, juce::sendNotificationSync); // no selection: ignored
    EXPECT_EQ (pm.currentPreset.load(), 2);
}

TEST_F (EditorTest, PresetMenuAndContextMenuHoldTheirItems)
{
    auto e = open();
    e->presetBox.userPresetItemsShown = false;
    // With the user preset items hidden, a single item is left in the menu.
    EXPECT_EQ (e->presetBox.buildPresetMenu().getNumItems(), 1);
    e->presetBox.userPresetItemsShown = true;
    e->presetBox.deleteEnabled = false;
    int enabled = 0, items = 0;
    const auto presetMenu = e->presetBox.buildPresetMenu();
    // The iterator also visits separators, which would spoil both counts if they were not skipped.
    for (juce::PopupMenu::MenuItemIterator it (presetMenu); it.next();)
        if (! it.getItem().isSeparator)
        {
            ++items;
            enabled += it.getItem().isEnabled ? 1 : 0;
        }
    EXPECT_EQ (items, 9);
    EXPECT_EQ (enabled, 6); // reset, delete and revert are off

    e->handleMenuCommand (MenuCommand::scale125);
    EXPECT_EQ (e->uiScale, 1.25f);
    juce::StringArray ticked;
    const auto contextMenu = e->buildContextMenu ({});
    for (juce::PopupMenu::MenuItemIterator it (contextMenu); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);
    // Comparing the whole list proves two things at once: the new scale is ticked, and no other
    // entry, such as the previous scale, has kept its tick.
    EXPECT_EQ (ticked, juce::StringArray ("125%"));

    // A right-click on a disabled editor opens no menu; a dismissed menu or an unknown id changes nothing.
    e->setEnabled (false);
    e->mouseDown (mouseEvent (*e, { 50.0f, 100.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    // dismissAllActiveMenus() returns whether there was a menu to dismiss, so false means that
    // none was opened.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    for (int id : { 0, 10, 23 })
        e->handleMenuCommand (id);
    EXPECT_EQ (e->uiScale, 1.25f);
}

TEST_F (EditorTest, CopyAndPasteStateByKeysAsOneUndoStep)
{
    auto e = open();
    const float original = position (TestParams::gain);
    // Copies while the gain is still at its original value. The edit to 0.95 that follows makes
    // the paste a visible change, and undoing the paste has to land on 0.95 and not further back.
    EXPECT_TRUE (e->keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0), e.get()));
    EXPECT_TRUE (clipboard.text.startsWith ("<ZELTirnelXE"));
    // The copied state is a single line without an XML declaration, so it begins directly with the
    // product's element.
    EXPECT_FALSE (clipboard.text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (clipboard.text.contains ("<?xml"));

    processor.setParameterFromEditor (TestParams::gain, 0.95f);
    EXPECT_TRUE (e->keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0), e.get()));
    EXPECT_FLOAT_EQ (position (TestParams::gain), original);
    // A refused paste would have put a banner here.
    EXPECT_EQ (e->getCurrentOverlay(), nullptr);
    processor.getStateManager().undo(); // the paste is one step
    EXPECT_FLOAT_EQ (position (TestParams::gain), 0.95f);
    // A plain v without the command key is left unhandled, so that it can reach whoever else wants
    // the key.
    EXPECT_FALSE (e->keyPressed (juce::KeyPress ('v'), e.get()));
}

TEST_F (EditorTest, PastingTextThatIsNoStateShowsABannerAndChangesNothing)
{
    auto e = open();
    const float original = position (TestParams::gain);
    struct Case
    {
        const char* text;
        const char* banner;
    };
    // An empty clipboard has a message of its own. The other three share the refusal: plain text,
    // well-formed XML with a foreign root element, and XML with the right root that is cut off.
    for (const Case& c : { Case { "", VantrelEditor::kPasteEmptyText }, Case { "hello", VantrelEditor::kPasteRefusedText },
                           Case { "<OtherProduct gain=\"3\"/>", VantrelEditor::kPasteRefusedText },
                           Case { "<ZELTirnelXE gain=", VantrelEditor::kPasteRefusedText } })
    {
        clipboard.text = c.text;
        e->handleMenuCommand (MenuCommand::pasteState);
        auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
        ASSERT_NE (banner, nullptr) << c.text;
        EXPECT_EQ (banner->text, juce::String (c.banner));
        EXPECT_FLOAT_EQ (position (TestParams::gain), original);
        // Removes the banner, so that the next case cannot pass by finding this one.
        e->closeCurrentOverlay();
    }
}

TEST_F (EditorTest, HelpToggleShowsTheHelpLayerWithTheToolbarAreas)
{
    auto e = open();
    ASSERT_TRUE (showInFront (*e));
    auto& tips = e->tooltipWindow;
    auto& tipped = e->copyAToBButton;
    EXPECT_EQ (tips.getTipFor (tipped), "Copy A to B");
    // Puts a tip on screen by hand, so that entering help mode has something to hide.
    tips.displayTip (tipped.getScreenBounds().getCentre(), "Copy A to B");
    ASSERT_TRUE (tips.isVisible());

    // The help bubble is the only tip while help mode lasts: a tip showing goes, and none comes.
    click (e->helpButton);
    ASSERT_NE (e->getHelpOverlay(), nullptr);
    EXPECT_FALSE (tips.isVisible());
    EXPECT_EQ (tips.getTipFor (tipped), "");
    juce::StringArray keys;
    for (auto& a : e->getHelpOverlay()->helpAreas)
        keys.add (a.helpKey);
    // The comparison includes the order, so adding or moving a help area in the toolbar means
    // changing this list.
    EXPECT_EQ (keys, juce::StringArray ({ "undoRedo", "presetManagement", "abStates", "settings", "xeEdition", "help" }));
    tick (*e, 5);
    EXPECT_TRUE (saveArtefactPng (snapshot (*e), "editor-shell-help.png"));
    click (e->helpButton);
    EXPECT_EQ (e->getHelpOverlay(), nullptr);
    EXPECT_EQ (tips.getTipFor (tipped), "Copy A to B");
    click (e->helpButton);
    e->getOverlayHost().hideHelpOverlay(); // the layer closed itself
    click (e->helpButton);                  // toggle off finds nothing
    EXPECT_EQ (e->getHelpOverlay(), nullptr);
}

TEST_F (EditorTest, SettingsButtonOpensTheSettingsWindowWithTheCurrentValues)
{
    auto e = open();
    SettingsValues seen;
    int made = 0;
    // Takes the place of the real settings window: it records the values the editor passes in and
    // counts the calls. The small overlay it returns is enough for the editor to show as a dialog.
    e->settingsOverlayFactory = [&] (VantrelEditor&, const SettingsValues& v) {
        seen = v;
        ++made;
        auto o = std::make_unique<WindowOverlay>();
        o->title = "SETTINGS";
        o->setSize (300, 200);
        return o;
    };
    processor.setPluginLatency (123);
    click (e->settingsButton);
    ASSERT_NE (e->getDialog(), nullptr);
    EXPECT_EQ (made, 1);
    EXPECT_EQ (seen.incrementMode, 0);
    EXPECT_EQ (seen.uiScale, 1.0f);
    // While a latency change is still pending, the window must show the requested 123 samples;
    // otherwise it must show what the processor reports.
    EXPECT_EQ (seen.latencySamples, processor.isLatencyChangePending() ? 123 : processor.getLatencySamples());
    click (e->settingsButton); // a second opening replaces the first window
    EXPECT_EQ (made, 2);
    EXPECT_NE (e->getDialog(), nullptr);
}

TEST_F (EditorTest, EditionButtonAndUpdateBannerOpenTheProductPage)
{
    auto e = open();
    click (e->editionButton);
    e->actionListenerCallback (ActionNames::downloadUpdate);
    // The button and the banner's action lead to the same page, so the recorder holds the address
    // twice, once for each.
    EXPECT_EQ (links.opened, juce::StringArray ({ kProductPageUrl, kProductPageUrl }));
}

TEST_F (EditorTest, StoredScaleAndFrameRateAreReadAsStored)
{
    auto& sm = processor.getStateManager();
    struct Case
    {
        const char* scale;
        float uiScale;
        const char* fps;
        int period;
    };
    // A decimal comma is accepted, a scale of 3 is held to 1.5 and text that is no number gives 1.
    // For the rate, 0 gives a period of 200 ms, 250 is held to 10 ms, a negative rate also gives
    // 10 ms, and 30 gives 1000 / 30, cut to 33.
    for (const Case& c : { Case { "1,25", 1.25f, "0", 200 }, Case { "3", 1.5f, "250", 10 },
                           Case { "abc", 1.0f, "-3", 10 }, Case { "1.5", 1.5f, "30", 33 } })
    {
        sm.setConfigValue ("ui_scale", "scale", c.scale);
        sm.setConfigValue ("refreshRate", "fps", c.fps);
        // Opened after both values are stored, and anew for each case, because the test is about
        // what a new editor picks up.
        auto e = open();
        EXPECT_EQ (e->uiScale, c.uiScale) << c.scale;
        EXPECT_EQ (e->timerThread.getPeriodMs(), c.period) << c.fps;
    }
}

TEST_F (EditorTest, AVersionChangeRewritesTheStoredVersions)
{
    auto& sm = processor.getStateManager();
    sm.setConfigValue ("current_version", "version", "1.0.0");
    // Higher than the running version on purpose: after a version change this remembered answer
    // must go as well, or the editor would go on naming 9.9.9 as the latest.
    sm.setConfigValue ("last_update_check", "version", "9.9.9");
    auto e = open();
    juce::String v;
    sm.getConfigValue ("current_version", "version", {}, v);
    EXPECT_EQ (v, "2.1.6");
    sm.getConfigValue ("last_update_check", "version", {}, v);
    EXPECT_EQ (v, "2.1.6");
    EXPECT_EQ (e->latestVersionText, "2.1.6");
}

TEST_F (EditorTest, UpdateCheckAgainstALocalServerShowsTheBannerOncePerDay)
{
    LocalHttpServer server;
    writeGlobalSetting (processor.getGlobalSettings(), GlobalParamList::showUpdateNotificationsIndex, 1.0);
    struct Case
    {
        const char* body;
        int status;
        bool available;
    };
    // Only a higher version in a successful answer counts. The same version, a lower one, a page
    // that is no version and a good body with status 500 must all leave the flag off.
    for (const Case& c : { Case { "3.0.0", 200, true }, Case { "2.1.6", 200, false }, Case { "1.0", 200, false },
                           Case { "<html>oops</html>", 200, false }, Case { "3.0.0", 500, false } })
    {
        LocalHttpServer::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        server.serve ("/api/version.php", answer);
        auto e = open();
        // Must come before startUpdateCheck(), so that the request goes to the local server.
        e->getUpdateCheck().setServer (server.url ("/"));
        e->startUpdateCheck();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! e->asyncUrl.isThreadRunning(); }, 5000)) << c.body;
        // The end of the thread does not mean that a message it posted has been handled, so the
        // loop runs a little longer before the flag is read.
        pumpMessagesFor (20);
        EXPECT_EQ (e->updateAvailable, c.available) << c.body;
        if (c.available)
        {
            // Moves the banner's phase on by hand, so that a single tick shows the banner and the
            // test need not run all the ticks before it.
            e->updateBannerPhase = 99;
            tick (*e);
            auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
            ASSERT_NE (banner, nullptr);
            EXPECT_EQ (banner->text, "Version 3.0.0 now available! Click here to open the product page.");
            EXPECT_EQ (banner->actionName, ActionNames::downloadUpdate);
            e->closeCurrentOverlay();
            // Sets the flag and the phase again, so that the time of the last banner is the one
            // thing left that can hold this one back.
            e->updateAvailable = true;
            e->updateBannerPhase = 99;
            tick (*e); // shown within the last day already
            EXPECT_EQ (e->getCurrentOverlay(), nullptr);
            // An edited file's time past every clock is still a time to come, not one that wraps round.
            processor.getStateManager().setConfigValue (UpdateCheck::kSection, UpdateCheck::kPopupTimeKey,
                                                        "99999999999999999999");
            e->updateBannerPhase = 99;
            tick (*e);
            EXPECT_EQ (e->getCurrentOverlay(), nullptr);
        }
    }

    // No server: a failure, nothing available.
    auto e = open();
    e->getUpdateCheck().setServer (juce::URL ("http://127.0.0.1:1/"));
    e->startUpdateCheck();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! e->asyncUrl.isThreadRunning(); }, 15000));
    EXPECT_FALSE (e->updateAvailable);
}

TEST_F (EditorTest, AnUpdateAnswerOverHttpsFromTheProductsOwnServerReachesTheBanner)
{
    // The product's own address, reached as on a machine behind a proxy: the proxy tunnels it to the
    // local server, whose certificate for that name comes from the test's own authority.
    UrlTestServers servers ("2.1.7");
    ASSERT_TRUE (servers.isReady()) << "python3 " TIRNEL_URL_SERVERS_SCRIPT " did not start";
    // Set after the servers have started, because the proxy's port is known only then. The object
    // also unsets the other proxy variables, so a no_proxy of the machine cannot lead the request
    // past the tunnel.
    const ScopedProxyEnvironment proxy ({ { "https_proxy", servers.proxy() } });
    // Must be in place before the request starts, or the certificate for the product's name would
    // not be accepted.
    setTestCertificateAuthorities (servers.authorities());
    writeGlobalSetting (processor.getGlobalSettings(), GlobalParamList::showUpdateNotificationsIndex, 1.0);

    auto e = open();
    // Shows that the editor asks its built-in address; unlike the other update tests, this one
    // never calls setServer().
    EXPECT_TRUE (e->getUpdateCheck().getQueryUrl().toString (true).startsWith (UpdateCheck::kDefaultServer));
    e->startUpdateCheck();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! e->asyncUrl.isThreadRunning(); }, 20000));
    // Taken back only after the request thread has stopped, since the request needs the authority
    // while it checks the certificate.
    setTestCertificateAuthorities ({});
    // The two events together show the whole path: the proxy was asked for a tunnel to the
    // product's host, and the query then arrived over HTTPS with the spaces of the product name
    // encoded as %20.
    EXPECT_TRUE (servers.saw ("connect updates.vantrel.example:443"));
    EXPECT_TRUE (servers.saw ("request https GET /api/version.php?p=ZEL%20Tirnel%20XE"));
    ASSERT_TRUE (e->updateAvailable);

    e->updateBannerPhase = 99;
    tick (*e);
    auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->text, "Version 2.1.7 now available! Click here to open the product page.");
}

namespace vantrel_editor_tests
{
// Whether libcurl is mapped into this process now.
bool libcurlLoaded()
{
    // On Linux this file lists what is mapped into the process with its path, so a library loaded
    // at run time appears as well. The leading slash ties the match to the start of a file or
    // folder name.
    return juce::File ("/proc/self/maps").loadFileAsString().contains ("/libcurl");
}
} // namespace vantrel_editor_tests

// libcurl (and the many libraries it brings) is loaded by the first request, on its own thread: an
// editor with the update check off never loads it.
TEST_F (EditorTest, AnEditorWithTheUpdateCheckOffLoadsNoLibcurlAndARequestStillWorks)
{
    // Once libcurl is mapped, the test can no longer tell whether this editor loaded it, so it
    // skips instead of failing.
    if (vantrel_editor_tests::libcurlLoaded())
        GTEST_SKIP() << "an earlier test in this process loaded libcurl (ctest runs this case alone)";
    // The check is off while the notifications stay on, so the check's own setting must be what
    // prevents the request.
    writeGlobalSetting (processor.getGlobalSettings(), GlobalParamList::checkForUpdateIndex, 0.0);
    writeGlobalSetting (processor.getGlobalSettings(), GlobalParamList::showUpdateNotificationsIndex, 1.0);
    auto e = open();
    tick (*e, 40); // past the run that would start the check
    pumpMessagesFor (50);
    EXPECT_FALSE (e->asyncUrl.isThreadRunning());
    EXPECT_FALSE (vantrel_editor_tests::libcurlLoaded());

    LocalHttpServer server;
    server.serve ("/api/version.php", { 200, "3.0.0", {}, false });
    e->getUpdateCheck().setServer (server.url ("/"));
    // Starts the request directly, which works although the setting that governs the automatic
    // check is off.
    e->startUpdateCheck();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! e->asyncUrl.isThreadRunning(); }, 15000));
    pumpMessagesFor (20);
    EXPECT_TRUE (e->updateAvailable);
    // Also vouches for the probe itself: it can find libcurl, so its earlier false meant that the
    // library was absent.
    EXPECT_TRUE (vantrel_editor_tests::libcurlLoaded());
}

TEST_F (EditorTest, MouseSettingsReachTheSliders)
{
    auto e = open();
    BetterSlider s;
    e->paramSliders.add (&s);
    // The sensitivities in this test fit 950 minus four times the second argument: 100 gives 550,
    // 0 gives 950 and 200 gives 150. Velocity mode comes on only in the last call, where the first
    // and the third argument are both 0.
    e->applyMouseSettings (1, 100, 0);
    EXPECT_FALSE (s.getVelocityBasedMode());
    EXPECT_EQ (s.getMouseDragSensitivity(), 550);
    e->applyMouseSettings (0, 0, 1);
    EXPECT_FALSE (s.getVelocityBasedMode());
    EXPECT_TRUE (s.incrementFlag);
    EXPECT_EQ (s.getMouseDragSensitivity(), 950);
    e->applyMouseSettings (0, 200, 0);
    EXPECT_TRUE (s.getVelocityBasedMode());
    EXPECT_EQ (s.getMouseDragSensitivity(), 150);
    // The slider was declared after the editor and so is destroyed first; its pointer has to leave
    // the list before that.
    e->paramSliders.clear();
}
} // namespace vantrel::test

namespace vantrel::test
{
namespace
{
// A settings dialog as the settings window will report its controls.
struct FakeSettingsDialog : WindowOverlay, EditorDialog
{
    FakeSettingsDialog() { setSize (300, 200); }
    // Answers for the settings kind alone, so the fake does not pass for any other dialog.
    bool isDialogKind (ActionDialog kind) const override { return kind == ActionDialog::settings; }
    SettingsChoices getSettingsChoices() const override { return choices; }
    // Filled in by the test before the dialog is handed to the editor, which owns it from then on.
    SettingsChoices choices;
};
} // namespace

TEST_F (EditorTest, SettingsActionsReadTheShownDialog)
{
    auto e = open();
    e->actionListenerCallback (ActionNames::changeFrameRate); // no dialog: nothing
    EXPECT_EQ (e->getFrameRate(), 25);

    auto dialog = std::make_unique<FakeSettingsDialog>();
    dialog->choices.frameRate = 150.0;
    dialog->choices.scale150 = true;
    e->showOverlayInDialog (std::move (dialog));
    e->actionListenerCallback (ActionNames::changeFrameRate);
    // The chosen 150 is held to 100 frames per second, and the timer's period follows as 1000 /
    // 100 = 10 ms.
    EXPECT_EQ (e->getFrameRate(), 100);
    EXPECT_EQ (e->timerThread.getPeriodMs(), 10);
    e->actionListenerCallback (ActionNames::changeScale);
    EXPECT_EQ (e->uiScale, 1.5f);
    // The open dialog is scaled along with the editor, not just the window behind it.
    EXPECT_EQ (e->getDialog()->getScale(), 1.5f);
}

TEST_F (EditorTest, AScaleChosenInOneInstanceIsFollowedByAnotherWithinATick)
{
    TestProcessor second;
    auto a = open();
    // Built directly, because open() ties its editors to the fixture's processor and this one
    // needs a processor of its own.
    CountingEditor b (&second);
    b.setUIScale (1.0f);
    tick (b);
    a->handleMenuCommand (MenuCommand::scale150);
    // Only the second editor is ticked, so it has to pick up the new scale by itself. Its bar then
    // measures 28 * 1.5 = 42.
    tick (b);
    EXPECT_EQ (b.uiScale, 1.5f);
    EXPECT_EQ (b.toolbarHeight, 42);
}

TEST_F (EditorTest, SliderDragsMakeOneGestureOnlyForBoundSliders)
{
    auto e = open();
    RecordingListener host;
    processor.addListener (&host);
    BetterSlider unbound, bound;
    bound.bindParameter (&processor.getStateManager().getParameter (TestParams::gain), TestParams::gain);

    // A slider without a parameter still marks the editor as dragging, but the host must hear of
    // no gesture, as there is no parameter to name.
    e->sliderDragStarted (&unbound);
    EXPECT_TRUE (e->sliderDragging);
    e->sliderDragEnded (&unbound);
    EXPECT_FALSE (e->sliderDragging);
    EXPECT_TRUE (host.gestures.empty());

    e->sliderDragStarted (&bound);
    // Set without notification and then reported by hand, so the editor gets each value exactly
    // once and from a known call.
    bound.setValue (0.2, juce::dontSendNotification);
    e->sliderValueChanged (&bound);
    bound.setValue (0.3, juce::dontSendNotification);
    e->sliderValueChanged (&bound);
    e->sliderDragEnded (&bound);
    EXPECT_FLOAT_EQ (position (TestParams::gain), 0.3f);
    // Two value changes inside one drag make a single begin and end pair, which is what lets a
    // host record the drag as one move. The 0 is the index of the gain parameter.
    EXPECT_EQ (host.gestures, (std::vector<std::string> { "begin 0", "end 0" }));
    // The listener is a local and the processor outlives it, so it must be removed before the test
    // ends.
    processor.removeListener (&host);

    EXPECT_EQ (e->getControlParameterIndex (bound), TestParams::gain);
    EXPECT_EQ (e->getControlParameterIndex (unbound), -1);
    EXPECT_EQ (e->getControlParameterIndex (e->undoButton), -1);
}

TEST_F (EditorTest, ARightClickOnTheDisabledPresetBoxOpensNoMenu)
{
    auto e = open();
    ASSERT_TRUE (showInFront (*e));
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    e->setEnabled (false);
    // Only the editor was disabled, not the box. JUCE counts a component as disabled when its
    // parent is, and the box has to respect that even though mouseDown is called directly.
    e->presetBox.mouseDown (mouseEvent (e->presetBox, { 10.0f, 5.0f }, right));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    e->setEnabled (true);
    e->presetBox.mouseDown (mouseEvent (e->presetBox, { 10.0f, 5.0f }, right));
    // The same click now opens a menu, which shows that the earlier false was due to the disabled
    // state. The call also closes the menu, so none is left open for the next test.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (EditorTest, PendingParameterChangesReachTheDspWithoutAudio)
{
    auto e = open();
    // Empties the recorder, so that what is read after the tick was recorded by the tick.
    processor.takeRecorded();
    processor.getStateManager().getParameter (TestParams::frequency).setChangedBits (0x01);
    // No audio block is processed in this test, so the tick alone must pass the change on.
    tick (*e);
    const auto seen = processor.takeRecorded();
    EXPECT_NE (std::find (seen.begin(), seen.end(), TestParams::frequency), seen.end());
}
} // namespace vantrel::test

namespace vantrel::test
{
TEST_F (EditorTest, MenusOpenByRightClicksAndTheirItemsAct)
{
    auto e = open();
    ASSERT_TRUE (showInFront (*e));
    e->setUIScale (1.25f);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // The editor's context menu: copy the state.
    e->mouseDown (mouseEvent (*e, { 60.0f, 120.0f }, right));
    // The menu's window appears through the message loop and not within mouseDown, so the test has
    // to pump messages before it can look for it.
    ASSERT_TRUE (pumpMessagesUntil ([] { return findOpenMenuWindow() != nullptr; }, 15000));
    if (auto* menu = findOpenMenuWindow())
    {
        EXPECT_TRUE (saveArtefactPng (snapshot (*menu), "editor-context-menu-125.png"));
    }
    ASSERT_TRUE (pressMenuItem ("Copy State (Cmd+C)"));
    // Choosing an item also takes effect later through the message loop, so the clipboard is
    // waited for and not read at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clipboard.text.isNotEmpty(); }, 15000));
    EXPECT_TRUE (clipboard.text.startsWith ("<ZELTirnelXE"));

    // The preset box's menu: back to the preset as stored.
    const float stored = position (TestParams::gain);
    processor.setParameterFromEditor (TestParams::gain, 0.93f);
    // The reset item depends on resetEnabled, which is checked after this tick; the menu is built
    // from it when it opens.
    tick (*e);
    EXPECT_TRUE (e->presetBox.resetEnabled);
    e->presetBox.mouseDown (mouseEvent (e->presetBox, { 10.0f, 5.0f }, right));
    ASSERT_TRUE (pumpMessagesUntil ([] { return findOpenMenuWindow() != nullptr; }, 15000));
    if (auto* menu = findOpenMenuWindow())
    {
        EXPECT_TRUE (saveArtefactPng (snapshot (*menu), "editor-preset-menu-125.png"));
    }
    ASSERT_TRUE (pressMenuItem ("Reset to Original State"));
    // An exact comparison works here because the reset has to bring back the very value read
    // before the edit.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return position (TestParams::gain) == stored; }, 15000));

    // A menu whose editor has gone drops its result.
    VantrelEditor::menuResultCallback (MenuCommand::copyState, nullptr);
}
} // namespace vantrel::test

namespace vantrel::test
{
TEST_F (EditorTest, LatencyChangesWhileAudioRunsShowTheirBanner)
{
    ScopedFakeHost host;
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool restartHint;
    };
    for (const Case& c : { Case { juce::AudioProcessor::wrapperType_VST3, false },
                           Case { juce::AudioProcessor::wrapperType_AudioUnit, true } })
    {
        // Set before the editor opens and the processor is prepared, so the whole case runs under
        // this wrapper type.
        host->wrapper = c.wrapper;
        auto e = open();
        // Puts the processor into its playing state; the latency change below is then held as
        // pending, which is what the banner is about.
        processor.prepare (48000.0, 512);
        tick (*e);
        // Worked out from the current latency, so the request is a real change in the second case
        // too, where the first has already raised the value.
        const int n = processor.getLatencySamples() + 64;
        processor.setPluginLatency (n);
        ASSERT_TRUE (processor.isLatencyChangePending());
        tick (*e);
        auto* banner = dynamic_cast<InfoBanner*> (e->getCurrentOverlay());
        ASSERT_NE (banner, nullptr);
        EXPECT_TRUE (banner->text.startsWith (juce::String::formatted ("The plugin latency has been changed to %d samples.", n)));
        // Only the Audio Unit case carries the restart hint. Under VST3 the new latency is already
        // in force after the tick, so there the hint must be absent.
        EXPECT_EQ (banner->text.endsWith ("Please restart playback to refresh DAW latency compensation."), c.restartHint);
        if (c.restartHint)
        {
            processor.prepare (48000.0, 512); // playback restarts with the editor open
            tick (*e);
            EXPECT_EQ (e->getCurrentOverlay(), nullptr);
        }
        else
        {
            EXPECT_EQ (processor.getLatencySamples(), n); // applied at once
        }
        // Ends playback, so that the next case begins from a stopped processor.
        processor.releaseResources();
    }
}
} // namespace vantrel::test
