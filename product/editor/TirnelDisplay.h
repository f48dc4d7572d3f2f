// The editor's frequency display: the grid, the curves (Plot layers) and nine draggable handles
// (0..5 the bands, 6 the high-pass, 7 the low-pass, 8 the wide band). Mouse gestures change the
// display's own handle state, which its listener writes to the parameters; the editor's tick copies
// the parameters back and calls updateHandles, which places the handles.
#pragma once

#include "gui/framework/Plot.h"
#include "product/editor/DisplayWidgets.h"

#include <array>

namespace vantrel
{
class Parameter;

// Parallel arrays indexed by handle number. The Field members pair each value with a change mark;
// the four plain arrays at the end carry no mark, so a new value there does not show up in
// changed.
struct DisplayHandleState
{
    static constexpr int numHandles = 9;

    template <typename T>
    struct Field
    {
        std::array<T, numHandles> value {};
        // setField raises the mark and leaves it raised, even if a later call restores the first
        // value: 100 to 200 and back to 100 still counts as changed.
        std::array<bool, numHandles> changed {};
    };

    Field<bool> active, selected;
    Field<float> frequency, gain, q, ratio;
    Field<int> dynamicsMode;
    Field<bool> split;
    Field<int> type;
    std::array<float, numHandles> detectorLeft {}, detectorRight {}, bandLeft {}, bandRight {};
};

class TirnelDisplay : public ScalableComp, public juce::ChangeBroadcaster
{
public:
    // The last index must stay at numHandles - 1, here 8; an added handle means raising numHandles
    // too, since it sizes the arrays.
    static constexpr int hpHandle = 6, lpHandle = 7, wideHandle = 8;

    // The two drag callbacks have empty bodies, so a listener may leave them out; the others are
    // pure and must be implemented.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void handlesChanged (TirnelDisplay&) = 0;
        virtual void handleDragStarted (TirnelDisplay&) {}
        virtual void handleDragEnded (TirnelDisplay&) {}
        virtual void revertBand (int handleIndex) = 0;
        virtual void showDisplayMenu (TirnelDisplay&, const juce::MouseEvent&) = 0;
        virtual void eqRangeChanged (TirnelDisplay&, int newIndex) = 0;
        virtual void fftRangeChanged (TirnelDisplay&, int newIndex) = 0;
    };

    // The Q parameter of band 1 gives the wheel step.
    explicit TirnelDisplay (const Parameter& bandQ);
    ~TirnelDisplay() override;

    // The list keeps the bare pointer and does not own it, so a listener has to be removed before
    // it is destroyed.
    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void paint (juce::Graphics&) override {}
    void resized() override;
    using ScalableComp::setScale;
    // Without the using-declaration above, this override would hide the base's other setScale
    // overloads from callers.
    void setScale (float newScale, bool force) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void updateHandles();
    bool bandGainsFitRange() const;
    int findHandleAt (juce::Point<float> point) const;

    // Applies the level and analyser range indices read from the parameters (the tick's job).
    void applyRanges (int levelIndex, int analyserIndex);

    // Dereferences without a check: index must lie in 0..8 and the handle must already have been
    // created.
    BandHandle& getHandle (int index) { return *handles[(size_t) index]; }
    Scale& getScale() { return scaleGrid; }
    SelectionRect& getSelectionRect() { return selectionRect; }
    juce::Rectangle<float> getPlotArea() const { return { plotX, plotY, plotWidth, plotHeight }; }
    int countSelected (int lastHandle) const;

    DisplayHandleState state;
    std::array<float, DisplayHandleState::numHandles> dragStartFrequency {}, dragStartGain {};
    const float gainHalfRange = 18.0f;
    bool dirty = true;
    int levelRangeIndex = 0, analyserRangeIndex = 0;
    float plotX = 0, plotY = 0, plotWidth = 0, plotHeight = 0;
    float frequencyOriginX = 0, frequencyOriginY = 0, frequencySpan = 0, gainSpan = 0;
    int filterMode = 0;
    bool dragging = false, selecting = false;
    // -1 lies outside the handle range and means that no handle is pressed, so test for it before
    // calling getHandle.
    int pressedHandle = -1;
    juce::Point<int> dragAnchor, rubberBandAnchor;
    bool internalSidechain = false, eco = false;
    bool menuPress = false; // the press opened the display menu

private:
    template <typename T>
    void setField (DisplayHandleState::Field<T>& field, int h, T value)
    {
        // The comparison is exact, so the smallest difference in a float counts as a change, while
        // writing the same value again touches neither the mark nor dirty.
        if (field.value[(size_t) h] == value)
            return;
        field.value[(size_t) h] = value;
        field.changed[(size_t) h] = true;
        dirty = true;
    }

    // Only declared here: the body must be visible in the source file that calls it.
    template <typename Callback>
    void callListeners (Callback&& callback);

    void selectOnly (int h, bool toFront);
    void deselectAll();
    void applyWideSelectionRule();
    bool inLevelStrip (int x, int y) const;
    bool inAnalyserStrip (int x, int y) const;
    void startInteraction();

    SelectionRect selectionRect;
    std::array<std::unique_ptr<BandHandle>, DisplayHandleState::numHandles> handles;
    Scale scaleGrid;

public:
    // Members are destroyed in reverse order, so plot goes before these layers. Keep the layers
    // declared first if plot refers to them.
    PlotLayer responseLayer, dynamicsLayer, analyserLayer, referenceLayer, learnedLayer;
    Plot plot;

    const float wheelStep;
    const juce::Colour musicalStroke, musicalFill, surgicalStroke, surgicalFill, dynamicsStroke, analyserStroke,
        analyserFill;

private:
    juce::ListenerList<Listener> listeners;
};
} // namespace vantrel
