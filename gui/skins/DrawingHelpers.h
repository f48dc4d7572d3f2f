// Drawing helpers shared by the skins and a few widgets: bitmaps stretched in three or nine slices,
// the vector rotary knob every skin's rotary slider uses, and the pointer of the value sliders.
// All draw in the component's local coordinates and keep no state between calls.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel
{
// Stretches an embedded bitmap to `width` at its natural height: the caps (image pixels) keep their
// size, the middle (or, with centreColumnOnly, the image's one centre column) fills the rest.
void drawThreeSliceImage (juce::Graphics&, const void* data, int size, int width, int leftCap, int rightCap,
                          bool centreColumnOnly);

// Stretches an embedded bitmap over (0, 0, width, height): corners at natural size, edges stretched
// along their length, the centre both ways. Insets are left, top, right, bottom in image pixels.
void drawNineSliceImage (juce::Graphics&, const void* data, int size, int width, int height, int left, int top,
                         int right, int bottom);

// The rotary knob in the rectangle JUCE passes to drawRotarySlider; its angle follows the slider's
// value linearly over 264 degrees, whatever the slider's skew.
void drawRotaryKnob (juce::Graphics&, int x, int y, int width, int height, juce::Slider&, float scale);

// The white pointer of the value sliders (position 0..1 over 264 degrees), with a shadow
// shadowOffset below it.
void drawRotaryPointer (juce::Graphics&, int width, int height, float position, float shadowOffset);

// The knob's size class (0..3) for a width at a scale: it sets the number of ridges and cap points.
int rotaryKnobSizeClass (int width, float scale) noexcept;
} // namespace vantrel
