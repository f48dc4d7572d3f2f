// Two-lane band banks.
#include "dsp/engine/StereoBandBanks.h"

#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/CoreChain.h"
#include "dsp/engine/CutForm.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/design/StateHandover.h"

namespace vantrel::dsp
{

namespace
{
constexpr auto kBands = static_cast<std::size_t> (kBandCount);

inline Lanes2 laneQuotient (Lanes2 a, Lanes2 d) noexcept { return a / d; }
#if defined(VANTREL_HAS_LANES4)
VANTREL_LANES4_OP Lanes4 laneQuotient (Lanes4 a, Lanes4 d) noexcept { return a / d; }
#endif

// 1 in a lane where W ≤ G (feed forward), 0 where G < W (feedback); a NaN compares false.
template <typename G>
inline G feedForwardMask (G w, G g) noexcept { return laneAtMostMask (w, g); }

// One band's part of the per-frame solve, from its current state and this frame's gains. Adding
// m·(b0·u + S) to A, (1 − m)·S to C and b0·(1 − m)·(W/G − 1) to D, with y = (A + C)/(1 + D), is
// exact in both forms (the products with 0 vanish, with 1 change nothing), so a lane gives bit for
// bit what a single-lane feed-forward or feedback band gives. A feedback section is driven by
// −(W/G − 1)·y (see CutForm.h); its input history first follows the factor (followLoopFactor,
// `last` the band's factors at the last frame), judged with the loop's other members: a term is
// opened for every band, then closed. G is the lanes of one band, or of two side by side (the
// wide lanes).
template <typename G>
struct SolveTermT
{
    G mask, feedForwardInput, loopFactor, memory;
};
using SolveTerm = SolveTermT<Lanes2>;

template <typename G>
inline SolveTermT<G> openTerm (G mask, G x, G g, G w) noexcept
{
    return { mask, (g - w) * x, laneQuotient (w, g) - 1.0, G {} };
}

// The factor the band's section runs on this frame: 0 in a lane fed forward.
template <typename G>
inline G cutFactor (const SolveTermT<G>& t) noexcept { return (1.0 - t.mask) * t.loopFactor; }

// Returns where the fall took the band's states down (see cutform::advance).
template <typename S, typename G>
inline G closeTerm (S& s, G& last, SolveTermT<G>& t, G loopFalls, const double& level, const double& wide) noexcept
{
    const G handed = followLoopFactor (s, last, cutFactor (t), loopFalls, level, wide);
    t.memory = biquadMemory (s, s);
    return handed;
}

// Adds the term to the frame's sums; a pair of bands adds band by band, in band order.
template <typename G, typename C>
inline void addToSolve (const SolveTermT<G>& t, C b0, Lanes2& a, Lanes2& c, Lanes2& d, std::size_t bands = 1) noexcept
{
    const G feedback = 1.0 - t.mask;
    a = addPairs (a, t.mask * (b0 * t.feedForwardInput + t.memory), bands);
    c = addPairs (c, feedback * t.memory, bands);
    d = addPairs (d, (b0 * feedback) * t.loopFactor, bands);
}

// Steps the band's section once the frame's output y is known.
template <typename S, typename G>
inline void stepSolved (S& s, const SolveTermT<G>& t, G y) noexcept
{
    const G u = t.mask * t.feedForwardInput - ((1.0 - t.mask) * t.loopFactor) * y;
    advanceBiquad (s, u, s.b0 * u + t.memory);
}

#if defined(VANTREL_HAS_LANES4)
// The low halves of a and b side by side, and their high halves.
VANTREL_LANES4_OP Lanes4 lowHalves (Lanes4 a, Lanes4 b) noexcept { return { _mm256_permute2f128_pd (a.v, b.v, 0x20) }; }
VANTREL_LANES4_OP Lanes4 highHalves (Lanes4 a, Lanes4 b) noexcept { return { _mm256_permute2f128_pd (a.v, b.v, 0x31) }; }

// addToSolve with the frame's sum and memory side by side in one vector, [sum | memory]: each lane
// adds the same terms in the same order, and a pair of bands adds to both sums in two adds.
template <typename C>
VANTREL_LANES4_OP void addToSolvePacked (const SolveTermT<Lanes4>& t, C b0, Lanes4& sumMemory, Lanes2& loop) noexcept
{
    const Lanes4 feedback = 1.0 - t.mask;
    const Lanes4 toSum = t.mask * (b0 * t.feedForwardInput + t.memory), toMemory = feedback * t.memory;
    sumMemory = sumMemory + lowHalves (toSum, toMemory);
    sumMemory = sumMemory + highHalves (toSum, toMemory);
    loop = addPairs (loop, (b0 * feedback) * t.loopFactor, 2);
}

template <typename C>
VANTREL_LANES4_OP void addToSolvePacked (const SolveTerm& t, C b0, Lanes4& sumMemory, Lanes2& loop) noexcept
{
    const Lanes2 feedback = 1.0 - t.mask;
    sumMemory = sumMemory + pairOf (t.mask * (b0 * t.feedForwardInput + t.memory), feedback * t.memory);
    loop = loop + (b0 * feedback) * t.loopFactor;
}

// The delay-free solve of the block's solved bands (not in cascade), two bands at a time: the
// same sums, in the same order, and the same steps as one band at a time. Count bands in all (the
// loops over them unrolled, so the pairs' states can stay in registers).
// WideOnly: a holds nothing yet (no band boosts over the whole block), and each frame's sum starts
// from W·x, the product the block's first pass would have stored there. Returns the frames solved:
// all of them, or up to the one whose output passed the loop's limit in a lane, from where the
// caller runs the fade to the cascade (see CutForm.h).
template <std::size_t Count, bool WideOnly>
VANTREL_WIDE_LANES std::int32_t solveFramesWide (BandFilterSet2& set, const std::size_t* bands, Lanes2* a, const Lanes2* x,
                                         const BandGainBlock2& g, std::int32_t n, Lanes2 leaving) noexcept
{
    constexpr std::size_t pairs = Count / 2;
    constexpr bool odd = Count % 2 != 0;
    BiquadPair4 sections[pairs];
    Lanes4 lastFactors[pairs];
    VANTREL_UNROLLED
    for (std::size_t p = 0; p < pairs; ++p)
    {
        sections[p] = sectionPair (set.sectionsA[bands[2 * p]], set.sectionsA[bands[2 * p + 1]]);
        lastFactors[p] = loadPairs (set.lastCutFactors[bands[2 * p]], set.lastCutFactors[bands[2 * p + 1]]);
    }
    BiquadSection2& last = set.sectionsA[bands[Count - 1]];
    Lanes2& lastFactor = set.lastCutFactors[bands[Count - 1]];
    const double& level = set.loopInputPeak;
    const double limit = runawayLimitOf (set);

    std::int32_t solved = n;
    for (std::int32_t j = 0; j < n; ++j)
    {
        const Lanes2* const frame = g.gains[j];
        const Lanes2 w = frame[kWideBand];
        const Lanes4 w4 = pairOf (w, w), x4 = pairOf (x[j], x[j]);
        SolveTermT<Lanes4> terms[pairs];
        SolveTerm lastTerm;
        Lanes4 sumMemory = pairOf (WideOnly ? w * x[j] : a[j], Lanes2 {});
        Lanes2 loop {};
        Lanes2 falls = j == 0 ? leaving : Lanes2 {};
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < pairs; ++p)
        {
            const Lanes4 gains = loadPairs (frame[bands[2 * p]], frame[bands[2 * p + 1]]);
            terms[p] = openTerm (feedForwardMask (w4, gains), x4, gains, w4);
            falls = falls + handover::channelLoops (loopFactorFallMask (cutFactor (terms[p]), lastFactors[p]));
        }
        if constexpr (odd)
        {
            const Lanes2 gb = frame[bands[Count - 1]];
            lastTerm = openTerm (feedForwardMask (w, gb), x[j], gb, w);
            falls = falls + loopFactorFallMask (cutFactor (lastTerm), lastFactor);
        }
        const Lanes4 falls4 = handover::channelsOf (falls, Lanes4 {});
        // Where a fall took a band's states down (see cutform::advance), the pairs' lanes together.
        Lanes4 handed4 {};
        Lanes2 handedLast {};
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < pairs; ++p)
        {
            handed4 = handed4 + closeTerm (sections[p], lastFactors[p], terms[p], falls4, level, set.loopWideCarried);
            addToSolvePacked (terms[p], sections[p].b0, sumMemory, loop);
        }
        if constexpr (odd)
        {
            handedLast = closeTerm (last, lastFactor, lastTerm, falls, level, set.loopWideCarried);
            addToSolvePacked (lastTerm, last.b0, sumMemory, loop);
        }
        const Lanes2 y = laneQuotient (lowPair (sumMemory) + highPair (sumMemory), 1.0 + loop);
        const Lanes4 y4 = pairOf (y, y);
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < pairs; ++p)
            stepSolved (sections[p], terms[p], y4);
        if constexpr (odd)
            stepSolved (last, lastTerm, y);
        a[j] = y;
        if (cutform::passes (y, limit) || anyOf (handed4 > 0.0) || runningAway (handedLast)) [[unlikely]]
        {
            cutform::advance (y, limit, set.cascadeMix, set.cascadeHeading, set.cutFormFadeStep,
                              handover::channelLoops (handed4) + handedLast);
            solved = j + 1;
            break;
        }
    }
    VANTREL_UNROLLED
    for (std::size_t p = 0; p < pairs; ++p)
    {
        storeSectionPair (sections[p], set.sectionsA[bands[2 * p]], set.sectionsA[bands[2 * p + 1]]);
        storePairs (lastFactors[p], set.lastCutFactors[bands[2 * p]], set.lastCutFactors[bands[2 * p + 1]]);
    }
    return solved;
}

// leaving: non-zero in a channel where a band left the loop at the block's start with a fall.
template <bool WideOnly>
std::int32_t solveFramesWide (BandFilterSet2& set, const std::size_t* bands, std::size_t count, Lanes2* a,
                              const Lanes2* x, const BandGainBlock2& g, std::int32_t n, Lanes2 leaving) noexcept
{
    switch (count)
    {
        case 2: return solveFramesWide<2, WideOnly> (set, bands, a, x, g, n, leaving);
        case 3: return solveFramesWide<3, WideOnly> (set, bands, a, x, g, n, leaving);
        case 4: return solveFramesWide<4, WideOnly> (set, bands, a, x, g, n, leaving);
        case 5: return solveFramesWide<5, WideOnly> (set, bands, a, x, g, n, leaving);
        default: return solveFramesWide<6, WideOnly> (set, bands, a, x, g, n, leaving);
    }
}
#endif

// Each lane's loop judged at the block's start from one frame's gains (bands outside `candidates`
// never cut; see cutform::judgeFrozen).
void judgeFrozen (BandFilterSet2& set, const Lanes2* gains, const bool (&candidates)[kBandCount], std::int32_t n) noexcept
{
    auto own = [&set] (std::size_t b) -> const BiquadSection2& { return set.sectionsA[b]; };
    const Lanes2 w = gains[kWideBand];
    double left[kBandCount] {}, right[kBandCount] {};
    for (std::size_t b = 0; b < kBands; ++b)
    {
        if (! candidates[b])
            continue;
        const Lanes2 g = gains[b];
        if (g.left < w.left)
            left[b] = w.left / g.left - 1.0;
        if (g.right < w.right)
            right[b] = w.right / g.right - 1.0;
    }
    {
        const bool unstable = cutsInCascade (set, left, own, 0);
        const bool atOnce = leavesAtOnce (set, candidates, left, own, unstable,
                                          set.frozenUnstableFrames.left, set.frozenStableFrames.left, set.cascadeMix.left, n, 0);
        cutform::judgeFrozen (set.cascadeHeading.left, set.cascadeMix.left, set.frozenUnstableFrames.left,
                              set.frozenStableFrames.left, unstable, atOnce, n, set.cutFormPersistFrames);
    }
    {
        const bool unstable = cutsInCascade (set, right, own, 1);
        const bool atOnce = leavesAtOnce (set, candidates, right, own, unstable,
                                          set.frozenUnstableFrames.right, set.frozenStableFrames.right, set.cascadeMix.right, n, 1);
        cutform::judgeFrozen (set.cascadeHeading.right, set.cascadeMix.right, set.frozenUnstableFrames.right,
                              set.frozenStableFrames.right, unstable, atOnce, n, set.cutFormPersistFrames);
    }
}

// Opens the terms of the frame's bands (those in `bands`), judges their loop (each channel one) and
// closes them, adding each to the frame's sums in band order.
// handed: where a fall took a band's states down.
void solveTerms (BandFilterSet2& set, UnsetArray<SolveTerm, kBandCount>& terms, const bool (&bands)[kBandCount],
                 const Lanes2* gains, Lanes2 x, Lanes2 falls, const double& level, Lanes2& sum, Lanes2& memory,
                 Lanes2& loop, Lanes2& handed) noexcept
{
    const Lanes2 w = gains[kWideBand];
    for (std::size_t b = 0; b < kBands; ++b)
    {
        if (! bands[b])
            continue;
        // A lane above w at this frame is fed forward here (see the single-lane bank).
        terms[b] = openTerm (feedForwardMask (w, gains[b]), x, gains[b], w);
        falls = falls + loopFactorFallMask (cutFactor (terms[b]), set.lastCutFactors[b]);
    }
    for (std::size_t b = 0; b < kBands; ++b)
    {
        if (! bands[b])
            continue;
        handed = handed + closeTerm (set.sectionsA[b], set.lastCutFactors[b], terms[b], falls, level, set.loopWideCarried);
        addToSolve (terms[b], set.sectionsA[b].b0, sum, memory, loop);
    }
}

// Solves the frame and steps its solved bands with the output: on the way to the cascade (see
// CutForm.h) the loop's members are damped first, in the lanes in the loop, and the output blends
// the loop's with the cascade's, which starts from `base` (W·x and the block-wise boosts).
Lanes2 solveFrame (BandFilterSet2& set, UnsetArray<SolveTerm, kBandCount>& terms, const bool (&solved)[kBandCount],
                   Lanes2 base, Lanes2 sum, Lanes2 memory, Lanes2 loop, double limit, Lanes2 handed) noexcept
{
    Lanes2 y = laneQuotient (sum + memory, 1.0 + loop);
    const Lanes2 k = cutform::damping (set, y, limit);
    if (k.left != 1.0 || k.right != 1.0)
    {
        y = laneQuotient (sum + k * memory, 1.0 + loop);
        for (std::size_t b = 0; b < kBands; ++b)
            if (solved[b])
            {
                // A lane fed forward keeps its states.
                const Lanes2 mask = terms[b].mask, scale = mask + (1.0 - mask) * k;
                scaleStates (set.sectionsA[b], scale);
                terms[b].memory = terms[b].memory * scale;
            }
    }
    for (std::size_t b = 0; b < kBands; ++b)
        if (solved[b])
            stepSolved (set.sectionsA[b], terms[b], y);
    Lanes2 result = y;
    if (awayFromLoop (set))
    {
        Lanes2 mask[kBandCount], input[kBandCount], factor[kBandCount];
        for (std::size_t b = 0; b < kBands; ++b)
            if (solved[b])
            {
                mask[b] = terms[b].mask;
                input[b] = terms[b].feedForwardInput;
                factor[b] = cutFactor (terms[b]);
            }
        auto own = [&set] (std::size_t b) -> const BiquadSection2& { return set.sectionsA[b]; };
        result = cutform::blend (set, y, runOwnCascade (set.cascadeStates, base, solved, mask, input, factor, own));
    }
    cutform::advance (y, limit, set.cascadeMix, set.cascadeHeading, set.cutFormFadeStep, handed);
    return result;
}

// Solo: the enabled and selected bands alone, each driven by its own gain, without W·x. Both
// dynamic banks run the bands' own sections here.
void stereoSolo (BandFilterSet2& set, AudioBlock2& block, const BandGainBlock2& g) noexcept
{
    const std::int32_t n = block.count;
    Lanes2 out[kAudioBlockCapacity] {};
    set.lastCutFactors = {};
    for (std::size_t b = 0; b < kBands; ++b)
    {
        if (! set.active[b] || ! set.bandSelected[b])
            continue;
        Lanes2 t[kAudioBlockCapacity];
        for (std::int32_t j = 0; j < n; ++j)
            t[j] = g.gains[j][b] * block.samples[j];
        runBiquad (set.sectionsA[b], t, n);
        for (std::int32_t j = 0; j < n; ++j)
            out[j] += t[j];
    }
    if (hasSaturationStages (set.qualityCode))
        processHysteresisStage (set.hysteresis, out, n, kNonlinearStageLevel);
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = out[j];
}

// Quality codes 1 and 2: the bank's change y − x passes the mode's difference stage.
void finishWithDifferenceStage (BandFilterSet2& set, AudioBlock2& block, const Lanes2* y, bool surgical,
                                const BandGainBlock2& g) noexcept
{
    const std::int32_t n = block.count;
    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->ran (set, { block.samples, y, &g.gains[0][0], kBandsWithWide, n, CutLoopCoefficients::own, false });
    if (! hasSaturationStages (set.qualityCode))
    {
        for (std::int32_t j = 0; j < n; ++j)
            block.samples[j] = y[j];
        return;
    }
    if (! surgical)
    {
        processHysteresisDifference (set.hysteresis, y, block.samples, n, kNonlinearStageLevel);
        return;
    }
    Lanes2 d[kAudioBlockCapacity];
    for (std::int32_t j = 0; j < n; ++j)
        d[j] = y[j] - block.samples[j];
    processDcDifferenceStage (set.dcStage, d, n);
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = block.samples[j] + d[j];
}
} // namespace

void processStereoBandBank (StereoCore& core, AudioBlock2& block, const BandGainBlock2& g, bool allowWide) noexcept
{
    auto& set = core.staticSet;
    if (set.soloActive)
    {
        stereoSolo (set, block, g);
        return;
    }

    const std::int32_t n = block.count;
    const Lanes2* x = block.samples;
    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->entering (set);
    // Lane masks for the whole block: a lane boosts only when W ≤ G holds on every frame. Away from
    // the plain loop every active band is solved frame by frame, in both forms.
    const bool away = awayFromLoop (set);
    bool blockWise[kBandCount] {}, solved[kBandCount] {};
    bool anySolved = false, anyBlockWise = false;
    for (std::size_t b = 0; b < kBands; ++b)
    {
        if (! set.active[b])
            continue;
        bool left = true, right = true;
        for (std::int32_t j = 0; j < n && (left || right); ++j)
        {
            const Lanes2 w = g.gains[j][kWideBand], gb = g.gains[j][b];
            left = left && w.left <= gb.left;
            right = right && w.right <= gb.right;
        }
        blockWise[b] = left && right && ! away && ! factorStillFalls (set.lastCutFactors[b]);
        solved[b] = ! blockWise[b];
        anySolved = anySolved || solved[b];
        anyBlockWise = anyBlockWise || blockWise[b];
    }

    // W·x, the sum every band adds to; where no band boosts over the whole block and the wide
    // solve runs, it forms each frame's W·x itself.
    BlockScratch<Lanes2> aSlots;
    Lanes2* const a = aSlots.data();
    auto startSum = [&]
    {
        for (std::int32_t j = 0; j < n; ++j)
            a[j] = g.gains[j][kWideBand] * x[j];
    };
    if (anyBlockWise)
        startSum();

    noteLoopLevels (set, x, g, n);
    const double& level = set.loopInputPeak;
    Lanes2 leaving {}, handedOver {};
    for (std::size_t b = 0; b < kBands; ++b)
    {
        if (! solved[b])
        {
            leaving = leaving + loopFactorFallMask (Lanes2 {}, set.lastCutFactors[b]);
            handedOver = handedOver
                         + followLoopFactor (set.sectionsA[b], set.lastCutFactors[b], Lanes2 {}, level, set.loopWideCarried);
        }
        if (! blockWise[b])
            continue;
        BlockScratch<Lanes2> tSlots;
        Lanes2* const t = tSlots.data();
        for (std::int32_t j = 0; j < n; ++j)
            t[j] = (g.gains[j][b] - g.gains[j][kWideBand]) * x[j];
        runBiquad (set.sectionsA[b], t, n);
        for (std::int32_t j = 0; j < n; ++j)
            a[j] += t[j];
    }

    if (anySolved)
    {
        // The loop's poles for the block's last gains (see cutform::judgeFrozen).
        if (n > 0)
            judgeFrozen (set, g.gains[n - 1], solved, n);
        cutform::headFor (set.cascadeHeading, handedOver);
        std::int32_t from = 0;
#if defined(VANTREL_HAS_LANES4)
        std::size_t solvedBands[kBandCount];
        std::size_t solvedCount = 0;
        for (std::size_t b = 0; b < kBands; ++b)
            if (solved[b])
                solvedBands[solvedCount++] = b;
        if (! awayFromLoop (set) && solvedCount > 1 && allowWide && kWideLanesAvailable)
        {
            if (anyBlockWise)
                from = solveFramesWide<false> (set, solvedBands, solvedCount, a, x, g, n, leaving);
            else
            {
                from = solveFramesWide<true> (set, solvedBands, solvedCount, a, x, g, n, leaving);
                // The rest of the block's sums start from W·x.
                for (std::int32_t j = from; j < n; ++j)
                    a[j] = g.gains[j][kWideBand] * x[j];
            }
        }
        else
#endif
        if (! anyBlockWise)
            startSum();
        const double limit = runawayLimitOf (set);
        for (std::int32_t j = from; j < n; ++j)
        {
            UnsetArray<SolveTerm, kBandCount> terms;
            Lanes2 sum = a[j], memory {}, loop {}, handed {};
            solveTerms (set, terms, solved, g.gains[j], x[j], j == 0 ? leaving : Lanes2 {}, level, sum, memory, loop,
                        handed);
            a[j] = solveFrame (set, terms, solved, a[j], sum, memory, loop, limit, handed);
        }
    }
    else
    {
        if (away)
            resetCutForm (set);
        set.frozenUnstableFrames = {};
        set.frozenStableFrames = set.frozenStableFrames + Lanes2 (n); // no cut: no loop to run away
        if (! anyBlockWise)
            startSum();
    }

    settleCutForm (set);
    finishWithDifferenceStage (set, block, a, false, g);
}

void processStereoBandBankSurgical (StereoCore& core, AudioBlock2& block, const BandGainBlock2& g) noexcept
{
    auto& set = core.staticSet;
    if (set.soloActive)
    {
        stereoSolo (set, block, g);
        return;
    }

    const std::int32_t n = block.count;
    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->entering (set);
    bool active[kBandCount];
    for (std::size_t b = 0; b < kBands; ++b)
    {
        active[b] = set.active[b];
        if (! active[b])
            set.lastCutFactors[b] = {};
    }
    noteLoopLevels (set, block.samples, g, n);
    const double& level = set.loopInputPeak;
    const double limit = runawayLimitOf (set);
    if (n > 0)
    {
        bool any = false;
        for (std::size_t b = 0; b < kBands; ++b)
            any = any || active[b];
        if (any)
            judgeFrozen (set, g.gains[n - 1], active, n);
        else
            resetCutForm (set);
    }
    Lanes2 out[kAudioBlockCapacity];
    for (std::int32_t j = 0; j < n; ++j)
    {
        const Lanes2 x = block.samples[j];
        const Lanes2 w = g.gains[j][kWideBand];
        UnsetArray<SolveTerm, kBandCount> terms;
        Lanes2 sum = w * x, memory {}, loop {}, handed {};
        solveTerms (set, terms, active, g.gains[j], x, Lanes2 {}, level, sum, memory, loop, handed);
        const Lanes2 y = solveFrame (set, terms, active, w * x, sum, memory, loop, limit, handed);
        for (std::size_t b = 0; b < kBands; ++b)
            if (! set.active[b])
            {
                auto& s = set.sectionsA[b];
                advanceBiquad (s, Lanes2 {}, biquadMemory (s, s)); // zero input: the state rings down
            }
        out[j] = y;
    }

    settleCutForm (set);
    finishWithDifferenceStage (set, block, out, true, g);
}

void processStereoStaticBandBank (StereoCore& core, AudioBlock2& block, const double (&gains)[kBandsWithWide]) noexcept
{
    runStaticBandStructure (core, block.samples, block.count, gains);
}

} // namespace vantrel::dsp
