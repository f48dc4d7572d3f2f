/*
 * Paints the editor's small widgets: an image toggle with a glyph, a shade that darkens towards
 * the four edges, the routing picture of the bands, and the background with its resize grip.
 * Lengths are written for scale 1 and rounded to whole pixels after scaling, so shapes built from
 * the same unit line up. The routing picture asks the StateManager for the band states on each
 * paint and stays empty without one. The background alone keeps a rendered picture between paints,
 * renewed when its size or scale changes.
 */
#include "product/editor/EditorWidgets.h"

#include "framework/processor/StateManager.h"
#include "gui/skins/DrawingHelpers.h"
#include "gui/skins/SkinPainters.h"
#include "product/processor/ProductParameterTable.h"
#include "resources/EmbeddedImages.h"
#include "resources/EmbeddedTypefaces.h"

#include <cmath>

namespace vantrel
{
void drawRoutingText (juce::Graphics& g, const juce::String& text, juce::Justification justification,
                      juce::Colour colour, juce::Rectangle<float> area, float fontHeight, float alpha)
{
    const float a = alpha * 0.95f;
    // Both ends are taken first, so the product lies between 0 and 255 when it is truncated. An
    // alpha of 1 gives a = 0.95 and so the byte 243.
    const auto alphaByte = a >= 1.0f ? (juce::uint8) 255 : a <= 0.0f ? (juce::uint8) 0 : (juce::uint8) (int) (255.996f * a);
    g.setFont (makeEmbeddedFontSemiBold (fontHeight));
    g.setColour (colour.withAlpha (alphaByte));
    skin::drawTextOnPixelRows (g, text, area, justification);
}

//==============================================================================
AlphaButton::AlphaButton() : ScalableButton ("alpha"), glyph (paths::loadReleaseGlyph())
{
    setClickingTogglesState (true);
}

void AlphaButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    g.drawImageAt ((on ? images::squareButtonOn : images::squareButtonOff).imageForScale (scale), 0, 0);
    if (glyph.isEmpty())
        return;

    const float p = (float) roundScaled (10.0f * scale), size = (float) roundScaled (7.0f * scale);
    // The transform works in place, so a copy is fitted and the glyph itself stays as loaded for
    // later paints at other scales.
    auto shape = glyph;
    shape.applyTransform (shape.getTransformToScaleToFit (p, p, size, size, true));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillPath (shape);
    // The dark copy is already painted. The same shape, moved one pixel up and left, then covers
    // most of it, which leaves a one-pixel shadow at each scale.
    shape.applyTransform (juce::AffineTransform::translation (-1.0f, -1.0f));
    g.setColour (on ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.fillPath (shape);
}

//==============================================================================
void DarknessLayer::paintButton (juce::Graphics& g, bool, bool)
{
    // At scale 1 the shaded strips are 100 pixels at the top, left and right and 200 at the
    // bottom. They overlap in the corners, where two layers of shade add up.
    const int b = roundScaled (100.0f * scale);
    const float w = (float) getWidth(), h = (float) getHeight(), fb = (float) b;
    const juce::Colour shade = juce::Colours::black.withAlpha ((juce::uint8) 0x99);
    const auto clear = juce::Colours::transparentBlack;

    g.setGradientFill (juce::ColourGradient (shade, 0.0f, 0.0f, clear, 0.0f, fb, false));
    g.fillRect (0, 0, getWidth(), b);
    g.setGradientFill (juce::ColourGradient (clear, 0.0f, h - 2.0f * fb, shade, 0.0f, h, false));
    g.fillRect (0, getHeight() - 2 * b, getWidth(), 2 * b);
    g.setGradientFill (juce::ColourGradient (shade, 0.0f, 0.0f, clear, fb, 0.0f, false));
    g.fillRect (0, 0, b, getHeight());
    g.setGradientFill (juce::ColourGradient (clear, w - fb, 0.0f, shade, w, 0.0f, false));
    g.fillRect (getWidth() - b, 0, b, getHeight());
}

//==============================================================================
RoutingGraph::RoutingGraph()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

// Without a state manager the plug-in counts as not bypassed, so only hostBypass can dim the
// picture.
float RoutingGraph::pictureOpacity() const
{
    const bool bypassed = stateManager != nullptr && stateManager->getParameter (ProductParams::bypass).getBoolValue();
    return (bypassed || hostBypass) ? 0.3f : 1.0f;
}

juce::String RoutingGraph::dynamicsMarker (int band) const
{
    if (stateManager == nullptr)
        return {};
    using namespace ProductParams;
    // The split flag matters only while dynamics are on, where it turns "t" into "ts". A sticky
    // band shows "*" whatever its split flag says.
    switch (stateManager->getParameter (bandIndex (band, bandDynActive)).getIntValue())
    {
        case dynOn: return stateManager->getParameter (bandIndex (band, bandDynSplit)).getBoolValue() ? "ts" : "t";
        case dynSticky: return "*";
        default: return {};
    }
}

void RoutingGraph::paint (juce::Graphics& g)
{
    if (stateManager == nullptr)
        return;
    using namespace ProductParams;
    const float s = scale;
    // The picture is a grid of rows u high that begins a below the top. At scale 1, u is 12, a is
    // 5 and h is 6: band b has its line at 11.5 + 12 * b, and the wide band sits in row 7 at 95.5.
    const int u = roundScaled (12.0f * s), a = roundScaled (5.0f * s), h = u / 2;
    const float fu = (float) u, fa = (float) a, fh = (float) h;
    const float thickness = (float) roundScaled (s);

    const float a0 = pictureOpacity();
    g.setOpacity (a0);
    // The fourth root softens the dimming of brightness and text: an opacity of 0.3 gives about
    // 0.74, an opacity of 1 stays 1.
    const float o = std::sqrt (std::sqrt (a0));
    const auto bright = juce::Colour (0xffdddddd).withMultipliedBrightness (o);
    const auto grey = juce::Colour (0xff666666).withMultipliedBrightness (o);

    // Wide band.
    const float y0 = 7.0f * fu + fh + fa + 0.5f;
    g.setColour (juce::Colours::white.withMultipliedBrightness (o));
    g.drawLine (0.0f, y0, (float) roundScaled (120.0f * s), y0, thickness);
    const juce::Rectangle<float> wideBox ((float) roundScaled (20.0f * s), fa + 0.5f + 7.0f * fu, 6.0f * fu, fu);
    g.fillRoundedRectangle (wideBox, fh);
    drawRoutingText (g, "WIDEBAND", juce::Justification::centred, juce::Colours::black, wideBox, fu, o);
    if (stateManager->getParameter (wideDynActive).getBoolValue())
        drawRoutingText (g, "t", juce::Justification::centredLeft, juce::Colours::black,
                         { (float) roundScaled (82.0f * s), fa - 1.0f + 7.0f * fu, 2.0f * fu, fu }, fu, o);

    // The loop goes from the first band down, so the first active band it meets is the topmost; -1
    // stands for none.
    int topActive = -1;
    for (int b = 0; b < numBands; ++b)
    {
        const bool on = stateManager->getParameter (bandIndex (b, bandActive)).getBoolValue();
        if (on && topActive < 0)
            topActive = b;
        const auto colour = on ? bright : grey;
        const float labelAlpha = on ? o : o / 2.0f;
        // Each box moves one unit right for each row down, so the boxes form a diagonal. At scale
        // 1 band 2 has its line at 35.5 and its box at x = 44.
        const float yb = fh + fa + 0.5f + (float) (b * u);
        g.setColour (colour);
        g.drawLine ((float) roundScaled (10.0f * s), yb, (float) roundScaled (104.0f * s), yb, thickness);
        const juce::Rectangle<float> box ((float) (roundScaled (20.0f * s) + b * u), (float) (a + b * u), fu, fu);
        g.fillRoundedRectangle (box, fh);
        drawRoutingText (g, toRomanNumeral (b + 1), juce::Justification::centred, juce::Colours::black, box, fu, labelAlpha);

        const auto marker = dynamicsMarker (b);
        // Only a plain "t" gets the dashed line from the bottom of its box down to the top of the
        // wide-band row; "ts" and "*" are shown by their text alone.
        if (marker == "t")
        {
            const float x = (float) (roundScaled (20.0f * s) + b * u + h) + 0.5f;
            const float dash[] = { 2.0f, 3.0f };
            g.setColour (colour);
            g.drawDashedLine ({ x, (float) (a + b * u + u) + 0.5f, x, 7.0f * fu + fa }, dash, 2, thickness);
        }
        if (marker.isNotEmpty())
            drawRoutingText (g, marker, juce::Justification::centredLeft, colour,
                             { (float) (roundScaled (33.0f * s) + b * u), (float) (b * u + a - 6), 2.0f * fu, fu }, fu, o);
    }

    // Rails: grey from the first band down, bright from the topmost active band down.
    const float left = (float) roundScaled (10.0f * s) + 0.5f, right = (float) roundScaled (104.0f * s) + 0.5f;
    const float firstLine = fh + fa + 0.5f;
    g.setColour (grey);
    g.drawLine (left, firstLine, left, y0, thickness);
    g.drawLine (right, firstLine, right, y0, thickness);
    // Without an active band the bright rail starts at y0, where it also ends, and has no length.
    // With band 2 as the topmost it starts at 35.5 at scale 1.
    const float activeTop = topActive < 0 ? y0 : firstLine + (float) (topActive * u);
    g.setColour (bright);
    g.drawLine (left, activeTop, left, y0, thickness);
    g.drawLine (right, activeTop, right, y0, thickness);

    const juce::Rectangle<float> outBox ((float) roundScaled (98.0f * s), fa + 0.5f + 7.0f * fu, fu, fu);
    g.fillRoundedRectangle (outBox, fh);
    drawRoutingText (g, "+", juce::Justification::centred, juce::Colours::black, outBox, fu, o);
}

//==============================================================================
Background::Background()
{
    // Tells JUCE not to draw what lies behind, so paint has to cover the whole area itself.
    setOpaque (true);
}

void Background::paint (juce::Graphics& g)
{
    const float s = scale;
    const auto& nine = images::background.forScale (s);
    const int left = roundScaled (300.0f * s), top = roundScaled (80.0f * s), right = roundScaled (300.0f * s),
              bottom = roundScaled (320.0f * s);
    const float k = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A factor of 1 needs no intermediate picture; a factor that is zero, negative or not finite
    // takes the same direct path.
    if (k == 1.0f || ! std::isfinite (k) || k <= 0.0f)
    {
        drawNineSliceImage (g, nine.data, nine.size, getWidth(), getHeight(), left, top, right, bottom);
    }
    else
    {
        // Under a window scale the nine pieces would meet inside screen pixels and leave half-covered
        // seams; one picture made at whole pixels and scaled as a whole has none.
        const juce::Point<int> size (getWidth(), getHeight());
        // The source picture and the slice widths depend on the scale, so the scale belongs to the
        // key beside the size. Sides of at least 1 keep the image valid while the component has no
        // size.
        if (! slicedPicture.isValid() || slicedPictureSize != size || slicedPictureScale != s)
        {
            slicedPicture = juce::Image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
            juce::Graphics pg (slicedPicture);
            drawNineSliceImage (pg, nine.data, nine.size, size.x, size.y, left, top, right, bottom);
            slicedPictureSize = size;
            slicedPictureScale = s;
        }
        g.drawImage (slicedPicture, getLocalBounds().toFloat());
    }

    const int v = scaleVariantIndex (s);
    // One entry for each scale variant, width and distance from the bottom. At scale 1 in an 800
    // pixel wide editor the picture starts at x = (800 - 532) / 2 = 134, 150 above the bottom
    // edge.
    static const int lowerW[] = { 532, 666, 801 }, lowerT[] = { 150, 186, 223 };
    g.drawImageAt (images::backgroundLower.imageForScale (s), (getWidth() - lowerW[v]) / 2, getHeight() - lowerT[v]);

    if (displayHidden)
        return;
    const int w = getWidth(), h = getHeight();
    g.setColour (gripColour());
    g.fillRect (w - roundScaled (15.0f * s), h - roundScaled (18.0f * s), roundScaled (8.0f * s), roundScaled (8.0f * s));
    // The second square is drawn over the first, two pixels further up and left at scale 1, and
    // its dark outline keeps the two apart although both have the same fill colour.
    const juce::Rectangle<int> second (w - roundScaled (17.0f * s), h - roundScaled (20.0f * s), roundScaled (7.0f * s),
                                       roundScaled (7.0f * s));
    g.fillRect (second);
    g.setColour (juce::Colour (0xff232323));
    g.drawRect (second.toFloat(), (float) roundScaled (s));
}
} // namespace vantrel
