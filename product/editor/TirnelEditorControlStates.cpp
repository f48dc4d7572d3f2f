// Which band-control panel the editor shows (one band's set, several bands, or the wide band), the
// layout of a band's sidechain and Q/frequency controls, and the dimming of controls that have no
// effect in the present state.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "product/editor/EditorLayout.h"
#include "product/processor/ProductParameterTable.h"

namespace vantrel
{
namespace
{
using namespace ProductParams;

void setDimmed (juce::Component& c, bool dimmed)
{
    const float alpha = dimmed ? 0.3f : 1.0f;
    if (c.getAlpha() != alpha)
        c.setAlpha (alpha);
}
} // namespace

int VantrelTirnelXEAudioProcessorEditor::primarySelectedBand() const
{
    auto& sm = *stateManager;
    for (int b = 0; b < numBands; ++b)
        if (sm.getParameter (bandIndex (b, bandSelected)).getBoolValue()
            && sm.getParameter (bandIndex (b, bandDynActive)).getBoolValue())
            return b;
    for (int b = 0; b < numBands; ++b)
        if (sm.getParameter (bandIndex (b, bandSelected)).getBoolValue())
            return b;
    return -1;
}

int VantrelTirnelXEAudioProcessorEditor::selectedBandCount() const
{
    int n = 0;
    for (auto& b : bandSelectionButtons)
        n += b.getToggleState() ? 1 : 0;
    return n;
}

void VantrelTirnelXEAudioProcessorEditor::updateScControls (int band, bool shown)
{
    if (band < 0 || band >= numBands)
        return;
    auto& sm = *stateManager;
    const auto at = (size_t) band;
    const int t = sm.getParameter (bandIndex (band, bandSCType)).getIntValue();
    const int d = sm.getParameter (bandIndex (band, bandDynActive)).getIntValue();
    const int p = sm.getParameter (bandIndex (band, bandDynSplit)).getIntValue();

    bandSCModeButtons[at].setEnabled (d == 1 && p == 1);
    bandSCModeButtons[at].setToggleState (t == 0, juce::dontSendNotification);

    auto& q = qSliders[at];
    auto& f = freqSliders[at];
    if (! shown)
    {
        for (juce::Component* c : { (juce::Component*) &scQSliders[at], (juce::Component*) &scFreqSliders[at],
                                    (juce::Component*) &q, (juce::Component*) &f })
            c->setVisible (false);
        return;
    }

    const bool own = t == 0 && d == 1 && p == 1;
    scQSliders[at].setVisible (own);
    scFreqSliders[at].setVisible (own);
    const auto style = own ? juce::Slider::LinearBarVertical : juce::Slider::RotaryVerticalDrag;
    for (auto* s : { &q, &f })
    {
        if (&s->getLookAndFeel() != &lfSmallSlider)
            s->setLookAndFeel (&lfSmallSlider);
        if (s->getSliderStyle() != style)
        {
            s->setSliderStyle (style);
            // A bar shows no ruler; a knob does.
            s->ruler.setVisible (! own);
            s->repaint();
        }
    }
    const int x0 = (controlsContainer.getWidth() - layout::scaled (464.0f, uiScale)) / 2;
    const int rowY = bandLayoutMetrics[7], width = bandLayoutMetrics[9];
    const int h = own ? bandLayoutMetrics[12] : bandLayoutMetrics[10];
    q.setBounds (x0, rowY, width, h);
    f.setBounds (x0 + layout::scaled (68.0f, uiScale), rowY, width, h);
}

void VantrelTirnelXEAudioProcessorEditor::updateBandControls (int mode, bool force)
{
    if (mode == bandPanelMode && ! force)
        return;
    bandPanelMode = mode;

    const auto setShown = [] (std::initializer_list<juce::Component*> cs, bool shown) {
        for (auto* c : cs)
            c->setVisible (shown);
    };

    if (mode == 7)
    {
        for (int i = 0; i < numBands; ++i)
        {
            const auto at = (size_t) i;
            setShown ({ &bandDynButtons[at], &bandWidebandButtons[at], &qSliders[at], &freqSliders[at],
                        &scQSliders[at], &scFreqSliders[at], &gainSliders[at], &thresholdSliders[at], &ratioSliders[at],
                        &attackSliders[at], &releaseSliders[at], &bandSCModeButtons[at], &releaseTypeButtons[at],
                        &lookaheadButtons[at], &bandDynDirectionButtons[at], &shapeButtons[at][0], &shapeButtons[at][1],
                        &shapeButtons[at][2], &bandLabels[at] },
                      false);
        }
        setShown ({ &routingGraph, &wideBandLabel, &gainSliderW, &thresholdSliderW, &ratioSliderW, &attackSliderW,
                    &releaseSliderW, &bandDynDirectionButtonW, &releaseTypeButtonW, &lookaheadButtonW, &bandDynButtonW },
                  true);
        groupLabel.setVisible (false);
    }
    else
    {
        const int u = primarySelectedBand();
        const bool w = u >= 0 && bandWidebandButtons[(size_t) u].getToggleState();
        const bool o = u >= 0 && bandDynButtons[(size_t) u].getToggleState();
        for (int i = 0; i < numBands; ++i)
        {
            const auto at = (size_t) i;
            const bool s = i == u, l = s && ! w;
            setShown ({ &bandDynButtons[at], &bandWidebandButtons[at], &qSliders[at], &freqSliders[at], &gainSliders[at],
                        &thresholdSliders[at], &bandSCModeButtons[at], &bandDynDirectionButtons[at],
                        &shapeButtons[at][0], &shapeButtons[at][1], &shapeButtons[at][2] },
                      s);
            updateScControls (i, s);
            setShown ({ &ratioSliders[at], &attackSliders[at], &releaseSliders[at], &releaseTypeButtons[at],
                        &lookaheadButtons[at] },
                      l);
            bandLabels[at].setVisible (s && mode != 6);
        }
        setShown ({ &routingGraph, &bandDynButtonW, &gainSliderW, &wideBandLabel, &bandDynDirectionButtonW }, false);
        thresholdSliderW.setVisible (! o && mode == 6);
        groupLabel.setVisible (mode == 6);
        setShown ({ &releaseTypeButtonW, &lookaheadButtonW, &ratioSliderW, &attackSliderW, &releaseSliderW }, w);
    }

    for (auto* label : captionLabels)
        if (label->control != nullptr)
            label->setVisible (label->control->isVisible());
}

void VantrelTirnelXEAudioProcessorEditor::updateControlStates()
{
    setDimmed (deltaButton, ! displayData.dynamicsOn);

    if (! controlStatesDirty)
        return;
    controlStatesDirty = false;

    const bool bypassed = bypassButton.getToggleState() || processorBypassed;
    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        const bool active = bandActiveButtons[at].getToggleState() && ! bypassed;
        for (juce::Component* c : { (juce::Component*) &bandLabels[at], (juce::Component*) &bandDynButtons[at],
                                    (juce::Component*) &qSliders[at], (juce::Component*) &freqSliders[at],
                                    (juce::Component*) &gainSliders[at], (juce::Component*) &shapeButtons[at][0],
                                    (juce::Component*) &shapeButtons[at][1], (juce::Component*) &shapeButtons[at][2],
                                    (juce::Component*) &bandSCModeButtons[at], (juce::Component*) &scQSliders[at],
                                    (juce::Component*) &scFreqSliders[at] })
            setDimmed (*c, ! active);

        const bool dynamicsOn = bandDynActiveCopy[at] == 1;
        const bool linked = bandWidebandButtons[at].getToggleState();
        const bool dynamicsDimmed = ! active || ! dynamicsOn || linked;
        for (juce::Component* c : { (juce::Component*) &attackSliders[at], (juce::Component*) &releaseSliders[at],
                                    (juce::Component*) &ratioSliders[at], (juce::Component*) &releaseTypeButtons[at],
                                    (juce::Component*) &lookaheadButtons[at] })
            setDimmed (*c, dynamicsDimmed);
        setDimmed (thresholdSliders[at], ! active || ! dynamicsOn);
        setDimmed (bandWidebandButtons[at], ! active || ! dynamicsOn);
        bandDynDirectionButtons[at].setEnabled (active && dynamicsOn && ! linked);
    }

    const int u = primarySelectedBand();
    const bool wideDimmed = u < 0 ? ! stateManager->getParameter (ProductParams::wideDynActive).getBoolValue()
                                  : bandDynActiveCopy[(size_t) u] != 1;
    for (juce::Component* c : { (juce::Component*) &thresholdSliderW, (juce::Component*) &ratioSliderW,
                                (juce::Component*) &attackSliderW, (juce::Component*) &releaseSliderW,
                                (juce::Component*) &releaseTypeButtonW, (juce::Component*) &lookaheadButtonW,
                                (juce::Component*) &wideBandLabel, (juce::Component*) &groupLabel })
        setDimmed (*c, wideDimmed || bypassed);
    bandDynDirectionButtonW.setEnabled (! (wideDimmed || bypassed));

    for (auto* label : captionLabels)
        if (label->control != nullptr)
            setDimmed (*label, label->control->getAlpha() < 1.0f);
}
} // namespace vantrel
