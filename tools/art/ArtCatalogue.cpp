// The painters of every embedded image, and the catalogue that names and sizes them.
#include "tools/art/ArtCatalogue.h"

#include "tools/art/ArtKit.h"

#include <cmath>

namespace vantrel::art
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Rectangle;

constexpr float kPi = 3.14159265358979f;

// Editor lengths at a scale, rounded as the editor rounds them.
int R (float k, float s) { return (int) std::floor (k * s + 0.5f); }

// At scale 1 a 76 by 26 button gives a body of 75 by 23.5 starting at (0.5, 0.5): 1.5 comes off
// the bottom first, then half a pixel off each side. Painters that share this area line up when
// one image replaces another.
Rectangle<float> bodyArea (int w, int h, float s)
{
    // Room for the shadow below and a lip of light on every side.
    return Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).withTrimmedBottom (1.5f * s).reduced (0.5f);
}

// Faces lie one pixel inside the body, so they are drawn with this radius minus one; that keeps
// the outline ring even around the corners.
float bodyRadius (float s) { return 3.5f * s; }

// --- Buttons ----------------------------------------------------------------------------------------

void paintNormal (Graphics& g, int w, int h, float s)
{
    paintRaisedBody (g, bodyArea (w, h, s), bodyRadius (s), s, palette::faceTop, palette::faceBottom);
}

void paintPressed (Graphics& g, int w, int h, float s)
{
    // A momentary press: sunk in, with a faint cool light so the down state reads at once.
    paintLitBody (g, bodyArea (w, h, s), bodyRadius (s), s, palette::pressedTop, palette::pressedBottom,
                  palette::litEdge.withMultipliedAlpha (0.6f));
}

void paintLit (Graphics& g, int w, int h, float s)
{
    paintLitBody (g, bodyArea (w, h, s), bodyRadius (s), s, palette::litTop, palette::litBottom, palette::litEdge);
}

// Adds a brown shade over a normal lit body. The gradient is clear down to a point 2 * s above the
// centre and reaches alpha 0x55 at the bottom edge; above its start it holds the clear colour, so
// filling the whole face leaves the upper half as it was.
void paintYellow (Graphics& g, int w, int h, float s)
{
    paintLitBody (g, bodyArea (w, h, s), bodyRadius (s), s, palette::yellowTop, palette::yellowBottom,
                  palette::yellowEdge);
    // Deepen the lower half so white text keeps its contrast on the yellow.
    const auto face = bodyArea (w, h, s).reduced (1.0f);
    // Saved because the clip set below would otherwise stay on the context for whatever is drawn
    // next.
    g.saveState();
    juce::Path p;
    p.addRoundedRectangle (face, bodyRadius (s) - 1.0f);
    g.reduceClipRegion (p);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, face.getCentreY() - 2.0f * s,
                                             juce::Colour (0x55402800), 0.0f, face.getBottom(), false));
    g.fillRect (face);
    g.restoreState();
}

// Lit body whose line of light runs along the lower edge, leaving the upper part free for big type.
void paintLitLow (Graphics& g, int w, int h, float s)
{
    const auto area = bodyArea (w, h, s);
    // The pressed body is used rather than paintLitBody, which would put its own glow and bright
    // line along the upper edge.
    paintPressedBody (g, area, bodyRadius (s), s, palette::litTop, palette::litBottom);
    const auto face = area.reduced (1.0f);
    g.saveState();
    juce::Path p;
    p.addRoundedRectangle (face, bodyRadius (s) - 1.0f);
    g.reduceClipRegion (p);
    // The glow is 10 * s high but takes no more than half the face. A 55 by 40 button at scale 1
    // has a face 35.5 high, so the limit of 17.75 is not reached and the glow is 10.
    const float glow = juce::jmin (face.getHeight() * 0.5f, 10.0f * s);
    g.setGradientFill (juce::ColourGradient (palette::litEdge.withAlpha (0.0f), 0.0f, face.getBottom() - glow,
                                             palette::litEdge.withAlpha (0.28f), 0.0f, face.getBottom() - 1.0f, false));
    g.fillRect (face.withTop (face.getBottom() - glow));
    g.setColour (palette::litEdge.withAlpha (0.85f));
    // The line stops 0.7 of a radius short of both sides, 2.45 pixels at scale 1, so that it
    // doesn't run into the rounded corners. It is at least one pixel thick and stays one pixel
    // above the face's lower edge.
    g.fillRect (Rectangle<float> (face.getX() + bodyRadius (s) * 0.7f, face.getBottom() - 1.0f - 0.8f * s,
                                  face.getWidth() - bodyRadius (s) * 1.4f, juce::jmax (1.0f, 0.8f * s)));
    g.restoreState();
}

void paintField (Graphics& g, int w, int h, float s)
{
    paintGlassWell (g, Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).withTrimmedBottom (1.0f).reduced (0.5f, 0.5f),
                    3.0f * s, s);
}

// --- Filter-shape buttons ---------------------------------------------------------------------------

enum class Shape { lowShelf, bell, highShelf };

// Returns an open path from left to right inside r, so that callers can both stroke it and close a
// copy of it for filling.
juce::Path shapeCurve (Shape shape, Rectangle<float> r)
{
    // The magnitude response drawn as a smooth curve over a logarithmic axis.
    juce::Path p;
    // 48 steps give 49 points, including both ends, so the curve touches the left and right edges
    // of r exactly.
    const int n = 48;
    for (int i = 0; i <= n; ++i)
    {
        const float t = (float) i / (float) n;
        float v = 0.0f;
        // v is the height from 0 to 1. The shelves are logistic steps that mirror each other: the
        // low shelf starts at about 0.998, passes 0.5 at t = 0.45 and ends near 0. The bell is 1
        // at t = 0.5 and has fallen to about 0.37 at t = 0.34 and t = 0.66.
        switch (shape)
        {
            case Shape::lowShelf: v = 1.0f / (1.0f + std::exp ((t - 0.45f) * 14.0f)); break;
            case Shape::highShelf: v = 1.0f / (1.0f + std::exp (-(t - 0.55f) * 14.0f)); break;
            case Shape::bell: v = std::exp (-std::pow ((t - 0.5f) / 0.16f, 2.0f)); break;
        }
        const float x = r.getX() + t * r.getWidth();
        // Pixel rows count downwards, so the height is taken off the bottom: v = 1 lands on the
        // top edge of r.
        const float y = r.getBottom() - v * r.getHeight();
        if (i == 0)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }
    return p;
}

// The down flag picks the body, the ink and the offset of the curve together, so both states share
// one geometry and differ in nothing else.
void paintShapeButton (Graphics& g, int w, int h, float s, Shape shape, bool down)
{
    const auto area = bodyArea (w, h, s);
    if (down)
        paintLitBody (g, area, bodyRadius (s), s, palette::litTop, palette::litBottom, palette::litEdge);
    else
        paintRaisedBody (g, area, bodyRadius (s), s, palette::faceTop, palette::faceBottom);

    // At scale 1 the 42 by 26 button leaves a glyph of 23 by 10.5. In the down state it moves half
    // a unit lower, as if it went in with the button.
    const auto glyph = area.reduced (9.0f * s, 6.5f * s).translated (0.0f, down ? 0.5f * s : 0.0f);
    const auto curve = shapeCurve (shape, glyph);
    // A copy, because closing the original would make the stroke below draw the base line too. The
    // fill ends 1.5 * s under the curve's own floor, so it keeps some height where the curve runs
    // flat at the bottom.
    juce::Path under (curve);
    under.lineTo (glyph.getRight(), glyph.getBottom() + 1.5f * s);
    under.lineTo (glyph.getX(), glyph.getBottom() + 1.5f * s);
    under.closeSubPath();
    const Colour ink = down ? juce::Colours::white : Colour (0xffc9ced6);
    g.setColour (ink.withAlpha (down ? 0.22f : 0.10f));
    g.fillPath (under);
    // The dark stroke goes first and one pixel lower, so the ink drawn over it leaves a thin
    // shadow beneath the line.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (curve, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (ink);
    g.strokePath (curve, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// --- Curve-display handles ----------------------------------------------------------------------------

void paintHandleBody (Graphics& g, juce::Point<float> c, float r, float s, bool selected, bool square)
{
    juce::Path body;
    if (square)
        body.addRoundedRectangle (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 3.0f * s);
    else
        body.addEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    // Shadows go down before the body, which then covers most of what falls inside its outline.
    // The radius is cut to whole pixels and the offset rounded up: scale 1.25 gives radius 5 and
    // offset 2.
    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), (int) (4.0f * s), { 0, (int) std::ceil (s) }).drawForPath (g, body);
    if (selected)
    {
        // With no offset, the white shadow spreads evenly and forms a halo around the selected
        // handle.
        juce::DropShadow (juce::Colours::white.withAlpha (0.28f), (int) (6.0f * s), {}).drawForPath (g, body);
    }
    // The gradient runs from the top left to the bottom right corner of the bounding box, so the
    // light comes from the top left.
    g.setGradientFill (juce::ColourGradient (selected ? Colour (0xff4a5059) : Colour (0xf0262a30), c.x - r, c.y - r,
                                             selected ? Colour (0xff23272d) : Colour (0xf014171b), c.x + r, c.y + r, false));
    g.fillPath (body);
    g.setColour (selected ? Colour (0xffffffff) : Colour (0xff7d848e));
    g.strokePath (body, juce::PathStrokeType (selected ? 1.6f * s : 1.1f * s));
}

// Draws one handle in layers: body, dynamics tint and arc, shelf mark, then diamond. Later layers
// cover earlier ones, so the order matters where they touch.
void paintBandTile (Graphics& g, Rectangle<float> tile, float s, Shape shape, bool selected, bool linked, int row)
{
    const auto c = tile.getCentre();
    // In the atlas a tile is 40 * s wide, so 20 * s is available on each side of the centre. The
    // arc reaches about 16 * s with its dark edge and the diamond 18.5 * s, so both fit.
    const float r = 11.5f * s;
    // Intensity and direction of the dynamics: rows 0..4 expand (strongest at 0), 6..10 compress.
    const float amount = row < 5 ? (float) (5 - row) / 5.0f : (float) (row - 5) / 5.0f;
    // Row 5 falls on the compression side, but its amount is (5 - 5) / 5 = 0 and the block below
    // is skipped, so it stays neutral. Row 0 gives 1, row 4 gives 0.2 and row 10 gives 1 again.
    const Colour tint = row < 5 ? palette::expansion : palette::compression;

    paintHandleBody (g, c, r, s, selected, false);
    if (amount > 0.0f)
    {
        // The body takes on the colour of its dynamics, and an arc around it shows how much.
        g.setColour (tint.withAlpha (0.08f + 0.16f * amount));
        // The tint ends 1.5 * s inside the body's edge so that it doesn't colour the ring.
        g.fillEllipse (c.x - r + 1.5f * s, c.y - r + 1.5f * s, 2.0f * r - 3.0f * s, 2.0f * r - 3.0f * s);
        const float ra = r + 3.0f * s;
        // The full amount covers 85 percent of a turn, 306 degrees, so even the strongest arc
        // keeps a gap and its length can be read. Row 8 has amount 0.6 and sweeps about 184
        // degrees. Angles start at twelve o'clock and grow clockwise, so the negative sweep of the
        // low rows runs the other way.
        const float sweep = amount * 2.0f * kPi * 0.85f;
        juce::Path arc;
        if (row < 5)
            arc.addCentredArc (c.x, c.y, ra, ra, 0.0f, 0.0f, -sweep, true);
        else
            arc.addCentredArc (c.x, c.y, ra, ra, 0.0f, 0.0f, sweep, true);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // Wider than the coloured stroke that follows by 0.6 * s on each side, which leaves a dark
        // edge that separates the arc from a bright display.
        g.strokePath (arc, juce::PathStrokeType (3.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (tint.withAlpha (selected ? 1.0f : 0.75f));
        g.strokePath (arc, juce::PathStrokeType (2.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const Colour mark = selected ? juce::Colours::white : Colour (0xff9aa1ab);
    // Shelves weigh the ring on the side they lift or cut; the bell's ring stays even.
    if (shape != Shape::bell)
    {
        // Minus a quarter turn from twelve o'clock is the left side, for the low shelf; plus a
        // quarter turn is the right. The mark spans 0.55 radians each way, about 63 degrees in
        // all.
        const float centre = shape == Shape::lowShelf ? -0.5f * kPi : 0.5f * kPi;
        juce::Path side;
        side.addCentredArc (c.x, c.y, r, r, 0.0f, centre - 0.55f, centre + 0.55f, true);
        g.setColour (mark);
        g.strokePath (side, juce::PathStrokeType (2.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
    // Bands that follow the wide band's dynamics carry its diamond.
    if (linked)
    {
        // The diamond's centre lies 16 * s below the middle of the tile and its upper tip at 13.5
        // * s, where a sweep of more than half a turn passes. It is drawn last so that it stays on
        // top of that arc.
        const float y0 = c.y + r + 4.5f * s;
        juce::Path d;
        d.addQuadrilateral (c.x, y0 - 2.5f * s, c.x + 2.5f * s, y0, c.x, y0 + 2.5f * s, c.x - 2.5f * s, y0);
        g.setColour (mark);
        g.fillPath (d);
    }
}

// Lays tiles out on a grid of 8 columns and 11 rows. Even columns are selected and odd ones are
// not; columns 0 and 1 are linked bands, 6 and 7 unlinked. Columns 4 and 5, and the pass columns
// below the first row, are left unpainted and so stay transparent. Code that cuts tiles from this
// image depends on the same layout.
void paintHandleAtlas (Graphics& g, int w, int h, float s, Shape shape)
{
    // The tile side comes from the width alone: 320, 400 and 480 give 40, 50 and 60. The height
    // has to be 11 times that, as 440, 550 and 660 are, and a width that isn't a multiple of 8
    // would put tile edges between pixels.
    const float L = (float) w / 8.0f;
    for (int row = 0; row < 11; ++row)
    {
        for (int col : { 0, 1, 6, 7 })
        {
            const auto tile = Rectangle<float> ((float) col * L, (float) row * L, L, L);
            g.saveState();
            // Without the clip, the soft shadows and halos could spill into the next tile and show
            // up as specks around another handle.
            g.reduceClipRegion (tile.toNearestInt());
            paintBandTile (g, tile, s, shape, col % 2 == 0, col < 2, row);
            g.restoreState();
        }
    }
    // High and low pass: square bodies, one row.
    for (int col : { 2, 3 })
    {
        const auto tile = Rectangle<float> ((float) col * L, 0.0f, L, L);
        g.saveState();
        g.reduceClipRegion (tile.toNearestInt());
        paintHandleBody (g, tile.getCentre(), 11.0f * s, s, col == 2, true);
        g.restoreState();
    }
    // The height isn't needed, since the rows are spaced by the tile side.
    juce::ignoreUnused (h);
}

// The diamond sits slightly high to leave room for its shadow. At scale 1 the 23 by 25 image has
// its centre at (11.5, 12) with half-axes 10 and 10.5, so it spans rows 1.5 to 22.5, with 1.5 free
// above and 2.5 below.
void paintWideHandle (Graphics& g, int w, int h, float s, bool selected)
{
    const float cx = (float) w * 0.5f;
    const float cy = (float) h * 0.5f - 0.5f * s;
    const float rx = (float) w * 0.5f - 1.5f * s;
    const float ry = (float) h * 0.5f - 2.0f * s;
    juce::Path d;
    d.addQuadrilateral (cx, cy - ry, cx + rx, cy, cx, cy + ry, cx - rx, cy);
    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), (int) (3.0f * s), { 0, (int) std::ceil (s) }).drawForPath (g, d);
    g.setGradientFill (juce::ColourGradient (selected ? Colour (0xff5a616b) : Colour (0xf0292d33), cx - rx, cy - ry,
                                             selected ? Colour (0xff262a30) : Colour (0xf0141619), cx + rx, cy + ry, false));
    g.fillPath (d);
    g.setColour (selected ? juce::Colours::white : Colour (0xff7d848e));
    // Mitred joints keep the four tips sharp; the outline reaches past the path there, within the
    // margin left around it.
    g.strokePath (d, juce::PathStrokeType (selected ? 1.5f * s : 1.1f * s, juce::PathStrokeType::mitered));
    // The wide band: one level line across the whole spectrum.
    g.setColour (selected ? juce::Colours::white : Colour (0xffaab0b8));
    g.fillRect (Rectangle<float> (cx - rx * 0.45f, cy - 0.6f * s, rx * 0.9f, 1.2f * s));
}

// --- Knob images --------------------------------------------------------------------------------------

void paintKnobCentre (Graphics& g, int w, int h, float s)
{
    // Spun metal: brightness depends on the angle only, so any centred crop looks the same; fine
    // concentric rings give the turned finish. The light falls from the top left.
    juce::ignoreUnused (s);
    Noise noise (0x51ed2701u);
    // One brightness offset for each whole pixel of radius. The largest index is half the
    // diagonal, about 140 for the 200 by 200 image, so w + h entries are more than enough.
    std::vector<float> ring ((size_t) (w + h));
    for (auto& v : ring)
        v = (noise.next() - 0.5f) * 0.06f;
    // For an even size the centre falls between the middle pixels, 99.5 for 200, which keeps the
    // image symmetric about it.
    const float cx = (float) w * 0.5f - 0.5f, cy = (float) h * 0.5f - 0.5f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float dx = (float) x - cx, dy = (float) y - cy;
            const float phi = std::atan2 (dy, dx);
            // The doubled angle gives two opposite highlights, at the top left and the bottom
            // right, and the cube below narrows them.
            const float lobe = 0.5f + 0.5f * std::cos (2.0f * (phi + 0.75f * kPi));
            // This term has a single peak at the top left, so the two highlights differ. Before
            // the rings are added v is 0.74 at the top left, 0.64 at the bottom right and 0.39 at
            // the top right.
            const float side = 0.5f + 0.5f * std::cos (phi + 0.75f * kPi);
            float v = 0.34f + 0.30f * std::pow (lobe, 3.0f) + 0.10f * side;
            // Pixels at the same whole radius share one offset, which is what makes the rings.
            v += ring[(size_t) std::sqrt (dx * dx + dy * dy)];
            // Clamped because the ring offset is added last and the grey level has to lie between
            // 0 and 1.
            g.setColour (Colour::greyLevel (juce::jlimit (0.0f, 1.0f, v)));
            g.fillRect (x, y, 1, 1);
        }
}

void paintKnobTexture (Graphics& g, int w, int h, float s)
{
    // Brushed grain along one direction; the knob turns it with its value.
    juce::ignoreUnused (s);
    Noise noise (0x7a11e5edu);
    // Created without clearing, since the loops below write each pixel once.
    juce::Image img (juce::Image::RGB, w, h, false);
    {
        // The inner scope ends the pixel access before the image is drawn, so the written data is
        // complete by then.
        juce::Image::BitmapData data (img, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
        {
            // The running value starts afresh on each row, so neighbouring rows are unrelated and
            // the grain runs along x alone.
            float streak = noise.next();
            const float rowBias = (noise.next() - 0.5f) * 0.25f;
            for (int x = 0; x < w; ++x)
            {
                // A smoothing filter: each pixel keeps nine tenths of the one before it, which
                // draws the noise out into streaks.
                streak = 0.9f * streak + 0.1f * noise.next();
                // Smoothing pulls the values towards the middle, so they are spread by 2.2 around
                // 0.5 to regain contrast; the clamp catches the ones that go too far.
                const float v = juce::jlimit (0.0f, 1.0f, 0.5f + (streak - 0.5f) * 2.2f + rowBias);
                // Few levels keep the file small without visible banding at the knob's low opacity.
                const auto level = (juce::uint8) (std::round (v * 31.0f) * 255.0f / 31.0f);
                // The level has one of 32 values. For v = 0.5, 15.5 rounds to 16, and 16 * 255 /
                // 31 is cut to 131.
                data.setPixelColour (x, y, Colour (level, level, level));
            }
        }
    }
    g.drawImageAt (img, 0, 0);
}

// --- Panels -------------------------------------------------------------------------------------------

void engraveLine (Graphics& g, float x, float y0, float y1, float s)
{
    // A dark line with a one-pixel light line directly to its right reads as a groove. The dark
    // part widens with the scale, to 1.5 pixels at 1.5, while the light edge stays at one.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (Rectangle<float> (x, y0, juce::jmax (1.0f, s), y1 - y0));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (Rectangle<float> (x + juce::jmax (1.0f, s), y0, 1.0f, y1 - y0));
}

void paintPlate (Graphics& g, Rectangle<float> r, float s, float radius)
{
    // The full shape is filled with the outline colour and a face one pixel smaller goes over it,
    // so the border is what remains of the first fill.
    juce::Path p;
    p.addRoundedRectangle (r, radius);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), (int) (6.0f * s), { 0, (int) (2.0f * s) }).drawForPath (g, p);
    g.setColour (palette::outline.withAlpha (0.9f));
    g.fillPath (p);
    const auto face = r.reduced (1.0f);
    juce::Path f;
    f.addRoundedRectangle (face, radius - 1.0f);
    g.setGradientFill (juce::ColourGradient (palette::plateTop, 0.0f, face.getY(), palette::plateBottom, 0.0f,
                                             face.getBottom(), false));
    g.fillPath (f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    // The highlight covers the straight part of the upper edge and leaves out one radius at each
    // end, where the corner curves away.
    g.fillRect (Rectangle<float> (face.getX() + radius, face.getY(), face.getWidth() - 2.0f * radius, 1.0f));
}

void paintBackground (Graphics& g, int w, int h, float s)
{
    // The editor's body. Sliced into nine with insets 300, 80, 300 and 320 (scaled): the middle
    // column is stretched sideways and the middle row downwards, so features there run along the
    // direction of stretch only, and every detail with corners sits in the corner pieces.
    const float W = (float) w, H = (float) h;
    // The gradient spans the full height, so it has to be drawn before the well and the plates,
    // which cover parts of it.
    g.setGradientFill (juce::ColourGradient (palette::editorTop, 0.0f, 0.0f, palette::editorBottom, 0.0f, H, false));
    g.fillAll();
    // The light from the top left, on the left corner pieces only.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, 0.0f,
                                             juce::Colours::transparentWhite, (float) R (300, s), 0.0f, true));
    // The fill stops at the corner piece, 300 by 80 at scale 1, because light reaching into a
    // stretched piece would be drawn out with it.
    g.fillRect (Rectangle<float> (0.0f, 0.0f, (float) R (300, s), (float) R (80, s)));

    // The curve display's well: the display covers its inside, the rim stays visible.
    const int tb = R (28, s);
    const float x0 = (float) R (10, s), y0 = (float) R (10, s);
    const float x1 = W - (float) R (11, s);
    // Each length is rounded by itself and then subtracted. At scale 1.25 this gives 345 - 13 - 35
    // = 297, whereas rounding the sum of 238 in one go would give 298 and move the rim by a pixel.
    // At scale 1 the lower edge is 570 - 238 = 332.
    const float y1 = H - (float) (R (276, s) - R (10, s) - tb);
    const auto well = Rectangle<float> (x0, y0, x1 - x0, y1 - y0).expanded (2.0f * s);
    juce::Path wp;
    wp.addRoundedRectangle (well, 3.0f * s);
    // Laid one pixel lower than the black shape that follows, so just its bottom lip remains
    // visible and the well looks sunk in.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillPath (wp, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (juce::Colours::black);
    g.fillPath (wp);
    g.setColour (palette::well);
    g.fillRect (well.reduced (1.0f));

    // Master and filter plates sit in the lower corner pieces. The controls are placed from the
    // bottom of the editor, which is the bottom of this image too.
    auto fromBottom = [&] (float k) { return H - (float) R (k, s); };
    // At scale 1 this plate runs from x = 12 to 145 and from y = 424 to 562. It has to stay within
    // the left 300 and the lower 320, or resizing the editor would distort its corners.
    paintPlate (g, Rectangle<float> ((float) R (12, s), fromBottom (146), (float) (R (145, s) - R (12, s)),
                                     (float) (R (146, s) - R (8, s))),
                s, 5.0f * s);
    // Measured from the right edge: 683 to 818 at scale 1, which lies inside the right corner
    // piece.
    paintPlate (g, Rectangle<float> (W - (float) R (147, s), fromBottom (146), (float) (R (147, s) - R (12, s)),
                                     (float) (R (146, s) - R (8, s))),
                s, 5.0f * s);
}

void paintLowerPanel (Graphics& g, int w, int h, float s)
{
    // The plate behind the band controls, divided into its groups (shape, gain, threshold, ratio,
    // times) by engraved lines.
    const auto plate = Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (3.0f * s, 2.0f * s).withTrimmedBottom (2.0f * s);
    // At scale 1 the plate ends 4 pixels above the image's lower edge and 2 below its upper edge;
    // the extra room takes the shadow, which falls downwards.
    paintPlate (g, plate, s, 6.0f * s);
    const float top = plate.getY() + 10.0f * s, bottom = plate.getBottom() - 10.0f * s;
    // The positions are distances from the image's left edge at scale 1, not from the plate's, and
    // are rounded to whole pixels so that the grooves stay crisp.
    for (float k : { 162.0f, 258.0f, 349.0f, 416.0f })
        engraveLine (g, (float) R (k, s), top, bottom, s);
}

void paintSmartFrame (Graphics& g, int w, int h, float s)
{
    const auto outer = Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f * s).withTrimmedBottom (1.0f * s);
    // The frame goes first and the well over it, which leaves a rim 7 * s wide. At scale 1 the
    // well is 350 by 159.
    paintPlate (g, outer, s, 8.0f * s);
    const auto inner = outer.reduced (7.0f * s);
    paintGlassWell (g, inner, 5.0f * s, s);
    // A quiet grid inside, so an empty plot still reads as a plot.
    g.saveState();
    // The clip stops the grid 2 * s short of the well's edge, so its lines don't cross the rim or
    // the rounded corners.
    g.reduceClipRegion (inner.reduced (2.0f * s).toNearestInt());
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // Starts at 1 and stops before 8, as lines at the outer edges would double the rim. At scale 1
    // the columns are 43.75 pixels apart and the rows 39.75.
    for (int i = 1; i < 8; ++i)
        g.fillRect (Rectangle<float> (inner.getX() + inner.getWidth() * (float) i / 8.0f, inner.getY(), 1.0f, inner.getHeight()));
    for (int j = 1; j < 4; ++j)
        g.fillRect (Rectangle<float> (inner.getX(), inner.getY() + inner.getHeight() * (float) j / 4.0f, inner.getWidth(), 1.0f));
    g.restoreState();
}

// --- Catalogue ----------------------------------------------------------------------------------------

struct Sizes
{
    // Indexed by scale: 1, 1.25 and 1.5. The sizes are written out because they don't follow from
    // one rounding rule: from the same width of 55, field has 68 at 1.25 and toggle has 69.
    int w[3];
    int h[3];
};

// Adds three entries that share one painter and differ in name, size and scale, such as field,
// field125 and field150. The stem is copied into each entry, so a pointer into a temporary string
// is fine as long as it lives through the call.
void addSet (std::vector<ArtImage>& out, const char* stem, Sizes sz,
             std::function<void (Graphics&, int, int, float)> paint, bool opaque = false, float grain = 0.0f)
{
    const char* suffix[3] = { "", "125", "150" };
    const float scale[3] = { 1.0f, 1.25f, 1.5f };
    for (int i = 0; i < 3; ++i)
        out.push_back ({ juce::String (stem) + suffix[i], sz.w[i], sz.h[i], scale[i], opaque, grain, paint });
}
} // namespace

std::vector<ArtImage> artCatalogue()
{
    std::vector<ArtImage> c;
    const Sizes push { { 76, 95, 114 }, { 26, 33, 39 } };
    const Sizes field { { 55, 68, 82 }, { 21, 26, 31 } };
    const Sizes toggle { { 55, 69, 83 }, { 21, 26, 32 } };
    const Sizes square { { 26, 33, 39 }, { 26, 33, 39 } };
    const Sizes medium { { 55, 69, 83 }, { 40, 50, 60 } };
    const Sizes big { { 48, 60, 72 }, { 64, 80, 96 } };
    const Sizes shape { { 42, 53, 63 }, { 26, 33, 39 } };
    const Sizes wide { { 23, 29, 35 }, { 25, 32, 38 } };
    const Sizes atlas { { 320, 400, 480 }, { 440, 550, 660 } };
    const Sizes background { { 830, 1038, 1245 }, { 570, 713, 855 } };
    const Sizes lower { { 532, 666, 801 }, { 148, 183, 220 } };
    const Sizes smart { { 368, 460, 552 }, { 178, 223, 267 } };

    // The two knob images exist in one size, so they bypass addSet and get no suffix. Both
    // painters fill every pixel, which is why they can be marked opaque.
    c.push_back ({ "knobCentre", 200, 200, 1.0f, true, 0.0f, paintKnobCentre });
    c.push_back ({ "knobTexture", 800, 800, 1.0f, true, 0.0f, paintKnobTexture });
    addSet (c, "pushButtonPressed", push, paintPressed);
    addSet (c, "pushButtonNormal", push, paintNormal);
    addSet (c, "pushButtonYellow", push, paintYellow);
    addSet (c, "field", field, paintField);
    addSet (c, "toggleOn", toggle, paintLit);
    addSet (c, "toggleOff", toggle, paintNormal);
    addSet (c, "squareButtonOn", square, paintLit);
    addSet (c, "squareButtonOff", square, paintNormal);
    addSet (c, "medButtonOn", medium, paintLit);
    addSet (c, "medButtonOff", medium, paintNormal);
    addSet (c, "medButtonBigTypoOn", medium, paintLitLow);
    addSet (c, "bigButtonOn", big, paintLit);
    addSet (c, "bigButtonOff", big, paintNormal);
    const std::pair<const char*, Shape> shapes[] = { { "shapeLowShelf", Shape::lowShelf },
                                                     { "shapeBell", Shape::bell },
                                                     { "shapeHighShelf", Shape::highShelf } };
    for (const auto& [name, sh] : shapes)
    {
        // A plain copy for the lambdas: C++17 doesn't allow a structured binding to be captured,
        // and the painters run after this loop has ended, so they need the value and not a
        // reference.
        const auto kind = sh;
        addSet (c, (juce::String (name) + "Normal").toRawUTF8(), shape,
                [kind] (Graphics& g, int w, int h, float s) { paintShapeButton (g, w, h, s, kind, false); });
        addSet (c, (juce::String (name) + "Down").toRawUTF8(), shape,
                [kind] (Graphics& g, int w, int h, float s) { paintShapeButton (g, w, h, s, kind, true); });
    }
    addSet (c, "wideHandleSelected", wide, [] (Graphics& g, int w, int h, float s) { paintWideHandle (g, w, h, s, true); });
    addSet (c, "wideHandleUnselected", wide, [] (Graphics& g, int w, int h, float s) { paintWideHandle (g, w, h, s, false); });
    const std::pair<const char*, Shape> atlases[] = { { "handleAtlasLowShelf", Shape::lowShelf },
                                                      { "handleAtlasBell", Shape::bell },
                                                      { "handleAtlasHighShelf", Shape::highShelf } };
    for (const auto& [name, sh] : atlases)
    {
        const auto kind = sh;
        addSet (c, name, atlas, [kind] (Graphics& g, int w, int h, float s) { paintHandleAtlas (g, w, h, s, kind); });
    }
    // Opaque because the painter fills the whole image first. It is the one entry with grain, as
    // its large dark gradient would show bands.
    addSet (c, "background", background, paintBackground, true, 0.012f);
    addSet (c, "backgroundLower", lower, paintLowerPanel);
    addSet (c, "smartPanelFrame", smart, paintSmartFrame);
    return c;
}

// Paints one entry on a new image at the entry's own pixel size; the scale goes to the painter and
// no transform is set on the context, so painters work in real pixels.
juce::Image renderArt (const ArtImage& art)
{
    // Cleared at creation, so parts a painter leaves alone are transparent, or black in an opaque
    // image. The software image type keeps the drawing independent of the platform's own renderer.
    juce::Image image (art.opaque ? juce::Image::RGB : juce::Image::ARGB, art.width, art.height, true,
                       juce::SoftwareImageType());
    {
        // The scope destroys the context before the grain step, which reads the finished pixels
        // back.
        Graphics g (image);
        art.paint (g, art.width, art.height, art.scale);
    }
    // The seed depends on the size: 830 by 570 gives 6573340. Each scale of the background thus
    // has its own seed, and the unsigned arithmetic would wrap without harm for large sizes.
    if (art.grain > 0.0f)
        addGrain (image, art.grain, (std::uint32_t) art.width * 7919u + (std::uint32_t) art.height);
    return image;
}

juce::Path releaseGlyph()
{
    // A release curve: a level held, then falling away exponentially; drawn as an outline so the
    // image toggle can fill it.
    juce::Path curve;
    curve.startNewSubPath (0.0f, 2.0f);
    curve.lineTo (3.0f, 2.0f);
    for (int i = 1; i <= 16; ++i)
    {
        const float t = (float) i / 16.0f;
        // Dividing by 1 - exp (-4) makes the last point land exactly on y = 11, where the bare
        // exponential would stop short. Halfway along, at x = 7.5, the curve is already at about y
        // = 9.9; y grows downwards, so this is the fall.
        curve.lineTo (3.0f + 9.0f * t, 2.0f + 9.0f * (1.0f - std::exp (-4.0f * t)) / (1.0f - std::exp (-4.0f)));
    }
    juce::Path outline;
    // The outline reaches 0.9 beyond the curve on every side, so the glyph is larger than the 12
    // by 9 box of its points.
    juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, curve);
    return outline;
}
} // namespace vantrel::art
