/*
 * Builds the settings window: tabs down the left, one page of controls at a time on the right, and
 * the work behind each control. The editor pushes its state in with setCurrentValues() and can
 * read the controls back with getChoices(). In between, a click or drag either sends an action
 * message that carries only a name, or is dealt with here, as with the frame rate, the two AAX
 * flags, the links and the local data package. Questions and file choosers answer later through
 * callbacks, so those check first that the window still exists. On opening, the window also tests
 * that the configuration folder can be written.
 */
#include "gui/overlays/SettingsOverlay.h"

#include "framework/processor/Platform.h"
#include "framework/processor/StateManager.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "gui/framework/ActionMessages.h"
#include "gui/overlays/DesktopServices.h"
#include "gui/overlays/OverlayText.h"
#include "gui/overlays/SettingsTexts.h"
#include "gui/skins/IconGlyph.h"
#include "resources/EmbeddedTypefaces.h"

#include <utility>

#include <sys/stat.h>

namespace vantrel
{
// Shared by every settings window in the process, so a new window opens on the page shown last.
// showPage() is the only function here that writes it, after checking the index, but another
// wrapper type may still lack the page it holds.
int SettingsOverlay::lastPage = 0;
// The order must follow the Page enum below, because the same index picks the tab, its name and
// its page. Adding a page means changing both lists and the literal 8 in the loops and in
// hasPage().
const std::array<const char*, 8> SettingsOverlay::settingsPageNames { "Sliders",    "Graphics", "Processing",
                                                                      "AAX Config", "Local Data", "Updates",
                                                                      "Help",       "About" };

namespace
{
// The values are used directly as indices into pages, pageTabs and settingsPageNames, so they must
// start at 0 and have no gaps.
enum Page
{
    slidersPage,
    graphicsPage,
    processingPage,
    aaxPage,
    localDataPage,
    updatesPage,
    helpPage,
    aboutPage
};

const juce::String kProduct (kProductName);

// The owner's write permission on the folder and everything in it, and no one else's: JUCE's
// setReadOnly (false) would make them writable by every account. Links inside are neither changed
// nor followed (the folder itself may be one).
void allowOwnerToWrite (const juce::File& f, int depth = 0)
{
    const auto path = f.getFullPathName();
    struct stat info;
    // The top folder is examined with stat(), which follows a link, so a configuration folder that
    // is itself a link gets its target changed. Everything below uses lstat(), which reports the
    // link itself, and the next test then leaves it alone. An entry that cannot be examined is
    // skipped without stopping the rest.
    const int found = depth == 0 ? ::stat (path.toRawUTF8(), &info) : ::lstat (path.toRawUTF8(), &info);
    if (found != 0 || S_ISLNK (info.st_mode))
        return;
    ::chmod (path.toRawUTF8(), (info.st_mode & 07777) | S_IWUSR);
    // The search is not recursive, because the function does its own descent and must test each
    // entry for links. The mode change adds only the owner's write bit: 0555 becomes 0755 and 0444
    // becomes 0644. Depth 64 is the limit: a folder at that depth is still changed, but its
    // contents are not. A failed chmod is not reported here; the caller finds out by running
    // writeTest() again.
    if (S_ISDIR (info.st_mode) && depth < 64)
        for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            allowOwnerToWrite (child, depth + 1);
}

// Tries a real write instead of reading permission bits, so read-only volumes and access lists
// count too. It has a side effect: when the folder does not exist yet and can be made, it exists
// afterwards.
bool writeTest (const juce::File& folder)
{
    const auto probe = folder.getChildFile (".tmp");
    // create() makes a missing folder too.
    if (! probe.create() || ! folder.isDirectory())
        return false;
    probe.deleteFile();
    return true;
}

// The maker's logo: a simple mark of our own.
juce::Path makeLogoShape()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
    juce::Path v;
    v.startNewSubPath (22.0f, 25.0f);
    v.lineTo (50.0f, 80.0f);
    v.lineTo (78.0f, 25.0f);
    juce::Path stroke;
    juce::PathStrokeType (12.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square).createStrokedPath (stroke, v);
    p.addPath (stroke);
    // Switches to even-odd filling. The V lies on the disc, so its area is covered twice and stays
    // empty: the mark is a disc with a V cut out of it, and one fill colour is enough to draw it.
    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace

// Tests the folder and, if it can't be written, explains or offers a repair. Only the `asking`
// result means that `answered` may be called later; the other two are final when returned, and the
// callback is then not used. The later answer is either madeWritable or notWritable.
FolderCheck checkConfigurationFolder (const juce::File& folder, juce::Component* window,
                                      std::function<void (FolderCheck)> answered)
{
    auto& desktop = desktopServices();
    if (writeTest (folder))
        return FolderCheck::writable;

    const auto path = folder.getFullPathName();
    // A folder of another owner is handled before the question, since an ordinary account can't
    // change the mode of files it does not own. A folder that does not exist, because writeTest()
    // could not make it, has no owner to name and goes on to the question.
    if (folder.exists() && ! desktop.folderOwnedByUser (folder))
    {
        // Changing the owner needs an administrator; this build only tells the user what to do.
        desktop.showMessage (kProduct, "Warning: The config directory is currently owned by '"
                                           + desktop.folderOwnerName (folder) + "'. To function properly, the owner "
                                           "should be '" + desktop.accountName() + "'. Please change the owner of "
                                           + path + ".",
                             juce::MessageBoxIconType::WarningIcon);
        return FolderCheck::ownedByOther;
    }

    // The question box returns before the user answers: everything the answer needs travels with it.
    const bool watchWindow = window != nullptr;
    desktop.askQuestion (kProduct, "The config directory is not writable: " + path
                                       + "\nAllow write access for your computer user?",
                         "Yes", "Cancel",
                         [folder, path, watchWindow, answered, alive = juce::Component::SafePointer<juce::Component> (window)] (bool yes) {
                             if (watchWindow && alive == nullptr)
                                 return;
                             // Starts as a failure and improves only when a second write test
                             // passes. "Cancel", a folder that does not exist and a mode change
                             // without effect therefore all end in the same message below.
                             auto outcome = FolderCheck::notWritable;
                             if (yes && folder.isDirectory())
                             {
                                 allowOwnerToWrite (folder);
                                 if (writeTest (folder))
                                     outcome = FolderCheck::madeWritable;
                             }
                             if (outcome == FolderCheck::notWritable)
                             {
                                 auto& d = desktopServices();
                                 d.showMessage (kProduct, "Can't get write access to config directory: " + path + "\n"
                                                              + "Please verify the access rights for your computer user.",
                                                juce::MessageBoxIconType::WarningIcon);
                                 // Opens the folder so the user can correct the rights by hand;
                                 // there is nothing to reveal if it was never created.
                                 if (folder.isDirectory())
                                     d.revealFolder (folder);
                             }
                             if (answered)
                                 answered (outcome);
                         });
    return FolderCheck::asking;
}

SettingsOverlay::SettingsOverlay (const juce::String& t, int wrapper, StateManager* sm, SettingsHost* h)
    : host (h), wrapperType (wrapper), stateManager (sm)
{
    title = t;
    // Sliders
    setUpLabel (continuousDragLabel, slidersPage, "Continuous Drag", buttonLook);
    // The setUp calls also place each control on its page, which the radio groups depend on: JUCE
    // looks for the other members of a group among the siblings in the same parent.
    setUpButton (velocityModeToggle, slidersPage, overlayLook, "Velocity: Control movement depends on mouse speed.");
    setUpButton (linearModeToggle, slidersPage, overlayLook, "Linear: Control movement proportional to mouse movement.");
    velocityModeToggle.setRadioGroupId (1);
    linearModeToggle.setRadioGroupId (1);
    setUpLabel (dragSensitivityLabel, slidersPage, "Drag Sensitivity", buttonLook);
    setUpBar (dragSensitivitySlider, slidersPage, 1.0, 200.0, 100.0, "%");
    dragSensitivitySlider.setTooltip ("Linear mode mouse sensivity.");
    setUpLabel (mouseConfigurationLabel, slidersPage, "Mouse Configuration", buttonLook);
    setUpButton (invertMouseButtonsToggle, slidersPage, checkboxLook);
    setUpButton (mouseButtonsPicture, slidersPage, overlayLook);
    // Makes a click flip the picture's state before buttonClicked() runs, which reads that state
    // to set the checkbox that mirrors it.
    mouseButtonsPicture.setClickingTogglesState (true);
    // Graphics
    setUpLabel (uiScaleLabel, graphicsPage, "User Interface Scale", buttonLook);
    for (auto* b : { &scale100Toggle, &scale125Toggle, &scale150Toggle })
    {
        setUpButton (*b, graphicsPage, overlayLook);
        b->setRadioGroupId (22);
    }
    setUpLabel (framerateLabel, graphicsPage, "Framerate", buttonLook);
    setUpBar (framerateSlider, graphicsPage, 1.0, 100.0, 25.0, " FPS");
    juce::String fps;
    // The stored rate is forced into the bar's range of 1 to 100: "60" gives 60, "250" gives 100,
    // and "0" or a negative number gives 1. With no stored value the bar is left as setUpBar()
    // made it. No notification is sent, since sliderValueChanged() would write the value straight
    // back to the configuration.
    if (stateManager != nullptr && stateManager->getConfigValue ("refreshRate", "fps", {}, fps))
    {
        const auto n = parseLeadingInteger (fps.trimStart());
        framerateSlider.setValue (n <= 0 ? 1.0 : (double) juce::jmin<juce::int64> (n, 100), juce::dontSendNotification);
    }
    // Processing
    setUpLabel (processingLabel, processingPage, "Processing", buttonLook);
    setUpText (processingInfoText, processingPage, {});
    setUpButton (highestQualityToggle, processingPage, checkboxLook);
    // AAX Config
    setUpLabel (aaxConfigurationLabel, aaxPage, "AAX Configuration", buttonLook);
    setUpText (aaxIntroText, aaxPage,
               "These settings are meant to troubleshoot AAX specific issues. Use only if advised to do so.");
    setUpText (oldStepModeText, aaxPage,
               "Enable compatibility with automations created by early AAX versions of this plugin.");
    setUpButton (oldStepModeToggle, aaxPage, checkboxLook);
    setUpText (legacyPluginIdText, aaxPage,
               "Fix an AAX Plugin ID issue preventing Protools from identifying " + kProduct + " on recall.");
    setUpButton (legacyPluginIdToggle, aaxPage, checkboxLook);
    // Local Data
    setUpLabel (localDataLabel, localDataPage, "Local Data Management", buttonLook);
    setUpText (localDataText, localDataPage,
               "Your preferences and presets are saved on this computer as configuration files. The local data "
               "manager lets you browse, export and import this data.\n\nImportant: These operations affect *all* "
               "ZEL plugins, not just " + kProduct,
               false);
    setUpButton (deleteLocalDataButton, localDataPage, ownSymbolLook,
                 "Deletes the local data of all Vantrel plug-ins: preferences, user presets, everything.");
    deleteLocalDataButton.setButtonText (iconGlyphText (0xF1F8));
    setUpButton (viewLocalDataButton, localDataPage, ownSymbolLook, "View the local data directory in Finder/Explorer.");
    viewLocalDataButton.setButtonText (iconGlyphText (0xF07C));
    setUpLabel (exportLabel, localDataPage, "Local Data Export", buttonLook);
    setUpText (exportText, localDataPage,
               "Creates a zip file with your local data of all Vantrel products: preferences and presets.", false);
    setUpButton (exportButton, localDataPage, checkboxLook);
    setUpLabel (importLabel, localDataPage, "Local Data Import", buttonLook);
    setUpText (importText, localDataPage,
               "Imports a zipped local data package. This operation overwrites any previously present local data.",
               false);
    setUpButton (importButton, localDataPage, checkboxLook);
    // Updates
    setUpLabel (productUpdatesLabel, updatesPage, "Product Updates", buttonLook);
    setUpText (updateStatusText, updatesPage, {}, false);
    setUpButton (checkForUpdatesButton, updatesPage, checkboxLook);
    setUpButton (downloadUpdateButton, updatesPage, checkboxLook);
    setUpLabel (automaticLookupsLabel, updatesPage, "Automatic Lookups", buttonLook);
    setUpButton (automaticLookupsToggle, updatesPage, checkboxLook);
    // Help
    setUpLabel (documentationLabel, helpPage, "Documentation and Support", buttonLook);
    for (auto* b : { &userManualButton, &videoTutorialButton, &reportBugButton, &supportButton })
        setUpButton (*b, helpPage, checkboxLook);
    // About
    logoButton.setShape (makeLogoShape(), true, true, false);
    pages[aboutPage].addAndMakeVisible (logoButton);
    setUpLabel (productNameLabel, aboutPage, kProduct, bigLabelLook);
    setUpButton (websiteButton, aboutPage, ownSymbolLook, "Vantrel website");
    websiteButton.setButtonText (iconGlyphText (0xF0AC));
    setUpButton (facebookButton, aboutPage, ownSymbolLook, "Vantrel Facebook page");
    facebookButton.setButtonText (iconGlyphText (0xF09A));
    setUpButton (twitterButton, aboutPage, ownSymbolLook, "Vantrel @ Twitter");
    twitterButton.setButtonText (iconGlyphText (0xF099));
    setUpText (aboutText, aboutPage, {});

    // The tabs are children of the window itself and not of a page, so they stay in view when the
    // pages are swapped. That is why they are set up here and not through setUpButton().
    for (size_t i = 0; i < pageTabs.size(); ++i)
    {
        auto& tab = pageTabs[i];
        tab.setLookAndFeel (&buttonLook);
        tab.setButtonText (settingsPageNames[i]);
        tab.setRepaintsOnMouseActivity (true);
        tab.addListener (this);
        addAndMakeVisible (tab);
    }
    pageTabs[0].setToggleState (true, juce::dontSendNotification);
    // Added after the tabs so that it is drawn on top of the "Updates" tab, and added hidden so
    // that it shows only if refreshMarker() finds an update.
    addChildComponent (updateMarker);
    refreshMarker();
    addAndMakeVisible (pageArea);

    // The size is set once all controls have their text and parents, because it leads to
    // resized(), which applies the fonts to the text already present and places every page.
    setSize (dialogLength (460.5f, scale), dialogLength (360.5f, scale));
    showPage (lastPage);
    // The result is not needed: the function tells the user about a problem itself. Passing `this`
    // ties a pending question to the window, so an answer given after it closes changes nothing.
    checkConfigurationFolder (localFolders.data, this);
}

// Detaches the controls from this listener and from the look objects, which JUCE expects to be
// unused when they are destroyed. The walk goes over `pages` and not pageArea, because pageArea
// holds only the page in view. The two sliders are done by name, as the cast in the loop picks out
// buttons only.
SettingsOverlay::~SettingsOverlay()
{
    for (auto& tab : pageTabs)
    {
        tab.removeListener (this);
        tab.setLookAndFeel (nullptr);
    }
    dragSensitivitySlider.removeListener (this);
    framerateSlider.removeListener (this);
    for (auto& page : pages)
        for (auto* c : page.getChildren())
        {
            if (auto* b = dynamic_cast<juce::Button*> (c))
                b->removeListener (this);
            c->setLookAndFeel (nullptr);
        }
}

void SettingsOverlay::setUpLabel (juce::Label& l, int page, const juce::String& text, juce::LookAndFeel& look)
{
    l.setText (text, juce::dontSendNotification);
    l.setBorderSize ({ 0, 0, 0, 0 });
    l.setLookAndFeel (&look);
    pages[(size_t) page].addAndMakeVisible (l);
}

void SettingsOverlay::setUpButton (juce::Button& b, int page, juce::LookAndFeel& look, const juce::String& tooltip)
{
    b.setLookAndFeel (&look);
    b.addListener (this);
    if (tooltip.isNotEmpty())
        b.setTooltip (tooltip);
    pages[(size_t) page].addAndMakeVisible (b);
}

// Makes a read-only text block without caret, border or indent, so its text lines up with the
// labels. The font is not set here: resized() does that for the boxes listed in textBoxes().
void SettingsOverlay::setUpText (juce::TextEditor& t, int page, const juce::String& text, bool scrollBars)
{
    t.setMultiLine (true, true);
    t.setReadOnly (true);
    t.setCaretVisible (false);
    t.setBorder ({ 0, 0, 0, 0 });
    t.setIndents (0, 0);
    t.setScrollbarsShown (scrollBars);
    t.setLookAndFeel (&textLook);
    t.setText (text, false);
    pages[(size_t) page].addAndMakeVisible (t);
}

// Makes a bar that moves in whole steps, which lets its value be stored as an integer without
// loss. The listener is added after the range is set, so the set-up itself can't cause a message
// or a configuration write.
void SettingsOverlay::setUpBar (juce::Slider& s, int page, double low, double high, double doubleClick,
                                const juce::String& suffix)
{
    s.setSliderStyle (juce::Slider::LinearBarVertical);
    s.setRange (low, high, 1.0);
    s.setDoubleClickReturnValue (true, doubleClick);
    s.setTextValueSuffix (suffix);
    s.setColour (juce::Label::outlineColourId, juce::Colour (0xff444444u));
    s.setLookAndFeel (&overlayLook);
    s.addListener (this);
    pages[(size_t) page].addAndMakeVisible (s);
}

// Lists the boxes whose font follows the scale. A new text box must be added here, or resized()
// will leave it at its default font. The three AAX texts join only for wrapper type 6, the one for
// which hasPage() allows their page.
juce::Array<juce::TextEditor*> SettingsOverlay::textBoxes()
{
    juce::Array<juce::TextEditor*> boxes { &processingInfoText, &localDataText, &exportText, &importText,
                                           &updateStatusText, &aboutText };
    if (wrapperType == 6)
        boxes.addArray (juce::Array<juce::TextEditor*> { &aaxIntroText, &oldStepModeText, &legacyPluginIdText });
    return boxes;
}

// The base class goes first, and an unusable scale then stops before the looks or the size are
// touched. The looks get their scale before setSize(), so that they are up to date when the new
// size leads to layout and painting.
void SettingsOverlay::setScale (float s)
{
    WindowOverlay::setScale (s);
    if (! isUsableScale (s))
        return;
    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*> {
             &overlayLook, &buttonLook, &bigLabelLook, &symbolLook, &checkboxLook, &ownSymbolLook })
        look->scale = scale;
    setSize (dialogLength (460.5f, scale), dialogLength (360.5f, scale));
}

void SettingsOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
}

void SettingsOverlay::resized()
{
    WindowOverlay::resized();
    const float s = scale;
    auto L = [s] (float base) { return dialogLength (base, s); };

    // Tabs; outside AAX hosts the AAX page has no tab place.
    int y = L (15.5f);
    // Remembers where the "Updates" tab ends up, because the marker is placed relative to it. With
    // the AAX tab it is the sixth, at 15.5 + 5 * 23.5 = 133 base units; without that tab the ones
    // below move up and it sits at 109.5. Both figures are before scaling and conversion to whole
    // pixels.
    int updatesY = y;
    for (int i = 0; i < 8; ++i)
    {
        if (! hasPage (i))
        {
            pageTabs[(size_t) i].setVisible (false);
            pageTabs[(size_t) i].setBounds ({});
            continue;
        }
        pageTabs[(size_t) i].setBounds (L (15.5f), y, L (100.5f), L (22.5f));
        if (i == updatesPage)
            updatesY = y;
        y += L (23.5f);
    }
    updateMarker.setBounds (L (66.5f), updatesY + L (6.5f), L (10.5f), L (10.5f));
    // In base units the area is 460.5 - 135.5 = 325 wide and starts at 120.5, which leaves 15 free
    // on the right. Its height of 340 from 15.5 leaves 5 at the bottom.
    pageArea.setBounds (L (120.5f), L (15.5f), getWidth() - L (135.5f), getHeight() - L (20.5f));
    const int W = pageArea.getWidth(), H = pageArea.getHeight();
    // Pages out of view are sized too, since showPage() only swaps them in and does no layout of
    // its own.
    for (auto& page : pages)
        page.setBounds (0, 0, W, H);

    dragSensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, L (50.5f), L (18.5f));
    for (auto* t : textBoxes())
    {
        // Both calls are needed: setFont() covers text set later, such as a new update status, and
        // applyFontToAllText() changes what is already in the box.
        t->setFont (makeEmbeddedFontRegular (14.0f * s));
        t->applyFontToAllText (makeEmbeddedFontRegular (14.0f * s));
    }
    aboutText.setBorder ({ L (2.5f), L (2.5f), L (2.5f), L (2.5f) });
    aboutText.setScrollBarThickness (L (8.5f));
    overlayLook.scale = s;

    // R is the distance from one row to the next, T the shorter step from a heading to what
    // belongs to it, and h22 the usual control height. Each is converted to pixels once and then
    // multiplied, so rows keep equal distances at every scale.
    const int R = L (34.5f), T = L (24.5f), h22 = L (22.5f);
    // Sliders
    continuousDragLabel.setBounds (0, 0, W, h22);
    velocityModeToggle.setBounds (0, R, L (110.5f), h22);
    linearModeToggle.setBounds (velocityModeToggle.getRight(), R, L (64.5f), h22);
    dragSensitivityLabel.setBounds (0, 2 * R, W, h22);
    dragSensitivitySlider.setBounds (0, 3 * R, L (60.5f), L (18.5f));
    mouseConfigurationLabel.setBounds (0, 4 * R, W, h22);
    invertMouseButtonsToggle.setBounds (0, 5 * R, W, h22);
    mouseButtonsPicture.setBounds (0, 6 * R, W / 2 + L (30.5f), L (56.5f));
    // Graphics
    const int s28 = L (28.5f);
    uiScaleLabel.setBounds (0, 0, W, h22);
    scale100Toggle.setBounds (0, R, W, h22);
    scale125Toggle.setBounds (0, R + s28, W, h22);
    scale150Toggle.setBounds (0, R + s28 + s28, W, h22);
    // The frame rate group starts one row and an extra gap below the last scale choice: 34.5 +
    // 28.5 + 28.5 + 34.5 + 10.5 = 136.5 base units, with its bar one row further down at 171.
    framerateLabel.setBounds (0, R + s28 + s28 + R + L (10.5f), W, h22);
    framerateSlider.setBounds (0, R + s28 + s28 + R + L (10.5f) + R, L (60.5f), h22);
    // Processing
    processingLabel.setBounds (0, 0, W, h22);
    processingInfoText.setBounds (0, R, W, L (45.5f));
    highestQualityToggle.setBounds (0, R + L (55.5f), W, h22);
    // AAX Config
    if (hasPage (aaxPage))
    {
        aaxConfigurationLabel.setBounds (0, 0, W, h22);
        aaxIntroText.setBounds (0, R, W, L (35.5f));
        oldStepModeText.setBounds (0, 2 * R + T, W, L (35.5f));
        oldStepModeToggle.setBounds (0, 3 * R + T, W, h22);
        legacyPluginIdText.setBounds (0, 4 * R + T, W, L (35.5f));
        legacyPluginIdToggle.setBounds (0, 5 * R + T, W, h22);
    }
    // Local Data
    const int w26 = L (26.5f);
    localDataLabel.setBounds (0, 0, W, h22);
    deleteLocalDataButton.setBounds (W - L (56.5f), 0, w26, h22);
    viewLocalDataButton.setBounds (W - L (28.5f), 0, w26, h22);
    localDataText.setBounds (0, R, W, L (85.5f));
    // The export block starts at E = 34.5 + 98.5 = 133 base units, below the introduction, which
    // ends at 120. Its button is at X = 133 + 24.5 + 35.5 = 193. The import block repeats the
    // pattern from X + R, so its button ends at about 310 of the 340 available. Changing one
    // height means checking the rest of the chain.
    const int E = R + L (98.5f);
    exportLabel.setBounds (0, E, L (240.5f), h22);
    exportText.setBounds (0, E + T, W, L (30.5f));
    const int X = E + T + L (35.5f);
    exportButton.setBounds (0, X, W, h22);
    importLabel.setBounds (0, X + R, W, h22);
    importText.setBounds (0, X + R + T, W, L (30.5f));
    importButton.setBounds (0, X + R + T + L (35.5f), W, h22);
    // Updates
    productUpdatesLabel.setBounds (0, 0, W, h22);
    updateStatusText.setBounds (0, R, W, L (35.5f));
    const int U = R + L (45.5f);
    checkForUpdatesButton.setBounds (0, U, W, h22);
    downloadUpdateButton.setBounds (0, U + T, W, h22);
    automaticLookupsLabel.setBounds (0, U + T + R, W, h22);
    automaticLookupsToggle.setBounds (0, U + T + R + T, W, h22);
    // Help
    documentationLabel.setBounds (0, 0, W, h22);
    userManualButton.setBounds (0, R, W, h22);
    videoTutorialButton.setBounds (0, R + T, W, h22);
    reportBugButton.setBounds (0, 2 * R + T, W, h22);
    supportButton.setBounds (0, 2 * R + 2 * T, W, h22);
    // About
    logoButton.setBounds (0, 0, w26, L (25.5f));
    productNameLabel.setBounds (L (32.5f), 1, W - L (84.5f), h22);
    websiteButton.setBounds (W - L (84.5f), 0, w26, h22);
    facebookButton.setBounds (W - L (56.5f), 0, w26, h22);
    twitterButton.setBounds (W - L (28.5f), 0, w26, h22);
    const int A = L (10.5f) + T;
    aboutText.setBounds (0, A, W, H - A + 5);
}

// The one test for whether a page may be shown, used by the tab layout and by showPage(). It also
// refuses negative and too large numbers, so an index that passes can be used on the arrays
// directly.
bool SettingsOverlay::hasPage (int index) const noexcept
{
    return index >= 0 && index < 8 && (index != aaxPage || wrapperType == 6);
}

void SettingsOverlay::showPage (int index)
{
    // A page this host lacks has no tab and no controls: the last page shown (or the first) stands
    // in, and it is never remembered for the next window.
    if (! hasPage (index))
        index = hasPage (lastPage) ? lastPage : slidersPage;
    // The tabs form no radio group, so each is set by hand. Without dontSendNotification the
    // change would come back through buttonClicked() and call showPage() again.
    for (int i = 0; i < 8; ++i)
        pageTabs[(size_t) i].setToggleState (i == index, juce::dontSendNotification);
    // Only detaches the old page; nothing is deleted. Its controls keep their values, and
    // getChoices() can read them whichever page is in view.
    pageArea.removeAllChildren();
    pageArea.addAndMakeVisible (pages[(size_t) index]);
    lastPage = index;
}

// The host is asked to refresh before it is asked for the result, so the marker reflects the
// newest state it has. Without a host the marker stays hidden.
void SettingsOverlay::refreshMarker()
{
    if (host != nullptr)
        host->refreshUpdateState();
    updateMarker.setVisible (host != nullptr && host->isUpdateAvailable());
}

// Success and failure of a lookup are treated alike: the marker is worked out again from the host,
// and the received text is not read here. The status line is left to setUpdateStatus().
void SettingsOverlay::urlTextReceived (AsyncUrl*, const juce::String&)
{
    refreshMarker();
}

void SettingsOverlay::urlFailed (AsyncUrl*, const juce::String&)
{
    refreshMarker();
}

// Fills the controls from the editor's state. Every change is silent, because a notification would
// come back as an action message or a configuration write for a value that was only being
// displayed.
void SettingsOverlay::setCurrentValues (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate,
                                        int latency, float uiScale, double rate, bool alwaysHighestQuality)
{
    // Any other mode leaves both toggles as they were.
    if (sliderMode == 0 || sliderMode == 1)
    {
        velocityModeToggle.setToggleState (sliderMode == 0, juce::dontSendNotification);
        linearModeToggle.setToggleState (sliderMode == 1, juce::dontSendNotification);
    }
    // The exact comparison works because 1, 1.25 and 1.5 have exact float values. A scale in
    // between, such as 1.1, leaves all three choices off.
    scale100Toggle.setToggleState (uiScale == 1.0f, juce::dontSendNotification);
    scale125Toggle.setToggleState (uiScale == 1.25f, juce::dontSendNotification);
    scale150Toggle.setToggleState (uiScale == 1.5f, juce::dontSendNotification);
    // The picture and the checkbox show one setting from opposite sides: mode 0 turns the picture
    // on and the checkbox off, and any other mode does the reverse. buttonClicked() keeps the pair
    // opposite afterwards.
    mouseButtonsPicture.setToggleState (incrementMode == 0, juce::dontSendNotification);
    invertMouseButtonsToggle.setToggleState (incrementMode != 0, juce::dontSendNotification);
    dragSensitivitySlider.setValue (mouseSensitivity, juce::dontSendNotification);
    automaticLookupsToggle.setToggleState (checkForUpdate, juce::dontSendNotification);
    highestQualityToggle.setToggleState (alwaysHighestQuality, juce::dontSendNotification);
    latencySamples = latency;
    sampleRate = rate;

    // The two AAX flags are read from the configuration and not passed in. A flag counts as on
    // only when its stored text is exactly "1"; no state manager, no entry or any other text means
    // off.
    auto configIsOne = [this] (const char* key) {
        juce::String v;
        return stateManager != nullptr && stateManager->getConfigValue ("on_load", key, {}, v) && v == "1";
    };
    oldStepModeToggle.setToggleState (configIsOne ("AAX_stepped_force_old_behavior"), juce::dontSendNotification);
    legacyPluginIdToggle.setToggleState (configIsOne ("AAX_useLegacyPluginID"), juce::dontSendNotification);

    aboutText.setText (makeAboutText (wrapperType), false);
    processingInfoText.setText (makeProcessingText (latencySamples, sampleRate), false);
    setUpdateStatus ({});
    refreshMarker();
}

// Shows the last check or, when errorText is given, lets describeUpdateStatus() take the error
// into account. Version and time stay empty when nothing is stored.
void SettingsOverlay::setUpdateStatus (const juce::String& errorText)
{
    juce::String version, time;
    if (stateManager != nullptr)
    {
        stateManager->getConfigValue ("last_update_check", "version", {}, version);
        stateManager->getConfigValue ("last_update_check", "time", {}, time);
    }
    const bool available = host != nullptr && host->isUpdateAvailable();
    const auto status = describeUpdateStatus (errorText, version, time, available, juce::Time::currentTimeMillis());
    // Some states say nothing about the buttons; these then keep their current enabling.
    if (status.changesButtons)
    {
        checkForUpdatesButton.setEnabled (status.checkEnabled);
        downloadUpdateButton.setEnabled (status.downloadEnabled);
    }
    updateStatusText.setText (status.text, false);
}

// A snapshot of the controls for whoever receives an action message. The 100% scale has no field
// of its own: it is what remains when scale125 and scale150 are both false. In the same way,
// sliderMode1 being false stands for velocity mode.
SettingsChoices SettingsOverlay::getChoices() const
{
    SettingsChoices c;
    c.scale125 = scale125Toggle.getToggleState();
    c.scale150 = scale150Toggle.getToggleState();
    c.frameRate = framerateSlider.getValue();
    c.sliderMode1 = linearModeToggle.getToggleState();
    c.incrementMode0 = mouseButtonsPicture.getToggleState();
    c.mouseSensitivity = dragSensitivitySlider.getValue();
    c.checkForUpdate = automaticLookupsToggle.getToggleState();
    c.highestQuality = highestQualityToggle.getToggleState();
    return c;
}

void SettingsOverlay::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &dragSensitivitySlider)
        sendActionMessage (ActionNames::changeMouseSensitivity);
    else if (slider == &framerateSlider)
    {
        juce::String whyNot;
        // The frame rate is stored here, while the mouse sensitivity is only reported. Without a
        // state manager the result counts as unchanged, so no error appears.
        const auto r = stateManager != nullptr ? stateManager->setConfigValue (
                           "refreshRate", "fps", juce::String ((int) framerateSlider.getValue()), &whyNot)
                                               : ConfigWriteResult::unchanged;
        // Dragging the bar can cause many writes, so a failure is shown once per window and not
        // for every step. The action message below is sent either way, so the new rate is
        // announced even when it could not be saved.
        if ((r == ConfigWriteResult::writeFailed || r == ConfigWriteResult::notLoaded) && ! frameRateFailureShown)
        {
            frameRateFailureShown = true;
            desktopServices().showMessage (kSettingNotSavedTitle,
                                           describeWriteFailure ("The setting \"Frame rate\"", "saved", whyNot),
                                           juce::MessageBoxIconType::WarningIcon);
        }
        sendActionMessage (ActionNames::changeFrameRate);
    }
}

void SettingsOverlay::openLink (const juce::String& url)
{
    desktopServices().openUrl (juce::URL (url));
}

// Toggles have already changed state when this runs, so the branches read the new value. The tabs
// are tried first and return at once.
void SettingsOverlay::buttonClicked (juce::Button* b)
{
    for (int i = 0; i < 8; ++i)
        if (b == &pageTabs[(size_t) i])
            return showPage (i);

    if (b == &linearModeToggle || b == &velocityModeToggle)
    {
        // The radio partner that turns off reports too; one message per change.
        if (b->getToggleState())
            sendActionMessage (ActionNames::changeSliderMode);
        repaint();
    }
    else if (b == &mouseButtonsPicture)
    {
        // Set without a notification, because otherwise the checkbox would report its own change
        // and its branch would set the picture in turn, sending a second message for one click.
        invertMouseButtonsToggle.setToggleState (! mouseButtonsPicture.getToggleState(), juce::dontSendNotification);
        sendActionMessage (ActionNames::changeSliderIncrementMode);
        repaint();
    }
    else if (b == &invertMouseButtonsToggle)
    {
        mouseButtonsPicture.setToggleState (! invertMouseButtonsToggle.getToggleState(), juce::dontSendNotification);
        sendActionMessage (ActionNames::changeSliderIncrementMode);
        repaint();
    }
    else if (b == &scale100Toggle || b == &scale125Toggle || b == &scale150Toggle)
    {
        if (b->getToggleState())
            sendActionMessage (ActionNames::changeScale);
    }
    else if (b == &highestQualityToggle)
        sendActionMessage (ActionNames::changeHighestQuality);
    else if (b == &automaticLookupsToggle)
    {
        sendActionMessage (ActionNames::changeCheckForUpdate);
        repaint();
    }
    else if (b == &checkForUpdatesButton)
    {
        // Written before the message goes out, so that a status set in answer to it is not
        // overwritten.
        updateStatusText.setText ("Searching...", false);
        sendActionMessage (ActionNames::checkForUpdate);
    }
    else if (b == &downloadUpdateButton || b == &websiteButton)
        openLink (SettingsLinks::productPage);
    else if (b == &oldStepModeToggle)
        setAaxSwitch (false, oldStepModeToggle.getToggleState());
    else if (b == &legacyPluginIdToggle)
        setAaxSwitch (true, legacyPluginIdToggle.getToggleState());
    else if (b == &importButton)
        importLocalData();
    else if (b == &exportButton)
        exportLocalData();
    else if (b == &deleteLocalDataButton)
        deleteLocalDataAsked();
    else if (b == &viewLocalDataButton)
    {
        if (localFolders.data.isDirectory())
            desktopServices().revealFolder (localFolders.data);
    }
    else if (b == &userManualButton)
        openLink (SettingsLinks::userManual);
    else if (b == &videoTutorialButton)
        openLink (SettingsLinks::videoTutorial);
    else if (b == &reportBugButton)
        openLink (SettingsLinks::reportBug);
    else if (b == &supportButton)
        desktopServices().openUrl (juce::URL::createWithoutParsing (
            juce::String ("mailto:") + SettingsLinks::supportAddress + "?subject=Technical%20support%20for%20"
            + juce::URL::addEscapeChars (kProduct, true)));
    else if (b == &facebookButton)
        openLink (SettingsLinks::facebook);
    else if (b == &twitterButton)
        openLink (SettingsLinks::twitter);
}

void SettingsOverlay::setAaxSwitch (bool legacyId, bool on)
{
    const juce::String value = on ? "1" : "0";
    // This text is used as it stands only when there is no state manager, since setConfigValue()
    // is then not called to give its own reason.
    juce::String whyNot = "there is no configuration to write to";
    const auto r = stateManager != nullptr ? stateManager->setConfigValue (
                       "on_load", legacyId ? "AAX_useLegacyPluginID" : "AAX_stepped_force_old_behavior", value, &whyNot)
                                           : ConfigWriteResult::notLoaded;
    // Unchanged counts as success: the file already holds the wanted value, so the user is told
    // that the flag is set.
    const bool stored = r == ConfigWriteResult::stored || r == ConfigWriteResult::unchanged;
    // The host rebuilds its cache for the new ID: only once the flag that asks for it is written.
    if (legacyId && stored)
    {
        const auto cache = desktopServices().hostPluginCacheFile();
        if (cache != juce::File() && cache.existsAsFile())
            cache.deleteFile();
    }
    auto& desktop = desktopServices();
    if (! stored)
    {
        desktop.showMessage ("Flag not updated",
                             describeWriteFailure (juce::String ("The setting \"")
                                                       + (legacyId ? "Force legacy plugin ID compatibility"
                                                                   : "Force old step mode")
                                                       + "\"",
                                                   "saved", whyNot),
                             juce::MessageBoxIconType::WarningIcon);
        return;
    }
    desktop.showMessage ("Flag updated",
                         juce::String (legacyId ? "Legacy Plugin ID support is now " : "Old step mode is now ")
                             + (on ? "active" : "inactive")
                             + (legacyId ? ". Please restart Pro Tools and reload the affected session."
                                         : ". Please reload the affected session."),
                         juce::MessageBoxIconType::NoIcon);
}

void rereadUserPresetsOfOpenInstances()
{
    // The package replaced the configuration file under every open instance: each reads its user
    // presets again, and its editor's preset box follows on its next tick.
    bool reloaded = false;
    // std::exchange returns the old value and sets the flag, so only the first instance reloads
    // the shared file, and it does so before any instance reads its presets. With three open
    // instances there is one reload followed by three preset loads; with none, nothing happens.
    forEachOpenInstance ([&reloaded] (VantrelAudioProcessor& p) {
        auto& states = p.getStateManager();
        if (! std::exchange (reloaded, true))
            states.reloadConfigFile(); // one store for the process
        states.loadUserPresetsFromFile();
    });
}

// The chooser returns before a file is picked, so the window may have closed by then. An empty
// file means the user cancelled. The open instances are updated only after a successful import and
// before the result is shown, while the message appears for success and failure alike.
void SettingsOverlay::importLocalData()
{
    juce::Component::SafePointer<SettingsOverlay> self (this);
    desktopServices().chooseFile (false, "Select local data package to be imported",
                                  juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.zip",
                                  [self] (const juce::File& chosen) {
                                      if (self == nullptr || chosen == juce::File())
                                          return;
                                      const auto r = importLocalDataPackage (chosen, self->localFolders);
                                      if (r.ok)
                                          rereadUserPresetsOfOpenInstances();
                                      desktopServices().showMessage (r.title, r.text, juce::MessageBoxIconType::NoIcon);
                                  });
}

void SettingsOverlay::exportLocalData()
{
    // Checked before the chooser opens, so the user is not asked to name a file when there is
    // nothing to put in it.
    if (! hasLocalData (localFolders))
    {
        desktopServices().showMessage ("Can't find local data", "Error: Invalid local data structure.",
                                       juce::MessageBoxIconType::NoIcon);
        return;
    }
    juce::Component::SafePointer<SettingsOverlay> self (this);
    desktopServices().chooseFile (true, "File to be exported",
                                  juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.zip",
                                  [self] (const juce::File& chosen) {
                                      if (self == nullptr || chosen == juce::File())
                                          return;
                                      const auto r = exportLocalDataPackage (chosen, self->localFolders);
                                      desktopServices().showMessage (r.title, r.text, juce::MessageBoxIconType::NoIcon);
                                  });
}

// Deletes only after two separate confirmations. The second question is asked from inside the
// first answer, and each step checks again that the window is still open, so closing it at any
// point before the last answer cancels the deletion. The folders are read from the window at that
// last moment.
void SettingsOverlay::deleteLocalDataAsked()
{
    juce::Component::SafePointer<SettingsOverlay> self (this);
    auto& desktop = desktopServices();
    const auto question = "All settings and presets of the Vantrel plug-ins stored for the user \""
                          + desktop.userFullName() + "\" will be deleted.\n\nDo you really want to proceed?";
    desktop.askQuestion ("Deletion of local data", question, "Yes", "Cancel", [self] (bool yes) {
        if (! yes || self == nullptr)
            return;
        desktopServices().askQuestion ("Confirm deletion of local data", "You are absolutely sure?", "Yes, totally!",
                                       "Cancel", [self] (bool sure) {
                                           if (! sure || self == nullptr)
                                               return;
                                           const auto r = deleteLocalData (self->localFolders);
                                           desktopServices().showMessage (r.title, r.text, juce::MessageBoxIconType::NoIcon);
                                       });
    });
}
} // namespace vantrel
