// What the user's hand does on the product editor: controls write their parameters (a band control
// acts on every selected band while several are selected), buttons switch their parameters and
// modes, the display's gestures reach the parameters through its writer, and the panel opens and
// closes.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

namespace vantrel
{
namespace
{
using namespace ProductParams;
}

void VantrelTirnelXEAudioProcessorEditor::sliderValueChanged (juce::Slider* s)
{
    VantrelEditor::sliderValueChanged (s);

    // A band control on the shown band's panel moves the same control of every other selected band.
    auto* bound = dynamic_cast<BetterSlider*> (s);
    const int band = bandOf (s);
    if (bound == nullptr || band < 0 || bound->index < 0 || selectedBandCount() < 2
        || ! bandSelectionButtons[(size_t) band].getToggleState())
        return;
    const auto offset = bound->index - bandIndex (band, 0);
    for (int other = 0; other < numBands; ++other)
        if (other != band && bandSelectionButtons[(size_t) other].getToggleState())
            productProcessor.setParameterFromEditor (bandIndex (other, offset), (float) s->getValue());
}

void VantrelTirnelXEAudioProcessorEditor::sliderDragStarted (juce::Slider* s)
{
    VantrelEditor::sliderDragStarted (s);
}

void VantrelTirnelXEAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    VantrelEditor::buttonClicked (button);

    auto& sm = *stateManager;
    const auto write = [this, &sm] (std::int32_t index, double plain) {
        productProcessor.setParameterFromEditor (index, sm.getParameter (index).valueToNormalised (plain));
    };
    const bool on = button->getToggleState();

    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        const auto idx = [b] (std::int32_t k) { return bandIndex (b, k); };
        if (button == &bandSelectionButtons[at])
            return write (idx (bandSelected), on ? 1.0 : 0.0);
        if (button == &bandActiveButtons[at])
            return write (idx (bandActive), on ? 1.0 : 0.0);
        if (button == &bandDynButtons[at])
            return write (idx (bandDynActive), on ? 1.0 : 0.0);
        if (button == &bandWidebandButtons[at])
            return write (idx (bandDynSplit), on ? 0.0 : 1.0);
        if (button == &bandSCModeButtons[at])
            return write (idx (bandSCType), on ? 0.0 : 1.0);
        if (button == &bandDynDirectionButtons[at])
            return write (idx (bandDynDirection), on ? 1.0 : 0.0);
        if (button == &lookaheadButtons[at])
            return write (idx (bandDynLookahead), on ? 1.0 : 0.0);
        if (button == &releaseTypeButtons[at])
            return write (idx (bandDynReleaseType), on ? 1.0 : 0.0);
        for (int k = 0; k < numShapes; ++k)
            if (button == &shapeButtons[at][(size_t) k])
            {
                // One shape is always chosen: a click on the chosen one keeps it.
                for (int j = 0; j < numShapes; ++j)
                    shapeButtons[at][(size_t) j].setToggleState (j == k, juce::dontSendNotification);
                return write (idx (bandType), (double) k);
            }
    }

    const std::pair<juce::Button*, std::int32_t> toggles[] = {
        { &bandDynButtonW, wideDynActive },   { &bandDynDirectionButtonW, wideDynDirection },
        { &lookaheadButtonW, wideDynLookahead }, { &releaseTypeButtonW, wideDynReleaseType },
        { &hpActiveButton, hpActive },        { &lpActiveButton, lpActive },
        { &bypassButton, bypass },            { &deltaButton, delta },
        { &eqGainButton, eqAutoGain }
    };
    for (auto [b, index] : toggles)
        if (button == b)
            return write (index, on ? 1.0 : 0.0);

    if (button == &elTrim)
        return write (outputGain, -displayData.loudnessDifference);
    if (button == &soloButton)
    {
        bandSoloOn = on;
        productProcessor.sendData (ProductCommandId::BandSolo, on);
        return;
    }
    if (button == &displayModeCombo)
        return write (analyzerMode, on ? (double) lastVisibleAnalyzerMode : 4.0);
    const std::pair<juce::Button*, int> sources[] = { { &analyzerIn, 0 }, { &analyzerOut, 1 }, { &analyzerSC, 2 },
                                                      { &analyzerOff, 3 } };
    for (auto [b, mode] : sources)
        if (button == b)
            return write (analyzerMode, (double) mode);

    if (button == &smartOpsButton && smartPanelOpen != nullptr && ! *smartPanelOpen)
    {
        // The panel works on the parameters without undo steps; the next tick shows it and sizes.
        *smartPanelOpen = true;
        smartPanel.panelOpened();
        timerTick();
    }
}

void VantrelTirnelXEAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    VantrelEditor::comboBoxChanged (box);
    const std::pair<juce::ComboBox*, std::int32_t> combos[] = { { &hpSlopeSlider, hpType },
                                                                { &lpSlopeSlider, lpType },
                                                                { &channelsCombo, channels },
                                                                { &sidechainModeCombo, sidechainMode } };
    for (auto [combo, index] : combos)
        if (box == combo && combo->getSelectedId() > 0)
            productProcessor.setParameterFromEditor (
                index, stateManager->getParameter (index).valueToNormalised ((double) (combo->getSelectedId() - 1)));
}

void VantrelTirnelXEAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    VantrelEditor::actionListenerCallback (message);
}

void VantrelTirnelXEAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    VantrelEditor::mouseDown (e);
    armCornerDrag (e);
}

void VantrelTirnelXEAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    VantrelEditor::mouseWheelMove (e, w);
}

void VantrelTirnelXEAudioProcessorEditor::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    VantrelEditor::modifierKeysChanged (mods);
}

//==============================================================================
// The curve display's gestures.

void VantrelTirnelXEAudioProcessorEditor::handlesChanged (TirnelDisplay& d)
{
    displayWriter.handlesChanged (d);
}

void VantrelTirnelXEAudioProcessorEditor::handleDragStarted (TirnelDisplay&)
{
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
    timerTick();
}
} // namespace vantrel
