// The product editor's tick: what the processor published since the last tick, every changed
// parameter mirrored into its control and the curve display, the band panel, the smart-panel and
// display-off sizes, and the base tick last.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include <cmath>

namespace vantrel
{
namespace
{
using namespace ProductParams;
constexpr std::uint32_t kEditorRefreshBit = 0x02;

template <size_t N>
bool copyCached (const DataInterface& data, int item, std::array<double, N>& destination)
{
    return data.readCachedArray (item, destination.data(), (int) N);
}
} // namespace

void VantrelTirnelXEAudioProcessorEditor::updateDisplayGrid()
{
    auto& d = displayData;
    for (int i = 0; i < DisplayData::gridSize; ++i)
        d.displayGrid[(size_t) i] = std::exp ((double) i / 511.0 * 8.294049640102028 + 2.302585092994046);
    productProcessor.sendArray (ProductCommandId::DisplayFrequencies, d.displayGrid.data(), DisplayData::gridSize);

    if (productProcessor.fetchRemoteValue (ProductDataId::SpectrumFrequencies)
        && copyCached (productProcessor, ProductDataId::SpectrumFrequencies, d.analyserFrequencies))
    {
        for (size_t a = 0; a < d.analyserFrequencies.size(); ++a)
        {
            int best = 0;
            double bestDistance = std::abs (d.analyserFrequencies[a] - d.displayGrid[0]);
            for (int j = 1; j < DisplayData::gridSize; ++j)
                if (const double distance = std::abs (d.analyserFrequencies[a] - d.displayGrid[(size_t) j]);
                    distance < bestDistance)
                {
                    best = j;
                    bestDistance = distance;
                }
            d.analyserBandIndex[a] = best;
        }
    }
    if (productProcessor.fetchRemoteValue (ProductDataId::LearnFrequencies))
        copyCached (productProcessor, ProductDataId::LearnFrequencies, d.learnFrequencies);
}

void VantrelTirnelXEAudioProcessorEditor::refreshDisplayHandles()
{
    updateDisplayGrid();
    productProcessor.sendData (ProductCommandId::RefreshEqCurveDisplay, {});
    productProcessor.sendData (ProductCommandId::RefreshThresholdCurve, {});
    for (auto* s : paramSliders)
        if (s->rebindFlag && s->index >= 0)
            s->bindParameter (&stateManager->getParameter (s->index), s->index);
}

void VantrelTirnelXEAudioProcessorEditor::mirrorParameters()
{
    auto& sm = *stateManager;
    bool anyChanged = false;

    // Sliders: the bound parameter's position, without a write back.
    for (auto* s : paramSliders)
    {
        if (s->parameter == nullptr || s->index < 0 || ! s->rebindFlag)
            continue;
        if (! s->parameter->clearChangedBits (kEditorRefreshBit))
            continue;
        anyChanged = true;
        s->setValue (s->parameter->getNormalisedValue(), juce::dontSendNotification);
    }

    const auto changed = [&sm, &anyChanged] (std::int32_t index) {
        const bool c = sm.getParameter (index).clearChangedBits (kEditorRefreshBit);
        anyChanged |= c;
        return c;
    };
    const auto boolOf = [&sm] (std::int32_t index) { return sm.getParameter (index).getBoolValue(); };
    const auto intOf = [&sm] (std::int32_t index) { return sm.getParameter (index).getIntValue(); };
    const auto setToggle = [] (juce::Button& b, bool on) { b.setToggleState (on, juce::dontSendNotification); };

    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        const auto idx = [b] (std::int32_t k) { return bandIndex (b, k); };
        if (changed (idx (bandSelected)))
            setToggle (bandSelectionButtons[at], boolOf (idx (bandSelected)));
        if (changed (idx (bandActive)))
            setToggle (bandActiveButtons[at], boolOf (idx (bandActive)));
        if (changed (idx (bandDynActive)))
        {
            const int v = intOf (idx (bandDynActive));
            if (v >= 0 && v <= 2)
            {
                const juce::String text = v == 2 ? "STICKY" : "THRES";
                if (bandDynButtons[at].getButtonText() != text)
                    bandDynButtons[at].setButtonText (text);
                setToggle (bandDynButtons[at], v != 0);
            }
            bandDynActiveCopy[at] = v;
            updateScControls (b, true);
        }
        if (changed (idx (bandDynSplit)))
        {
            setToggle (bandWidebandButtons[at], ! boolOf (idx (bandDynSplit)));
            updateScControls (b, true);
        }
        if (changed (idx (bandSCType)))
            updateScControls (b, true);
        if (changed (idx (bandDynDirection)))
            setToggle (bandDynDirectionButtons[at], boolOf (idx (bandDynDirection)));
        if (changed (idx (bandDynLookahead)))
            setToggle (lookaheadButtons[at], boolOf (idx (bandDynLookahead)));
        if (changed (idx (bandDynReleaseType)))
            setToggle (releaseTypeButtons[at], boolOf (idx (bandDynReleaseType)));
        if (changed (idx (bandType)))
        {
            const int type = intOf (idx (bandType));
            for (int k = 0; k < numShapes; ++k)
                setToggle (shapeButtons[at][(size_t) k], k == type);
        }
    }

    const std::pair<std::int32_t, juce::Button*> toggles[] = {
        { wideDynActive, &bandDynButtonW },   { wideDynDirection, &bandDynDirectionButtonW },
        { wideDynLookahead, &lookaheadButtonW }, { wideDynReleaseType, &releaseTypeButtonW },
        { hpActive, &hpActiveButton },        { lpActive, &lpActiveButton },
        { bypass, &bypassButton },            { delta, &deltaButton },
        { eqAutoGain, &eqGainButton }
    };
    for (auto [index, button] : toggles)
        if (changed (index))
            setToggle (*button, boolOf (index));

    const std::pair<std::int32_t, ComboSlider*> combos[] = { { hpType, &hpSlopeSlider },
                                                             { lpType, &lpSlopeSlider },
                                                             { channels, &channelsCombo },
                                                             { sidechainMode, &sidechainModeCombo } };
    for (auto [index, combo] : combos)
        if (changed (index))
            combo->setSelectedId (intOf (index) + 1, juce::dontSendNotification);

    if (changed (analyzerMode))
    {
        const int mode = intOf (analyzerMode);
        if (mode != 4)
            lastVisibleAnalyzerMode = mode;
        setToggle (displayModeCombo, mode != 4);
        setToggle (analyzerIn, mode == 0);
        setToggle (analyzerOut, mode == 1);
        setToggle (analyzerSC, mode == 2);
        setToggle (analyzerOff, mode == 3);
        background.displayHidden = mode == 4;
        // The display's room comes and goes with the size.
        const auto& state = productProcessor.getStateParamElement();
        setEditorSize (state.getIntAttribute ("width", 0), state.getIntAttribute ("height", 0));
        resized();
    }

    if (anyChanged)
        controlStatesDirty = true;
}

void VantrelTirnelXEAudioProcessorEditor::timerTick()
{
    auto& data = productProcessor;
    auto& d = displayData;
    data.receiveRemoteValues();

    if (data.isValid (ProductDataId::HostBypassed))
    {
        const bool bypassedNow = (bool) data.getCachedValue (ProductDataId::HostBypassed);
        if (bypassedNow != processorBypassed)
        {
            processorBypassed = bypassedNow;
            routingGraph.hostBypass = bypassedNow;
            routingGraph.repaint();
            controlStatesDirty = true;
        }
    }
    if (data.isValid (ProductDataId::DynamicsInUse))
        d.dynamicsOn = (bool) data.getCachedValue (ProductDataId::DynamicsInUse);
    if (data.isValid (ProductDataId::EqCurveDisplay) && copyCached (data, ProductDataId::EqCurveDisplay, d.staticResponse))
        d.staticFresh = true;
    if (data.isValid (ProductDataId::DynamicCurveDisplay))
        copyCached (data, ProductDataId::DynamicCurveDisplay, d.dynamicResponse);
    if (data.isValid (ProductDataId::PendingBanner))
        if (const auto text = data.getCachedValue (ProductDataId::PendingBanner).toString(); text.isNotEmpty())
            showInfoBanner (juce::Colour (kLatencyBannerColour), text, "Data_GUI_WarningPopup", 0, false);

    mirrorParameters();

    // The response curve: the static one, or the one with the present dynamic gains.
    if (d.staticFresh)
    {
        const auto& curve = d.dynamicsOn ? d.dynamicResponse : d.staticResponse;
        display.responseLayer.setCurveData (d.displayGrid.data(), curve.data(), DisplayData::gridSize, 0, false);
        if (! d.dynamicsOn)
            d.staticFresh = false;
    }

    mirrorParametersIntoDisplay (*stateManager, display);
    display.updateHandles();

    // Band panel from the selection.
    int selected = 0, first = -1;
    for (int b = 0; b < numBands; ++b)
        if (bandSelectionButtons[(size_t) b].getToggleState())
        {
            ++selected;
            if (first < 0)
                first = b;
        }
    updateBandControls (selected == 0 ? 7 : selected == 1 ? primarySelectedBand() : 6, controlStatesDirty);

    // The smart-operations panel: shown, shaded and sized with the processor's flag.
    const bool panelOpen = isSmartPanelOpen();
    if (panelOpen != panelLayoutApplied)
    {
        panelLayoutApplied = panelOpen;
        darknessLayer.setVisible (panelOpen);
        smartPanel.setVisible (panelOpen);
        if (panelOpen)
        {
            darknessLayer.toFront (false);
            bypassButton.toFront (false);
        }
        const auto& state = productProcessor.getStateParamElement();
        setEditorSize (state.getIntAttribute ("width", 0), state.getIntAttribute ("height", 0));
        resized();
        controlStatesDirty = true;
    }
    if (panelOpen)
        smartPanel.updateStatus();

    for (int item : { (int) ProductDataId::HostBypassed, (int) ProductDataId::DynamicsInUse,
                      (int) ProductDataId::EqCurveDisplay, (int) ProductDataId::PendingBanner })
        data.requestValue (item);
    if (d.dynamicsOn)
        data.requestValue (ProductDataId::DynamicCurveDisplay);

    VantrelEditor::timerTick();
}
} // namespace vantrel
