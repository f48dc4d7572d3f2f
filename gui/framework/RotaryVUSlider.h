// A bound knob that also shows a meter: a coloured arc around the knob between two positions of its
// 264-degree sweep (the product shows gain changes with it). Only the part of the arc that moved is
// repainted.
#pragma once

#include "gui/framework/BetterSlider.h"

namespace vantrel
{
class RotaryVUSlider : public BetterSlider
{
public:
    RotaryVUSlider();
    ~RotaryVUSlider() override = default;

    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    // Rebuilds the arc from meterFrom/meterTo and repaints what changed.
    virtual void updateMeter();

    // The knob's angle in degrees for a position 0..1.
    static float angleOf (float position) noexcept { return position * 264.0f - 132.0f; }
    // The square the knob occupies.
    juce::Rectangle<float> knobSquare() const;

    float meterFrom = 1.0f, meterTo = 1.0f;
    juce::Colour meterColour { 0xffff0000u };
    float drawnFrom = 0.0f, drawnTo = 0.0f;
    juce::Path meterPath;

    // The rectangles the last updateMeter repainted (for tests and owners that follow the redraw).
    juce::Array<juce::Rectangle<int>> lastRepaints;
};
} // namespace vantrel
