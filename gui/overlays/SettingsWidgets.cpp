/*
 * Draws two vector-based controls that scale with their bounds. The mouse outline is built once,
 * when the button is constructed, and each paint computes a fresh layout and fits the stored path
 * into it. The toggle state only swaps the two captions; the picture stays the same. The badge is
 * a filled ellipse with an icon glyph on top.
 */
#include "gui/overlays/SettingsWidgets.h"

#include "gui/skins/IconGlyph.h"
#include "resources/EmbeddedTypefaces.h"

namespace vantrel
{
juce::Path makeMouseShape()
{
    // Drawn as strokes and filled, so the picture reads as a line drawing.
    const juce::PathStrokeType stroke (14.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path lines;
    juce::Path body;
    // The 7 unit inset is half the stroke width, so the stroked body spans x 0 to 254 and ends at
    // y 475.
    body.addRoundedRectangle (7.0f, 120.0f, 240.0f, 348.0f, 110.0f);
    lines.addPath (body);
    juce::Path cable;
    cable.startNewSubPath (127.0f, 120.0f);
    cable.cubicTo (127.0f, 70.0f, 180.0f, 60.0f, 170.0f, 7.0f);
    lines.addPath (cable);
    juce::Path split;
    split.startNewSubPath (7.0f, 270.0f);
    split.lineTo (247.0f, 270.0f);
    split.startNewSubPath (127.0f, 120.0f);
    split.lineTo (127.0f, 170.0f);
    // The centre line resumes at 236 because the wheel fills the gap from 170 to 236.
    split.startNewSubPath (127.0f, 236.0f);
    split.lineTo (127.0f, 270.0f);
    lines.addPath (split);
    juce::Path shape;
    stroke.createStrokedPath (shape, lines);
    // The wheel, between the two buttons.
    shape.addRoundedRectangle (112.0f, 170.0f, 30.0f, 66.0f, 15.0f);
    // With non-zero winding, overlaps such as the round line ends reaching into the wheel stay
    // filled instead of cancelling out.
    shape.setUsingNonZeroWinding (true);
    return shape;
}

MouseToggleButton::MouseToggleButton() : mouseShape (makeMouseShape())
{
    setRepaintsOnMouseActivity (true);
}

MouseToggleButton::~MouseToggleButton() = default;

MouseToggleButton::Layout MouseToggleButton::layoutFor (int w, int h)
{
    // For 200 by 90 this gives font height 22, baseline 30, captions ending at 60 and starting at
    // 140, and a picture area from 40 to 160.
    Layout l;
    l.fontHeight = (float) (h / 4);
    l.baseline = h / 3;
    l.leftTextRight = (int) (0.3f * (float) w);
    l.rightTextLeft = (int) (0.7f * (float) w);
    l.mouseArea = { (float) (int) (0.2f * (float) w), 0.0f, (float) (int) (0.6f * (float) w), (float) h };
    return l;
}

juce::AffineTransform MouseToggleButton::mouseTransform (juce::Rectangle<float> area) const
{
    const auto b = mouseShape.getBounds();
    if (area.isEmpty() || b.isEmpty())
        return {};
    // The smaller ratio keeps the whole outline inside; the area must be non-empty, as checked
    // above. Centring on the origin before scaling makes the last translation land exactly on the
    // area's centre.
    const float k = juce::jmin (area.getWidth() / b.getWidth(), area.getHeight() / b.getHeight());
    return juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
        .scaled (k)
        .translated (area.getCentreX(), area.getCentreY());
}

void MouseToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto l = layoutFor (getWidth(), getHeight());
    g.setFont (makeEmbeddedFontRegular (l.fontHeight));
    const bool on = getToggleState();
    const juce::String left = on ? "Continuous" : "Stepped";
    const juce::String right = on ? "Stepped" : "Continuous";
    const juce::uint32 colours[] = { 0xffffffffu, 0xff000000u };
    // White goes first, one pixel higher, so the black pass covers it and leaves a light upper
    // edge.
    for (int pass = 0; pass < 2; ++pass)
    {
        g.setColour (juce::Colour (colours[pass]));
        const int y = l.baseline - 1 + pass;
        g.drawSingleLineText (left, l.leftTextRight, y, juce::Justification::right);
        g.drawSingleLineText (right, l.rightTextLeft, y, juce::Justification::left);
    }
    if (mouseShape.isEmpty())
        return;
    g.setColour (juce::Colour (0xff202020u));
    g.fillPath (mouseShape, mouseTransform (l.mouseArea));
}

void MenuMarker::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0084f2u));
    g.fillEllipse (area);
    g.setColour (juce::Colours::white);
    drawIconGlyph (g, (juce::juce_wchar) 0xF12A, (float) getHeight(), area);
}
} // namespace vantrel
