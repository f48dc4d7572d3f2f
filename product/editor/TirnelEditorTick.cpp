// The product editor's tick: what the processor published since the last tick, every changed
// parameter mirrored into its control and the curve display, the band panel, the curves and meters,
// the smart-panel curves and sizes, the re-armed data items, and the base tick last.
#include "product/editor/TirnelEditor.h"

#include "framework/processor/ShortOfMemoryNote.h"
#include "framework/processor/StateManager.h"
#include "product/editor/EditorLayout.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/ProductStateRestore.h"
#include "product/processor/TirnelProcessor.h"

#include <cmath>
#include <utility>

namespace vantrel
{
namespace
{
using namespace ProductParams;
// Carries one editor tick from the processor to the screen. timerTick takes in the published
// values, copies them into displayData, mirrors changed parameters into the controls, and then
// draws curves, meters and the analyser from those copies. A parameter's change is found through a
// bit that is cleared as it is read, so each change is acted on once. Requests for the next values
// go out after the present ones were read, and flags such as routingRepaint and panelForce gather
// during mirroring for the steps behind it.
constexpr std::uint32_t kEditorRefreshBit = 0x02;
// Cleared apart from the refresh bit, because a new range calls for binding the slider again, not
// just for moving it.
constexpr std::uint32_t kLimitedRangeBit = 0x20000;
// Stands in for missing or non-finite levels. It lies far below the threshold meter's -50 dB end,
// so such a level shows as an empty meter.
constexpr double kSilentDb = -200.0;
// Spans of handles that have none: far left of the plot, finite so no cast to int overflows.
constexpr float kNoSpan = -1.0e6f;

// Position of f on the 9 Hz .. 44 kHz axis (0..1), in single precision as the display draws it.
float axisPosition (float f)
{
    // The constants are ln 10, log10 of 9 and log10 of 44000/9, so 9 Hz gives 0, about 629 Hz
    // gives 0.5 and 44 kHz gives 1. The result is not clamped: lower frequencies come out
    // negative, and the floor of 0.001 keeps the logarithm finite for zero or negative input, at
    // about -1.07.
    return (std::log (std::max (f, 1.0e-3f)) / 2.3025851f - 0.9542425f) / 3.6892102f;
}

// The pixel span of a band of centre f and quality q: its edges lie bw = 2f/q apart with f their
// geometric mean.
std::pair<float, float> bandSpan (double f, double q, float width)
{
    // Written as negated comparisons so that a NaN also ends up without a span.
    if (! (f > 0.0) || ! (q > 0.0))
        return { kNoSpan, kNoSpan };
    const double bw = 2.0 * f / q;
    // Solves hi - lo = bw together with hi * lo = f * f. For f = 1000 and q = 2, bw is 1000, hi is
    // about 1618 and lo about 618, whose product is again 1000 squared.
    const double hi = (std::sqrt (4.0 * f * f + bw * bw) + bw) / 2.0;
    const double lo = hi - bw;
    return { axisPosition ((float) lo) * width, axisPosition ((float) hi) * width };
}

float clamp01 (double v)
{
    // Non-finite input becomes 0 before the limits apply, so even positive infinity gives 0 and
    // not 1.
    return (float) juce::jlimit (0.0, 1.0, std::isfinite (v) ? v : 0.0);
}

// Sets a meter's range and rebuilds its arc when it moved. A hidden or dimmed knob is rebuilt too
// (its repaint costs nothing while hidden), so it shows the present value when it appears.
void setMeter (RotaryVUSlider& s, float from, float to)
{
    // The values are stored as they were given, so exact comparison is enough: the same input on
    // the next tick gives the same floats and no rebuild.
    if (s.meterFrom == from && s.meterTo == to)
        return;
    s.meterFrom = from;
    s.meterTo = to;
    s.updateMeter();
}

void setLayerVisible (juce::Component& layer, bool visible)
{
    if (layer.isVisible() != visible)
        layer.setVisible (visible);
}

juce::Colour meterColourFor (int filterModeIndex)
{
    const juce::Colour base (0xFFEECC00);
    // Mode 0 turns the hue slightly one way and any other mode the other way; the alpha of 0x66 is
    // 40 percent.
    return base.withRotatedHue (filterModeIndex != 0 ? 0.015f : -0.015f).withAlpha ((juce::uint8) 0x66);
}
} // namespace

// Copies a cached array item into a fixed buffer, putting floorValue in place of non-finite
// entries. It returns false and leaves the buffer untouched when the item holds no array. A longer
// array is cut to N; a shorter one replaces only the front, and the rest keeps its former
// contents.
template <size_t N>
bool VantrelTirnelXEAudioProcessorEditor::copyCachedArray (int item, std::array<double, N>& destination,
                                                           double floorValue)
{
    // The local value holds a reference to the array, which keeps the pointer taken from it good
    // for the whole loop.
    const auto value = productProcessor.getCachedValue (item);
    const auto* array = value.getArray();
    if (array == nullptr)
        return false;
    const size_t n = std::min ((size_t) array->size(), N);
    for (size_t i = 0; i < n; ++i)
    {
        const double v = (double) array->getReference ((int) i);
        destination[i] = std::isfinite (v) ? v : floorValue;
    }
    return true;
}

void VantrelTirnelXEAudioProcessorEditor::configureDisplayLayers()
{
    // The layers draw upright, 0 dB at mid-height; the response layer fills between the static
    // curve and the curve in effect, the analyser down to the floor.
    for (PlotLayer* layer : { &display.responseLayer, &display.dynamicsLayer, &display.analyserLayer,
                              &display.referenceLayer, &display.learnedLayer })
    {
        layer->setNegate (false);
        layer->setCentred (true);
        layer->interpolationMode = 4;
    }
    display.responseLayer.fill = true;
    display.responseLayer.fillColour = appliedFilterMode > 0 ? display.surgicalFill : display.musicalFill;
    display.analyserLayer.fill = true;
    display.analyserLayer.fillColour = display.analyserFill;
    // A starting range only: mirrorParameters gives these four layers a new one when
    // displayFftRange changes.
    for (PlotLayer* layer : { &display.dynamicsLayer, &display.analyserLayer, &display.referenceLayer,
                              &display.learnedLayer })
        layer->setRange (-48.0f, 48.0f, 9.0f, 44000.0f);
    // The response layer has a finer scale of its own and is not among the layers that
    // displayFftRange rescales.
    display.responseLayer.setRange (-12.0f, 12.0f, 9.0f, 44000.0f);
}

void VantrelTirnelXEAudioProcessorEditor::updateDisplayGrid()
{
    auto& d = displayData;
    // The layers are set up once, on the first grid update; later updates must not put back ranges
    // and colours that mirroring has changed since.
    if (! displayLayersConfigured)
    {
        configureDisplayLayers();
        displayLayersConfigured = true;
    }
    for (int i = 0; i < DisplayData::gridSize; ++i)
        d.displayGrid[(size_t) i] = std::exp ((double) i / 511.0 * 8.294049640102028 + 2.302585092994046);
    // The processor gets the very frequencies the display draws with, since the curves that come
    // back are paired with this grid by index.
    productProcessor.sendArray (ProductCommandId::DisplayFrequencies, d.displayGrid.data(), DisplayData::gridSize);

    if (productProcessor.fetchRemoteValue (ProductDataId::SpectrumFrequencies)
        && copyCachedArray (ProductDataId::SpectrumFrequencies, d.analyserFrequencies, 0.0))
    {
        for (size_t a = 0; a < d.analyserFrequencies.size(); ++a)
        {
            // The grid rises, so the nearest point is found by bisection.
            const double f = d.analyserFrequencies[a];
            const auto begin = d.displayGrid.begin(), end = d.displayGrid.end();
            // Finds the first grid point not below f. Beyond the last point it returns end, which
            // the next line pulls back to the last index.
            const auto upper = std::lower_bound (begin, end, f);
            int best = (int) std::distance (begin, std::min (upper, end - 1));
            // The point below wins when it is at least as near, measured in Hz; a tie goes to the
            // lower one. Index 0 has no lower neighbour, hence the first test.
            if (best > 0 && std::abs (f - d.displayGrid[(size_t) best - 1]) <= std::abs (f - d.displayGrid[(size_t) best]))
                --best;
            d.analyserBandIndex[a] = juce::jlimit (0, DisplayData::gridSize - 1, best);
        }
    }
    if (productProcessor.fetchRemoteValue (ProductDataId::LearnFrequencies))
        copyCachedArray (ProductDataId::LearnFrequencies, d.learnFrequencies, 0.0);
}

void VantrelTirnelXEAudioProcessorEditor::refreshDisplayHandles()
{
    // The grid goes out before the two refresh commands, so that the curves they ask for belong to
    // the new frequencies.
    updateDisplayGrid();
    productProcessor.sendData (ProductCommandId::RefreshEqCurveDisplay, {});
    productProcessor.sendData (ProductCommandId::RefreshThresholdCurve, {});
    for (auto* s : paramSliders)
        if (s->rebindFlag && s->index >= 0)
            s->bindParameter (&stateManager->getParameter (s->index), s->index);
}

void VantrelTirnelXEAudioProcessorEditor::collectDataItems()
{
    auto& data = productProcessor;
    auto& d = displayData;
    const auto valid = [&data] (int item) { return data.isValid (item); };

    // What was left out for want of memory where no processor was at hand (an image) is said by
    // this one: on the log, and in the banner from the next tick on.
    if (const char* note = takeShortOfMemoryNote())
        productProcessor.reportShortOfMemory (note);
    productProcessor.sayUnsaidShortOfMemory();
    // A warning asked for before a dialog opened may arrive while it is open: it waits for it.
    if (valid (ProductDataId::PendingBanner))
        if (const auto text = data.getCachedValue (ProductDataId::PendingBanner).toString(); text.isNotEmpty())
            waitingWarning = text;
    if (waitingWarning.isNotEmpty() && getDialog() == nullptr)
    {
        // Only the automation warning has a settings page that helps with it; a click on any other
        // closes it.
        const bool automation = waitingWarning == ProductStateRestore::incompatibleAutomationBanner;
        warningBanner = &showInfoBanner (juce::Colour (0xFFFF0000), waitingWarning,
                                         automation ? "Data_GUI_WarningPopup" : "", 0, false);
        // The exchange empties waitingWarning so the banner is not opened again on the next tick,
        // and keeps its text for asking below whether the failure still stands.
        warningBannerText = std::exchange (waitingWarning, {});
    }
    // A failure's banner must not outlive it over the toolbar.
    if (warningBanner != nullptr && warningBanner.getComponent() == getCurrentOverlay()
        && ! productProcessor.doesFailureStand (warningBannerText))
        closeCurrentOverlay();

    // Each value is taken over only when its item is valid; otherwise the field keeps what an
    // earlier tick gave it.
    if (valid (ProductDataId::SidechainPresent))
        sidechainPresent = (bool) data.getCachedValue (ProductDataId::SidechainPresent);
    if (valid (ProductDataId::MainBusMono))
        mainBusMono = (bool) data.getCachedValue (ProductDataId::MainBusMono);
    if (valid (ProductDataId::DynamicsInUse))
        d.dynamicsOn = (bool) data.getCachedValue (ProductDataId::DynamicsInUse);
    if (valid (ProductDataId::AnalyzerMode))
    {
        const int mode = (int) data.getCachedValue (ProductDataId::AnalyzerMode);
        // A mode outside 0 to 4 is dropped and the former one stays, since the choices below
        // compare against these values.
        if (mode >= 0 && mode <= 4)
            d.analyzerMode = mode;
    }
    if (valid (ProductDataId::LearningOn))
        d.learningOn = (bool) data.getCachedValue (ProductDataId::LearningOn);
    // The fresh flag lets updateCurves hand the response over only when a new one arrived. It
    // stays set until then, even across ticks that draw nothing.
    if (valid (ProductDataId::EqCurveDisplay) && copyCachedArray (ProductDataId::EqCurveDisplay, d.staticResponse, 0.0))
        d.staticFresh = true;
    if (valid (ProductDataId::DynamicCurveDisplay))
        copyCachedArray (ProductDataId::DynamicCurveDisplay, d.dynamicResponse, 0.0);
    // A broken detector level falls back to silence, while a broken gain change below falls back
    // to 0 dB, meaning no change.
    if (valid (ProductDataId::BandLevelsDb))
        copyCachedArray (ProductDataId::BandLevelsDb, d.detectorLevels, kSilentDb);
    if (valid (ProductDataId::BandGainChangesDb))
        copyCachedArray (ProductDataId::BandGainChangesDb, d.gainChanges, 0.0);
    if (valid (ProductDataId::ThresholdCurve) && copyCachedArray (ProductDataId::ThresholdCurve, d.dynamicsCurve, 0.0))
        d.dynamicsFresh = true;

    // Picks the spectrum to show. Mode 2 reads the solo spectrum and mode 3 none, but while
    // learning runs both read the plain one. Mode 4 has no source only when the display has no
    // room and nothing is being learned.
    const int m = d.analyzerMode;
    const bool learning = d.learningOn;
    int source = ProductDataId::SpectrumDb;
    if (m == 2)
        source = learning ? ProductDataId::SpectrumDb : ProductDataId::SoloSpectrumDb;
    else if ((m == 3 && ! learning) || (m == 4 && ! displayRoom && ! learning))
        source = -1;
    // The buffer is filled with silence so that no old spectrum shows when a source comes back.
    if (source < 0)
        d.spectrum.fill (kSilentDb);
    else if (valid (source))
        copyCachedArray (source, d.spectrum, kSilentDb);

    if (valid (ProductDataId::LoudnessRatioDb))
    {
        const double v = (double) data.getCachedValue (ProductDataId::LoudnessRatioDb);
        if (std::isfinite (v))
            d.loudnessDifference = v;
    }

    // Compared with the last known state, so the graph and the control states are refreshed only
    // when the bypass flips. It must be settled before updateCurves and the order button read
    // processorBypassed in the same tick.
    const bool bypassedNow = (bool) data.getCachedValue (ProductDataId::HostBypassed);
    if (bypassedNow != processorBypassed)
    {
        processorBypassed = bypassedNow;
        if (routingGraph.hostBypass != bypassedNow)
        {
            routingGraph.hostBypass = bypassedNow;
            routingGraph.repaint();
        }
        controlStatesDirty = true;
    }
}

void VantrelTirnelXEAudioProcessorEditor::mirrorParameters()
{
    auto& sm = *stateManager;
    bool anyChanged = false;

    // Sliders: a redefined limited range first, then the bound parameter's position.
    for (auto* s : paramSliders)
    {
        if (s->parameter == nullptr || s->index < 0 || ! s->rebindFlag)
            continue;
        // Binding comes before the value is mirrored, because the position of a normalised value
        // on the knob depends on the range.
        if (s->parameter->clearChangedBits (kLimitedRangeBit))
        {
            s->bindParameter (s->parameter, s->index);
            s->updateText();
            s->repaint();
        }
        if (! s->parameter->clearChangedBits (kEditorRefreshBit))
            continue;
        anyChanged = true;
        // Sent without notification: a mirrored value must not come back as if the user had moved
        // the knob.
        s->setValue (s->snapValue (s->parameter->getNormalisedValue(), juce::Slider::notDragging),
                     juce::dontSendNotification);
    }

    bool dirty = false;
    // Asking clears the bit, so each parameter may be asked only once per tick; a second call
    // would report no change. It also feeds anyChanged, which is why it is called even where the
    // answer is not needed.
    const auto changed = [&sm, &anyChanged] (std::int32_t index) {
        const bool c = sm.getParameter (index).clearChangedBits (kEditorRefreshBit);
        anyChanged |= c;
        return c;
    };
    const auto boolOf = [&sm] (std::int32_t index) { return sm.getParameter (index).getBoolValue(); };
    const auto intOf = [&sm] (std::int32_t index) { return sm.getParameter (index).getIntValue(); };
    const auto setToggle = [] (juce::Button& b, bool on) {
        if (b.getToggleState() != on)
            b.setToggleState (on, juce::dontSendNotification);
    };

    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        const auto idx = [b] (std::int32_t k) { return bandIndex (b, k); };
        if (changed (idx (bandActive)))
        {
            const bool on = boolOf (idx (bandActive));
            setToggle (bandActiveButtons[at], on);
            dirty = routingRepaint = true;
            // A band switched off is deselected, so the panel moves on at once.
            if (! on && boolOf (idx (bandSelected)))
                sm.setParameterValue (idx (bandSelected), 0.0f);
        }
        if (changed (idx (bandSelected)))
        {
            const bool on = boolOf (idx (bandSelected));
            setToggle (bandSelectionButtons[at], on);
            // display.state still holds the selection of the previous mirroring, because it is
            // updated only at the end of this method. The handle is thus raised just when the band
            // becomes selected, not whenever the bit is set again.
            if (on && ! display.state.selected.value[at])
                display.getHandle (b).toFront (true);
            dirty = routingRepaint = true;
        }
        if (changed (idx (bandDynReleaseType)))
        {
            setToggle (releaseTypeButtons[at], boolOf (idx (bandDynReleaseType)));
            dirty = true;
        }
        if (changed (idx (bandDynLookahead)))
        {
            setToggle (lookaheadButtons[at], boolOf (idx (bandDynLookahead)));
            dirty = true;
        }
        if (changed (idx (bandDynDirection)))
        {
            setToggle (bandDynDirectionButtons[at], boolOf (idx (bandDynDirection)));
            dirty = true;
        }
        if (changed (idx (bandDynActive)))
        {
            const int v = intOf (idx (bandDynActive));
            // Values 1 and 2 both light the button, and 2 also changes its text to STICKY; 0 turns
            // it off with THRES. Anything else leaves button and copy as they are.
            if (v >= 0 && v <= 2)
            {
                const juce::String text = v == 2 ? "STICKY" : "THRES";
                if (bandDynButtons[at].getButtonText() != text)
                    bandDynButtons[at].setButtonText (text);
                setToggle (bandDynButtons[at], v != 0);
                bandDynActiveCopy[at] = v;
            }
            updateScControls (b, true);
            dirty = panelForce = routingRepaint = true;
        }
        if (changed (idx (bandDynSplit)))
        {
            // The button is the inverse of the parameter: split on means wideband off.
            setToggle (bandWidebandButtons[at], ! boolOf (idx (bandDynSplit)));
            updateScControls (b, true);
            dirty = panelForce = routingRepaint = true;
        }
        if (changed (idx (bandSCType)))
        {
            updateScControls (b, true);
            panelForce = routingRepaint = true;
        }
        if (changed (idx (bandType)))
        {
            const int type = intOf (idx (bandType));
            // At most one shape is lit; a type beyond the last shape leaves all of them off.
            for (int k = 0; k < numShapes; ++k)
                setToggle (shapeButtons[at][(size_t) k], k == type);
        }
        // The sidechain knobs return to the band's own Q and frequency on a double-click.
        scQSliders[at].setDoubleClickReturnValue (true, sm.getParameter (idx (bandQ)).getNormalisedValue());
        // Done on each tick without a change test, so a double-click returns to the band's present
        // frequency, given in the normalised units the slider works in.
        scFreqSliders[at].setDoubleClickReturnValue (true, sm.getParameter (idx (bandFreq)).getNormalisedValue());
    }

    const std::pair<std::int32_t, juce::Button*> toggles[] = {
        { wideDynActive, &bandDynButtonW },      { wideDynDirection, &bandDynDirectionButtonW },
        { wideDynLookahead, &lookaheadButtonW }, { wideDynReleaseType, &releaseTypeButtonW },
        { hpActive, &hpActiveButton },           { lpActive, &lpActiveButton },
        { bypass, &bypassButton },               { delta, &deltaButton },
        { eqAutoGain, &eqGainButton }
    };
    for (auto [index, button] : toggles)
        if (changed (index))
        {
            setToggle (*button, boolOf (index));
            // These two parameters only move their own toggle; the other ones in the table also
            // ask for the control states to be worked out again.
            if (index != wideDynDirection && index != eqAutoGain)
                dirty = true;
            if (index == wideDynActive || index == hpActive || index == lpActive || index == bypass || index == delta)
                routingRepaint = true;
        }
    // Both bits are cleared, whichever changed.
    const bool hpChanged = changed (hpSelected), lpChanged = changed (lpSelected);
    if (hpChanged || lpChanged)
    {
        // The filter handles follow the same rule as the bands: raised only when newly selected,
        // judged by the display state before it is updated.
        for (int h : { (int) TirnelDisplay::hpHandle, (int) TirnelDisplay::lpHandle })
        {
            const bool on = boolOf (h == TirnelDisplay::hpHandle ? hpSelected : lpSelected);
            if (on && ! display.state.selected.value[(size_t) h])
                display.getHandle (h).toFront (true);
        }
        dirty = routingRepaint = true;
    }

    const std::pair<std::int32_t, ComboSlider*> combos[] = { { hpType, &hpSlopeSlider },
                                                             { lpType, &lpSlopeSlider },
                                                             { channels, &channelsCombo },
                                                             { sidechainMode, &sidechainModeCombo } };
    for (auto [index, combo] : combos)
        if (changed (index))
        {
            // Parameter values count from 0 and item ids from 1. With three items, a value of 2
            // selects id 3, while a value of 3 is out of range and selects id 0, which is no item.
            const int id = intOf (index) + 1;
            combo->setSelectedId (id >= 1 && id <= combo->getNumItems() ? id : 0, juce::dontSendNotification);
        }

    // Both are asked before the test, because a short-circuited || would leave the second bit set
    // for the next tick.
    const bool qualityChanged = changed (quality), filterModeChanged = changed (filterMode);
    if (qualityChanged || filterModeChanged)
        applyQualityAndFilterMode();

    // The level range reaches the display with the other display fields below.
    changed (displayEqRange);
    if (changed (displayFftRange))
    {
        // Each step adds 48 dB to either side: value 0 gives -48 to 48, value 1 gives -96 to 96.
        const float range = 48.0f * (float) (intOf (displayFftRange) + 1);
        for (PlotLayerBase* layer : { (PlotLayerBase*) &display.dynamicsLayer, (PlotLayerBase*) &display.analyserLayer,
                                      (PlotLayerBase*) &display.referenceLayer, (PlotLayerBase*) &display.learnedLayer })
            if (layer->yMax != range)
                layer->setRange (-range, range, 9.0f, 44000.0f);
    }

    if (changed (analyzerMode))
    {
        const int mode = intOf (analyzerMode);
        // Mode 4 is the display switched off, so the last other mode is remembered apart from it.
        if (mode != 4)
            lastVisibleAnalyzerMode = mode;
        setToggle (displayModeCombo, mode != 4);
        const juce::String text = mode != 4 ? "Display: On" : "Display: Off";
        if (displayModeCombo.getButtonText() != text)
            displayModeCombo.setButtonText (text);
        setToggle (analyzerIn, mode == 0);
        setToggle (analyzerOut, mode == 1);
        setToggle (analyzerSC, mode == 2);
        setToggle (analyzerOff, mode == 3);
        for (auto* b : { &analyzerIn, &analyzerOut, &analyzerSC, &analyzerOff })
            b->setVisible (mode != 4);
        background.displayHidden = mode == 4;
        // The display's room comes and goes with the size.
        const auto& state = productProcessor.getStateParamElement();
        // The kept size is put through chooseEditorSize again because the answer depends on
        // whether the display is off. The layout is then run explicitly, as an unchanged size
        // would not bring one.
        setEditorSize (state.getIntAttribute ("width", 0), state.getIntAttribute ("height", 0));
        resized();
    }

    if (anyChanged)
    {
        // The orders of the active bands' frequencies decide the order button.
        float previous = -1.0f;
        // Assumed true until an active band lies below the active band before it. Positions 0.2,
        // 0.5, 0.4 fail at the third; equal positions still count as ordered, and inactive bands
        // are passed over. The start of -1 is below any normalised value.
        bandsInFrequencyOrder = true;
        for (int b = 0; b < numBands; ++b)
            if (boolOf (bandIndex (b, bandActive)))
            {
                const float f = sm.getParameter (bandIndex (b, bandFreq)).getNormalisedValue();
                if (f < previous)
                    bandsInFrequencyOrder = false;
                previous = f;
            }
        // Must come after the loops above, which compare the new selection with the one the
        // display still holds.
        mirrorParametersIntoDisplay (sm, display);
        updateSpans();
    }
    if (dirty)
        controlStatesDirty = true;
}

// Applies quality and filter mode together, since the toolbar text is made of both. The response
// layer is restyled only when the filter mode differs from the one last applied; the rest runs on
// each call.
void VantrelTirnelXEAudioProcessorEditor::applyQualityAndFilterMode()
{
    auto& sm = *stateManager;
    const int q = sm.getParameter (quality).getIntValue();
    const int fm = sm.getParameter (filterMode).getIntValue();

    if (fm != appliedFilterMode)
    {
        appliedFilterMode = fm;
        // The display's own layout below applies the outline of its mode: it must know the new one.
        display.filterMode = fm;
        auto& layer = display.responseLayer;
        layer.fillColour = fm != 0 ? display.surgicalFill : display.musicalFill;
        layer.strokeColour = fm != 0 ? display.surgicalStroke : display.musicalStroke;
        // Rounds to whole pixels: scale 1 gives 2.4, cut to 2, and scale 1.5 gives 3.35, cut to 3.
        layer.strokeThickness = (float) (int) (display.scale * 1.9f + 0.5f);
        // Hidden until the next static response, which is drawn in the new mode.
        layer.setVisible (false);
        layer.needsRecompute = true;
        layer.updatePath();
    }

    // Indexed by the parameter's code, which is not the order the menu lists them in. Filter mode
    // 1 with quality 3 reads "Surg. Precise"; a code outside the table leaves the name empty.
    static const char* const qualityNames[] = { "Eco", "Precise+", "Insane+", "Precise", "Insane" };
    const juce::String prefix = fm == 0 ? "Mus. " : fm == 1 ? "Surg. " : "";
    const juce::String label = prefix + (q >= 0 && q < 5 ? qualityNames[q] : "");
    if (qualityCombo.getButtonText() != label)
        qualityCombo.setButtonText (label);

    const auto colour = meterColourFor (fm);
    for (auto* s : { &gainSliders[0], &gainSliders[1], &gainSliders[2], &gainSliders[3], &gainSliders[4],
                     &gainSliders[5], &gainSliderW })
        if (s->meterColour != colour)
        {
            s->meterColour = colour;
            s->repaint();
        }
    qualityCombo.setToggleState (false, juce::dontSendNotification);

    display.eco = q == 0;
    display.resized();
    display.dirty = true;

    const int lpIndex = sm.getParameter (lpType).getIntValue() + 1;
    // With quality 0 the slope box shows its first item and is disabled. The parameter itself is
    // not written, so its slope is shown again as soon as another quality is applied.
    lpSlopeSlider.setSelectedId (q != 0 && lpIndex <= lpSlopeSlider.getNumItems() ? lpIndex : 1,
                                 juce::dontSendNotification);
    lpSlopeSlider.setEnabled (q != 0);
    routingRepaint = true;
}

void VantrelTirnelXEAudioProcessorEditor::updateSpans()
{
    auto& sm = *stateManager;
    auto& st = display.state;
    const float W = display.plotWidth;
    // Marks the display dirty only when an edge moved. The marker for no span is a fixed value, so
    // a handle that stays without one compares equal and costs no redraw.
    const auto store = [this] (float& left, float& right, std::pair<float, float> span) {
        if (left != span.first || right != span.second)
        {
            left = span.first;
            right = span.second;
            display.dirty = true;
        }
    };
    const std::pair<float, float> none { kNoSpan, kNoSpan };
    const auto value = [&sm] (std::int32_t i) { return sm.getParameter (i).getValue(); };

    for (int b = 0; b < numBands; ++b)
    {
        const auto at = (size_t) b;
        const auto idx = [b] (std::int32_t k) { return bandIndex (b, k); };
        auto band = none, detector = none;
        if (sm.getParameter (idx (bandActive)).getBoolValue())
        {
            band = bandSpan (value (idx (bandFreq)), value (idx (bandQ)), W);
            // The detector has a span of its own only when the band is split and its sidechain
            // type is 0. Otherwise it follows the band's span, and with the band's dynamics off it
            // has none.
            if (sm.getParameter (idx (bandDynActive)).getBoolValue())
                detector = sm.getParameter (idx (bandDynSplit)).getBoolValue()
                                   && sm.getParameter (idx (bandSCType)).getIntValue() == 0
                               ? bandSpan (value (idx (bandSCFreq)), value (idx (bandSCQ)), W)
                               : band;
        }
        store (st.bandLeft[at], st.bandRight[at], band);
        store (st.detectorLeft[at], st.detectorRight[at], detector);
    }
    // The left edge is where 1 Hz falls on the axis, well outside the plot, and the right edge is
    // four times the cutoff: 100 Hz ends at 400 Hz, about 0.447 of the width.
    const auto hp = sm.getParameter (hpSelected).getBoolValue()
                        ? std::pair<float, float> { -0.25865766f * W, axisPosition (4.0f * (float) value (hpFreq)) * W }
                        : none;
    store (st.bandLeft[TirnelDisplay::hpHandle], st.bandRight[TirnelDisplay::hpHandle], hp);
    // Mirrors the high-pass case: from a quarter of the cutoff up to the right end of the plot.
    const auto lp = sm.getParameter (lpSelected).getBoolValue()
                        ? std::pair<float, float> { axisPosition ((float) value (lpFreq) / 4.0f) * W, W }
                        : none;
    store (st.bandLeft[TirnelDisplay::lpHandle], st.bandRight[TirnelDisplay::lpHandle], lp);
}

void VantrelTirnelXEAudioProcessorEditor::updateCurves()
{
    auto& d = displayData;
    // Either kind of bypass dims the layers, the plug-in's own button or the host's.
    const bool bypassed = bypassButton.getToggleState() || processorBypassed;
    for (PlotLayerBase* layer : { (PlotLayerBase*) &display.responseLayer, (PlotLayerBase*) &display.dynamicsLayer,
                                  (PlotLayerBase*) &display.analyserLayer })
        if (layer->dimmed != bypassed)
        {
            layer->setDimmed (bypassed);
            layer->repaint();
        }
    if (! bypassed)
    {
        const double v = d.loudnessDifference;
        // Maps +20 dB to 0 and -20 dB to 1 with 0 dB in the middle. The arc runs between the
        // middle and the value: +10 dB gives 0.25, drawn from 0.25 to 0.5, and 0 dB gives an empty
        // arc. While bypassed the last arc stays.
        const float m = clamp01 (v > 20.0 ? 0.0 : v < -20.0 ? 1.0 : (20.0 - v) / 40.0);
        setMeter (outGainSlider, std::min (0.5f, m), std::max (0.5f, m));
    }

    // Returning here leaves the fresh flags set, so curves that arrived while there was no room
    // are handed over once there is.
    if (d.analyzerMode == 4 && ! displayRoom)
        return;
    // Both curves are handed over first and the path is built once.
    auto& response = display.responseLayer;
    bool responseChanged = false;
    // A changed scale hands the same data over again, because the path was built for the old one.
    if (d.staticFresh || display.scaleChanged)
    {
        response.setCurveData (d.displayGrid.data(), d.staticResponse.data(), DisplayData::gridSize, 0, true);
        // Without dynamics both curve slots get the static response, so nothing is left between
        // them to fill.
        if (! d.dynamicsOn)
        {
            response.setCurveData (d.displayGrid.data(), d.staticResponse.data(), DisplayData::gridSize, 1, true);
            setLayerVisible (response, true);
        }
        d.staticFresh = false;
        responseChanged = true;
    }
    if (d.dynamicsOn)
    {
        // Handed over on each tick while dynamics run; unlike the static response, this curve has
        // no fresh flag.
        response.setCurveData (d.displayGrid.data(), d.dynamicResponse.data(), DisplayData::gridSize, 1, true);
        setLayerVisible (response, true);
        responseChanged = true;
        if (d.dynamicsFresh)
        {
            display.dynamicsLayer.setCurveData (d.displayGrid.data(), d.dynamicsCurve.data(), DisplayData::gridSize, 0, false);
            setLayerVisible (display.dynamicsLayer, true);
            d.dynamicsFresh = false;
        }
    }
    else
        setLayerVisible (display.dynamicsLayer, false);
    if (responseChanged)
        response.updatePath();
}

void VantrelTirnelXEAudioProcessorEditor::updateMeters()
{
    auto& sm = *stateManager;
    auto& d = displayData;
    if (d.dynamicsOn)
    {
        const auto thresholdMeter = [] (RotaryVUSlider& s, double level) {
            // Maps -50 to 0 dB onto 0 to 1, so -25 dB fills half of the meter.
            const float m = clamp01 (level < -50.0 ? 0.0 : level > 0.0 ? 1.0 : (level + 50.0) / 50.0);
            setMeter (s, 0.0f, m);
        };
        for (int b = 0; b < numBands; ++b)
            thresholdMeter (thresholdSliders[(size_t) b], d.detectorLevels[(size_t) b]);
        // Entry 6 follows the six bands and belongs to the wide one.
        thresholdMeter (thresholdSliderW, d.detectorLevels[6]);

        // Maps -18 to 18 dB onto 0 to 1, with 0 dB at 0.5.
        const auto map = [] (double x) { return clamp01 (x < -18.0 ? 0.0 : x > 18.0 ? 1.0 : (x + 18.0) / 36.0); };
        for (int k = 0; k <= numBands; ++k)
        {
            auto& s = k < numBands ? gainSliders[(size_t) k] : gainSliderW;
            const double g = sm.getParameter (k < numBands ? bandIndex (k, bandGain) : wideGain).getValue();
            // The arc spans from the set gain to the gain in effect. A gain of +6 dB with a change
            // of -3 dB gives c = 0.667 and a = 0.583. The min and max below put the ends in order,
            // whether the change cuts or boosts.
            const float a = map (g + d.gainChanges[(size_t) k]), c = map (g);
            setMeter (s, std::min (a, c), std::max (a, c));
        }
    }
    else
    {
        for (int b = 0; b < numBands; ++b)
        {
            // With dynamics off both ends are set to 0, which empties the arcs left by the last
            // active tick.
            setMeter (thresholdSliders[(size_t) b], 0.0f, 0.0f);
            setMeter (gainSliders[(size_t) b], 0.0f, 0.0f);
        }
        setMeter (thresholdSliderW, 0.0f, 0.0f);
        setMeter (gainSliderW, 0.0f, 0.0f);
    }
}

void VantrelTirnelXEAudioProcessorEditor::updateAnalyserLayer()
{
    auto& d = displayData;
    const int m = d.analyzerMode;
    if (m == 3 || (m == 4 && ! displayRoom))
    {
        setLayerVisible (display.analyserLayer, false);
        return;
    }
    auto& y = d.analyserCurve;
    // Works on a copy, because d.spectrum may stay the same over several ticks and adding the
    // response in place would pile up.
    y = d.spectrum;
    if (m == 1)
        for (size_t i = 0; i < y.size(); ++i)
        {
            // analyserBandIndex gives the display grid point nearest to each analyser frequency,
            // since the two arrays have different frequencies. The limit guards the lookup into
            // the response arrays.
            const auto j = (size_t) juce::jlimit (0, DisplayData::gridSize - 1, d.analyserBandIndex[i]);
            y[i] += d.staticResponse[j] + (d.dynamicsOn ? d.dynamicResponse[j] : 0.0);
        }
    display.analyserLayer.setCurveData (d.analyserFrequencies.data(), y.data(), DisplayData::analyserSize, 0, false);
    setLayerVisible (display.analyserLayer, true);
}

void VantrelTirnelXEAudioProcessorEditor::updateSmartPanelCurves()
{
    auto& d = displayData;
    auto& learn = productProcessor.getLearnController();
    const bool panelOpen = isSmartPanelOpen();

    // Runs on each tick in both directions, so closing the panel also gives back the controls that
    // this call re-enables.
    lockControlsForSmartPanel (panelOpen);
    if (panelOpen)
    {
        setLayerVisible (smartPanel, true);
        setLayerVisible (darknessLayer, true);
        setLayerVisible (display.learnedLayer, false);
    }
    else if (smartPanel.showReferenceOnMainDisplay && learn.hasReference() && learn.hasLearnedData()
             && ! learn.isInputTooLow())
    {
        auto& data = productProcessor;
        // The short-term curve is added only after a new copy overwrote the buffer, so it is never
        // added twice to the same data. Without a new copy the layer keeps its last drawing.
        if (data.isValid (ProductDataId::EqCurveLearn)
            && copyCachedArray (ProductDataId::EqCurveLearn, d.learnedCurve, 0.0))
        {
            for (size_t i = 0; i < d.learnedCurve.size(); ++i)
                d.learnedCurve[i] += d.shortTermCurve[i];
            display.learnedLayer.setCurveData (d.learnFrequencies.data(), d.learnedCurve.data(), DisplayData::learnSize, 0, false);
            setLayerVisible (display.learnedLayer, true);
        }
        // Asked for again after the read, and only on this branch, so nothing is requested while
        // the learned curve is not shown.
        data.requestValue (ProductDataId::EqCurveLearn);
    }
    else
        setLayerVisible (display.learnedLayer, false);

    if (smartPanel.showReferenceOnMainDisplay && learn.hasReference())
    {
        // The reference is fetched once for each time the flag is raised. The flag is tested only
        // while a reference exists and is to be shown, so a change made before that is kept until
        // it can be drawn.
        if (smartPanel.referenceDisplayChanged)
        {
            smartPanel.referenceDisplayChanged = false;
            learn.getReferenceCurves (d.referenceCurve.data());
            // One non-finite point would spoil the drawn path, so such points are set to 0 dB.
            for (auto& v : d.referenceCurve)
                if (! std::isfinite (v))
                    v = 0.0;
            display.referenceLayer.setCurveData (d.learnFrequencies.data(), d.referenceCurve.data(), DisplayData::learnSize, 0, false);
            setLayerVisible (display.referenceLayer, true);
        }
    }
    else
        setLayerVisible (display.referenceLayer, false);
}

void VantrelTirnelXEAudioProcessorEditor::lockControlsForSmartPanel (bool panelOpen)
{
    // The toolbar's own states are the base tick's; it re-enables them after this tick, so the
    // control-state update locks them again while the panel is open.
    if (panelOpen)
        for (juce::Component* c : { (juce::Component*) &undoButton, (juce::Component*) &redoButton,
                                    (juce::Component*) &copyAToBButton, (juce::Component*) &copyBToAButton,
                                    (juce::Component*) &stateAButton, (juce::Component*) &stateBButton,
                                    (juce::Component*) &previousPresetButton, (juce::Component*) &nextPresetButton,
                                    (juce::Component*) &presetBox })
            if (c->isEnabled())
                c->setEnabled (false);
    // These are switched both ways here, whereas the toolbar controls above are only ever disabled
    // by this method.
    for (juce::Component* c : { (juce::Component*) &smartOpsButton, (juce::Component*) &sidechainModeCombo,
                                (juce::Component*) &displayModeCombo })
        if (c->isEnabled() == panelOpen)
            c->setEnabled (! panelOpen);
}

void VantrelTirnelXEAudioProcessorEditor::rearmDataItems()
{
    auto& data = productProcessor;
    const auto& d = displayData;
    for (int item : { (int) ProductDataId::DynamicsInUse, (int) ProductDataId::AnalyzerMode, (int) ProductDataId::LearningOn,
                      (int) ProductDataId::SidechainPresent, (int) ProductDataId::MainBusMono,
                      (int) ProductDataId::HostBypassed })
        data.requestValue (item);

    const int m = d.analyzerMode;
    // With the display off and no room for it, the spectrum and the curves have nowhere to be
    // drawn, so they are not requested.
    const bool hiddenNoRoom = m == 4 && ! displayRoom;
    if (m == 2 && ! d.learningOn)
        data.requestValue (ProductDataId::SoloSpectrumDb);
    else if (! ((! d.learningOn && m == 3) || hiddenNoRoom))
        data.requestValue (ProductDataId::SpectrumDb);
    if (! hiddenNoRoom)
        data.requestValue (ProductDataId::EqCurveDisplay);
    // The levels and gain changes are requested even without room for the display, because the
    // knobs' meters show them; the two curves only when they can be drawn.
    if (d.dynamicsOn)
    {
        data.requestValue (ProductDataId::BandLevelsDb);
        data.requestValue (ProductDataId::BandGainChangesDb);
        if (! hiddenNoRoom)
        {
            data.requestValue (ProductDataId::DynamicCurveDisplay);
            data.requestValue (ProductDataId::ThresholdCurve);
        }
    }
    data.requestValue (ProductDataId::LoudnessRatioDb);
    // A further warning is not fetched while an overlay or dialog is up, so it cannot push aside
    // what the user is reading.
    if (getCurrentOverlay() == nullptr && getDialog() == nullptr)
        data.requestValue (ProductDataId::PendingBanner);
}

void VantrelTirnelXEAudioProcessorEditor::timerTick()
{
    // These flags last for one tick: mirrorParameters raises them, and the band panel and routing
    // graph use them further down.
    panelForce = routingRepaint = false;
    productProcessor.receiveRemoteValues();
    collectDataItems();
    mirrorParameters();

    // Band panel from the selection.
    int selected = 0, only = -1;
    for (int b = 0; b < numBands; ++b)
        if (stateManager->getParameter (bandIndex (b, bandSelected)).getBoolValue())
        {
            ++selected;
            only = b;
        }
    // With exactly one band selected its own index is passed, 7 stands for no selection and 6 for
    // several: bands 1 and 4 together give 6.
    updateBandControls (selected == 0 ? 7 : selected == 1 ? only : 6, panelForce);

    // Enabled only when the active bands are out of order and neither bypass is on.
    orderByFreqButton.setEnabled (! (bypassButton.getToggleState() || bandsInFrequencyOrder || processorBypassed));
    if (soloButton.getToggleState() != bandSoloOn)
        soloButton.setToggleState (bandSoloOn, juce::dontSendNotification);

    updateCurves();
    updateMeters();
    updateAnalyserLayer();

    // Cleared after updateCurves, which reads it to hand its curves over again at the new scale.
    display.scaleChanged = false;
    display.updateHandles();
    if (routingRepaint)
        routingGraph.repaint();
    const bool panelOpen = isSmartPanelOpen();
    if (panelOpen)
        smartPanel.updateStatus();

    rearmDataItems();
    updateSmartPanelCurves();

    // Acts only on the tick where the panel opens or closes. The kept size is chosen anew because
    // the panel's state enters that choice, and the layout runs even when the size stays the same.
    if (panelOpen != panelLayoutApplied)
    {
        panelLayoutApplied = panelOpen;
        if (! panelOpen)
        {
            darknessLayer.setVisible (false);
            smartPanel.setVisible (false);
        }
        const auto& state = productProcessor.getStateParamElement();
        setEditorSize (state.getIntAttribute ("width", 0), state.getIntAttribute ("height", 0));
        resized();
        controlStatesDirty = true;
    }

    VantrelEditor::timerTick();
}
} // namespace vantrel
