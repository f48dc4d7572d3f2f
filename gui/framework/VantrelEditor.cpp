/*
 * Runs the plugin's editor window: a toolbar for undo, presets, A/B states, help and settings,
 * plus the scale and mouse behaviour of the parameter sliders. Clicks, drags, keys and menu
 * results go to the state manager, and the processor is then told to take up the change. What
 * changes elsewhere is picked up by the periodic timerTick, which polls counters, flags and change
 * bits and brings widgets, tooltips and banners up to date. Dialogs, banners and help go through
 * the overlays member. Ticks start last in the constructor and stop first in the destructor,
 * because a tick reaches into most of the editor.
 */
#include "gui/framework/VantrelEditor.h"

#include "framework/processor/GlobalParamList.h"
#include "framework/processor/HostEnvironment.h"
#include "framework/processor/NumberText.h"
#include "framework/processor/ParamManager.h"

#include <new>

namespace vantrel
{
namespace
{
// Bits of a parameter's change mask, one for each kind of consumer, so that clearing one does not
// hide the change from another. The tick only tests kDspPendingBit and leaves it set; the range
// bit, and the refresh bits of the two mouse settings, it clears as it handles them.
constexpr std::uint32_t kDspPendingBit = 0x01;
constexpr std::uint32_t kControlRefreshBit = 0x02;
constexpr std::uint32_t kRangeChangedBit = 0x40000;
// 24 * 60 * 60 * 1000 milliseconds: the least time between two update banners, measured by the
// wall clock and shared through the configuration.
constexpr juce::int64 kPopupIntervalMs = 86400000;

int roundScaled (int k, float s)
{
    // Rounds halves upwards: 22 at scale 1.25 is 27.5 and gives 28, 11 at 1.5 is 16.5 and gives
    // 17. Each measure is rounded by itself, so a sum of scaled parts can differ by a pixel from
    // the scaled sum.
    return (int) std::floor ((float) k * s + 0.5f);
}

juce::String readConfig (StateManager& sm, const char* section, const char* key, bool* found = nullptr)
{
    // A missing key and a key stored with empty text both come back as an empty string; a caller
    // that must tell them apart passes found.
    juce::String value;
    const bool ok = sm.getConfigValue (section, key, {}, value);
    if (found != nullptr)
        *found = ok;
    return ok ? value : juce::String();
}

int globalInt (VantrelAudioProcessor& p, int index)
{
    // An index outside the list reads as 0, so a setting the list does not have counts as switched
    // off or as mode 0.
    auto& list = p.getGlobalSettings();
    if (index < 0 || index >= list.getNumParameters())
        return 0;
    return list.getParameter (index).getIntValue();
}

bool clearGlobalBit (VantrelAudioProcessor& p, int index, std::uint32_t bit)
{
    // The result tells the caller whether there was a change to handle, so asking also consumes
    // it: a second call for the same bit reports nothing until the setting changes again.
    auto& list = p.getGlobalSettings();
    if (index < 0 || index >= list.getNumParameters())
        return false;
    return list.getParameter (index).clearChangedBits (bit);
}
} // namespace

juce::String toolbarGlyph (juce::juce_wchar codePoint)
{
    return juce::String::charToString (codePoint);
}

float scaleFromText (const juce::String& text)
{
    // A decimal comma is accepted, so "1,25" gives 1.25. Text without a number reads as 0 and is
    // raised to 1.0, "3" is lowered to 1.5, and infinity or NaN falls back to 1.0, because a NaN
    // would pass through the limits.
    const auto v = text.replaceCharacter (',', '.').getFloatValue();
    return std::isfinite (v) ? juce::jlimit (1.0f, 1.5f, v) : 1.0f;
}

VantrelEditor::VantrelEditor (VantrelAudioProcessor* p)
    : juce::AudioProcessorEditor (p),
      vantrelProcessor (*p),
      updateCheck (p->getStateManager().getConfigurationStore(), VantrelAudioProcessor::kProductName, kBuiltInVersion),
      overlays (*this, [this] (const juce::String& m) { actionListenerCallback (m); })
{
    // p was already dereferenced by the initialisers above, so the editor cannot be built without
    // a processor. Nearly every method below goes through this pointer, which is why it is set
    // before anything else in the body.
    stateManager = &vantrelProcessor.getStateManager();
    auto& sm = *stateManager;

    // Version bookkeeping: after an install of another version no earlier answer survives.
    latestVersionText = kBuiltInVersion;
    updateAvailable = false;
    // Has to run before the stored version text is read below, or an answer saved for another
    // installed version could still be shown. When nothing is stored, the built-in version stands
    // in, so the text is not left empty.
    updateCheck.reconcileInstalledVersion();
    latestVersionText = updateCheck.getLatestVersionText().isNotEmpty() ? updateCheck.getLatestVersionText()
                                                                         : juce::String (kBuiltInVersion);

    // The outcome of a check reaches the settings window when it is the open dialog.
    updateCheck.onStatus = [this] (const juce::String& status) {
        lastUpdateStatus = status;
        if (auto* d = dynamic_cast<EditorDialog*> (getDialogOverlay()))
            d->showUpdateStatus (status);
    };

    // The constructor does not configure the sliders' mouse behaviour itself. This flag makes the
    // first tick do it even when neither setting carries a change bit.
    mouseSettingsPending = true;
    setOpaque (true);
    asyncUrl.addListener (this);
    controlStatesDirty = true;
    toolbarHeight = roundScaled (28, uiScale);

    // A stored but empty value is treated like a missing one: the default is written back, so the
    // configuration holds a usable number from then on.
    bool found = false;
    const auto storedScale = readConfig (sm, "ui_scale", "scale", &found);
    if (found && storedScale.isNotEmpty())
        uiScale = scaleFromText (storedScale);
    else
        sm.setConfigValue ("ui_scale", "scale", "1.0");

    // The default look-and-feel is global to the process and here points at a member of this
    // editor. The destructor therefore has to take it back before that member goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&overlayLookAndFeel);
    tooltipWindow.setLookAndFeel (&toolbarLookAndFeel);
    tooltipWindow.setOpaque (false);
    overlays.tooltipWindow = &tooltipWindow;
    overlays.uiScale = uiScale;

    // The code points lie in Unicode's private use area, where no standard character is defined:
    // what appears depends on the font the button is drawn with, so the text and symbolLookAndFeel
    // belong together.
    const std::pair<juce::ToggleButton*, juce::juce_wchar> symbols[] = {
        { &undoButton, 0xF060 }, { &redoButton, 0xF061 }, { &helpButton, 0xF128 }, { &settingsButton, 0xF013 },
        { &editionButton, 0xF13E }
    };
    for (auto [b, glyph] : symbols)
    {
        b->setLookAndFeel (&symbolLookAndFeel);
        b->setButtonText (toolbarGlyph (glyph));
        b->addListener (this);
        b->setBufferedToImage (false);
        addAndMakeVisible (*b);
    }
    helpButton.setRepaintsOnMouseActivity (true);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffa500u));
    helpButton.setClickingTogglesState (true);

    stateAButton.setTooltip ("State A");
    stateAButton.setLookAndFeel (&abLookAndFeel);
    stateAButton.addListener (this);
    addAndMakeVisible (stateAButton);
    stateBButton.setTooltip ("State B");
    stateBButton.setLookAndFeel (&baLookAndFeel);
    stateBButton.addListener (this);
    addAndMakeVisible (stateBButton);

    copyAToBButton.setTooltip ("Copy A to B");
    copyAToBButton.setLookAndFeel (&toolbarLookAndFeel);
    copyAToBButton.setButtonText ("A > B");
    copyAToBButton.addListener (this);
    addAndMakeVisible (copyAToBButton);
    copyBToAButton.setTooltip ("Copy B to A");
    copyBToAButton.setLookAndFeel (&toolbarLookAndFeel);
    copyBToAButton.setButtonText ("A < B");
    copyBToAButton.addListener (this);
    addAndMakeVisible (copyBToAButton);

    // Toggle buttons flip their own state on a click; only the help toggle keeps one.
    for (auto* b : { &undoButton, &redoButton, &settingsButton, &editionButton, &stateAButton, &stateBButton,
                     &copyAToBButton, &copyBToAButton, &previousPresetButton, &nextPresetButton })
        b->setClickingTogglesState (false);

    // -1 means that no width was asked for; resized() then uses 214 units times the scale. Another
    // value is taken as pixels and is not scaled.
    presetBoxMaxWidth = -1;
    presetBox.setLookAndFeel (&toolbarLookAndFeel);
    presetBox.setEditableText (false);
    presetBox.setJustificationType (juce::Justification::centredLeft);
    fillPresetBox();
    presetBox.addListener (this);
    // Item ids are slot numbers plus one, since JUCE's ComboBox keeps id 0 for "nothing selected".
    // No notification is sent: the listener is already attached, and comboBoxChanged would select
    // the current preset again merely because an editor was opened.
    presetBox.setSelectedId (sm.paramManager->currentPreset.load() + 1, juce::dontSendNotification);
    addAndMakeVisible (presetBox);

    for (auto [b, glyph] : { std::pair<juce::ToggleButton*, juce::juce_wchar> { &previousPresetButton, 0xF0D8 },
                             std::pair<juce::ToggleButton*, juce::juce_wchar> { &nextPresetButton, 0xF0D7 } })
    {
        addAndMakeVisible (*b);
        b->setLookAndFeel (&symbolLookAndFeel);
        b->setButtonText (toolbarGlyph (glyph));
        b->addListener (this);
    }

    // Ids by which scripts and accessibility tools find the toolbar's controls.
    for (auto [c, id] : { std::pair<juce::Component*, const char*> { &undoButton, "undoButton" }, { &redoButton, "redoButton" },
                          { &presetBox, "presetBox" }, { &previousPresetButton, "previousPresetButton" },
                          { &nextPresetButton, "nextPresetButton" }, { &stateAButton, "stateAButton" },
                          { &stateBButton, "stateBButton" }, { &copyAToBButton, "copyAToBButton" },
                          { &copyBToAButton, "copyBToAButton" }, { &helpButton, "helpButton" },
                          { &settingsButton, "settingsButton" }, { &editionButton, "editionButton" } })
        c->setComponentID (id);

    // Covers the whole editor from the start. timerTick makes it half transparent at its third
    // tick and takes it away at the fourth.
    curtain.setAlwaysOnTop (true);
    addAndMakeVisible (curtain);

    toolbarLeftInset = toolbarRightInset = 0;
    sliderDragging = false;
    addKeyListener (this);

    // This editor has shown none of the values yet, so every parameter is marked as needing a
    // refresh, whatever an earlier editor already cleared.
    for (std::int32_t i = 0; i < sm.getNumParameters(); ++i)
        sm.getParameter (i).setChangedBits (kControlRefreshBit);

    tickCount = updateBannerPhase = 0;
    // Comes before the timer thread starts below: a queued tick does nothing for an editor that is
    // not among the live ones.
    joinLiveEditors();
    vantrelProcessor.setEditorOpen (true);

    setOpaque (true);
    juce::Component::unfocusAllComponents();

    // Short of memory the rest may throw, and a constructor that throws runs no destructor.
    try
    {
        found = false;
        const auto fps = readConfig (sm, "refreshRate", "fps", &found);
        if (found)
            frameRate = frameRateFromText (fps);
        else
        {
            sm.setConfigValue ("refreshRate", "fps", "25");
            frameRate = 25;
        }
        // Nothing may be added after this call that a tick relies on: once the thread runs, ticks
        // can be queued for this editor.
        timerThread.restart (this, tickPeriodMs (frameRate));
    }
    catch (...)
    {
        // Takes back the setEditorOpen (true) above by hand; otherwise the processor would go on
        // believing that an editor is open.
        vantrelProcessor.setEditorOpen (false);
        throw;
    }
}

VantrelEditor::~VantrelEditor()
{
    // No tick may run on a half-destroyed editor: stop the thread, wait for a running tick, leave
    // the live editors (queued ticks then do nothing).
    stopTicks (timerThread);
    // The context menu draws with contextMenuLookAndFeel, a member of this editor, so it must be
    // gone before the members are. The call closes every JUCE popup menu in the process, those of
    // other editors included.
    juce::PopupMenu::dismissAllActiveMenus();
    // The listener is removed before the request is stopped, so that whatever stopping brings
    // about no longer calls urlTextReceived or urlFailed on an editor that is being taken down.
    asyncUrl.removeListener (this);
    asyncUrl.stop();
    overlays.closeDialog();
    overlays.hideHelpOverlay();
    overlays.closeCurrentOverlay();
    vantrelProcessor.setEditorOpen (false);
    removeKeyListener (this);

    // The look-and-feels are members like the components that use them. JUCE expects that no
    // component still refers to a look-and-feel when it is destroyed, so the links are cut here
    // rather than left to the order of the members.
    for (auto* b : { &undoButton, &redoButton, &copyAToBButton, &copyBToAButton, &helpButton, &settingsButton,
                     &stateAButton, &stateBButton, &previousPresetButton, &nextPresetButton, &editionButton })
        b->setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
    tooltipWindow.setLookAndFeel (nullptr);
    // Another editor may have installed its own default since this one was opened. Only a default
    // that is still ours is taken back, or that editor would lose its look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &overlayLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VantrelEditor::fillPresetBox()
{
    // Factory presets come first, then a separator, then every user slot, the unused ones
    // disabled. With 10 factory presets and 20 slots the ids are 1 to 10 and 11 to 20. Because
    // unused slots have items too, timerTick can later rename and enable them in place. When no
    // user preset exists, no user items are added at all, and timerTick skips those slots.
    auto& pm = *stateManager->paramManager;
    presetBox.clear (juce::dontSendNotification);
    const auto slots = pm.getNumPresetSlots();
    for (std::int32_t i = 0; i < juce::jmin (slots, pm.factoryPresetCount); ++i)
        presetBox.addItem (stateManager->getPresetName (i), i + 1);
    bool hasUserSlots;
    {
        // The count is guarded by the configuration file's lock, the inUse flags below by the
        // state manager's lock. Each is held just for the read and released before the next is
        // taken, so this method never holds both.
        const juce::ScopedLock lock (ConfigurationStore::fileLock());
        hasUserSlots = pm.userPresetCount > 0;
    }
    if (! hasUserSlots)
        return;
    presetBox.addSeparator();
    for (std::int32_t i = pm.factoryPresetCount; i < slots; ++i)
    {
        bool used;
        {
            const juce::ScopedLock lock (stateManager->getLock());
            used = pm.presetSlots[(size_t) i].inUse;
        }
        presetBox.addItem (stateManager->getPresetName (i), i + 1);
        presetBox.setItemEnabled (i + 1, used);
    }
}

// ---- layout and scale ----

void VantrelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000u));
}

void VantrelEditor::resized()
{
    const auto r = [this] (int k) { return roundScaled (k, uiScale); };
    const int gap = r (1), top = r (3), buttonW = r (24), rowH = r (22), halfH = r (11), abW = r (36), groupGap = r (14);
    const int W = getWidth(), H = getHeight();

    // The right-hand buttons are placed from the right edge inwards, undo and redo from the left,
    // and the preset box gets what lies between. At scale 1, without insets and 800 wide, edition
    // starts at 772, settings at 747, help at 722, and redo ends at 52.
    curtain.setBounds (0, 0, W, H);
    editionButton.setBounds (W - gap - toolbarRightInset - top - buttonW, top, buttonW, rowH);
    settingsButton.setBounds (editionButton.getX() - buttonW - gap, top, buttonW, rowH);
    helpButton.setBounds (settingsButton.getX() - buttonW - gap, top, buttonW, rowH);
    undoButton.setBounds (top + toolbarLeftInset, top, buttonW, rowH);
    redoButton.setBounds (undoButton.getRight() + gap, top, buttonW, rowH);

    // Keeps room for the preset arrows, the state and copy buttons and the gaps between the
    // groups. In the 800 wide example this is 746 + 1 - 24 - 72 - 70 - 52 = 529, so the box keeps
    // its usual 214; it shrinks only when the editor gets narrower.
    const int available = helpButton.getRight() + gap - buttonW - 2 * abW - 5 * groupGap - redoButton.getRight();
    // A very narrow editor leaves no room: the box is then empty, not negative.
    const int width = juce::jmax (0, juce::jmin (available, presetBoxMaxWidth == -1 ? r (214) : presetBoxMaxWidth));
    presetBox.setScale (uiScale);
    presetBox.setBounds (redoButton.getRight() + groupGap, top, width, rowH);

    previousPresetButton.setBounds (presetBox.getRight() + gap, top, buttonW, halfH);
    nextPresetButton.setBounds (previousPresetButton.getX(), previousPresetButton.getBottom(), buttonW, halfH);
    const int abX = previousPresetButton.getRight() + groupGap;
    // The A and B buttons lie exactly on top of each other, as do the two copy buttons.
    // updateToolbarStates shows one of each pair, so a change to one position has to be made to
    // its twin as well.
    stateAButton.setBounds (abX, top, abW, rowH);
    stateBButton.setBounds (abX, top, abW, rowH);
    copyAToBButton.setBounds (stateAButton.getRight() + gap, top, abW, rowH);
    copyBToAButton.setBounds (stateAButton.getRight() + gap, top, abW, rowH);

    if (auto* help = getHelpOverlay())
    {
        help->setBounds (0, 0, W, H);
        help->repaint();
    }
    if (auto* banner = getCurrentOverlay())
        banner->setBounds (0, 0, W, toolbarHeight);
}

void VantrelEditor::setUIScale (float s)
{
    // Only 1, 1.25 and 1.5 are supported, and any other value, such as 1.3, becomes 1. Comparing
    // floats exactly works because these three have exact binary forms. The old scale is kept so
    // that storeUIScale can tell a real change from writing the same value again.
    const float previous = uiScale;
    if (s == 1.25f)
        toolbarHeight = 35;
    else if (s == 1.5f)
        toolbarHeight = 42;
    else
    {
        s = 1.0f;
        toolbarHeight = 28;
    }
    uiScale = s;
    applyScale();
    overlays.toolbarHeight = toolbarHeight;
    // The toolbar height is already scaled and is added after the scaling. A base of 600 by 400 at
    // 1.25 becomes 750 wide and 500 + 35 = 535 high.
    setSize (roundScaled (baseWidth, s), roundScaled (baseHeight, s) + toolbarHeight);
    storeUIScale (juce::String (s, 2), s != previous);
    overlays.setUIScale (s);
    // setSize calls resized() only when the size really changes. The explicit call lays out the
    // toolbar and the overlays even if the bounds stay the same.
    resized();
    repaint();
}

void VantrelEditor::storeUIScale (const juce::String& text, bool changed)
{
    // A session's own scale is not written.
    if (applyingSessionScale)
        return;
    // A scale stored in the normal way ends the session's own scale, so from here on the tick
    // follows the saved value again.
    sessionScale = false;
    // Only the user's change is worth a message: writing the same scale back is bookkeeping.
    juce::String whyNot;
    const auto r = stateManager->setConfigValue ("ui_scale", "scale", text, &whyNot);
    if (changed && (r == ConfigWriteResult::writeFailed || r == ConfigWriteResult::notLoaded))
        showWriteFailure (kSettingNotSavedTitle,
                          describeWriteFailure ("The setting \"User Interface Scale\"", "saved", whyNot));
}

void VantrelEditor::showAtSessionScale (float s)
{
    // The saved text is remembered before the switch, because the tick compares against it. With
    // "1.0" saved and a session shown at 1.5, the two scales differ at every check, but the editor
    // stays at 1.5 until the saved text itself changes.
    sessionSavedScale = readConfig (*stateManager, "ui_scale", "scale");
    {
        // While this is set, storeUIScale returns before writing. The setter restores the flag
        // when the block is left, even by an exception. sessionScale is set only afterwards, once
        // the new scale is in place.
        const juce::ScopedValueSetter<bool> keep (applyingSessionScale, true);
        setUIScale (s);
    }
    sessionScale = true;
}

void VantrelEditor::applyScale()
{
    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*> {
             &toolbarLookAndFeel, &overlayLookAndFeel, &contextMenuLookAndFeel, &symbolLookAndFeel, &baLookAndFeel,
             &abLookAndFeel })
        look->scale = uiScale;
    for (auto* s : paramSliders)
    {
        // A slider already at this scale is skipped, which spares its layout. Its ruler keeps a
        // scale of its own and is laid out before the slider around it.
        if (s->scale == uiScale)
            continue;
        s->scale = uiScale;
        if (s->ruler.scale != uiScale)
        {
            s->ruler.scale = uiScale;
            s->ruler.resized();
        }
        s->resized();
    }
}

// ---- tick ----

void VantrelEditor::updateToolbarStates()
{
    auto& sm = *stateManager;
    auto& pm = *sm.paramManager;

    const bool recording = sm.recordingEnabled.load();
    undoButton.setEnabled (recording && sm.history.canUndo());
    redoButton.setEnabled (recording && sm.history.canRedo());

    sm.refreshEditorFlags();
    // While A and B are linked every edit lands in both: switching would only seem to work, so the
    // switch waits for the first copy, which the copy buttons must then offer although A equals B.
    const bool linked = pm.abLinked.load();
    const bool copyEnabled = linked || ! sm.equalsOtherABState.load();
    copyAToBButton.setEnabled (copyEnabled);
    copyBToAButton.setEnabled (copyEnabled);
    stateAButton.setEnabled (! linked);
    stateBButton.setEnabled (! linked);
    // The visible state button names the state in use, and the visible copy button copies from
    // that state to the other one. With B selected these are the B button and "A < B".
    const bool b = pm.bSelected.load();
    stateBButton.setVisible (b);
    copyBToAButton.setVisible (b);
    stateAButton.setVisible (! b);
    copyAToBButton.setVisible (! b);

    const auto current = pm.currentPreset.load();
    const auto slots = pm.getNumPresetSlots();
    // The count is clamped before the cast, since a negative number would turn into an enormous
    // size. The flags are gathered under the lock, so the search for neighbours further down needs
    // no lock. Factory slots can always be selected, user slots only while in use.
    std::vector<bool> selectable ((size_t) juce::jmax (0, slots));
    bool currentInUse = false;
    {
        const juce::ScopedLock lock (sm.getLock());
        for (std::int32_t i = 0; i < slots; ++i)
            selectable[(size_t) i] = ! pm.isUserSlot (i) || pm.presetSlots[(size_t) i].inUse;
        currentInUse = pm.isValidSlot (current) && pm.presetSlots[(size_t) current].inUse;
        presetBox.revertDefaultEnabled = slots > 0 && pm.presetSlots[0].inUse;
    }
    presetBox.resetEnabled = sm.presetModified.load();
    presetBox.isUserPreset = current >= pm.factoryPresetCount;
    presetBox.deleteEnabled = presetBox.isUserPreset && currentInUse;
    {
        const juce::ScopedLock lock (ConfigurationStore::fileLock());
        presetBox.userPresetItemsShown = pm.userPresetCount > 0;
    }

    // Looks for a selectable slot on each side of the current one. With slot 0 current and slots 0
    // to 2 selectable, before stays false and after becomes true. The current slot itself falls to
    // after but contributes false, so it never enables a button.
    bool before = false, after = false;
    for (std::int32_t i = 0; i < slots; ++i)
        if (selectable[(size_t) i])
            (i < current ? before : after) |= (i != current);
    previousPresetButton.setEnabled (before);
    nextPresetButton.setEnabled (after);
}

void VantrelEditor::timerTick()
{
    // Runs once per tick and touches components throughout, so it must be called on JUCE's message
    // thread. The steps are mostly independent, each guarded by its own flag, counter or bit, so
    // an idle tick does little beyond these tests and the toolbar update.
    auto& sm = *stateManager;
    auto& pm = *sm.paramManager;

    // 1. the start-up curtain
    if (tickCount <= 49)
        ++tickCount;
    // The counter stops at 50, so each test for an exact tick, 3 and 4 here and 30 for the update
    // check, holds once in an editor's life.
    if (tickCount == 3 && curtain.getAlpha() != 0.5f)
        curtain.setAlpha (0.5f);
    if (tickCount == 4 && curtain.getParentComponent() == this)
        removeChildComponent (&curtain);

    // 2. the update check
    if (tickCount == 30 && globalInt (vantrelProcessor, GlobalParamList::checkForUpdateIndex) == 1)
        startUpdateCheck();
    asyncUrl.deliverShortOfMemory();

    // 3. a scale written by another instance or the settings
    const int counter = sm.getConfigurationStore().getChangeCounter();
    if (counter != sm.configChangeSeen.load())
    {
        // The counter is noted before the value is read. A write that arrives in between moves it
        // again and is seen at the next tick instead of being lost.
        sm.configChangeSeen = counter;
        bool found = false;
        const auto text = readConfig (sm, "ui_scale", "scale", &found);
        const auto v = text.replaceCharacter (',', '.').getFloatValue();
        const float s = found ? juce::jlimit (1.0f, 2.0f, std::isfinite (v) ? v : 1.0f) : 1.0f;
        // Our own writes move the counter too: only a different scale re-lays the editor out. A
        // session's own scale gives way only to a change of the saved one.
        const float snapped = (s == 1.25f || s == 1.5f) ? s : 1.0f;
        // The comparison uses the snapped value because setUIScale snaps too. A saved 1.3 is shown
        // as 1, so comparing the raw number would re-lay out an editor that already looks right.
        if (snapped != uiScale && ! (sessionScale && text == sessionSavedScale))
            setUIScale (s);
    }

    // 4. what the blocks' hooks changed as user changes reaches the history and the host;
    // parameter changes reach the DSP while no audio runs (while it runs, the blocks take them)
    vantrelProcessor.takeHookUserChanges();
    for (std::int32_t i = 0; i < sm.getNumParameters(); ++i)
        if (sm.getParameter (i).testChangedBits (kDspPendingBit))
        {
            // One pending parameter is enough: the call takes no index, so the search can stop at
            // the first hit.
            vantrelProcessor.runPendingHooksWhileAudioStopped();
            break;
        }

    // 5. global settings changed by another instance
    vantrelProcessor.getGlobalSettings().reloadIfChanged();

    // 6. mouse settings
    if (clearGlobalBit (vantrelProcessor, GlobalParamList::sliderModeIndex, kControlRefreshBit)
        || clearGlobalBit (vantrelProcessor, GlobalParamList::mouseSensitivityIndex, kControlRefreshBit)
        || mouseSettingsPending)
    {
        // The tests above stop at the first one that holds. When both settings changed, the second
        // bit stays set and brings this block round once more at the next tick, with the same
        // values.
        const auto mode = readConfig (sm, "sliderIncrement", "mode");
        applyMouseSettings (globalInt (vantrelProcessor, GlobalParamList::sliderModeIndex),
                            globalInt (vantrelProcessor, GlobalParamList::mouseSensitivityIndex),
                            readLeadingInt (mode));
        mouseSettingsPending = false;
    }

    // 7. toolbar
    updateToolbarStates();

    // 8. undo/redo tooltips
    if (sm.historyChanged.exchange (false))
    {
        // The flag was cleared before the texts are fetched, so a change to the history in the
        // meantime raises it again and the next tick corrects the tooltips.
        undoButton.setTooltip (sm.getUndoText());
        redoButton.setTooltip (sm.getRedoText());
    }

    // 9. preset names
    if (pm.presetListChanged.exchange (false))
    {
        for (std::int32_t i = 0; i < pm.getNumPresetSlots(); ++i)
        {
            // fillPresetBox adds no user slots when there are no user presets, so a slot may have
            // no item to rename.
            if (presetBox.indexOfItemId (i + 1) < 0)
                continue;
            presetBox.changeItemText (i + 1, sm.getPresetName (i));
            bool used;
            {
                const juce::ScopedLock lock (sm.getLock());
                used = pm.presetSlots[(size_t) i].inUse;
            }
            presetBox.setItemEnabled (i + 1, ! pm.isUserSlot (i) || used);
        }
        juce::String name;
        {
            const juce::ScopedLock lock (sm.getLock());
            name = sm.getPresetName (pm.currentPreset.load());
        }
        presetBox.setText (name, juce::dontSendNotification);
    }

    // 10. current preset
    bool selectionChanged;
    {
        // Read and cleared within one hold of the lock, so a selection made between the two steps
        // cannot be wiped out unseen.
        const juce::ScopedLock lock (sm.getLock());
        selectionChanged = pm.presetSelectionChanged;
        pm.presetSelectionChanged = false;
    }
    if (selectionChanged)
        presetBox.setSelectedId (pm.currentPreset.load() + 1, juce::dontSendNotification);

    // 11.
    updateControlStates();

    // 12. prepared again: a banner that waits for it goes
    if (vantrelProcessor.wasEditorOpenAtPrepare())
    {
        // Cleared whether or not a banner is waiting; otherwise an old prepare would close a
        // banner shown later.
        vantrelProcessor.clearEditorOpenAtPrepare();
        if (overlays.bannerClosesOnPrepare && getCurrentOverlay() != nullptr)
            closeCurrentOverlay();
    }

    // 13. latency banner
    if (vantrelProcessor.isLatencyChangePending())
    {
        // Cleared before the requested value is read, so a request that arrives after the read is
        // handled at the next tick.
        vantrelProcessor.clearLatencyChangePending();
        const int n = vantrelProcessor.getRequestedLatency();
        // The host already knows this latency, so a banner about a change no longer applies.
        // Outside VST and VST3 the reported number is not touched here: with 64 reported, a
        // request for 128 followed by one for 64 ends in this branch.
        if (n == vantrelProcessor.getLatencySamples())
            closeCurrentOverlay();
        else
        {
            auto text = juce::String::formatted ("The plugin latency has been changed to %d samples.", n);
            const auto colour = juce::Colour (kLatencyBannerColour).withSaturation (0.5f);
            const auto wrapper = hostEnvironment().getWrapperType (vantrelProcessor);
            if (wrapper == juce::AudioProcessor::wrapperType_VST || wrapper == juce::AudioProcessor::wrapperType_VST3)
            {
                // For VST and VST3 the new latency is reported straight away and the banner only
                // informs. Other formats get a longer text asking for a playback restart, in a
                // banner that step 12 closes once the processor has been prepared again.
                showInfoBanner (colour, text, {}, 2000, false);
                vantrelProcessor.setLatencySamples (n);
                vantrelProcessor.dispatchAndUpdateHostDisplay();
            }
            else
                showInfoBanner (colour, text + " Please restart playback to refresh DAW latency compensation.", {},
                                6000, true);
        }
    }

    // 14. update banner, at most once a day across instances
    updateBannerPhase = (updateBannerPhase + 1) % 200;
    // The phase runs from 0 to 199, so the configuration is consulted at most once in 200 ticks,
    // first at the 100th. An open help view or another banner postpones the message to a later
    // round.
    if (updateBannerPhase == 100 && getHelpOverlay() == nullptr && getCurrentOverlay() == nullptr && updateAvailable
        && globalInt (vantrelProcessor, GlobalParamList::showUpdateNotificationsIndex) == 1)
    {
        const auto last = readConfig (sm, UpdateCheck::kSection, UpdateCheck::kPopupTimeKey);
        const auto now = updateCheck.wallClock();
        // A day is taken from the clock, not added to the stored time: an edited file may hold the
        // largest number there is.
        if (now - kPopupIntervalMs > readLeadingInteger (last))
        {
            // The time goes into the shared configuration before the banner appears, so other
            // instances that read it stay quiet for the next day.
            sm.setConfigValue (UpdateCheck::kSection, UpdateCheck::kPopupTimeKey, juce::String (now));
            showInfoBanner (juce::Colour (kUpdateBannerColour),
                            "Version " + latestVersionText + " now available! Click here to open the product page.",
                            ActionNames::downloadUpdate, 0, false);
            // Cleared here and in updateCheck, so that neither this editor's later rounds nor a
            // refresh from updateCheck brings up the same message again straight away.
            updateAvailable = false;
            updateCheck.clearUpdateAvailable();
        }
    }

    // 15. help areas follow the layout
    if (auto* help = getHelpOverlay())
        registerHelpAreas (*help);

    // 16. sliders whose parameter changed its range or texts
    for (auto* s : paramSliders)
        if (s->parameter != nullptr && s->index >= 0 && s->parameter->clearChangedBits (kRangeChangedBit))
        {
            // Binding the slider again to the parameter it already has makes it take over the new
            // range. The text is renewed afterwards, as it depends on that binding. Sliders
            // without a parameter or with a negative index are left out.
            s->bindParameter (s->parameter, s->index);
            s->updateText();
            s->repaint();
        }

    // 17.
    vantrelProcessor.sendValueRequests();
}

// ---- hooks ----

void VantrelEditor::sliderValueChanged (juce::Slider* s)
{
    // Sliders of another class, or with a negative index, belong to no parameter, and their
    // movement is ignored here.
    if (auto* b = dynamic_cast<BetterSlider*> (s); b != nullptr && b->index >= 0)
        vantrelProcessor.setParameterFromEditor (b->index, (float) s->getValue());
}

void VantrelEditor::sliderDragStarted (juce::Slider* s)
{
    sliderDragging = true;
    if (auto* b = dynamic_cast<BetterSlider*> (s); b != nullptr && b->index >= 0)
    {
        // Opens the host's gesture first and the state manager's inside it. sliderDragEnded closes
        // them in reverse order, so the state manager's gesture always lies within the host's.
        vantrelProcessor.beginHostParameterGesture (b->index);
        stateManager->beginParameterGesture (b->index);
    }
}

void VantrelEditor::sliderDragEnded (juce::Slider* s)
{
    sliderDragging = false;
    if (auto* b = dynamic_cast<BetterSlider*> (s); b != nullptr && b->index >= 0)
    {
        stateManager->endParameterGesture (b->index);
        vantrelProcessor.endHostParameterGesture (b->index);
    }
}

void VantrelEditor::refreshProcessor()
{
    // Used after steps that can move many parameters at once, such as undo, a preset or a pasted
    // state. The changes are flushed before the host is asked to update its display. Switching or
    // copying between A and B calls only the flush.
    vantrelProcessor.flushParameterChanges();
    vantrelProcessor.dispatchAndUpdateHostDisplay();
}

void VantrelEditor::buttonClicked (juce::Button* button)
{
    auto& sm = *stateManager;
    // The blocks' hooks' user changes are in the history before it is walked.
    if (button == &undoButton || button == &redoButton)
        vantrelProcessor.takeHookUserChanges();
    if (button == &undoButton)
    {
        // A step that did nothing, for instance at the end of the history, returns false, and
        // neither the processor nor the host is bothered.
        if (sm.undo())
            refreshProcessor();
    }
    else if (button == &redoButton)
    {
        if (sm.redo())
            refreshProcessor();
    }
    else if (button == &previousPresetButton)
    {
        if (sm.previousPreset())
            refreshProcessor();
    }
    else if (button == &nextPresetButton)
    {
        if (sm.nextPreset())
            refreshProcessor();
    }
    else if (button == &stateAButton)
    {
        // The A button is visible while A is in use, so a click on it leaves A and goes to B. The
        // B button below does the reverse.
        sm.selectB();
        vantrelProcessor.flushParameterChanges();
    }
    else if (button == &stateBButton)
    {
        sm.selectA();
        vantrelProcessor.flushParameterChanges();
    }
    else if (button == &copyAToBButton)
    {
        sm.copyAToB();
        vantrelProcessor.flushParameterChanges();
    }
    else if (button == &copyBToAButton)
    {
        sm.copyBToA();
        vantrelProcessor.flushParameterChanges();
    }
    else if (button == &helpButton)
        toggleHelp();
    else if (button == &settingsButton)
        openSettings();
    else if (button == &editionButton)
        openUrl (juce::URL (juce::String (kProductPageUrl)));
}

void VantrelEditor::toggleHelp()
{
    // The button has flipped its own state before this runs, so the state read here is the one the
    // user wants. Help may already have been closed in another way, hence the test before hiding
    // it.
    if (helpButton.getToggleState())
        overlays.showHelpOverlay (
            std::make_unique<DynamicHelpOverlay> (DynamicHelpOverlay::defaultSources (VantrelAudioProcessor::kProductName)),
            [this] (DynamicHelpOverlay& o) { registerHelpAreas (o); });
    else if (getHelpOverlay() != nullptr)
        overlays.hideHelpOverlay();
}

void VantrelEditor::openSettings()
{
    // Without a factory there is no settings window and the click does nothing. The factory may
    // also return no overlay, in which case no dialog opens.
    if (settingsOverlayFactory == nullptr)
        return;
    SettingsValues v;
    v.sliderMode = globalInt (vantrelProcessor, GlobalParamList::sliderModeIndex);
    v.mouseSensitivity = globalInt (vantrelProcessor, GlobalParamList::mouseSensitivityIndex);
    v.incrementMode = readLeadingInt (readConfig (*stateManager, "sliderIncrement", "mode"));
    v.checkForUpdate = globalInt (vantrelProcessor, GlobalParamList::checkForUpdateIndex) != 0;
    // A requested latency is not reported until timerTick has handled it. Until then the window
    // shows the requested value rather than the outdated one.
    v.latencySamples = vantrelProcessor.isLatencyChangePending() ? vantrelProcessor.getRequestedLatency()
                                                                  : vantrelProcessor.getLatencySamples();
    v.uiScale = uiScale;
    v.sampleRate = vantrelProcessor.getCurrentSampleRate();
    v.highestQuality = vantrelProcessor.isAlwaysHighestQuality();
    if (auto overlay = settingsOverlayFactory (*this, v))
        showOverlayInDialog (std::move (overlay));
}

void VantrelEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Id 0 means that nothing is selected, so there is no slot to load. Other ids are one above
    // their slot: id 5 selects slot 4.
    if (box != &presetBox || presetBox.getSelectedId() == 0)
        return;
    stateManager->selectPreset (presetBox.getSelectedId() - 1);
    refreshProcessor();
}

bool VantrelEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // In JUCE the command modifier is Cmd on macOS and Ctrl on other systems. Keys not handled
    // here return false and so remain available to other listeners and the host.
    if (! key.getModifiers().isCommandDown())
        return false;
    // Key codes may arrive in either case, so both are folded to upper case before comparing.
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (code == 'V')
    {
        pasteStateFromClipboard();
        return true;
    }
    if (code == 'C')
    {
        copyStateToClipboard();
        return true;
    }
    return false;
}

void VantrelEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    overlays.changeListenerCallback (source);
}

void VantrelEditor::dialogClosed (ZELDialog* d)
{
    overlays.dialogClosed (d);
}

void VantrelEditor::actionListenerCallback (const juce::String& message)
{
    handleActionMessage (message, *this, vantrelProcessor);
}

juce::String VantrelEditor::getStateText()
{
    return stateManager->getStateCode (VantrelAudioProcessor::kProductName);
}

void VantrelEditor::copyStateToClipboard()
{
    clipboard->setText (getStateText());
}

void VantrelEditor::pasteStateFromClipboard()
{
    loadStateFromText (clipboard->getText());
}

bool VantrelEditor::loadStateFromText (const juce::String& text)
{
    // Pasting never does silently nothing: a state is applied as one undo step, or the banner says why not.
    lastWriteFailure.clear();
    const auto colour = juce::Colour (kPasteBannerColour);
    // Checked before decoding, so an empty clipboard gets a message of its own instead of being
    // refused as an unreadable state.
    if (text.trim().isEmpty())
    {
        showInfoBanner (colour, kPasteEmptyText, {}, 4000, false);
        return false;
    }
    juce::String sharedName;
    if (! stateManager->applyStateCode (text, VantrelAudioProcessor::kProductName, &sharedName))
    {
        showInfoBanner (colour, kPasteRefusedText, {}, 4000, false);
        return false;
    }
    refreshProcessor();
    if (sharedName.trim().isNotEmpty())
        createSharedPreset (sharedName.trim());
    // True means that the state was applied. A preset that could not be created does not change
    // that; createSharedPreset reports it separately.
    return true;
}

void VantrelEditor::createSharedPreset (const juce::String& name)
{
    auto& sm = *stateManager;
    const auto what = "The state was applied, but the user preset \"" + name + "\"";
    // Checked before a slot is searched, so an existing preset of that name is neither replaced
    // nor doubled. The state itself has been applied by then, which is why the message begins by
    // saying so.
    if (sm.presetNameExists (name, true))
    {
        showWriteFailure (kPresetNotSavedTitle, describeWriteFailure (what, "created", "a preset of this name exists already"));
        return;
    }
    std::int32_t slot;
    {
        const juce::ScopedLock lock (ConfigurationStore::fileLock());
        slot = sm.paramManager->findFreeUserPresetSlot (sm.configFileName);
    }
    // A negative slot means that all are taken. It is turned into a failed result, so both causes
    // pass through the one report below.
    const auto created = slot < 0 ? juce::Result::fail (kAllPresetSlotsInUseText) : sm.createUserPreset (slot, name);
    if (created.failed())
        showWriteFailure (kPresetNotSavedTitle, describeWriteFailure (what, "created", created.getErrorMessage()));
    refreshProcessor();
}

void VantrelEditor::showWriteFailure (const juce::String& title, const juce::String& text)
{
    // The same text is not shown twice running, so a write that keeps failing does not stack up
    // boxes. A menu command, a newly opened dialog or a paste clears the memory, and the next
    // failure is then reported again.
    if (text == lastWriteFailure)
        return;
    lastWriteFailure = text;
    // A handler set in warningBox replaces JUCE's alert window entirely, so the message appears in
    // one place or the other.
    if (warningBox)
        warningBox (title, text);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}

void VantrelEditor::applyMouseSettings (int sliderMode, int sensitivity, int incrementMode)
{
    // Turns the setting round, because JUCE's drag sensitivity is the distance in pixels for the
    // full range, where smaller means faster. Sensitivity 100 gives e = 0.5, a distance of 550 and
    // a velocity factor of 1.35. At 0 these are 950 and 0.6, at 200 they are 150 and 2.1, so both
    // kinds of drag get faster together.
    const float e = 1.0f - (float) sensitivity / 200.0f;
    for (auto* s : paramSliders)
    {
        // Velocity dragging applies only in slider mode 0, and increment mode 1 overrides it. Both
        // parameter sets are written regardless, so the slider is ready for either mode.
        s->setVelocityBasedMode (sliderMode == 0 && incrementMode != 1);
        s->setMouseDragSensitivity ((int) (e * 800.0f) + 150);
        s->setVelocityModeParameters ((1.0f - e) * 1.5f + 0.6f, 1, 0.02, false,
                                      juce::ModifierKeys::ctrlAltCommandModifiers);
        s->incrementFlag = incrementMode == 1;
    }
}

void VantrelEditor::refreshSliders()
{
    // Position and size are passed back unchanged; the argument between them keeps the value box
    // read-only, so it cannot be typed into.
    for (auto* s : paramSliders)
        s->setTextBoxStyle (s->getTextBoxPosition(), true, s->getTextBoxWidth(), s->getTextBoxHeight());
}

void VantrelEditor::registerHelpAreas (DynamicHelpOverlay& overlay)
{
    // The list is rebuilt from the current bounds. This runs at every tick while help is open, so
    // without clearing first the areas would pile up. The A and B buttons share one place, so A's
    // bounds stand for both, and likewise for the copy buttons.
    overlay.clearHelpAreas();
    overlay.addHelpArea (undoButton.getBounds().getUnion (redoButton.getBounds()), "undoRedo", 0);
    overlay.addHelpArea (presetBox.getBounds().getUnion (
                             nextPresetButton.getBounds().getUnion (previousPresetButton.getBounds())),
                         "presetManagement", 0);
    overlay.addHelpArea (copyAToBButton.getBounds().getUnion (stateAButton.getBounds()), "abStates", 0);
    overlay.addHelpArea (settingsButton.getBounds(), "settings", 0);
    overlay.addHelpArea (editionButton.getBounds(), "xeEdition", 0);
    overlay.addHelpArea (helpButton.getBounds(), "help", 0);
}

int VantrelEditor::getControlParameterIndex (juce::Component& c)
{
    // A component that carries its own index answers for itself, visible or not. Other controls
    // are looked up in the registered list and count only while showing; -1 means that no
    // parameter belongs to the component.
    if (auto* p = dynamic_cast<ParamManagerComponent*> (&c))
        return p->index;
    for (auto& entry : parameterControls)
        if (entry.first == &c && c.isShowing())
            return entry.second;
    return -1;
}

// ---- overlays ----

void VantrelEditor::closeCurrentOverlay()
{
    overlays.closeCurrentOverlay();
}

void VantrelEditor::showOverlayInDialog (std::unique_ptr<WindowOverlay> overlay)
{
    // Opening a dialog is a new action of the user, so a failure already reported may be reported
    // again. The overlays member keeps its own copy of the scale, which is brought up to date
    // before the dialog is laid out.
    lastWriteFailure.clear();
    overlays.uiScale = uiScale;
    overlays.showOverlayInDialog (std::move (overlay));
}

InfoBanner& VantrelEditor::showInfoBanner (juce::Colour colour, const juce::String& text,
                                           const juce::String& actionName, int autoHideMs, bool closesOnPrepare)
{
    // Both copies are renewed before the banner is made, since it takes the place of the toolbar
    // strip and has to match its height.
    overlays.uiScale = uiScale;
    overlays.toolbarHeight = toolbarHeight;
    return overlays.showInfoBanner (colour, text, actionName, autoHideMs, closesOnPrepare);
}

bool VantrelEditor::isDialogShown (ActionDialog kind) const
{
    // With no dialog open, or one of another class, the cast gives null. The two getters below
    // follow the same rule and return default values in that case.
    auto* d = dynamic_cast<const EditorDialog*> (getDialogOverlay());
    return d != nullptr && d->isDialogKind (kind);
}

SettingsChoices VantrelEditor::getSettingsChoices() const
{
    auto* d = dynamic_cast<const EditorDialog*> (getDialogOverlay());
    return d != nullptr ? d->getSettingsChoices() : SettingsChoices();
}

juce::String VantrelEditor::getDialogPresetName() const
{
    auto* d = dynamic_cast<const EditorDialog*> (getDialogOverlay());
    return d != nullptr ? d->getPresetName() : juce::String();
}

void VantrelEditor::setFrameRate (int framesPerSecond)
{
    // Kept between 5 and 100, so zero or a negative number never reaches the period calculation.
    // The thread is restarted with the new period at once; the rate is not written to the
    // configuration here.
    frameRate = juce::jlimit (5, 100, framesPerSecond);
    timerThread.restart (this, tickPeriodMs (frameRate));
}

void VantrelEditor::ticksEndedShortOfMemory()
{
    try // memory may still be short
    {
        // Logged before the banner is built, so the message is on record even if memory runs out
        // while the banner is being made.
        juce::Logger::writeToLog (vantrelProcessor.getName() + ": " + kTicksEndedText);
        showInfoBanner (juce::Colour (0xFFFF0000), kTicksEndedText, {}, 0, false); // no page helps with it
    }
    catch (const std::bad_alloc&)
    {
    }
}

void VantrelEditor::tickShortOfMemory() noexcept
{
    // Said once while its banner stands: the ticks that follow may run short as well.
    if (auto* banner = dynamic_cast<InfoBanner*> (getCurrentOverlay()); banner != nullptr && banner->text == kTickShortOfMemoryText)
        return;
    try // memory may still be short
    {
        juce::Logger::writeToLog (vantrelProcessor.getName() + ": " + kTickShortOfMemoryText);
        showInfoBanner (juce::Colour (0xFFFF0000), kTickShortOfMemoryText, {}, 0, false); // no page helps with it
    }
    catch (const std::bad_alloc&)
    {
    }
}

// ---- update check ----

void VantrelEditor::startUpdateCheck()
{
    // The outcome comes back later through urlTextReceived, urlFailed or urlShortOfMemory, each of
    // which adds one to updateChecksEnded.
    updateCheck.start (asyncUrl);
}

void VantrelEditor::refreshUpdateState()
{
    updateCheck.refreshUpdateState();
    updateAvailable = updateCheck.isUpdateAvailable();
    latestVersionText = updateCheck.getLatestVersionText().isNotEmpty() ? updateCheck.getLatestVersionText()
                                                                         : juce::String (kBuiltInVersion);
}

void VantrelEditor::urlTextReceived (AsyncUrl*, const juce::String& text)
{
    // Emptied before the answer is handled, because the onStatus handler set in the constructor
    // writes this field; emptying it afterwards could wipe the new status.
    lastUpdateStatus = {};
    updateCheck.handleText (text);
    updateAvailable = updateCheck.isUpdateAvailable();
    if (updateAvailable)
        latestVersionText = updateCheck.getLatestVersionText();
    ++updateChecksEnded;
}

void VantrelEditor::urlFailed (AsyncUrl*, const juce::String& statusText)
{
    // Only the leading number of the text is used: "404 Not Found" becomes 404, and text that
    // starts with no number becomes 0.
    updateCheck.handleFailure (statusText.getIntValue());
    ++updateChecksEnded;
}

void VantrelEditor::urlShortOfMemory (AsyncUrl*)
{
    updateCheck.handleShortOfMemory();
    ++updateChecksEnded;
}

// ---- menus ----

void VantrelEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabledWithParents (*this) || ! isPopupClick (e))
        return;
    juce::PopupMenu menu;
    showContextMenu (e, menu);
}

juce::PopupMenu VantrelEditor::buildContextMenu (const juce::PopupMenu& menu)
{
    // Works on a copy, so the caller's menu is left as it was and its entries come before the
    // editor's own. The tick mark relies on the exact scales that setUIScale assigns.
    juce::PopupMenu m (menu);
    m.addSectionHeader ("User Interface Scale");
    m.addItem (MenuCommand::scale100, "100%", true, uiScale == 1.0f);
    m.addItem (MenuCommand::scale125, "125%", true, uiScale == 1.25f);
    m.addItem (MenuCommand::scale150, "150%", true, uiScale == 1.5f);
    m.addSeparator();
    m.addItem (MenuCommand::instanceName, "Instance: " + vantrelProcessor.getInstanceName());
    m.addSeparator();
    m.addItem (MenuCommand::copyState, "Copy State (Cmd+C)");
    m.addItem (MenuCommand::pasteState, "Paste State (Cmd+V)");
    m.addItem (MenuCommand::shareState, "Share State...");
    return m;
}

void VantrelEditor::showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu)
{
    // The menu opens without blocking and its result arrives later in menuResultCallback. The
    // target area is a rectangle without size at the point where the mouse went down, so the menu
    // appears there.
    auto m = buildContextMenu (menu);
    m.setLookAndFeel (&contextMenuLookAndFeel);
    m.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
                         juce::Rectangle<int> (e.getMouseDownScreenPosition(), e.getMouseDownScreenPosition())),
                     juce::ModalCallbackFunction::forComponent (menuResultCallback, static_cast<juce::Component*> (this)));
}

void VantrelEditor::menuResultCallback (int result, juce::Component* target)
{
    // JUCE passes null when the component was deleted while the menu was open. The cast then gives
    // null as well, and the late result is dropped.
    if (auto* editor = dynamic_cast<VantrelEditor*> (target))
        editor->handleMenuCommand (result);
}

void VantrelEditor::showRequestedDialog (EditorDialogRequest request)
{
    if (dialogFactory == nullptr)
        return;
    if (auto overlay = dialogFactory (*this, request))
        showOverlayInDialog (std::move (overlay));
}

void VantrelEditor::handleMenuCommand (int id)
{
    // A command is a fresh attempt by the user, so a failure that repeats an earlier one is shown
    // again.
    lastWriteFailure.clear();
    auto& sm = *stateManager;
    switch (id)
    {
        case MenuCommand::resetToOriginal:
            sm.revertCurrentPreset();
            refreshProcessor();
            break;
        case MenuCommand::saveAsUserPreset:
        {
            std::int32_t slot;
            {
                // The slot is looked up only to choose between the two dialogs. The lock is
                // released before a dialog is opened, so the file is not held while the user types
                // a name.
                const juce::ScopedLock lock (ConfigurationStore::fileLock());
                slot = sm.paramManager->findFreeUserPresetSlot (VantrelAudioProcessor::kConfigFileName);
            }
            showRequestedDialog (slot < 0 ? EditorDialogRequest::cannotCreatePreset : EditorDialogRequest::addUserPreset);
            break;
        }
        case MenuCommand::overwriteUserPreset: showRequestedDialog (EditorDialogRequest::overwriteUserPreset); break;
        case MenuCommand::deleteUserPreset: showRequestedDialog (EditorDialogRequest::deleteUserPreset); break;
        case MenuCommand::copyState: copyStateToClipboard(); break;
        case MenuCommand::pasteState: pasteStateFromClipboard(); break;
        case MenuCommand::shareState: showRequestedDialog (EditorDialogRequest::shareState); break;
        case MenuCommand::saveAsDefault: showRequestedDialog (EditorDialogRequest::overwriteDefaultPreset); break;
        case MenuCommand::revertDefault: showRequestedDialog (EditorDialogRequest::revertDefaultPreset); break;
        case MenuCommand::scale100: setUIScale (1.0f); break;
        case MenuCommand::scale125: setUIScale (1.25f); break;
        case MenuCommand::scale150: setUIScale (1.5f); break;
        case MenuCommand::instanceName: showRequestedDialog (EditorDialogRequest::renameInstance); break;
        // Also takes 0, which JUCE returns when the menu is closed without a choice, and ids that
        // a caller's own menu entries may bring.
        default: break;
    }
}
} // namespace vantrel
