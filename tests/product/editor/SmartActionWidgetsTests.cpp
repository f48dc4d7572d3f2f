// The panel's small widgets: the caption markers dim with their parents, the range markers'
// dots interleave by dash phase and fade toward the ends, and the spinner's two squares mirror
// each other through its centre.
#include "product/editor/SmartActionWidgets.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace
{
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (SmartActionWidgets, CaptionMarkersDimWhenTheirParentIsDisabled)
{
    juce::Component parent;
    SmartActionMarker marker;
    marker.colour = juce::Colour (0xff0099ff);
    parent.addAndMakeVisible (marker);
    parent.setBounds (0, 0, 20, 20);
    marker.setBounds (0, 0, 10, 10);
    EXPECT_EQ (render (marker).getPixelAt (5, 5).getARGB(), 0xff0099ffu);
    parent.setEnabled (false);
    EXPECT_EQ (render (marker).getPixelAt (5, 5).getAlpha(), 0x7f);
}

TEST (SmartActionWidgets, RangeMarkersInterleaveTheirDotsAndFadeAtTheEnds)
{
    SmartActionDisplayMarker first, second;
    second.dashPhase = 1;
    for (auto* m : { &first, &second })
        m->setBounds (0, 0, 2, 100);
    const auto a = render (first), b = render (second);
    // Dots of 2 pixels: phase 0 draws 48..49, phase 1 the gap there and 50..51 instead.
    EXPECT_GT (a.getPixelAt (1, 48).getAlpha(), 200);
    EXPECT_EQ (b.getPixelAt (1, 48).getAlpha(), 0);
    EXPECT_EQ (a.getPixelAt (1, 50).getAlpha(), 0);
    EXPECT_GT (b.getPixelAt (1, 50).getAlpha(), 200);
    // Brightest in the middle, nearly gone at the top.
    EXPECT_LT (a.getPixelAt (1, 0).getAlpha(), 20);
}

TEST (SmartActionWidgets, TheSpinnersSquaresMirrorEachOtherAndTheTurnWraps)
{
    Spinner spinner;
    spinner.setBounds (0, 0, 48, 48);
    spinner.setVisible (true);
    for (const float angle : { 0.0f, 1.0f, 2.5f, 4.0f, 5.9f })
    {
        spinner.angle = angle;
        const auto image = render (spinner);
        int lit = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const auto here = image.getPixelAt (x, y).getAlpha(), mirrored = image.getPixelAt (47 - x, 47 - y).getAlpha();
                EXPECT_NEAR (here, mirrored, 40) << angle << " " << x << "," << y;
                lit += here > 128 ? 1 : 0;
            }
        EXPECT_GT (lit, 20) << angle;
    }
    float a = 6.27f;
    a = Spinner::advance (a);
    EXPECT_NEAR (a, 0.175f, 0.001f);
}
} // namespace vantrel::test
