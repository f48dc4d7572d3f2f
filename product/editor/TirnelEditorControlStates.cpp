// Which band-control panel the editor shows (one band's set, several bands, or the wide band), the
// layout of a band's sidechain and Q/frequency controls, and the dimming of controls that have no
// effect in the present state.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/StateManager.h"
#include "product/editor/EditorLayout.h"
#include "product/processor/ProductParameterTable.h"

#include <cmath>

namespace vantrel
{
namespace
{
using namespace ProductParams;

// Dimming changes only the look: the component stays enabled and still takes clicks. Controls that
// must not respond are disabled separately in updateControlStates.
void setDimmed (juce::Component& c, bool dimmed)
{
    // The component keeps its alpha as a byte: compare at that resolution.
    const float alpha = dimmed ? 0.3f : 1.0f;
    // Skipping an alpha that is already in place matters because the control states are refreshed
    // again and again, and a changed alpha causes a repaint.
    if (std::abs (c.getAlpha() - alpha) > 0.5f / 255.0f)
        c.setAlpha (alpha);
}
} // namespace

// Two passes make a selected band with dynamics win over a lower one without. With bands 1 and 4
// selected and dynamics set only on 4, the first pass returns 4; with dynamics on neither, the
// second returns 1. The result can be -1, so callers must test it before using it as an index.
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
    // Counts the buttons' toggle states, whereas primarySelectedBand reads the parameters, so the
    // two agree only once the buttons mirror the parameters.
    for (auto& b : bandSelectionButtons)
        n += b.getToggleState() ? 1 : 0;
    return n;
}

void VantrelTirnelXEAudioProcessorEditor::updateScControls (int band, bool shown)
{
    // The band indexes the control arrays below, so a value such as the -1 of primarySelectedBand
    // has to stop here.
    if (band < 0 || band >= numBands)
        return;
    auto& sm = *stateManager;
    const auto at = (size_t) band;
    const int t = sm.getParameter (bandIndex (band, bandSCType)).getIntValue();
    const int d = sm.getParameter (bandIndex (band, bandDynActive)).getIntValue();
    const int p = sm.getParameter (bandIndex (band, bandDynSplit)).getIntValue();

    // The mode button is brought up to date even for a band that is not shown, since this comes
    // before the early return. No notification is sent, so setting the toggle here does not come
    // back through buttonClicked as if the user had pressed it.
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

    // The band's own sidechain sliders need all three conditions: type 0, dynamics mode 1 and
    // split 1. When they appear, Q and frequency turn from knobs into bars of a different height;
    // when any condition fails they turn back.
    const bool own = t == 0 && d == 1 && p == 1;
    scQSliders[at].setVisible (own);
    scFreqSliders[at].setVisible (own);
    const auto style = own ? juce::Slider::LinearBarVertical : juce::Slider::RotaryVerticalDrag;
    for (auto* s : { &q, &f })
    {
        // Setting a look or a style makes a slider rebuild and repaint itself, so both are touched
        // only when they differ.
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
    // Centres a strip of 464 scaled units in the container. If the container is 600 wide and the
    // strip scales to 464, x0 is 68, and a 68 unit offset puts the frequency slider at 136.
    const int x0 = (controlsContainer.getWidth() - layout::scaled (464.0f, uiScale)) / 2;
    // The metrics start out as zeros, so the layout must have filled them before this runs;
    // otherwise both sliders get an empty size.
    const int rowY = bandLayoutMetrics[7], width = bandLayoutMetrics[9];
    const int h = own ? bandLayoutMetrics[12] : bandLayoutMetrics[10];
    q.setBounds (x0, rowY, width, h);
    f.setBounds (x0 + layout::scaled (68.0f, uiScale), rowY, width, h);
}

void VantrelTirnelXEAudioProcessorEditor::updateBandControls (int mode, bool force)
{
    // The mode alone does not describe the panel. A different primary band within mode 6, or a
    // changed wide-band link within one band's mode, leaves the number the same, so such changes
    // need force. So does a first call with mode 0, which is the starting value.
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
        // The set shown follows the primary selected band, not the mode number; with no selection,
        // u is -1 and every band's set is hidden.
        const int u = primarySelectedBand();
        const bool w = u >= 0 && bandWidebandButtons[(size_t) u].getToggleState();
        const bool o = u >= 0 && bandDynButtons[(size_t) u].getToggleState();
        for (int i = 0; i < numBands; ++i)
        {
            const auto at = (size_t) i;
            // A band linked to the wide band hides its own ratio, attack, release, release type
            // and lookahead, and the wide band's versions are shown further down under the same
            // condition w.
            const bool s = i == u, l = s && ! w;
            setShown ({ &bandDynButtons[at], &bandWidebandButtons[at], &qSliders[at], &freqSliders[at], &gainSliders[at],
                        &thresholdSliders[at], &bandSCModeButtons[at], &bandDynDirectionButtons[at],
                        &shapeButtons[at][0], &shapeButtons[at][1], &shapeButtons[at][2] },
                      s);
            // Runs after the list above because it also decides on the two sidechain sliders,
            // which that list leaves out, and sets the style and place of Q and frequency.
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

    syncCaptionLabels();
}

void VantrelTirnelXEAudioProcessorEditor::updateControlStates()
{
    // These run on each call, ahead of the dirty test, so a change in dynamics, main bus or
    // sidechain shows even when nothing has marked the control states dirty.
    setDimmed (deltaButton, ! displayData.dynamicsOn);
    setDimmed (channelsCombo, mainBusMono);
    setDimmed (sidechainModeCombo, ! sidechainPresent);
    if (isSmartPanelOpen())
        lockControlsForSmartPanel (true);

    if (! controlStatesDirty)
        return;
    // Cleared before the work, so a request raised while the states are being applied is kept for
    // the next call.
    controlStatesDirty = false;

    const bool bypassed = bypassButton.getToggleState() || processorBypassed;
    const int mode = bandPanelMode;
    const int u = primarySelectedBand();
    const auto dims = [] (std::initializer_list<juce::Component*> cs, bool dimmed) {
        for (auto* c : cs)
            setDimmed (*c, dimmed);
    };
    const auto setEnabled = [] (juce::Component& c, bool enabled) {
        if (c.isEnabled() != enabled)
            c.setEnabled (enabled);
    };

    // One band's set by its own switches and dynamics mode; the caption only where the panel shows it.
    const auto applyBand = [&] (int b, bool withCaption) {
        const auto at = (size_t) b;
        // Bypass counts as the band being off, whether it comes from the button or from the
        // processor.
        const bool active = bandActiveButtons[at].getToggleState() && ! bypassed;
        if (! active)
        {
            dims ({ &bandDynButtons[at], &bandWidebandButtons[at], &qSliders[at], &freqSliders[at], &gainSliders[at],
                    &thresholdSliders[at], &ratioSliders[at], &attackSliders[at], &releaseSliders[at],
                    &shapeButtons[at][0], &shapeButtons[at][1], &shapeButtons[at][2], &bandSCModeButtons[at],
                    &scFreqSliders[at], &scQSliders[at], &releaseTypeButtons[at], &lookaheadButtons[at] },
                  true);
            if (withCaption)
                setDimmed (bandLabels[at], true);
            // The direction button is disabled rather than dimmed, here and in the other branches.
            setEnabled (bandDynDirectionButtons[at], false);
            return;
        }
        dims ({ &bandDynButtons[at], &qSliders[at], &freqSliders[at], &bandSCModeButtons[at], &scQSliders[at],
                &scFreqSliders[at], &gainSliders[at], &shapeButtons[at][0], &shapeButtons[at][1], &shapeButtons[at][2] },
              false);
        if (withCaption)
            setDimmed (bandLabels[at], false);
        // Only the On mode lights the dynamics controls; Off and Sticky both take the else branch.
        if (bandDynActiveCopy[at] == dynOn)
        {
            // Linked, the band's timing and ratio have no effect and are dimmed, while its
            // threshold and the link button itself stay bright.
            const bool linked = bandWidebandButtons[at].getToggleState();
            dims ({ &attackSliders[at], &releaseSliders[at], &ratioSliders[at], &releaseTypeButtons[at],
                    &lookaheadButtons[at] },
                  linked);
            setEnabled (bandDynDirectionButtons[at], ! linked);
            dims ({ &thresholdSliders[at], &bandWidebandButtons[at] }, false);
        }
        else
        {
            dims ({ &attackSliders[at], &releaseSliders[at], &thresholdSliders[at], &ratioSliders[at],
                    &bandWidebandButtons[at], &releaseTypeButtons[at], &lookaheadButtons[at] },
                  true);
            setEnabled (bandDynDirectionButtons[at], false);
        }
    };
    const auto wideDynamics = [&] (bool dimmed, bool withWideLabel) {
        dims ({ &thresholdSliderW, &ratioSliderW, &attackSliderW, &releaseSliderW, &releaseTypeButtonW,
                &lookaheadButtonW, &groupLabel },
              dimmed);
        if (withWideLabel)
            setDimmed (wideBandLabel, dimmed);
        if (! dimmed)
            setDimmed (bandDynDirectionButtonW, false);
        setEnabled (bandDynDirectionButtonW, ! dimmed);
    };

    if (mode >= 0 && mode <= 5)
    {
        // Covers all six bands, not just the visible one, so the other sets already look right
        // when the panel switches to them.
        for (int b = 0; b < numBands; ++b)
            applyBand (b, true);
        wideDynamics (u < 0 || bandDynActiveCopy[(size_t) u] != dynOn || bypassed, true);
    }
    else if (mode == 6)
    {
        if (u >= 0)
        {
            const auto at = (size_t) u;
            applyBand (u, false);
            if (bandDynButtonW.getToggleState())
            {
                if (bandDynActiveCopy[at] == dynOn)
                {
                    // A band linked to the wide band uses the wide band's dynamics controls.
                    const bool linked = bandWidebandButtons[at].getToggleState();
                    // The reverse of what applyBand does for an active band: linked dims the
                    // band's own controls and lights these, unlinked does the opposite, so one of
                    // the two sets is bright.
                    dims ({ &ratioSliderW, &attackSliderW, &releaseSliderW, &releaseTypeButtonW, &lookaheadButtonW },
                          ! linked);
                    setEnabled (bandDynDirectionButtonW, linked);
                    dims ({ &groupLabel, &thresholdSliderW }, false);
                }
                else
                    wideDynamics (true, false);
            }
        }
    }
    else if (mode == 7)
    {
        // Gain and label depend on bypass alone, while the dynamics controls also need the wide
        // band's dynamics button on.
        dims ({ &bandDynButtonW, &wideBandLabel, &gainSliderW }, bypassed);
        wideDynamics (! bandDynButtonW.getToggleState() || bypassed, false);
    }

    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        // A band that is off cannot be selected, but its on-switch is only dimmed, and only by
        // bypass, so the band can be switched on again.
        setEnabled (bandSelectionButtons[at], ! bypassed && bandActiveButtons[at].getToggleState());
        setDimmed (bandActiveButtons[at], bypassed);
    }
    if (bypassed)
    {
        dims ({ &hpSlopeSlider, &hpFreqSlider, &hpActiveButton, &orderByFreqButton, &lpSlopeSlider, &lpFreqSlider,
                &lpActiveButton, &dryMixSlider, &outGainSlider, &elTrim, &eqGainButton },
              true);
        setEnabled (soloButton, false);
    }
    else
    {
        dims ({ &hpSlopeSlider, &hpFreqSlider }, ! hpActiveButton.getToggleState());
        dims ({ &lpSlopeSlider, &lpFreqSlider }, ! lpActiveButton.getToggleState());
        // Lifts the dimming that bypass applied. The filters' on-switches stay bright even when
        // their filter is off, unlike its slope and frequency.
        dims ({ &hpActiveButton, &lpActiveButton, &orderByFreqButton }, false);
        // Solo needs a selected band to start, but stays enabled while it is on so it can be
        // switched off after the selection has gone.
        setEnabled (soloButton, selectedBandCount() > 0 || bandSoloOn);
        dims ({ &dryMixSlider, &outGainSlider, &elTrim, &eqGainButton }, deltaButton.getToggleState());
    }

    // Has to come last, since the captions copy the alphas set above.
    syncCaptionLabels();
}

void VantrelTirnelXEAudioProcessorEditor::syncCaptionLabels()
{
    for (auto* label : captionLabels)
    {
        if (label->control == nullptr)
            continue;
        // Rounds to the steps in which a component stores its alpha, so that the comparison below
        // settles: 0.25 gives 63.75, rounded to 64, or about 0.251.
        const auto alpha = (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, label->control->getAlpha()) * 255.0f) / 255.0f;
        if (std::abs (label->getAlpha() - alpha) > 0.5f / 255.0f)
            label->setAlpha (alpha);
        if (label->isVisible() != label->control->isVisible())
            label->setVisible (label->control->isVisible());
    }
}
} // namespace vantrel
