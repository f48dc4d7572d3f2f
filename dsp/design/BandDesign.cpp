// Closed-form band sections and the band design rule shared by the single-lane and two-lane cores.
#include "dsp/design/BandDesign.h"

#include "dsp/design/BandResponse.h"
#include "dsp/design/EqResponse.h"
#include "dsp/design/StateHandover.h"
#include "dsp/design/QCompensation.h"

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kPiSquared = 9.869604401089358;

// Below this distance from 1 the shelf's (√g − 1)/(g − 1) loses its digits to cancellation; the
// equal form 1/(√g + 1) is used there (the two agree to rounding elsewhere).
constexpr double kShelfRatioCancellation = 1.0e-6;

// The shelves stay stable up to the half rate (the prewarping constant only reaches 0 there).
constexpr double kMaxShelfFrequency = 0.5;

double designFrequency (double x, double upper) noexcept
{
    if (! (x >= kMinDesignFrequency)) // NaN too
        return kMinDesignFrequency;
    return std::min (x, upper);
}

double designQ (double Q) noexcept
{
    return Q >= kMinDesignQ ? Q : kMinDesignQ; // NaN too
}

bool isBandShape (std::int32_t shape) noexcept
{
    return shape == shapeLowShelf || shape == shapeBell || shape == shapeHighShelf;
}

struct ShelfTerms
{
    double k, D, r;
};

ShelfTerms shelfTerms (bool high, double x, double Q, double g) noexcept
{
    const double c = 1.0 / std::tan (kPi * x);
    const double sg = std::sqrt (g);
    const double q4 = std::sqrt (sg);
    double r = 0.5;
    if (std::fabs (g - 1.0) < kShelfRatioCancellation)
        r = 1.0 / (sg + 1.0);
    else
        r = (sg - 1.0) / (g - 1.0);
    const double k = high ? c / q4 : c * q4;
    return { k, k + Q * (k * k + 1.0), r };
}
} // namespace

BiquadCoefficients peakingDifference (double x, double Q, double G) noexcept
{
    x = designFrequency (x, kMaxDetectorFrequency);
    Q = designQ (Q);
    G = guardedDesignGain (G);

    const double w = 2.0 * kPi * x;
    const double w2 = w * w;
    const double sqrtGQ = std::sqrt (G) * Q;
    const double B = sqrtGQ * sqrtGQ;
    const double F = kPiSquared - w2;
    const double G2 = G * G;
    const double G2m1 = G2 - 1.0;

    // A: squared Nyquist gain of the analog bell at s = jπ.
    const double A = (G2 * kPiSquared * w2 + B * F * F) / (kPiSquared * w2 + B * F * F);
    const double g1 = std::sqrt (A);
    const double h = std::sqrt ((G2 - A) / G2m1);
    const double alpha = std::sqrt (2.0 * h + ((7.0 * A + 1.0) * B / 4.0 + (1.0 - 2.0 * B) * G2 - A) / (G2m1 * B));
    const double lambda = std::sqrt (2.0 * g1 * h + (2.0 * A * B + G2 * G2 - ((A + 7.0) * B / 4.0 + A) * G2) / (G2m1 * B));
    const double c = 1.0 / std::tan (w / 2.0);
    const double m = g1 - 1.0;
    const double D = (G - 1.0) * ((alpha + c) * c + h);

    BiquadCoefficients s;
    s.b0 = (lambda + m * c - alpha) * c / D;
    s.b1 = -2.0 * c * c * m / D;
    s.b2 = (m * c + alpha - lambda) * c / D;
    s.a1 = -2.0 * (G - 1.0) * (h - c * c) / D;
    s.a2 = -(G - 1.0) * ((c - alpha) * c + h) / D;
    return s;
}

BiquadCoefficients highShelfDifference (double x, double Q, double g) noexcept
{
    x = designFrequency (x, kMaxShelfFrequency);
    Q = designQ (Q);
    const auto [k, D, r] = shelfTerms (true, x, Q, g);
    BiquadCoefficients s;
    s.b0 = (Q * k + r) * k / D;
    s.b1 = -2.0 * Q * k * k / D;
    s.b2 = (Q * k - r) * k / D;
    s.a1 = -2.0 * Q * (1.0 - k * k) / D;
    s.a2 = -(Q * (k * k + 1.0) - k) / D;
    return s;
}

BiquadCoefficients lowShelfDifference (double x, double Q, double g) noexcept
{
    x = designFrequency (x, kMaxShelfFrequency);
    Q = designQ (Q);
    const auto [k, D, r] = shelfTerms (false, x, Q, g);
    BiquadCoefficients s;
    s.b0 = (Q + r * k) / D;
    s.b1 = 2.0 * Q / D;
    s.b2 = (Q - r * k) / D;
    s.a1 = -2.0 * Q * (1.0 - k * k) / D;
    s.a2 = -(Q * (k * k + 1.0) - k) / D;
    return s;
}

BiquadCoefficients shapeDifference (std::int32_t shape, double x, double Q, double g) noexcept
{
    switch (shape)
    {
        case shapeLowShelf: return lowShelfDifference (x, Q, g);
        case shapeBell: return peakingDifference (x, Q, g);
        case shapeHighShelf: return highShelfDifference (x, Q, g);
        default: return {};
    }
}

BiquadCoefficients complementDifference (const BiquadCoefficients& n) noexcept
{
    BiquadCoefficients c;
    c.b0 = 1.0 - n.b0;
    c.b1 = -(n.b1 + n.a1);
    c.b2 = -(n.b2 + n.a2);
    c.a1 = n.a1;
    c.a2 = n.a2;
    return c;
}

double foldedBandGain (double G) noexcept
{
    double folded = kMinDesignGain; // 0 dB and NaN
    if (G > 1.0)
        folded = G;
    else if (G < 1.0 && G > 0.0)
        folded = 1.0 / G;
    return (folded >= kMinDesignGain && std::isfinite (folded)) ? folded : kMinDesignGain;
}

double guardedDesignGain (double g) noexcept
{
    if (! (g > 0.0) || ! std::isfinite (g))
        return kMinDesignGain;
    if (g >= 1.0 && g < kMinDesignGain)
        return kMinDesignGain;
    if (g < 1.0 && g > 1.0 / kMinDesignGain)
        return 1.0 / kMinDesignGain;
    return g;
}

template <typename T>
void designBandFilter (CoreT<T>& core, std::int32_t band, std::int32_t shape, bool scUnlinked, bool skipDetector,
                       double x, double Q, double G, double xsc, double Qsc, double thr)
{
    if (band < 0 || band >= kBandCount)
        return;
    const auto b = static_cast<std::size_t> (band);

    core.bandGains[b] = G;

    const double Gf = foldedBandGain (G);
    // A threshold comes from decibels, so it is positive; anything else is taken as −100 dB.
    if (! (thr > 0.0))
        thr = 1.0e-5;
    // The Surgical detector's gain 1/(2·thr) reaches 1 at a threshold of about −6.02 dB.
    const double E = core.surgical ? guardedDesignGain (1.0 / (2.0 * thr))
                                   : (scUnlinked ? kMinDesignGain : Gf);
    const double xc = designFrequency (x, kMaxBandFrequency);

    BiquadCoefficients sectionA, sectionB;
    std::int32_t code = qCompNone;
    if (isBandShape (shape))
    {
        if (core.surgical)
        {
            sectionA = shapeDifference (shape, xc, Q, kSurgicalReferenceGainA);
            sectionB = shapeDifference (shape, xc, Q, kSurgicalReferenceGainB);
            code = shape == shapeBell ? qCompBell : qCompShelf;
        }
        else
        {
            sectionA = shapeDifference (shape, xc, Q, Gf);
        }
    }

    auto& set = core.staticSet;
    setCoefficients (set.sectionsA[b], sectionA);
    setCoefficients (set.sectionsB[b], sectionB);
    set.qCompCodes[b] = code;
    set.sectionQs[b] = Q;
    set.cachedSectionGains[b] = T {};

    // A new shape is a different filter: its old states would ring. Frequency, Q and gain moves keep
    // them, handed over to the coefficients the section runs with next (in Surgical mode the blend
    // at the band's smoothed gain).
    // A band below the wide gain runs in its cut's loop, which the hand-over must include.
    const double g = core.gainSmoothers[b].y1, w = core.gainSmoothers[kWideBand].y1;
    const double loopFactor = set.active[b] && g > 0.0 && g < w ? w / g - 1.0 : 0.0;
    // The dynamic banks' cascade runs the band on states of its own, in a loop of its own with the
    // same factor: they are handed over alike (kept as they were, a corner's jump next to 0 Hz rang
    // out as a ramp that restarted the chain).
    BiquadSectionT<T> cascade = set.sectionsA[b];
    const auto& own = set.cascadeStates[b];
    cascade.x1 = own.x1, cascade.x2 = own.x2, cascade.y1 = own.y1, cascade.y2 = own.y2;
    for (auto* s : { &set.sectionsA[b], &cascade })
    {
        if (core.bandShapes[b] != shape)
            clearStates (*s);
        else if (core.surgical)
        {
            // The static structure runs the blend at the band's gain, the two-lane dynamic bank the
            // band's own design: the states must suit both.
            settleInheritedStates (*s, loopFactor);
            settleInheritedStates (*s, surgicalBandSection (set, band, g), loopFactor);
        }
        else
            settleInheritedStates (*s, loopFactor);
    }
    set.cascadeStates[b] = { cascade.x1, cascade.x2, cascade.y1, cascade.y2, own.factor };

    if (! skipDetector)
    {
        const std::int32_t detectorShape = scUnlinked ? static_cast<std::int32_t> (shapeBell) : shape;
        const double detectorX = scUnlinked ? designFrequency (xsc, kMaxDetectorFrequency) : xc;
        const double detectorQ = scUnlinked ? Qsc : Q;

        BiquadCoefficients d1, d2;
        switch (detectorShape)
        {
            case shapeLowShelf:
                d1 = lowShelfDifference (detectorX, detectorQ, E);
                d2 = highShelfDifference (detectorX, detectorQ, E);
                break;
            case shapeBell:
                d1 = peakingDifference (detectorX, detectorQ, E);
                d2 = complementDifference (d1);
                break;
            case shapeHighShelf:
                d1 = highShelfDifference (detectorX, detectorQ, E);
                d2 = lowShelfDifference (detectorX, detectorQ, E);
                break;
            default:
                break;
        }

        auto& bank = core.bank;
        setCoefficients (bank.detectorSections[b], d1);
        setCoefficients (bank.detectorComplements[b], d2);
        bank.detectorLevelNorms[b] = detectorLevelNormFor (bandResponseLevel (bank, static_cast<std::uint32_t> (band)));
        bank.detectorLevelNorms[kWideBand] = detectorLevelNormFor (bandResponseLevel (bank, static_cast<std::uint32_t> (kWideBand)));
        setCoefficients (bank.dynamicSet.sectionsA[b], d1);
        setCoefficients (bank.thirdSet.sectionsA[b], d1);
        bank.invThresholds[b] = 1.0 / thr;
        bank.thresholds[b] = thr;
    }

    core.bandShapes[b] = shape;
    computeAutoGain (core);
}

template void designBandFilter<double> (ChannelCore&, std::int32_t, std::int32_t, bool, bool,
                                        double, double, double, double, double, double);
template void designBandFilter<Lanes2> (StereoCore&, std::int32_t, std::int32_t, bool, bool,
                                        double, double, double, double, double, double);

} // namespace vantrel::dsp
