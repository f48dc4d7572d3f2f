// The band level detector.
#include "dsp/engine/LevelDetector.h"

#include "dsp/design/GainCurves.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/base/Lanes4.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace vantrel::dsp
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The release shortens toward 1 ms while the fast power stands 10 dB (a power ratio of 10) or
// more above its 20 ms average, fully from 13 dB (a further 10 power units) on.
constexpr double kDynamicReleaseSpan = 10.0;

template <typename T>
constexpr double dynamicReleaseThreshold() noexcept
{
    // The two-lane chain keeps the power ratio as exp(k·10)², one ulp above 10.
    return laneCount<T> == 1 ? 10.0 : kReleaseSpeedUp;
}

// Sliding maximum of the last L squared samples: the ring holds them, and windowMaxima the
// maximum of each run of 8 slots, so one sample costs one 8-slot maximum and one pass over the runs.
template <typename T>
T pushWindowMaximum (BandDetectorT<T>& d, T value) noexcept
{
    const std::uint32_t length = d.windowLength;
    if (length == 0 || d.windowBuffer.empty() || d.windowMaxima.empty() || d.windowBlockCount == 0)
        return T {};

    T* ring = d.windowBuffer.data();
    const std::uint32_t j = d.windowIndex < length ? d.windowIndex : 0;
    ring[j] = value;
    d.windowIndex = j + 1 == length ? 0 : j + 1;

    const std::uint32_t run = j / 8;
    const T* slots = ring + 8 * run;
    T m = slots[0];
    for (int k = 1; k < 8; ++k)
        m = laneMax (m, slots[k]);
    T* maxima = d.windowMaxima.data();
    maxima[run] = m;

    T best = maxima[0];
    for (std::uint32_t b = 1; b < d.windowBlockCount; ++b)
        best = laneMax (best, maxima[b]);
    return best;
}

// Redesign of the gain smoother for a normalised cutoff c. A cutoff that is not positive (rates
// not set yet) holds the gain instead of dividing by zero.
template <typename T>
void designFollower (BandDetectorT<T>& d, double c) noexcept
{
    auto& f = d.followerA;
    if (c >= 0.5)
    {
        f.b0 = 1.0;
        f.b1 = 0.0;
        f.a1 = 0.0;
    }
    else if (c > 0.0)
    {
        const double v = 1.0 / (kPi * c);
        f.b0 = f.b1 = 1.0 / (1.0 + v);
        f.a1 = (v - 1.0) / (v + 1.0);
    }
    else
    {
        f.b0 = f.b1 = 0.0;
        f.a1 = 1.0;
    }
    d.followerLevel = c;
}

// The lane-wise weights of the follower and the smoother (the single and two-lane forms apply
// the scalar weight to each lane).
template <typename T>
inline T excessOfQuotient (T x, T reference, double span) noexcept
{
    return mapLanes (x, reference, [span] (double a, double b) { return quotientExcessWeight (a, b, span); });
}

template <typename T>
inline T excessOfQuotient (T x, T reference, double offset, double span) noexcept
{
    return mapLanes (x, reference, [offset, span] (double a, double b) { return quotientExcessWeight (a, b, offset, span); });
}

// The gain smoother's weight (the gain's excess over its last output, or the reverse).
template <typename T>
inline T gainExcess (T x, T reference) noexcept
{
    return excessOfQuotient (x, reference, kDetectorExcessSpan);
}

// One number per detector: a double for the single and two-lane detectors.
template <typename T>
struct DetectorScalar
{
    using type = double;
};

// Whether a sample takes the pure attack of a falling gain (the fixed attack one-pole).
inline bool attackOnlyWhere (bool rising, double w) noexcept { return ! rising && w == 1.0; }

// The gain smoother for cutoff c, redesigned only when c moved; a pure attack keeps the cache.
template <typename T>
inline void refreshFollower (BandDetectorT<T>& d, double c, bool) noexcept
{
    if (c != d.followerLevel)
        designFollower (d, c);
}

// Detectors run together when one loop serves both: the ratio curve, the same style (rising or
// falling) and the same release type.
template <typename T>
bool pairsInOneVector (const BandDetectorT<T>& a, const BandDetectorT<T>& b) noexcept
{
    return a.direction == 0 && b.direction == 0 && detectorGainRises (a) == detectorGainRises (b)
           && (a.releaseType == 1) == (b.releaseType == 1);
}

// What a detector's lanes decide together (the smoothing cutoff): their mean.
template <typename T, typename L>
inline auto jointDecision (const BandDetectorT<T>&, L x) noexcept
{
    return laneMean (x);
}

#if defined(VANTREL_HAS_LANES4)
//==============================================================================
// Two detectors side by side in the wide lanes. Every operation is the one the two-lane body
// runs on each lane, branches become selections of both results, so the gains agree to the bit.

template <>
struct DetectorScalar<Lanes4>
{
    using type = Lanes4;
};

struct SectionLanes4
{
    Lanes4 b0, b1, a1, x1, y1;
};

// The part of two detectors the per-sample body reads and writes; numbers of one detector stand
// in both lanes of its pair.
struct DetectorPair4
{
    SectionLanes4 fastSection, followerA, attack;
    Lanes4 fastExtra, followerLevel, releaseRate, attackRate, fastRate, gainState;
    // Every lane's rates lie where each cutoff blended from them does too (see ratesInRange).
    bool ratesInRange = false;
};

// Whether every lane's rates lie from 1e-9 to 0.49. The cutoff blends the release (itself a blend
// of two of them) with the attack rate by weights from 0 to 1 (never NaN: the weights select 0
// for a NaN quotient); rounding then keeps it above 0 and below 0.5, so the smoother's redesign
// need not test that a sample at a time.
VANTREL_LANES4_OP bool ratesInRange (const DetectorPair4& d) noexcept
{
    const auto inRange = [] (Lanes4 r) __attribute__ ((target ("avx2"))) { return (r >= broadcast4 (1.0e-9)) & (r <= broadcast4 (0.49)); };
    return allOf (inRange (d.releaseRate) & inRange (d.attackRate) & inRange (d.fastRate));
}

// Four single-lane detectors, one a lane: each lane decides alone.
struct DetectorQuad4 : DetectorPair4
{
};

VANTREL_LANES4_OP Lanes4 jointDecision (const DetectorPair4&, Lanes4 x) noexcept { return laneMean (x); }
VANTREL_LANES4_OP Lanes4 jointDecision (const DetectorQuad4&, Lanes4 x) noexcept { return x; }

// One number of each of four records, a lane each.
template <typename R, typename F>
VANTREL_LANES4_OP Lanes4 lanesOf (const R* const (&r)[4], F&& field) noexcept
{
    return { _mm256_setr_pd (field (*r[0]), field (*r[1]), field (*r[2]), field (*r[3])) };
}


// The ratio curves of both detectors, each number in both lanes of its pair.
struct RatioCurves4
{
    Lanes4 factor, knee, kneeA, kneeB, breakPoint, breakValue, breakSlope, softStart, softEnd, limitGain, softCoeff;
    Lanes4 coefficients[kPolynomialDegree + 1];
    LaneMask4 fixed;
    bool anyFixed = false, allFixed = false;
};

VANTREL_LANES4_OP LaneMask4 attackOnlyWhere (bool rising, Lanes4 w) noexcept
{
    return rising ? LaneMask4 { _mm256_setzero_pd() } : w == 1.0;
}

// smoothStep, excessWeight and quotientExcessWeight in their order of operations. The scalar
// weights' shortcuts give the quotient's value to the bit, so the quotient alone serves here.
VANTREL_LANES4_OP Lanes4 smoothStep4 (Lanes4 u) noexcept
{
    const Lanes4 u2 = u * u;
    return u2 * u2 * (35.0 - 84.0 * u + 70.0 * u2 - 20.0 * u2 * u);
}

VANTREL_LANES4_OP Lanes4 excessWeight4 (Lanes4 t, double span) noexcept
{
    const Lanes4 blend = select (t > span, broadcast4 (1.0), smoothStep4 (t / span));
    return select (t > 0.0, blend, broadcast4 (0.0));
}

// Where every lane lies clear of the blend (the scalar weights' shortcuts, with their margins),
// the weights are 0 or 1 without a division; else the quotient's weight.
VANTREL_LANES4_OP Lanes4 excessOfQuotient (Lanes4 x, Lanes4 reference, double offset, double span) noexcept
{
    const LaneMask4 usable = reference >= kQuotientShortcutFloor;
    const LaneMask4 below = x <= reference * (offset == 1.0 ? 1.0 : offset * (1.0 - 1.0e-9));
    const LaneMask4 above = x >= reference * ((offset + span) * (1.0 + 1.0e-6));
    if (allOf (usable & (below | above)))
        return select (andNot (above, below), broadcast4 (1.0), broadcast4 (0.0));
    return excessWeight4 (x / reference - offset, span);
}

VANTREL_LANES4_OP Lanes4 excessOfQuotient (Lanes4 x, Lanes4 reference, double span) noexcept
{
    return excessOfQuotient (x, reference, 1.0, span);
}

// The gain moves most samples while the level does, so the quotient goes without the shortcuts'
// test (which give its value to the bit).
VANTREL_LANES4_OP Lanes4 gainExcess (Lanes4 x, Lanes4 reference) noexcept
{
    return excessWeight4 (x / reference - 1.0, kDetectorExcessSpan);
}

// designFollower where c moved in a lane that does not take the pure attack.
VANTREL_LANES4_OP void refreshFollower (DetectorPair4& d, Lanes4 c, LaneMask4 attackOnly) noexcept
{
    const LaneMask4 moved = andNot (c != d.followerLevel, attackOnly);
    if (! anyOf (moved))
        return;
    const Lanes4 v = 1.0 / (kPi * c);
    const Lanes4 b = 1.0 / (1.0 + v);
    const Lanes4 a = (v - 1.0) / (v + 1.0);
    auto& s = d.followerA;
    // The common case: every lane's cutoff lies between 0 and half the rate.
    if (d.ratesInRange || allOf ((c > 0.0) & (c < 0.5)))
    {
        if (allOf (moved))
        {
            s.b0 = s.b1 = b;
            s.a1 = a;
            d.followerLevel = c;
            return;
        }
        s.b0 = select (moved, b, s.b0);
        s.b1 = select (moved, b, s.b1);
        s.a1 = select (moved, a, s.a1);
        d.followerLevel = select (moved, c, d.followerLevel);
        return;
    }
    const LaneMask4 full = c >= 0.5;
    const LaneMask4 positive = andNot (c > 0.0, full);
    const Lanes4 zero = broadcast4 (0.0), one = broadcast4 (1.0);
    s.b0 = select (moved, select (full, one, select (positive, b, zero)), s.b0);
    s.b1 = select (moved, select (full, zero, select (positive, b, zero)), s.b1);
    s.a1 = select (moved, select (full, zero, select (positive, a, one)), s.a1);
    d.followerLevel = select (moved, c, d.followerLevel);
}

// evalRatioCurve for both detectors: every piece, then the one each lane's level selects.
// anyCurved: some lane's curve is not fixed (! allFixed); anyFixed: some lane's is.
template <bool anyCurved, bool anyFixed>
VANTREL_LANES4_OP Lanes4 ratioGain4 (const RatioCurves4& c, Lanes4 level) noexcept
{
    const Lanes4 a = level * c.factor;
    const Lanes4 one = broadcast4 (1.0);
    Lanes4 gain = c.limitGain;
    if constexpr (anyCurved)
    {
        // The polynomial only where a lane's level lies below the tangent's break, the knee only
        // where one lies in it (seldom: near the threshold).
        Lanes4 middle = c.breakValue + c.breakSlope * (a - c.breakPoint);
        const LaneMask4 belowBreak = a < c.breakPoint;
        if (anyOf (belowBreak))
        {
            Lanes4 poly = c.coefficients[kPolynomialDegree];
            for (int k = kPolynomialDegree - 1; k >= 0; --k)
                poly = poly * a + c.coefficients[k];
            middle = select (belowBreak, poly, middle);
        }
        middle = middle / a;
        const Lanes4 d = a - c.softEnd;
        const Lanes4 d3 = d * d * d;
        const Lanes4 soft = c.limitGain + c.softCoeff * d3 * d3;
        gain = select (a < c.softStart, middle, select (a < c.softEnd, soft, c.limitGain));
        const LaneMask4 inKnee = a < c.knee;
        if (anyOf (inKnee))
            gain = select (inKnee, 1.0 + (c.kneeA + c.kneeB * a) * a * a, gain);
    }
    if constexpr (anyFixed)
    {
        const Lanes4 t = a - c.softStart;
        const Lanes4 knee = 1.0 + (c.kneeA + c.kneeB * t) * t * t * t / a;
        const Lanes4 fixedGain = select (a < c.softStart, one, select (a < c.softEnd, knee, 1.0 / a));
        gain = select (c.fixed, fixedGain, gain);
    }
    // No level (or no number) leaves the signal alone.
    return select (a > 0.0, gain, one);
}

// Calls run with the target gain of the curves, whose fixed and curved lanes are known for the
// block, so the per-sample gain does not test them.
template <typename Run>
VANTREL_LANES4_OP void withRatioGain4 (const RatioCurves4& c, Run&& run) noexcept
{
    if (c.allFixed)
        run ([&c] (Lanes4 lv) __attribute__ ((target ("avx2"))) { return ratioGain4<false, true> (c, lv); });
    else if (c.anyFixed)
        run ([&c] (Lanes4 lv) __attribute__ ((target ("avx2"))) { return ratioGain4<true, true> (c, lv); });
    else
        run ([&c] (Lanes4 lv) __attribute__ ((target ("avx2"))) { return ratioGain4<true, false> (c, lv); });
}

// The ratio curves of four lanes (a curve may stand in several) with their level factors.
VANTREL_LANES4_OP RatioCurves4 ratioCurves (const RatioCurve* const (&x)[4], const double (&factors)[4]) noexcept
{
    RatioCurves4 c;
    c.factor = { _mm256_setr_pd (factors[0], factors[1], factors[2], factors[3]) };
    c.knee = lanesOf (x, [] (const RatioCurve& r) { return r.knee; });
    c.kneeA = lanesOf (x, [] (const RatioCurve& r) { return r.kneeA; });
    c.kneeB = lanesOf (x, [] (const RatioCurve& r) { return r.kneeB; });
    c.breakPoint = lanesOf (x, [] (const RatioCurve& r) { return RatioTable[r.row][kBreakpointColumn]; });
    c.breakValue = lanesOf (x, [] (const RatioCurve& r) { return r.breakValue; });
    c.breakSlope = lanesOf (x, [] (const RatioCurve& r) { return r.breakSlope; });
    c.softStart = lanesOf (x, [] (const RatioCurve& r) { return r.softStart; });
    c.softEnd = lanesOf (x, [] (const RatioCurve& r) { return r.softEnd; });
    c.limitGain = lanesOf (x, [] (const RatioCurve& r) { return r.limitGain; });
    c.softCoeff = lanesOf (x, [] (const RatioCurve& r) { return r.softCoeff; });
    for (int k = 0; k <= kPolynomialDegree; ++k)
        c.coefficients[k] = lanesOf (x, [k] (const RatioCurve& r) { return RatioTable[r.row][kFirstCoefficientColumn + k]; });
    c.fixed = lanesOf (x, [] (const RatioCurve& r) { return r.fixed ? 1.0 : 0.0; }) == 1.0;
    c.anyFixed = x[0]->fixed || x[1]->fixed || x[2]->fixed || x[3]->fixed;
    c.allFixed = x[0]->fixed && x[1]->fixed && x[2]->fixed && x[3]->fixed;
    return c;
}

VANTREL_LANES4_OP RatioCurves4 ratioCurves (const RatioCurve& x, const RatioCurve& y, const double (&factors)[2]) noexcept
{
    RatioCurves4 c;
    c.factor = pairOf (factors[0], factors[1]);
    c.knee = pairOf (x.knee, y.knee);
    c.kneeA = pairOf (x.kneeA, y.kneeA);
    c.kneeB = pairOf (x.kneeB, y.kneeB);
    c.breakPoint = pairOf (RatioTable[x.row][kBreakpointColumn], RatioTable[y.row][kBreakpointColumn]);
    c.breakValue = pairOf (x.breakValue, y.breakValue);
    c.breakSlope = pairOf (x.breakSlope, y.breakSlope);
    c.softStart = pairOf (x.softStart, y.softStart);
    c.softEnd = pairOf (x.softEnd, y.softEnd);
    c.limitGain = pairOf (x.limitGain, y.limitGain);
    c.softCoeff = pairOf (x.softCoeff, y.softCoeff);
    for (int k = 0; k <= kPolynomialDegree; ++k)
        c.coefficients[k] = pairOf (RatioTable[x.row][kFirstCoefficientColumn + k], RatioTable[y.row][kFirstCoefficientColumn + k]);
    c.fixed = pairOf (x.fixed ? 1.0 : 0.0, y.fixed ? 1.0 : 0.0) == 1.0;
    c.anyFixed = x.fixed || y.fixed;
    c.allFixed = x.fixed && y.fixed;
    return c;
}

VANTREL_LANES4_OP SectionLanes4 sectionPair (const FirstOrderSection2& x, const FirstOrderSection2& y) noexcept
{
    return { pairOf (x.b0, y.b0), pairOf (x.b1, y.b1), pairOf (x.a1, y.a1), pairOf (x.x1, y.x1), pairOf (x.y1, y.y1) };
}

// A pair's levels or gains, stored straight into each detector's block.
struct PairBlocks
{
    Lanes2* first;
    Lanes2* second;
};

VANTREL_LANES4_OP void putSample (PairBlocks blocks, std::int32_t i, Lanes4 value) noexcept
{
    storePairs (value, blocks.first[i], blocks.second[i]);
}

// The power filters' states of two to four detectors that share their coefficients (they are
// designed from the rate alone) and do not look ahead, each detector in its lanes.
struct PowerStates4
{
    Lanes4 x1, x2, x3, y1, y2, y3, slowX1, slowY1;
};

template <typename T>
bool sharesPowerFilters (const BandDetectorT<T>& a, const BandDetectorT<T>& b) noexcept
{
    const auto& x = a.smoothingLowPass;
    const auto& y = b.smoothingLowPass;
    return ! a.lookahead && ! b.lookahead && x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.b3 == y.b3
           && x.a0 == y.a0 && x.a1 == y.a1 && x.a2 == y.a2 && x.a3 == y.a3 && a.slowSection.b0 == b.slowSection.b0
           && a.slowSection.b1 == b.slowSection.b1 && a.slowSection.a1 == b.slowSection.a1;
}

// sharesPowerFilters for two two-lane detectors (or one alone), the low-pass's numbers four at a time.
VANTREL_LANES4_OP bool sharesPowerFiltersWide (const BandDetector2& a, const BandDetector2& b) noexcept
{
    if (&a == &b)
        return ! a.lookahead;
    const auto& x = a.smoothingLowPass;
    const auto& y = b.smoothingLowPass;
    static_assert (offsetof (ThirdOrderSection2, b3) == offsetof (ThirdOrderSection2, b0) + 3 * sizeof (double)
                   && offsetof (ThirdOrderSection2, a3) == offsetof (ThirdOrderSection2, a0) + 3 * sizeof (double));
    const auto four = [] (const double* v) __attribute__ ((target ("avx2"))) { return Lanes4 { _mm256_loadu_pd (v) }; };
    return ! a.lookahead && ! b.lookahead && allOf ((four (&x.b0) == four (&y.b0)) & (four (&x.a0) == four (&y.a0)))
           && a.slowSection.b0 == b.slowSection.b0 && a.slowSection.b1 == b.slowSection.b1
           && a.slowSection.a1 == b.slowSection.a1;
}

// detectorPower for detectors that share their power filters (c holds the coefficients), in one
// pass over the block with the states in registers: input (i) squared, the Bessel low-pass into p
// and, with the dynamic release, the slow section into r, each step as runThirdOrder and
// runFirstOrder take it.
template <bool dynamicRelease, typename T, typename Input>
VANTREL_LANES4_OP void sharedPower (const BandDetectorT<T>& c, PowerStates4& s, Input&& input, Lanes4* p, Lanes4* r,
                                    std::int32_t n) noexcept
{
    const auto& f = c.smoothingLowPass;
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, b3 = f.b3, a1 = f.a1, a2 = f.a2, a3 = f.a3;
    const double c0 = c.slowSection.b0, c1 = c.slowSection.b1, c2 = c.slowSection.a1;
    Lanes4 x1 = s.x1, x2 = s.x2, x3 = s.x3, y1 = s.y1, y2 = s.y2, y3 = s.y3, u1 = s.slowX1, v1 = s.slowY1;
    // Sample i from the last three inputs and outputs (newest first); the block runs three
    // samples a turn, so that the states move by renaming rather than by copies.
    auto step = [&] (std::int32_t i, Lanes4 xa, Lanes4 xb, Lanes4 xc, Lanes4 ya, Lanes4 yb, Lanes4 yc, Lanes4& x)
                    __attribute__ ((target ("avx2")))
    {
        const Lanes4 in = input (i);
        x = in * in;
        const Lanes4 y = b0 * x + b1 * xa + b2 * xb + b3 * xc + a1 * ya + a2 * yb + a3 * yc;
        p[i] = y;
        if constexpr (dynamicRelease)
        {
            const Lanes4 z = c0 * y + c1 * u1 + c2 * v1;
            u1 = y;
            v1 = z;
            r[i] = z;
        }
        return y;
    };
    std::int32_t i = 0;
    for (; i + 3 <= n; i += 3)
    {
        Lanes4 xa, xb, xc;
        const Lanes4 ya = step (i, x1, x2, x3, y1, y2, y3, xa);
        const Lanes4 yb = step (i + 1, xa, x1, x2, ya, y1, y2, xb);
        const Lanes4 yc = step (i + 2, xb, xa, x1, yb, ya, y1, xc);
        x3 = xa, x2 = xb, x1 = xc;
        y3 = ya, y2 = yb, y1 = yc;
    }
    for (; i < n; ++i)
    {
        Lanes4 x;
        const Lanes4 y = step (i, x1, x2, x3, y1, y2, y3, x);
        x3 = x2, x2 = x1, x1 = x;
        y3 = y2, y2 = y1, y1 = y;
    }
    s = { x1, x2, x3, y1, y2, y3, u1, v1 };
}

template <typename T, typename Input>
VANTREL_LANES4_OP bool sharedPower (const BandDetectorT<T>& c, PowerStates4& s, Input&& input, Lanes4* p, Lanes4* r,
                                    std::int32_t n) noexcept
{
    const bool dynamicRelease = c.releaseType == 1;
    if (dynamicRelease)
        sharedPower<true> (c, s, input, p, r, n);
    else
        sharedPower<false> (c, s, input, p, r, n);
    return dynamicRelease;
}

#endif

// The power a detector follows: the squared sidechain, smoothed by a sliding maximum when looking
// ahead, else by the Bessel low-pass.
template <typename T>
inline void smoothPower (BandDetectorT<T>& d, T* p, std::int32_t n) noexcept
{
    if (d.lookahead)
    {
        for (std::int32_t i = 0; i < n; ++i)
            p[i] = pushWindowMaximum (d, p[i]);
        runBiquad (d.windowSmoother, p, n);
    }
    else
    {
        runThirdOrder (d.smoothingLowPass, p, n);
    }
}

// The smoothed power into p; with the dynamic release also its 20 ms average into r. Returns
// whether the release is dynamic. D is a detector or the power filters of a pair.
template <typename D, typename T>
inline bool detectorPower (D& d, const T* sidechain, std::int32_t n, T* p, T* r) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        p[i] = sidechain[i] * sidechain[i];
    smoothPower (d, p, n);

    const bool dynamicRelease = d.releaseType == 1;
    if (dynamicRelease)
    {
        for (std::int32_t i = 0; i < n; ++i)
            r[i] = p[i];
        runFirstOrder (d.slowSection, r, n);
    }
    return dynamicRelease;
}

// Per sample, in one pass: the level follower, the level, the target gain and the gain smoother.
// One body for every lane type: D is a detector (or a pair of detectors in the wide lanes), L its
// lane type. The style and the release type hold for the block, so each pair of them has a loop
// of its own without their tests.
template <bool rising, bool dynamicRelease, typename L, typename D, typename GainOut, typename TargetOf>
inline void followLevelsAs (D& d, const L* p, const L* r, L* level, GainOut gains, std::int32_t n, double threshold,
                            TargetOf& targetOf) noexcept
{
    using S = typename DetectorScalar<L>::type;
    auto& f = d.fastSection;
    auto& follower = d.followerA;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Level follower: rises at once when the power exceeds its last output by more than
        // 2.5 %, falls with the 1 ms one-pole. 0/0 at a silent start weighs 0 and the follower
        // just filters.
        const L x = p[i];
        const L wf = excessOfQuotient (x, d.fastExtra, kDetectorExcessSpan);
        const L filtered = f.b0 * x + f.b1 * f.x1 + f.a1 * f.y1;
        const L fast = (1.0 - wf) * filtered + wf * x;
        f.x1 = x;
        f.y1 = fast;
        d.fastExtra = fast;

        const L lv = laneRootOfPositive (fast);
        level[i] = lv;
        const L g = targetOf (lv);

        S release = d.releaseRate;
        if constexpr (dynamicRelease)
        {
            const S e = jointDecision (d, excessOfQuotient (fast, r[i], threshold, kDynamicReleaseSpan));
            release = (1.0 - e) * d.releaseRate + e * d.fastRate;
        }

        const S w = jointDecision (d, rising ? gainExcess (g, d.gainState) : gainExcess (d.gainState, g));

        const auto attackOnly = attackOnlyWhere (rising, w);
        L y;
        if (allOf (attackOnly))
        {
            // Pure attack of a falling gain: the fixed attack one-pole, the cache stays.
            y = d.attack.b0 * g + d.attack.b1 * follower.x1 + d.attack.a1 * follower.y1;
        }
        else
        {
            refreshFollower (d, (1.0 - w) * release + w * d.attackRate, attackOnly);
            y = follower.b0 * g + follower.b1 * follower.x1 + follower.a1 * follower.y1;
            if (anyOf (attackOnly))
                y = select (attackOnly, d.attack.b0 * g + d.attack.b1 * follower.x1 + d.attack.a1 * follower.y1, y);
        }

        follower.x1 = g;
        follower.y1 = y;
        d.gainState = y;
        // A block of the lane type, or (a pair in the wide lanes) each detector's block.
        if constexpr (std::is_pointer_v<GainOut>)
            gains[i] = y;
        else
            putSample (gains, i, y);
    }
}

template <typename L, typename D, typename GainOut, typename TargetOf>
inline void followLevels (D& d, const L* p, const L* r, L* level, GainOut gains, std::int32_t n, bool rising,
                          bool dynamicRelease, double threshold, TargetOf&& targetOf) noexcept
{
    if (rising)
    {
        if (dynamicRelease)
            followLevelsAs<true, true> (d, p, r, level, gains, n, threshold, targetOf);
        else
            followLevelsAs<true, false> (d, p, r, level, gains, n, threshold, targetOf);
    }
    else if (dynamicRelease)
        followLevelsAs<false, true> (d, p, r, level, gains, n, threshold, targetOf);
    else
        followLevelsAs<false, false> (d, p, r, level, gains, n, threshold, targetOf);
}

#if defined(VANTREL_HAS_LANES4)
VANTREL_WIDE_LANES void followPairWide (BandDetector2& first, BandDetector2& second, const Lanes2* firstSidechain,
                                        const Lanes2* secondSidechain, Lanes2* firstLevel, Lanes2* secondLevel,
                                        Lanes2* firstGains, Lanes2* secondGains, std::int32_t n,
                                        const double (&inverseThresholds)[2]) noexcept
{
    Lanes4 p4[kAudioBlockCapacity], r4[kAudioBlockCapacity], level4[kAudioBlockCapacity];
    bool dynamicRelease = false;
    if (sharesPowerFiltersWide (first, second))
    {
        auto& a = first.smoothingLowPass;
        auto& b = second.smoothingLowPass;
        PowerStates4 s { pairOf (a.x1, b.x1), pairOf (a.x2, b.x2), pairOf (a.x3, b.x3),
                         pairOf (a.y1, b.y1), pairOf (a.y2, b.y2), pairOf (a.y3, b.y3),
                         pairOf (first.slowSection.x1, second.slowSection.x1),
                         pairOf (first.slowSection.y1, second.slowSection.y1) };
        dynamicRelease = sharedPower (
            first, s, [=] (std::int32_t i) __attribute__ ((target ("avx2"))) { return loadPairs (firstSidechain[i], secondSidechain[i]); },
            p4, r4, n);

        storePairs (s.x1, a.x1, b.x1), storePairs (s.x2, a.x2, b.x2), storePairs (s.x3, a.x3, b.x3);
        storePairs (s.y1, a.y1, b.y1), storePairs (s.y2, a.y2, b.y2), storePairs (s.y3, a.y3, b.y3);
        storePairs (s.slowX1, first.slowSection.x1, second.slowSection.x1);
        storePairs (s.slowY1, first.slowSection.y1, second.slowSection.y1);
    }
    else
    {
        // A detector alone (in both halves) runs its power filters once.
        const int runs = &first == &second ? 1 : 2;
        BlockScratch<Lanes2> p[2], r[2];
        dynamicRelease = detectorPower (first, firstSidechain, n, p[0].data(), r[0].data());
        if (runs == 2)
            detectorPower (second, secondSidechain, n, p[1].data(), r[1].data());
        for (std::int32_t i = 0; i < n; ++i)
            p4[i] = loadPairs (p[0][static_cast<std::size_t> (i)], p[runs - 1][static_cast<std::size_t> (i)]);
        if (dynamicRelease)
            for (std::int32_t i = 0; i < n; ++i)
                r4[i] = loadPairs (r[0][static_cast<std::size_t> (i)], r[runs - 1][static_cast<std::size_t> (i)]);
    }

    DetectorPair4 d;
    d.fastSection = sectionPair (first.fastSection, second.fastSection);
    d.followerA = sectionPair (first.followerA, second.followerA);
    d.attack = sectionPair (first.attack, second.attack);
    d.fastExtra = pairOf (first.fastExtra, second.fastExtra);
    d.followerLevel = pairOf (first.followerLevel, second.followerLevel);
    d.releaseRate = pairOf (first.releaseRate, second.releaseRate);
    d.attackRate = pairOf (first.attackRate, second.attackRate);
    d.fastRate = pairOf (first.fastRate, second.fastRate);
    d.ratesInRange = ratesInRange (d);
    d.gainState = pairOf (first.gainState, second.gainState);
    const RatioCurves4 curves = ratioCurves (first.ratioCurve, second.ratioCurve, inverseThresholds);

    withRatioGain4 (curves,
                    [&] (auto targetOf) __attribute__ ((target ("avx2")))
                    {
                        followLevels (d, p4, r4, level4, PairBlocks { firstGains, secondGains }, n,
                                      detectorGainRises (first), dynamicRelease, dynamicReleaseThreshold<Lanes2>(),
                                      targetOf);
                    });
    if (firstLevel != nullptr)
        for (std::int32_t i = 0; i < n; ++i)
            storePairs (level4[i], firstLevel[i], secondLevel[i]);

    BandDetector2* const detectors[] = { &first, &second };
    for (int k = 0; k < 2; ++k)
    {
        auto pick = [k] (Lanes4 v) __attribute__ ((target ("avx2"))) { return k == 0 ? lowPair (v) : highPair (v); };
        BandDetector2& x = *detectors[k];
        x.fastSection.x1 = pick (d.fastSection.x1);
        x.fastSection.y1 = pick (d.fastSection.y1);
        x.fastExtra = pick (d.fastExtra);
        x.followerA.b0 = pick (d.followerA.b0).left;
        x.followerA.b1 = pick (d.followerA.b1).left;
        x.followerA.a1 = pick (d.followerA.a1).left;
        x.followerA.x1 = pick (d.followerA.x1);
        x.followerA.y1 = pick (d.followerA.y1);
        x.followerLevel = pick (d.followerLevel).left;
        x.gainState = pick (d.gainState);
    }
}

// Two to four single-lane detectors in the wide lanes, one a lane: lane k runs detector
// lanes[k] (a detector may stand in more than one lane; its states are read from and written
// back to the first lane it stands in). The same steps as followPairWide, each lane deciding alone.
VANTREL_WIDE_LANES void followGroupWide (BandDetector* const (&detectors)[4], std::size_t count,
                                         const double* const (&sidechains)[4], double* const (&levels)[4],
                                         double* const (&gains)[4], GainRows rows, std::int32_t n,
                                         const double (&inverseThresholds)[4]) noexcept
{
    std::size_t lane[4];
    for (std::size_t k = 0; k < 4; ++k)
        lane[k] = k < count ? k : count - 1;
    const BandDetector* const d4[4] = { detectors[lane[0]], detectors[lane[1]], detectors[lane[2]], detectors[lane[3]] };
    auto gather = [&] (auto field) __attribute__ ((target ("avx2"))) { return lanesOf (d4, field); };

    Lanes4 p4[kAudioBlockCapacity], r4[kAudioBlockCapacity], level4[kAudioBlockCapacity], gains4[kAudioBlockCapacity];
    bool shared = true;
    for (std::size_t k = 1; k < count; ++k)
        shared = shared && sharesPowerFilters (*detectors[0], *detectors[k]);
    bool dynamicRelease = false;
    if (shared)
    {
        PowerStates4 s { gather ([] (const BandDetector& d) { return d.smoothingLowPass.x1; }),
                         gather ([] (const BandDetector& d) { return d.smoothingLowPass.x2; }),
                         gather ([] (const BandDetector& d) { return d.smoothingLowPass.x3; }),
                         gather ([] (const BandDetector& d) { return d.smoothingLowPass.y1; }),
                         gather ([] (const BandDetector& d) { return d.smoothingLowPass.y2; }),
                         gather ([] (const BandDetector& d) { return d.smoothingLowPass.y3; }),
                         gather ([] (const BandDetector& d) { return d.slowSection.x1; }),
                         gather ([] (const BandDetector& d) { return d.slowSection.y1; }) };

        const double* const inputs[4] = { sidechains[lane[0]], sidechains[lane[1]], sidechains[lane[2]], sidechains[lane[3]] };
        fromLaneArrays (inputs, level4, n);
        dynamicRelease = sharedPower (
            *detectors[0], s, [&] (std::int32_t i) __attribute__ ((target ("avx2"))) { return level4[i]; }, p4, r4, n);

        for (std::size_t k = 0; k < count; ++k)
        {
            auto& x = detectors[k]->smoothingLowPass;
            x.x1 = laneOf (s.x1, k), x.x2 = laneOf (s.x2, k), x.x3 = laneOf (s.x3, k);
            x.y1 = laneOf (s.y1, k), x.y2 = laneOf (s.y2, k), x.y3 = laneOf (s.y3, k);
            detectors[k]->slowSection.x1 = laneOf (s.slowX1, k);
            detectors[k]->slowSection.y1 = laneOf (s.slowY1, k);
        }
    }
    else
    {
        BlockScratch<double> p[4], r[4];
        for (std::size_t k = 0; k < count; ++k)
            dynamicRelease = detectorPower (*detectors[k], sidechains[k], n, p[k].data(), r[k].data());
        const double* const powers[4] = { p[lane[0]].data(), p[lane[1]].data(), p[lane[2]].data(), p[lane[3]].data() };
        fromLaneArrays (powers, p4, n);
        if (dynamicRelease)
        {
            const double* const slow[4] = { r[lane[0]].data(), r[lane[1]].data(), r[lane[2]].data(), r[lane[3]].data() };
            fromLaneArrays (slow, r4, n);
        }
    }

    DetectorQuad4 d;
    auto section = [&] (auto member) __attribute__ ((target ("avx2")))
    {
        return SectionLanes4 { gather ([member] (const BandDetector& x) { return (x.*member).b0; }),
                               gather ([member] (const BandDetector& x) { return (x.*member).b1; }),
                               gather ([member] (const BandDetector& x) { return (x.*member).a1; }),
                               gather ([member] (const BandDetector& x) { return (x.*member).x1; }),
                               gather ([member] (const BandDetector& x) { return (x.*member).y1; }) };
    };
    d.fastSection = section (&BandDetector::fastSection);
    d.followerA = section (&BandDetector::followerA);
    d.attack = section (&BandDetector::attack);
    d.fastExtra = gather ([] (const BandDetector& x) { return x.fastExtra; });
    d.followerLevel = gather ([] (const BandDetector& x) { return x.followerLevel; });
    d.releaseRate = gather ([] (const BandDetector& x) { return x.releaseRate; });
    d.attackRate = gather ([] (const BandDetector& x) { return x.attackRate; });
    d.fastRate = gather ([] (const BandDetector& x) { return x.fastRate; });
    d.ratesInRange = ratesInRange (d);
    d.gainState = gather ([] (const BandDetector& x) { return x.gainState; });
    const RatioCurve* const curves[4] = { &d4[0]->ratioCurve, &d4[1]->ratioCurve, &d4[2]->ratioCurve, &d4[3]->ratioCurve };
    const double factors[4] = { inverseThresholds[lane[0]], inverseThresholds[lane[1]], inverseThresholds[lane[2]],
                                inverseThresholds[lane[3]] };
    const RatioCurves4 ratio = ratioCurves (curves, factors);

    withRatioGain4 (ratio,
                    [&] (auto targetOf) __attribute__ ((target ("avx2")))
                    {
                        followLevels (d, p4, r4, level4, gains4, n, detectorGainRises (*detectors[0]), dynamicRelease,
                                      dynamicReleaseThreshold<double>(), targetOf);
                    });

    if (gains[0] != nullptr)
        toLaneArrays (gains4, gains, count, n);
    if (rows.first != nullptr)
        toRows (gains4, rows.first, rows.stride, count, n);
    if (levels[0] != nullptr)
        toLaneArrays (level4, levels, count, n);

    for (std::size_t k = 0; k < count; ++k)
    {
        BandDetector& x = *detectors[k];
        x.fastSection.x1 = laneOf (d.fastSection.x1, k);
        x.fastSection.y1 = laneOf (d.fastSection.y1, k);
        x.fastExtra = laneOf (d.fastExtra, k);
        x.followerA.b0 = laneOf (d.followerA.b0, k);
        x.followerA.b1 = laneOf (d.followerA.b1, k);
        x.followerA.a1 = laneOf (d.followerA.a1, k);
        x.followerA.x1 = laneOf (d.followerA.x1, k);
        x.followerA.y1 = laneOf (d.followerA.y1, k);
        x.followerLevel = laneOf (d.followerLevel, k);
        x.gainState = laneOf (d.gainState, k);
    }
}
#endif

} // namespace

template <typename T>
void detectLevel (BandDetectorT<T>& d, const AudioBlockT<T>& sidechain, AudioBlockT<T>& level, T* gains,
                  bool wide, double inverseThreshold) noexcept
{
    const std::int32_t n = sidechain.count;
    level.count = n;
    if (n <= 0)
        return;

    BlockScratch<T> pSlots, rSlots;
    T* const p = pSlots.data();
    T* const r = rSlots.data();
    const bool dynamicRelease = detectorPower (d, sidechain.samples, n, p, r);
    const double threshold = dynamicReleaseThreshold<T>();
    auto follow = [&] (bool rising, auto&& targetOf)
    { followLevels (d, p, r, level.samples, gains, n, rising, dynamicRelease, threshold, targetOf); };

    // Target gains. In the rising style the attack moves the gain up, in the falling style down.
    if (d.direction == 0)
    {
        const RatioCurve& curve = d.ratioCurve;
        follow (curve.invRatio > 1.0,
                [&] (T lv) { return mapLanes (lv, [&] (double v) { return evalRatioCurve (curve, v, inverseThreshold); }); });
    }
    else if (d.powerCurveFloored.lowMode)
    {
        const PowerCurve& curve = d.powerCurveFloored;
        follow (false, [&] (T lv) { return mapLanes (lv, [&] (double v) { return evalPowerCurve (curve, v, inverseThreshold); }); });
    }
    else
    {
        // Downward expansion: the curve sees a held level that falls no faster than the level
        // itself and stays within rangeFactor of it.
        const PowerCurve& curve = wide ? d.powerCurve : d.powerCurveFloored;
        const double range = d.rangeFactor;
        follow (true,
                [&] (T lv)
                {
                    const T held = laneMin (laneMax (d.levelState, lv), lv * range);
                    d.levelState = held;
                    return mapLanes (held, [&] (double v) { return evalPowerCurve (curve, v, inverseThreshold); });
                });
    }
}

bool detectLevelPair (BandDetector2& first, BandDetector2& second, const AudioBlock2& firstSidechain,
                      const AudioBlock2& secondSidechain, AudioBlock2& firstLevel, AudioBlock2& secondLevel,
                      Lanes2* firstGains, Lanes2* secondGains, const double (&inverseThresholds)[2],
                      bool keepLevels) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    const std::int32_t n = firstSidechain.count;
    if (! kWideLanesAvailable || ! pairsInOneVector (first, second) || secondSidechain.count != n || n <= 0)
        return false;
    if (keepLevels)
        firstLevel.count = secondLevel.count = n;
    followPairWide (first, second, firstSidechain.samples, secondSidechain.samples,
                    keepLevels ? firstLevel.samples : nullptr, keepLevels ? secondLevel.samples : nullptr, firstGains,
                    secondGains, n, inverseThresholds);
    return true;
#else
    (void) first, (void) second, (void) firstSidechain, (void) secondSidechain, (void) firstLevel, (void) secondLevel;
    (void) firstGains, (void) secondGains, (void) inverseThresholds, (void) keepLevels;
    return false;
#endif
}

bool detectLevelGroup (BandDetector* const* detectors, std::size_t count, const AudioBlock* const* sidechains,
                       AudioBlock* const* levels, double* const* gains, const double* inverseThresholds,
                       GainRows rows) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (! kWideLanesAvailable || count < 2 || count > 4 || sidechains[0]->count <= 0
        || (gains == nullptr && rows.first == nullptr))
        return false;
    const std::int32_t n = sidechains[0]->count;
    for (std::size_t k = 1; k < count; ++k)
        if (! pairsInOneVector (*detectors[0], *detectors[k]) || sidechains[k]->count != n)
            return false;
    BandDetector* group[4] {};
    const double* inputs[4] {};
    double* levelSamples[4] {};
    double* gainSamples[4] {};
    double inverse[4] {};
    for (std::size_t k = 0; k < count; ++k)
    {
        group[k] = detectors[k];
        inputs[k] = sidechains[k]->samples;
        if (levels != nullptr)
        {
            levels[k]->count = n;
            levelSamples[k] = levels[k]->samples;
        }
        gainSamples[k] = gains != nullptr ? gains[k] : nullptr;
        inverse[k] = inverseThresholds[k];
    }
    followGroupWide (group, count, inputs, levelSamples, gainSamples, rows, n, inverse);
    return true;
#else
    (void) detectors, (void) count, (void) sidechains, (void) levels, (void) gains, (void) inverseThresholds, (void) rows;
    return false;
#endif
}

bool detectorsInOneLoop (const BandDetector& a, const BandDetector& b) noexcept
{
    return pairsInOneVector (a, b);
}

template void detectLevel<double> (BandDetector&, const AudioBlock&, AudioBlock&, double*, bool, double) noexcept;
template void detectLevel<Lanes2> (BandDetector2&, const AudioBlock2&, AudioBlock2&, Lanes2*, bool, double) noexcept;

} // namespace vantrel::dsp
