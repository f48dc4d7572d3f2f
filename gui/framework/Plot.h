// Curves on a logarithmic frequency axis: a Plot stacks PlotLayers, each of which draws one curve
// (or the area between two) as a stroked line and/or a filled area, with edge fades and an optional
// tint. Layers are fed from the GUI tick, so a layer keeps its interpolation tangents until the data
// changes, keeps one screen value per pixel column, and repaints only the regions whose curve moved.
// Owners configure layers by writing the public members and then asking for a re-layout.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace vantrel
{
class PlotLayerBase : public juce::Component
{
public:
    PlotLayerBase();

    float yMin = -12.0f, yMax = 12.0f; // value range over the height
    float xMin = 9.0f, xMax = 44000.0f; // frequency range over the width (Hz)
    double logXMin = 0.0, logXMax = 0.0;
    bool negate = true; // every screen coordinate negated; owners that draw normally clear it
    float yOffset = 0.0f;
    bool centred = true; // value 0 at mid-height
    bool dimmed = false;
    float dimAlpha = 1.0f;
    int fadeLeft = 0, fadeRight = 0, insetLeft = 0, insetRight = 0;
    bool marginsChanged = false, tintChanged = false;
    bool tintEnabled = false;
    juce::Colour tintColour { 0x00000000 };
    int tintInsetLeft = 0, tintInsetRight = 0, tintFadeLeft = 0, tintFadeRight = 0;

    void resized() override {}
    virtual void setRange (float newYMin, float newYMax, float newXMin, float newXMax);
    virtual void updatePath() {}
    virtual void relayout (bool repaintAll);
    virtual void setCentred (bool c) { centred = c; }
    virtual void setYOffset (float o) { yOffset = o; }
    virtual void setNegate (bool n) { negate = n; }
    virtual void setDimmed (bool d)
    {
        dimmed = d;
        dimAlpha = d ? 0.3f : 1.0f;
    }

    void setMargins (int newFadeLeft, int newFadeRight, int newInsetLeft, int newInsetRight);
    void setTintMargins (int newTintInsetLeft, int newTintInsetRight, int newTintFadeLeft, int newTintFadeRight);

private:
    void fitTintFades();
};

class PlotLayer : public PlotLayerBase
{
public:
    static constexpr int kMaxRepaintRegions = 32;
    // Data with a magnitude at or above this is ignored.
    static constexpr double kDataLimit = 100000.0;

    struct Curve
    {
        const double* xData = nullptr; // the owner's arrays: not owned
        const double* yData = nullptr;
        int pointCount = 0;
        std::vector<double> xCopy, logX, yCopy, tangents;
    };

    PlotLayer();

    std::array<Curve, 2> curves;
    bool hasSecondCurve = false;
    bool needsRecompute = true;
    int interpolationMode = 0; // 0 central differences, 4 monotone cubic (Fritsch-Carlson)
    bool interpolate = true;   // false: the nearest point
    std::vector<float> screenY, screenY2, previousY, previousY2;
    bool fill = false;
    juce::Colour fillColour { 0xff008000 };
    bool stroke = true;
    juce::Colour strokeColour { 0xffff0000 };
    float strokeThickness = 2.0f;
    bool dashed = false;
    bool strokeSecondCurve = false;
    float edgeValue = -200.0f;
    float straightTolerance = 0.0001f;
    int repaintRegionCount = 8;
    std::array<juce::Rectangle<int>, kMaxRepaintRegions> lastRepaint;

    // Takes curve (0 or 1) from the owner's arrays, which must stay valid while the layer may
    // update. Ignored entirely (the previous curve stays) when the data cannot make a curve: fewer
    // than two points, x not positive and strictly rising, or any value not finite or at or above
    // kDataLimit in magnitude.
    void setCurveData (const double* x, const double* y, int count, int curve, bool skipUpdate);

    void paint (juce::Graphics& g) override;
    void updatePath() override;
    void relayout (bool repaintAll) override;

    // The rectangles the last update repainted, for owners and tests that follow the redraw.
    const std::vector<juce::Rectangle<int>>& getLastRepaintedAreas() const noexcept { return repaintedAreas; }

    // The paths of the last paint, built for the columns [from, to).
    void buildStrokePiece (juce::Path& path, int from, int to) const;
    void buildFillPiece (juce::Path& path, int from, int to) const;

private:
    void computeTangents (Curve& c);
    float evaluate (const Curve& c, double e, int& segment) const;
    void repaintChangedRegions();

    std::array<juce::Path, 5> strokePieces, fillPieces;
    std::vector<juce::Rectangle<int>> repaintedAreas;
};

class Plot : public juce::Component
{
public:
    // Appends a layer (owned by the caller) as the topmost child, hidden until its first data.
    void addLayer (PlotLayerBase* layer);
    void resized() override;

    juce::Array<PlotLayerBase*> layers;
};
} // namespace vantrel
