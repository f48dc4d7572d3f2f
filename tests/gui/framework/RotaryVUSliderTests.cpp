// The tick ruler's geometry and the meter knob's arc: tick counts and widths, the ring's placement,
// the marker, and the repaint of only the part of the arc that moved.
#include "gui/framework/RotaryVUSlider.h"
#include "gui/skins/CustomLabelSliderSkins.h"
#include "tests/gui/framework/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
int countSubPaths (const juce::Path& p)
{
    int n = 0;
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++n;
    return n;
}
} // namespace

TEST (RotaryRuler, TicksSpanTheSweepAndNarrowWithTheRingsSize)
{
    RotaryRuler ruler;
    ruler.setSize (100, 100);
    for (const auto& [ticks, marks] : { std::pair { 48, 49 }, std::pair { 36, 37 }, std::pair { 42, 43 } })
    {
        ruler.tickCount = ticks;
        EXPECT_EQ (countSubPaths (ruler.makeTickPath()), marks) << ticks;
    }
    ruler.tickCount = 48;
    EXPECT_FLOAT_EQ (ruler.sweep / (float) ruler.tickCount, 5.5f);

    struct Case
    {
        float diameter, scale, halfWidth;
    };
    const Case cases[] = { { 100.0f, 1.0f, 0.046f }, { 100.0f, 1.5f, 0.0552f }, { 50.0f, 1.0f, 0.0644f }, { 79.0f, 1.0f, 0.0552f },
                           { 80.0f, 1.0f, 0.046f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (RotaryRuler::tickHalfWidth (c.diameter, c.scale), c.halfWidth) << c.diameter << " at " << c.scale;
}

TEST (RotaryRuler, AWideRulerIsCentredAndTouchesTheTop)
{
    RotaryRuler ruler;
    ruler.setSize (120, 100);
    EXPECT_EQ (ruler.circle, juce::Rectangle<float> (10.25f, 0.0f, 100.0f, 100.0f));
    ruler.setSize (80, 100);
    EXPECT_EQ (ruler.circle, juce::Rectangle<float> (0.0f, 0.0f, 80.0f, 80.0f));
}

TEST (RotaryRuler, TheMarkerTickSitsAtItsValue)
{
    RotaryRuler ruler;
    ruler.setSize (100, 100);
    EXPECT_EQ (countSubPaths (ruler.makeMarkPath()), 2);
    ruler.markerValue = 0.0f;
    EXPECT_EQ (countSubPaths (ruler.makeMarkPath()), 2);
    ruler.markerValue = 0.5f;
    const auto marks = ruler.makeMarkPath();
    ASSERT_EQ (countSubPaths (marks), 3);
    // The third mark at twelve o'clock: inside the ring's top centre.
    juce::Array<juce::Point<float>> points;
    int n = 0;
    for (juce::Path::Iterator it (marks); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++n;
        if (n == 3 && it.elementType != juce::Path::Iterator::closePath)
            points.add ({ it.x1, it.y1 });
    }
    const auto b = juce::Rectangle<float>::findAreaContainingPoints (points.getRawDataPointer(), points.size());
    EXPECT_NEAR (b.getCentreX(), 50.0f, 1.0f);
    EXPECT_LT (b.getBottom(), 8.0f);

    ruler.rangeLow = 0.5f; // the same value in a range of 0.5..1 is the start
    ruler.rangeHigh = 1.0f;
    ruler.markerValue = 0.75f;
    EXPECT_EQ (countSubPaths (ruler.makeMarkPath()), 3);
    ruler.tickCount = 0; // nothing to divide the sweep by: nothing painted, no failure
    EXPECT_NO_FATAL_FAILURE (snapshot (ruler));
}

TEST (RotaryVUSlider, TheArcRepaintsOnlyWhatMoved)
{
    RotaryVUSlider knob;
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 80, 20);
    knob.setSize (80, 100);
    EXPECT_TRUE (knob.meterPath.isEmpty() || knob.meterFrom == knob.meterTo);

    knob.meterFrom = 0.5f;
    knob.meterTo = 0.5f;
    knob.updateMeter();
    knob.meterTo = 0.6f;
    knob.updateMeter();
    ASSERT_EQ (knob.lastRepaints.size(), 1);
    const auto r = knob.lastRepaints[0];
    // Between twelve o'clock and 26 degrees to the right: a thin area right of the top centre.
    EXPECT_GE (r.getX(), 39);
    EXPECT_LE (r.getRight(), 80);
    EXPECT_LE (r.getBottom(), 30);
    EXPECT_LT (r.getWidth() * r.getHeight(), 80 * 80 / 8);
    knob.updateMeter();
    EXPECT_TRUE (knob.lastRepaints.isEmpty()); // nothing moved
}

TEST (RotaryVUSlider, ScreenshotOfMeterArcs)
{
    LookAndFeelBigSlider look;
    juce::Component panel;
    panel.setSize (300, 130);
    struct Meter
    {
        float from, to;
        juce::uint32 colour;
    };
    const Meter meters[] = { { 0.5f, 0.5f, 0x7feecc00u }, { 0.5f, 0.3f, 0x7feecc00u }, { 0.2f, 0.8f, 0x660084f2u } };
    std::vector<std::unique_ptr<RotaryVUSlider>> knobs;
    int x = 10;
    for (const auto& m : meters)
    {
        auto k = std::make_unique<RotaryVUSlider>();
        k->setLookAndFeel (&look);
        k->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 90, 20);
        k->setRange (0.0, 1.0);
        k->setValue (0.5);
        k->setBounds (x, 10, 90, 110);
        k->meterFrom = m.from;
        k->meterTo = m.to;
        k->meterColour = juce::Colour (m.colour);
        k->updateMeter();
        panel.addAndMakeVisible (*k);
        knobs.push_back (std::move (k));
        x += 95;
    }
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff33383du));
        panel.paintEntireComponent (g, true);
    }
    saveArtefactPng (image, "RotaryVUSlider_meters.png");
    // The first knob draws no arc: its top centre keeps the panel colour; the third one's does not.
    const auto ring = [&] (int k) { return image.getPixelAt (10 + 95 * k + 45, 3 + 10); };
    EXPECT_NE (ring (2), ring (0));
    for (auto& k : knobs)
        k->setLookAndFeel (nullptr);
}
} // namespace vantrel::test
