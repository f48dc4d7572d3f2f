// Which form the cut bands run in: their shared delay-free loop, 1/(1 + Σ B_c·N_c), wherever that
// loop is stable, otherwise a cascade of each band's own inverse, Π 1/(1 + B_c·N_c), which is
// stable for every design (see dsp/design/CutLoop.h). The static structure, whose gains hold for a
// block, asks here for its form; the choice is cached against the loop factors and coefficients it
// was made for. The dynamic banks' gains move every sample, and a loop whose poles lie outside the
// circle for a block's frozen gains mostly stays bounded: they run the shared loop, judge it by
// what it does, and ask here only when a runaway has sent them to the cascade (cutform below).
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
#include <limits>

namespace vantrel::dsp
{

// factors[b]: band b's loop factor B_b, 0 for a band that does not cut. coefficientsOf(b) gives the
// section band b runs with. lane selects the cache (two-lane banks decide per lane).
template <typename CoefficientsOf>
bool cutsInCascade (CutFormCache& cache, const double (&factors)[kBandCount], CoefficientsOf coefficientsOf) noexcept
{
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

template <typename T, typename CoefficientsOf>
bool cutsInCascade (BandFilterSetT<T>& set, const double (&factors)[kBandCount], CoefficientsOf coefficientsOf,
                    std::size_t lane = 0) noexcept
{
    return cutsInCascade (set.cutForm[lane], factors, coefficientsOf);
}

// Whether the loop of the bands in `candidates` is unstable at rest, at the gains set (no dynamics
// acting) with the sections the lane runs now. No gains at rest known: stable.
template <typename T, typename CoefficientsOf>
bool unstableAtRest (BandFilterSetT<T>& set, const bool (&candidates)[kBandCount], CoefficientsOf coefficientsOf,
                     std::size_t lane = 0) noexcept
{
    if (set.restGains == nullptr)
        return false;
    const double w = set.restGains[kWideBand];
    double factors[kBandCount] {};
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (candidates[b] && set.restGains[b] < w)
            factors[b] = w / set.restGains[b] - 1.0;
    return cutsInCascade (set.restForm[lane], factors, coefficientsOf);
}

// Whether the loop of `factors` is unstable even with every factor scaled by `scale` (< 1): its
// poles lie well outside the circle, not just past it.
template <typename CoefficientsOf>
bool unstableScaled (const double (&factors)[kBandCount], CoefficientsOf coefficientsOf, double scale) noexcept
{
    BiquadCoefficients sections[kBandCount];
    double scaled[kBandCount];
    std::size_t m = 0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (factors[b] != 0.0)
        {
            const auto& c = coefficientsOf (b);
            sections[m] = { c.b0, c.b1, c.b2, c.a1, c.a2 };
            scaled[m++] = factors[b] * scale;
        }
    return m > 1 && ! cutLoopStable (sections, scaled, m);
}

// Whether the loop of `factors` has a pole outside the circle of `radius` (≥ 1): with z taken to
// radius·z every pole's magnitude is divided by radius, which is the loop of the sections with
// their k-th delay terms over radius^k.
template <typename CoefficientsOf>
bool unstablePast (const double (&factors)[kBandCount], CoefficientsOf coefficientsOf, double radius) noexcept
{
    BiquadCoefficients sections[kBandCount];
    double loopFactors[kBandCount];
    std::size_t m = 0;
    const double r1 = 1.0 / radius, r2 = r1 * r1;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (factors[b] != 0.0)
        {
            const auto& c = coefficientsOf (b);
            sections[m] = { c.b0, c.b1 * r1, c.b2 * r2, c.a1 * r1, c.a2 * r2 };
            loopFactors[m++] = factors[b];
        }
    return m > 1 && ! cutLoopStable (sections, loopFactors, m);
}

namespace cutform
{
// How far a loop unstable at rest may grow over a swing of the gains before it heads for the
// cascade (see headsAtOnce).
constexpr double kEpisodeGrowth = 1.4142135623730951; // 3 dB
} // namespace cutform

// Where a lane's frozen loop is unstable at rest and well outside the circle, whether it heads for
// the cascade with this block (see cutform::judgeFrozen): at once where nothing of the loop has
// sounded yet, else once its poles would have let it grow by kEpisodeGrowth over the frames it has
// stood unstable, this block's included. A bass line's onsets swung such a loop past the circle
// for about 4 ms at 192 kHz, by a pole radius of at most 1.0006 (a growth of about 1.2 over the
// swing), and the formulas stayed bounded; sent to the cascade at once, the output stood 0.43 of
// the loop's peak off them. A loop that runs away on kicks (a radius of 1.0077, also at 192 kHz:
// 28 % a 32-frame sub-block) still goes within a few sub-blocks, and a long block at once.
template <typename CoefficientsOf>
bool headsAtOnce (const double (&factors)[kBandCount], CoefficientsOf coefficientsOf, double unstableFrames,
                  double stableFrames, double mix, std::int32_t n) noexcept
{
    if (stableFrames == 0.0 && unstableFrames == 0.0 && mix == 0.0)
        return true;
    const double frames = unstableFrames + std::max (n, 1);
    return unstablePast (factors, coefficientsOf, std::pow (cutform::kEpisodeGrowth, 1.0 / frames));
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

// The dynamic banks' form, lane by lane. They run the shared loop as the formulas give it, and no
// device acts while it stays bounded. Where the loop's output passes its limit
// (handover::runawayLimit) it runs away: from the next frame the output fades over kFadeSeconds to
// the cascade of single inverses, which runs on states of its own (from zero), while the loop's
// members are damped by kRunawayFade a frame (down to the limit where the loop stands past it) and,
// the fade done, held at zero. The bank stays in the cascade while the block's frozen loop is
// unstable (cutsInCascade) and fades back to the loop, its members from zero, once it is stable. So
// a loop that stays unstable sounds as the designed cascade, one that stays bounded is the
// formulas', and neither switch steps the output: scaling the states in one sample stepped it by
// full scale, and a fade of the states alone held an unstable loop in a cycle between a quarter of
// its limit and the limit.
namespace cutform
{
constexpr double kFadeSeconds = 0.003;
// How long a block's frozen loop must stay unstable to count as running away (see judgeFrozen):
// the kicks' swings of the gains held it unstable for far less, and a steady tone's for good.
constexpr double kPersistSeconds = 0.1;
// How long a lane in the cascade waits, its block's frozen loop stable without a break, before it
// heads back to the loop (see judgeFrozen). Not longer: the cascade is not judged itself (a wait of
// 20 ms once held a lane in it until it ran away under automation, soak seed 46, before its states
// followed a falling factor; see fallScale).
constexpr double kReturnSeconds = 0.01;
// A frozen loop that this scale of its factors makes stable stands just past the circle (see
// judgeFrozen).
constexpr double kNearFactorScale = 0.9;
// The memory of the largest wide gain a cut's states may carry (see noteLoopLevels).
constexpr double kWideMemorySeconds = 0.005;

inline double fadeStep (double rate) noexcept { return rate > 0.0 ? 1.0 / (kFadeSeconds * rate) : 1.0; }
inline double persistFrames (double rate) noexcept { return kPersistSeconds * rate; }
inline double wideFade (double rate) noexcept { return rate > 0.0 ? std::exp (-1.0 / (kWideMemorySeconds * rate)) : 0.0; }

// The loop members' damping this frame in a lane: 1 while the lane heads for the loop. As a lane
// heads for the cascade it latches in `cap` what its loop gives at the first frame away, which its
// share of the fade never passes (see share).
inline double damping (double y, double limit, double mix, double heading, double& cap) noexcept
{
    if (heading == 0.0)
        return 1.0;
    if (cap == 0.0 || mix == 0.0) // the first frame away from the plain loop
        cap = std::max (std::isfinite (y) ? std::fabs (y) : 0.0, std::numeric_limits<double>::min());
    if (mix >= 1.0)
        return 0.0;
    const double size = std::fabs (y);
    if (size <= limit)
        return handover::kRunawayFade;
    return std::isfinite (size) ? std::min (handover::kRunawayFade, limit / size) : 0.0;
}
inline Lanes2 damping (Lanes2 y, double limit, Lanes2 mix, Lanes2 heading, Lanes2& cap) noexcept
{
    return { damping (y.left, limit, mix.left, heading.left, cap.left),
             damping (y.right, limit, mix.right, heading.right, cap.right) };
}
template <typename T>
inline T damping (BandFilterSetT<T>& set, T y, double limit) noexcept
{
    if (! (set.cascadeHeading != T {})) // no lane heads away
        return T {} + 1.0;
    return damping (y, limit, set.cascadeMix, set.cascadeHeading, set.headingCap);
}

// The loop's share of a fade: never more than the larger of what it gave at the first frame away
// (cap; 0 while the lane heads back to the loop) and what the cascade it fades to gives at the
// frame, so that what the input brings since still sounds. Damped by 5 % a frame alone, a loop
// already sounding when it was sent away grew 40 times over the fade (0.05 to 2.09, and the
// automatic gain lifted that to +30 dBFS); scaling its states down harder let the input through
// uncut. The bound starts at the loop's output and moves with the cascade, so it steps nothing.
inline double share (double y, double cap, double cascade) noexcept
{
    if (cap == 0.0)
        return y;
    const double bound = std::max (cap, std::fabs (cascade));
    return std::fabs (y) <= bound ? y : (y > 0.0 ? bound : -bound);
}
inline Lanes2 share (Lanes2 y, Lanes2 cap, Lanes2 cascade) noexcept
{
    return { share (y.left, cap.left, cascade.left), share (y.right, cap.right, cascade.right) };
}

// The frame's output from the loop's and the cascade's.
inline double blend (double loop, double cascade, double mix) noexcept { return (1.0 - mix) * loop + mix * cascade; }
inline Lanes2 blend (Lanes2 loop, Lanes2 cascade, Lanes2 mix) noexcept { return (1.0 - mix) * loop + mix * cascade; }
template <typename T>
inline T blend (const BandFilterSetT<T>& set, T loop, T cascade) noexcept
{
    return blend (share (loop, set.headingCap * set.cascadeHeading, cascade), cascade, set.cascadeMix);
}

// After a frame: a lane whose loop passed its limit heads for the cascade, and so does one whose
// falling factor had its states taken down (handedOver ≠ 0: the loop's free response passes the
// limit, see handover::followLoopFactorLane). Kept in the loop on its scaled states, such a loop
// went on climbing where automation kept the factors falling, in a channel silent after a kick: the
// formulas reached 10 and 30 times the input's peak times the wide gain (at least 1), the output 8.5
// and 11.5 from kicks of 0.7. The mix takes a step towards where the lane heads.
inline void advance (double loop, double limit, double& mix, double& heading, double step, double handedOver) noexcept
{
    if (heading == 0.0 && (handedOver != 0.0 || ! (std::fabs (loop) <= limit)))
        heading = 1.0;
    mix = heading != 0.0 ? std::min (1.0, mix + step) : std::max (0.0, mix - step);
}
inline void advance (Lanes2 loop, double limit, Lanes2& mix, Lanes2& heading, double step, Lanes2 handedOver) noexcept
{
    advance (loop.left, limit, mix.left, heading.left, step, handedOver.left);
    advance (loop.right, limit, mix.right, heading.right, step, handedOver.right);
}

// A lane whose members' states a fall took down as the block started heads for the cascade (see
// advance); called after the block's frozen loop is judged.
inline void headFor (double& heading, double handedOver) noexcept
{
    if (handedOver != 0.0)
        heading = 1.0;
}
inline void headFor (Lanes2& heading, Lanes2 handedOver) noexcept
{
    headFor (heading.left, handedOver.left);
    headFor (heading.right, handedOver.right);
}

inline bool away (double v) noexcept { return v != 0.0; }
inline bool away (Lanes2 v) noexcept { return v.left != 0.0 || v.right != 0.0; }

// Whether the loop's output passed its limit in a lane, or a fall handed its states over there
// (the grouped solves leave the frame loop there for the one that fades).
inline bool passes (double y, double limit) noexcept { return ! (std::fabs (y) <= limit); }
inline bool passes (Lanes2 y, double limit) noexcept { return passes (y.left, limit) || passes (y.right, limit); }
inline bool passes (double y, double limit, double handedOver) noexcept { return handedOver != 0.0 || passes (y, limit); }

// At a block's start, from its frozen loop. A lane in the cascade whose frozen loop has stayed
// stable for kReturnSeconds without a break heads back to the loop, its members from zero: the
// gains' swings left a loop unstable at rest stable for a block or two at a time, and each return
// let it climb again (in 4 of 240 random sessions of dynamic cuts the loop's peak stood 6.7 to 9.3
// times the cascade's, under 4 times with the wait). A lane in the loop whose frozen loop is
// unstable heads for the cascade at once where the loop is also unstable at rest (at the gains set,
// as the response is drawn) and the frozen loop stands well outside the circle (unstable still with
// its factors scaled by kNearFactorScale), from the first frame after a reset and otherwise once
// its poles would have let it grow by kEpisodeGrowth over the swing (headsAtOnce): such a loop runs
// away from its first frame, and again from any frame where the gains come back to rest; with the
// grace below it burst to 30 times the drawn response at the start of a session, after each return
// to the loop and between kicks, and the automatic gain lifted what got through. A frozen loop just
// past the circle keeps the grace even so: cuts under a wide band expanding below its threshold
// stood there for blocks between kicks, stayed bounded, and as the cascade sounded 3.8 times the
// loop's peak off the formulas. Where nothing of the loop has sounded yet (after a reset: both
// counts 0, every state at zero) the cascade plays from that very frame, with no fade. A loop
// stable at rest heads for the cascade too once its frozen poles would have let it grow by
// kEpisodeGrowth over the swing, and so does any loop whose frozen loop stays unstable for
// kPersistSeconds (it runs away, if slowly: poles just outside the circle for a steady tone grew by
// less than its limit in a second, and sounded 0.6 dB off the cascade that is drawn). atOnce: what
// leavesAtOnce says.
inline void judgeFrozen (double& heading, double& mix, double& unstableFrames, double& stableFrames, bool unstable,
                         bool atOnce, std::int32_t n, double persistFrames) noexcept
{
    if (! unstable)
    {
        unstableFrames = 0.0;
        stableFrames += n;
        if (heading != 0.0 && mix >= 1.0 && stableFrames >= persistFrames * (kReturnSeconds / kPersistSeconds))
            heading = 0.0;
        return;
    }
    const bool fresh = stableFrames == 0.0 && unstableFrames == 0.0 && mix == 0.0;
    unstableFrames += n;
    if (heading != 0.0)
    {
        stableFrames = 0.0; // away, a stable run counts only unbroken
        return;
    }
    if (atOnce || unstableFrames >= persistFrames)
    {
        heading = 1.0;
        if (fresh)
            mix = 1.0;
        stableFrames = 0.0;
    }
}
} // namespace cutform

// Whether a lane whose block's frozen loop is unstable (`unstable`) heads for the cascade with this
// block: once the frozen poles would have let the loop grow by kEpisodeGrowth over the frames they
// have stood outside the circle (headsAtOnce). A loop also unstable at rest, at the gains set, goes
// only where its frozen loop stands well outside (unstable still with its factors scaled by
// kNearFactorScale), and at once where nothing of it has sounded yet. A loop stable at rest goes by
// the growth alone: left to the runaway limit, four cuts that kicks held past the circle for some
// 30 ms at a time climbed to the limit at each kick (+21 dBFS), and the bounded sessions' swings
// let their loops grow by less. Where a move of the gains set (the wide gain raised while playing)
// has made a loop stable at rest unstable at rest, its first instability since goes at once, just
// past the circle too, as a loop that starts unstable at rest does: judged by its growth, three cuts
// whose wide gain was raised from 0 dB climbed to 7.4 and 9.1 times the cascade's peak. Only a
// move of the gains set arms it: the dynamics change the bands that cut, and so the verdict at
// rest, at every kick of sessions whose loop stays bounded.
template <typename T, typename CoefficientsOf>
bool leavesAtOnce (BandFilterSetT<T>& set, const bool (&candidates)[kBandCount], const double (&factors)[kBandCount],
                   CoefficientsOf coefficientsOf, bool unstable, double unstableFrames, double stableFrames, double mix,
                   std::int32_t n, std::size_t lane = 0) noexcept
{
    auto& verdict = set.restVerdict[lane];
    auto& moved = set.movedUnstable[lane];
    auto& seen = set.restSeen[lane];
    const bool gainsMoved = set.restGains != nullptr && ! std::equal (seen.begin(), seen.end(), set.restGains);
    if (gainsMoved)
        std::copy (set.restGains, set.restGains + seen.size(), seen.begin());
    if (mix >= 1.0)
        moved = false;
    // The loop at rest is judged where its verdict is asked for or the gains set moved.
    if (! unstable && ! gainsMoved && verdict >= 0)
        return false;
    const bool atRest = unstableAtRest (set, candidates, coefficientsOf, lane);
    if (! atRest)
        moved = false;
    else if (gainsMoved && verdict == 0 && mix < 1.0)
        moved = true;
    verdict = atRest ? 1 : 0;
    if (! unstable)
        return false;
    if (atRest)
    {
        if (moved)
            return true;
        if (! unstableScaled (factors, coefficientsOf, cutform::kNearFactorScale))
            return false;
        return headsAtOnce (factors, coefficientsOf, unstableFrames, stableFrames, mix, n);
    }
    const double frames = unstableFrames + std::max (n, 1);
    return unstablePast (factors, coefficientsOf, std::pow (cutform::kEpisodeGrowth, 1.0 / frames));
}

// Whether any lane of the bank is away from the plain loop (in the cascade or fading).
template <typename T>
inline bool awayFromLoop (const BandFilterSetT<T>& set) noexcept
{
    return cutform::away (set.cascadeMix) || cutform::away (set.cascadeHeading);
}

// Back to the plain loop at once: for a reset, and where the bank stops solving its cuts.
template <typename T>
inline void resetCutForm (BandFilterSetT<T>& set) noexcept
{
    set.cascadeMix = T {};
    set.cascadeHeading = T {};
    set.frozenUnstableFrames = T {};
    set.frozenStableFrames = T {};
    set.cascadeStates = {};
    set.headingCap = T {};
    set.restVerdict = { -1, -1 };
    set.movedUnstable = {};
}

// After a block: the cascade's states of a lane back in the plain loop go to zero, so that a later
// runaway starts it afresh.
inline void settleCutForm (BandFilterSet& set) noexcept
{
    if (set.cascadeMix == 0.0 && set.cascadeHeading == 0.0)
        set.cascadeStates = {};
}
inline void settleCutForm (BandFilterSet2& set) noexcept
{
    for (std::size_t lane = 0; lane < 2; ++lane)
        if (laneAt (set.cascadeMix, lane) == 0.0 && laneAt (set.cascadeHeading, lane) == 0.0)
            for (auto& c : set.cascadeStates)
                laneAt (c.x1, lane) = laneAt (c.x2, lane) = laneAt (c.y1, lane) = laneAt (c.y2, lane) = laneAt (c.factor, lane) = 0.0;
}

template <typename S, typename K>
inline void scaleStates (S& s, K k) noexcept
{
    s.x1 = s.x1 * k;
    s.x2 = s.x2 * k;
    s.y1 = s.y1 * k;
    s.y2 = s.y2 * k;
}

// A cut's cascade states are driven by −B·y, so they stand for the factor they were driven with.
// Where B falls they are taken down with it, as the loop's are on a fall; kept, they went on
// feeding the stage as if the larger factor still held, and a band redesigned while the factor
// fell (a falling wide gain, a session of the soak) took the cascade from an input of 0.3 to 60.
// They are never taken up: at a factor that jumped back after a fall that burst to 7 times the input.
inline double fallScale (double now, double before) noexcept { return now > 0.0 && before > now ? now / before : 1.0; }
inline Lanes2 fallScale (Lanes2 now, Lanes2 before) noexcept
{
    return { fallScale (now.left, before.left), fallScale (now.right, before.right) };
}

// One frame of the cascade on its own states: the members fed forward add their outputs to s (w·x
// and the block-wise boosts), then each cut's inverse follows in band order, stepped with its own
// stage's output. mask: 1 in a lane fed forward, else 0; input: (c − w)·x there; factor: B, 0 where
// fed forward. coefficientsOf(b) gives the section band b runs with.
template <typename T, typename M, typename CoefficientsOf>
inline T runOwnCascade (std::array<CutCascadeStateT<T>, kBandCount>& states, T s, const bool (&members)[kBandCount],
                        const M* mask, const T* input, const T* factor, CoefficientsOf coefficientsOf) noexcept
{
    T memory[kBandCount];
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! members[b])
            continue;
        const auto& c = coefficientsOf (b);
        auto& st = states[b];
        scaleStates (st, fallScale (factor[b], st.factor));
        st.factor = factor[b];
        memory[b] = c.b1 * st.x1 + c.b2 * st.x2 + c.a1 * st.y1 + c.a2 * st.y2;
        s = s + mask[b] * (c.b0 * input[b] + memory[b]);
    }
    T y = s;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! members[b])
            continue;
        const auto& c = coefficientsOf (b);
        y = (y + (1.0 - mask[b]) * memory[b]) / (1.0 + factor[b] * c.b0);
        const T u = mask[b] * input[b] - factor[b] * y;
        auto& st = states[b];
        st.x2 = st.x1;
        st.x1 = u;
        st.y2 = st.y1;
        st.y1 = c.b0 * u + memory[b];
    }
    return y;
}

// What the loop's output is measured against (see handover::runawayLimit): the band structure's
// largest input, with the block's own counted (the guard takes it after each block), times the
// largest gain of the chain's paths: the wide gain the loop's states carry plus what the boosts
// add over it (a boost fed forward adds (c − w)·N·x, its section N peaking at about 1: counted
// without them, a bounded loop beside boosts of +12 dB was taken for a runaway). A cut's states stand for the
// factor `last` (lastCutFactors), that is for the wide gain g·(1 + last) with its gain g: under a
// falling wide gain they carry the earlier, larger one until the loop's memory has let it go. So
// that is counted with the block's own wide gains, held to the largest wide gain of the last few
// milliseconds (kWideMemorySeconds): held to the largest since the reset, a wide band that had
// reached +30 dB once let a loop whose factors fell with a falling wide gain climb to 120 times
// what the input and the frame's wide gain give before it counted as running away. The boosts count
// where the loop's output is judged (runawayLimitOf); a fall of a factor is judged by the states
// the cuts carry, against the wide gain alone. Called as a bank starts its block, with each band's
// gain at its first frame.
inline double largestLane (double v) noexcept { return v; }
inline double largestLane (Lanes2 v) noexcept { return std::max (v.left, v.right); }
inline double carriedWide (double gain, double last) noexcept { return last > 0.0 ? gain * (1.0 + last) : 0.0; }
inline double carriedWide (Lanes2 gain, Lanes2 last) noexcept
{
    return std::max (carriedWide (gain.left, last.left), carriedWide (gain.right, last.right));
}
inline double boostOver (double gain, double wide) noexcept { return std::max (gain - wide, 0.0); }
inline double boostOver (Lanes2 gain, Lanes2 wide) noexcept
{
    return std::max (boostOver (gain.left, wide.left), boostOver (gain.right, wide.right));
}

// frames: how many of the block's frames have a wide gain of their own (1 where it holds for the
// block).
template <typename T, typename WideOf, typename GainOf>
inline void noteLoopLevels (BandFilterSetT<T>& set, const T* x, const WideOf& wideOf, const GainOf& gainOf,
                            std::int32_t n, std::int32_t frames) noexcept
{
    set.loopInputPeak = largestMagnitude (x, n, set.loopInputPeak);
    const auto first = wideOf (0);
    auto lanes = first;
    for (std::int32_t j = 1; j < frames; ++j)
        lanes = laneMax (lanes, wideOf (j));
    double wide = std::max (largestLane (lanes), 0.0);
    set.loopWidePeak = std::max (set.loopWidePeak * std::pow (set.loopWideFade, n), wide);
    double boosts = 0.0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
        if (set.active[b])
        {
            wide = std::max (wide, carriedWide (gainOf (b), set.lastCutFactors[b]));
            // A band that leaves the loop for a boost still carries its cut's history: that is
            // measured against what it gave, not lifted by the boost it now adds.
            if (! (largestLane (set.lastCutFactors[b]) > 0.0))
                boosts += boostOver (gainOf (b), first);
        }
    set.loopWideCarried = std::min (wide, set.loopWidePeak);
    set.loopBoosts = boosts;
}

// The loop's output limit for the block (see noteLoopLevels).
template <typename T>
inline double runawayLimitOf (const BandFilterSetT<T>& set) noexcept
{
    return handover::runawayLimit (set.loopInputPeak, set.loopWideCarried + set.loopBoosts);
}

template <typename T, typename Gains>
inline void noteLoopLevels (BandFilterSetT<T>& set, const T* x, const Gains& g, std::int32_t n) noexcept
{
    noteLoopLevels (set, x, [&g] (std::int32_t j) { return g.gains[j][kWideBand]; },
                    [&g] (std::size_t b) { return g.gains[0][b]; }, n, n);
}

// Whether the free response of a single-lane loop passes `limit` (see handover::AloneInLoop): its
// members' states run on with no input, the cuts (factor[b] > 0) on −B·y of the loop's output, the
// members fed forward (factor 0) on nothing, and the output is their memories over 1 + Σ B·b0, for
// up to kLoopProbeSamples or until the states have faded. Asked only where a member's own states
// would be handed over, once a block (LoopVerdict).
constexpr int kLoopProbeSamples = 4096;
template <typename StateOf, typename CoefficientsOf>
bool loopFreeResponsePasses (const bool (&members)[kBandCount], const double (&factor)[kBandCount], StateOf stateOf,
                             CoefficientsOf coefficientsOf, double limit) noexcept
{
    struct Member
    {
        double b0, b1, b2, a1, a2, B, x1, x2, y1, y2;
    } m[kBandCount];
    std::size_t count = 0;
    double divisor = 1.0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (kBandCount); ++b)
    {
        if (! members[b])
            continue;
        const auto& c = coefficientsOf (b);
        const auto& st = stateOf (b);
        const double B = factor[b] > 0.0 ? factor[b] : 0.0;
        m[count++] = { c.b0, c.b1, c.b2, c.a1, c.a2, B, st.x1, st.x2, st.y1, st.y2 };
        divisor += B * c.b0;
    }
    const double faded = 1.0e-9 * limit;
    for (int n = 0; n < kLoopProbeSamples; ++n)
    {
        double memory[kBandCount], sum = 0.0;
        for (std::size_t k = 0; k < count; ++k)
        {
            memory[k] = m[k].b1 * m[k].x1 + m[k].b2 * m[k].x2 + m[k].a1 * m[k].y1 + m[k].a2 * m[k].y2;
            sum += memory[k];
        }
        const double y = sum / divisor;
        if (! (std::fabs (y) <= limit))
            return true;
        double size = 0.0;
        for (std::size_t k = 0; k < count; ++k)
        {
            const double u = -m[k].B * y, v = m[k].b0 * u + memory[k];
            m[k].x2 = m[k].x1;
            m[k].x1 = u;
            m[k].y2 = m[k].y1;
            m[k].y1 = v;
            size = std::max ({ size, std::fabs (u), std::fabs (v) });
        }
        if (size < faded)
            return false;
    }
    return false;
}

// The verdict of loopFreeResponsePasses, taken where a member first asks and kept for the rest of
// the block (`known`: −1 until then): the loop's output itself is judged every frame (cutform), and
// asked every frame of a long fall the probe cost a block many times its length.
template <typename Ask>
struct LoopVerdict
{
    const Ask& ask;
    int& known;
    bool operator()() const noexcept
    {
        if (known < 0)
            known = ask() ? 1 : 0;
        return known == 1;
    }
};
template <typename Ask>
LoopVerdict<Ask> loopVerdict (const Ask& ask, int& known) noexcept
{
    return { ask, known };
}

// Whether any lane is set (a fall's mask).
inline bool runningAway (double m) noexcept { return m != 0.0; }
inline bool runningAway (Lanes2 m) noexcept { return m.left != 0.0 || m.right != 0.0; }
#if defined(VANTREL_HAS_LANES4)
VANTREL_LANES4_OP bool runningAway (Lanes4 m) noexcept { return anyOf (m > 0.0); }
#endif

// A band whose loop factor is still being taken down (see followLoopFactor) runs frame by frame
// even where it feeds forward for a whole block, so that its states fade rather than jump.
inline bool factorStillFalls (double last) noexcept { return handover::loopFactorFalls (0.0, last); }
inline bool factorStillFalls (Lanes2 last) noexcept { return factorStillFalls (last.left) || factorStillFalls (last.right); }

} // namespace vantrel::dsp
