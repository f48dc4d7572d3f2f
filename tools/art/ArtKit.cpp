// The body shapes of the artwork generator.
#include "tools/art/ArtKit.h"

namespace vantrel::art
{
namespace
{
// The gradient is tied to the area and not to the path's own bounds, so the caller decides where
// the two colours sit.
void fillVertical (juce::Graphics& g, const juce::Path& p, juce::Rectangle<float> area, juce::Colour top,
                   juce::Colour bottom)
{
    // Vertical gradients only: the middle of a sliced bitmap may be stretched sideways.
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillPath (p);
}

juce::Path rounded (juce::Rectangle<float> area, float radius)
{
    juce::Path p;
    // Callers pass radius - 1 for a face inside its outline; the limit keeps a radius below one
    // from turning negative.
    p.addRoundedRectangle (area, juce::jmax (0.0f, radius));
    return p;
}
} // namespace

// Layers are painted from back to front: shadow, outline, face, then the edge lines. The face is
// one pixel smaller all round, and the outline that shows past it is the border.
void paintRaisedBody (juce::Graphics& g, juce::Rectangle<float> area, float radius, float s, juce::Colour top,
                      juce::Colour bottom)
{
    // Shadow: the light comes from above, so the body casts downwards.
    for (int i = 3; i >= 1; --i)
    {
        // Three faint copies, the farthest first. At scale 1 they lie 1.8, 1.2 and 0.6 lower, and
        // where all three overlap the darkness adds up to about 0.41, so the shadow fades outwards
        // without a blur.
        const float d = (float) i * 0.6f * s;
        g.setColour (juce::Colours::black.withAlpha (0.16f));
        g.fillPath (rounded (area.translated (0.0f, d).expanded (0.2f * d, 0.0f), radius + d * 0.5f));
    }
    g.setColour (palette::outline);
    g.fillPath (rounded (area, radius));
    const auto face = area.reduced (1.0f);
    fillVertical (g, rounded (face, radius - 1.0f), face, top, bottom);
    // Top highlight line, fading out towards the sides through the caps.
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    // With a radius of 3.5 the line begins 2.1 pixels in from the side; the fainter one below it
    // begins 2.8 in, so the light tapers towards the corners.
    g.fillRect (juce::Rectangle<float> (face.getX() + radius * 0.6f, face.getY(), face.getWidth() - radius * 1.2f, 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (juce::Rectangle<float> (face.getX() + radius * 0.8f, face.getY() + 1.0f, face.getWidth() - radius * 1.6f,
                                        juce::jmax (1.0f, 0.5f * s)));
    // A slightly darker lower edge finishes the rounding.
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillRect (juce::Rectangle<float> (face.getX() + radius * 0.6f, face.getBottom() - 1.0f,
                                        face.getWidth() - radius * 1.2f, 1.0f));
}

// The opposite of the raised body: no shadow outside, a light lip below and a dark band inside the
// top. paintLitBody builds on it.
void paintPressedBody (juce::Graphics& g, juce::Rectangle<float> area, float radius, float s, juce::Colour top,
                       juce::Colour bottom)
{
    // The lower lip of the hole catches the light.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillPath (rounded (area.translated (0.0f, 1.0f), radius));
    g.setColour (palette::outline);
    g.fillPath (rounded (area, radius));
    const auto face = area.reduced (1.0f);
    fillVertical (g, rounded (face, radius - 1.0f), face, top, bottom);
    // Inner shadow under the upper rim.
    const float depth = 3.0f * s;
    // The shadow is a plain rectangle, so it is clipped to the rounded face; otherwise its corners
    // would darken the outline and the pixels outside it.
    g.saveState();
    g.reduceClipRegion (rounded (face, radius - 1.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, face.getY(),
                                             juce::Colours::transparentBlack, 0.0f, face.getY() + depth, false));
    // The height equals the length of the gradient, so the band ends where it has become clear and
    // leaves no edge.
    g.fillRect (face.withHeight (depth));
    g.restoreState();
}

void paintLitBody (juce::Graphics& g, juce::Rectangle<float> area, float radius, float s, juce::Colour top,
                   juce::Colour bottom, juce::Colour edge)
{
    // Has to come first: the glow and the bright line are laid over the inner shadow that this
    // call leaves under the upper rim.
    paintPressedBody (g, area, radius, s, top, bottom);
    const auto face = area.reduced (1.0f);
    g.saveState();
    g.reduceClipRegion (rounded (face, radius - 1.0f));
    // A glow from the upper edge down into the face.
    const float glow = juce::jmin (face.getHeight() * 0.55f, 9.0f * s);
    // The glow is 9 * s long, or 55 percent of a low face. A 76 by 26 button at scale 1 has a face
    // 21.5 high, so 9 applies and not 11.8.
    g.setGradientFill (juce::ColourGradient (edge.withAlpha (0.30f), 0.0f, face.getY() + 1.0f,
                                             edge.withAlpha (0.0f), 0.0f, face.getY() + 1.0f + glow, false));
    // One pixel taller than the glow because the gradient starts one pixel below the face's top.
    g.fillRect (face.withHeight (glow + 1.0f));
    g.setColour (edge.withAlpha (0.85f));
    g.fillRect (juce::Rectangle<float> (face.getX() + radius * 0.7f, face.getY() + 1.0f,
                                        face.getWidth() - radius * 1.4f, juce::jmax (1.0f, 0.8f * s)));
    g.restoreState();
}

// Works like the pressed body, but with fixed near-black colours and a sheen, so callers choose
// just the place, the radius and the scale.
void paintGlassWell (juce::Graphics& g, juce::Rectangle<float> area, float radius, float s)
{
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillPath (rounded (area.translated (0.0f, 1.0f), radius));
    g.setColour (juce::Colours::black);
    g.fillPath (rounded (area, radius));
    const auto face = area.reduced (1.0f);
    fillVertical (g, rounded (face, radius - 1.0f), face, juce::Colour (0xff030304), juce::Colour (0xff0d0f12));
    g.saveState();
    g.reduceClipRegion (rounded (face, radius - 1.0f));
    // Inner shadow, then the faint sheen of glass over the upper half.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), 0.0f, face.getY(),
                                             juce::Colours::transparentBlack, 0.0f, face.getY() + 2.5f * s, false));
    // The whole face can be filled, since past 2.5 * s the gradient keeps its clear end colour.
    g.fillRect (face);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.045f), 0.0f, face.getY() + 1.0f,
                                             juce::Colours::white.withAlpha (0.015f), 0.0f, face.getCentreY(), false));
    // The sheen ends at alpha 0.015 rather than zero, which leaves a faint step at mid-height,
    // like the edge of a reflection.
    g.fillRect (face.withHeight (face.getHeight() * 0.5f).withY (face.getY() + 1.0f));
    g.restoreState();
}

// Changes the image in place, so drawing on it has to be finished. One noise value is drawn per
// pixel, row by row, so the pattern depends on the width as well as on the seed.
void addGrain (juce::Image& image, float strength, std::uint32_t seed)
{
    Noise noise (seed);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            const float n = (noise.next() - 0.5f) * strength;
            // Changing the brightness keeps hue and saturation, so the grain adds no coloured
            // specks. The clamp holds pixels near black or white within range.
            data.setPixelColour (x, y, c.withBrightness (juce::jlimit (0.0f, 1.0f, c.getBrightness() + n)));
        }
}
} // namespace vantrel::art
