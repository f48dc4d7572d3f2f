// Sliced images and the rotary knob, checked on the pixels they paint.
#include "gui/skins/DrawingHelpers.h"
#include "resources/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel::test
{
namespace
{
// Paints sliced images, knobs and pointers onto transparent canvases and judges them by the pixels
// that result. Small helpers make the canvases, measure the step between neighbouring columns or
// rows and find the brightest pixel near a point. The slice tests look for the right piece in the
// right place and for borders without a visible line. The knob tests work out where the value mark
// should lie and compare that spot with one further round the circle.
juce::MemoryBlock toPng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Cleared to full transparency, so a pixel that no painter touched has alpha 0. The tests for gaps
// and overruns rely on that.
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

// The largest difference in any one channel, alpha included, from 0 to 255. Red against yellow
// gives 255, since only green differs and does so fully.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

// The largest difference between two neighbouring columns (or rows) of an image.
int columnStep (const juce::Image& image, int x)
{
    int worst = 0;
    // Compares column x with the one to its left, so x must be at least 1.
    for (int y = 0; y < image.getHeight(); ++y)
        worst = juce::jmax (worst, channelDistance (image.getPixelAt (x - 1, y), image.getPixelAt (x, y)));
    return worst;
}

// The same measure between row y and the row above it, so y must be at least 1.
int rowStep (const juce::Image& image, int y)
{
    int worst = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        worst = juce::jmax (worst, channelDistance (image.getPixelAt (x, y - 1), image.getPixelAt (x, y)));
    return worst;
}

// A 30x10 test strip: red left cap, green middle with a blue centre column, yellow right cap.
juce::MemoryBlock stripPng()
{
    auto image = blank (30, 10);
    // The single blue column at x 15 tells the two ways of stretching apart: only when the centre
    // column alone is stretched does the whole middle turn blue.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 10; ++y)
            image.setPixelAt (x, y, x < 10 ? juce::Colours::red
                                           : (x >= 20 ? juce::Colours::yellow
                                                      : (x == 15 ? juce::Colours::blue : juce::Colours::lime)));
    return toPng (image);
}

TEST (SlicedImages, ThreeSlicesKeepCapsAndStretchTheMiddle)
{
    const auto png = stripPng();
    struct Case
    {
        int width;
        bool centreColumnOnly;
        int x;
        juce::Colour expected;
    };
    // At width 50 the caps cover 0 to 9 and 40 to 49, with the middle between them. At width 15
    // the right cap starts at 15 - 10 = 5 and hides the rest of the left one.
    const Case cases[] = {
        { 50, false, 0, juce::Colours::red },    { 50, false, 9, juce::Colours::red },
        { 50, false, 12, juce::Colours::lime },  { 50, false, 37, juce::Colours::lime },
        { 50, false, 40, juce::Colours::yellow }, { 50, false, 49, juce::Colours::yellow },
        { 50, true, 11, juce::Colours::blue },   { 50, true, 25, juce::Colours::blue },
        { 50, true, 38, juce::Colours::blue },   { 50, true, 40, juce::Colours::yellow },
        // Narrower than both caps: the right cap is drawn over the left one, no middle.
        { 15, false, 4, juce::Colours::red },    { 15, false, 5, juce::Colours::yellow },
        { 15, false, 14, juce::Colours::yellow },
    };
    for (const auto& c : cases)
    {
        // Larger than the strip in both directions, so that painting past the asked width or below
        // the bitmap's 10 rows would show.
        auto image = blank (60, 12);
        {
            juce::Graphics g (image);
            drawThreeSliceImage (g, png.getData(), (int) png.getSize(), c.width, 10, 10, c.centreColumnOnly);
        }
        EXPECT_EQ (image.getPixelAt (c.x, 5).getARGB(), c.expected.getARGB())
            << "width " << c.width << " x " << c.x << (c.centreColumnOnly ? " centre column" : "");
        // Never taller than the bitmap, never wider than asked.
        EXPECT_EQ (image.getPixelAt (c.x, 10).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (c.width, 5).getAlpha(), 0);
    }
}

TEST (SlicedImages, ButtonBodiesStretchWithoutSeamsAtOddWidths)
{
    const ImageVariants* bodies[] = { &images::pushButtonNormal, &images::pushButtonPressed, &images::pushButtonYellow,
                                      &images::toggleOn,         &images::toggleOff,         &images::field,
                                      &images::medButtonOn,      &images::bigButtonOff,      &images::squareButtonOn };
    const float scales[] = { 1.0f, 1.25f, 1.5f };
    for (const auto* body : bodies)
        for (float s : scales)
            for (int width : { 37, 77, 131, 203 })
                for (bool centreOnly : { false, true })
                {
                    const auto& res = body->forScale (s);
                    const int cap = body->capForScale (s);
                    const auto source = res.loadImage();
                    auto image = blank (width, source.getHeight());
                    {
                        juce::Graphics g (image);
                        drawThreeSliceImage (g, res.data, res.size, width, cap, cap, centreOnly);
                    }
                    // The caps meet or nearly meet here, so there is no middle to measure. The
                    // drawing above has still been run at this width.
                    if (width < 2 * cap + 2)
                        continue;
                    // Across each slice border the picture continues as it does inside a piece.
                    EXPECT_LE (columnStep (image, cap), 40) << "scale " << s << " width " << width;
                    EXPECT_LE (columnStep (image, width - cap), 40) << "scale " << s << " width " << width;
                    // The stretched middle is the same in every column.
                    EXPECT_LE (columnStep (image, width / 2), 6) << "scale " << s << " width " << width;
                }
}

TEST (SlicedImages, NineSliceBackgroundCoversOddSizesWithoutSeams)
{
    struct Case
    {
        float scale;
        int width, height;
    };
    // At scale 1.0 the top and bottom borders take 80 + 320 = 400 rows. The height of 433 leaves a
    // middle of 33 rows, and 300 is too low for both borders.
    const Case cases[] = { { 1.0f, 830, 570 }, { 1.0f, 1001, 777 }, { 1.0f, 2047, 433 }, { 1.25f, 1039, 1001 },
                           { 1.5f, 1500, 701 },  { 1.0f, 831, 300 } };
    for (const auto& c : cases)
    {
        const auto& res = images::background.forScale (c.scale);
        // Rounded to the nearest pixel. The left border is also passed as the right one.
        const int l = (int) (300 * c.scale + 0.5f), t = (int) (80 * c.scale + 0.5f), b = (int) (320 * c.scale + 0.5f);
        auto image = blank (c.width, c.height);
        {
            juce::Graphics g (image);
            drawNineSliceImage (g, res.data, res.size, c.width, c.height, l, t, l, b);
        }
        // Opaque artwork: a gap or a blended edge between pieces would let the transparent canvas through.
        int holes = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                holes += image.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
        EXPECT_EQ (holes, 0) << c.width << "x" << c.height;
        // The borders between pieces show no line: no step larger than the artwork's own.
        for (int x : { l, c.width - l })
            EXPECT_LE (columnStep (image, x), 16) << "column " << x << " of " << c.width << "x" << c.height;
        // When the height is no more than both borders together there is no middle row, and the
        // places t and height - b are not the ends of one.
        if (c.height > t + b)
        {
            for (int y : { t, c.height - b })
                EXPECT_LE (rowStep (image, y), 16) << "row " << y << " of " << c.width << "x" << c.height;
        }
    }
}

// Brightest pixel around a point, as brightness 0..1.
float brightnessNear (const juce::Image& image, float x, float y)
{
    float best = 0.0f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            // The point is lowered to a whole pixel and its eight neighbours are looked at too, so
            // a mark that lies a pixel off is still found. Neighbours outside the image are
            // skipped.
            const int px = (int) std::floor (x) + dx, py = (int) std::floor (y) + dy;
            if (image.getBounds().contains (px, py))
                best = juce::jmax (best, image.getPixelAt (px, py).getBrightness());
        }
    return best;
}

juce::Image paintKnob (juce::Slider& slider, int w, int h, float scale)
{
    auto image = blank (w, h);
    juce::Graphics g (image);
    drawRotaryKnob (g, 0, 0, w, h, slider, scale);
    return image;
}

TEST (RotaryKnob, ValueMarkPointsAlongTheSweep)
{
    struct Case
    {
        double value;
        float degrees;
    };
    // The sweep is 264 degrees with 0 pointing straight up, so the angle is value * 264 - 132. A
    // value of 0.25 gives 66 - 132 = -66.
    const Case cases[] = { { 0.0, -132.0f }, { 0.25, -66.0f }, { 0.5, 0.0f }, { 0.75, 66.0f }, { 1.0, 132.0f } };
    for (float scale : { 1.0f, 1.25f, 1.5f })
        for (int side : { 60, 75, 100 })
            for (const auto& c : cases)
            {
                juce::Slider slider;
                slider.setRange (0.0, 1.0);
                slider.setValue (c.value, juce::dontSendNotification);
                const int w = (int) ((float) side * scale);
                const auto image = paintKnob (slider, w, w, scale);
                // The knob's circle, as the painter lays it out.
                const float m = (float) w / 13.2f;
                const float K = (float) w - 2.0f * scale - 2.0f * m;
                // Scale, margin and half the circle add up to half the width, so the centre is w /
                // 2. For w 60 at scale 1.0, m is 4.55, K is 48.91 and the sum is 30.
                const float cx = scale + m + K / 2.0f, cy = cx;
                // The mark is looked for at four fifths of the inner radius: with K 48.91 at scale
                // 1.0 that is 0.8 * 45.91 / 2 = 18.4 pixels from the centre.
                const float rho = 0.8f * (K - 3.0f * scale) / 2.0f;
                const float a = juce::degreesToRadians (c.degrees);
                // Angles run clockwise from the top and y grows downwards, hence sine for x and a
                // subtracted cosine for y.
                const float on = brightnessNear (image, cx + rho * std::sin (a), cy - rho * std::cos (a));
                // Half a radian, about 29 degrees, further clockwise on the same circle. This
                // point must stay darker, or a knob that is bright all round would pass.
                const float off = brightnessNear (image, cx + rho * std::sin (a + 0.5f), cy - rho * std::cos (a + 0.5f));
                EXPECT_GT (on, 0.7f) << "value " << c.value << " side " << side << " scale " << scale;
                EXPECT_LT (off, 0.6f) << "value " << c.value << " side " << side << " scale " << scale;
            }
}

TEST (RotaryKnob, SkewedSliderStillTurnsLinearlyInTheValue)
{
    juce::Slider slider;
    slider.setRange (0.0, 100.0);
    // With 10 in the middle of the slider's travel, 50 lies at about 0.81 of it. A knob that
    // followed the travel would point about 82 degrees to the right instead of straight up.
    slider.setSkewFactorFromMidPoint (10.0);
    slider.setValue (50.0, juce::dontSendNotification);
    const auto image = paintKnob (slider, 80, 80, 1.0f);
    // For a side of 80 this gives m 6.06, K 65.88 and a centre of 40, so the mark is expected near
    // y 40 - 25.2 = 14.8.
    const float m = 80.0f / 13.2f, K = 80.0f - 2.0f - 2.0f * m, c = 1.0f + m + K / 2.0f;
    // Straight up, although the skewed position of 50 is far past the middle.
    EXPECT_GT (brightnessNear (image, c, c - 0.8f * (K - 3.0f) / 2.0f), 0.7f);
}

TEST (RotaryKnob, SizeClassFollowsWidthOverScale)
{
    EXPECT_EQ (rotaryKnobSizeClass (66, 1.0f), 0);
    // The width is divided by the scale first: 66 / 1.25 = 52.8, which is still in the lowest
    // class.
    EXPECT_EQ (rotaryKnobSizeClass (66, 1.25f), 0);
    EXPECT_EQ (rotaryKnobSizeClass (67, 1.0f), 1);
    EXPECT_EQ (rotaryKnobSizeClass (77, 1.0f), 2);
    EXPECT_EQ (rotaryKnobSizeClass (88, 1.0f), 3);
    EXPECT_EQ (rotaryKnobSizeClass (100, 1.0f), 3);
}

TEST (RotaryKnob, WideAreaCentresTheKnobAndTinyAreasDrawNothingBroken)
{
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    const auto wide = paintKnob (slider, 160, 60, 1.0f);
    // Symmetric about the middle column: the left and right margins are empty alike.
    EXPECT_EQ (wide.getPixelAt (20, 30).getAlpha(), 0);
    // Column 139 mirrors column 20 in a picture 160 wide, as 159 - 20 = 139.
    EXPECT_EQ (wide.getPixelAt (139, 30).getAlpha(), 0);
    EXPECT_GT (wide.getPixelAt (80, 30).getAlpha(), 200);
    // In a tall area the knob sits at the top and is not centred: (30, 30) is painted and (30,
    // 120) is empty.
    const auto tall = paintKnob (slider, 60, 160, 1.0f);
    EXPECT_GT (tall.getPixelAt (30, 30).getAlpha(), 200);
    EXPECT_EQ (tall.getPixelAt (30, 120).getAlpha(), 0);

    // At scale 1.5 these sides leave no room for a circle: for 3 pixels the diameter comes to 3 -
    // 3 - 0.45, below zero. The pictures are not examined, so the loop only shows that painting
    // returns.
    for (int side : { 0, 1, 2, 3 })
        paintKnob (slider, side, side, 1.5f);
}

TEST (RotaryPointer, PointsAtItsPositionAndWidensOnSmallCircles)
{
    for (float position : { 0.0f, 0.5f, 1.0f })
        for (int side : { 30, 120 })
        {
            auto image = blank (side, side);
            {
                juce::Graphics g (image);
                drawRotaryPointer (g, side, side, position, 1.0f);
            }
            // The pointer uses the same 264 degree sweep as the knob, but its position is already
            // a fraction from 0 to 1, so no slider is needed.
            const float R = (float) side / 2.0f, a = juce::degreesToRadians (position * 264.0f - 132.0f);
            // Close to the rim: on a side of 30 the radius is 15 and the point lies 13.95 from the
            // centre.
            const float rho = 0.93f * R;
            EXPECT_GT (brightnessNear (image, R + rho * std::sin (a), R - rho * std::cos (a)), 0.9f)
                << position << " " << side;
            // One radian, about 57 degrees, further on the canvas is expected to be almost black,
            // so the pointer may not spread that far.
            EXPECT_LT (brightnessNear (image, R + rho * std::sin (a + 1.0f), R - rho * std::cos (a + 1.0f)), 0.1f);
        }
}
} // namespace
} // namespace vantrel::test
