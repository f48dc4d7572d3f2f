/*
 * Paints a knob with a filled arc over it, between two positions of the sweep. Painting uses the
 * stored path, so after changing meterFrom or meterTo the owner must call updateMeter, which
 * rebuilds the path and invalidates what each end swept since the last call.
 */
#include "gui/framework/RotaryVUSlider.h"

#include <cmath>

namespace vantrel
{
RotaryVUSlider::RotaryVUSlider() : BetterSlider (juce::String())
{
    setBufferedToImage (false);
}

juce::Rectangle<float> RotaryVUSlider::knobSquare() const
{
    const float W = (float) getWidth(), h = (float) (getHeight() - getTextBoxHeight());
    const float x0 = h < W ? (W + 0.5f - h) * 0.5f : 0.0f;
    const float size = juce::jmax (juce::jmin (h, W), 0.0f);
    return { x0, 0.0f, size, size };
}

void RotaryVUSlider::updateMeter()
{
    const auto square = knobSquare();
    meterPath.clear();
    meterPath.addPieSegment (square, rulerRadians (angleOf (meterFrom)), rulerRadians (angleOf (meterTo)), 0.88f);

    lastRepaints.clearQuick();
    const auto repaintBetween = [&] (float a, float b)
    {
        juce::Path moved;
        moved.addPieSegment (square, rulerRadians (angleOf (a)), rulerRadians (angleOf (b)), 0.88f);
        const auto r = moved.getBounds();
        // Rounded outwards so that partly covered edge pixels are repainted too.
        const auto whole = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (r.getX()), (int) std::floor (r.getY()),
                                                                    (int) std::ceil (r.getRight()), (int) std::ceil (r.getBottom()));
        lastRepaints.add (whole);
        repaint (whole);
    };
    // Each end is handled alone: moving one from 0.5 to 0.6 repaints just the bounds of the slice
    // from 0 to 26.4 degrees.
    if (angleOf (meterFrom) != angleOf (drawnFrom))
    {
        repaintBetween (drawnFrom, meterFrom);
        drawnFrom = meterFrom;
    }
    if (angleOf (meterTo) != angleOf (drawnTo))
    {
        repaintBetween (drawnTo, meterTo);
        drawnTo = meterTo;
    }
}

void RotaryVUSlider::resized()
{
    BetterSlider::resized();
    updateMeter();
    // A new size changes the path without moving either position, so updateMeter alone might
    // invalidate nothing.
    repaint();
}

void RotaryVUSlider::paintOverChildren (juce::Graphics& g)
{
    juce::Slider::paint (g);
    paintDot (g);
    if (meterFrom != meterTo)
    {
        g.setColour (meterColour);
        g.fillPath (meterPath);
    }
}
} // namespace vantrel
