// The overlay machinery over a test editor and in its own window: geometry at every scale, the
// banner's clicks, time-out and replacement, results as action messages, and which close request
// deletes what.
#include "gui/framework/ActionMessages.h"
#include "gui/framework/BetterTextEditor.h"
#include "gui/framework/OverlayHost.h"
#include "resources/EmbeddedTypefaces.h"
#include "tests/framework/processor/TestProcessor.h"
#include "tests/gui/framework/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
// A dialog as the preset dialogs build theirs: a name field and one button that reports and closes.
class NameDialog : public WindowOverlay
{
public:
    // setScale comes last because it sets the size, which lays out the children; by then they have
    // been added and have their skins. Called from a constructor, it runs this class's version.
    NameDialog()
    {
        title = "CREATE USER PRESET";
        nameField.setLookAndFeel (&fieldLook);
        addAndMakeVisible (nameField);
        addButton.setLookAndFeel (&buttonLook);
        addButton.addListener (this);
        addAndMakeVisible (addButton);
        setScale (1.0f);
    }
    // The children refer to their skins without owning them, so the links are cut before any
    // member is destroyed.
    ~NameDialog() override
    {
        nameField.setLookAndFeel (nullptr);
        addButton.setLookAndFeel (nullptr);
    }

    // The base class goes first, as the layout started by setSize reads the new scale. The width
    // is the window plus its shadow, each cut to whole pixels on its own: at 1.5 that is 630 + 3 =
    // 633, by a height of 300.
    void setScale (float s) override
    {
        WindowOverlay::setScale (s);
        fieldLook.scale = s;
        nameField.setFont (makeEmbeddedFontRegular (15.0f * s));
        // setFont applies to text entered from now on, so text already in the field needs this
        // second call to follow a change of scale.
        nameField.applyFontToAllText (makeEmbeddedFontRegular (15.0f * s));
        setSize ((int) (420.5f * s) + (int) (2.5f * s), (int) (200.5f * s));
    }

    // The base class must lay out first, because contentArea and the window measures used here are
    // its results. With a window of 420 by 200 and a margin of 14 at scale 1.0, the button starts
    // at x = 420 - 14 - 90 = 316 and y = 200 - 14 - 28 = 158.
    void resized() override
    {
        WindowOverlay::resized();
        nameField.setBounds (contentArea.getX(), (int) (60.0f * scale), contentArea.getWidth(), (int) (28.0f * scale));
        addButton.setBounds (windowWidth - margin - (int) (90.0f * scale), windowHeight - margin - (int) (28.0f * scale),
                             (int) (90.0f * scale), (int) (28.0f * scale));
    }

    void paint (juce::Graphics& g) override
    {
        WindowOverlay::paint (g);
        drawShadowText (g, "Name of the new preset:", margin, (int) (24.0f * scale), contentArea.getWidth(),
                        (int) (24.0f * scale), 15.0f * scale, true, juce::Justification::centredLeft, false, {});
    }

    // Both messages are queued and not delivered inside this call. The result is sent before the
    // close request, so it can arrive while the dialog still exists; the other way round, closing
    // could delete this sender and its waiting result.
    void buttonClicked (juce::Button* b) override
    {
        if (b == &addButton)
        {
            sendActionMessage ("addUserPresetOverlay_add");
            sendChangeMessage();
        }
    }

    LfTextEditor fieldLook;
    BetterTextEditor nameField;
    juce::TextButton addButton { "ADD" };
};

// The banner tests rely on the width of 700 for their expected bounds. The lighter strip is 28
// pixels high, the toolbar height those tests use at scale 1.0.
struct TestEditor : juce::Component
{
    TestEditor() { setSize (700, 420); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2b2f33u));
        g.setColour (juce::Colour (0xff4a4f55u));
        g.fillRect (0, 0, getWidth(), 28);
    }
};

class OverlayTest : public ::testing::Test
{
protected:
    // By the time this body runs the members exist, so defaultLook is complete when it becomes the
    // default skin.
    OverlayTest() { juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook); }
    // The host goes first, so that its overlays and dialog are gone before the default skin is
    // withdrawn. The skin in turn must be withdrawn before defaultLook is destroyed, or JUCE would
    // keep referring to a dead object.
    ~OverlayTest() override
    {
        host.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LookAndFeelOverlay defaultLook;
    TestEditor editor;
    juce::StringArray actions;
    // Collects each action message in order of arrival. Delivery goes through the message queue,
    // so a test must pump messages before it looks at actions.
    std::unique_ptr<OverlayHost> host = std::make_unique<OverlayHost> (editor, [this] (const juce::String& m) { actions.add (m); });
};

struct CountingOverlay : WindowOverlay
{
    void resized() override
    {
        ++layouts;
        WindowOverlay::resized();
    }
    int layouts = 0;
};
} // namespace

TEST (WindowOverlay, GeometryAtEachScale)
{
    struct Case
    {
        float scale;
        int width, height, shadow, margin;
        juce::Rectangle<int> content;
    };
    // The content loses two margins in both directions but starts at y = 0. At 1.25 that gives 525
    // - 36 = 489 by 250 - 36 = 214. The shadow is cut and not rounded: 2.5 * 1.5 = 3.75 gives 3.
    const Case cases[] = {
        { 1.0f, 420, 200, 2, 14, { 14, 0, 392, 172 } },
        { 1.25f, 525, 250, 3, 18, { 18, 0, 489, 214 } },
        { 1.5f, 630, 300, 3, 21, { 21, 0, 588, 258 } },
    };
    for (const auto& c : cases)
    {
        WindowOverlay o;
        o.setScale (c.scale);
        // setScale lays out only when the value changes, so this call makes sure the geometry has
        // been worked out at every scale, including one the overlay may already have.
        o.resized();
        EXPECT_EQ (o.windowWidth, c.width) << c.scale;
        EXPECT_EQ (o.windowHeight, c.height) << c.scale;
        EXPECT_EQ (o.shadowSize, c.shadow) << c.scale;
        EXPECT_EQ (o.margin, c.margin) << c.scale;
        EXPECT_EQ (o.contentArea, c.content) << c.scale;
        // The shadow widens the window area on the right; the height has no share of it.
        EXPECT_EQ (o.windowArea, juce::Rectangle<int> (0, 0, c.width + c.shadow, c.height)) << c.scale;
    }
}

TEST (WindowOverlay, SetScaleWithTheCurrentValueDoesNotLayOutButStillWritesTheSkins)
{
    CountingOverlay o;
    o.setScale (1.5f);
    EXPECT_EQ (o.layouts, 1);
    // The skins are spoiled by hand, so that the next call, which changes nothing else, can be
    // seen to write them again.
    o.buttonLook.scale = 0.0f;
    o.symbolLook.scale = 0.0f;
    o.setScale (1.5f);
    EXPECT_EQ (o.layouts, 1);
    EXPECT_EQ (o.buttonLook.scale, 1.5f);
    EXPECT_EQ (o.symbolLook.scale, 1.5f);
    // NaN is the tricky one: it differs from every value, itself included, so a mere check for a
    // changed scale would let it through.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -1.0f })
    {
        o.setScale (bad); // ignored: every size is a constant times the scale
        EXPECT_EQ (o.scale, 1.5f);
        EXPECT_EQ (o.buttonLook.scale, 1.5f);
    }
    EXPECT_EQ (o.layouts, 1);
    o.setScale (1.25f);
    EXPECT_EQ (o.layouts, 2);
}

// Column 150 is the middle of the 300 pixel wide overlay, where every line of the shadow is
// present. Rows 0 to 3 are shaded at 1.0 and rows 0 to 4 at the other scales, so row 4 tells the
// two apart and row 5 must be background at each scale.
TEST (WindowOverlay, TheTopShadowHasFourLinesFromTheLeftEdgeAtScaleOneAndFiveFromPixelOneElsewhere)
{
    const auto background = juce::Colour (0xFFEEEEEEu);
    for (const float s : { 1.0f, 1.25f, 1.5f })
    {
        WindowOverlay o;
        o.setScale (s);
        o.setSize (300, 120);
        const auto image = snapshot (o);
        const bool one = s == 1.0f;
        EXPECT_NE (image.getPixelAt (150, 2), background) << s;
        EXPECT_EQ (image.getPixelAt (0, 2) == image.getPixelAt (150, 2), one) << s; // from x = 0 only at 1.0
        EXPECT_EQ (image.getPixelAt (150, 4) == background, one) << s; // a fifth line only away from 1.0
        EXPECT_EQ (image.getPixelAt (150, 5), background) << s;
    }
}

TEST (InfoBanner, ColoursAreLightenedTwoThirdsTowardsWhite)
{
    struct Case
    {
        juce::uint32 in, out;
    };
    // Each channel moves two thirds of its distance to 255, and the fraction is dropped: 0 becomes
    // 170 (AA), and 0x80 = 128 becomes 128 + 84.67, cut to 212 (D4). Alpha is kept, as the
    // half-transparent red shows.
    const Case cases[] = { { 0xFF000000u, 0xFFAAAAAAu }, { 0x80FF0000u, 0x80FFAAAAu }, { 0xFF80F2FFu, 0xFFD4FAFFu } };
    for (const auto& c : cases)
        EXPECT_EQ (InfoBanner::lightened (juce::Colour (c.in)).getARGB(), c.out) << std::hex << c.in;
}

TEST_F (OverlayTest, BannerGeometryFollowsTheScale)
{
    struct Case
    {
        float scale;
        int toolbar;
        juce::Rectangle<int> close;
    };
    // The close button's bounds are rounded and not cut: at 1.5 its offset from the right is 23 *
    // 1.5 = 34.5, giving 35, and its top is 3 * 1.5 = 4.5, giving 5.
    const Case cases[] = { { 1.0f, 28, { 700 - 23, 3, 20, 22 } }, { 1.5f, 42, { 700 - 35, 5, 30, 33 } } };
    for (const auto& c : cases)
    {
        // Scale and toolbar height are set before the banner is shown, as its bounds are checked
        // straight afterwards. The second round also replaces the first banner.
        host->uiScale = c.scale;
        host->toolbarHeight = c.toolbar;
        auto& banner = host->showInfoBanner (juce::Colour (0xFFF2C200u), "Latency changed: 64 samples", {}, 0, false);
        EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (0, 0, 700, c.toolbar));
        EXPECT_EQ (banner.closeButton.getBounds(), c.close) << c.scale;
        EXPECT_EQ (banner.closeButtonLook.scale, c.scale);
        EXPECT_EQ (banner.getParentComponent(), &editor);
        EXPECT_EQ (editor.getChildren().getLast(), &banner); // topmost
        saveArtefactPng (snapshot (editor), "InfoBanner_" + juce::String (c.scale, 2) + ".png");
    }
}

TEST_F (OverlayTest, BannerClicksSendTheActionCloseOrDoNothingNearTheRightEdge)
{
    auto& withAction = host->showInfoBanner (juce::Colours::orange, "A new version is available", "updateNotificationBanner_download", 0, false);
    // The test asks this pointer whether the banner still exists. It turns null on deletion, while
    // the plain reference would be left dangling.
    const juce::Component::SafePointer<InfoBanner> first (&withAction);
    // Kept as a number because withAction is deleted below, while the width is still needed for
    // clicks on the second banner.
    const int w = withAction.getWidth();
    // Two clicks give two messages, and the banner stays open: with an action name a click reports
    // and does not close. The third click, close to the right edge, adds nothing.
    for (int i = 0; i < 2; ++i)
        withAction.mouseUp (mouseEvent (withAction, { 100.0f, 10.0f }));
    withAction.mouseUp (mouseEvent (withAction, { (float) (w - 40), 10.0f }, {}, { (float) (w - 34), 10.0f }));
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (50);
    EXPECT_EQ (actions, juce::StringArray ("updateNotificationBanner_download", "updateNotificationBanner_download"));
    EXPECT_NE (first.getComponent(), nullptr);
    EXPECT_EQ (host->getCurrentOverlay(), first.getComponent());

    auto& plain = host->showInfoBanner (juce::Colours::red, "Warning", {}, 0, false);
    EXPECT_EQ (first.getComponent(), nullptr); // replaced at once
    const juce::Component::SafePointer<InfoBanner> second (&plain);
    plain.mouseUp (mouseEvent (plain, { (float) (w - 10), 10.0f }));
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (50);
    EXPECT_NE (second.getComponent(), nullptr);
    // The same banner ignored the click 10 pixels from its right edge. Without an action name, a
    // click elsewhere closes it, and that too takes effect only once messages are pumped.
    plain.mouseUp (mouseEvent (plain, { 50.0f, 10.0f }));
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (50);
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_EQ (host->getCurrentOverlay(), nullptr);
}

TEST_F (OverlayTest, BannerTimesOutButAReplacedBannersTimeOutNeverFires)
{
    // The replaced banner would time out after 150 ms. The new one has a time-out of 0 and so
    // stays, which means that a banner missing after 300 ms could only be the work of the old
    // timer.
    auto& old = host->showInfoBanner (juce::Colours::red, "old", {}, 150, false);
    const juce::Component::SafePointer<InfoBanner> oldOne (&old);
    auto& stays = host->showInfoBanner (juce::Colours::green, "stays", {}, 0, true);
    EXPECT_EQ (oldOne.getComponent(), nullptr);
    EXPECT_TRUE (host->bannerClosesOnPrepare);
    // Past the replaced banner's time-out, with room for timer granularity.
    EXPECT_TRUE (pumpMessagesPast (300));
    EXPECT_EQ (host->getCurrentOverlay(), &stays);

    host->showInfoBanner (juce::Colours::blue, "goes", {}, 150, false);
    // The 15 seconds are only an upper bound for a slow machine; the wait ends as soon as the
    // banner is gone.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host->getCurrentOverlay() == nullptr; }, 15000));
}

TEST_F (OverlayTest, ABannerTimingOutLeavesAnOpenDialogAndWhatWasTypedInIt)
{
    host->modalDialogs = false;
    auto dialogOwned = std::make_unique<NameDialog>();
    // The host takes ownership in the next statement, so the test keeps a plain pointer to reach
    // the dialog's fields.
    auto* dialog = dialogOwned.get();
    host->showOverlayInDialog (std::move (dialogOwned));
    dialog->nameField.setText ("My bright preset");
    host->showInfoBanner (juce::Colours::orange, "Latency changed", {}, 100, true);

    // The banner and the dialog are held apart by the host: getCurrentOverlay turns null at the
    // time-out, while getDialogOverlay must still return the same object with its text.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host->getCurrentOverlay() == nullptr; }, 15000));
    pumpMessagesFor (50);
    ASSERT_NE (host->getDialog(), nullptr);
    EXPECT_EQ (host->getDialogOverlay(), dialog);
    EXPECT_EQ (dialog->nameField.getText(), "My bright preset");
}

TEST_F (OverlayTest, ADialogReportsItsResultBeforeItsOwnCloseRequestClosesIt)
{
    host->modalDialogs = false;
    juce::StringArray seenWithDialog;
    // The callback looks at the member host when a message arrives, so it asks the new host and
    // not the one being replaced here.
    host = std::make_unique<OverlayHost> (editor, [&] (const juce::String& m) {
        actions.add (m);
        if (host->getDialogOverlay() != nullptr)
            seenWithDialog.add (m);
    });
    // The new host starts with its own settings, so the switch has to be set on it again.
    host->modalDialogs = false;
    auto owned = std::make_unique<NameDialog>();
    auto* dialog = owned.get();
    host->showOverlayInDialog (std::move (owned));
    // triggerClick only queues the click. The click, the result and the close request all happen
    // while messages are pumped below.
    dialog->addButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host->getDialog() == nullptr; }, 15000));
    EXPECT_EQ (actions, juce::StringArray ("addUserPresetOverlay_add"));
    // Equal lists mean that the result arrived while the dialog still existed. Had it come after
    // the close, it would be in actions only.
    EXPECT_EQ (seenWithDialog, actions);
}

TEST_F (OverlayTest, ASecondDialogDeletesTheFirstAndDropsItsQueuedResults)
{
    host->modalDialogs = false;
    auto first = std::make_unique<NameDialog>();
    const juce::Component::SafePointer<NameDialog> firstOverlay (first.get());
    host->showOverlayInDialog (std::move (first));
    const juce::Component::SafePointer<ZELDialog> firstWindow (host->getDialog());
    // The result is queued but deliberately not pumped, so it is still waiting when the second
    // dialog deletes its sender.
    firstOverlay->sendActionMessage ("addUserPresetOverlay_add");

    host->showOverlayInDialog (std::make_unique<NameDialog>());
    EXPECT_EQ (firstOverlay.getComponent(), nullptr);
    EXPECT_EQ (firstWindow.getComponent(), nullptr);
    // Pumping gives a result that survived its sender the chance to show up; without it the check
    // for no actions would pass for nothing.
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (50);
    EXPECT_TRUE (actions.isEmpty());
    EXPECT_NE (host->getDialog(), nullptr);
}

TEST_F (OverlayTest, ADialogWindowTakesItsContentsSizeAndStaysOffTheTaskbar)
{
    // Two places need the scale: the host passes its own on to the overlay's skins, while the
    // title bar is drawn by the default skin.
    host->uiScale = 1.5f;
    defaultLook.scale = 1.5f; // the editor writes its scale into the skin that draws title bars
    auto owned = std::make_unique<NameDialog>();
    auto* overlay = owned.get();
    host->showOverlayInDialog (std::move (owned));
    auto* window = host->getDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "CREATE USER PRESET");
    EXPECT_EQ (window->getTitleBarHeight(), 45);
    const auto border = window->getBorderThickness();
    // The overlay sets the size and the window adds to it: its borders on all sides, and on top
    // the title bar, 45 pixels high at this scale.
    EXPECT_EQ (window->getWidth(), overlay->getWidth() + border.getLeftAndRight());
    EXPECT_EQ (window->getHeight(), overlay->getHeight() + 45 + border.getTopAndBottom());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isCurrentlyModal());
    const int flags = window->getDesktopWindowStyleFlags();
    EXPECT_EQ (flags & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    // The flags are compared as a whole, so any further window style, such as resizing, would fail
    // here too.
    EXPECT_EQ (flags, juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (overlay->buttonLook.scale, 1.5f);

    overlay->nameField.setText ("Bright vocal");
    pumpMessagesFor (100);
    saveArtefactPng (snapshot (*window), "ZELDialog_1.50.png");

    // The window is deleted within this call, so neither window nor overlay may be used
    // afterwards.
    window->closeButtonPressed(); // the editor's dialogClosed deletes it
    EXPECT_EQ (host->getDialog(), nullptr);
}

TEST (ZELDialog, AListenerThatDeletesTheDialogIsTheLastOneCalled)
{
    // A recorder with a window pointer deletes the dialog from inside the dialog's own callback;
    // one with a null pointer only writes its name to the log.
    struct Recorder : ZELDialog::Listener
    {
        Recorder (std::unique_ptr<ZELDialog>* w, juce::StringArray& l, const char* n) : window (w), log (l), name (n) {}
        void dialogClosed (ZELDialog*) override
        {
            log.add (name);
            if (window != nullptr)
                window->reset();
        }
        std::unique_ptr<ZELDialog>* window;
        juce::StringArray& log;
        const char* name;
    };
    juce::StringArray log;
    auto window = std::make_unique<ZELDialog> ("dialog", juce::Colours::white);
    // The variable names give the order of calling and the logged names the order of registration:
    // the listener added last is called first.
    Recorder second (nullptr, log, "registered first");
    Recorder first (&window, log, "registered last");
    window->addListener (&second);
    window->addListener (&first);
    window->addListener (&first); // once only
    EXPECT_EQ (window->listeners.size(), 2);
    window->closeButtonPressed();
    EXPECT_EQ (window, nullptr);
    // One entry proves that the loop stopped after the deletion. Going on to the other listener
    // would have read the list of a deleted dialog.
    EXPECT_EQ (log, juce::StringArray ("registered last"));
}

TEST_F (OverlayTest, TheHelpLayersCloseRequestRemovesItAndSwitchesTooltipsBackOn)
{
    EditorTooltipWindow tooltips (nullptr);
    host->tooltipWindow = &tooltips;
    host->modalDialogs = false;
    // The dialog is open only to show later that the help layer's close request does not touch it.
    host->showOverlayInDialog (std::make_unique<NameDialog>());
    auto& help = host->showHelpOverlay (std::make_unique<DynamicHelpOverlay> (HelpSources {}, false),
                                        [] (DynamicHelpOverlay& o) { o.addHelpArea ({ 0, 0, 10, 10 }, "help", 0); });
    EXPECT_EQ (help.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (help.helpAreas.size(), 1);
    EXPECT_FALSE (tooltips.isEnabled());
    // The request is queued, so the layer is still there after this call and goes while messages
    // are pumped.
    help.sendChangeMessage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host->getHelpOverlay() == nullptr; }, 15000));
    EXPECT_TRUE (tooltips.isEnabled());
    EXPECT_NE (host->getDialog(), nullptr); // only the sender closes
}

TEST_F (OverlayTest, TheCloseGlyphIsIgnoredWhileAnAnimationRuns)
{
    auto& banner = host->showInfoBanner (juce::Colours::orange, "Latency changed", {}, 0, false);
    const juce::Component::SafePointer<InfoBanner> safe (&banner);
    // Reaches the button through the safe pointer, which must not be null yet: the first click has
    // to leave the banner alive for the second one to work.
    const auto click = [&]
    {
        // Through the button's own mouse handlers, as the desktop delivers a click.
        juce::Component& b = safe->closeButton;
        b.mouseDown (mouseEvent (b, { 5.0f, 5.0f }, leftButton()));
        b.mouseUp (mouseEvent (b, { 5.0f, 5.0f }, {}));
    };

    juce::Component moving;
    editor.addAndMakeVisible (moving);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The animation runs for 5 seconds, far longer than the 50 ms pumped after the click, so it is
    // still active when the banner is checked.
    animator.animateComponent (&moving, { 50, 50, 10, 10 }, 1.0f, 5000, false, 1.0, 1.0);
    ASSERT_TRUE (animator.isAnimating());
    click();
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (50);
    EXPECT_NE (safe.getComponent(), nullptr);

    // Ends the animation at once, without moving the component to its final place. The same click
    // must now close the banner, which shows that only the animation held it back.
    animator.cancelAllAnimations (false);
    click();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safe.getComponent() == nullptr; }, 15000));
}

TEST_F (OverlayTest, ResultsReachTheEditorsActionHandling)
{
    // Stands in for the editor and counts what the messages lead to. It reports no particular
    // dialog as shown, so a message that needs the settings dialog must have no effect.
    struct Target : ActionTarget
    {
        bool isDialogShown (ActionDialog kind) const override { return kind == ActionDialog::any; }
        SettingsChoices getSettingsChoices() const override { return {}; }
        juce::String getDialogPresetName() const override { return {}; }
        void setUIScale (float) override { ++scales; }
        void setFrameRate (int) override {}
        void requestMouseSettings() override {}
        void startUpdateCheck() override { ++updateChecks; }
        void openUrl (const juce::URL& url) override { opened.add (url.toString (true)); }
        void showWriteFailure (const juce::String&, const juce::String&) override {}
        int scales = 0, updateChecks = 0;
        juce::StringArray opened;
    } target;
    TestProcessor processor;
    host = std::make_unique<OverlayHost> (editor, [&] (const juce::String& m) { handleActionMessage (m, target, processor); });

    auto& banner = host->showInfoBanner (juce::Colours::orange, "A new version is available", ActionNames::downloadUpdate, 0, false);
    banner.mouseUp (mouseEvent (banner, { 40.0f, 10.0f }));
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (50); // before the next banner replaces this one and its queued result
    // The object before the dot is evaluated before the arguments (C++17), so getCurrentOverlay
    // already returns the new banner here.
    host->showInfoBanner (juce::Colours::orange, "Check again?", ActionNames::checkForUpdate, 0, false).mouseUp (
        mouseEvent (*host->getCurrentOverlay(), { 40.0f, 10.0f }));
    // The banner serves only as the sender. The name decides what happens, and with no settings
    // dialog reported the scale must not be set, so scales stays 0.
    host->getCurrentOverlay()->sendActionMessage (ActionNames::changeScale); // no settings dialog shown
    pumpMessagesQueuedSoFar();
    pumpMessagesFor (50);
    EXPECT_EQ (target.opened, juce::StringArray (kProductPageUrl));
    EXPECT_EQ (target.updateChecks, 1);
    EXPECT_EQ (target.scales, 0);
}
} // namespace vantrel::test
