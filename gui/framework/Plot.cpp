/*
 * Draws curves over a logarithmic x axis as layers stacked in a plot. Data passes through
 * setCurveData, which checks and copies it and computes tangents, then updatePath, which evaluates
 * one screen y per pixel column, and finally paint, which turns the columns into five fill and
 * stroke pieces. The needsRecompute flag blocks updatePath and painting until tangents exist. Each
 * update compares the new columns with the previous ones and repaints just the horizontal regions
 * that changed, while margins and tints are laid over the curve as gradient stops.
 */
#include "gui/framework/Plot.h"

#include <cmath>
#include <cstring>

namespace vantrel
{
namespace
{
double safeLog (float x)
{
    // A range edge at or below 0 Hz has no logarithm: the smallest positive one stands in.
    return std::log (juce::jmax (1.0e-6, (double) x));
}

std::uint8_t rampAlpha (double r)
{
    if (r <= 0.0)
        return 0;
    if (r >= 1.0)
        return 255;
    // Truncates to a whole step, so 0.5 gives 127.998 and thus 127. The factor just under 256
    // gives the 256 alpha values nearly equal shares of the range.
    return (std::uint8_t) (int) (r * 255.996);
}

void addStop (juce::ColourGradient& g, double position, juce::Colour colour)
{
    // The clamp keeps margins wider than the layer from producing positions JUCE does not accept.
    // At position 0 JUCE replaces the first stop instead of inserting another one.
    g.addColour (juce::jlimit (0.0, 1.0, position), colour);
}

// As addStop, but a stop at the far end replaces the end stop instead of following it (JUCE keeps
// the first of several stops at 1, which would fade the whole width to the old end colour).
void setOrAddStop (juce::ColourGradient& g, double position, juce::Colour colour)
{
    if (position >= 1.0)
        g.setColour (g.getNumColours() - 1, colour);
    else
        addStop (g, position, colour);
}
// A dimmed layer draws every stop at its share of the dimming value.
void applyDimming (juce::ColourGradient& g, float alpha)
{
    if (alpha >= 1.0f)
        return;
    for (int i = 0; i < g.getNumColours(); ++i)
        g.setColour (i, g.getColour (i).withMultipliedAlpha (alpha));
}

// Filling with a gradient costs several times a plain fill, and the layers' gradients are plain
// except near the edges. A horizontal gradient from x = originX over span pixels is therefore split:
// the longest run between stops of one colour inside the piece is filled plainly, clipped to whole
// columns, and only the rest with the gradient.
struct HorizontalGradient
{
    const juce::ColourGradient& gradient;
    float originX, span;

    float xOf (double position) const { return originX + (float) position * span; }
    double positionOf (float x) const { return span > 0.0f ? (x - originX) / span : 0.0; }
};

void fillPiece (juce::Graphics& g, const juce::Path& piece, const HorizontalGradient& h)
{
    if (piece.isEmpty())
        return;
    const auto bounds = piece.getBounds().expanded (1.0f);
    const auto& grad = h.gradient;

    // The longest stretch [a, b] (in pixels, inside the piece) over which the colour is constant.
    float bestA = 0.0f, bestB = -1.0f;
    juce::Colour bestColour;
    // Clips a run to the piece and keeps it if it is the longest so far. An empty run may win when
    // nothing better exists; the whole-column test below then sends the piece to the plain
    // gradient path.
    auto consider = [&] (float a, float b, juce::Colour c) {
        a = juce::jmax (a, bounds.getX());
        b = juce::jmin (b, bounds.getRight());
        if (b - a > bestB - bestA)
        {
            bestA = a;
            bestB = b;
            bestColour = c;
        }
    };
    const int n = grad.getNumColours();
    // Beyond the end stops the colour is that of the end stop.
    consider (-1.0e9f, h.xOf (grad.getColourPosition (0)), grad.getColour (0));
    consider (h.xOf (grad.getColourPosition (n - 1)), 1.0e9f, grad.getColour (n - 1));
    for (int i = 0; i + 1 < n; ++i)
        if (grad.getColour (i) == grad.getColour (i + 1))
            consider (h.xOf (grad.getColourPosition (i)), h.xOf (grad.getColourPosition (i + 1)), grad.getColour (i));

    // Rounds inwards, so the plain fill never reaches a column where the colour is already
    // changing: a run from 10.3 to 50.7 is filled plainly from 11 to 50. The three clips meet at
    // whole columns, so no column is blended twice.
    const int plainLeft = (int) std::ceil (bestA), plainRight = (int) std::floor (bestB);
    const auto top = (int) std::floor (bounds.getY()), height = (int) std::ceil (bounds.getBottom()) - top;
    if (plainRight <= plainLeft)
    {
        g.setGradientFill (grad);
        g.fillPath (piece);
        return;
    }

    auto fillClipped = [&] (int left, int right, bool plain) {
        if (right <= left)
            return;
        juce::Graphics::ScopedSaveState state (g);
        if (! g.reduceClipRegion ({ left, top, right - left, height }))
            return;
        if (plain)
            g.setColour (bestColour);
        else
            g.setGradientFill (grad);
        g.fillPath (piece);
    };
    const int left = (int) std::floor (bounds.getX()), right = (int) std::ceil (bounds.getRight());
    fillClipped (left, plainLeft, false);
    fillClipped (plainLeft, plainRight, true);
    fillClipped (plainRight, right, false);
}
} // namespace

//==============================================================================
PlotLayerBase::PlotLayerBase()
{
    // The logarithms are cached because columns are evenly spaced in log x. They must follow xMin
    // and xMax whenever those change, as in setRange.
    logXMin = safeLog (xMin);
    logXMax = safeLog (xMax);
}

void PlotLayerBase::setRange (float newYMin, float newYMax, float newXMin, float newXMax)
{
    yMin = newYMin;
    yMax = newYMax;
    xMin = newXMin;
    xMax = newXMax;
    logXMin = safeLog (xMin);
    logXMax = safeLog (xMax);
    updatePath();
}

void PlotLayerBase::relayout (bool repaintAll)
{
    updatePath();
    if (repaintAll)
        repaint();
}

void PlotLayerBase::setMargins (int newFadeLeft, int newFadeRight, int newInsetLeft, int newInsetRight)
{
    if (newFadeLeft == fadeLeft && newFadeRight == fadeRight && newInsetLeft == insetLeft && newInsetRight == insetRight)
        return;
    fadeLeft = juce::jmax (0, newFadeLeft);
    fadeRight = juce::jmax (0, newFadeRight);
    const int w = getWidth();
    if (newInsetLeft + newInsetRight > w)
        newInsetLeft = newInsetRight = w - (newInsetLeft + newInsetRight) / 2;
    insetLeft = newInsetLeft;
    insetRight = newInsetRight;
    if (tintEnabled)
    {
        fitTintFades();
        tintChanged = true;
    }
    // Moving a margin changes no curve value, so without this flag the column comparison would
    // find nothing to repaint. updatePath clears it after the comparison; if it returns early for
    // lack of tangents, the flag waits for the next pass.
    marginsChanged = true;
    updatePath();
}

void PlotLayerBase::setTintMargins (int newTintInsetLeft, int newTintInsetRight, int newTintFadeLeft, int newTintFadeRight)
{
    if (newTintInsetLeft == tintInsetLeft && newTintInsetRight == tintInsetRight && newTintFadeLeft == tintFadeLeft
        && newTintFadeRight == tintFadeRight)
        return;
    tintInsetLeft = newTintInsetLeft;
    tintInsetRight = newTintInsetRight;
    tintFadeLeft = newTintFadeLeft;
    tintFadeRight = newTintFadeRight;
    fitTintFades();
    tintChanged = true;
    updatePath();
}

void PlotLayerBase::fitTintFades()
{
    // When insets and fades together exceed the width, each fade gives up half the excess and the
    // insets stay. At width 200 with insets of 50 and 50 and fades of 70 and 50, the excess is -20
    // and the fades become 60 and 40. A fade stops at 0, and the other one does not take over the
    // remainder.
    const int excess = getWidth() - (tintInsetLeft + tintInsetRight + tintFadeLeft + tintFadeRight);
    if (excess < 0)
    {
        tintFadeLeft = juce::jmax (0, tintFadeLeft + excess / 2);
        tintFadeRight = juce::jmax (0, tintFadeRight + excess / 2);
    }
}

//==============================================================================
PlotLayer::PlotLayer()
{
    // The cached image keeps what was drawn before, so a repaint redraws only the areas that
    // repaintChangedRegions marks.
    setBufferedToImage (true);
}

void PlotLayer::setCurveData (const double* x, const double* y, int count, int curveIndex, bool skipUpdate)
{
    if (curveIndex < 0 || curveIndex > 1 || x == nullptr || y == nullptr || count < 2)
        return;

    // Checked before anything is stored, so that rejected data leaves the previous curve whole.
    for (int i = 0; i < count; ++i)
    {
        const bool finite = std::isfinite (x[i]) && std::isfinite (y[i]);
        // x must be positive for its logarithm and strictly increasing because the differences
        // between neighbours are divisors in computeTangents and evaluate. Equal neighbours are
        // refused as well.
        if (! finite || std::abs (x[i]) >= kDataLimit || std::abs (y[i]) >= kDataLimit || x[i] <= 0.0
            || (i > 0 && x[i] <= x[i - 1]))
            return;
    }

    auto& c = curves[(size_t) curveIndex];
    const auto bytes = (size_t) count * sizeof (double);
    // Logarithms are taken again only when the x grid changes; new y values on the same grid skip
    // this. Resizing yCopy here also keeps the later memcmp within bounds, as its size then equals
    // count.
    if (count != c.pointCount || c.xCopy.size() != (size_t) count || std::memcmp (c.xCopy.data(), x, bytes) != 0)
    {
        c.xCopy.assign (x, x + count);
        c.logX.resize ((size_t) count);
        c.yCopy.assign ((size_t) count, 0.0);
        c.tangents.resize ((size_t) count);
        for (int i = 0; i < count; ++i)
            c.logX[(size_t) i] = std::log (x[i]);
        needsRecompute = true;
    }
    if (curveIndex == 1)
        hasSecondCurve = true;
    // Tangents and evaluation read the copies, not these pointers, so changing the caller's arrays
    // has no effect on the curve until the next call.
    c.xData = x;
    c.yData = y;
    c.pointCount = count;

    if (needsRecompute || std::memcmp (c.yCopy.data(), y, bytes) != 0)
    {
        c.yCopy.assign (y, y + count);
        computeTangents (c);
        needsRecompute = false;
        // Plot::addLayer adds layers hidden; the first accepted data makes them appear. Unchanged
        // data does not get here and leaves the visibility as it is.
        setVisible (true);
    }

    // With skipUpdate the screen values stay as they were, so a caller can set both curves and
    // rebuild the columns once.
    if (! skipUpdate)
        updatePath();
}

void PlotLayer::computeTangents (Curve& c)
{
    const int n = c.pointCount;
    const auto& X = c.logX;
    const auto& Y = c.yCopy;
    auto& t = c.tangents;

    // Mode 4 is a monotone cubic: the curve does not overshoot its points. d holds the slope of
    // each segment, with the last one repeated to fill the array. An inner tangent is the mean of
    // its two slopes, or 0 at a peak or dip where the slopes differ in sign.
    if (interpolationMode == 4)
    {
        std::vector<double> d ((size_t) n);
        for (int k = 0; k < n - 1; ++k)
            d[(size_t) k] = (Y[(size_t) k + 1] - Y[(size_t) k]) / (X[(size_t) k + 1] - X[(size_t) k]);
        d[(size_t) n - 1] = d[(size_t) n - 2];
        t[0] = d[0];
        t[(size_t) n - 1] = d[(size_t) n - 1];
        for (int k = 1; k < n - 1; ++k)
            t[(size_t) k] = d[(size_t) k - 1] * d[(size_t) k] < 0.0 ? 0.0 : (d[(size_t) k - 1] + d[(size_t) k]) / 2.0;
        for (int k = 0; k < n - 1; ++k)
        {
            const auto dk = d[(size_t) k];
            // A flat segment needs both tangents at 0 or it would bulge. With slopes 2 and 0 the
            // mean gave 1, which is reset here; this also avoids the division below.
            if (dk == 0.0)
            {
                t[(size_t) k] = t[(size_t) k + 1] = 0.0;
                continue;
            }
            const auto a = t[(size_t) k] / dk, b = t[(size_t) k + 1] / dk;
            // Limits the tangents, measured in segment slopes, to a circle of radius 3. With slope
            // 1 and tangents 4 and 3 the sum is 25, tau is 3 / 5, and they become 2.4 and 1.8.
            // Tangents only shrink here, so a segment already handled keeps its limit and one pass
            // is enough.
            if (a * a + b * b > 9.0)
            {
                const auto tau = 3.0 / std::sqrt (a * a + b * b);
                t[(size_t) k] = tau * a * dk;
                t[(size_t) k + 1] = tau * b * dk;
            }
        }
        return;
    }

    // The other modes use the slope across both neighbours inside and the single segment's slope
    // at the ends. For log x 0, 1, 3 and y 0, 2, 2 the tangents are 2, 2/3 and 0. Such a curve is
    // smooth but may overshoot a peak.
    t[0] = (Y[1] - Y[0]) / (X[1] - X[0]);
    for (int k = 1; k < n - 1; ++k)
        t[(size_t) k] = (Y[(size_t) k + 1] - Y[(size_t) k - 1]) / (X[(size_t) k + 1] - X[(size_t) k - 1]);
    t[(size_t) n - 1] = (Y[(size_t) n - 1] - Y[(size_t) n - 2]) / (X[(size_t) n - 1] - X[(size_t) n - 2]);
}

float PlotLayer::evaluate (const Curve& c, double e, int& k) const
{
    const int n = c.pointCount;
    if (n < 2)
        return 0.0f;
    const auto& X = c.logX;
    const auto& Y = c.yCopy;

    if (! interpolate)
    {
        k = juce::jlimit (0, n - 1, k);
        // Picks the nearest point without interpolation; at equal distance the later one wins. The
        // search only moves forward, so with the same k successive calls must not go back in e.
        while (k + 1 < n && std::abs (X[(size_t) k + 1] - e) <= std::abs (X[(size_t) k] - e))
            ++k;
        return (float) Y[(size_t) k];
    }

    // Columns run left to right, so the search continues from the previous column's segment.
    k = juce::jlimit (0, n - 2, k);
    // Stops at the last segment, so an e beyond the data continues the cubic of the end segment,
    // and an e before the first point continues the first one with a negative s.
    while (k < n - 2 && e >= X[(size_t) k + 1])
        ++k;
    const auto s = e - X[(size_t) k];
    const auto h = X[(size_t) k + 1] - X[(size_t) k];
    const auto delta = Y[(size_t) k + 1] - Y[(size_t) k];
    const auto m0 = c.tangents[(size_t) k], m1 = c.tangents[(size_t) k + 1];
    // Cubic Hermite form that meets both points with slopes m0 and m1. With h = 1, delta = 1 and
    // flat tangents, s = 0.5 adds 0.5 × 0.5 × (3 - 1) = 0.5, half the rise.
    return (float) (Y[(size_t) k] + s * (m0 + (s / (h * h)) * (3.0 * delta - (2.0 * m0 + m1) * h + s * (m0 + m1 - 2.0 * delta / h))));
}

void PlotLayer::updatePath()
{
    if (needsRecompute)
        return;

    const int w = getWidth();
    const auto h = (float) getHeight();
    screenY.resize ((size_t) w);
    screenY2.resize ((size_t) w);
    previousY.resize ((size_t) w);
    previousY2.resize ((size_t) w);

    const auto range = (double) yMax - (double) yMin;
    // An empty or infinite range would give an unusable factor; 0 draws a flat line instead.
    const auto scale = range != 0.0 && std::isfinite (range) ? h / range : 0.0;
    // Only the size of the y range enters here; shifting the curve is left to yOffset. With height
    // 200, a range of -12 to 12, centred and no offset, the value 6 scales to 50 and lands at 100
    // - 50 + 1 = 51. The path builders take that extra pixel off again.
    auto toScreen = [&] (float v) {
        auto y = (float) (v * scale);
        if (centred)
            y = h / 2.0f - y;
        y += yOffset + 1.0f;
        return negate ? -y : y;
    };

    // Each curve has its own search position because their x grids may differ. Both start at 0 and
    // rely on e rising from column to column.
    int k0 = 0, k1 = 0;
    const double step = w > 0 ? (logXMax - logXMin) / w : 0.0;
    for (int i = 0; i < w; ++i)
    {
        const double e = logXMin + i * step;
        screenY[(size_t) i] = toScreen (evaluate (curves[0], e, k0));
        if (hasSecondCurve)
            screenY2[(size_t) i] = toScreen (evaluate (curves[1], e, k1));
    }

    repaintChangedRegions();

    // Must follow repaintChangedRegions, which compares against the previous columns and may also
    // rewrite screenY2.
    previousY = screenY;
    previousY2 = screenY2;
    marginsChanged = tintChanged = false;
}

void PlotLayer::repaintChangedRegions()
{
    repaintedAreas.clear();
    const int w = getWidth();
    const auto h = (float) getHeight();
    if (w <= 0)
        return;

    const int count = juce::jlimit (1, kMaxRepaintRegions, juce::jmin (repaintRegionCount, w));
    const int regionWidth = w / count;
    const float t = strokeThickness;

    for (int r = 0; r < count; ++r)
    {
        const int first = r * regionWidth;
        // Each region also takes the first column of the next; the last one runs to the edge.
        const int end = r == count - 1 ? w : juce::jmin (w, first + regionWidth + 1);

        bool changed = false;
        float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
        auto addSpan = [&] (float a, float b) {
            top = juce::jmin (top, a, b);
            bottom = juce::jmax (bottom, a, b);
        };

        for (int i = first; i < end; ++i)
        {
            const auto y = screenY[(size_t) i], p = previousY[(size_t) i];
            const auto y2 = screenY2[(size_t) i], p2 = previousY2[(size_t) i];
            if (hasSecondCurve && (stroke || strokeSecondCurve))
            {
                // Changes of up to a twentieth of a pixel are ignored. The span covers both curves
                // widened by the stroke thickness, since either may be the one that is stroked.
                changed |= std::abs (y - p) > 0.05f || std::abs (y2 - p2) > 0.05f || marginsChanged || tintChanged;
                addSpan (juce::jmin (y, y2) - t, juce::jmax (y, y2) + t);
            }
            else if (hasSecondCurve)
            {
                // Without a stroke the thickness does not matter, and neither does a tint change,
                // because paint applies the tint to the stroke alone.
                changed |= y != p || y2 != p2 || marginsChanged;
                addSpan (y, y2);
            }
            else if (fill)
            {
                // A single filled curve is repainted on every pass, with the old and new positions
                // in the span. Columns where both lie at or below the bottom edge add nothing
                // visible and are left out, except the first, which makes sure the span has a
                // value.
                changed = true;
                screenY2[(size_t) i] = h + 1.0f;
                if (i == first || ! (p >= h && y >= h))
                    addSpan (juce::jmin (p, y) - t, juce::jmax (p, y) + t);
            }
            else
            {
                changed |= std::abs (y - p) > 0.05f || std::abs (y2 - p2) > 0.05f || marginsChanged || tintChanged;
                addSpan (y - t, y + t);
            }
        }

        // The area painted last time has to be repainted too, or the old curve would stay in the
        // cached image. It also lets a region whose new span is empty be cleared once.
        auto& last = lastRepaint[(size_t) r];
        const auto spanW = (float) (end - 1 - first), spanH = bottom - top;
        if (! changed || ! ((spanW > 0.0f && spanH > 0.0f) || ! last.isEmpty()))
            continue;

        // One pixel is added at the sides and three above and below for line joins and
        // antialiasing. Columns 20 to 40 with a span from 50.2 to 60.9 give x 19, width 22, and y
        // from 47 to 64 after rounding outwards.
        const auto area = juce::Rectangle<float> ((float) first - 1.0f, top - 3.0f, juce::jmax (0.0f, spanW) + 2.0f,
                                                  juce::jmax (0.0f, spanH) + 6.0f)
                              .getSmallestIntegerContainer();
        repaint (area);
        repaintedAreas.push_back (area);
        if (last != area && ! last.isEmpty())
        {
            repaint (last);
            repaintedAreas.push_back (last);
        }
        last = area;
    }
}

void PlotLayer::relayout (bool repaintAll)
{
    const int w = getWidth();
    // After a size change the old columns no longer match the new ones, so the comparison starts
    // from fixed values instead: the bottom edge for the first curve and 0 for the second.
    previousY.assign ((size_t) w, (float) getHeight());
    previousY2.assign ((size_t) w, 0.0f);
    updatePath();
    if (repaintAll)
        repaint();
}

void PlotLayer::buildStrokePiece (juce::Path& path, int from, int to) const
{
    path.clear();
    const auto& v = strokeSecondCurve ? screenY2 : screenY;
    to = juce::jmin (to, (int) v.size());
    if (needsRecompute || from >= to)
        return;

    path.startNewSubPath ((float) from, v[(size_t) from] - 1.0f);
    for (int j = from + 1; j < to; ++j)
    {
        const float prev = v[(size_t) j - 1], cur = v[(size_t) j];
        // Compares the steps before and after the point: 10, 12, 14 gives 0 and drops the middle
        // point, while 10, 12, 15 gives 1 and keeps it if that exceeds the tolerance. At the last
        // column edgeValue takes the place of the missing neighbour.
        const float next = j + 1 < to ? v[(size_t) j + 1] : edgeValue;
        // Straight runs collapse into one line.
        if (std::abs (prev - cur - (cur - next)) > straightTolerance)
            path.lineTo ((float) j, cur - 1.0f);
    }
}

void PlotLayer::buildFillPiece (juce::Path& path, int from, int to) const
{
    path.clear();
    to = juce::jmin (to, (int) screenY.size());
    if (needsRecompute || from >= to)
        return;

    auto valueAt = [] (const std::vector<float>& v, int j, int lo, int hi, float edge) {
        return j < lo || j >= hi ? edge : v[(size_t) j];
    };

    path.startNewSubPath ((float) from, screenY[(size_t) from] - 1.0f);
    for (int j = from + 1; j < to; ++j)
    {
        const float prev = screenY[(size_t) j - 1], cur = screenY[(size_t) j], next = valueAt (screenY, j + 1, from, to, edgeValue);
        if (std::abs (prev - cur - (cur - next)) > straightTolerance)
            path.lineTo ((float) j, cur - 1.0f);
    }

    if (hasSecondCurve)
    {
        // Goes back along the second curve from right to left, so that the outline encloses the
        // area between the two. The first point on the way back is always kept, because it forms
        // the right side of the piece.
        for (int j = to - 1; j >= from; --j)
        {
            const float prev = valueAt (screenY2, j + 1, from, to, edgeValue), cur = screenY2[(size_t) j];
            const float next = valueAt (screenY2, j - 1, from, to, edgeValue);
            if (j == to - 1 || std::abs (prev - cur - (cur - next)) > straightTolerance)
                path.lineTo ((float) j, cur - 1.0f);
        }
    }
    else
    {
        const auto bottom = (float) (getHeight() + getY());
        path.lineTo ((float) (to - 1), bottom);
        path.lineTo ((float) from, bottom);
    }
    path.closeSubPath();
}

void PlotLayer::paint (juce::Graphics& g)
{
    // A column count that differs from the width means updatePath has not run for this size yet,
    // and the builders would work with stale columns.
    const int w = getWidth();
    if (! isVisible() || w <= 0 || (int) screenY.size() != w || needsRecompute)
        return;
    const double W = w;
    const int c = w / 5;
    // Neighbouring pieces share one column so that no gap shows between them: at width 500 they
    // cover columns 0 to 100, 100 to 200 and so on up to 499.
    const int fillRanges[5][2] = { { 0, c + 1 }, { c, 2 * c + 1 }, { 2 * c, 3 * c + 1 }, { 3 * c, 4 * c + 1 }, { 4 * c, w } };

    if (fill)
    {
        juce::ColourGradient gradient (fillColour.withAlpha (0.0f), (float) insetLeft, 0.0f, fillColour.withAlpha (0.0f),
                                       (float) (w - insetRight), 0.0f, false);
        setOrAddStop (gradient, (insetLeft + fadeLeft) / W, fillColour);
        setOrAddStop (gradient, (w - insetRight - fadeRight) / W, fillColour);
        // Dims the stops present at this moment, so it has to come after the last one is added.
        applyDimming (gradient, dimAlpha);
        for (int p = 0; p < 5; ++p)
        {
            auto& piece = fillPieces[(size_t) p];
            buildFillPiece (piece, fillRanges[p][0], fillRanges[p][1]);
            fillPiece (g, piece, { gradient, (float) insetLeft, (float) (w - insetRight - insetLeft) });
        }
    }

    if (! stroke)
        return;

    juce::ColourGradient gradient (strokeColour, 0.0f, 0.0f, strokeColour, (float) w, 0.0f, false);

    if (tintEnabled && tintInsetLeft / W <= 1.0 && (w - tintInsetRight) / W >= 0.0 && insetLeft < w - insetRight)
    {
        const double b1 = tintInsetLeft / W, b2 = (tintInsetLeft + tintFadeLeft) / W;
        const double b3 = (w - tintInsetRight - tintFadeRight) / W, b4 = (w - tintInsetRight) / W;
        // The colours are read before any stop is added, since each new stop would change what the
        // next position returns. At width 400 with tint insets of 40 and tint fades of 20, the
        // stops fall at 0.1, 0.15, 0.85 and 0.9: stroke colour outside, full tint between the
        // middle two.
        const auto c1 = gradient.getColourAtPosition (b1), c2 = gradient.getColourAtPosition (b2);
        const auto c3 = gradient.getColourAtPosition (b3), c4 = gradient.getColourAtPosition (b4);
        auto inside = [] (double p) { return p > 0.0 && p < 1.0; };
        if (inside (b1))
            addStop (gradient, b1, c1);
        if (inside (b2))
            addStop (gradient, b2, tintColour.withAlpha (c2.getAlpha()));
        if (inside (b3))
            addStop (gradient, b3, tintColour.withAlpha (c3.getAlpha()));
        if (inside (b4))
            addStop (gradient, b4, c4);
    }

    {
        // Edge fades: the end stops become transparent, so the stroke ramps from each end to the
        // nearest stop inside; the fade margins add such stops, and the ramps then run over them.
        const double q1 = insetLeft / W, q2 = (insetLeft + fadeLeft) / W;
        const double q3 = (w - insetRight - fadeRight) / W, q4 = (w - insetRight) / W;
        // Read while the ends are still opaque; after the next two lines these positions would
        // return colours that are already faded.
        const auto c1 = gradient.getColourAtPosition (q1), c2 = gradient.getColourAtPosition (q2);
        const auto c3 = gradient.getColourAtPosition (q3), c4 = gradient.getColourAtPosition (q4);
        gradient.setColour (0, c1.withAlpha ((std::uint8_t) 0));
        gradient.setColour (gradient.getNumColours() - 1, c1.withAlpha ((std::uint8_t) 0));
        addStop (gradient, q2, c2);
        addStop (gradient, q3, c3);
        addStop (gradient, q1, c1.withAlpha ((std::uint8_t) 0));
        addStop (gradient, q4, c4.withAlpha ((std::uint8_t) 0));

        bool anyInside = false;
        // Sets the alpha of each stop by its position, so that tint stops inside a fade follow the
        // ramp too. With q1 = 0.05 and q2 = 0.15 a tint stop at 0.1 is halfway and gets alpha 127.
        // The divisors cannot be 0, because a ramp is only reached when p lies between its two
        // ends.
        for (int i = 0; i < gradient.getNumColours(); ++i)
        {
            const double p = gradient.getColourPosition (i);
            anyInside |= p > 0.0 && p < 1.0;
            auto colour = gradient.getColour (i);
            if (p < q1)
                colour = colour.withAlpha ((std::uint8_t) 0);
            else if (p < q2)
                colour = colour.withAlpha (rampAlpha ((p - q1) / (q2 - q1)));
            if (p > q4)
                colour = colour.withAlpha ((std::uint8_t) 0);
            else if (p > q3)
                colour = colour.withAlpha (rampAlpha ((q4 - p) / (q4 - q3)));
            gradient.setColour (i, colour);
        }

        // Without margins and tint no stop lies inside, and the two transparent ends would hide
        // the whole stroke: such a layer draws in its plain colour.
        if (! anyInside)
            gradient = juce::ColourGradient (strokeColour, 0.0f, 0.0f, strokeColour, (float) w, 0.0f, false);
    }

    // Comes last because the ramps above replace alpha values and would undo an earlier dimming.
    applyDimming (gradient, dimAlpha);
    const juce::PathStrokeType strokeType (strokeThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Dashes and gaps are both as long as the line is thick, and the pattern starts again with
    // each piece.
    const float dashes[] = { strokeThickness, strokeThickness };
    const int strokeRanges[5][2] = { { 0, c + 1 }, { c, 2 * c + 1 }, { 2 * c, 3 * c + 1 }, { 3 * c, 4 * c + 1 }, { 4 * c, w - 1 } };
    for (int p = 0; p < 5; ++p)
    {
        auto& piece = strokePieces[(size_t) p];
        buildStrokePiece (piece, strokeRanges[p][0], strokeRanges[p][1]);
        // A layer less than five pixels wide has c = 0, so its first four pieces hold a start
        // point but no line; the last piece then carries the curve.
        if (piece.isEmpty())
            continue;
        juce::Path outline;
        if (dashed)
            strokeType.createDashedStroke (outline, piece, dashes, 2);
        else
            strokeType.createStrokedPath (outline, piece);
        // The stroke gradient spans the whole width, so it starts at 0, unlike the fill gradient,
        // which starts at the left inset.
        fillPiece (g, outline, { gradient, 0.0f, (float) w });
    }
}

//==============================================================================
void Plot::addLayer (PlotLayerBase* layer)
{
    // A null layer still takes its place in the list, so the ones after it keep their index;
    // resized skips it.
    layers.add (layer);
    if (layer == nullptr)
        return;
    addChildComponent (layer);
    // The newest layer is drawn on top, without taking the keyboard focus.
    layer->toFront (false);
    layer->setVisible (false);
}

void Plot::resized()
{
    for (auto* layer : layers)
        if (layer != nullptr)
            layer->setBounds (0, 0, getWidth(), getHeight());
}
} // namespace vantrel
