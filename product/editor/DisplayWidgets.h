// The small components of the curve display: a component that carries a user-interface scale, the
// frequency and level grid, the draggable band markers and the rubber band. None of them takes mouse
// clicks: the display owns every gesture and tells them only what to show.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
// (int)(v + 0.5): the editor's rounding of scaled lengths.
inline int roundScaled (float v) noexcept { return (int) (v + 0.5f); }

// "I" .. "VI" (and onwards) for band numbers.
juce::String toRomanNumeral (int number);

// The x of a frequency on the 9 Hz .. 44 kHz logarithmic axis of an area starting at x0, w wide.
float frequencyToAxisX (float frequency, float x0, float w) noexcept;

void drawScaleText (juce::Graphics&, const juce::String& text, int x, int y, int w, int h, float fontHeight,
                    juce::Justification, juce::Colour);

class ScalableComp : public juce::Component
{
public:
    virtual void setScale (float newScale);
    virtual void setScale (float newScale, bool force);
    void resized() override { scaleChanged = true; }

    float getScale() const noexcept { return scale; }

    float scale = 1.0f;
    bool scaleChanged = false; // read and cleared by the editor's tick
};

class Scale : public ScalableComp
{
public:
    Scale();
    void paint (juce::Graphics&) override;
    void resized() override {}

    // The texts of the level labels (top to bottom) and of the analyser labels (q = -12 .. 48).
    static juce::StringArray levelLabels (int levelRangeIndex);
    static juce::StringArray analyserLabels (int analyserRangeIndex);

    juce::Rectangle<float> area;
    int levelRangeIndex = 0, analyserRangeIndex = 0;
    // Where other controls lie over the scale (its own coordinates): an analyser label that would
    // run into them is left out. The editor's analyser source buttons sit there on short displays.
    juce::Rectangle<int> keepClear;
};

class BandHandle : public ScalableComp
{
public:
    static constexpr int wideIndex = 8, hpIndex = 6, lpIndex = 7;

    explicit BandHandle (int handleIndex);
    void paint (juce::Graphics&) override;
    void resized() override {}

    // Row of the handle atlas (0..4 expansion, 5 neutral, 6..10 compression) and its column pair.
    int intensityRow() const noexcept;
    int columnOffset() const noexcept;
    int handleSize() const noexcept { return roundScaled (40.0f * scale); }

    const int index;
    int type = 0;
    bool active = false, selected = false;
    float ownRatio = 0.0f, wideRatio = 0.0f;
    int dynamicsMode = 0;
    bool split = false;
    const float compressionThreshold; // position of ratio 1.05
    const float expansionThreshold;   // position of ratio 0.95
};

class SelectionRect : public ScalableComp
{
public:
    SelectionRect();
    void paint (juce::Graphics&) override;
    void resized() override {}
};
} // namespace vantrel
