// The vector rotary knob and the value sliders' pointer.
#include "gui/skins/DrawingHelpers.h"

#include "resources/EmbeddedImages.h"

#include <cmath>

namespace vantrel
{
namespace
{
// Angle 0 points straight up, so the travel runs from -132 to +132 degrees and leaves a gap of 96
// degrees at the bottom. drawRotaryPointer repeats both numbers as literals, so a new sweep has to
// be entered there too.
constexpr float kSweepDegrees = 264.0f;
constexpr float kHalfSweepDegrees = 132.0f;

// A negative side becomes zero, so insets larger than a tiny knob give an empty square, which
// fillEllipse and ring then skip.
juce::Rectangle<float> square (float x, float y, float side) { return { x, y, juce::jmax (side, 0.0f), juce::jmax (side, 0.0f) }; }

void fillEllipse (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (! r.isEmpty())
        g.fillEllipse (r);
}

// Only sets the fill and paints nothing, so each call has to come directly before the shape it is
// meant for.
void fillGradient (juce::Graphics& g, juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2)
{
    g.setGradientFill (juce::ColourGradient (c1, p1, c2, p2, false));
}

// The 0.4 leaves the inner two fifths of the radius open, so the segment is a piece of a ring and
// not a full wedge.
juce::Path ring (juce::Rectangle<float> q, float from, float to)
{
    juce::Path p;
    if (! q.isEmpty())
        p.addPieSegment (q, from, to, 0.4f);
    return p;
}

// Centred on the origin, so that a rotation followed by a translation turns the star in place.
juce::Path star (int points, float innerRadius, float outerRadius)
{
    juce::Path p;
    p.addStar ({}, points, innerRadius, outerRadius);
    return p;
}
} // namespace

int rotaryKnobSizeClass (int width, float scale) noexcept
{
    // Dividing by the scale keeps a knob in its class when its width grows with the interface: 100
    // pixels at scale 1.5 give 66.7 and class 0, while 100 pixels at scale 1.0 give class 3. The
    // scale must not be zero.
    const float t = (float) width / scale;
    if (t < 67.0f)
        return 0;
    if (t < 77.0f)
        return 1;
    if (t < 88.0f)
        return 2;
    return 3;
}

void drawRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider, float scale)
{
    const float s = scale;
    // Linear in the value: the slider's skew does not bend the knob's travel.
    const auto range = slider.getRange();
    float p = (float) (slider.getValue() - range.getStart()) / (float) (range.getEnd() - range.getStart());
    if (! std::isfinite (p))
        p = 0.0f; // an empty range points to the start instead of painting a NaN angle
    // A quarter of the range gives 0.25 * 264 - 132 = -66 degrees.
    const float theta = juce::degreesToRadians (p * kSweepDegrees - kHalfSweepDegrees);
    const int sizeClass = rotaryKnobSizeClass (width, s);

    const float D = (float) juce::jmin (width, height);
    // A wide area centres the knob on a whole pixel (100 by 80 starts 10 pixels in); a tall one
    // leaves it at the top.
    const float lx = width <= height ? (float) x : (float) (x + (int) (((float) width + 0.5f - (float) height) * 0.5f));
    const float m = D / 13.2f;
    // For D = 80 at scale 1 the margin m is 6.06 and the body K is 65.9 wide. The margin makes
    // room for the shadows, which reach 3 * s past the body at the lower right.
    const float K = juce::jmax (juce::jmax (D - 2.0f * s, 0.0f) - 2.0f * m, 0.0f);
    const float X0 = lx + s + m;
    const float Y0 = (float) y + s + m;
    const float cx = X0 + K / 2.0f, cy = Y0 + K / 2.0f;

    // Shadows.
    g.setColour (juce::Colour (0x10000000));
    fillEllipse (g, square (X0 - s, Y0 - s, K + 2.0f * s));
    g.setColour (juce::Colour (0x25000000));
    fillEllipse (g, square (X0 + 3.0f * s, Y0 + 3.0f * s, K - 2.0f * s));
    fillEllipse (g, square (X0 + s, Y0 + s, K + 2.0f * s));
    fillEllipse (g, square (X0 + s, Y0 + s, K));

    // Rim, body and face, each lit from the top left.
    fillGradient (g, juce::Colour (0xffa0a0a0), { X0, Y0 }, juce::Colour (0xff080808), { X0 + 0.6f * K, Y0 + 0.6f * K });
    fillEllipse (g, square (X0, Y0, K));
    fillGradient (g, juce::Colour (0xffcacaca), { X0, Y0 }, juce::Colour (0xff1e1e1e), { X0 + K / 2.0f, Y0 + K / 2.0f });
    fillEllipse (g, square (X0 + s / 2.0f, Y0 + s / 2.0f, K - s));
    {
        // The face darkens until 0.8 of the diagonal and then lightens again towards the lower
        // right corner.
        juce::ColourGradient face (juce::Colour (0xff7e7e7e), X0, Y0, juce::Colour (0xff262626), X0 + K, Y0 + K, false);
        face.addColour (0.5, juce::Colour (0xff262626));
        face.addColour (0.8, juce::Colour (0xff060606));
        g.setGradientFill (face);
        fillEllipse (g, square (X0 + 1.2f * s, Y0 + 1.2f * s, K - 2.4f * s));
    }
    // Holds the state from before the centre's clip, which the matching restoreState has to remove
    // before the texture is drawn.
    g.saveState();

    // Ridges, turning with the value.
    const int ridgeCounts[4] = { 43, 63, 71, 83 };
    const int N = ridgeCounts[sizeClass];
    const float step = juce::MathConstants<float>::twoPi / (float) N;
    const auto Q = square (X0 + 1.5f * s, Y0 + 1.5f * s, K - 3.0f * s);
    if (! Q.isEmpty())
    {
        juce::Path ridges;
        // Each ridge fills 0.36 of a step and the rest stays a gap: 63 ridges are 5.7 degrees
        // apart and about 2 degrees wide. Adding theta is what makes them turn.
        for (int j = 0; j < N; ++j)
            ridges.addPieSegment (Q, theta + ((float) j + 0.24f) * step, theta + ((float) j + 0.6f) * step, 0.4f);
        fillGradient (g, juce::Colour (0x84101010), Q.getTopLeft(), juce::Colour (0x84000000), Q.getBottomRight());
        g.fillPath (ridges);

        // Value mark.
        const float delta = sizeClass == 0 ? 0.042f : 0.028f;
        g.setColour (juce::Colour (0xffffffff));
        g.fillPath (ring (Q, theta - delta, theta + delta));
    }

    // Cap: stars turned with the value around the knob's centre.
    const int capPoints = sizeClass == 0 ? 13 : (sizeClass == 2 ? 21 : 17);
    const float r = K / 2.0f;
    const float c = 0.36f * K * 1.05f * 0.5f;
    // This square is never painted; it only anchors the gradients of the cap and the centre, while
    // the stars take their size from r.
    const auto C = square (X0 + c, Y0 + c, K - 2.0f * c);
    // The rotation has to come first: after the translation it would swing the cap around the
    // canvas origin. Only the path is transformed, not the gradient, so the light stays at the top
    // left while the cap turns.
    const auto T = juce::AffineTransform::rotation (theta).translated (cx, cy);
    if (r > 0.0f)
    {
        const auto starA = star (capPoints, 0.605f * r, 0.64f * r);
        g.setColour (juce::Colour (0x25000000));
        // The offset is added after the rotation, so the shadow falls to the lower right at every
        // angle.
        g.fillPath (starA, T.translated (s, s));
        g.fillPath (starA, T.translated (3.0f * s, 3.0f * s));
        fillGradient (g, juce::Colour (0xff999999), C.getTopLeft(), juce::Colour (0xff101010),
                      { 0.8f * C.getRight(), 0.8f * C.getBottom() });
        g.fillPath (starA, T);
        fillGradient (g, juce::Colour (0xffffffff), C.getTopLeft(), juce::Colour (0x00ffffff),
                      { 0.5f * C.getRight(), 0.5f * C.getBottom() });
        g.fillPath (starA, T);
        fillGradient (g, juce::Colour (0xffdddddd), C.getTopLeft(), juce::Colour (0xff222222),
                      { 0.9f * (C.getX() + C.getWidth() / 2.0f), 0.9f * (C.getY() + C.getWidth() / 2.0f) });
        // From here each star lies inside the one before, so a rim of the earlier layer stays
        // visible around it.
        g.fillPath (star (capPoints, 0.99f * 0.605f * r, 0.94f * 0.64f * r), T);
        fillGradient (g, juce::Colour (0xff303030), { C.getX() + 0.45f * C.getWidth(), C.getY() + 0.45f * C.getWidth() },
                      juce::Colour (0xff292929), C.getBottomRight());
        g.fillPath (star (capPoints, 1.02f * 0.92f * 0.605f * r, 0.92f * 0.64f * r), T);
        fillGradient (g, juce::Colour (0x99141414), { C.getX() + 0.6f * C.getWidth(), C.getY() + 0.65f * C.getWidth() },
                      juce::Colour (0x99ffffff), C.getBottomRight());
        g.fillPath (star (capPoints, 1.01f * 0.935f * 0.92f * 0.605f * r, 0.935f * 0.92f * 0.64f * r), T);
    }

    // Centre.
    float r1 = 0.2394455224275589f, r2 = 0.22774328291416168f;
    if (sizeClass == 0)
        r1 = 0.267465740442276f, r2 = 0.2543940842151642f;
    else if (sizeClass == 1)
        r1 = 0.25141778588294983f, r2 = 0.239130437374115f;
    fillGradient (g, juce::Colour (0xff000000), C.getTopLeft(), juce::Colour (0xffb3b3b3), C.getBottomRight());
    fillEllipse (g, square (X0 + r2 * K, Y0 + r2 * K, K - 2.0f * r2 * K));
    const auto E = square (X0 + r1 * K, Y0 + r1 * K, K - 2.0f * r1 * K);
    g.setColour (juce::Colour (0xff808080));
    fillEllipse (g, E);

    // Centre highlight from the 200x200 image, cropped to the centre's size.
    if (! E.isEmpty())
    {
        juce::Path clip;
        clip.addEllipse (E);
        g.reduceClipRegion (clip);
        const auto centre = images::knobCentre.loadImage();
        const int side = (int) E.getWidth();
        // Takes the crop from the middle of the image: a centre 40 wide reads 40 by 40 pixels from
        // offset 80. At scale 1 it is drawn 46 wide, 3 pixels over on each side, and the clip
        // trims the excess.
        const int src = (int) ((200.0f - E.getWidth()) * 0.5f);
        const int dest = (int) (E.getWidth() + 6.0f * s);
        if (centre.isValid() && side > 0 && dest > 0)
            g.drawImage (centre, (int) (E.getX() - 3.0f * s), (int) (E.getY() - 3.0f * s), dest, dest, src, src, side, side);
    }
    g.restoreState();
    // Clip regions only shrink, so without the restore before this the texture would show in the
    // centre alone.
    g.saveState();

    // Surface texture, turning with the value.
    if (K > 0.0f)
    {
        juce::Path clip;
        clip.addEllipse (X0, Y0, K, K);
        g.reduceClipRegion (clip);
        g.setOpacity (0.14f);
        const auto texture = images::knobTexture.loadImage();
        // An invalid image has no width, which makes n zero here before the check below.
        const int n = juce::jmin ((int) (10.0f * s + K), texture.getWidth(), texture.getHeight());
        if (texture.isValid() && n > 0)
            g.drawImageTransformed (texture.getClippedImage ({ 0, 0, n, n }),
                                    juce::AffineTransform::rotation (theta, cx, cy));
    }
    g.restoreState();
}

void drawRotaryPointer (juce::Graphics& g, int width, int height, float position, float shadowOffset)
{
    const float D = (float) juce::jmin (width, height);
    const float left = width > height ? (float) (int) (((float) width + 0.5f - (float) height) * 0.5f) : 0.0f;
    const float R = D / 2.0f;
    // Also protects the division by e below.
    if (R <= 0.0f)
        return;
    const float theta = (float) juce::degreesToRadians ((double) position * 264.0 - 132.0);
    // Keep the pointer about two pixels wide at the rim of a small circle.
    const float e = 2.0f * R * 0.014399503f;
    // Half the pointer's angle. Below a diameter of about 83 it grows as the circle shrinks: D =
    // 40 gives e = 0.576 and gamma = 0.1, which is 2 pixels at the rim to each side of theta.
    const float gamma = e >= 1.2f ? 0.048f : 0.048f * 1.2f / e;

    juce::Path pointer;
    // Only the outer 13 percent of the radius is drawn, so the pointer is a short mark at the rim.
    pointer.addPieSegment (left, 0.0f, D, D, theta - gamma, theta + gamma, 0.866f);
    g.setColour (juce::Colour (0x25000000));
    g.fillPath (pointer, juce::AffineTransform::translation (0.0f, shadowOffset));
    g.setColour (juce::Colour (0xffffffff));
    g.fillPath (pointer);
}
} // namespace vantrel
