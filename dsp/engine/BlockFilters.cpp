// The wide-lane forms of the block runners.
#include "dsp/engine/BlockFilters.h"

#include "dsp/base/Lanes4.h"

namespace vantrel::dsp
{

#if defined(VANTREL_HAS_LANES4)
namespace
{
// Runs several biquads at once by giving each section its own SIMD lane or lane pair, in three
// shapes: side by side with separate outputs, side by side summed into one output, and in series.
// Each wide helper gathers the sections into a vector group, steps through the block and writes
// the states back at the end. The bool functions further down choose the helper. A false return
// means that nothing was run and neither states nor buffers were touched, so the caller has to
// filter the block another way. The pair forms on plain double need only two lanes and always
// return true.
VANTREL_WIDE_LANES void addBiquadPairWide (BiquadSection2& firstState, const BiquadSection2& first, double firstScale,
                                           BiquadSection2& secondState, const BiquadSection2& second,
                                           double secondScale, const Lanes2* x, Lanes2* out, std::int32_t n) noexcept
{
    // The coefficients of first and second, the states of firstState and secondState.
    const BiquadPair4 coefficients = sectionPair (first, second);
    BiquadPair4 state = sectionPair (firstState, secondState);
    addBiquadOfScaled (state, coefficients, pairOf (firstScale, secondScale), x, out, n);
    storeSectionPair (state, firstState, secondState);
}

VANTREL_WIDE_LANES void runBiquadPairWide (BiquadSection2& first, BiquadSection2& second, const Lanes2* in,
                                           Lanes2* firstOut, double firstScale, Lanes2* secondOut, double secondScale,
                                           std::int32_t n) noexcept
{
    BiquadPair4 pair = sectionPair (first, second);
    // The local buffer limits n to kAudioBlockCapacity. Since the whole block is filtered into it
    // before the outputs are written, an output array may also be the input array.
    Lanes4 out[kAudioBlockCapacity];
    runBiquadInto (pair, pair, in, out, n);
    const Lanes4 scales = pairOf (firstScale, secondScale);
    for (std::int32_t i = 0; i < n; ++i)
        storePairs (out[i] * scales, firstOut[i], secondOut[i]);
    storeSectionPair (pair, first, second);
}
} // namespace
#endif

#if defined(VANTREL_HAS_LANES4)
namespace
{
// Sections k < count in lane k; the lanes beyond repeat the last section (their results are not kept).
VANTREL_LANES4_OP Lanes4 sectionLanes (const BiquadSection* const* s, std::size_t count, double BiquadSection::*field) noexcept
{
    // With count 3 the lanes hold sections 0, 1, 2, 2, so no pointer past the list is read. count
    // must be at least 1, or count - 1 wraps around.
    auto at = [&] (std::size_t k) { return (*s[k < count ? k : count - 1]).*field; };
    return { _mm256_setr_pd (at (0), at (1), at (2), at (3)) };
}

// The braces fill BiquadPair4 by position, so this order has to match its member order: five
// coefficients, then the four states.
VANTREL_LANES4_OP BiquadPair4 sectionGroup (const BiquadSection* const* s, std::size_t count) noexcept
{
    return { sectionLanes (s, count, &BiquadSection::b0), sectionLanes (s, count, &BiquadSection::b1),
             sectionLanes (s, count, &BiquadSection::b2), sectionLanes (s, count, &BiquadSection::a1),
             sectionLanes (s, count, &BiquadSection::a2), sectionLanes (s, count, &BiquadSection::x1),
             sectionLanes (s, count, &BiquadSection::x2), sectionLanes (s, count, &BiquadSection::y1),
             sectionLanes (s, count, &BiquadSection::y2) };
}

// Writes back states only, and only for the first count lanes; the coefficients in the sections
// stay as they are and the repeated lanes are dropped.
VANTREL_LANES4_OP void storeSectionGroup (const BiquadPair4& group, BiquadSection* const* s, std::size_t count) noexcept
{
    // _mm256_store_pd requires 32-byte alignment, hence the alignas.
    alignas (32) double x1[4], x2[4], y1[4], y2[4];
    _mm256_store_pd (x1, group.x1.v);
    _mm256_store_pd (x2, group.x2.v);
    _mm256_store_pd (y1, group.y1.v);
    _mm256_store_pd (y2, group.y2.v);
    for (std::size_t k = 0; k < count; ++k)
    {
        s[k]->x1 = x1[k];
        s[k]->x2 = x2[k];
        s[k]->y1 = y1[k];
        s[k]->y2 = y2[k];
    }
}

// Pads the same way as sectionLanes, so each lane's scale belongs to the section in that lane.
VANTREL_LANES4_OP Lanes4 scaleLanes (const double* scales, std::size_t count) noexcept
{
    auto at = [&] (std::size_t k) { return scales[k < count ? k : count - 1]; };
    return { _mm256_setr_pd (at (0), at (1), at (2), at (3)) };
}

VANTREL_WIDE_LANES void runBiquadGroupWide (BiquadSection* const* sections, std::size_t count, const double* in,
                                            double* const* outs, const double* scales, std::int32_t n) noexcept
{
    BiquadPair4 group = sectionGroup (sections, count);
    Lanes4 out[kAudioBlockCapacity];
    runBiquadInto (group, group, in, out, n);
    // The scale is applied to the finished output here, so the section states hold the unscaled
    // signal. addBiquadGroupWide differs: it scales the input.
    const Lanes4 scale = scaleLanes (scales, count);
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = out[i] * scale;
    toLaneArrays (out, outs, count, n);
    storeSectionGroup (group, sections, count);
}

// Count is a template argument so that the summing loop has a fixed length to unroll. Coefficients
// and states come from separate lists, and only the sections in states are changed.
template <std::size_t Count>
VANTREL_WIDE_LANES void addBiquadGroupWide (BiquadSection* const* states, const BiquadSection* const* coefficients,
                                            const double* scales, const double* x, double* out, std::int32_t n) noexcept
{
    const BiquadPair4 c = sectionGroup (coefficients, Count);
    BiquadPair4 s = sectionGroup (states, Count);
    const Lanes4 scale = scaleLanes (scales, Count);
    for (std::int32_t i = 0; i < n; ++i)
    {
        // The scale goes in ahead of the filter, so x1 and x2 remember scaled input. When a scale
        // changes between blocks, the history keeps the old scale and only new samples take the
        // new one.
        const Lanes4 u = scale * broadcast4 (x[i]);
        // The feedback terms are added, so a1 and a2 are expected with their sign already turned.
        // The terms run in the same left-to-right order as in processBiquadBlockShared, since
        // another order could round differently.
        const Lanes4 y = c.b0 * u + c.b1 * s.x1 + c.b2 * s.x2 + c.a1 * s.y1 + c.a2 * s.y2;
        // The older value has to move first: writing x1 before x2 would lose the previous sample.
        // The same holds for y1 and y2.
        s.x2 = s.x1;
        s.x1 = u;
        s.y2 = s.y1;
        s.y1 = y;
        alignas (32) double lanes[4];
        _mm256_store_pd (lanes, y.v);
        // Starts from the existing output and adds the lanes in section order, which rounds like
        // adding the sections one after another. With Count 2, out 1.0 and lanes 0.5, 0.25, 0.25,
        // 0.25 the result is 1.75; the two repeated lanes must stay out of the sum.
        double sum = out[i];
        VANTREL_UNROLLED
        for (std::size_t k = 0; k < Count; ++k)
            sum = sum + lanes[k];
        out[i] = sum;
    }
    storeSectionGroup (s, states, Count);
}

// A chain of sections (each one's output the next one's input) as a wavefront, one section to a
// lane (single-lane sections) or a lane pair (two-lane ones): at step t section k runs sample t − k
// on what section k − 1 gave at step t − 1, so each section sees its inputs in order, as when it
// runs over the whole block before the next. At the block's edges the sections outside it keep
// their states. The lane forms: how many sections a vector holds, which section each lane runs,
// how a vector takes its inputs, and the groups' loads and stores.
struct SingleChainLanes
{
    using Section = BiquadSection;
    using Sample = double;
    static constexpr std::size_t kPerGroup = 4;
    // Group p = 1 gives 4, 5, 6, 7. The indices are doubles because they are subtracted from the
    // step number in vector form to find each lane's sample.
    VANTREL_LANES4_OP static Lanes4 sectionOfLane (std::size_t p) noexcept
    {
        const double k = 4.0 * static_cast<double> (p);
        return { _mm256_setr_pd (k, k + 1.0, k + 2.0, k + 3.0) };
    }
    // Lane 0 takes the chain's input (or the previous vector's last lane), lane j lane j − 1.
    VANTREL_LANES4_OP static Lanes4 inputs (Lanes4 own, double input) noexcept
    {
        // The permute turns {a, b, c, d} into {a, a, b, c}, and the blend then replaces lane 0
        // with the chain's input.
        return { _mm256_blend_pd (_mm256_permute4x64_pd (own.v, 0x90), _mm256_set1_pd (input), 0x1) };
    }
    VANTREL_LANES4_OP static Lanes4 inputs (Lanes4 previous, Lanes4 own) noexcept
    {
        // Same shift, but lane 0 comes from lane 3 of the previous group, which the second permute
        // copies into all lanes.
        return { _mm256_blend_pd (_mm256_permute4x64_pd (own.v, 0x90), _mm256_permute4x64_pd (previous.v, 0xFF), 0x1) };
    }
    VANTREL_LANES4_OP static double output (Lanes4 y, std::size_t k) noexcept { return laneOf (y, k); }
    VANTREL_LANES4_OP static BiquadPair4 load (Section* const* s, std::size_t count) noexcept { return sectionGroup (s, count); }
    VANTREL_LANES4_OP static void store (const BiquadPair4& g, Section* const* s, std::size_t count) noexcept
    {
        storeSectionGroup (g, s, count);
    }
};

struct PairChainLanes
{
    using Section = BiquadSection2;
    using Sample = Lanes2;
    static constexpr std::size_t kPerGroup = 2;
    // Both lanes of a pair belong to the same section: group p = 1 gives 2, 2, 3, 3.
    VANTREL_LANES4_OP static Lanes4 sectionOfLane (std::size_t p) noexcept
    {
        const double k = 2.0 * static_cast<double> (p);
        return { _mm256_setr_pd (k, k, k + 1.0, k + 1.0) };
    }
    VANTREL_LANES4_OP static Lanes4 inputs (Lanes4 own, Lanes2 input) noexcept
    {
        // The result is {input, own low pair}. The cast leaves the upper half of its vector
        // undefined, which does no harm because only its low half is selected.
        return { _mm256_permute2f128_pd (own.v, _mm256_castpd128_pd256 (lanesVector (input)), 0x02) };
    }
    VANTREL_LANES4_OP static Lanes4 inputs (Lanes4 previous, Lanes4 own) noexcept
    {
        // Joins the previous group's high pair to this group's low pair, which again moves every
        // signal one section along.
        return { _mm256_permute2f128_pd (previous.v, own.v, 0x21) };
    }
    VANTREL_LANES4_OP static Lanes2 output (Lanes4 y, std::size_t k) noexcept { return pairAt (y, k); }
    VANTREL_LANES4_OP static BiquadPair4 load (Section* const* s, std::size_t count) noexcept
    {
        // A lone section fills both halves, so the load stays inside the list; store then keeps
        // just the low half.
        return sectionPair (*s[0], *s[count > 1 ? 1 : 0]);
    }
    VANTREL_LANES4_OP static void store (const BiquadPair4& g, Section* const* s, std::size_t count) noexcept
    {
        if (count > 1)
        {
            storeSectionPair (g, *s[0], *s[1]);
            return;
        }
        s[0]->x1 = lowPair (g.x1), s[0]->x2 = lowPair (g.x2), s[0]->y1 = lowPair (g.y1), s[0]->y2 = lowPair (g.y2);
    }
};

// Groups must be count divided by kPerGroup, rounded up. Filtering in place works because step t
// reads x[t] before it writes x[t - last], so no unread input is overwritten.
template <typename C, std::size_t Groups>
VANTREL_WIDE_LANES void runBiquadChainWide (typename C::Section* const* sections, std::size_t count,
                                            typename C::Sample* x, std::int32_t n) noexcept
{
    constexpr std::size_t per = C::kPerGroup;
    BiquadPair4 chain[Groups];
    Lanes4 y[Groups];
    // For count 6 with four sections to a group this gives 4 and then 2.
    auto membersOf = [count] (std::size_t p) { return std::min<std::size_t> (C::kPerGroup, count - C::kPerGroup * p); };
    for (std::size_t p = 0; p < Groups; ++p)
    {
        chain[p] = C::load (sections + per * p, membersOf (p));
        y[p] = broadcast4 (0.0);
    }
    const auto last = static_cast<std::int32_t> (count) - 1;
    // The last section trails the first by last steps, so the loop needs that many extra to drain.
    // With 3 sections and 64 samples it runs 66 steps, and section 2 meets sample 0 at t = 2.
    for (std::int32_t t = 0; t < n + last; ++t)
    {
        Lanes4 in[Groups];
        // Once the input is used up zeros go in; the sections that would take them are already
        // past the block and get their states restored below.
        in[0] = C::inputs (y[0], t < n ? x[t] : typename C::Sample {});
        // All inputs are formed from the previous step's y before any y is replaced. Stepping a
        // group first would hand the next group an output one sample too early.
        for (std::size_t p = 1; p < Groups; ++p)
            in[p] = C::inputs (y[p - 1], y[p]);
        // Between the edges every section of the chain is inside the block, so the masking can be
        // skipped. When n is no larger than last, every step is an edge step.
        const bool edge = t < last || t >= n;
        for (std::size_t p = 0; p < Groups; ++p)
        {
            if (! edge)
            {
                y[p] = stepSection (chain[p], in[p]);
                continue;
            }
            // For n = 64 and t = 65, sections 0, 1 and 2 are at samples 65, 64 and 63, so only
            // section 2 may still change its states.
            const Lanes4 sample = broadcast4 (static_cast<double> (t)) - C::sectionOfLane (p);
            const LaneMask4 inside = (sample >= 0.0) & (sample < static_cast<double> (n));
            // Copied first because stepSection advances the states in place. The y of a lane
            // outside the block needs no mask: the next section reads it one step later, at the
            // same sample number, and is then outside as well.
            const BiquadPair4 before = chain[p];
            y[p] = stepSection (chain[p], in[p]);
            chain[p].x1 = select (inside, chain[p].x1, before.x1);
            chain[p].x2 = select (inside, chain[p].x2, before.x2);
            chain[p].y1 = select (inside, chain[p].y1, before.y1);
            chain[p].y2 = select (inside, chain[p].y2, before.y2);
        }
        // At t = last the final section has just run sample 0, so the output lands at its own
        // index and the wavefront adds no delay.
        if (t >= last)
            x[t - last] = C::output (y[static_cast<std::size_t> (last) / per], static_cast<std::size_t> (last) % per);
    }
    for (std::size_t p = 0; p < Groups; ++p)
        C::store (chain[p], sections + per * p, membersOf (p));
}

template <typename C>
void runBiquadChainWide (typename C::Section* const* sections, std::size_t count, typename C::Sample* x, std::int32_t n) noexcept
{
    // Rounds up to whole groups: 5 single sections need 2, and 7 two-lane sections need 4.
    switch ((count + C::kPerGroup - 1) / C::kPerGroup)
    {
        case 1: runBiquadChainWide<C, 1> (sections, count, x, n); break;
        case 2: runBiquadChainWide<C, 2> (sections, count, x, n); break;
        case 3: runBiquadChainWide<C, 3> (sections, count, x, n); break;
        default: runBiquadChainWide<C, 4> (sections, count, x, n); break;
    }
}
} // namespace
#endif

bool runBiquadChain (BiquadSection* const* sections, std::size_t count, double* x, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (! kWideLanesAvailable || count < 2 || count > 8 || n <= 0)
        return false;
    runBiquadChainWide<SingleChainLanes> (sections, count, x, n);
    return true;
#else
    (void) sections, (void) count, (void) x, (void) n;
    return false;
#endif
}

bool runBiquadChain (BiquadSection2* const* sections, std::size_t count, Lanes2* x, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    // Eight two-lane sections fill four groups, the largest case that is instantiated; a longer
    // chain would not fit its arrays. An empty block also returns false.
    if (! kWideLanesAvailable || count < 2 || count > 8 || n <= 0)
        return false;
    runBiquadChainWide<PairChainLanes> (sections, count, x, n);
    return true;
#else
    (void) sections, (void) count, (void) x, (void) n;
    return false;
#endif
}

bool runBiquadGroupInto (BiquadSection* const* sections, std::size_t count, const double* in, double* const* outs,
                         const double* scales, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    // One vector holds at most four sections, and a single one gains nothing from the grouping.
    if (! kWideLanesAvailable || count < 2 || count > 4)
        return false;
    runBiquadGroupWide (sections, count, in, outs, scales, n);
    return true;
#else
    (void) sections, (void) count, (void) in, (void) outs, (void) scales, (void) n;
    return false;
#endif
}

bool addBiquadGroupOfScaled (BiquadSection* const* states, const BiquadSection* const* coefficients, std::size_t count,
                             const double* scales, const double* x, double* out, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (! kWideLanesAvailable)
        return false;
    // Turns the run-time count into the template argument; a count outside 2 to 4 is refused
    // before anything is touched.
    switch (count)
    {
        case 2: addBiquadGroupWide<2> (states, coefficients, scales, x, out, n); return true;
        case 3: addBiquadGroupWide<3> (states, coefficients, scales, x, out, n); return true;
        case 4: addBiquadGroupWide<4> (states, coefficients, scales, x, out, n); return true;
        default: return false;
    }
#else
    (void) states, (void) coefficients, (void) count, (void) scales, (void) x, (void) out, (void) n;
    return false;
#endif
}

bool runBiquadPairInto (BiquadSection2& first, BiquadSection2& second, const Lanes2* in, Lanes2* firstOut,
                        double firstScale, Lanes2* secondOut, double secondScale, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (! kWideLanesAvailable)
        return false;
    runBiquadPairWide (first, second, in, firstOut, firstScale, secondOut, secondScale, n);
    return true;
#else
    (void) first, (void) second, (void) in, (void) firstOut, (void) firstScale, (void) secondOut, (void) secondScale, (void) n;
    return false;
#endif
}

bool addBiquadPairOfScaled (BiquadSection2& firstState, const BiquadSection2& first, double firstScale,
                            BiquadSection2& secondState, const BiquadSection2& second, double secondScale,
                            const Lanes2* x, Lanes2* out, std::int32_t n) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if (! kWideLanesAvailable)
        return false;
    addBiquadPairWide (firstState, first, firstScale, secondState, second, secondScale, x, out, n);
    return true;
#else
    (void) firstState, (void) first, (void) firstScale, (void) secondState, (void) second, (void) secondScale;
    (void) x, (void) out, (void) n;
    return false;
#endif
}

bool runBiquadPairInto (BiquadSection& first, BiquadSection& second, const double* in, double* firstOut,
                        double firstScale, double* secondOut, double secondScale, std::int32_t n) noexcept
{
    BiquadPair2 pair = sectionPair (first, second);
    // As in the wide form, n must not exceed kAudioBlockCapacity, and the outputs are written only
    // after the whole input has been read.
    Lanes2 out[kAudioBlockCapacity];
    runBiquadInto (pair, pair, in, out, n);
    const Lanes2 scales (firstScale, secondScale);
    for (std::int32_t i = 0; i < n; ++i)
    {
        const Lanes2 y = out[i] * scales;
        firstOut[i] = y.left;
        secondOut[i] = y.right;
    }
    storeSectionPair (pair, first, second);
    return true;
}

bool addBiquadPairOfScaled (BiquadSection& firstState, const BiquadSection& first, double firstScale,
                            BiquadSection& secondState, const BiquadSection& second, double secondScale,
                            const double* x, double* out, std::int32_t n) noexcept
{
    // The coefficients of first and second, the states of firstState and secondState.
    const BiquadPair2 coefficients = sectionPair (first, second);
    // Both pairs are loaded into locals before anything is stored, so a state section may be the
    // same object as its coefficient section.
    BiquadPair2 state = sectionPair (firstState, secondState);
    addBiquadOfScaled (state, coefficients, Lanes2 (firstScale, secondScale), x, out, n);
    storeSectionPair (state, firstState, secondState);
    return true;
}

} // namespace vantrel::dsp
