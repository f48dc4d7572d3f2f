// Curve plot layers: tangents of both interpolation modes, nearest-point mode, data that cannot make
// a curve, margin fitting, which regions an update repaints, and off-screen pictures of filled and
// stroked layers (kept as artefacts).
#include "gui/framework/Plot.h"
#include "tests/gui/framework/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vantrel::test
{
namespace
{
// Feeds small hand-made curves to PlotLayer and checks what it derives from them: a tangent per
// point, a screen position per pixel column, fitted margins, repainted areas and drawn pixels. The
// layer tests start from makeLayer, whose fixed size and range let positions be worked out by
// hand, then set their options, call setCurveData and read the layer's public fields. Index 0
// takes the curve itself and index 1 the second edge of a filled band. The Plot tests come last
// and pass layers that are locals of the test, by address.
constexpr int kW = 400, kH = 200;

std::unique_ptr<PlotLayer> makeLayer (int w = kW, int h = kH)
{
    auto layer = std::make_unique<PlotLayer>();
    layer->setBounds (0, 0, w, h);
    // The formulas in the tests below hold with negate off, so it is set here and not left to the
    // default.
    layer->negate = false;
    layer->setRange (-12.0f, 12.0f, 20.0f, 20000.0f);
    return layer;
}

// 40 points from 20 Hz to 20 kHz: a gentle bell around 1 kHz.
struct Curve
{
    // The points are evenly spaced on a logarithmic axis, so point i lies at i / (n - 1) of the
    // layer's width. n must be at least 2, because a single point would divide 0 by 0. At 20 Hz
    // the bell has fallen to about 2e-7 of the gain, so curves of different gain practically meet
    // at the left edge.
    explicit Curve (int n = 40, double gain = 6.0)
    {
        for (int i = 0; i < n; ++i)
        {
            x.push_back (20.0 * std::pow (1000.0, i / (double) (n - 1)));
            y.push_back (gain * std::exp (-std::pow (std::log (x.back() / 1000.0), 2.0)));
        }
    }
    std::vector<double> x, y;
};

std::set<int> regionsOf (const std::vector<juce::Rectangle<int>>& areas, int regionWidth)
{
    std::set<int> r;
    // The added pixel puts an area that begins one pixel before its region into the right one:
    // with regions 50 wide, x = 49 gives 50 / 50 = 1, and x = -1 gives region 0.
    for (auto& a : areas)
        r.insert ((a.getX() + 1) / regionWidth);
    return r;
}

bool allFinite (const std::vector<float>& v)
{
    for (auto f : v)
        if (! std::isfinite (f))
            return false;
    return true;
}
} // namespace

TEST (PlotLayer, TangentsOfBothModes)
{
    const double ln2 = std::log (2.0);
    // Limiter for the steep case, whose slopes are 0.1, 9.9 and 0.1. The averaged inner tangents
    // are 5, so next to a slope of 0.1 the ratios are 1 and 50; 1 + 2500 = 2501 is above 9, and
    // both tangents of that segment are scaled by 3 / sqrt(2501), about 0.06.
    const double tau = 3.0 / std::sqrt (2501.0);
    struct Case
    {
        const char* name;
        int mode;
        std::vector<double> x, y, tangents;
    };
    const double e = std::exp (1.0);
    // Slopes are taken over the natural logarithm of x, so each octave is ln 2 wide. In the first
    // case they are 6 / ln2, 0 and -6 / ln2: the end points take the slope of their only segment
    // and the inner ones the mean of two, (6 + 0) / 2 = 3. The third case uses powers of e to make
    // each step exactly 1 wide.
    const Case cases[] = {
        { "central differences", 0, { 100, 200, 400, 800 }, { 0, 6, 6, 0 }, { 6 / ln2, 3 / ln2, -3 / ln2, -6 / ln2 } },
        { "monotone: a plateau gets flat tangents", 4, { 100, 200, 400, 800 }, { 0, 6, 6, 0 }, { 6 / ln2, 0, 0, -6 / ln2 } },
        { "monotone: steep steps are limited", 4, { 1, e, e * e, e * e * e }, { 0, 0.1, 10, 10.1 },
          { tau * 0.1, tau * 5, tau * 5, tau * 0.1 } },
        { "monotone: an extremum gets a zero tangent", 4, { 100, 200, 400 }, { 0, 6, 0 }, { 6 / ln2, 0, -6 / ln2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layer = makeLayer();
        layer->interpolationMode = c.mode;
        layer->setCurveData (c.x.data(), c.y.data(), (int) c.x.size(), 0, false);
        // The loop below indexes both lists, so a different length has to end the test here.
        ASSERT_EQ (layer->curves[0].tangents.size(), c.tangents.size());
        // The tolerance grows with the expected value: about 1e-6 near zero and about 1e-5 for 6 /
        // ln2 = 8.66.
        for (size_t i = 0; i < c.tangents.size(); ++i)
            EXPECT_NEAR (layer->curves[0].tangents[i], c.tangents[i], 1.0e-6 * (1.0 + std::abs (c.tangents[i]))) << i;
    }
}

TEST (PlotLayer, MonotoneDataNeverOvershoots)
{
    // The jump of 18 between 100 and 120 Hz follows a flat stretch. Averaged tangents would give
    // the point at 100 Hz a slope and pull the curve below -10 before it rises; the monotone mode
    // has to keep it flat there.
    const std::vector<double> x { 20, 100, 120, 1000, 1100, 20000 }, y { -10, -10, 8, 8.5, 9, 9 };
    auto layer = makeLayer();
    layer->interpolationMode = 4;
    layer->setCurveData (x.data(), y.data(), (int) x.size(), 0, false);
    // Centred: screen y = H/2 - v * H / 24 + 1, so rising values fall on screen.
    const float top = kH / 2.0f - 9.0f * kH / 24.0f + 1.0f, bottom = kH / 2.0f + 10.0f * kH / 24.0f + 1.0f;
    // Starts at 1 because each column is compared with the one to its left. For values from -10 to
    // 9 the limits are 184.33 and 26 pixels, and the small slacks only absorb float rounding.
    for (int i = 1; i < kW; ++i)
    {
        EXPECT_LE (layer->screenY[(size_t) i], layer->screenY[(size_t) i - 1] + 1.0e-4f) << i;
        EXPECT_GE (layer->screenY[(size_t) i], top - 1.0e-3f) << i;
        EXPECT_LE (layer->screenY[(size_t) i], bottom + 1.0e-3f) << i;
    }
}

TEST (PlotLayer, NearestModeTakesTheRightHandPointExactlyBetween)
{
    // On the logarithmic axis column 1 of 2 lies at 4 Hz, as far from 1 as from 16, although in
    // plain Hz it is much nearer to 1. That makes it a tie only if distance is measured in
    // logarithms.
    const std::vector<double> x { 1.0, 16.0 }, y { 3.0, -3.0 };
    auto layer = makeLayer (2, 24);
    layer->interpolate = false;
    layer->centred = false;
    // 24 units over a height of 24 make one unit one pixel, so the results read as value plus 1.
    // The second one is -2, above the top edge: positions are kept as computed and not clipped to
    // the layer.
    layer->setRange (-12.0f, 12.0f, 1.0f, 16.0f);
    layer->setCurveData (x.data(), y.data(), 2, 0, false);
    EXPECT_FLOAT_EQ (layer->screenY[0], 3.0f + 1.0f);
    EXPECT_FLOAT_EQ (layer->screenY[1], -3.0f + 1.0f);
}

TEST (PlotLayer, DataThatCannotMakeACurveIsIgnoredAndDrawsNoNaN)
{
    Curve good;
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        std::vector<double> x, y;
    };
    // Each row breaks one condition: at least two points, finite numbers, sizes below 100000 with
    // the limit itself refused, and frequencies that are positive and strictly rising. One bad
    // point rejects the whole set, even when the others would make a curve.
    const Case cases[] = {
        { "one point", { 100 }, { 1 } },
        { "no points", {}, {} },
        { "NaN value", { 100, 200, 300 }, { 1, nan, 2 } },
        { "infinite frequency", { 100, inf }, { 1, 2 } },
        { "value at the limit", { 100, 200 }, { 1, 100000 } },
        { "frequency at the limit", { 100, 100000 }, { 1, 2 } },
        { "zero frequency", { 0, 200 }, { 1, 2 } },
        { "negative frequency", { -5, 200 }, { 1, 2 } },
        { "falling frequencies", { 300, 200 }, { 1, 2 } },
        { "repeated frequency", { 200, 200, 300 }, { 1, 2, 3 } },
    };

    // On a layer that never had data: nothing is stored, nothing is shown or drawn.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto fresh = makeLayer();
        fresh->setCurveData (c.x.data(), c.y.data(), (int) c.x.size(), 0, false);
        EXPECT_FALSE (fresh->isVisible());
        // The flag has to stay set, because a refused call has computed nothing that a later one
        // could build on.
        EXPECT_TRUE (fresh->needsRecompute);
        juce::Path p;
        // Asks for the full width although no screen positions exist yet, so the builder has to
        // cope with a layer that has no data.
        fresh->buildStrokePiece (p, 0, kW);
        EXPECT_TRUE (p.isEmpty());
    }

    // On a layer with a curve: the curve stays as it was.
    auto layer = makeLayer();
    layer->fill = true;
    layer->setCurveData (good.x.data(), good.y.data(), (int) good.x.size(), 0, false);
    // A copy, because the layer's own vector would change along with any recompute.
    const auto before = layer->screenY;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        layer->setCurveData (c.x.data(), c.y.data(), (int) c.x.size(), 0, false);
        EXPECT_EQ (layer->screenY, before);
        // Equality alone would accept an infinity present both before and after, so the values are
        // checked on their own as well.
        EXPECT_TRUE (allFinite (layer->screenY));
        juce::Path stroke, fill;
        layer->buildStrokePiece (stroke, 0, kW);
        layer->buildFillPiece (fill, 0, kW);
        const auto b = stroke.getBounds().getUnion (fill.getBounds());
        EXPECT_TRUE (std::isfinite (b.getX()) && std::isfinite (b.getBottom()) && std::isfinite (b.getRight()));
    }
}

TEST (PlotLayer, MarginsFitTheWidth)
{
    auto layer = makeLayer (600, 100);
    // The insets ask for 800 of 600 pixels, 200 too many, and each of the two is expected to give
    // up the full 200.
    layer->setMargins (0, 0, 400, 400);
    EXPECT_EQ (layer->insetLeft, 200);
    EXPECT_EQ (layer->insetRight, 200);
    // The first two arguments are the fades, and negative ones become 0.
    layer->setMargins (-5, -1, 10, 20);
    EXPECT_EQ (layer->fadeLeft, 0);
    EXPECT_EQ (layer->fadeRight, 0);
    // Tint fades share the excess instead: 800 - 600 = 200, so each loses 100 and 300 remain.
    layer->setTintMargins (0, 0, 400, 400);
    EXPECT_EQ (layer->tintFadeLeft, 300);
    EXPECT_EQ (layer->tintFadeRight, 300);
    // 1010 is 410 too much, 205 for each side: 10 - 205 stops at 0 and 1000 - 205 leaves 795.
    layer->setTintMargins (0, 0, 10, 1000);
    EXPECT_EQ (layer->tintFadeLeft, 0);
    EXPECT_EQ (layer->tintFadeRight, 795);
}

TEST (PlotLayer, AnUpdateRepaintsOnlyTheRegionsThatMoved)
{
    constexpr int regionWidth = kW / 8;
    Curve curve;
    auto layer = makeLayer();
    layer->setCurveData (curve.x.data(), curve.y.data(), (int) curve.x.size(), 0, false);
    // Settles the first picture, so that the steps measure only their own change. It also leaves a
    // full list of areas, which the first step must replace with an empty one.
    layer->relayout (false);

    struct Step
    {
        const char* name;
        std::function<void()> change;
        std::set<int> regions; // empty: expect none; {-1}: expect some but not all
    };
    // Point 5 of 40 lies at 5 / 39 of 400 pixels, column 51, just right of the border at 50. The
    // curve pieces to its neighbours at columns 41 and 61 change with it, which is why regions 0
    // and 1 are both expected.
    auto pointToMove = 5; // about 45 Hz: near the left edge
    // The steps share one layer and one curve and build on each other, so their order matters:
    // each is compared with the state the previous one left.
    const Step steps[] = {
        { "same data again", [&] { layer->setCurveData (curve.x.data(), curve.y.data(), (int) curve.x.size(), 0, false); }, {} },
        { "one point moves", [&] {
              curve.y[(size_t) pointToMove] += 3.0;
              layer->setCurveData (curve.x.data(), curve.y.data(), (int) curve.x.size(), 0, false);
          }, { 0, 1 } },
        { "margins change", [&] { layer->setMargins (10, 10, 0, 0); }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "nothing after the margins", [&] { layer->updatePath(); }, {} },
        { "relayout repaints everything", [&] { layer->relayout (false); }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        s.change();
        EXPECT_EQ (regionsOf (layer->getLastRepaintedAreas(), regionWidth), s.regions);
    }
}

TEST (PlotLayer, RepaintedAreasCoverTheOldAndTheNewCurve)
{
    Curve low (40, -6.0), high (40, 6.0);
    auto layer = makeLayer();
    layer->setCurveData (low.x.data(), low.y.data(), 40, 0, false);
    layer->relayout (false);
    const auto old = layer->screenY;
    layer->setCurveData (high.x.data(), high.y.data(), 40, 0, false);

    juce::RectangleList<int> covered;
    for (auto& a : layer->getLastRepaintedAreas())
        covered.add (a);
    int moved = 0;
    for (int i = 0; i < kW; ++i)
    {
        // A shift of 0.05 pixels or less is not visible, so the layer may leave such a column
        // alone.
        if (std::abs (old[(size_t) i] - layer->screenY[(size_t) i]) <= 0.05f)
            continue;
        ++moved;
        // Both positions count: without the old one the previous line would stay on screen,
        // without the new one the curve would show gaps.
        EXPECT_TRUE (covered.containsPoint ({ i, (int) old[(size_t) i] })) << i;
        EXPECT_TRUE (covered.containsPoint ({ i, (int) layer->screenY[(size_t) i] })) << i;
    }
    // Keeps the loop from passing with nothing compared. The curves differ by up to 100 pixels,
    // and roughly 320 of the 400 columns move by more than the threshold.
    EXPECT_GT (moved, kW / 4);
    // The last region runs to the right edge, even when the width does not divide evenly.
    auto odd = makeLayer (403, kH);
    // 403 / 8 is 50 in whole pixels, so eight equal regions would end at 400 and leave out columns
    // 400 to 402.
    odd->setCurveData (low.x.data(), low.y.data(), 40, 0, false);
    odd->relayout (false);
    juce::RectangleList<int> all;
    for (auto& a : odd->getLastRepaintedAreas())
        all.add (a);
    EXPECT_TRUE (all.containsPoint ({ 402, (int) odd->screenY[402] }));
}

namespace
{
juce::Image snapshot (juce::Component& c)
{
    // Paints without a window, and at scale 1 image pixels match the layer's coordinates. The
    // layer paints no background, so untouched pixels have alpha 0, which the tests below rely on.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (PlotLayer, TwoCurvesFillTheAreaBetweenThemOneCurveFillsToTheBottom)
{
    Curve upper (40, 6.0), lower (40, -6.0);
    for (auto& v : upper.y)
        v += 2.0;

    auto between = makeLayer();
    between->fill = true;
    between->stroke = false;
    between->fillColour = juce::Colours::blue;
    between->setCurveData (upper.x.data(), upper.y.data(), 40, 0, true);
    between->setCurveData (lower.x.data(), lower.y.data(), 40, 1, false);
    auto image = snapshot (*between);
    saveArtefactPng (image, "plot_fill_between.png");
    const int col = kW / 2;
    const auto yUpper = (int) between->screenY[(size_t) col], yLower = (int) between->screenY2[(size_t) col];
    // At the middle column the curves lie near rows 44 and 142. The gap is asserted first, since
    // the midpoint says nothing about the fill if they touch or cross.
    ASSERT_LT (yUpper + 4, yLower);
    EXPECT_GT (image.getPixelAt (col, (yUpper + yLower) / 2).getBlue(), 200);
    // The row is held inside the image because getPixelAt returns a transparent colour outside it,
    // which would pass this check without looking at the layer.
    EXPECT_EQ (image.getPixelAt (col, juce::jmin (kH - 1, yLower + 6)).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (col, juce::jmax (0, yUpper - 6)).getAlpha(), 0);

    auto down = makeLayer();
    down->fill = true;
    down->stroke = false;
    down->fillColour = juce::Colours::blue;
    down->setCurveData (upper.x.data(), upper.y.data(), 40, 0, false);
    image = snapshot (*down);
    EXPECT_GT (image.getPixelAt (col, kH - 2).getBlue(), 200);
    EXPECT_EQ (image.getPixelAt (col, juce::jmax (0, (int) down->screenY[(size_t) col] - 6)).getAlpha(), 0);
}

TEST (PlotLayer, TheTintRecoloursTheMiddleOfTheStrokeAndTheEndsFadeOut)
{
    const std::vector<double> x { 20, 20000 }, y { 0, 0 };
    auto layer = makeLayer (200, 40);
    layer->strokeColour = juce::Colours::red;
    layer->strokeThickness = 4.0f;
    layer->tintEnabled = true;
    layer->tintColour = juce::Colour (0xff0000ff);
    layer->setTintMargins (0, 0, 20, 20);
    layer->setCurveData (x.data(), y.data(), 2, 0, false);
    const auto image = snapshot (*layer);
    saveArtefactPng (image, "plot_tint.png");

    // Value 0 on a height of 40 lies at 20 + 1 = 21, and the row above is still well inside a
    // stroke 4 pixels thick.
    const int row = (int) layer->screenY[100] - 1;
    // Alpha is tested and not colour, because the stroke itself has to vanish at the ends, not
    // just turn from blue back to red. Pixel 1 of a 20 pixel ramp has about 5 to 8 percent, at
    // most 20 of 255.
    EXPECT_LT (image.getPixelAt (1, row).getAlpha(), 40);
    EXPECT_GT (image.getPixelAt (100, row).getBlue(), 200);
    EXPECT_LT (image.getPixelAt (100, row).getRed(), 40);
    // Half-way up the ramp at pixel 10.
    EXPECT_GT (image.getPixelAt (10, row).getAlpha(), 60);
    EXPECT_LT (image.getPixelAt (10, row).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (198, row).getAlpha(), 40);
}

TEST (Plot, LayersFollowThePlotAndShowWithTheirFirstData)
{
    // The layers are declared after the plot and so destroyed before it; the plot must not delete
    // them.
    Plot plot;
    PlotLayer a, b;
    plot.addLayer (&a);
    plot.addLayer (&b);
    plot.addLayer (nullptr);
    // The null layer is stored and counted, so the resize that follows runs over a list with an
    // empty entry.
    EXPECT_EQ (plot.layers.size(), 3);
    plot.setSize (300, 120);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 300, 120));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 0, 300, 120));
    EXPECT_FALSE (a.isVisible());
    EXPECT_EQ (plot.getIndexOfChildComponent (&b), 1); // added last: on top

    Curve c;
    a.setCurveData (c.x.data(), c.y.data(), (int) c.x.size(), 0, false);
    EXPECT_TRUE (a.isVisible());
    EXPECT_FALSE (b.isVisible());
}

TEST (Plot, ScreenshotOfFourLayers)
{
    Plot plot;
    PlotLayer area, response, dashedLine, tinted;
    for (auto* l : { &area, &response, &dashedLine, &tinted })
    {
        plot.addLayer (l);
        l->negate = false;
    }
    plot.setSize (600, 240);
    for (auto* l : plot.layers)
        l->setRange (-12.0f, 12.0f, 20.0f, 20000.0f);

    Curve a (60, 4.0), b (60, -3.0), c (60, 7.0), d (60, -8.0);
    for (size_t i = 0; i < b.y.size(); ++i)
        b.y[i] = -3.0 + 5.0 * std::sin (i * 0.2);

    area.fill = true;
    area.fillColour = juce::Colour (0x6022aa55);
    area.strokeColour = juce::Colour (0xff22aa55);
    area.setMargins (30, 30, 0, 0);
    area.setCurveData (a.x.data(), a.y.data(), 60, 0, false);

    response.strokeColour = juce::Colours::white;
    response.interpolationMode = 4;
    response.strokeThickness = 2.5f;
    response.setCurveData (b.x.data(), b.y.data(), 60, 0, false);

    dashedLine.dashed = true;
    dashedLine.strokeColour = juce::Colours::orange;
    dashedLine.setCurveData (c.x.data(), c.y.data(), 60, 0, false);

    tinted.tintEnabled = true;
    tinted.tintColour = juce::Colour (0xff40a0ff);
    tinted.strokeColour = juce::Colour (0xffff4040);
    tinted.setTintMargins (0, 0, 24, 24);
    tinted.setCurveData (d.x.data(), d.y.data(), 60, 0, false);

    juce::Image image (juce::Image::ARGB, 600, 240, true);
    {
        // The block ends the Graphics before the image is saved and read, so all drawing is
        // finished by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202428));
        plot.paintEntireComponent (g, false);
    }
    ASSERT_TRUE (saveArtefactPng (image, "plot_four_layers.png"));
    // At this column the white line lies near row 124, while the dashed and tinted lines, painted
    // over it, pass near rows 107 and 137. Changing the gains or the sine can bring one of them
    // onto the tested pixel.
    const int col = 300;
    const auto white = image.getPixelAt (col, (int) response.screenY[(size_t) col] - 1);
    EXPECT_GT (white.getBrightness(), 0.8f);
}
} // namespace vantrel::test
