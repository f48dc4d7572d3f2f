// The ring of tick marks around a rotary knob, following the knobs' 264-degree sweep (angle(p) =
// p × 264 − 132 degrees, clockwise from twelve o'clock). Every BetterSlider owns one sized to its
// knob; the editor that places the knob adds it to the knob's parent and picks the tick count.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
class RotaryRuler : public juce::Component
{
public:
    RotaryRuler();
    ~RotaryRuler() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Half-width of a tick in radians for the ring's diameter at this scale.
    static float tickHalfWidth (float diameter, float scale) noexcept;
    // The tick path (tickCount + 1 pie segments) and the mark path (start, end, optional marker).
    juce::Path makeTickPath() const;
    juce::Path makeMarkPath() const;

    const float startAngle = -132.0f, endAngle = 132.0f, sweep = 264.0f;
    float markerValue = -1.0f; // drawn when above 0, measured in rangeLow..rangeHigh
    float rangeLow = 0.0f, rangeHigh = 1.0f;
    int tickCount = 48;
    float scale = 1.0f;
    juce::Colour lightColour { 0xddffffffu }, darkColour { 0x55000000u };
    int fadeMode = 0;
    juce::Rectangle<float> circle;
};

// Degrees to radians in single precision, as the knob painters do it.
inline float rulerRadians (float degrees) noexcept
{
    return (degrees / 360.0f) * juce::MathConstants<float>::pi * 2.0f;
}
} // namespace vantrel
