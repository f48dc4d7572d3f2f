// Shared vocabulary of the artwork generator: the palette, one light direction (from the top
// left) and the body shapes every bitmap is built from, so all images read as one family.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace vantrel::art
{
namespace palette
{
// Neutral bodies, from the deepest well to the lightest raised face.
const juce::Colour well { 0xff07080a };
const juce::Colour editorTop { 0xff2a2d32 };
const juce::Colour editorBottom { 0xff1d1f23 };
const juce::Colour plateTop { 0xff31343a };
const juce::Colour plateBottom { 0xff25282d };
const juce::Colour faceTop { 0xff43474e };
const juce::Colour faceBottom { 0xff2d3035 };
const juce::Colour pressedTop { 0xff1c1e22 };
const juce::Colour pressedBottom { 0xff26292e };
const juce::Colour outline { 0xff0b0c0e };
// The "on" light: a cool blue for lit bodies and selections, yellow where a control asks for it.
const juce::Colour litTop { 0xff2b62a3 };
const juce::Colour litBottom { 0xff1b416e };
const juce::Colour litEdge { 0xff9fd0ff };
const juce::Colour yellowTop { 0xfff4c430 };
const juce::Colour yellowBottom { 0xffc58f0a };
const juce::Colour yellowEdge { 0xfffff0b0 };
// Dynamics: expansion cool, compression warm.
const juce::Colour expansion { 0xff3fd6c4 };
const juce::Colour compression { 0xffff8c3a };
} // namespace palette

// Deterministic noise (the same image on every run and machine).
class Noise
{
public:
    explicit Noise (std::uint32_t seed) : state (seed) {}
    // Uniform in [0, 1).
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 16777216.0f;
    }

private:
    std::uint32_t state;
};

// A body standing out of the surface: soft shadow below right, dark outline, face lit from above,
// a thin highlight along the top edge.
void paintRaisedBody (juce::Graphics&, juce::Rectangle<float> area, float radius, float s,
                      juce::Colour top, juce::Colour bottom);

// A body pressed into the surface: dark outline, inner shadow at the top, light catching the
// lower lip.
void paintPressedBody (juce::Graphics&, juce::Rectangle<float> area, float radius, float s,
                       juce::Colour top, juce::Colour bottom);

// A lit body (on state): pressed in, its face glowing in the given colours, a bright line of light
// along its upper inner edge.
void paintLitBody (juce::Graphics&, juce::Rectangle<float> area, float radius, float s, juce::Colour top,
                   juce::Colour bottom, juce::Colour edge);

// A recessed strip of dark glass.
void paintGlassWell (juce::Graphics&, juce::Rectangle<float> area, float radius, float s);

// Fills with per-pixel grain of the given strength (0..1 of full scale), kept deterministic.
void addGrain (juce::Image&, float strength, std::uint32_t seed);
} // namespace vantrel::art
