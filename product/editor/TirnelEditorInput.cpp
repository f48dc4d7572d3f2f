// What the user's hand does on the product editor: controls write their parameters (a band control
// on the shown band's panel moves every selected band by the same amount), buttons switch their
// parameters and modes, the wheel steps through the active bands, Cmd+Shift solos the selection,
// the display's gestures reach the parameters through its writer, and the panel opens.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "gui/overlays/SettingsOverlay.h"
#include "product/editor/EditorLayout.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include <cmath>

namespace vantrel
{
namespace
{
using namespace ProductParams;

// The band strip: the band selection buttons' row, where a click on nothing deselects every band.
constexpr float kBandStripFromBottom = 250.0f, kBandStripClickHeight = 90.0f, kBandStripWheelHeight = 102.0f;
} // namespace

//==============================================================================
// Band operations.

void VantrelTirnelXEAudioProcessorEditor::setBandSolo (bool state, bool force)
{
    // force is for a selection that changed while solo did not: buttonClicked passes the current
    // bandSoloOn back in, and without force the enabled states below would still follow the old
    // selection.
    if (state == bandSoloOn && ! force)
        return;
    bandSoloOn = state;
    productProcessor.sendData (ProductCommandId::BandSolo, state);
    // During solo only the selected bands can be switched on or off; without it each band's button
    // is enabled again.
    for (int b = 0; b < numBands; ++b)
        bandActiveButtons[(size_t) b].setEnabled (
            ! state || stateManager->getParameter (bandIndex (b, bandSelected)).getBoolValue());
}

int VantrelTirnelXEAudioProcessorEditor::activeBandCount() const
{
    // Counts what the buttons show, so a button that was just clicked off is already left out when
    // buttonClicked asks.
    int n = 0;
    for (auto& b : bandActiveButtons)
        n += b.getToggleState() ? 1 : 0;
    return n;
}

void VantrelTirnelXEAudioProcessorEditor::setSelectedBandsParameter (int offset, float position)
{
    if (offset < 0 || offset >= perBand)
        return;
    // Each selected band gets the same absolute position, which suits switches and choices.
    // Sliders go through applyGroupDelta instead, which keeps the differences between bands.
    for (int b = 0; b < numBands; ++b)
        if (bandSelectionButtons[(size_t) b].getToggleState())
            productProcessor.setParameterFromEditor (bandIndex (b, offset), position);
}

void VantrelTirnelXEAudioProcessorEditor::captureGroupStart (int offset)
{
    if (offset < 0 || offset >= perBand)
        return;
    // Bands outside the selection are captured too, so one that joins it during a drag has a start
    // position of its own.
    for (int b = 0; b < numBands; ++b)
        groupStartPositions[(size_t) b] = stateManager->getParameter (bandIndex (b, offset)).getNormalisedValue();
    groupStartOffset = offset;
}

void VantrelTirnelXEAudioProcessorEditor::applyGroupDelta (int offset, int referenceBand, float position)
{
    if (offset < 0 || offset >= perBand || referenceBand < 0 || referenceBand >= numBands)
        return;
    // Start positions of another control (a change without a drag start, say from the wheel or typed
    // text) would move the other bands by a meaningless amount: take fresh ones first.
    if (groupStartOffset != offset || ! sliderDragging)
        captureGroupStart (offset);
    // The change is measured from the captured start, not from the previous call, so clamping
    // loses nothing during a drag. With starts of 0.50 for the moved band and 0.95 for another, a
    // move to 0.60 stops the other at 1.0; moving back to 0.52 puts it at 0.97, the old distance
    // apart.
    const float delta = position - groupStartPositions[(size_t) referenceBand];
    for (int b = 0; b < numBands; ++b)
    {
        // The moved slider's own band follows it even when its selection switch is off.
        if (b == referenceBand)
            productProcessor.setParameterFromEditor (bandIndex (b, offset), position);
        else if (bandSelectionButtons[(size_t) b].getToggleState())
            productProcessor.setParameterFromEditor (
                bandIndex (b, offset), juce::jlimit (0.0f, 1.0f, groupStartPositions[(size_t) b] + delta));
    }
}

// Finds the slider by its address and gives back both its band and its parameter's offset within
// the band. For a slider outside the table both are -1, which the callers take to mean that no
// group moves with it.
int VantrelTirnelXEAudioProcessorEditor::groupOffsetOf (const juce::Slider* s, int& band) const
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        const std::pair<const juce::Slider*, int> members[] = {
            { &gainSliders[at], bandGain },          { &qSliders[at], bandQ },
            { &freqSliders[at], bandFreq },          { &scQSliders[at], bandSCQ },
            { &scFreqSliders[at], bandSCFreq },      { &thresholdSliders[at], bandDynThreshold },
            { &ratioSliders[at], bandDynRatio },     { &attackSliders[at], bandDynAttack },
            { &releaseSliders[at], bandDynRelease }
        };
        for (auto [slider, offset] : members)
            if (slider == s)
            {
                band = b;
                return offset;
            }
    }
    band = -1;
    return -1;
}

void VantrelTirnelXEAudioProcessorEditor::deselectAllBands()
{
    // The bands, hp and lp form one selection, so their switches are cleared together. The band
    // numbers are written out, so a change of numBands has to be made here as well.
    for (std::int32_t index : { bandIndex (0, bandSelected), bandIndex (1, bandSelected), bandIndex (2, bandSelected),
                                bandIndex (3, bandSelected), bandIndex (4, bandSelected), bandIndex (5, bandSelected),
                                (std::int32_t) hpSelected, (std::int32_t) lpSelected })
        productProcessor.setParameterFromEditor (index, 0.0f);
}

// Finds the nearest active band in the wheel's direction, then replaces the selection with it.
// With bands 0, 2 and 3 active and band 2 shown, up gives 3 and down gives 0.
void VantrelTirnelXEAudioProcessorEditor::stepBandSelection (bool up)
{
    const auto active = [this] (int b) { return bandActiveButtons[(size_t) b].getToggleState(); };
    int newBand = -1;
    if (up)
    {
        // Going up can begin at the wide panel (mode 7), where a start of -1 makes the search
        // begin at band 0, or at a single shown band if at least two bands are active. Other modes
        // leave the selection alone.
        int start;
        if (bandPanelMode == 7)
        {
            bandPanelMode = -1;
            start = -1;
        }
        else if (bandPanelMode >= 0 && bandPanelMode < numBands && activeBandCount() >= 2)
            start = bandPanelMode;
        else
            return;
        // When no higher band is active the start itself is the result, so the topmost active band
        // stays selected.
        newBand = start;
        for (int b = start + 1; b < numBands; ++b)
            if (active (b))
            {
                newBand = b;
                break;
            }
    }
    else
    {
        // Going down ends differently: newBand stays -1 when no lower band is active, so a step
        // down from the lowest active band leaves no band selected.
        if (bandPanelMode < 0 || bandPanelMode >= numBands)
            return;
        for (int b = bandPanelMode - 1; b >= 0; --b)
            if (active (b))
            {
                newBand = b;
                break;
            }
    }
    // Clearing comes before selecting because newBand may be selected already, as at the top end;
    // in the other order it would end up switched off.
    for (int b = 0; b < numBands; ++b)
        if (bandSelectionButtons[(size_t) b].getToggleState())
            productProcessor.setParameterFromEditor (bandIndex (b, bandSelected), 0.0f);
    if (newBand >= 0)
        productProcessor.setParameterFromEditor (bandIndex (newBand, bandSelected), 1.0f);
}

void VantrelTirnelXEAudioProcessorEditor::orderBandsByFrequency()
{
    auto& sm = *stateManager;
    // Only active bands supply a key, so the frequency of an inactive band plays no part in the
    // order.
    std::vector<std::int32_t> keys;
    for (int b = 0; b < numBands; ++b)
        if (sm.getParameter (bandIndex (b, bandActive)).getBoolValue())
            keys.push_back (bandIndex (b, bandFreq));

    const bool oneBandShown = bandPanelMode >= 0 && bandPanelMode < numBands;
    // The shown band is found again by its frequency's position: the sort copies positions, and a
    // plain value read back through a position need not equal the one set.
    const float shownFrequency = oneBandShown ? sm.getParameter (bandIndex (bandPanelMode, bandFreq)).getNormalisedValue() : 0.0f;

    // A band's parameters 1..17 move with it; its selection stays in its slot.
    sm.sortParameterBlocks (keys, bandActive - bandFreq, bandDynRelease - bandFreq);

    if (oneBandShown)
    {
        // The search stops at the first match, so of two active bands at the same frequency the
        // lower slot is selected. Without a match the selection is left as it was.
        int match = -1;
        for (int b = 0; b < numBands && match < 0; ++b)
            if (sm.getParameter (bandIndex (b, bandActive)).getBoolValue()
                && sm.getParameter (bandIndex (b, bandFreq)).getNormalisedValue() == shownFrequency)
                match = b;
        if (match >= 0)
            for (int b = 0; b < numBands; ++b)
                sm.recordParameterChange (bandIndex (b, bandSelected), b == match ? 1.0f : 0.0f);
    }
    // Sorting and reselecting are done on the state manager first and flushed once, so the new
    // order and the new selection go out together.
    productProcessor.flushParameterChanges();
}

void VantrelTirnelXEAudioProcessorEditor::openSmartPanel()
{
    // A second call while the panel is open has to stop here, or panelOpened would capture the
    // state to return to again, at a later moment than the opening.
    if (smartPanelOpen == nullptr || *smartPanelOpen)
        return;
    *smartPanelOpen = true;

    // Whatever is disabled here must be enabled again by smartActionComponentClosed or by the
    // base's tick. A control added to this list alone would stay disabled after the panel closes.
    for (juce::Component* c : { (juce::Component*) &undoButton, (juce::Component*) &redoButton,
                                (juce::Component*) &presetBox, (juce::Component*) &previousPresetButton,
                                (juce::Component*) &nextPresetButton, (juce::Component*) &stateAButton,
                                (juce::Component*) &stateBButton, (juce::Component*) &copyAToBButton,
                                (juce::Component*) &copyBToAButton, (juce::Component*) &smartOpsButton,
                                (juce::Component*) &sidechainModeCombo, (juce::Component*) &displayModeCombo })
        c->setEnabled (false);

    smartPanel.setVisible (true);
    darknessLayer.setVisible (true);

    // Captures the state to return to, stops undo recording, prepares learning and keeps the
    // panel's settings.
    smartPanel.panelOpened();

    if (isDisplayOff())
    {
        productProcessor.sendData (ProductCommandId::RefreshEqCurveDisplay, {});
        productProcessor.sendData (ProductCommandId::RefreshThresholdCurve, {});
    }
    const auto& state = productProcessor.getStateParamElement();
    // A size attribute that is missing arrives as 0. The explicit resized() is needed because JUCE
    // calls it only when the size really changes, and the layout has to make room for the panel in
    // either case.
    setEditorSize (state.getIntAttribute ("width", 0), state.getIntAttribute ("height", 0));
    resized();
}

//==============================================================================
// Controls.

void VantrelTirnelXEAudioProcessorEditor::sliderDragStarted (juce::Slider* s)
{
    VantrelEditor::sliderDragStarted (s);
    int band = -1;
    const int offset = groupOffsetOf (s, band);
    // JUCE reports the start of a drag before its first value change, so these are the positions
    // from before the move, as applyGroupDelta needs them.
    if (offset >= 0)
        captureGroupStart (offset);
}

void VantrelTirnelXEAudioProcessorEditor::sliderValueChanged (juce::Slider* s)
{
    // The slider's value is used directly as the normalised position, so the sliders handled here
    // have to run from 0 to 1.
    const auto position = (float) s->getValue();
    int band = -1;
    const int offset = groupOffsetOf (s, band);
    if (offset >= 0)
        return applyGroupDelta (offset, band, position);

    const std::pair<const juce::Slider*, std::int32_t> singles[] = {
        { &gainSliderW, wideGain },   { &thresholdSliderW, wideDynThreshold }, { &ratioSliderW, wideDynRatio },
        { &attackSliderW, wideDynAttack }, { &releaseSliderW, wideDynRelease }, { &hpFreqSlider, hpFreq },
        { &lpFreqSlider, lpFreq },    { &outGainSlider, outputGain },          { &dryMixSlider, dryMix }
    };
    for (auto [slider, index] : singles)
        if (slider == s)
            return productProcessor.setParameterFromEditor (index, position);
}

void VantrelTirnelXEAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    VantrelEditor::buttonClicked (button);

    auto& sm = *stateManager;
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    // Cmd+Shift is the solo gesture, so Shift counts as extending the selection only while Cmd is
    // up.
    const bool shiftOnly = mods.isShiftDown() && ! mods.isCommandDown();
    // JUCE flips a toggling button before it calls its listeners, so this is the state after the
    // click. A branch that must not let the click change the button has to set it back.
    const bool on = button->getToggleState();
    const float toggle = on ? 1.0f : 0.0f;
    const auto norm = [&sm] (std::int32_t index, double plain) { return sm.getParameter (index).valueToNormalised (plain); };
    const auto write = [this] (std::int32_t index, float position) { productProcessor.setParameterFromEditor (index, position); };

    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        if (button == &bandSelectionButtons[at])
        {
            // A Shift-click adds a band and does not remove one. On a selected band the click has
            // just switched the button off, so it is set on again, without a notification that
            // would run this handler a second time.
            if (shiftOnly)
            {
                bandSelectionButtons[at].setToggleState (true, juce::dontSendNotification);
                write (bandIndex (b, bandSelected), 1.0f);
            }
            else
            {
                // A plain click clears the other bands, hp and lp, then gives this band its
                // button's new state. Clicking the only selected band therefore leaves nothing
                // selected.
                for (int j = 0; j < numBands; ++j)
                    if (j != b && bandSelectionButtons[(size_t) j].getToggleState())
                        write (bandIndex (j, bandSelected), 0.0f);
                write (hpSelected, 0.0f);
                write (lpSelected, 0.0f);
                write (bandIndex (b, bandSelected), toggle);
            }
            return setBandSolo (bandSoloOn, true);
        }
        if (button == &bandActiveButtons[at])
        {
            write (bandIndex (b, bandActive), toggle);
            if (on)
            {
                // Switching a band on selects it alone, even with Shift held; in this branch Shift
                // decides only whether hp and lp keep their selection.
                for (int j = 0; j < numBands; ++j)
                    write (bandIndex (j, bandSelected), j == b ? 1.0f : 0.0f);
            }
            else if (bandSelectionButtons[at].getToggleState())
            {
                // The clicked button is already off, so activeBandCount no longer includes it. If
                // it was the last active one, solo ends and setBandSolo enables the buttons again,
                // this one included.
                if (bandSoloOn)
                {
                    bandActiveButtons[at].setEnabled (false);
                    if (activeBandCount() == 0)
                        setBandSolo (false);
                }
                // Switching off one band of a multiple selection switches off and deselects the
                // whole selection, while a single selected band is switched off and stays
                // selected. The buttons change without notification so that they do not call back
                // into this handler.
                if (selectedBandCount() >= 2)
                    for (int j = 0; j < numBands; ++j)
                        if (bandSelectionButtons[(size_t) j].getToggleState())
                        {
                            write (bandIndex (j, bandSelected), 0.0f);
                            write (bandIndex (j, bandActive), 0.0f);
                            bandActiveButtons[(size_t) j].setToggleState (false, juce::dontSendNotification);
                        }
            }
            if (! shiftOnly)
            {
                write (hpSelected, 0.0f);
                write (lpSelected, 0.0f);
            }
            return;
        }
        // Alt writes the plain value dynSticky in place of on or off. The plain value goes through
        // norm because a plain 1 need not be position 1.0.
        if (button == &bandDynButtons[at])
            return setSelectedBandsParameter (bandDynActive,
                                              norm (bandIndex (b, bandDynActive), mods.isAltDown() ? (double) dynSticky : toggle));
        // The button and the parameter have opposite senses: on writes 0 to bandDynSplit and off
        // writes 1. bandSCType below is reversed in the same way.
        if (button == &bandWidebandButtons[at])
            return setSelectedBandsParameter (bandDynSplit, 1.0f - toggle);
        if (button == &releaseTypeButtons[at])
            return setSelectedBandsParameter (bandDynReleaseType, toggle);
        if (button == &lookaheadButtons[at])
            return setSelectedBandsParameter (bandDynLookahead, toggle);
        if (button == &bandSCModeButtons[at])
            return setSelectedBandsParameter (bandSCType, 1.0f - toggle);
        if (button == &bandDynDirectionButtons[at])
            return setSelectedBandsParameter (bandDynDirection, toggle);
        // The shapes are spread evenly over the position range: the first writes 0.0 and the last
        // 1.0, and with five shapes the third would write 2 / 4 = 0.5. The buttons' order
        // therefore has to match the parameter's choices.
        for (int k = 0; k < numShapes; ++k)
            if (button == &shapeButtons[at][(size_t) k])
            {
                // One shape is always chosen: a click on the chosen one keeps it.
                if (! on)
                    button->setToggleState (true, juce::dontSendNotification);
                return setSelectedBandsParameter (bandType, (float) k / (float) (numShapes - 1));
            }
    }

    const std::pair<juce::Button*, std::int32_t> toggles[] = {
        { &bandDynButtonW, wideDynActive },      { &releaseTypeButtonW, wideDynReleaseType },
        { &lookaheadButtonW, wideDynLookahead }, { &bandDynDirectionButtonW, wideDynDirection },
        { &hpActiveButton, hpActive },           { &lpActiveButton, lpActive },
        { &deltaButton, delta },                 { &eqGainButton, eqAutoGain }
    };
    for (auto [b, index] : toggles)
        if (button == b)
            return write (index, toggle);

    // Cancels the measured difference by setting the gain to its negative: a difference of 3
    // writes a plain -3. This replaces the earlier gain and is not added to it.
    if (button == &elTrim)
    {
        // A level difference that is no number leaves the output gain alone.
        if (std::isfinite (displayData.loudnessDifference))
            write (outputGain, norm (outputGain, -displayData.loudnessDifference));
        return;
    }
    if (button == &bypassButton)
    {
        if (! mods.isAltDown())
            return write (bypass, toggle);
        // Alt-click resets the level controls and leaves bypass as it was.
        for (std::int32_t i = 0; i < sm.getNumParameters(); ++i)
            if ((sm.getParameter (i).getFlags() & ParameterFlags::levelReset) != 0)
                sm.recordParameterChange (i, norm (i, sm.getParameter (i).getDefault()));
        // The click has already flipped the button while the bypass parameter was not written, so
        // the button is flipped back to agree with it.
        bypassButton.setToggleState (! on, juce::dontSendNotification);
        productProcessor.flushParameterChanges();
        return;
    }
    if (button == &soloButton)
    {
        // Solo now belongs to the button; clearing this mark keeps modifierKeysChanged from ending
        // it when the keys are released.
        soloHeldByKeys = false;
        return setBandSolo (on);
    }
    if (button == &orderByFreqButton)
        return orderBandsByFrequency();

    const std::pair<juce::Button*, int> sources[] = { { &analyzerIn, 0 }, { &analyzerOut, 1 }, { &analyzerSC, 2 },
                                                      { &analyzerOff, 3 } };
    for (auto [b, mode] : sources)
        if (button == b)
            return write (analyzerMode, norm (analyzerMode, mode));
    if (button == &displayModeCombo)
    {
        // Plain mode 4 stands for the display switched off, next to 0 to 3 for the source buttons
        // above. Switching on again returns to lastVisibleAnalyzerMode and asks for both curves.
        if (! on)
            return write (analyzerMode, norm (analyzerMode, 4.0));
        write (analyzerMode, norm (analyzerMode, lastVisibleAnalyzerMode));
        productProcessor.sendData (ProductCommandId::RefreshEqCurveDisplay, {});
        productProcessor.sendData (ProductCommandId::RefreshThresholdCurve, {});
        return;
    }
    if (button == &qualityCombo)
    {
        qualityCombo.setToggleState (false, juce::dontSendNotification);
        return showQualityMenu();
    }
    if (button == &smartOpsButton)
    {
        smartOpsButton.setToggleState (false, juce::dontSendNotification);
        return openSmartPanel();
    }
    if (button == &darknessLayer && isSmartPanelOpen())
        smartPanel.cancelOperation();
}

void VantrelTirnelXEAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // The base's preset box.
    VantrelEditor::comboBoxChanged (box);
    const std::pair<juce::ComboBox*, std::int32_t> combos[] = { { &hpSlopeSlider, hpType },
                                                                { &lpSlopeSlider, lpType },
                                                                { &channelsCombo, channels },
                                                                { &sidechainModeCombo, sidechainMode } };
    for (auto [combo, index] : combos)
        if (box == combo)
        {
            // An item index the parameter cannot hold is no choice.
            const int item = combo->getSelectedItemIndex();
            // JUCE gives an index of -1 when no item is selected. With a maximum of 3, items 0 to
            // 3 are written, while -1 and 4 are dropped.
            const auto& p = stateManager->getParameter (index);
            if (item >= 0 && item <= (int) std::lround (p.getMaximum()))
                productProcessor.setParameterFromEditor (index, p.valueToNormalised ((double) item));
        }
}

void VantrelTirnelXEAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    if (message != "Data_GUI_WarningPopup")
        return VantrelEditor::actionListenerCallback (message);
    // The automation warning's action: the settings window at the AAX page, where the host has one.
    closeCurrentOverlay();
    // Settings must be opened before the lookup, which works on the dialog that is now open; a
    // dialog of another type is left alone.
    openSettings();
    if (auto* settings = dynamic_cast<SettingsOverlay*> (getDialogOverlay()); settings != nullptr && settings->hasPage (3))
        settings->showPage (3);
}

//==============================================================================
// Mouse and keys.

void VantrelTirnelXEAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    VantrelEditor::mouseDown (e); // the context menu

    if (! e.mods.isRightButtonDown())
    {
        const auto p = e.getPosition();
        // Measured up from the bottom edge, with the lower limit excluded: at scale 1 an editor
        // 700 high has the strip from 450 to 539.
        const int stripTop = getHeight() - layout::scaled (kBandStripFromBottom, uiScale);
        const bool inStrip = p.x >= 0 && p.x < getWidth() && p.y >= stripTop
                             && p.y < stripTop + layout::scaled (kBandStripClickHeight, uiScale);
        if (inStrip || boundsInEditor (wideBandLabel).contains (p))
            deselectAllBands();
    }
    armCornerDrag (e);
}

void VantrelTirnelXEAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // Trackpads and other smooth wheels send many small events for one gesture, and each of them
    // would step a band.
    if (w.isSmooth)
        return;
    const auto p = e.getEventRelativeTo (&controlsContainer).getPosition();
    const int stripTop = controlsContainer.getHeight() - layout::scaled (kBandStripFromBottom, uiScale);
    if (p.x < 0 || p.x >= controlsContainer.getWidth() || p.y < stripTop
        || p.y >= stripTop + layout::scaled (kBandStripWheelHeight, uiScale))
        return;
    // Undoes the system's reversed scrolling so that the step follows the hand: a deltaY of -0.5
    // with isReversed set counts as up.
    const bool up = (w.deltaY > 0 && ! w.isReversed) || (w.deltaY < 0 && w.isReversed);
    stepBandSelection (up);
}

void VantrelTirnelXEAudioProcessorEditor::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    if (hostIsProTools)
        return;
    // Nothing ends while Cmd is down, and the test further down also wants Shift up, so solo
    // started by the keys lasts until both are released.
    if (mods.isCommandDown())
    {
        // Keys pressed while the solo button's solo is on leave it to the button.
        if (mods.isShiftDown() && ! bandSoloOn)
        {
            setBandSolo (true);
            soloHeldByKeys = true;
        }
        return;
    }
    // Only solo switched on by the keys ends with them; the solo button's stays.
    if (! mods.isShiftDown() && bandSoloOn && soloHeldByKeys)
    {
        setBandSolo (false);
        soloHeldByKeys = false;
    }
}

//==============================================================================
// The curve display's gestures.

void VantrelTirnelXEAudioProcessorEditor::handlesChanged (TirnelDisplay& d)
{
    displayWriter.handlesChanged (d);
}

void VantrelTirnelXEAudioProcessorEditor::handleDragStarted (TirnelDisplay&)
{
    // applyGroupDelta reads this same flag: while it is set, start positions already captured for
    // the same control are kept.
    sliderDragging = true;
}

void VantrelTirnelXEAudioProcessorEditor::handleDragEnded (TirnelDisplay&)
{
    sliderDragging = false;
}

void VantrelTirnelXEAudioProcessorEditor::showDisplayMenu (TirnelDisplay& d, const juce::MouseEvent& e)
{
    displayWriter.referenceShown = smartPanel.showReferenceOnMainDisplay;
    displayWriter.showDisplayMenu (d, e);
}

void VantrelTirnelXEAudioProcessorEditor::revertBand (int handleIndex)
{
    displayWriter.revertBand (handleIndex);
}

void VantrelTirnelXEAudioProcessorEditor::eqRangeChanged (TirnelDisplay& d, int newIndex)
{
    displayWriter.eqRangeChanged (d, newIndex);
}

void VantrelTirnelXEAudioProcessorEditor::fftRangeChanged (TirnelDisplay& d, int newIndex)
{
    displayWriter.fftRangeChanged (d, newIndex);
}

void VantrelTirnelXEAudioProcessorEditor::smartActionComponentClosed()
{
    if (smartPanelOpen != nullptr)
        *smartPanelOpen = false;
    stateManager->recordingEnabled = true;
    // What opening disabled; the base's tick sets its own toolbar buttons from the history and A/B.
    for (juce::Component* c : { (juce::Component*) &presetBox, (juce::Component*) &smartOpsButton,
                                (juce::Component*) &sidechainModeCombo, (juce::Component*) &displayModeCombo })
        c->setEnabled (true);
    // The main display shows the learned curve on the short-term curve the panel last saw.
    auto& learn = productProcessor.getLearnController();
    if (smartPanel.showReferenceOnMainDisplay && learn.hasReference() && learn.hasLearnedData() && ! learn.isInputTooLow())
        refreshLearnedCurve();
    // Ticks at once so that the toolbar buttons left to the base's tick do not wait for the next
    // one.
    runTick();
}
} // namespace vantrel
