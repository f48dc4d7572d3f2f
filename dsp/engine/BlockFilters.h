// In-place block runs of the engine's filter sections, and the smooth step that blends between
// two behaviours of the detectors. Each section runs its samples in order from its own states and
// stores the last inputs and outputs back. One body for both lane types: coefficients are single,
// states and samples are doubles or lane pairs.
#pragma once

#include "dsp/base/FilterRecords.h"
#include "dsp/base/Lanes4.h"

#include <cstdint>

namespace vantrel::dsp
{

template <typename T>
inline void runFirstOrder (FirstOrderSectionT<T>& s, T* x, std::int32_t n) noexcept
{
    const double b0 = s.b0, b1 = s.b1, a1 = s.a1;
    T x1 = s.x1, y1 = s.y1;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const T in = x[i];
        const T y = b0 * in + b1 * x1 + a1 * y1;
        x1 = in;
        y1 = y;
        x[i] = y;
    }
    s.x1 = x1;
    s.y1 = y1;
}

// The lane forms of a boost section's input and output: one section takes its block's sample and
// adds its output; two sections side by side in the wide lanes (see BiquadPair4) take the sample
// in both halves and add the first section's output, then the second's.
template <typename T>
inline T sectionInput (T x, T) noexcept
{
    return x;
}

template <typename T>
inline void addSectionOutput (T& out, T y) noexcept
{
    out += y;
}

// The states of `state` with the coefficients of `c` (the two may be the same section), from
// `in` into `out` (the two may be the same block). S is a section (or two side by side, with
// `out` in the wide lanes), X the input block's lane type.
template <typename S, typename X, typename Y>
inline void runBiquadInto (S& state, const S& c, const X* in, Y* out, std::int32_t n) noexcept
{
    const auto b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    auto x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const auto u = sectionInput (in[i], x1);
        const auto y = b0 * u + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = u;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    state.x1 = x1;
    state.x2 = x2;
    state.y1 = y1;
    state.y2 = y2;
}

// Two sections fed by one two-lane block, side by side in the wide lanes where the processor has
// them: first's output times firstScale into firstOut, second's times secondScale into secondOut,
// to the bit as runBiquadInto on each followed by the scaling. Returns false, having touched
// nothing, where it cannot.
bool runBiquadPairInto (BiquadSection2& first, BiquadSection2& second, const Lanes2* in, Lanes2* firstOut,
                        double firstScale, Lanes2* secondOut, double secondScale, std::int32_t n) noexcept;
// The single-lane form: two sections in one lane pair, on every processor (returns true).
bool runBiquadPairInto (BiquadSection& first, BiquadSection& second, const double* in, double* firstOut,
                        double firstScale, double* secondOut, double secondScale, std::int32_t n) noexcept;

template <typename T>
inline void runBiquadWith (BiquadSectionT<T>& state, const BiquadSectionT<T>& c, T* x, std::int32_t n) noexcept
{
    runBiquadInto (state, c, x, x, n);
}

// out[i] += the section's output for the input scale·x[i], in one pass (the same steps as scaling
// a copy, running it and adding it). S is a section (or two), X the block's lane type.
template <typename S, typename X, typename Scale>
inline void addBiquadOfScaled (S& state, const S& c, Scale scale, const X* x, X* out, std::int32_t n) noexcept
{
    const auto b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    auto x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const auto in = scale * sectionInput (x[i], x1);
        const auto y = b0 * in + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        addSectionOutput (out[i], y);
    }
    state.x1 = x1;
    state.x2 = x2;
    state.y1 = y1;
    state.y2 = y2;
}

// Two boost sections of a two-lane block at once, side by side in the wide lanes, where the
// processor has them: out[i] += first's output for firstScale·x[i], then += second's for
// secondScale·x[i], to the bit as two calls of addBiquadOfScaled. Returns false, having touched
// nothing, where it cannot.
bool addBiquadPairOfScaled (BiquadSection2& firstState, const BiquadSection2& first, double firstScale,
                            BiquadSection2& secondState, const BiquadSection2& second, double secondScale,
                            const Lanes2* x, Lanes2* out, std::int32_t n) noexcept;
// The single-lane form: two sections in one lane pair, on every processor (returns true).
bool addBiquadPairOfScaled (BiquadSection& firstState, const BiquadSection& first, double firstScale,
                            BiquadSection& secondState, const BiquadSection& second, double secondScale,
                            const double* x, double* out, std::int32_t n) noexcept;

// One step of a section held in locals (a stepper, or sections side by side): the output for `in`.
template <typename S, typename L>
inline L stepSection (S& s, L in) noexcept
{
    const L y = s.b0 * in + s.b1 * s.x1 + s.b2 * s.x2 + s.a1 * s.y1 + s.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = in;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Two to four single-lane sections fed by one block, one in each wide lane, where the processor
// has them: section k's output times scales[k] into outs[k] (runBiquadPairInto), or, for the
// sums, the outputs of sections k for the inputs scales[k]·x[i] added to out[i] in section order
// with the states of states[k] and the coefficients of coefficients[k] (addBiquadPairOfScaled).
// To the bit as one section at a time. Return false, having touched nothing, where they cannot.
bool runBiquadGroupInto (BiquadSection* const* sections, std::size_t count, const double* in, double* const* outs,
                         const double* scales, std::int32_t n) noexcept;
// x through two to eight sections in a chain, in the wide lanes where the processor has them: to
// the bit as running each section over the block in turn. Returns false, having touched nothing,
// where it cannot.
bool runBiquadChain (BiquadSection* const* sections, std::size_t count, double* x, std::int32_t n) noexcept;
bool runBiquadChain (BiquadSection2* const* sections, std::size_t count, Lanes2* x, std::int32_t n) noexcept;
bool addBiquadGroupOfScaled (BiquadSection* const* states, const BiquadSection* const* coefficients, std::size_t count,
                             const double* scales, const double* x, double* out, std::int32_t n) noexcept;

// A section's coefficients and states held in locals while a block runs through it one sample at
// a time (for chains of sections run in one pass); store() writes the states back.
template <typename T>
struct BiquadStepper
{
    double b0, b1, b2, a1, a2;
    T x1, x2, y1, y2;

    explicit BiquadStepper (const BiquadSectionT<T>& s) noexcept
        : b0 (s.b0), b1 (s.b1), b2 (s.b2), a1 (s.a1), a2 (s.a2), x1 (s.x1), x2 (s.x2), y1 (s.y1), y2 (s.y2)
    {
    }

    T step (T in) noexcept { return stepSection (*this, in); }

    void store (BiquadSectionT<T>& s) const noexcept
    {
        s.x1 = x1;
        s.x2 = x2;
        s.y1 = y1;
        s.y2 = y2;
    }
};

template <typename T>
inline void runBiquad (BiquadSectionT<T>& s, T* x, std::int32_t n) noexcept
{
    runBiquadWith (s, s, x, n);
}

template <typename T>
inline void runThirdOrder (ThirdOrderSectionT<T>& s, T* x, std::int32_t n) noexcept
{
    const double b0 = s.b0, b1 = s.b1, b2 = s.b2, b3 = s.b3, a1 = s.a1, a2 = s.a2, a3 = s.a3;
    T x1 = s.x1, x2 = s.x2, x3 = s.x3, y1 = s.y1, y2 = s.y2, y3 = s.y3;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const T in = x[i];
        const T y = b0 * in + b1 * x1 + b2 * x2 + b3 * x3 + a1 * y1 + a2 * y2 + a3 * y3;
        x3 = x2;
        x2 = x1;
        x1 = in;
        y3 = y2;
        y2 = y1;
        y1 = y;
        x[i] = y;
    }
    s.x1 = x1;
    s.x2 = x2;
    s.x3 = x3;
    s.y1 = y1;
    s.y2 = y2;
    s.y3 = y3;
}

// Each section over the whole block before the next one starts (or, where the processor has the
// wide lanes, as the wavefront of runBiquadChain, which gives the same bits); a count of 0 or less
// does nothing.
template <typename T>
inline void runCascade (BiquadCascadeT<T>& c, T* x, std::int32_t n) noexcept
{
    const auto available = static_cast<std::int32_t> (c.sections.size());
    const std::int32_t count = c.count < available ? c.count : available;
    constexpr std::int32_t kLongestChain = 8;
    if (count >= 2 && count <= kLongestChain)
    {
        BiquadSectionT<T>* sections[kLongestChain];
        for (std::int32_t k = 0; k < count; ++k)
            sections[k] = &c.sections[static_cast<std::size_t> (k)];
        if (runBiquadChain (sections, static_cast<std::size_t> (count), x, n))
            return;
    }
    for (std::int32_t k = 0; k < count; ++k)
        runBiquad (c.sections[static_cast<std::size_t> (k)], x, n);
}

// The part of a biquad step that does not depend on the input (of a section, or two side by side).
template <typename S>
inline auto biquadMemory (const S& state, const S& c) noexcept
{
    return c.b1 * state.x1 + c.b2 * state.x2 + c.a1 * state.y1 + c.a2 * state.y2;
}

// One step whose output is already known to be b0·u + memory.
template <typename S, typename T>
inline void advanceBiquad (S& state, T u, T y) noexcept
{
    state.x2 = state.x1;
    state.x1 = u;
    state.y2 = state.y1;
    state.y1 = y;
}

#if defined(VANTREL_HAS_LANES4)
// Two sections side by side in the wide lanes: the first in the lower pair of lanes, the second in
// the upper. The block runners run it as one section.
struct BiquadPair4
{
    Lanes4 b0, b1, b2, a1, a2, x1, x2, y1, y2;

    VANTREL_LANES4_OP Lanes4 step (Lanes4 in) noexcept { return stepSection (*this, in); }
};

VANTREL_LANES4_OP BiquadPair4 sectionPair (const BiquadSection2& first, const BiquadSection2& second) noexcept
{
    return { pairOf (first.b0, second.b0), pairOf (first.b1, second.b1), pairOf (first.b2, second.b2),
             pairOf (first.a1, second.a1), pairOf (first.a2, second.a2), pairOf (first.x1, second.x1),
             pairOf (first.x2, second.x2), pairOf (first.y1, second.y1), pairOf (first.y2, second.y2) };
}

// The states back into the two sections.
VANTREL_LANES4_OP void storeSectionPair (const BiquadPair4& pair, BiquadSection2& first, BiquadSection2& second) noexcept
{
    storePairs (pair.x1, first.x1, second.x1);
    storePairs (pair.x2, first.x2, second.x2);
    storePairs (pair.y1, first.y1, second.y1);
    storePairs (pair.y2, first.y2, second.y2);
}
#endif

// Two single-lane sections side by side in a lane pair, the first on the left: the block runners
// run it as one section, each lane rounding as the single section does. The x86-64 baseline has
// the pair's vector.
struct BiquadPair2
{
    Lanes2 b0, b1, b2, a1, a2, x1, x2, y1, y2;

    Lanes2 step (Lanes2 in) noexcept { return stepSection (*this, in); }
};

inline BiquadPair2 sectionPair (const BiquadSection& first, const BiquadSection& second) noexcept
{
    return { { first.b0, second.b0 }, { first.b1, second.b1 }, { first.b2, second.b2 }, { first.a1, second.a1 },
             { first.a2, second.a2 }, { first.x1, second.x1 }, { first.x2, second.x2 }, { first.y1, second.y1 },
             { first.y2, second.y2 } };
}

inline void storeSectionPair (const BiquadPair2& pair, BiquadSection& first, BiquadSection& second) noexcept
{
    first.x1 = pair.x1.left, second.x1 = pair.x1.right;
    first.x2 = pair.x2.left, second.x2 = pair.x2.right;
    first.y1 = pair.y1.left, second.y1 = pair.y1.right;
    first.y2 = pair.y2.left, second.y2 = pair.y2.right;
}

// The pair's input and output in a single-lane block: both sections take the block's sample; the
// first's output is added, then the second's.
inline Lanes2 sectionInput (double x, Lanes2) noexcept { return Lanes2 (x); }
inline void addSectionOutput (double& out, Lanes2 y) noexcept { out = out + y.left + y.right; }

// Single-lane values grouped in the lanes of a lane pair or of the wide lanes, lane k value k:
// setting and reading one, and adding the first `count` to a sum in order. (The two-lane forms
// group by pairs of lanes: setPair, pairAt and addPairs in Lanes4.h.)
inline void setLane (Lanes2& v, std::size_t lane, double value) noexcept { laneAt (v, lane) = value; }
inline double laneOf (Lanes2 v, std::size_t lane) noexcept { return laneAt (v, lane); }
inline double addMembers (double sum, Lanes2 v, std::size_t count) noexcept
{
    const double left = sum + v.left;
    return count > 1 ? left + v.right : left;
}
template <typename T>
inline T addMembers (T sum, T v, std::size_t) noexcept { return sum + v; }
#if defined(VANTREL_HAS_LANES4)
VANTREL_LANES4_OP void setLane (Lanes4& v, std::size_t lane, double value) noexcept
{
    alignas (32) double x[4];
    _mm256_store_pd (x, v.v);
    x[lane] = value;
    v.v = _mm256_load_pd (x);
}
VANTREL_LANES4_OP double laneOf (Lanes4 v, std::size_t lane) noexcept
{
    alignas (32) double x[4];
    _mm256_store_pd (x, v.v);
    return x[lane];
}
VANTREL_LANES4_OP double addMembers (double sum, Lanes4 v, std::size_t count) noexcept
{
    alignas (32) double x[4];
    _mm256_store_pd (x, v.v);
    for (std::size_t k = 0; k < count; ++k)
        sum = sum + x[k];
    return sum;
}
VANTREL_LANES4_OP Lanes2 addMembers (Lanes2 sum, Lanes4 v, std::size_t pairs) noexcept { return addPairs (sum, v, pairs); }
#endif

// Lane-wise division by a single value (the lane type has no division of its own).
inline double divideLanes (double a, double d) noexcept { return a / d; }
inline Lanes2 divideLanes (Lanes2 a, double d) noexcept { return a / d; }

// S(u) = u⁴(35 − 84u + 70u² − 20u³): rises from 0 to 1 on 0 < u < 1 with three vanishing
// derivatives at both ends.
inline double smoothStep (double u) noexcept
{
    const double u2 = u * u;
    return u2 * u2 * (35.0 - 84.0 * u + 70.0 * u2 - 20.0 * u2 * u);
}

// Weight of a relative excess t: 0 at or below 0, 1 above `span`, the smooth step between.
// A ratio that is not a number (0/0 at a silent start) gives 0, so it never enters a state.
inline double excessWeight (double t, double span) noexcept
{
    if (! (t > 0.0))
        return 0.0;
    if (t > span)
        return 1.0;
    return smoothStep (t / span);
}

// excessWeight (x / reference − offset, span), dividing only where the quotient lies near the
// blend: with a positive reference, products with a margin of 1e-9 below and 1e-6 above (far
// beyond the rounding of the quotient) already tell the quotient is at or below offset (weight 0)
// or beyond offset + span (weight 1). The same value to the bit; a reference below 1e-290 (where
// the products could lose precision near the subnormal range), not positive or not a number takes
// the quotient as before.
constexpr double kQuotientShortcutFloor = 1.0e-290;

inline double quotientExcessWeight (double x, double reference, double offset, double span) noexcept
{
    if (reference >= kQuotientShortcutFloor)
    {
        if (x <= reference * (offset * (1.0 - 1.0e-9)))
            return 0.0;
        if (x >= reference * ((offset + span) * (1.0 + 1.0e-6)))
            return 1.0;
    }
    return excessWeight (x / reference - offset, span);
}

// The same for an offset of 1: a quotient of at most 1 is exactly x <= reference.
inline double quotientExcessWeight (double x, double reference, double span) noexcept
{
    if (reference >= kQuotientShortcutFloor)
    {
        if (x <= reference)
            return 0.0;
        if (x >= reference * ((1.0 + span) * (1.0 + 1.0e-6)))
            return 1.0;
    }
    return excessWeight (x / reference - 1.0, span);
}

} // namespace vantrel::dsp
