// Band filter banks of the dynamic path.
#include "dsp/engine/BandBanks.h"

#include "dsp/base/CutLoop.h"
#include "dsp/design/QCompensation.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/engine/ChainConstants.h"
#include "dsp/engine/CutForm.h"
#include "dsp/base/Lanes4.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/design/StateHandover.h"

namespace vantrel::dsp
{

// Blends the band's two reference sections, sectionsA and sectionsB, into sectionsC by the
// compensated Q for gain c. Only coefficients are written: in the single-channel banks here the
// running states stay in sectionsA. The gain is the cache's only key, so a change of the reference
// sections, Q or code takes effect only when c differs from the cached gain.
template <typename T>
void refreshSurgicalSection (BandFilterSetT<T>& set, std::size_t b, double c) noexcept
{
    if (set.cachedSectionGains[b] == T (c))
        return;
    set.cachedSectionGains[b] = T (c);
    const double q = qCompensation (set.qCompCodes[b], c, set.sectionQs[b]);
    const auto blend = blendReferenceSections (coefficientsOf (set.sectionsA[b]), coefficientsOf (set.sectionsB[b]), q);
    auto& s = set.sectionsC[b];
    s.b0 = blend.b0;
    s.b1 = blend.b1;
    s.b2 = blend.b2;
    s.a1 = blend.a1;
    s.a2 = blend.a2;
}

// The template's body is in this source file, so other units can link only against the two forms
// instantiated here.
template void refreshSurgicalSection<double> (BandFilterSet&, std::size_t, double) noexcept;
template void refreshSurgicalSection<Lanes2> (BandFilterSet2&, std::size_t, double) noexcept;

namespace
{
// Solo: the sum of the selected bands' sections driven by their gains, then (codes 1 and 2) the
// hysteresis stage on that sum.
void soloBank (BandFilterSet& set, AudioBlock& block, const BandGainBlock& g, bool surgical) noexcept
{
    const std::int32_t n = block.count;
    // Starts from silence, not from the wide-band path, so only the selected bands are heard.
    double out[kAudioBlockCapacity] {};
    // The cut loop does not run in solo. Zeroed factors mean that the next block outside solo
    // compares its factors with no cut at all, not with those from before the solo.
    set.lastCutFactors = {};
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! set.active[b] || ! set.bandSelected[b])
            continue;
        // The states are those of sectionsA in both modes; in Surgical mode only the coefficients
        // come from sectionsC.
        auto& state = set.sectionsA[b];
        for (std::int32_t j = 0; j < n; ++j)
        {
            const double c = g.gains[j][b];
            if (surgical)
                refreshSurgicalSection (set, b, c);
            const auto& coeffs = surgical ? set.sectionsC[b] : set.sectionsA[b];
            // Solo drives the section with the full gain c, not with c − w as the normal path
            // does, since there is no w·x underneath. A gain of 2 on a sample of 0.5 gives u = 1.
            const double u = c * block.samples[j];
            const double y = coeffs.b0 * u + biquadMemory (state, coeffs);
            advanceBiquad (state, u, y);
            out[j] += y;
        }
    }
    if (hasSaturationStages (set.qualityCode))
        processHysteresisStage (set.hysteresis, out, n, kNonlinearStageLevel);
    // Written back only now, because each band reads the original samples.
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = out[j];
}

// The lane forms the cut solve below needs: a lane pair on every processor, four lanes where the
// processor has the wide ones. A band at lane k of its group.
template <typename G> struct CutSections;
template <> struct CutSections<Lanes2> { using type = BiquadPair2; };

// The unnamed last argument carries no value. It only picks the overload for the lane type, so
// solveCutsInLanes can be written once for both widths.
inline Lanes2 lanesFrom (const double* v, Lanes2) noexcept { return { v[0], v[1] }; }
inline void lanesTo (Lanes2 g, double* v) noexcept { v[0] = g.left, v[1] = g.right; }
inline Lanes2 broadcastLanes (double v, Lanes2) noexcept { return Lanes2 (v); }
// f where c < w, +0 where the band feeds forward (w ≤ c); a where it feeds forward, else b.
inline Lanes2 zeroWhereForward (Lanes2 f, Lanes2 c, double w) noexcept
{
    // The caller has already divided w by c in each lane. Choosing 0 here also drops the NaN of
    // 0/0 where both gains are zero, which the one-band loop avoids by not dividing.
    return { c.left >= w ? 0.0 : f.left, c.right >= w ? 0.0 : f.right };
}
inline Lanes2 forwardSelect (Lanes2 c, double w, Lanes2 a, Lanes2 b) noexcept
{
    return { c.left >= w ? a.left : b.left, c.right >= w ? a.right : b.right };
}

#if defined(VANTREL_HAS_LANES4)
template <> struct CutSections<Lanes4> { using type = BiquadPair4; };

VANTREL_LANES4_OP Lanes4 lanesFrom (const double* v, Lanes4) noexcept { return { _mm256_loadu_pd (v) }; }
VANTREL_LANES4_OP void lanesTo (Lanes4 g, double* v) noexcept { _mm256_storeu_pd (v, g.v); }
VANTREL_LANES4_OP Lanes4 broadcastLanes (double v, Lanes4) noexcept { return broadcast4 (v); }
VANTREL_LANES4_OP Lanes4 zeroWhereForward (Lanes4 f, Lanes4 c, double w) noexcept
{
    // The ordered comparison is false for NaN, like the scalar >=, and clearing the lane's bits
    // leaves +0, so both widths select alike.
    return { _mm256_andnot_pd (_mm256_cmp_pd (c.v, _mm256_set1_pd (w), _CMP_GE_OQ), f.v) };
}
VANTREL_LANES4_OP Lanes4 forwardSelect (Lanes4 c, double w, Lanes4 a, Lanes4 b) noexcept
{
    // The blend takes its second operand where the mask is set, hence b first and a second.
    return { _mm256_blendv_pd (b.v, a.v, _mm256_cmp_pd (c.v, _mm256_set1_pd (w), _CMP_GE_OQ)) };
}
#endif

// The members' follow of a frame where the loop falls, with the whole loop's verdict (see
// solveCutsInLanes): out of line, so that the frames without a fall keep their registers.
template <std::size_t Count, typename G, typename Sections>
inline void followFallingLoopIn (Sections* sections, G* last, const G* factor, G falls, const double& level,
                                 const double& wide, int& verdict) noexcept
{
    constexpr std::size_t width = sizeof (G) / sizeof (double);
    // Rounded up to whole vectors: 5 bands in four-lane vectors take 2 groups and 8 slots, in lane
    // pairs 3 groups and 6 slots.
    constexpr std::size_t groups = (Count + width - 1) / width;
    constexpr std::size_t slots = groups * width;
    // The unpacking of the lanes sits inside the lambda, so a frame pays for it only when the
    // verdict is really asked for.
    const auto ask = [&] {
        struct Member
        {
            double b0, b1, b2, a1, a2, x1, x2, y1, y2;
        };
        // One row for each field and one column for each slot. The row order must match fields,
        // Member and the initialiser of m[k] below; a swap would compile and mix up coefficients
        // and states.
        double v[9][slots], f[slots];
        for (std::size_t p = 0; p < groups; ++p)
        {
            const auto& q = sections[p];
            const std::size_t at = p * width;
            const G* fields[9] = { &q.b0, &q.b1, &q.b2, &q.a1, &q.a2, &q.x1, &q.x2, &q.y1, &q.y2 };
            for (std::size_t i = 0; i < 9; ++i)
                lanesTo (*fields[i], v[i] + at);
            lanesTo (factor[p], f + at);
        }
        // Indexed by position in the cut list, not by band number. Only the first Count entries
        // become members, so padding slots are left out: 6 bands in four-lane vectors have 8
        // slots.
        Member m[kBandCount] {};
        bool members[kBandCount] {};
        double loopFactors[kBandCount] {};
        for (std::size_t k = 0; k < Count; ++k)
        {
            m[k] = { v[0][k], v[1][k], v[2][k], v[3][k], v[4][k], v[5][k], v[6][k], v[7][k], v[8][k] };
            members[k] = true;
            loopFactors[k] = f[k];
        }
        // Passed twice below, as the source of states and of coefficients, because a lane section
        // holds both here. The Surgical bank passes two different sources.
        const auto memberOf = [&m] (std::size_t k) -> const Member& { return m[k]; };
        return loopFreeResponsePasses (members, loopFactors, memberOf, memberOf, handover::runawayLimit (level, wide));
    };
    const auto loopPasses = loopVerdict (ask, verdict);
    for (std::size_t p = 0; p < groups; ++p)
        followLoopFactor (sections[p], last[p], factor[p], falls, level, wide, loopPasses);
}

template <std::size_t Count, typename Sections>
[[gnu::noinline]] void followFallingLoop (Sections* sections, Lanes2* last, const Lanes2* factor, Lanes2 falls,
                                          const double& level, const double& wide, int& verdict) noexcept
{
    followFallingLoopIn<Count> (sections, last, factor, falls, level, wide, verdict);
}

#if defined(VANTREL_HAS_LANES4)
template <std::size_t Count, typename Sections>
[[gnu::noinline]] VANTREL_WIDE_LANES void followFallingLoop (Sections* sections, Lanes4* last, const Lanes4* factor,
                                                             Lanes4 falls, const double& level, const double& wide,
                                                             int& verdict) noexcept
{
    followFallingLoopIn<Count> (sections, last, factor, falls, level, wide, verdict);
}
#endif

// The per-sample loop of the Count cut bands cuts[0..Count) (solved together, not in cascade) with
// the bands side by side in the lanes of G: each lane takes its band's steps of the one-band loop
// below in their order, and the frame's sums still add band by band. Lanes beyond the count stay
// empty (no coefficients, no state, a gain level with w). Returns the frames solved: all of them,
// or up to the one whose output passed the loop's limit, from where the caller runs the fade to the
// cascade (see CutForm.h).
template <std::size_t Count, typename G>
inline std::int32_t solveCutsInLanes (BandFilterSet& set, const std::size_t* cuts, double* out, const double* x,
                              const BandGainBlock& g, std::int32_t n, double leaving) noexcept
{
    const double& level = set.loopInputPeak;
    const double limit = runawayLimitOf (set);
    constexpr std::size_t width = sizeof (G) / sizeof (double);
    constexpr std::size_t groups = (Count + width - 1) / width;
    constexpr std::size_t slots = groups * width;
    using Sections = typename CutSections<G>::type;
    Sections sections[groups];
    G last[groups];
    {
        // The zero initialisers fill the padding slots: with no coefficients and no states, those
        // lanes contribute nothing to the frame.
        double b0[slots] {}, b1[slots] {}, b2[slots] {}, a1[slots] {}, a2[slots] {};
        double x1[slots] {}, x2[slots] {}, y1[slots] {}, y2[slots] {}, factors[slots] {};
        for (std::size_t k = 0; k < Count; ++k)
        {
            const auto& sec = set.sectionsA[cuts[k]];
            b0[k] = sec.b0, b1[k] = sec.b1, b2[k] = sec.b2, a1[k] = sec.a1, a2[k] = sec.a2;
            x1[k] = sec.x1, x2[k] = sec.x2, y1[k] = sec.y1, y2[k] = sec.y2;
            factors[k] = set.lastCutFactors[cuts[k]];
        }
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < groups; ++p)
        {
            const std::size_t at = p * width;
            sections[p] = { lanesFrom (b0 + at, G {}), lanesFrom (b1 + at, G {}), lanesFrom (b2 + at, G {}),
                            lanesFrom (a1 + at, G {}), lanesFrom (a2 + at, G {}), lanesFrom (x1 + at, G {}),
                            lanesFrom (x2 + at, G {}), lanesFrom (y1 + at, G {}), lanesFrom (y2 + at, G {}) };
            last[p] = lanesFrom (factors + at, G {});
        }
    }
    // b0 does not change during the block, so it is unpacked once for the scalar sums; the
    // memories, factors and inputs are unpacked for each frame.
    double b0s[slots];
    VANTREL_UNROLLED
    for (std::size_t p = 0; p < groups; ++p)
        lanesTo (sections[p].b0, b0s + p * width);

    std::int32_t solved = n;
    int verdict = -1; // the whole loop's, once a block (see LoopVerdict)
    for (std::int32_t j = 0; j < n; ++j)
    {
        const double* const gains = g.gains[j];
        const double w = gains[kWideBand];
        double c[slots], memories[slots], factors[slots], inputs[slots];
        for (std::size_t k = 0; k < slots; ++k)
            c[k] = k < Count ? gains[cuts[k]] : w;
        G memory[groups], factor[groups], input[groups], gain[groups];
        // The bands that left the loop at the block's start count at its first frame.
        G falls = broadcastLanes (j == 0 ? leaving : 0.0, G {});
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < groups; ++p)
        {
            gain[p] = lanesFrom (c + p * width, G {});
            // A cut is made by feeding the section's output back with the factor w/c − 1. With w =
            // 1 and c = 0.25 the factor is 3, and where the section's response is 1 the loop gives
            // 1/(1 + 3) = 0.25, the wanted gain.
            factor[p] = zeroWhereForward (broadcastLanes (w, G {}) / gain[p] - 1.0, gain[p], w);
            // Compared for all groups before any of them follows, because following moves last on
            // to the new factor.
            falls = falls + loopFactorFallMask (factor[p], last[p]);
        }
        // A fall in one lane concerns the whole loop, so the lanes are combined; the one-band loop
        // likewise hands a single sum to each of its bands.
        falls = handover::wholeLoop (falls);
        // A fall asks the whole loop for its free response, from the lanes (see
        // handover::AloneInLoop); the frames without one follow as they did.
        if (runningAway (falls)) [[unlikely]]
            followFallingLoop<Count> (sections, last, factor, falls, level, set.loopWideCarried, verdict);
        else
        {
            VANTREL_UNROLLED
            for (std::size_t p = 0; p < groups; ++p)
                followLoopFactor (sections[p], last[p], factor[p], falls, level, set.loopWideCarried);
        }
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < groups; ++p)
        {
            // Read after the follow above, which may hand over states, and before advanceBiquad.
            // It is the part of the section's output that does not depend on this frame's input,
            // which is what lets the loop be solved without a delay.
            memory[p] = biquadMemory (sections[p], sections[p]);
            // Only the excess over w is fed forward, as out already holds w·x. A padding lane has
            // the gain w, so its input is 0.
            input[p] = (gain[p] - w) * x[j];
            lanesTo (memory[p], memories + p * width);
            lanesTo (factor[p], factors + p * width);
            lanesTo (input[p], inputs + p * width);
        }
        // out[j] comes in with the wide-band path and the boost bands already summed, and leaves
        // as the frame's finished output.
        double s = out[j], memorySum = 0.0, loop = 0.0;
        VANTREL_UNROLLED
        for (std::size_t k = 0; k < Count; ++k)
        {
            if (c[k] >= w)
                s += b0s[k] * inputs[k] + memories[k];
            else
            {
                memorySum += memories[k];
                loop += factors[k] * b0s[k];
            }
        }
        // Each looped band takes in −factor·y and puts out b0·(−factor·y) + memory. Collecting y
        // on one side gives this division, which solves the bands together. With s = 1, no
        // memories, and factor and b0 of 1 and 0.5, and of 3 and 0.1, loop is 0.8 and y is about
        // 0.556.
        const double y = (s + memorySum) / (1.0 + loop);
        const G feedback = broadcastLanes (y, G {});
        VANTREL_UNROLLED
        for (std::size_t p = 0; p < groups; ++p)
        {
            auto& sec = sections[p];
            const G u = forwardSelect (gain[p], w, input[p], -factor[p] * feedback);
            // The section's output is rebuilt from the memory taken before y was known; asking for
            // the memory again after advancing would belong to the next frame.
            advanceBiquad (sec, u, sec.b0 * u + memory[p]);
        }
        out[j] = y;
        // The whole loop's verdict is asked only where a fall would hand a member's states over, and
        // passing, has them handed over: the lane heads for the cascade (see cutform::advance), and
        // the frame loop runs the fade from the next frame.
        const double handed = verdict == 1 ? 1.0 : 0.0;
        if (cutform::passes (y, limit, handed)) [[unlikely]]
        {
            cutform::advance (y, limit, set.cascadeMix, set.cascadeHeading, set.cutFormFadeStep, handed);
            // This frame is complete: its output is stored and its states have advanced. If the
            // limit is passed at j = 9, the result is 10 and the caller goes on at frame 10.
            solved = j + 1;
            break;
        }
    }

    double x1[slots], x2[slots], y1[slots], y2[slots], factors[slots];
    VANTREL_UNROLLED
    for (std::size_t p = 0; p < groups; ++p)
    {
        const std::size_t at = p * width;
        lanesTo (sections[p].x1, x1 + at), lanesTo (sections[p].x2, x2 + at);
        lanesTo (sections[p].y1, y1 + at), lanesTo (sections[p].y2, y2 + at);
        lanesTo (last[p], factors + at);
    }
    // Only the first Count slots go back to the set; the padding slots belong to no band. This
    // also runs after an early break, so the caller's loop continues from the states of the last
    // solved frame.
    for (std::size_t k = 0; k < Count; ++k)
    {
        auto& sec = set.sectionsA[cuts[k]];
        sec.x1 = x1[k], sec.x2 = x2[k], sec.y1 = y1[k], sec.y2 = y2[k];
        set.lastCutFactors[cuts[k]] = factors[k];
    }
    return solved;
}

#if defined(VANTREL_HAS_LANES4)
template <std::size_t Count>
VANTREL_WIDE_LANES std::int32_t solveCutsWide (BandFilterSet& set, const std::size_t* cuts, double* out, const double* x,
                                               const BandGainBlock& g, std::int32_t n, double leaving) noexcept
{
    return solveCutsInLanes<Count, Lanes4> (set, cuts, out, x, g, n, leaving);
}
#endif

// Four bands to a vector in the wide lanes where the processor has them, else two in a lane pair.
template <std::size_t Count>
std::int32_t solveCuts (BandFilterSet& set, const std::size_t* cuts, double* out, const double* x, const BandGainBlock& g,
                        std::int32_t n, double leaving) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (kWideLanesAvailable)
        return solveCutsWide<Count> (set, cuts, out, x, g, n, leaving);
#endif
    return solveCutsInLanes<Count, Lanes2> (set, cuts, out, x, g, n, leaving);
}

// leaving: non-zero where a band left the loop at the block's start with a fall of its factor.
// Returns the frames solved (see solveCutsInLanes).
std::int32_t solveCutsTogether (BandFilterSet& set, const std::size_t* cuts, std::size_t count, double* out,
                                const double* x, const BandGainBlock& g, std::int32_t n, double leaving) noexcept
{
    // Turns the run-time count into a template constant, so that the loops have fixed lengths. The
    // count must be 2 to 6: the default case takes six entries of cuts whatever the count says.
    switch (count)
    {
        case 2: return solveCuts<2> (set, cuts, out, x, g, n, leaving);
        case 3: return solveCuts<3> (set, cuts, out, x, g, n, leaving);
        case 4: return solveCuts<4> (set, cuts, out, x, g, n, leaving);
        case 5: return solveCuts<5> (set, cuts, out, x, g, n, leaving);
        default: return solveCuts<6> (set, cuts, out, x, g, n, leaving);
    }
}
} // namespace

// Runs a block with each band's own fixed section. Bands that need no cut are added over the whole
// block first; the rest are solved sample by sample around the result, because their feedback
// depends on the common output. grouped allows the lane solver for two or more cut bands; the
// scalar loop handles the remaining cases and finishes a block that the lanes left early.
void processBandBank (BandFilterSet& set, AudioBlock& block, const BandGainBlock& g, bool grouped) noexcept
{
    if (set.soloActive)
    {
        soloBank (set, block, g, false);
        return;
    }

    const std::int32_t n = block.count;
    // An alias, not a copy. block.samples must stay untouched until the end, since the cut loop,
    // the tap and the saturation difference still read the input through it.
    const double* x = block.samples;
    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->entering (set);

    // Away from the plain loop every active band is solved frame by frame, in both forms.
    const bool away = awayFromLoop (set);
    // The choice holds for the whole block: one sample below w is enough. Gains of 1.2, 1.0 and
    // 0.9 against w = 1 make the band a cut band at the third sample. The factor left from the
    // block before can also keep a band here although its gains are no longer below w.
    bool cut[kBandCount] {};
    bool anyCut = false;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! set.active[b])
            continue;
        cut[b] = away || factorStillFalls (set.lastCutFactors[b]);
        for (std::int32_t j = 0; j < n && ! cut[b]; ++j)
            cut[b] = g.gains[j][b] < g.gains[j][kWideBand];
        anyCut = anyCut || cut[b];
    }

    double out[kAudioBlockCapacity];
    for (std::int32_t j = 0; j < n; ++j)
        out[j] = g.gains[j][kWideBand] * x[j];
    // Comes before the first use of the loop's levels: the handovers of the boost bands below
    // already depend on them.
    noteLoopLevels (set, x, g, n);
    const double& level = set.loopInputPeak;

    // Boost bands block by block; a band level with w still runs (on zeros) so its states ring down.
    double leaving = 0.0, handedOver = 0.0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! cut[b])
        {
            // Measured before followLoopFactor, which replaces the last factor by 0; after it
            // there would be no fall left to see. Bands that are switched off pass through here
            // too, so their old factors are also brought to 0.
            leaving += loopFactorFallMask (0.0, set.lastCutFactors[b]);
            handedOver += followLoopFactor (set.sectionsA[b], set.lastCutFactors[b], 0.0, level, set.loopWideCarried);
        }
        if (! set.active[b] || cut[b])
            continue;
        double t[kAudioBlockCapacity];
        // out already holds w·x, so the section gets only the difference. With w = 1, gain 2 and x
        // = 0.5 it is driven with 0.5, and where its response is 1 the sum is 1.0, twice the
        // input.
        for (std::int32_t j = 0; j < n; ++j)
            t[j] = (g.gains[j][b] - g.gains[j][kWideBand]) * x[j];
        runBiquad (set.sectionsA[b], t, n);
        for (std::int32_t j = 0; j < n; ++j)
            out[j] += t[j];
    }

    // Cut bands, per sample. A cut band whose gain stands above w at some sample of the block is fed
    // forward at that sample: its inverse with the negative factor w/g − 1 is only stable where the
    // band's boost design, used as a cut, is minimum-phase, which shelves with overshoot are not.
    // Close to the crossing both forms give nearly the same, as in the Surgical bank.
    // The loop's poles for the block's last gains (see cutform::judgeFrozen).
    auto ownSection = [&set] (std::size_t b) -> const BiquadSection& { return set.sectionsA[b]; };
    if (! anyCut)
    {
        // Away from the loop each active band counts as cut, so reaching this point means that no
        // band is active and there is nothing left to fade.
        if (away)
            resetCutForm (set);
        set.frozenUnstableFrames = 0.0;
        set.frozenStableFrames += n; // no cut: no loop to run away
    }
    else if (n > 0)
    {
        // Only the last frame's gains are judged, and n must be positive for that index to exist.
        // Bands at or above w there keep the factor 0 and so stay out of the loop's poles.
        double factor[kBandCount] {};
        const double w = g.gains[n - 1][kWideBand];
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            if (set.active[b] && cut[b] && g.gains[n - 1][b] < w)
                factor[b] = w / g.gains[n - 1][b] - 1.0;
        const bool unstable = cutsInCascade (set, factor, ownSection);
        const bool atOnce = leavesAtOnce (set, cut, factor, ownSection, unstable,
                                          set.frozenUnstableFrames, set.frozenStableFrames, set.cascadeMix, n);
        cutform::judgeFrozen (set.cascadeHeading, set.cascadeMix, set.frozenUnstableFrames, set.frozenStableFrames,
                              unstable, atOnce, n, set.cutFormPersistFrames);
        cutform::headFor (set.cascadeHeading, handedOver);
    }

    // Packed in ascending band order. Lane k belongs to band cuts[k], and the sums add in the same
    // order as in the scalar loop.
    std::size_t cuts[kBandCount];
    std::size_t cutCount = 0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (set.active[b] && cut[b])
            cuts[cutCount++] = b;
    std::int32_t from = 0;
    // Asked again and not taken from away, because the judgement above may have changed the
    // heading. The lane solver has no cascade path, so it may start only on the plain loop.
    if (! awayFromLoop (set) && cutCount > 1 && grouped)
        from = solveCutsTogether (set, cuts, cutCount, out, x, g, n, leaving);
    // Frames before from are finished in out; those after it still hold the wide-band path plus
    // the boost bands, which is what s starts from.
    if (anyCut && from < n)
    {
        const double limit = runawayLimitOf (set);
        int verdict = -1; // the whole loop's, once a block (see LoopVerdict)
        for (std::int32_t j = from; j < n; ++j)
        {
            const double w = g.gains[j][kWideBand];
            double s = out[j], memorySum = 0.0, loop = 0.0;
            double input[kBandCount] {}, memory[kBandCount] {}, factor[kBandCount] {};
            bool forward[kBandCount] {};
            // Counted at the block's first frame only. If the lanes have already solved frame 0,
            // this loop starts later and does not count it twice.
            double loopFalls = j == 0 ? leaving : 0.0;
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                if (! set.active[b] || ! cut[b])
                    continue;
                const double c = g.gains[j][b];
                forward[b] = c >= w;
                if (! forward[b])
                    factor[b] = w / c - 1.0;
                // The sum over the bands must be complete before any band follows, because each
                // band's follow receives the whole loop's falls.
                loopFalls += loopFactorFallMask (factor[b], set.lastCutFactors[b]);
            }
            bool members[kBandCount] {};
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
                members[b] = set.active[b] && cut[b];
            const auto ask = [&] {
                return loopFreeResponsePasses (members, factor, ownSection, ownSection,
                                               handover::runawayLimit (level, set.loopWideCarried));
            };
            const auto loopPasses = loopVerdict (ask, verdict);
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                if (! set.active[b] || ! cut[b])
                    continue;
                auto& sec = set.sectionsA[b];
                const double c = g.gains[j][b];
                // sec appears twice, as the states and as the coefficients, which are one object
                // in this bank. It must come before biquadMemory, so that a handover already shows
                // in this frame.
                followLoopFactor (sec, sec, set.lastCutFactors[b], factor[b], loopFalls, level, set.loopWideCarried,
                                  loopPasses);
                memory[b] = biquadMemory (sec, sec);
                if (forward[b])
                {
                    input[b] = (c - w) * x[j];
                    s += sec.b0 * input[b] + memory[b];
                }
                else
                {
                    memorySum += memory[b];
                    loop += factor[b] * sec.b0;
                }
            }
            // The same delay-free solution as in solveCutsInLanes.
            double y = (s + memorySum) / (1.0 + loop);
            const double k = cutform::damping (set, y, limit);
            // Only the looped bands' memories are damped; s, with the fed-forward bands in it,
            // stays whole. With s = 0.2, memorySum = 8, loop = 1 and k = 0.5, y falls from 4.1 to
            // 2.1.
            if (k != 1.0)
                y = (s + k * memorySum) / (1.0 + loop);
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                if (! set.active[b] || ! cut[b])
                    continue;
                auto& sec = set.sectionsA[b];
                if (k != 1.0 && ! forward[b])
                {
                    // The states must shrink with the output, or the next frame would start from
                    // the undamped values. The memory is linear in the states, so scaling it by k
                    // equals reading it again.
                    scaleStates (sec, k);
                    memory[b] *= k;
                }
                const double u = forward[b] ? input[b] : -factor[b] * y;
                advanceBiquad (sec, u, sec.b0 * u + memory[b]);
            }
            double result = y;
            if (awayFromLoop (set))
            {
                double mask[kBandCount];
                for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
                    mask[b] = forward[b] ? 1.0 : 0.0;
                // Reads out[j] before it is overwritten below: it is still the signal that enters
                // the cut bands. The mask is 1 for bands fed forward in this frame, so the cascade
                // treats them as the loop does.
                const double cascade = runOwnCascade (set.cascadeStates, out[j], cut, mask, input, factor, ownSection);
                result = cutform::blend (set, y, cascade);
            }
            // A passing verdict had a member's states handed over (see solveCutsInLanes).
            cutform::advance (y, limit, set.cascadeMix, set.cascadeHeading, set.cutFormFadeStep, verdict == 1 ? 1.0 : 0.0);
            out[j] = result;
        }
    }
    settleCutForm (set);
    // Reported before the saturation stage and before block.samples is overwritten, so the tap
    // sees the input together with the linear output.
    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->ran (set, { x, out, &g.gains[0][0], kBandsWithWide, n, CutLoopCoefficients::own, false });

    if (hasSaturationStages (set.qualityCode))
    {
        double d[kAudioBlockCapacity];
        // Only what the bands changed goes through the hysteresis stage; the input itself is added
        // back unaltered. With x = 0.5 and out = 0.8 the stage sees 0.3.
        for (std::int32_t j = 0; j < n; ++j)
            d[j] = out[j] - x[j];
        processHysteresisStage (set.hysteresis, d, n, kNonlinearStageLevel);
        for (std::int32_t j = 0; j < n; ++j)
            block.samples[j] = x[j] + d[j];
        return;
    }
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = out[j];
}

// The bank for sections whose coefficients follow the gain. As sectionsC can change at each
// sample, no band is run ahead over the block and no lanes are used: boosts and cuts share one
// per-sample loop. Coefficients come from sectionsC, states from sectionsA, so the states carry on
// while the blend moves.
void processBandBankInterpolated (BandFilterSet& set, AudioBlock& block, const BandGainBlock& g) noexcept
{
    if (set.soloActive)
    {
        soloBank (set, block, g, true);
        return;
    }

    const std::int32_t n = block.count;
    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->entering (set);
    noteLoopLevels (set, block.samples, g, n);
    const double& level = set.loopInputPeak;
    const double limit = runawayLimitOf (set);
    // The loop's poles for the block's last gains (see cutform::judgeFrozen).
    auto blended = [&set] (std::size_t b) -> const BiquadSection& { return set.sectionsC[b]; };
    if (n > 0)
    {
        double factor[kBandCount] {};
        bool any = false;
        const double w = g.gains[n - 1][kWideBand];
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            any = any || set.active[b];
            const double c = g.gains[n - 1][b];
            if (! set.active[b] || ! (c < w))
                continue;
            // Needed before the poles are judged, since blended reads sectionsC, which still has
            // the blend of an earlier gain. The frame loop then refreshes it again for each
            // sample's own gain.
            refreshSurgicalSection (set, b, c);
            factor[b] = w / c - 1.0;
        }
        if (! any)
            resetCutForm (set);
        else
        {
            const bool unstable = cutsInCascade (set, factor, blended);
            // Written out band by band, here and in the frame loop, so a change of kBandCount has
            // to be carried into both lists.
            const bool members[kBandCount] = { set.active[0], set.active[1], set.active[2],
                                               set.active[3], set.active[4], set.active[5] };
            const bool atOnce = leavesAtOnce (set, members, factor, blended, unstable,
                                              set.frozenUnstableFrames, set.frozenStableFrames, set.cascadeMix, n);
            cutform::judgeFrozen (set.cascadeHeading, set.cascadeMix, set.frozenUnstableFrames, set.frozenStableFrames,
                                  unstable, atOnce, n, set.cutFormPersistFrames);
        }
    }
    double out[kAudioBlockCapacity];
    int verdict = -1; // the whole loop's, once a block (see LoopVerdict)
    for (std::int32_t j = 0; j < n; ++j)
    {
        const double x = block.samples[j];
        const double w = g.gains[j][kWideBand];
        double s = w * x, memorySum = 0.0, loop = 0.0;
        double input[kBandCount] {}, memory[kBandCount] {}, factor[kBandCount] {};
        bool boost[kBandCount] {};

        double loopFalls = 0.0;
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            if (! set.active[b])
            {
                // Dropped without counting as a fall, so a band switched on again later starts
                // from no cut.
                set.lastCutFactors[b] = 0.0;
                continue;
            }
            const double c = g.gains[j][b];
            // A gain equal to w counts as a boost: its input is 0 and its factor stays 0, so the
            // section only rings down.
            boost[b] = w <= c;
            if (! boost[b])
                factor[b] = w / c - 1.0;
            loopFalls += loopFactorFallMask (factor[b], set.lastCutFactors[b]);
        }
        // Asked after every member's blend is refreshed for the frame, before any has followed.
        const bool members[kBandCount] = { set.active[0], set.active[1], set.active[2],
                                           set.active[3], set.active[4], set.active[5] };
        const auto ask = [&] {
            // The verdict covers the whole loop, while the loop below refreshes one band at a
            // time; without this, later bands would be judged with an earlier frame's blend. The
            // second refresh below finds the gain cached and returns at once.
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
                if (set.active[b])
                    refreshSurgicalSection (set, b, g.gains[j][b]);
            const auto stateOf = [&set] (std::size_t b) -> const BiquadSection& { return set.sectionsA[b]; };
            return loopFreeResponsePasses (members, factor, stateOf, blended, handover::runawayLimit (level, set.loopWideCarried));
        };
        const auto loopPasses = loopVerdict (ask, verdict);
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            if (! set.active[b])
                continue;
            const double c = g.gains[j][b];
            // Must come first in the band's steps: the follow, the memory and b0 all have to use
            // the coefficients of this sample's gain.
            refreshSurgicalSection (set, b, c);
            const auto& coeffs = set.sectionsC[b];
            followLoopFactor (set.sectionsA[b], coeffs, set.lastCutFactors[b], factor[b], loopFalls, level,
                              set.loopWideCarried, loopPasses);
            memory[b] = biquadMemory (set.sectionsA[b], coeffs);
            if (boost[b])
            {
                input[b] = (c - w) * x;
                s += coeffs.b0 * input[b] + memory[b];
            }
            else
            {
                memorySum += memory[b];
                loop += factor[b] * coeffs.b0;
            }
        }

        double y = (s + memorySum) / (1.0 + loop);
        const double k = cutform::damping (set, y, limit);
        // The same damping as in processBandBank: y is solved again with the looped memories
        // scaled, then the states are scaled to match.
        if (k != 1.0)
            y = (s + k * memorySum) / (1.0 + loop);
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        {
            if (! set.active[b])
                continue;
            if (k != 1.0 && ! boost[b])
            {
                scaleStates (set.sectionsA[b], k);
                memory[b] *= k;
            }
            const double u = boost[b] ? input[b] : -factor[b] * y;
            // b0 comes from sectionsC, like the coefficients used for memory[b]; the b0 of
            // sectionsA belongs to one of the two references, not to the blend.
            advanceBiquad (set.sectionsA[b], u, set.sectionsC[b].b0 * u + memory[b]);
        }
        double result = y;
        if (awayFromLoop (set))
        {
            double mask[kBandCount];
            bool members[kBandCount];
            for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            {
                mask[b] = boost[b] ? 1.0 : 0.0;
                members[b] = set.active[b];
            }
            // The cascade starts from w·x alone, because no boost band has been added beforehand;
            // the boosts reach it through mask and input.
            const double cascade = runOwnCascade (set.cascadeStates, w * x, members, mask, input, factor, blended);
            result = cutform::blend (set, y, cascade);
        }
        // A passing verdict had a member's states handed over (see solveCutsInLanes).
        cutform::advance (y, limit, set.cascadeMix, set.cascadeHeading, set.cutFormFadeStep, verdict == 1 ? 1.0 : 0.0);
        out[j] = result;
    }
    settleCutForm (set);
    // Passes the blended mark, since this bank's loop ran on sectionsC and not on the bands' own
    // coefficients.
    if (set.cutLoopTap != nullptr)
        set.cutLoopTap->ran (set, { block.samples, out, &g.gains[0][0], kBandsWithWide, n, CutLoopCoefficients::blended,
                                    false });

    if (hasSaturationStages (set.qualityCode))
    {
        double d[kAudioBlockCapacity];
        // Taken while block.samples still holds the input. The stage works on the difference
        // alone, so where the bands change nothing it is given zeros.
        for (std::int32_t j = 0; j < n; ++j)
            d[j] = out[j] - block.samples[j];
        processDcDifferenceStage (set.dcStage, d, n);
        for (std::int32_t j = 0; j < n; ++j)
            block.samples[j] = block.samples[j] + d[j];
        return;
    }
    for (std::int32_t j = 0; j < n; ++j)
        block.samples[j] = out[j];
}

} // namespace vantrel::dsp
