/*
 * Draws a ring of ticks with heavier marks at its ends and, optionally, at one value. The circle
 * is fitted on resize, while both paths are rebuilt from the public fields at each paint and
 * filled twice: a dark copy shifted by the scale, then the light one on top. The component is
 * buffered to an image, so a changed field shows only after a repaint.
 */
#include "gui/framework/RotaryRuler.h"

#include <cmath>

namespace vantrel
{
namespace
{
// The colour at a tenth of its alpha (rounded half to even), for the faint end of the fade.
juce::Colour faint (juce::Colour c)
{
    // With the default colours, alpha 221 gives 22.1 and so 22, and alpha 85 gives 8.5, which
    // rounds to the even 8.
    const float a = (float) c.getAlpha() * 0.1f;
    return c.withAlpha ((juce::uint8) juce::jmin (255, (int) std::nearbyint (a)));
}
} // namespace

RotaryRuler::RotaryRuler()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void RotaryRuler::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // A wide component centres the circle a quarter pixel to the right: 100 by 60 gives x0 =
    // 20.25. A tall one keeps it at the top.
    const float x0 = H < W ? (W + 0.5f - H) * 0.5f : 0.0f;
    const float d = juce::jmax (juce::jmin (W, H), 0.0f);
    circle = { x0, 0.0f, d, d };
}

float RotaryRuler::tickHalfWidth (float diameter, float s) noexcept
{
    // Dividing by the scale makes the choice depend on the unscaled size: 90 pixels at scale 1.5
    // count as 60 and get 0.0552.
    const float r = diameter / s;
    return r < 60.0f ? 0.0644f : (r < 80.0f ? 0.0552f : 0.046f);
}

juce::Path RotaryRuler::makeTickPath() const
{
    const float t = tickHalfWidth (circle.getWidth(), scale) * 0.4f;
    juce::Path p;
    for (int i = 0; i <= tickCount; ++i)
    {
        // The default 48 steps are 5.5 degrees apart, and the inclusive loop puts a tick at both
        // ends.
        const float a = rulerRadians (startAngle + (float) i * (sweep / (float) tickCount));
        p.addPieSegment (circle, a - t, a + t, 0.904f);
    }
    return p;
}

juce::Path RotaryRuler::makeMarkPath() const
{
    const float s = scale;
    const float t = tickHalfWidth (circle.getWidth(), scale) * 0.6f;
    const juce::Rectangle<float> ring (circle.getX() - s / 2.0f, circle.getY() - s / 2.0f,
                                       juce::jmax (0.0f, circle.getWidth() + s), juce::jmax (0.0f, circle.getHeight() + s));
    juce::Path p;
    const auto mark = [&] (float degrees)
    {
        const float a = rulerRadians (degrees);
        p.addPieSegment (ring, a - t, a + t, 0.88f);
    };
    mark (startAngle);
    // Uses the same step arithmetic as the last tick, so that the two line up exactly.
    mark (startAngle + (sweep / (float) tickCount) * (float) tickCount);
    // Equal range ends would divide by zero. In a range of 0 to 1, 0.25 lands at -66 degrees;
    // values outside the range are not clamped.
    if (markerValue > 0.0f && rangeHigh != rangeLow)
        mark (startAngle + (markerValue - rangeLow) * sweep / (rangeHigh - rangeLow));
    return p;
}

void RotaryRuler::paint (juce::Graphics& g)
{
    // Also keeps a zero tickCount from the divisions in both path builders.
    if (tickCount <= 0 || circle.isEmpty())
        return;
    const float s = scale;
    const auto x = circle.getX(), y = circle.getY(), w = circle.getWidth();
    const juce::ColourGradient dark (faint (darkColour), x + s, y + s, darkColour, x + w + s, y + s, false);
    const juce::ColourGradient light (faint (lightColour), x, y, lightColour, x + w, y, false);

    const auto ticks = makeTickPath();
    g.setGradientFill (dark);
    g.fillPath (ticks, juce::AffineTransform::translation (s, s));
    g.setGradientFill (light);
    g.fillPath (ticks);

    const auto marks = makeMarkPath();
    g.setColour (darkColour);
    g.fillPath (marks, juce::AffineTransform::translation (s, s));
    g.setColour (lightColour);
    g.fillPath (marks);
}
} // namespace vantrel
