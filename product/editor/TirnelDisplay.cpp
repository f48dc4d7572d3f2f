/*
 * Turns mouse and wheel input on an equaliser curve display into changes of a shared handle state,
 * and lays out the plot layers and band handles from that state. The mouse methods write fields
 * through setField and then tell the listeners; updateHandles carries the state back into the
 * handle components, the highlights and the margins, and does nothing unless dirty is set.
 * Positions are kept as fractions, so resized must have set the plot origin and spans before a
 * handle can be placed or a drag measured. Range changes are requested from the listeners and take
 * effect through applyRanges.
 */
#include "product/editor/TirnelDisplay.h"

#include "framework/processor/Parameter.h"
#include "gui/framework/WheelDelivery.h"

#include <cmath>

namespace vantrel
{
namespace
{
juce::Colour analyserBase() { return juce::Colour (0xff0084f2).withSaturation (0.6f); }

void setStroke (PlotLayer& layer, float width, juce::Colour colour)
{
    if (layer.strokeThickness == width && layer.strokeColour == colour)
        return;
    layer.strokeThickness = width;
    layer.strokeColour = colour;
    layer.repaint();
}

// Fade width of a highlight: as wide as the span, at most 100 scaled pixels and at least 1. At
// scale 1 a span from 200 to 260 gives 60; an inverted span, as when nothing is selected, gives 1.
int fadeFor (int left, int right, float s)
{
    return std::max (1, std::min (std::max (0, right - left), roundScaled (100.0f * s)));
}
} // namespace

TirnelDisplay::TirnelDisplay (const Parameter& bandQ)
    : wheelStep (2.0f * bandQ.getNormalisedStep (true)),
      musicalStroke (juce::Colour (0xfffed723).withRotatedHue (-0.01f)),
      musicalFill (juce::Colour (0x44fed723).withRotatedHue (-0.01f)),
      surgicalStroke (juce::Colour (0xfffed723).withRotatedHue (0.02f)),
      surgicalFill (juce::Colour (0x44fed723).withRotatedHue (0.02f)),
      dynamicsStroke (juce::Colour (0xff0084f2).withMultipliedBrightness (0.5f)),
      analyserStroke (analyserBase().withAlpha ((juce::uint8) 0x3f)),
      analyserFill (analyserBase().withAlpha ((juce::uint8) 0x33))
{
    // Both flags start as changed, so the first look at the state finds the active and selected
    // fields of every handle marked.
    for (int h = 0; h < DisplayHandleState::numHandles; ++h)
    {
        state.active.changed[(size_t) h] = true;
        state.selected.changed[(size_t) h] = true;
        state.bandLeft[(size_t) h] = 0.0f;
        state.bandRight[(size_t) h] = 1.0f;
        handles[(size_t) h] = std::make_unique<BandHandle> (h);
    }
    state.active.value[wideHandle] = true;

    setOpaque (true);
    setPaintingIsUnclipped (true);
    setBufferedToImage (true);

    addAndMakeVisible (scaleGrid);
    for (auto* layer : { &responseLayer, &dynamicsLayer, &analyserLayer, &referenceLayer, &learnedLayer })
        plot.addLayer (layer);
    // The plot covers most of the display; without this it would take the mouse events that the
    // display handles itself.
    plot.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (plot);
    for (auto& handle : handles)
        addChildComponent (*handle);
    // The loop in updateHandles sets the visibility of handles 0 to 7, so the wide handle is made
    // visible here.
    handles[wideHandle]->setVisible (true);
    addAndMakeVisible (selectionRect);
    selectionRect.setBounds (0, 0, 0, 0);
}

TirnelDisplay::~TirnelDisplay() = default;

// The checker stops the round when a listener deletes this display, so no further listener is
// called on its behalf.
template <typename Callback>
void TirnelDisplay::callListeners (Callback&& callback)
{
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, std::forward<Callback> (callback));
}

// A new scale need not alter the bounds, so JUCE would not call resized by itself. With force the
// layout is redone even at an unchanged scale.
void TirnelDisplay::setScale (float newScale, bool force)
{
    if (newScale == scale && ! force)
        return;
    scale = newScale;
    scaleChanged = true;
    resized();
}

void TirnelDisplay::resized()
{
    scaleChanged = true;
    const float s = scale;
    // The plot keeps fixed scaled borders: 39 left, 14 top, 37 right (76 - 39) and 32 bottom (46 -
    // 14). At scale 1 a display of 800 x 400 gets a plot of 724 x 354.
    plotX = (float) roundScaled (39.0f * s);
    plotY = (float) roundScaled (14.0f * s);
    plotWidth = (float) (getWidth() - roundScaled (76.0f * s));
    plotHeight = (float) (getHeight() - roundScaled (46.0f * s));
    // The frequency axis begins a little inside the plot. For a plot 724 wide at x 39 the origin
    // is about 48 and the span about 716 pixels. Handle placement, dragging and double clicks all
    // measure from here.
    frequencyOriginX = plotX + 0.012403054f * plotWidth;
    frequencyOriginY = plotY;
    frequencySpan = 0.98878f * plotWidth;
    gainSpan = plotHeight;

    plot.setBounds ((int) plotX, (int) plotY, (int) plotWidth, (int) plotHeight);
    scaleGrid.area = getPlotArea();

    const int m = (int) (plotWidth / 20.0f), r = (int) (plotWidth / 11.0f);
    responseLayer.setMargins (r, r, m / 3, eco ? m : m / 3);
    analyserLayer.setMargins (m, m, 0, 0);
    referenceLayer.setMargins (roundScaled (50.0f * s), roundScaled (70.0f * s), 0, 0);
    learnedLayer.setMargins (roundScaled (50.0f * s), roundScaled (70.0f * s), 0, 0);

    const float thick = (float) roundScaled (1.9f * s);
    setStroke (responseLayer, thick, filterMode != 0 ? surgicalStroke : musicalStroke);
    setStroke (dynamicsLayer, thick, dynamicsStroke);
    setStroke (analyserLayer, (float) roundScaled (1.3f * s), analyserStroke);
    setStroke (referenceLayer, 1.8f * s, juce::Colour (0x66999999));
    setStroke (learnedLayer, 1.8f * s, juce::Colour (0x66cc0066));

    scaleGrid.setScale (s);
    scaleGrid.setBounds (getLocalBounds());
    scaleGrid.repaint();
    for (auto& handle : handles)
        handle->setScale (s);

    // updateHandles returns at once when nothing is dirty, so the flag must be set first for the
    // handles to follow the new geometry.
    dirty = true;
    updateHandles();
    for (auto* layer : { &responseLayer, &dynamicsLayer, &analyserLayer })
        layer->updatePath();
}

// Indices 0 and 1 stand for level ranges of -12 to 12 and -24 to 24. The handles are not moved
// here; dirty leaves that to the next updateHandles.
void TirnelDisplay::applyRanges (int levelIndex, int analyserIndex)
{
    if (levelIndex == levelRangeIndex && analyserIndex == analyserRangeIndex)
        return;
    levelRangeIndex = levelIndex;
    analyserRangeIndex = analyserIndex;
    scaleGrid.levelRangeIndex = levelIndex;
    scaleGrid.analyserRangeIndex = analyserIndex;
    scaleGrid.repaint();
    const float range = 12.0f * (float) (levelIndex + 1);
    responseLayer.setRange (-range, range, 9.0f, 44000.0f);
    dirty = true;
}

// Tests the active bands against the smallest level range; at any higher index the answer is true
// without a look at the gains. Gains are stored as 0 to 1 with 0.5 as the neutral middle, so the
// distance from 0.5 is doubled before it is scaled by gainHalfRange.
bool TirnelDisplay::bandGainsFitRange() const
{
    if (levelRangeIndex != 0)
        return true;
    for (int h = 0; h < 6; ++h)
        if (state.active.value[(size_t) h] && std::abs (2.0f * (state.gain.value[(size_t) h] - 0.5f)) * gainHalfRange > 12.0f)
            return false;
    return true;
}

// Counts from handle 0 up to and including lastHandle.
int TirnelDisplay::countSelected (int lastHandle) const
{
    int n = 0;
    for (int h = 0; h <= lastHandle; ++h)
        n += state.selected.value[(size_t) h] ? 1 : 0;
    return n;
}

// Copies the state into the handle components, places them, joins the spans of the selected bands
// into one highlight and refreshes the layer margins. Clearing dirty before the work lets a change
// made by a listener during the call mark the display for another pass.
void TirnelDisplay::updateHandles()
{
    if (! dirty)
        return;
    dirty = false;

    const float s = scale;
    const int L = roundScaled (40.0f * s), half = L / 2;
    // Gain to height for the current range: 1.5 at index 0, 0.75 at index 1. At index 0 a gain of
    // 0.8333 lies 0.3333 * 1.5 = 0.5 plot heights above the middle, which is the top edge.
    // mouseDrag divides by the same factor, so the two must change together.
    const float k = 18.0f / (12.0f * (float) (levelRangeIndex + 1));
    const int pw = (int) plotWidth;

    // Left edges start at the far right and right edges at 0, so the first selected band replaces
    // both and later ones widen the span. Spans 100-200 and 300-400 give 100-400.
    int bandL = pw, bandR = 0, detL = pw, detR = 0;
    bool anyBand = false, anyDynamicsSelected = false;
    for (int h = 0; h < 8; ++h)
    {
        const auto i = (size_t) h;
        auto& handle = *handles[i];
        // Every field the handle draws repaints it when it changes (the dynamics mode, split flag
        // and wide ratio pick the tile too).
        const bool changedLook = handle.active != state.active.value[i] || handle.selected != state.selected.value[i]
                              || handle.ownRatio != state.ratio.value[i] || handle.type != state.type.value[i]
                              || handle.wideRatio != state.ratio.value[wideHandle]
                              || handle.dynamicsMode != state.dynamicsMode.value[i] || handle.split != state.split.value[i];
        handle.active = state.active.value[i];
        handle.selected = state.selected.value[i];
        handle.ownRatio = state.ratio.value[i];
        handle.wideRatio = state.ratio.value[wideHandle];
        handle.dynamicsMode = state.dynamicsMode.value[i];
        handle.split = state.split.value[i];
        handle.type = state.type.value[i];
        handle.setVisible (handle.active);
        if (changedLook)
            handle.repaint();

        // Handles 6 and 7 have no gain to show and stay at mid-height.
        const float K = h < 6 ? (state.gain.value[i] - 0.5f) * k * plotHeight : 0.0f;
        const juce::Rectangle<int> bounds ((int) (state.frequency.value[i] * 0.9887507f * frequencySpan + frequencyOriginX - (float) half),
                                           (int) (gainSpan * 0.5f + plotY) - half - roundScaled (K), L, L);
        if (handle.getBounds() != bounds)
            handle.setBounds (bounds);

        if (state.active.value[i] && state.selected.value[i])
        {
            anyBand = true;
            // The edges may pass the plot by about 20 scaled pixels and no more, which keeps a
            // band far outside from stretching the highlight and its fade.
            bandL = std::max ((int) (0.5f - 20.0f * s), std::min (bandL, (int) state.bandLeft[i]));
            bandR = std::min (pw + roundScaled (20.0f * s), std::max (bandR, (int) state.bandRight[i]));
            if (state.dynamicsMode.value[i] != 0)
            {
                detL = std::max ((int) (0.5f - 20.0f * s), std::min (detL, (int) state.detectorLeft[i]));
                detR = std::min (pw + roundScaled (20.0f * s), std::max (detR, (int) state.detectorRight[i]));
            }
        }
        if (state.selected.value[i] && state.dynamicsMode.value[i] == 1)
            anyDynamicsSelected = true;
    }

    {
        // The wide handle has no frequency: it sits at the left end of the axis, moved a further
        // 15 scaled pixels left, and follows its gain vertically.
        const float K = (state.gain.value[wideHandle] - 0.5f) * k * plotHeight;
        const juce::Rectangle<int> bounds ((int) (frequencyOriginX - (float) half) - roundScaled (15.0f * s),
                                           (int) (gainSpan * 0.5f + plotY - (float) half - K), L - roundScaled (8.0f * s), L);
        if (handles[wideHandle]->getBounds() != bounds)
            handles[wideHandle]->setBounds (bounds);
    }

    if (! bandGainsFitRange())
    {
        if (pressedHandle >= 0)
        {
            const auto p = getLocalPoint (nullptr, juce::Desktop::getMousePosition());
            dragAnchor = { p.x - (int) frequencyOriginX, p.y - (int) frequencyOriginY };
        }
        // The test above can fail at index 0 alone, so this asks for index 1. The index itself
        // changes when applyRanges is called.
        const int wider = levelRangeIndex + 1;
        callListeners ([this, wider] (Listener& l) { l.eqRangeChanged (*this, wider); });
    }

    // Highlights of the selected bands' spans.
    if (responseLayer.tintEnabled != anyBand || responseLayer.tintColour != juce::Colour (0xffffeebb))
    {
        responseLayer.tintEnabled = anyBand;
        responseLayer.tintColour = juce::Colour (0xffffeebb);
        responseLayer.tintChanged = true;
        responseLayer.repaint();
    }
    const int bandFade = fadeFor (bandL, bandR, s);
    responseLayer.setTintMargins (std::max (0, bandL), std::max (0, pw - bandR), bandFade, bandFade);

    if (dynamicsLayer.tintEnabled != anyDynamicsSelected || dynamicsLayer.tintColour != juce::Colour (0xff2070cc))
    {
        dynamicsLayer.tintEnabled = anyDynamicsSelected;
        dynamicsLayer.tintColour = juce::Colour (0xff2070cc);
        dynamicsLayer.tintChanged = true;
        dynamicsLayer.repaint();
    }
    // Tint margins count inward from each side of the plot, hence pw minus the right edge.
    const int detFade = fadeFor (detL, detR, s);
    dynamicsLayer.setTintMargins (detL, pw - detR, detFade, detFade);

    const int edgeFade = roundScaled (30.0f * s);
    if (internalSidechain)
    {
        // With the internal sidechain the dynamics curve is limited to the part between the two
        // filters; a filter that is off contributes a margin of 0. If the filters have crossed,
        // their positions are swapped so that the margins still enclose the span between them. On
        // a plot 724 wide a low filter at 0.25 gives 181.
        float hpF = state.frequency.value[hpHandle], lpF = state.frequency.value[lpHandle];
        const bool hpOn = state.active.value[hpHandle], lpOn = state.active.value[lpHandle];
        if (hpOn && lpOn && hpF > lpF)
            std::swap (hpF, lpF);
        dynamicsLayer.setMargins (edgeFade, edgeFade, (int) (hpF * plotWidth * (hpOn ? 1.0f : 0.0f)),
                                  (int) ((float) pw * (1.0f - lpF) * (lpOn ? 1.0f : 0.0f)));
    }
    else
    {
        dynamicsLayer.setMargins (edgeFade, edgeFade, roundScaled (20.0f * s), roundScaled (20.0f * s));
    }

    applyWideSelectionRule();
}

// Walks the children from the topmost down, so where handles overlap the one drawn in front gets
// the press. Grid, plot and selection rectangle fail the cast and inactive handles are passed
// over; -1 means empty space.
int TirnelDisplay::findHandleAt (juce::Point<float> point) const
{
    const juce::Point<int> p ((int) std::nearbyint (point.x), (int) std::nearbyint (point.y));
    for (int c = getNumChildComponents(); --c >= 0;)
        if (auto* handle = dynamic_cast<BandHandle*> (getChildComponent (c)))
            if (state.active.value[(size_t) handle->index] && handle->getBounds().contains (p))
                return handle->index;
    return -1;
}

bool TirnelDisplay::inLevelStrip (int x, int y) const
{
    return x >= 0 && x < roundScaled (39.0f * scale) && y >= 0 && y < getHeight();
}

// The right-hand strip begins at 34 percent of the height: on a display 400 high it covers y 136
// to 399.
bool TirnelDisplay::inAnalyserStrip (int x, int y) const
{
    const int d = roundScaled (39.0f * scale);
    const int top = (int) (0.34f * (float) getHeight());
    return x >= getWidth() - d && x < getWidth() && y >= top && y < top + (int) (0.66f * (float) getHeight());
}

// Raising the handle also makes it the first one findHandleAt meets where handles overlap. The
// false argument leaves the keyboard focus alone.
void TirnelDisplay::selectOnly (int h, bool toFront)
{
    deselectAll();
    setField (state.selected, h, true);
    if (toFront)
        handles[(size_t) h]->toFront (false);
}

void TirnelDisplay::deselectAll()
{
    for (int i = 0; i < DisplayHandleState::numHandles; ++i)
        setField (state.selected, i, false);
}

// Keeps the rule that the wide handle is selected exactly when none of handles 0 to 7 is. It must
// run after each change of the selection, since mouseDrag moves the wide handle by the same
// selected flag as the others.
void TirnelDisplay::applyWideSelectionRule()
{
    const bool wide = countSelected (7) == 0;
    state.selected.value[wideHandle] = wide;
    auto& handle = *handles[wideHandle];
    if (handle.selected != wide)
    {
        handle.selected = wide;
        handle.repaint();
    }
}

// Takes the positions from which mouseDrag measures, so edits that belong to the press, such as an
// alt reset of the gain, must come before it. Listeners hear of the start of the drag before they
// hear of the changed handles.
void TirnelDisplay::startInteraction()
{
    dragging = selecting = false;
    for (int h = 0; h < DisplayHandleState::numHandles; ++h)
    {
        dragStartFrequency[(size_t) h] = state.frequency.value[(size_t) h];
        dragStartGain[(size_t) h] = state.gain.value[(size_t) h];
    }
    callListeners ([this] (Listener& l) { l.handleDragStarted (*this); });
    callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
    applyWideSelectionRule();
}

// Handles a press in order of priority: popup click on a handle or on empty space, the two range
// strips, then selection. The order matters because the strips and the wide handle overlap. A
// popup click on a handle steps its type and then goes on as an ordinary press.
void TirnelDisplay::mouseDown (const juce::MouseEvent& e)
{
    const bool shift = e.mods.isShiftDown(), cmd = e.mods.isCommandDown(), alt = e.mods.isAltDown();
    dragAnchor = { e.x - (int) frequencyOriginX, e.y - (int) frequencyOriginY };
    pressedHandle = findHandleAt (e.mouseDownPosition);
    menuPress = false;
    const int h = pressedHandle;

    if (e.mods.isPopupMenu())
    {
        if (h >= 0 && h < 6)
        {
            // The type runs 0, 1, 2 and back to 0.
            setField (state.type, h, (state.type.value[(size_t) h] + 1) % 3);
        }
        else if (h == hpHandle || h == lpHandle)
        {
            // The eight slopes step up, or down with alt. Going up from 7 wraps to 0; going down
            // from 0 stays at 0.
            int slope = state.type.value[(size_t) h] + (alt ? -1 : 1);
            if (slope < 0 || slope > 7)
                slope = 0;
            setField (state.type, h, slope);
        }
        else
        {
            // The release belongs to the menu: it must not act as a click on empty space.
            menuPress = true;
            callListeners ([this, &e] (Listener& l) { l.showDisplayMenu (*this, e); });
            return;
        }
    }

    // The wide handle reaches into this strip: at scale 1 it covers about x 12 to 43 while the
    // strip ends at 38. Without the exclusion a press on its left part would switch the range.
    if (h != wideHandle && inLevelStrip (e.x, e.y))
    {
        const int next = levelRangeIndex == 0 ? 1 : (bandGainsFitRange() ? levelRangeIndex - 1 : levelRangeIndex);
        callListeners ([this, next] (Listener& l) { l.eqRangeChanged (*this, next); });
        startInteraction();
        return;
    }
    if (inAnalyserStrip (e.x, e.y))
    {
        // Steps the index down by one and from 0 back up to 1, so repeated clicks end up
        // alternating between 0 and 1.
        const int next = analyserRangeIndex == 0 ? 1 : analyserRangeIndex - 1;
        callListeners ([this, next] (Listener& l) { l.fftRangeChanged (*this, next); });
        startInteraction();
        return;
    }

    if (h == wideHandle)
    {
        deselectAll();
        if (alt)
            setField (state.gain, wideHandle, 0.5f);
    }
    else if (h < 0)
    {
        // The anchor is one corner of a possible selection rectangle. Shift keeps the present
        // selection so that the rectangle can modify it.
        rubberBandAnchor = { e.x, e.y };
        if (! shift)
            deselectAll();
    }
    else
    {
        // Counted before the shift toggle below, so the branch depends on the selection as it was
        // when the press came.
        const int n = countSelected (7);
        const bool shiftOnly = shift && ! cmd;
        if (shiftOnly)
        {
            const bool now = ! state.selected.value[(size_t) h];
            setField (state.selected, h, now);
            if (now)
                handles[(size_t) h]->toFront (false);
        }
        // With a group selected, a press on one of its members leaves the group alone so that all
        // of it can be dragged, and a plain press on an outsider replaces it. A cmd press waits
        // for mouseUp to act. With fewer than two selected, any press but a shift-only one selects
        // just this handle.
        if (n >= 2)
        {
            if (! state.selected.value[(size_t) h] && ! shift && ! cmd)
                selectOnly (h, true);
        }
        else if (! shiftOnly)
        {
            selectOnly (h, true);
        }

        if (alt)
        {
            if (shift)
            {
                callListeners ([h] (Listener& l) { l.revertBand (h); });
                selectOnly (h, true);
                return;
            }
            // Sets the selected bands to the neutral gain; as startInteraction follows, a drag
            // from this press starts at 0.5.
            for (int b = 0; b < 6; ++b)
                if (state.selected.value[(size_t) b])
                    setField (state.gain, b, 0.5f);
        }
    }
    startInteraction();
}

void TirnelDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedHandle >= 0)
    {
        dragging = true;
        // The origin is part of the anchor as well, so it cancels out and leaves the pure mouse
        // movement.
        const int dx = (e.x - (int) frequencyOriginX) - dragAnchor.x;
        const int dy = (e.y - (int) frequencyOriginY) - dragAnchor.y;
        const float df = (float) dx / frequencySpan;
        // The negative divisor turns downward pixels into falling gain and undoes the factor used
        // in updateHandles. At index 0, with a plot 354 high, 59 pixels up give (-59 / 354) / -1.5
        // = 0.111, which moves the handle by 0.111 * 1.5 * 354 = 59 pixels.
        const float dg = ((float) dy / gainSpan) / (18.0f / (-12.0f * (float) (levelRangeIndex + 1)));
        // At index 0 the limits lie a third either side of 0.5, which is just the top and bottom
        // of the plot; a drag therefore cannot push a band out of the smallest range.
        const float lo = levelRangeIndex == 0 ? 0.16666701f : 0.0f, hi = levelRangeIndex == 0 ? 0.833333f : 1.0f;
        for (int h = 0; h < DisplayHandleState::numHandles; ++h)
        {
            const auto i = (size_t) h;
            if (! state.selected.value[i])
                continue;
            // Handles 0 to 5 move both ways, the two filters only sideways and the wide handle
            // only up and down. Each value is worked out from its start and clamped by itself, so
            // a group pushed against an edge regains its spacing when dragged back.
            if (h < 6 || h == hpHandle || h == lpHandle)
                setField (state.frequency, h, juce::jlimit (0.0f, 1.0f, dragStartFrequency[i] + df));
            if (h < 6 || h == wideHandle)
                setField (state.gain, h, juce::jlimit (lo, hi, dragStartGain[i] + dg));
        }
        callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
        return;
    }

    selecting = true;
    const auto plotArea = getPlotArea();
    // Rounded outward so that partly covered edge pixels still belong to the plot. The rectangle
    // takes its two corners in any order, so a drag may go in any direction.
    const juce::Rectangle<int> plotInt = juce::Rectangle<int>::leftTopRightBottom (
        (int) std::floor (plotArea.getX()), (int) std::floor (plotArea.getY()), (int) std::ceil (plotArea.getRight()),
        (int) std::ceil (plotArea.getBottom()));
    const auto band = juce::Rectangle<int> (rubberBandAnchor, { e.x, e.y }).getIntersection (plotInt);
    selectionRect.setBounds (band.isEmpty() ? juce::Rectangle<int>() : band);
}

void TirnelDisplay::mouseUp (const juce::MouseEvent& e)
{
    const bool shift = e.mods.isShiftDown(), cmd = e.mods.isCommandDown();
    // Releases over a strip or after a menu press leave the selection as it is; the clean-up below
    // runs for them too.
    if (! menuPress && ! inLevelStrip (e.x, e.y) && ! inAnalyserStrip (e.x, e.y))
    {
        if (selecting)
        {
            const auto band = selectionRect.getBounds();
            // Active handles touched by the rectangle are toggled and the others are deselected
            // unless shift is held. After a plain press nothing was selected any more, so toggling
            // selects; with shift, touched handles that were already selected drop out.
            for (int h = 0; h < 8; ++h)
            {
                const auto bounds = handles[(size_t) h]->getBounds();
                if (state.active.value[(size_t) h] && ! band.isEmpty() && ! bounds.isEmpty() && bounds.intersects (band))
                    setField (state.selected, h, ! state.selected.value[(size_t) h]);
                else if (! shift)
                    setField (state.selected, h, false);
            }
            callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
        }
        else if (pressedHandle < 0)
        {
            deselectAll();
            callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
        }
        else if (! dragging)
        {
            // A cmd click without movement picks one handle out of a group, and cmd with shift
            // toggles it while at least two are selected. Waiting for the release keeps the group
            // whole when the press turns into a drag.
            if (cmd && ! shift && ! e.mods.isRightButtonDown())
            {
                selectOnly (pressedHandle, false);
                callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
            }
            else if (cmd && shift && countSelected (7) >= 2)
            {
                setField (state.selected, pressedHandle, ! state.selected.value[(size_t) pressedHandle]);
                callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
            }
        }
    }

    // The selection may have changed above, so the rule is applied again. The press state is
    // cleared before the listeners are told, so they find no drag in progress.
    applyWideSelectionRule();
    pressedHandle = -1;
    menuPress = false;
    selectionRect.setBounds (0, 0, 0, 0);
    dragging = selecting = false;
    callListeners ([this] (Listener& l) { l.handleDragEnded (*this); });
}

// On one of handles 0 to 7 it switches the handle off, on the wide handle it resets the gain, and
// on empty plot area it switches on an unused filter or band at the mouse.
void TirnelDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || (e.mods.isCommandDown() && e.mods.isShiftDown()))
        return;
    const int h = findHandleAt (e.mouseDownPosition);
    if (h >= 0 && h < 8)
    {
        if (state.active.value[(size_t) h])
            setField (state.active, h, false);
        callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
        return;
    }
    if (h == wideHandle)
    {
        setField (state.gain, wideHandle, 0.5f);
        callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
        return;
    }

    const float x = (float) e.x, y = (float) e.y;
    if (! (x >= frequencyOriginX && x < frequencyOriginX + frequencySpan && y >= plotY && y < plotY + gainSpan))
        return;
    const float p = x - frequencyOriginX;
    // The divisor is slightly shorter than the span, so the value reaches 1 just before the right
    // end and is clamped there. With a span of 716, p = 354 gives about 0.5 and p = 710 is held at
    // 1.
    const float f = juce::jlimit (0.0f, 1.0f, p / (0.9886391f * frequencySpan));

    int chosen = -1;
    // The outer 60 scaled pixels on the left and 70 on the right offer the filters first. Once
    // that filter is active, the same place yields an ordinary band.
    if ((float) roundScaled (60.0f * scale) > p && ! state.active.value[hpHandle])
        chosen = hpHandle;
    else if (p > frequencySpan - (float) roundScaled (70.0f * scale) && ! state.active.value[lpHandle])
        chosen = lpHandle;
    else
    {
        const juce::Point<int> press ((int) std::nearbyint (e.mouseDownPosition.x), (int) std::nearbyint (e.mouseDownPosition.y));
        int best = 10000;
        for (int b = 0; b < 6; ++b)
        {
            if (state.active.value[(size_t) b])
                continue;
            // Among the inactive bands the one whose top left corner was last placed nearest is
            // taken; on equal distance the lower index wins. With all six active nothing is found
            // and the double click has no effect.
            const int distance = (int) press.getDistanceFrom (handles[(size_t) b]->getPosition());
            if (distance < best)
            {
                best = distance;
                chosen = b;
            }
        }
        if (chosen < 0)
            return;
        // The filters skip this, as they have no gain. The vertical middle of the plot gives 0.5.
        setField (state.gain, chosen, juce::jlimit (0.0f, 1.0f, 1.0f - (y - plotY) / gainSpan));
    }

    setField (state.active, chosen, true);
    setField (state.selected, chosen, true);
    handles[(size_t) chosen]->toFront (false);
    setField (state.frequency, chosen, f);
    callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
}

void TirnelDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways-only movement changes nothing here, as on the sliders.
    if (! takesWheelEvent (*this, e, wheel))
        return;
    const bool inLevel = inLevelStrip (e.x, e.y), inAnalyser = ! inLevel && inAnalyserStrip (e.x, e.y);
    if (inLevel || inAnalyser)
    {
        // Wheel up is -1 and asks for the wider range, down for the narrower one; a reversed wheel
        // swaps them. Up has an effect at index 0 alone, and the listeners are called even if the
        // index stays the same.
        int sign = wheel.deltaY > 0.0f ? -1 : 1;
        if (wheel.isReversed)
            sign = -sign;
        if (inLevel)
        {
            int next = levelRangeIndex;
            if (sign < 0 && levelRangeIndex == 0)
                next = 1;
            else if (sign > 0 && levelRangeIndex > 0 && bandGainsFitRange())
                next = levelRangeIndex - 1;
            callListeners ([this, next] (Listener& l) { l.eqRangeChanged (*this, next); });
        }
        else
        {
            int next = analyserRangeIndex;
            if (sign < 0 && analyserRangeIndex == 0)
                next = 1;
            else if (sign > 0 && analyserRangeIndex > 0)
                next = analyserRangeIndex - 1;
            callListeners ([this, next] (Listener& l) { l.fftRangeChanged (*this, next); });
        }
        return;
    }

    const int h = findHandleAt (e.position);
    if (h < 0 || h > 7)
        return;
    // Just the direction of the wheel counts, so each event moves by one fixed step however large
    // its delta is. Shift alone makes it a tenth.
    float step = wheel.deltaY > 0.0f ? wheelStep : -wheelStep;
    if (e.mods.isShiftDown() && ! e.mods.isCommandDown())
        step *= 0.1f;
    if (wheel.isReversed)
        step = -step;

    // Over a member of a group the wheel changes the Q of each selected band and keeps the
    // selection. Filters in the group are left out, and if it holds nothing but filters the
    // listeners are not called.
    if (countSelected (8) >= 2 && state.selected.value[(size_t) h])
    {
        bool anyBand = false;
        for (int b = 0; b < 6; ++b)
            if (state.selected.value[(size_t) b])
            {
                anyBand = true;
                setField (state.q, b, juce::jlimit (0.0f, 1.0f, state.q.value[(size_t) b] + step));
            }
        if (anyBand)
            callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
        return;
    }
    if (! state.active.value[(size_t) h])
        return;
    // Filters step their slope by a whole number, down for a positive step, so the shift reduction
    // does not matter here. Unlike the popup click, this stops at 0 and 7 and does not wrap.
    if (h == hpHandle || h == lpHandle)
        setField (state.type, h, juce::jlimit (0, 7, state.type.value[(size_t) h] + (step > 0.0f ? -1 : 1)));
    else
        setField (state.q, h, juce::jlimit (0.0f, 1.0f, state.q.value[(size_t) h] + step));
    selectOnly (h, true);
    callListeners ([this] (Listener& l) { l.handlesChanged (*this); });
}
} // namespace vantrel
