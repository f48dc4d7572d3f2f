/*
 * Draws the pieces of the curve display: the labelled grid, the band markers and the selection
 * rectangle, with helpers for text and the logarithmic frequency axis. The components paint from
 * their public fields, bounds and scale, so whoever changes a field must also see to the repaint.
 * setScale stores a new scale and raises scaleChanged. Scale places its lines and labels with
 * matching arithmetic so that they line up, while BandHandle turns ratio, split and dynamics mode
 * into a cell of an image atlas.
 */
#include "product/editor/DisplayWidgets.h"

#include "framework/processor/ParameterKinds.h"
#include "resources/EmbeddedImages.h"
#include "resources/EmbeddedTypefaces.h"

#include <algorithm>

namespace vantrel
{
// Takes the largest table value that still fits, again and again. Pairs such as IX and IV are
// entries of their own, so 14 becomes X and then IV. Zero and negative numbers give an empty
// string. Both arrays are read with the same i and must stay in step, along with the loop's 13.
juce::String toRomanNumeral (int number)
{
    static const int values[] = { 1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1 };
    static const char* const symbols[] = { "M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I" };
    juce::String text;
    for (int i = 0; i < 13 && number > 0; ++i)
        while (number >= values[i])
        {
            text << symbols[i];
            number -= values[i];
        }
    return text;
}

// The logarithm is brought to base 10, log10 of 9 is subtracted, and the rest is divided by log10
// of 44000 / 9. So 9 Hz lands on x0 and 1 kHz at (3 - 0.954) / 3.689, about 0.555 of the width.
// Nothing is clamped, so a frequency off the axis gives an x outside the area; it must be above
// zero.
float frequencyToAxisX (float frequency, float x0, float w) noexcept
{
    return (std::log (frequency) / 2.3025851f - 0.9542425f) / 3.6892102f * w + x0;
}

void drawScaleText (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h, float fontHeight,
                    juce::Justification justification, juce::Colour colour)
{
    g.setFont (makeEmbeddedFontRegular (fontHeight));
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h), justification, true);
}

void ScalableComp::setScale (float newScale)
{
    setScale (newScale, false);
}

// The flag is raised here as well as in the base resized(), because Scale, BandHandle and
// SelectionRect override resized() with an empty body and would otherwise never report a new
// scale. force repeats the steps for an unchanged scale.
void ScalableComp::setScale (float newScale, bool force)
{
    if (newScale == scale && ! force)
        return;
    scale = newScale;
    scaleChanged = true;
    resized();
}

//==============================================================================
Scale::Scale()
{
    // Holds because paint() starts by filling the whole component with black.
    setOpaque (true);
    setPaintingIsUnclipped (true);
    // The picture is cached, so a change to area, a range index or keepClear shows only after a
    // repaint().
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

// Index 0 gives 12, 9 and so on down to -12; index 1 doubles that to 24, 18 down to -24. paint()
// relies on the step of 3 to put each text on its grid line.
juce::StringArray Scale::levelLabels (int levelRangeIndex)
{
    juce::StringArray texts;
    for (int j = 0; j <= 24; j += 3)
        texts.add (juce::String ((levelRangeIndex + 1) * (12 - j)));
    return texts;
}

// The sign is turned because q grows downwards: index 0 gives 12, 0, -12 down to -48, and index 1
// gives 24, 0, -24 down to -96.
juce::StringArray Scale::analyserLabels (int analyserRangeIndex)
{
    juce::StringArray texts;
    for (int q = -12; q <= 48; q += 12)
        texts.add (juce::String (-(analyserRangeIndex + 1) * q));
    return texts;
}

void Scale::paint (juce::Graphics& g)
{
    const float s = scale;
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const juce::Colour grid (0xff383838);

    g.fillAll (juce::Colours::black);

    // Vertical grid: 10..90, 100..900, 1k..9k, 10k..40k.
    const float dash[] = { (float) roundScaled (3.0f * s), (float) roundScaled (3.0f * s) };
    for (float decade = 10.0f; decade <= 10000.0f; decade *= 10.0f)
        for (int m = 1; m <= (decade < 10000.0f ? 9 : 4); ++m)
        {
            const float f = decade * (float) m;
            // Cutting to a whole pixel and adding a half centres the one-pixel line on a pixel
            // column, which keeps it sharp.
            const float x = (float) (int) frequencyToAxisX (f, x0, w) + 0.5f;
            const juce::Line<float> line (x, y0, x, y0 + h);
            // Exact comparison works because these products are whole numbers that a float holds
            // exactly.
            if (f == 20.0f || f == 20000.0f)
            {
                g.setColour (grid);
                g.drawDashedLine (line, dash, 2, 1.0f);
            }
            else
            {
                g.setColour (grid.withMultipliedBrightness (0.5f));
                g.drawLine (line, 1.0f);
            }
        }

    g.setColour (grid);
    for (int j = 0; j <= 24; j += 3)
    {
        const float y = (float) (int) ((float) j * h / 24.0f + y0) + 0.5f;
        g.drawLine (x0, y, x0 + w, y, 1.0f);
    }

    // Edge shading.
    const int d = roundScaled (6.0f * s);
    const auto clear = juce::Colours::transparentBlack;
    // The shading goes over the grid but under the labels, so it dims the lines and leaves the
    // texts at full strength.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black, x0, 0.0f, clear, x0 + (float) d, 0.0f, false));
    g.fillRect ((int) x0, (int) y0, d, (int) h + 1);
    g.setGradientFill (juce::ColourGradient (clear, x0 + w - (float) d, 0.0f, juce::Colours::black, x0 + w, 0.0f, false));
    g.fillRect ((int) (x0 + w) - d, (int) y0, d, (int) h + 1);
    const juce::Colour shade (0xbb000000);
    // The two halves darken towards the middle: clear at the top edge, the shade at half height,
    // clear again at the bottom.
    g.setGradientFill (juce::ColourGradient (clear, 0.0f, y0, shade, 0.0f, y0 + h / 2.0f, false));
    g.fillRect ((int) x0, (int) y0, (int) w, (int) h / 2);
    g.setGradientFill (juce::ColourGradient (shade, 0.0f, y0 + h / 2.0f + 1.0f, clear, 0.0f, y0 + h, false));
    g.fillRect ((int) x0, (int) (h / 2.0f + y0) + 1, (int) w, (int) h / 2);

    const float fontHeight = (float) roundScaled (15.0f * s);
    static const float labelled[] = { 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 40000 };
    for (float f : labelled)
    {
        const juce::String text = f < 1000.0f ? juce::String ((int) f) : juce::String ((int) (f / 1000.0f + 0.5f)) + "k";
        // The box is 40 units wide and starts 20 left of the line, so the centred text sits on its
        // frequency.
        drawScaleText (g, text, (int) (frequencyToAxisX (f, x0, w) - 0.5f) - roundScaled (20.0f * s),
                       (int) (y0 + h) + roundScaled (9.0f * s), roundScaled (40.0f * s), roundScaled (20.0f * s),
                       fontHeight, juce::Justification::centred, juce::Colour (0xccffffff));
    }

    const auto levels = levelLabels (levelRangeIndex);
    for (int i = 0; i < levels.size(); ++i)
    {
        const int j = 3 * i;
        drawScaleText (g, levels[i], roundScaled (7.0f * s), (int) (y0 + (float) j * h / 24.0f + 1.5f) - roundScaled (11.0f * s),
                       roundScaled (18.0f * s), roundScaled (20.0f * s), fontHeight, juce::Justification::centredRight,
                       juce::Colour (0xbbffffff));
    }

    const auto analyser = analyserLabels (analyserRangeIndex);
    const auto blue = juce::Colour (0xff0084f2).withSaturation (0.6f).withAlpha ((juce::uint8) 0xcc);
    for (int i = 0; i < analyser.size(); ++i)
    {
        // Must follow the loop in analyserLabels. q counts 96ths of the height from the middle, so
        // the first label (-12) sits at 3/8 of the height and the last (48) at the bottom edge.
        const int q = -12 + 12 * i;
        const juce::Rectangle<int> box ((int) (x0 + w) + roundScaled (5.0f * s),
                                        (int) (y0 + h / 2.0f + (float) q * h / 96.0f + 1.5f) - roundScaled (11.0f * s),
                                        roundScaled (18.0f * s), roundScaled (20.0f * s));
        // The text's own height inside its box, with a pixel's room around it.
        const int margin = juce::jmax (0, (box.getHeight() - (int) fontHeight) / 2 - 1);
        // At scale 1 the box is 20 tall and the font 15, giving a margin of 1, so 18 rows are
        // tested against keepClear.
        if (box.reduced (0, margin).intersects (keepClear))
            continue;
        drawScaleText (g, analyser[i], box.getX(), box.getY(), box.getWidth(), box.getHeight(), fontHeight,
                       juce::Justification::centredRight, blue);
    }
}

//==============================================================================
namespace
{
// intensityRow() compares slider positions, not ratios, so its thresholds go through a ratio
// parameter's own mapping. The static parameter is built once and serves all handles.
float ratioPosition (double ratio)
{
    static const RatioParameter reference ("ratioReference", "Ratio", false, 10.0);
    return reference.valueToNormalised (ratio);
}

// The filter handles take the bell atlas whatever their type, since paint() picks their own
// columns from it. For bands, any type other than 0 and 2 is also drawn as a bell.
const ImageVariants& atlasForType (int type, int index)
{
    if (index == BandHandle::hpIndex || index == BandHandle::lpIndex)
        return images::handleAtlasBell;
    switch (type)
    {
        case 0: return images::handleAtlasLowShelf;
        case 2: return images::handleAtlasHighShelf;
        default: return images::handleAtlasBell;
    }
}
} // namespace

BandHandle::BandHandle (int handleIndex)
    : index (handleIndex), compressionThreshold (ratioPosition (1.05)), expansionThreshold (ratioPosition (0.95))
{
    setOpaque (false);
    setPaintingIsUnclipped (true);
    setInterceptsMouseClicks (false, false);
}

// Only dynamics mode 1 leaves the neutral row. From the compression threshold up to position 1 the
// result runs from row 6 to row 10, and halfway gives n = 3, row 8. From the expansion threshold
// down to 0 it runs from row 4 to row 0, and half the threshold gives row 2. Positions between the
// thresholds, close to ratio 1, stay neutral.
int BandHandle::intensityRow() const noexcept
{
    if (dynamicsMode != 1)
        return 5;
    const float v = split ? ownRatio : wideRatio;
    if (v >= compressionThreshold)
    {
        const int n = (int) ((v - compressionThreshold) / (1.0f - compressionThreshold) * 4.0f + 1.0f);
        return n < 0 ? 5 : 5 + std::min (n, 5);
    }
    if (v <= expansionThreshold)
        return juce::jlimit (0, 5, (int) (4.0f - (1.0f - v / expansionThreshold) * 4.0f));
    return 5;
}

// Each look is a pair of columns, selected then unselected. Columns 6 and 7 serve bands that are
// split or have no dynamics, columns 0 and 1 those that follow the wide ratio.
int BandHandle::columnOffset() const noexcept
{
    return (split || dynamicsMode <= 0) ? 6 * handleSize() : 0;
}

void BandHandle::paint (juce::Graphics& g)
{
    const int L = handleSize();
    const auto labelFont = makeEmbeddedFontSemiBold (11.5f * scale);
    const auto labelColour = selected ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 0x7f);

    // Handled before the active test, so the wide marker is drawn whatever active holds.
    if (index == wideIndex)
    {
        const auto image = (selected ? images::wideHandleSelected : images::wideHandleUnselected).imageForScale (scale);
        const auto offset = scale == 1.5f ? juce::Point<float> (12.0f, 11.0f)
                          : scale == 1.25f ? juce::Point<float> (10.0f, 9.0f) : juce::Point<float> (8.0f, 8.0f);
        g.drawImageTransformed (image, juce::AffineTransform::translation (offset));
        return;
    }
    if (! active)
        return;

    const auto atlas = atlasForType (type, index).imageForScale (scale);
    if (index < hpIndex)
    {
        const int c = columnOffset() + (selected ? 0 : L);
        // At scale 1 the artwork and the numeral both move down a pixel, so they stay aligned.
        const int y = scale == 1.0f ? 1 : 0;
        // Source coordinates are in pixels of the chosen variant, so its cells must be L square:
        // 40, 50 or 60 at scales 1, 1.25 and 1.5.
        g.drawImage (atlas, 0, y, L, L, c, intensityRow() * L, L, L);
        if (! selected)
            g.setOpacity (0.7f);
        g.setFont (labelFont);
        g.setColour (labelColour);
        g.drawText (toRomanNumeral (index + 1), juce::Rectangle<int> (0, y, L, L), juce::Justification::centred, false);
        return;
    }

    // HP and LP show no dynamics, so they stay on the first row and differ only by column.
    g.drawImage (atlas, 0, 0, L, L, (selected ? 2 : 3) * L, 0, L, L);
    if (! selected)
        g.setOpacity (0.7f);
    g.setFont (labelFont);
    g.setColour (labelColour);
    g.drawText (index == hpIndex ? "HP" : "LP", juce::Rectangle<int> (0, 0, L, L), juce::Justification::centred, false);
    g.setOpacity (1.0f);
}

//==============================================================================
SelectionRect::SelectionRect()
{
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
}

void SelectionRect::paint (juce::Graphics& g)
{
    const juce::Colour sky (0xff87cefa);
    g.fillAll (sky.withAlpha ((juce::uint8) 0x19));
    g.setColour (sky.withAlpha ((juce::uint8) 0x7f));
    // Lengths are whole pixels: scale 1.25 gives dashes of 4 and a thickness of 1, scale 1.5 gives
    // 5 and 2.
    const float dash[] = { (float) roundScaled (3.0f * scale), (float) roundScaled (3.0f * scale) };
    const float t = (float) roundScaled (scale);
    const float w = (float) getWidth(), h = (float) getHeight();
    g.drawDashedLine ({ 1.0f, 0.0f, w - 2.0f, 0.0f }, dash, 2, t);
    g.drawDashedLine ({ w, 0.0f, w, h }, dash, 2, t);
    g.drawDashedLine ({ 1.0f, h, w - 2.0f, h }, dash, 2, t);
    g.drawDashedLine ({ 0.0f, 0.0f, 0.0f, h }, dash, 2, t);
}
} // namespace vantrel
