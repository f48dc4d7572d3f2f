// Core chain at the internal rate.
#include "dsp/engine/CoreChain.h"

#include "dsp/design/BandDesign.h"

#include "dsp/engine/BandBanks.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/CutForm.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/DynamicsDetection.h"
#include "dsp/base/Lanes4.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/SidechainFilter.h"
#include "dsp/design/StateHandover.h"
#include "dsp/engine/StereoBandBanks.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vantrel::dsp
{

template <typename T>
void readSmoothedGains (const CoreT<T>& core, double (&gains)[kBandsWithWide]) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
        gains[k] = core.gainSmoothers[k].y1;
}

template <typename T>
void applyLookaheadDelay (CoreT<T>& core, T* x, std::int32_t n) noexcept
{
    if ((core.bank.lookaheadNeeded || core.fixedLatency) && n > 0)
        passThroughDelayLine (core.bank.lookaheadLine, x, static_cast<std::uint32_t> (n));
}

namespace
{
template <typename T>
inline bool atRest (const BiquadSectionT<T>& s) noexcept
{
    return s.x1 == T {} && s.x2 == T {} && s.y1 == T {} && s.y2 == T {};
}

// The cut bands' coefficients and states in groups of the lane type G: one band a group in the
// block's own lanes, two in a lane pair (single-lane bands) or in the wide lanes (two-lane bands);
// C is the coefficients' type, one per band.
template <typename G, typename C>
struct CutGroup
{
    C b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, factor {};
    G x1 {}, x2 {}, y1 {}, y2 {};
};

template <typename G, typename T>
using CutCoefficient = std::conditional_t<(sizeof (G) > sizeof (T)), G, double>;

// Band k of its group: the group itself, a lane of a lane pair or of the wide lanes (single-lane
// bands), or a pair of the wide lanes (two-lane bands).
template <typename T, typename G>
inline T groupMember (G v, std::size_t k) noexcept
{
    if constexpr (sizeof (G) == sizeof (T))
        return v;
    else if constexpr (std::is_same_v<T, double>)
        return laneOf (v, k);
    else
        return pairAt (v, k);
}

template <typename T, typename G, typename V>
inline void setGroupMember (G& g, std::size_t k, V value) noexcept
{
    if constexpr (std::is_same_v<T, double> && sizeof (G) > sizeof (T))
        setLane (g, k, value);
    else
        setPair (g, k, value);
}

// The shared delay-free loop of the Count cut bands cuts[0..Count) over the block: per sample
// y = (out + Σ memories) / denominator, then each band steps on −B·y. The count is a template
// argument so that the bands' states stay in locals for the whole block. G groups the bands (see
// CutGroup); the memories are summed band by band in order either way.
template <std::size_t Count, typename G, typename T, typename CoefficientsOf>
inline void runCutLoopIn (BandFilterSetT<T>& set, const std::size_t (&cuts)[kBandCount], const double (&factors)[kBandCount],
                          double denominator, T* out, std::int32_t n, CoefficientsOf coefficientsOf) noexcept
{
    constexpr std::size_t perGroup = sizeof (G) / sizeof (T);
    constexpr std::size_t groupCount = (Count + perGroup - 1) / perGroup;
    CutGroup<G, CutCoefficient<G, T>> groups[groupCount];
    VANTREL_UNROLLED
    for (std::size_t k = 0; k < Count; ++k)
    {
        const auto& c = coefficientsOf (cuts[k]);
        const auto& s = set.sectionsA[cuts[k]];
        auto& g = groups[k / perGroup];
        const std::size_t half = k % perGroup;
        setGroupMember<T> (g.b0, half, c.b0), setGroupMember<T> (g.b1, half, c.b1), setGroupMember<T> (g.b2, half, c.b2);
        setGroupMember<T> (g.a1, half, c.a1), setGroupMember<T> (g.a2, half, c.a2);
        setGroupMember<T> (g.factor, half, factors[cuts[k]]);
        setGroupMember<T> (g.x1, half, s.x1), setGroupMember<T> (g.x2, half, s.x2);
        setGroupMember<T> (g.y1, half, s.y1), setGroupMember<T> (g.y2, half, s.y2);
    }
    for (std::int32_t i = 0; i < n; ++i)
    {
        G memories[groupCount];
        T memory {};
        VANTREL_UNROLLED
        for (std::size_t k = 0; k < groupCount; ++k)
        {
            const auto& g = groups[k];
            memories[k] = g.b1 * g.x1 + g.b2 * g.x2 + g.a1 * g.y1 + g.a2 * g.y2;
            memory = addMembers (memory, memories[k], std::min (perGroup, Count - k * perGroup));
        }
        const T y = divideLanes (out[i] + memory, denominator);
        const G feedback = sectionInput (y, G {});
        VANTREL_UNROLLED
        for (std::size_t k = 0; k < groupCount; ++k)
        {
            auto& g = groups[k];
            const G u = -g.factor * feedback;
            const G output = g.b0 * u + memories[k];
            g.x2 = g.x1;
            g.x1 = u;
            g.y2 = g.y1;
            g.y1 = output;
        }
        out[i] = y;
    }
    VANTREL_UNROLLED
    for (std::size_t k = 0; k < Count; ++k)
    {
        auto& s = set.sectionsA[cuts[k]];
        const auto& g = groups[k / perGroup];
        const std::size_t half = k % perGroup;
        s.x1 = groupMember<T> (g.x1, half);
        s.x2 = groupMember<T> (g.x2, half);
        s.y1 = groupMember<T> (g.y1, half);
        s.y2 = groupMember<T> (g.y2, half);
    }
}

#if defined(VANTREL_HAS_LANES4)
template <std::size_t Count, typename CoefficientsOf>
VANTREL_WIDE_LANES void runCutLoopWide (BandFilterSet& set, const std::size_t (&cuts)[kBandCount],
                                        const double (&factors)[kBandCount], double denominator, double* out,
                                        std::int32_t n, CoefficientsOf coefficientsOf) noexcept
{
    runCutLoopIn<Count, Lanes4> (set, cuts, factors, denominator, out, n, coefficientsOf);
}

template <std::size_t Count, typename CoefficientsOf>
VANTREL_WIDE_LANES void runCutLoopWide (BandFilterSet2& set, const std::size_t (&cuts)[kBandCount],
                                        const double (&factors)[kBandCount], double denominator, Lanes2* out,
                                        std::int32_t n, CoefficientsOf coefficientsOf) noexcept
{
    runCutLoopIn<Count, Lanes4> (set, cuts, factors, denominator, out, n, coefficientsOf);
}
#endif

// Two bands at a time: single-lane bands in a lane pair, two-lane bands in the wide lanes where
// the processor has them.
template <std::size_t Count, typename T, typename CoefficientsOf>
void runCutLoop (BandFilterSetT<T>& set, const std::size_t (&cuts)[kBandCount], const double (&factors)[kBandCount],
                 double denominator, T* out, std::int32_t n, CoefficientsOf coefficientsOf) noexcept
{
    if constexpr (std::is_same_v<T, double> && Count > 1)
    {
#if defined(VANTREL_HAS_LANES4)
        if (Count > 2 && kWideLanesAvailable)
        {
            runCutLoopWide<Count> (set, cuts, factors, denominator, out, n, coefficientsOf);
            return;
        }
#endif
        runCutLoopIn<Count, Lanes2> (set, cuts, factors, denominator, out, n, coefficientsOf);
        return;
    }
#if defined(VANTREL_HAS_LANES4)
    if constexpr (std::is_same_v<T, Lanes2> && Count > 1)
    {
        if (kWideLanesAvailable)
        {
            runCutLoopWide<Count> (set, cuts, factors, denominator, out, n, coefficientsOf);
            return;
        }
    }
#endif
    runCutLoopIn<Count, T> (set, cuts, factors, denominator, out, n, coefficientsOf);
}

#if defined(VANTREL_HAS_LANES4)
// addBiquadOfScaled for a two-lane boost section left over from the pairs, on the lanes' vector in
// code for the wide-lane processors (the same steps in the same order, nothing fused).
VANTREL_WIDE_LANES void addBiquadOfScaledWide (BiquadSection2& state, const BiquadSection2& c, double scale,
                                               const Lanes2* x, Lanes2* out, std::int32_t n) noexcept
{
    const __m128d b0 = _mm_set1_pd (c.b0), b1 = _mm_set1_pd (c.b1), b2 = _mm_set1_pd (c.b2), a1 = _mm_set1_pd (c.a1),
                  a2 = _mm_set1_pd (c.a2), k = _mm_set1_pd (scale);
    __m128d x1 = lanesVector (state.x1), x2 = lanesVector (state.x2), y1 = lanesVector (state.y1),
            y2 = lanesVector (state.y2);
    const double* in = &x[0].left;
    double* sums = &out[0].left;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const __m128d u = _mm_mul_pd (k, _mm_loadu_pd (in + 2 * i));
        const __m128d y = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, u), _mm_mul_pd (b1, x1)),
                                                             _mm_mul_pd (b2, x2)),
                                                  _mm_mul_pd (a1, y1)),
                                      _mm_mul_pd (a2, y2));
        x2 = x1, x1 = u, y2 = y1, y1 = y;
        _mm_storeu_pd (sums + 2 * i, _mm_add_pd (_mm_loadu_pd (sums + 2 * i), y));
    }
    state.x1 = fromVector (x1), state.x2 = fromVector (x2), state.y1 = fromVector (y1), state.y2 = fromVector (y2);
}
#endif

template <typename T>
void addLeftoverBoost (BiquadSectionT<T>& state, const BiquadSectionT<T>& c, double scale, const T* x, T* out,
                       std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if constexpr (std::is_same_v<T, Lanes2>)
    {
        if (kWideLanesAvailable)
        {
            addBiquadOfScaledWide (state, c, scale, x, out, n);
            return;
        }
    }
#endif
    addBiquadOfScaled (state, c, scale, x, out, n);
}

// The single-lane loop's members follow a block's fall judged whole (see handover::AloneInLoop): out
// of line, so that the blocks without a fall run as they did.
template <typename CoefficientsOf>
[[gnu::noinline]] void followFallingBlockLoop (BandFilterSet& set, const double (&cut)[kBandCount],
                                               const CoefficientsOf& coefficientsOf, double falls) noexcept
{
    const bool members[kBandCount] = { set.active[0], set.active[1], set.active[2],
                                       set.active[3], set.active[4], set.active[5] };
    const auto ask = [&] {
        const auto stateOf = [&set] (std::size_t b) -> const BiquadSection& { return set.sectionsA[b]; };
        return loopFreeResponsePasses (members, cut, stateOf, coefficientsOf,
                                       handover::runawayLimit (set.loopInputPeak, set.loopWideCarried));
    };
    int verdict = -1;
    const auto loopPasses = loopVerdict (ask, verdict);
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        followBlockLoopFactor (set.sectionsA[b], coefficientsOf (b), set.lastCutFactors[b], cut[b], falls,
                               set.loopInputPeak, set.loopWideCarried, loopPasses);
}
} // namespace

template <typename T>
void runStaticBandStructure (CoreT<T>& core, T* x, std::int32_t n, const double (&v)[kBandsWithWide]) noexcept
{
    auto& set = core.staticSet;
    const bool surgical = core.surgical;
    constexpr auto bands = static_cast<std::size_t> (kBandCount);

    if (surgical)
        for (std::size_t b = 0; b < bands; ++b)
            if (set.active[b])
                refreshSurgicalSection (set, b, v[b]);

    auto coefficientsOf = [&] (std::size_t b) -> const BiquadSectionT<T>& { return surgical ? set.sectionsC[b] : set.sectionsA[b]; };

    if (set.soloActive)
    {
        set.lastCutFactors = {};
        T out[kAudioBlockCapacity] {};
        for (std::size_t b = 0; b < bands; ++b)
        {
            if (! set.active[b] || ! set.bandSelected[b])
                continue;
            T t[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                t[i] = v[b] * x[i];
            runBiquadWith (set.sectionsA[b], coefficientsOf (b), t, n);
            for (std::int32_t i = 0; i < n; ++i)
                out[i] += t[i];
        }
        if (hasSaturationStages (set.qualityCode))
            processHysteresisStage (set.hysteresis, out, n, kNonlinearStageLevel);
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = out[i];
        return;
    }

    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->entering (set);
    // The dynamic banks' form does not carry over the static structure's blocks.
    if (awayFromLoop (set))
        resetCutForm (set);
    const double w = v[kWideBand];
    double boost[kBandCount] {}, cut[kBandCount] {};
    bool anyCut = false, anyLevel = false;
    for (std::size_t b = 0; b < bands; ++b)
    {
        if (! set.active[b])
            continue;
        if (v[b] > w)
            boost[b] = v[b] - w;
        else if (v[b] < w)
        {
            cut[b] = w / v[b] - 1.0;
            anyCut = true;
        }
        else
            anyLevel = true;
    }
    // The factors stay for the block: the cut sections' states follow them once, at its start, the
    // loop's members together.
    T falls {};
    for (std::size_t b = 0; b < bands; ++b)
        falls = falls + loopFactorFallMask (T (cut[b]), set.lastCutFactors[b]);
    // The levels are read only where a fall counts.
    if (runningAway (falls))
        noteLoopLevels (set, x, [w] (std::int32_t) { return T (w); }, [&v] (std::size_t b) { return T (v[b]); }, n, 1);
    bool followed = false;
    if constexpr (std::is_same_v<T, double>)
        if (runningAway (falls)) [[unlikely]]
        {
            followFallingBlockLoop (set, cut, coefficientsOf, falls);
            followed = true;
        }
    if (! followed)
        for (std::size_t b = 0; b < bands; ++b)
            followBlockLoopFactor (set.sectionsA[b], coefficientsOf (b), set.lastCutFactors[b], T (cut[b]), falls,
                                   set.loopInputPeak, set.loopWideCarried);

    BlockScratch<T> outSlots;
    T* const out = outSlots.data();
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = w * x[i];

    // The boosts, two at a time: in a lane pair on the single-lane road, in the wide lanes on the
    // two-lane road where the processor has them.
    std::size_t boosts[kBandCount];
    std::size_t boostCount = 0;
    for (std::size_t b = 0; b < bands; ++b)
        if (boost[b] != 0.0)
            boosts[boostCount++] = b;
    // Single-lane boosts first up to four at a time in the wide lanes where the processor has them
    // (each sample's outputs still added in band order).
    std::size_t grouped = 0;
    if constexpr (std::is_same_v<T, double>)
    {
        const std::size_t count = std::min<std::size_t> (boostCount, 4);
        BiquadSection* states[4];
        const BiquadSection* coefficients[4];
        double scales[4];
        for (std::size_t k = 0; k < count; ++k)
        {
            states[k] = &set.sectionsA[boosts[k]];
            coefficients[k] = &coefficientsOf (boosts[k]);
            scales[k] = boost[boosts[k]];
        }
        if (count > 1 && addBiquadGroupOfScaled (states, coefficients, count, scales, x, out, n))
            grouped = count;
    }
    inPairsWherePossible (
        boostCount - grouped,
        [&, rest = boosts + grouped] (std::size_t k)
        {
            const std::size_t b = rest[k], c = rest[k + 1];
            return addBiquadPairOfScaled (set.sectionsA[b], coefficientsOf (b), boost[b], set.sectionsA[c],
                                          coefficientsOf (c), boost[c], x, out, n);
        },
        [&, rest = boosts + grouped] (std::size_t k)
        {
            const std::size_t b = rest[k];
            addLeftoverBoost (set.sectionsA[b], coefficientsOf (b), boost[b], x, out, n);
        });

    const bool cascade = anyCut && cutsInCascade (set, cut, coefficientsOf);
    if (cascade)
    {
        bool inLoop[kBandCount];
        for (std::size_t b = 0; b < bands; ++b)
            inLoop[b] = cut[b] != 0.0;
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = runCutCascade (set, out[i], inLoop, cut, coefficientsOf);
    }
    else if (anyCut)
    {
        // The cut bands and their loop gain stay the same for the block.
        std::size_t cuts[kBandCount];
        std::size_t cutCount = 0;
        double loop = 0.0;
        for (std::size_t b = 0; b < bands; ++b)
        {
            if (cut[b] == 0.0)
                continue;
            cuts[cutCount++] = b;
            loop += coefficientsOf (b).b0 * cut[b];
        }
        const double denominator = 1.0 + loop;
        switch (cutCount)
        {
            case 1: runCutLoop<1> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 2: runCutLoop<2> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 3: runCutLoop<3> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 4: runCutLoop<4> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            case 5: runCutLoop<5> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
            default: runCutLoop<6> (set, cuts, cut, denominator, out, n, coefficientsOf); break;
        }
    }

    if (anyLevel)
    {
        for (std::size_t b = 0; b < bands; ++b)
        {
            // A section at rest stays at rest on zeros: nothing to ring down.
            if (! set.active[b] || boost[b] != 0.0 || cut[b] != 0.0 || atRest (set.sectionsA[b]))
                continue;
            T zeros[kAudioBlockCapacity] {};
            runBiquadWith (set.sectionsA[b], coefficientsOf (b), zeros, n);
        }
    }
    if (set.cutLoopTap != nullptr)
    {
        T row[kBandsWithWide];
        for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
            row[k] = T (v[k]);
        set.cutLoopTap->ran (set, { x, out, row, 0, n, surgical ? CutLoopCoefficients::blendOnce : CutLoopCoefficients::own,
                                    cascade });
    }

    if (hasSaturationStages (set.qualityCode) && ! surgical)
    {
        processHysteresisDifference (set.hysteresis, out, x, n, kNonlinearStageLevel);
        return;
    }
    if (hasSaturationStages (set.qualityCode))
    {
        BlockScratch<T> dSlots;
        T* const d = dSlots.data();
        for (std::int32_t i = 0; i < n; ++i)
            d[i] = out[i] - x[i];
        if (surgical)
            processDcDifferenceStage (set.dcStage, d, n);
        else
            processHysteresisStage (set.hysteresis, d, n, kNonlinearStageLevel);
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] + d[i];
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
        x[i] = out[i];
}

namespace
{
// Last line of defence. No setting the design allows takes the band structure's output above
// 10^3 times the largest input since the reset (every gain together, dynamics and shelf overshoot
// included, stays below 60 dB), nor a section's state above 10^6 times it (a cut loop's input is
// its output times up to w/g − 1 < 10^3). Beyond either, or at a NaN, something has failed: the
// structure restarts from silence and fades back in, so the fault never reaches the output.
constexpr double kGuardOutputGain = 1.0e3;
constexpr double kGuardStateGain = 1.0e6;
constexpr std::int32_t kGuardFadeSamples = 256;

inline bool within (double v, double bound) noexcept { return std::fabs (v) <= bound; }
inline bool within (Lanes2 v, double bound) noexcept { return within (v.left, bound) && within (v.right, bound); }

template <typename T>
void guardBandStructure (CoreT<T>& core, T* x, const T* dry, std::int32_t n) noexcept
{
    const double peak = largestMagnitude (dry, n, core.guardInputPeak); // a NaN input leaves the peak alone
    core.guardInputPeak = peak;
    core.staticSet.loopInputPeak = peak;
    const double scale = std::max (peak, 1.0);

    bool safe = allMagnitudesWithin (x, n, kGuardOutputGain * scale, false);
    const double stateBound = kGuardStateGain * scale;
    for (const auto& s : core.staticSet.sectionsA)
        safe = safe && within (s.x1, stateBound) && within (s.x2, stateBound) && within (s.y1, stateBound)
               && within (s.y2, stateBound);

    if (! safe)
    {
        auto& set = core.staticSet;
        for (auto& s : set.sectionsA)
            clearStates (s);
        set.hysteresis.lastInput = T {};
        set.hysteresis.memory = T {};
        for (auto* f : { &set.hysteresis.preFilter, &set.hysteresis.postFilter, &set.dcStage.dcBlocker })
        {
            f->x1 = T {};
            f->y1 = T {};
        }
        for (auto& cache : set.cutForm)
            cache.valid = false;
        set.lastCutFactors = {};
        resetCutForm (set);
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = T {};
        core.guardFadeLeft = kGuardFadeSamples;
        ++core.guardResets;
        return;
    }
    for (std::int32_t i = 0; i < n && core.guardFadeLeft > 0; ++i)
        x[i] = x[i] * (1.0 - static_cast<double> (core.guardFadeLeft--) / kGuardFadeSamples);
}

// Within this fraction of its target a smoother lands on it: the rounded recursion settles a few
// units of rounding away instead, and a gain a hair off unity keeps every block filtering residue.
constexpr double kSmootherLanding = 1.0e-12;

inline double stepSmoother (FirstOrderSection& s, double target) noexcept
{
    double y = s.b0 * target + s.b1 * s.x1 + s.a1 * s.y1;
    if (std::fabs (y - target) <= kSmootherLanding * std::fabs (target))
        y = target;
    s.x1 = target;
    s.y1 = y;
    return y;
}
} // namespace

template <typename T>
void finishCoreBlock (CoreT<T>& core, T* x, const T* dry, std::int32_t n) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
        core.appliedGains[k] = core.gainSmoothers[k].y1;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (core.staticSet.active[b])
            stepSmoother (core.gainSmoothers[b], core.bandGains[b]);
    stepSmoother (core.gainSmoothers[kWideBand], core.bandGains[kWideBand]);

    const double target = (core.delta || core.solo || ! core.autoGainOn) ? 1.0 : core.autoGainFactor;
    const double autoGainBefore = core.autoGainSmoother.y1;
    const double autoGain = stepSmoother (core.autoGainSmoother, target);
    if (autoGain != autoGainBefore)
    {
        // The block glides to the new gain: a step at the block boundary would click.
        const double slope = (autoGain - autoGainBefore) / static_cast<double> (n);
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] * (autoGainBefore + slope * static_cast<double> (i + 1));
    }
    else if (autoGain != 1.0)
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] * autoGain;

    const double m = core.dryMix;
    if (m != 0.0)
        for (std::int32_t i = 0; i < n; ++i)
            x[i] = x[i] * (1.0 - m) + dry[i] * m;
}

namespace
{
// Where the two cores differ: the two-lane core links its detectors by the core's stereoLink
// ("Stereo" gives dynamic bands and the wide band one gain for both lanes), and fixed latency alone
// leaves its wide band's sidechain undelayed; the single-lane core takes the defaults.
DetectionOptions detectionOptions (const ChannelCore&) noexcept { return {}; }
DetectionOptions detectionOptions (const StereoCore& core) noexcept { return { core.stereoLink, false }; }

// Gains glide within a block in sub-blocks this long: short enough that a jump of a band's gain
// steps the waveform no more than the signal itself does, long enough to cost little while it lasts.
constexpr std::int32_t kGlideSubBlock = 4;

// Whether the smoothed gains moved since the last block by more than a rounding residue of the
// smoothers (which may settle on a cycle of neighbouring values rather than one fixed point).
template <typename T>
bool gainsGliding (const CoreT<T>& core, const double (&v)[kBandsWithWide]) noexcept
{
    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
        if (std::abs (v[k] - core.appliedGains[k]) > 1.0e-9 * std::abs (v[k]))
            return true;
    return false;
}

// The dynamic band bank: the two-lane banks choose boost or cut per lane.
void runDynamicBank (ChannelCore& core, AudioBlock& main, const BandGainBlock& gains) noexcept
{
    if (core.surgical)
        processBandBankInterpolated (core.staticSet, main, gains);
    else
        processBandBank (core.staticSet, main, gains);
}

void runDynamicBank (StereoCore& core, AudioBlock2& main, const BandGainBlock2& gains) noexcept
{
    if (core.surgical)
        processStereoBandBankSurgical (core, main, gains);
    else
        processStereoBandBank (core, main, gains);
}
} // namespace

template <typename T>
void processCore (CoreT<T>& core, AudioBlockT<T>& main, const AudioBlockT<T>& sidechain) noexcept
{
    const std::int32_t n = main.count;
    if (n <= 0)
        return;
    T* x = main.samples;

    if (core.qualityCode != qualityEco)
        runCoreHighPass (core, x, n);
    runCoreLowPass (core, x, n);

    double v[kBandsWithWide];
    readSmoothedGains (core, v);
    const bool gliding = gainsGliding (core, v);

    BlockScratch<T> drySlots;
    T* const dry = drySlots.data();
    if (dynamicsPresent (core))
    {
        // detectBandDynamics writes every row the block uses.
        UnsetArray<BandGainBlockT<T>, 1> gainBlock;
        BandGainBlockT<T>& gains = gainBlock[0];
        // Taken after the filters: with the internal sidechain this is the filtered main signal.
        AudioBlockT<T> sc = sidechain;
        sc.count = n;
        detectBandDynamics (core.bank, core.fixedLatency, sc, gains, detectionOptions (core));

        applyLookaheadDelay (core, x, n);
        for (std::int32_t i = 0; i < n; ++i)
            dry[i] = x[i];

        if (core.delta)
        {
            // The change the dynamics make, without the static band gains.
            T before[kAudioBlockCapacity];
            for (std::int32_t i = 0; i < n; ++i)
                before[i] = x[i];
            runDynamicBank (core, main, gains);
            for (std::int32_t i = 0; i < n; ++i)
                x[i] -= before[i];
        }
        else
        {
            if (gliding)
                for (std::int32_t j = 0; j < n; ++j)
                {
                    const double t = static_cast<double> (j + 1) / static_cast<double> (n);
                    for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
                        gains.gains[j][k] *= core.appliedGains[k] + (v[k] - core.appliedGains[k]) * t;
                }
            else
                scaleGainRows (gains, v, n);
            runDynamicBank (core, main, gains);
        }
    }
    else
    {
        applyLookaheadDelay (core, x, n);
        for (std::int32_t i = 0; i < n; ++i)
            dry[i] = x[i];
        if (gliding)
        {
            // Sub-blocks on a straight line from the last block's gains to this block's.
            for (std::int32_t start = 0; start < n; start += kGlideSubBlock)
            {
                const std::int32_t m = std::min (kGlideSubBlock, n - start);
                const double t = static_cast<double> (start + m) / static_cast<double> (n);
                double u[kBandsWithWide];
                for (std::size_t k = 0; k < static_cast<std::size_t> (kBandsWithWide); ++k)
                    u[k] = core.appliedGains[k] + (v[k] - core.appliedGains[k]) * t;
                runStaticBandStructure (core, x + start, m, u);
            }
        }
        else
            runStaticBandStructure (core, x, n, v);
        if (core.delta)
            for (std::int32_t i = 0; i < n; ++i)
                x[i] = T {};
    }

    guardBandStructure (core, x, dry, n);
    finishCoreBlock (core, x, dry, n);
}

#define VANTREL_CORE_CHAIN_INSTANTIATE(T)                                                                         \
    template void readSmoothedGains<T> (const CoreT<T>&, double (&)[kBandsWithWide]) noexcept;                    \
    template void applyLookaheadDelay<T> (CoreT<T>&, T*, std::int32_t) noexcept;                                  \
    template void runStaticBandStructure<T> (CoreT<T>&, T*, std::int32_t, const double (&)[kBandsWithWide]) noexcept; \
    template void finishCoreBlock<T> (CoreT<T>&, T*, const T*, std::int32_t) noexcept;                            \
    template void processCore<T> (CoreT<T>&, AudioBlockT<T>&, const AudioBlockT<T>&) noexcept;

VANTREL_CORE_CHAIN_INSTANTIATE (double)
VANTREL_CORE_CHAIN_INSTANTIATE (Lanes2)

#undef VANTREL_CORE_CHAIN_INSTANTIATE

} // namespace vantrel::dsp
