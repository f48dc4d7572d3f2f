// Response weighting and loudness: the grids and their references, the C-weighting against its
// standard values, the weighted level of flat responses, the K-weighting filters against their
// analog prototypes, and the section response at cancelling poles and zeros.
#include "dsp/design/Weighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vantrel::dsp;

namespace weighting_tests
{
namespace
{
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double toDb (double g) { return 20.0 * std::log10 (g); }

ResponseWeighting weighting (bool cWeighted, double lo, double hi)
{
    ResponseWeighting w;
    initResponseWeighting (w, cWeighted, lo, hi);
    return w;
}

// |K| in dB of the loudness filters at a frequency.
double kWeightingDb (double hz)
{
    const double x = hz / 192000.0;
    return toDb (std::abs (biquadResponseAt (kWeightingShelf(), x) * biquadResponseAt (kWeightingHighPass(), x)));
}
} // namespace

TEST (Weighting, GridsAndReferences)
{
    struct Case { bool cWeighted; double lo; double hi; double reference; };
    const Case cases[] = {
        { false, kPlainWeightingLowHz, kPlainWeightingHighHz, 2.8847 },
        { true, kCWeightingLowHz, kCWeightingHighHz, 2.3155 },
    };
    for (const auto& k : cases)
    {
        ResponseWeighting w;
        const double reference = initResponseWeighting (w, k.cWeighted, k.lo, k.hi);
        EXPECT_EQ (reference, w.reference);
        EXPECT_NEAR (reference, k.reference, 5e-5);
        ASSERT_EQ (w.pointCount, 60);
        ASSERT_EQ (w.frequencies.size(), 60u);
        ASSERT_EQ (w.weights.size(), 60u);
        EXPECT_NEAR (w.frequencies.front(), k.lo, 1e-12 * k.lo);
        EXPECT_NEAR (w.frequencies.back(), k.hi, 1e-12 * k.hi);
        for (std::size_t i = 1; i < 60; ++i)
            EXPECT_NEAR (w.frequencies[i] / w.frequencies[i - 1], std::pow (k.hi / k.lo, 1.0 / 59.0), 1e-12);
    }
    // The trapezoid rule sits slightly above the exact √(ln 4000).
    EXPECT_GT (weighting (false, 10.0, 40000.0).reference, std::sqrt (std::log (4000.0)));
}

TEST (Weighting, CWeightingFollowsTheStandard)
{
    // IEC 61672 C-weighting (dB) at the exact frequencies 10^(n/10) of its table; 0 at 1 kHz.
    struct Case { double hz; double db; double tolerance; };
    const Case cases[] = {
        { 1000.0, 0.0, 0.001 }, { 19.953, -6.2, 0.05 }, { 31.623, -3.0, 0.05 }, { 63.096, -0.8, 0.05 },
        { 3981.1, -0.8, 0.05 }, { 7943.3, -3.0, 0.05 }, { 15849.0, -8.5, 0.05 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (10.0 * std::log10 (cWeightingPower (k.hz)), k.db, k.tolerance) << k.hz << " Hz";
    EXPECT_NEAR (cWeightingPower (20.0), 0.239, 0.0005);

    const ResponseWeighting w = weighting (true, 20.0, 20480.0);
    EXPECT_NEAR (w.weights[0], 0.239 / 20.0, 0.0005 / 20.0);
    EXPECT_NEAR (w.weights[0], cWeightingPower (20.0) / 20.0, 1e-15);
}

TEST (Weighting, FlatResponseGivesItsMagnitude)
{
    for (bool cWeighted : { false, true })
    {
        const ResponseWeighting w = cWeighted ? weighting (true, 20.0, 20480.0) : weighting (false, 10.0, 40000.0);
        for (double g : { 0.0, 0.25, 1.0, 3.7, 1e6 })
            EXPECT_NEAR (weightedResponseLevel (w, std::vector<double> (60, g)), g, 1e-12 * std::max (1.0, g));
    }
}

// The plain grid weighs each octave alike: a response of 1 on the upper half of the octaves and 0
// below measures √(1/2) (to the trapezoid's half interval at the step).
TEST (Weighting, PlainGridWeighsOctavesAlike)
{
    const ResponseWeighting w = weighting (false, 10.0, 40000.0);
    std::vector<double> upperHalf (60, 0.0);
    for (std::size_t i = 30; i < 60; ++i)
        upperHalf[i] = 1.0;
    EXPECT_NEAR (weightedResponseLevel (w, upperHalf), std::sqrt (0.5), 0.01);
}

TEST (Weighting, ShortOrMissingInputsGiveZero)
{
    const ResponseWeighting w = weighting (false, 10.0, 40000.0);
    const double one = 1.0;
    EXPECT_EQ (weightedResponseLevel (w, &one, 1), 0.0);
    EXPECT_EQ (weightedResponseLevel (w, nullptr, 60), 0.0);
    EXPECT_EQ (weightedResponseLevel (w, std::vector<double> {}), 0.0);
    EXPECT_EQ (weightedResponseLevel (ResponseWeighting {}, std::vector<double> (60, 1.0)), 0.0);

    for (auto bounds : { std::pair<double, double> { 0.0, 100.0 }, { -5.0, 100.0 }, { 10.0, kInf }, { kNan, 10.0 } })
    {
        ResponseWeighting bad;
        EXPECT_EQ (initResponseWeighting (bad, true, bounds.first, bounds.second), 0.0);
        EXPECT_EQ (bad.pointCount, 0);
        EXPECT_EQ (weightedResponseLevel (bad, std::vector<double> (60, 1.0)), 0.0);
    }
}

// At 192 kHz the two sections are a +4 dB high shelf centred at 1504 Hz (+2 dB there) and a
// second-order high-pass at 38.03 Hz with Q = 0.5, i.e. two coincident real poles: 1/(1 + (f0/f)²).
TEST (Weighting, KWeightingFiltersMatchTheirAnalogPrototypes)
{
    auto highPassDb = [] (double hz) { return -20.0 * std::log10 (1.0 + (38.03 / hz) * (38.03 / hz)); };
    auto db = [] (const BiquadSection& s, double hz) { return toDb (std::abs (biquadResponseAt (s, hz / 192000.0))); };
    struct Case { double hz; double shelfDb; double highPassDb; };
    const Case cases[] = {
        { 5.0, 0.0, highPassDb (5.0) }, { 20.0, 0.0, highPassDb (20.0) }, { 38.03, 0.0, -6.02 },
        { 200.0, 0.0, highPassDb (200.0) }, { 1504.0, 2.0, 0.0 }, { 10000.0, 4.0, 0.0 }, { 20000.0, 4.0, 0.0 },
    };
    for (const auto& k : cases)
    {
        EXPECT_NEAR (db (kWeightingShelf(), k.hz), k.shelfDb, 0.01) << k.hz << " Hz";
        EXPECT_NEAR (db (kWeightingHighPass(), k.hz), k.highPassDb, 0.01) << k.hz << " Hz";
    }
    EXPECT_NEAR (std::abs (biquadResponseAt (kWeightingHighPass(), 0.0)), 0.0, 1e-12);
    EXPECT_NEAR (toDb (std::abs (biquadResponseAt (kWeightingShelf(), 0.5))), 4.0, 0.001);
}

TEST (Weighting, KWeightedLoudness)
{
    EXPECT_EQ (kWeightedLoudness (std::vector<FrequencyAmplitude> {}), 0.0);
    EXPECT_EQ (kWeightedLoudness ({ { 1000.0, 1.0 } }), 0.0);

    // A narrow flat band: √(∫ (a·|K|)²/f df) ≈ a·|K(f)|·√(ln(f2/f1)).
    const double f = 997.0;
    const double a = 0.3;
    const double narrow = kWeightedLoudness ({ { f, a }, { f * 1.0001, a } });
    EXPECT_NEAR (narrow, a * std::pow (10.0, kWeightingDb (f) / 20.0) * std::sqrt (std::log (1.0001)), 1e-4 * narrow);

    // Linear in the amplitude; the shelf lifts the treble octave over the same octave at 300 Hz.
    std::vector<FrequencyAmplitude> low, high;
    for (int i = 0; i <= 100; ++i)
    {
        low.push_back ({ 300.0 * std::pow (2.0, i / 100.0), 1.0 });
        high.push_back ({ 8000.0 * std::pow (2.0, i / 100.0), 1.0 });
    }
    std::vector<FrequencyAmplitude> louder = low;
    for (auto& p : louder)
        p.second *= 4.0;
    EXPECT_NEAR (kWeightedLoudness (louder), 4.0 * kWeightedLoudness (low), 1e-12);
    EXPECT_NEAR (toDb (kWeightedLoudness (high) / kWeightedLoudness (low)), 4.0 - kWeightingDb (420.0), 0.1);

    // Points without a usable frequency count as nothing; the result stays finite.
    const double withBad = kWeightedLoudness ({ { 0.0, 1.0 }, { -10.0, 1.0 }, { kNan, 1.0 }, { 1000.0, kNan }, { 2000.0, 1.0 } });
    EXPECT_TRUE (std::isfinite (withBad));
    EXPECT_TRUE (std::isfinite (kWeightedLoudness ({ { 2000.0, 1.0 }, { 1000.0, 1.0 } })));
}

TEST (Weighting, SectionResponseAtCancellingPolesAndZeros)
{
    struct Case { double b0, b1, b2, a1, a2; };
    const Case cancelling[] = {
        { 1.0, 0.0, 0.0, 0.0, 0.0 },      // identity
        { 1.0, -1.0, 0.0, 1.0, 0.0 },     // (1 − z)/(1 − z): vanishes at DC
        { 1.0, 1.0, 0.0, -1.0, 0.0 },     // (1 + z)/(1 + z): vanishes at Nyquist
        { 1.0, -2.0, 1.0, 2.0, -1.0 },    // (1 − z)²/(1 − z)²: double at DC
        { 1.0, -0.6, 0.4, 0.6, -0.4 },    // equal, no zero on the circle
    };
    for (const auto& c : cancelling)
        for (double x : { 0.0, 1e-12, 0.1, 0.25, 0.4999, 0.5, -0.2, 1.5 })
        {
            const std::complex<double> h = biquadResponseAt (c.b0, c.b1, c.b2, c.a1, c.a2, x);
            EXPECT_NEAR (h.real(), 1.0, 1e-6) << c.b1 << " at " << x;
            EXPECT_NEAR (h.imag(), 0.0, 1e-6) << c.b1 << " at " << x;
        }

    // A record's coefficients are read, its states ignored; a0 is never read.
    BiquadSection2 s;
    s.x1 = Lanes2 (kNan, kNan);
    s.a0 = 7.0;
    EXPECT_EQ (biquadResponseAt (s, 0.3), std::complex<double> (1.0, 0.0));

    // A non-finite frequency evaluates at z = 0 (the sine and cosine taken as 0): b0/1.
    EXPECT_EQ (biquadResponseAt (2.0, 1.0, 1.0, 0.5, 0.5, kInf), std::complex<double> (2.0, 0.0));
}
} // namespace weighting_tests
