// Section responses on a grid: identity, degenerate and empty cases, and physics: the response a section shows on
// the grid is what a sine measures through the same section.
#include "dsp/base/SectionResponse.h"
#include "dsp/design/SlopePrototypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace vantrel::dsp;
using Complex = std::complex<double>;

namespace section_response_tests
{
namespace
{
// Checks frequency responses evaluated on a grid of unit-circle points against references obtained
// another way. The helpers build the grid, make sections from analog prototypes or peaking
// formulas, and run a section sample by sample, so that a sine sent through it gives a measured
// gain and phase to hold against the evaluated one. Composite evaluators are compared with
// products of single-section responses, and two-lane records with single-lane ones. The remaining
// tests cover identity, pole-zero cancellation, empty input, odd counts and the grid functions
// themselves. Output vectors are reused between calls, so they often arrive holding old values
// that the evaluator has to replace.
constexpr double kPi = 3.141592653589793;

// Point i of the grid belongs to frequencies[i], both in hertz like the rate, so responses and
// frequencies can be compared by index.
UnitCirclePoints gridFor (const std::vector<double>& frequencies, double rate)
{
    UnitCirclePoints grid;
    computeUnitCirclePoints (grid, frequencies.data(), static_cast<std::int32_t> (frequencies.size()), rate);
    return grid;
}

// The step of every section kind, as the engine runs it (feedback added).
double step (BiquadSection& s, double x)
{
    // Feedback is added, so the denominator behind these coefficients is 1 − a1·z⁻¹ − a2·z⁻², with
    // the opposite signs to the common textbook form.
    const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 + s.a1 * s.y1 + s.a2 * s.y2;
    // The older value moves first: x2 must take x1 before x1 takes the new sample, or both would
    // hold the same one.
    s.x2 = s.x1; s.x1 = x; s.y2 = s.y1; s.y1 = y;
    return y;
}
double step (FirstOrderSection& s, double x)
{
    // measureBySine finds the right recurrence by overload on the section type, so a new section
    // kind needs its own step before it can be measured.
    const double y = s.b0 * x + s.b1 * s.x1 + s.a1 * s.y1;
    s.x1 = x; s.y1 = y;
    return y;
}
double step (ThirdOrderSection& s, double x)
{
    const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 + s.b3 * s.x3 + s.a1 * s.y1 + s.a2 * s.y2 + s.a3 * s.y3;
    // The shift runs from the oldest state to the newest, on the input and the output side alike.
    s.x3 = s.x2; s.x2 = s.x1; s.x1 = x; s.y3 = s.y2; s.y2 = s.y1; s.y1 = y;
    return y;
}

// Runs a sine of f through a fresh copy of the filter until it settles, then projects the output
// onto sine and cosine over whole periods: the measured gain and phase as one complex number.
template <typename Filter>
Complex measureBySine (Filter filter, double f, double rate)
{
    // Radians per sample: 1000 Hz at 48000 Hz gives about 0.1309.
    const double w = 2.0 * kPi * f / rate;
    // Samples that only drive the filter, about 4.2 seconds at 48 kHz, so that its start-up
    // transient has died away before the sums begin.
    const int settle = 200000;
    const int periods = 50;
    // Rounded to a whole number of samples, so the periods may not fit exactly: 50 periods of
    // 17000 Hz at 48000 Hz are 141.18 samples and become 141. The cross term sinCos is summed to
    // allow for that.
    const int length = static_cast<int> (std::round (periods * rate / f));
    double sinSum = 0.0, cosSum = 0.0, sinSin = 0.0, cosCos = 0.0, sinCos = 0.0;
    for (int n = 0; n < settle + length; ++n)
    {
        // The phase runs on n from the very start and the projection uses the same n, so the
        // measured angle is relative to the input sine.
        const double y = step (filter, std::sin (w * n));
        if (n >= settle)
        {
            const double sn = std::sin (w * n), cn = std::cos (w * n);
            sinSum += y * sn; cosSum += y * cn;
            sinSin += sn * sn; cosCos += cn * cn; sinCos += sn * cn;
        }
    }
    // Least squares for y ≈ A·sin + B·cos; then H = A + jB (y = |H|·sin(wn + arg H)).
    const double det = sinSin * cosCos - sinCos * sinCos;
    // Cramer's rule on the two normal equations. Over exact periods sinCos is about 0 and this
    // falls back to sinSum / sinSin.
    const double a = (sinSum * cosCos - cosSum * sinCos) / det;
    const double b = (cosSum * sinSin - sinSum * sinCos) / det;
    return { a, b };
}

// Turns an analog prototype section into a digital one whose unit frequency lands on fc. Here fc
// has to lie between 0 and half the rate, where the tangent is positive and finite; 1000 Hz at
// 48000 Hz gives a factor of about 15.26.
template <typename T>
void toBiquad (BiquadSectionT<T>& s, const PrototypeSection& p, double fc, double rate)
{
    applyBilinear (s, p, 1.0 / std::tan (kPi * fc / rate));
}

// The gain at f is a², because there the response reduces to (alpha·a)/(alpha/a). Hence the
// division by 40 instead of 20: for 9 dB, a is about 1.679 and a² about 2.818.
BiquadSection peakingSection (double f, double q, double gainDb, double rate)
{
    // Audio EQ Cookbook peaking filter, stored with the feedback added.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * kPi * f / rate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    BiquadSection s;
    s.b0 = (1.0 + alpha * a) / a0;
    s.b1 = -2.0 * std::cos (w0) / a0;
    s.b2 = (1.0 - alpha * a) / a0;
    // Both feedback terms carry the opposite sign to the cookbook's, to suit the recurrence in
    // step.
    s.a1 = 2.0 * std::cos (w0) / a0;
    s.a2 = -(1.0 - alpha / a) / a0;
    return s;
}
} // namespace

TEST (SectionResponse, GridResponseEqualsTheMeasuredSineResponse)
{
    const double rate = 48000.0;
    // Sorted from far below to far above the corners, and below half the rate, so no point is
    // clamped by the grid.
    const std::vector<double> frequencies { 30.0, 200.0, 1000.0, 3000.0, 9000.0, 17000.0 };
    const auto grid = gridFor (frequencies, rate);

    BiquadSection lowpass, highpass;
    toBiquad (lowpass, butterworthPrototype (1)[0], 1000.0, rate);
    toBiquad (highpass, highpassPrototypeFrom (chebyshevPrototype (2))[1], 2000.0, rate);
    FirstOrderSection onePole;
    // Unity gain at 0 Hz: (0.2 + 0.1) / (1 − 0.7) = 1.
    onePole.b0 = 0.2; onePole.b1 = 0.1; onePole.a1 = 0.7;
    // A third-order low-pass: a one-pole and a biquad multiplied out.
    ThirdOrderSection third;
    {
        // Pole of the extra one-pole. Scaling its input by 1 − p keeps its gain at 0 Hz at 0.4 /
        // (1 − 0.6) = 1.
        const double p = 0.6;
        const auto& s = lowpass;
        third.b0 = s.b0 * (1 - p);
        third.b1 = s.b1 * (1 - p);
        third.b2 = s.b2 * (1 - p);
        third.b3 = 0.0;
        // (1 − a1 z − a2 z²)(1 − p z) = 1 − (a1 + p) z − (a2 − a1 p) z² + a2 p z³
        third.a1 = s.a1 + p;
        third.a2 = s.a2 - s.a1 * p;
        // The cubic denominator term + a2·p turns negative in the form with the feedback added.
        third.a3 = -s.a2 * p;
    }

    struct Case { const char* name; std::vector<Complex> designed; std::vector<Complex> measured; };
    std::vector<Case> cases;
    // Fills both sides of a case from one filter. measureBySine takes the filter by value, so the
    // states left by one frequency do not reach the next.
    auto add = [&] (const char* name, auto filter, auto evaluate)
    {
        Case c { name, {}, {} };
        evaluate (filter, c.designed);
        for (double f : frequencies)
            c.measured.push_back (measureBySine (filter, f, rate));
        cases.push_back (std::move (c));
    };
    add ("peaking", peakingSection (3000.0, 2.0, 9.0, rate), [&] (const BiquadSection& s, ComplexResponse& o) { biquadSectionResponse (s, grid, o); });
    add ("butterworth low-pass", lowpass, [&] (const BiquadSection& s, ComplexResponse& o) { biquadSectionResponse (s, grid, o); });
    add ("chebyshev high-pass", highpass, [&] (const BiquadSection& s, ComplexResponse& o) { biquadSectionResponse (s, grid, o); });
    add ("first order", onePole, [&] (const FirstOrderSection& s, ComplexResponse& o) { firstOrderResponse (s, grid, o); });
    add ("third order", third, [&] (const ThirdOrderSection& s, ComplexResponse& o) { thirdOrderResponse (s, grid, o); });

    for (const auto& c : cases)
        for (std::size_t i = 0; i < frequencies.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << frequencies[i] << " Hz");
            // Stops the test before designed is indexed, should an evaluator return the wrong
            // number of values.
            ASSERT_EQ (c.designed.size(), frequencies.size());
            // Real and imaginary parts are compared separately, so a phase error fails as well as
            // a gain error.
            EXPECT_NEAR (c.designed[i].real(), c.measured[i].real(), 1e-6);
            EXPECT_NEAR (c.designed[i].imag(), c.measured[i].imag(), 1e-6);
        }
}

TEST (SectionResponse, CompositeResponsesAreProductsOfTheirSections)
{
    const double rate = 96000.0;
    // The last frequency is exactly half the rate, the end of the grid's range.
    const auto grid = gridFor ({ 10.0, 100.0, 1000.0, 10000.0, 40000.0, 48000.0 }, rate);
    const auto proto = chebyshevPrototype (4);

    BiquadCascade cascade;
    cascade.count = 4;
    cascade.sections.resize (6); // more sections stored than counted: the extra ones are not read
    for (int i = 0; i < 4; ++i)
        toBiquad (cascade.sections[static_cast<std::size_t> (i)], proto[static_cast<std::size_t> (i)], 5000.0, rate);
    // A default section is an identity and would leave the product unchanged if it were read; with
    // b0 at 0 a stray read shows.
    cascade.sections[4].b0 = 0.0;

    // The running product starts at 1, the response of no sections.
    ComplexResponse product (grid.points.size(), 1.0), part, whole;
    for (int i = 0; i < 4; ++i)
    {
        biquadSectionResponse (cascade.sections[static_cast<std::size_t> (i)], grid, part);
        for (std::size_t k = 0; k < part.size(); ++k)
            product[k] *= part[k];
    }
    cascadeResponse (cascade, grid, whole);
    // Relative above magnitude 1 and absolute below it, so rounding is tolerated equally for
    // strong and weak responses.
    for (std::size_t k = 0; k < whole.size(); ++k)
        EXPECT_LT (std::abs (whole[k] - product[k]), 1e-12 * std::max (1.0, std::abs (product[k])));

    // A count beyond the stored sections reads only what is there.
    BiquadCascade overclaimed = cascade;
    overclaimed.count = 100;
    // Drops the two extra sections, leaving the four that whole was made from; the result must
    // then match bit for bit.
    overclaimed.sections.resize (4);
    cascadeResponse (overclaimed, grid, part);
    for (std::size_t k = 0; k < whole.size(); ++k)
        EXPECT_EQ (part[k], whole[k]);

    FirstOrderSection first;
    first.b0 = 0.5; first.b1 = -0.5; first.a1 = 0.9;
    ComplexResponse firstOnly, mixed;
    firstOrderResponse (first, grid, firstOnly);
    // Overwrites part, which until here held the overclaimed cascade's response.
    biquadSectionResponse (cascade.sections[0], grid, part);
    firstOrderBiquadResponse (first, cascade.sections[0], grid, mixed);
    for (std::size_t k = 0; k < mixed.size(); ++k)
        EXPECT_LT (std::abs (mixed[k] - firstOnly[k] * part[k]), 1e-12);
}

TEST (SectionResponse, IdentityAndDegenerateSections)
{
    const double rate = 44100.0;
    // Covers 0 Hz, a middle frequency, exactly half the rate and one beyond it.
    const auto grid = gridFor ({ 0.0, 1000.0, 22050.0, 30000.0 }, rate);
    // Starts with the wrong size and a stale value, so the evaluator must both resize and
    // overwrite it.
    ComplexResponse out { Complex (7.0, 7.0) };

    BiquadSection identity;
    biquadSectionResponse (identity, grid, out);
    ASSERT_EQ (out.size(), 4u);
    for (const auto& v : out)
        EXPECT_EQ (v, Complex (1.0, 0.0));

    // Pole and zero at p = 1: at 0 Hz the derivative ratio (−1)/(−1) = 1 instead of 0/0.
    BiquadSection cancelling;
    // The section is (1 − p)/(1 − p) with p = z⁻¹, which is 0/0 at 0 Hz.
    cancelling.b1 = -1.0;
    cancelling.a1 = 1.0;
    biquadSectionResponse (cancelling, grid, out);
    EXPECT_EQ (out[0], Complex (1.0, 0.0));
    for (const auto& v : out)
        EXPECT_TRUE (std::isfinite (v.real()) && std::isfinite (v.imag()));

    FirstOrderSection unit;
    firstOrderResponse (unit, grid, out);
    for (const auto& v : out)
        EXPECT_EQ (v, Complex (1.0, 0.0));

    // No sections give the empty product, 1 at each grid point, and not an empty output.
    BiquadCascade empty;
    empty.count = 0;
    cascadeResponse (empty, grid, out);
    for (const auto& v : out)
        EXPECT_EQ (v, Complex (1.0, 0.0));
    EXPECT_TRUE (empty.sections.empty());
    // A negative count must not become a huge index; the output still gets one value per grid
    // point.
    empty.count = -3;
    cascadeResponse (empty, grid, out);
    EXPECT_EQ (out.size(), 4u);

    // An empty grid gives empty outputs from every evaluator.
    const UnitCirclePoints none;
    // Refilled before each evaluator, since an output already emptied by the previous call would
    // prove nothing.
    out.assign (5, Complex (2.0, 0.0));
    biquadSectionResponse (identity, none, out);
    EXPECT_TRUE (out.empty());
    out.assign (5, Complex (2.0, 0.0));
    biquadSectionResponse (cancelling, none, out);
    EXPECT_TRUE (out.empty());
    out.assign (5, Complex (2.0, 0.0));
    firstOrderResponse (unit, none, out);
    EXPECT_TRUE (out.empty());
    out.assign (5, Complex (2.0, 0.0));
    thirdOrderResponse (ThirdOrderSection {}, none, out);
    EXPECT_TRUE (out.empty());
    out.assign (5, Complex (2.0, 0.0));
    cascadeResponse (empty, none, out);
    EXPECT_TRUE (out.empty());
    out.assign (5, Complex (2.0, 0.0));
    firstOrderBiquadResponse (unit, cancelling, none, out);
    EXPECT_TRUE (out.empty());
}

TEST (SectionResponse, GridConstructionAndRaising)
{
    UnitCirclePoints grid;
    initUnitCirclePoints (grid, 3);
    ASSERT_EQ (grid.points.size(), 3u);
    ASSERT_EQ (grid.omegas.size(), 3u);
    // New points are zero until they are computed.
    EXPECT_EQ (grid.points[1], Complex (0.0, 0.0));
    initUnitCirclePoints (grid, 0);
    EXPECT_TRUE (grid.points.empty() && grid.omegas.empty());

    const double rate = 48000.0;
    const auto base = gridFor ({ 0.0, 1000.0, 12000.0, 24000.0, 30000.0 }, rate);
    EXPECT_NEAR (base.points[2].real(), 0.0, 1e-15); // quarter of the rate: −j
    EXPECT_NEAR (base.points[2].imag(), -1.0, 1e-15);
    EXPECT_EQ (base.points[4], base.points[3]);      // clamped to half the rate
    // The angular frequency keeps the requested 30000 Hz although its point was clamped to 24000
    // Hz.
    EXPECT_DOUBLE_EQ (base.omegas[4], 2.0 * kPi * 30000.0);

    UnitCirclePoints same;
    raiseUnitCirclePoints (same, base, 1.0);
    for (std::size_t i = 0; i < base.points.size(); ++i)
    {
        EXPECT_LT (std::abs (same.points[i] - base.points[i]), 1e-15);
        EXPECT_EQ (same.omegas[i], base.omegas[i]);
    }

    UnitCirclePoints doubled;
    raiseUnitCirclePoints (doubled, base, 2.0);
    // Squaring −j gives −1: a quarter of the rate becomes half of the halved rate.
    EXPECT_LT (std::abs (doubled.points[2] - Complex (-1.0, 0.0)), 1e-15);
    EXPECT_DOUBLE_EQ (doubled.omegas[2], 2.0 * base.omegas[2]);

    // Physics: a filter running at half the rate, evaluated on the raised grid, matches the
    // same filter on a grid built directly at the lower rate.
    BiquadSection lowRate;
    // Designed for 24000 Hz. Squaring a point of the 48000 Hz grid doubles its angle: 5000 Hz
    // moves from 0.1042 to 0.2083 of a turn, which is 5000/24000.
    toBiquad (lowRate, butterworthPrototype (1)[0], 3000.0, rate / 2.0);
    const auto direct = gridFor ({ 0.0, 1000.0, 5000.0, 11000.0 }, rate / 2.0);
    const auto fine = gridFor ({ 0.0, 1000.0, 5000.0, 11000.0 }, rate);
    UnitCirclePoints raised;
    raiseUnitCirclePoints (raised, fine, 2.0);
    ComplexResponse a, b;
    biquadSectionResponse (lowRate, direct, a);
    biquadSectionResponse (lowRate, raised, b);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_LT (std::abs (a[i] - b[i]), 1e-12);

    // Rates and frequencies outside their range still give points on the unit circle.
    const double odd[] = { 0.0, 100.0, std::nan (""), -5.0 };
    for (double r : { 0.0, -44100.0, std::nan ("") })
    {
        computeUnitCirclePoints (grid, odd, 4, r);
        for (const auto& p : grid.points)
            EXPECT_NEAR (std::abs (p), 1.0, 1e-15);
    }
    // The grid still holds four points from the loop, so a null frequency list must clear it and
    // not just return.
    computeUnitCirclePoints (grid, nullptr, 4, rate);
    EXPECT_TRUE (grid.points.empty());
}

TEST (SectionResponse, TwoLaneRecordsGiveTheSingleLaneResponse)
{
    const double rate = 44100.0;
    const auto grid = gridFor ({ 20.0, 440.0, 5000.0, 20000.0 }, rate);
    BiquadSection single = peakingSection (800.0, 0.7, -6.0, rate);
    BiquadSection2 pair;
    pair.b0 = single.b0; pair.b1 = single.b1; pair.b2 = single.b2; pair.a1 = single.a1; pair.a2 = single.a2;
    // Unequal, non-zero lanes, so any use of the state would change the result.
    pair.x1 = Lanes2 (3.0, -1.0); // states are never read
    FirstOrderSection2 first2;
    first2.b0 = 0.3; first2.b1 = 0.3; first2.a1 = 0.4;
    FirstOrderSection first1;
    first1.b0 = 0.3; first1.b1 = 0.3; first1.a1 = 0.4;
    BiquadCascade2 cascade2;
    cascade2.count = 2;
    cascade2.sections = { pair, pair };
    BiquadCascade cascade1;
    cascade1.count = 2;
    cascade1.sections = { single, single };

    ComplexResponse a, b;
    biquadSectionResponse (single, grid, a);
    biquadSectionResponse (pair, grid, b);
    // Exact equality, sizes included: both layouts must go through the same arithmetic.
    EXPECT_EQ (a, b);
    cascadeResponse (cascade1, grid, a);
    cascadeResponse (cascade2, grid, b);
    EXPECT_EQ (a, b);
    firstOrderBiquadResponse (first1, single, grid, a);
    firstOrderBiquadResponse (first2, pair, grid, b);
    EXPECT_EQ (a, b);
}
} // namespace section_response_tests
