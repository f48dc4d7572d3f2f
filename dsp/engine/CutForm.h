// Which form the cut bands run in: their shared delay-free loop, 1/(1 + Σ B_c·N_c), wherever that
// loop is stable, otherwise a cascade of each band's own inverse, Π 1/(1 + B_c·N_c), which is
// stable for every design (see dsp/design/CutLoop.h). The static structure, whose gains hold for a
// block, asks here for its form; the choice is cached against the loop factors and coefficients it
// was made for. The dynamic banks' gains move every sample, and a loop whose poles lie outside the
// circle for a block's frozen gains mostly stays bounded: they always run the shared loop, ask
// here only whether it needs watching, and judge it by what it does (runawayScale below).
//
// Sign convention of every cut band: its section is driven by −B·y = (g − w)·(y/g) and its output
// is added, y = s + N(−B·y), rather than driven by B·y and subtracted. For a band that stays a cut
// this is the same filter to the bit (every state is merely negated); where a band crosses w its
// input (g − w)·x as a boost and (g − w)·(y/g) as a cut both pass through zero, so the states carry
// over without the jump a flip of sign would give.
#pragma once

#include "dsp/base/CutLoop.h"
#include "dsp/engine/BlockFilters.h"
#include "dsp/base/EngineRecords.h"
#include "dsp/design/StateHandover.h"

#include <algorithm>
#include <cmath>

namespace vantrel::dsp
{

// factors[b]: band b's loop factor B_b, 0 for a band that does not cut. coefficientsOf(b) gives the
// section band b runs with. lane selects the cache (two-lane banks decide per lane).
template <typename T, typename CoefficientsOf>
bool cutsInCascade (BandFilterSetT<T>& set, const double (&factors)[kBandCount], CoefficientsOf coefficientsOf,
                    std::size_t lane = 0) noexcept
{
    auto& cache = set.cutForm[lane];
    // One pass: the factors, the membership and the members' sections against the cache, which
    // takes the new ones as it goes. A non-member's section is not kept: a band that joins changes
    // its membership and its factor, so its section is compared and taken then.
    bool same = cache.valid, sameBasis = cache.basisValid;
    double loopFactors[kBandCount];
    std::size_t count = 0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        const bool member = factors[b] != 0.0;
        same = same && cache.factors[b] == factors[b];
        sameBasis = sameBasis && cache.members[b] == member;
        cache.factors[b] = factors[b];
        cache.members[b] = member;
        if (! member)
            continue;
        const auto& c = coefficientsOf (b);
        auto& k = cache.coefficients[b];
        if (! (k[0] == c.b0 && k[1] == c.b1 && k[2] == c.b2 && k[3] == c.a1 && k[4] == c.a2))
        {
            same = sameBasis = false;
            k = { c.b0, c.b1, c.b2, c.a1, c.a2 };
        }
        loopFactors[count++] = factors[b];
    }
    if (same)
        return cache.cascade;
    cache.valid = true;
    // A single cut is its own inverse either way; the loop is only tested when bands share it.
    // Its polynomial's products are kept while the same sections share it.
    if (count > 1 && ! sameBasis)
    {
        BiquadCoefficients sections[kBandCount];
        std::size_t m = 0;
        for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
            if (cache.members[b])
            {
                const auto& c = coefficientsOf (b);
                sections[m++] = { c.b0, c.b1, c.b2, c.a1, c.a2 };
            }
        buildCutLoopBasis (sections, count, cache.basis);
    }
    cache.basisValid = count > 1;
    cache.cascade = count > 1 && ! cutLoopStable (cache.basis, loopFactors);
    return cache.cascade;
}

// One step of the cascade: y passes the inverse of each band in the loop (inLoop) in band order;
// every such section is stepped with its own stage's output.
template <typename T, typename CoefficientsOf>
T runCutCascade (BandFilterSetT<T>& set, T y, const bool (&inLoop)[kBandCount], const double (&factors)[kBandCount],
                 CoefficientsOf coefficientsOf) noexcept
{
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! inLoop[b])
            continue;
        const auto& c = coefficientsOf (b);
        auto& s = set.sectionsA[b];
        const T memory = biquadMemory (s, c);
        y = divideLanes (y + memory, 1.0 + c.b0 * factors[b]);
        const T u = -factors[b] * y;
        advanceBiquad (s, u, c.b0 * u + memory);
    }
    return y;
}

// Where the loop's output y, as the formulas give it this frame, passes its limit
// (handover::runawayLimit) the loop runs away: from that frame on its members' states are taken down
// by kRunawayFade a frame before the frame's output is taken (by more only where y would stand past
// the limit, so that it stays at it) until y is back under a quarter of the limit. Scaled a little
// each frame, the output never steps. Returns the scale for the members' states, 1 where the loop
// is left as the formulas run it; runaway keeps the lane's state.
[[gnu::noinline]] inline double runawayScaleSlow (double y, double limit, double& runaway) noexcept
{
    const double size = std::fabs (y);
    if (! (size <= limit))
    {
        runaway = 1.0;
        return std::isfinite (size) ? std::min (handover::kRunawayFade, limit / size) : 0.0;
    }
    if (size <= 0.25 * limit)
    {
        runaway = 0.0;
        return 1.0;
    }
    return handover::kRunawayFade;
}

inline double runawayScale (double y, double limit, double& runaway) noexcept
{
    if (std::fabs (y) <= limit && runaway == 0.0)
        return 1.0;
    return runawayScaleSlow (y, limit, runaway);
}

inline Lanes2 runawayScale (Lanes2 y, double limit, Lanes2& runaway) noexcept
{
    return { runawayScale (y.left, limit, runaway.left), runawayScale (y.right, limit, runaway.right) };
}

template <typename S, typename K>
inline void scaleStates (S& s, K k) noexcept
{
    s.x1 = s.x1 * k;
    s.x2 = s.x2 * k;
    s.y1 = s.y1 * k;
    s.y2 = s.y2 * k;
}

// What the loop's output is measured against (see handover::runawayLimit): the band structure's
// largest input, with the block's own counted (the guard takes it after each block), and the wide
// gain the loop's states carry. A cut's states stand for the factor `last` (lastCutFactors), that is
// for the wide gain g·(1 + last) with its gain g: under a falling wide gain they carry the earlier,
// larger one until the loop's memory has let it go. So that is counted with the block's own wide
// gains, held to the largest wide gain since the reset. Called as a bank starts its block, with
// each band's gain at its first frame.
inline double largestLane (double v) noexcept { return v; }
inline double largestLane (Lanes2 v) noexcept { return std::max (v.left, v.right); }
inline double carriedWide (double gain, double last) noexcept { return last > 0.0 ? gain * (1.0 + last) : 0.0; }
inline double carriedWide (Lanes2 gain, Lanes2 last) noexcept
{
    return std::max (carriedWide (gain.left, last.left), carriedWide (gain.right, last.right));
}

// frames: how many of the block's frames have a wide gain of their own (1 where it holds for the
// block).
template <typename T, typename WideOf, typename GainOf>
inline void noteLoopLevels (BandFilterSetT<T>& set, const T* x, const WideOf& wideOf, const GainOf& gainOf,
                            std::int32_t n, std::int32_t frames) noexcept
{
    set.loopInputPeak = largestMagnitude (x, n, set.loopInputPeak);
    auto lanes = wideOf (0);
    for (std::int32_t j = 1; j < frames; ++j)
        lanes = laneMax (lanes, wideOf (j));
    double wide = std::max (largestLane (lanes), 0.0);
    set.loopWidePeak = std::max (set.loopWidePeak, wide);
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (set.active[b])
            wide = std::max (wide, carriedWide (gainOf (b), set.lastCutFactors[b]));
    set.loopWideCarried = std::min (wide, set.loopWidePeak);
}

template <typename T, typename Gains>
inline void noteLoopLevels (BandFilterSetT<T>& set, const T* x, const Gains& g, std::int32_t n) noexcept
{
    noteLoopLevels (set, x, [&g] (std::int32_t j) { return g.gains[j][kWideBand]; },
                    [&g] (std::size_t b) { return g.gains[0][b]; }, n, n);
}

// Whether a lane's loop is being taken down.
inline bool runningAway (double runaway) noexcept { return runaway != 0.0; }
inline bool runningAway (Lanes2 runaway) noexcept { return runaway.left != 0.0 || runaway.right != 0.0; }

inline bool scales (double k) noexcept { return k != 1.0; }
inline bool scales (Lanes2 k) noexcept { return k.left != 1.0 || k.right != 1.0; }

// A band whose loop factor is still being taken down (see followLoopFactor) runs frame by frame
// even where it feeds forward for a whole block, so that its states fade rather than jump.
inline bool factorStillFalls (double last) noexcept { return handover::loopFactorFalls (0.0, last); }
inline bool factorStillFalls (Lanes2 last) noexcept { return factorStillFalls (last.left) || factorStillFalls (last.right); }

} // namespace vantrel::dsp
