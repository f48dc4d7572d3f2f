// The wide lane type: two two-lane values side by side in one 256-bit register (the first pair
// low, the second high), so two stereo stages that run the same algorithm share each vector
// operation. Its functions are compiled for AVX2 (whose lane selections stay in the vector unit)
// without FMA, so each lane rounds exactly as Lanes2 does. That is beyond the x86-64 baseline:
// they run only where processorHasAvx2() says so, reached through a function marked
// VANTREL_WIDE_LANES that is chosen at run time.
#pragma once

#include "dsp/base/Lanes2.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define VANTREL_HAS_LANES4 1
#include <immintrin.h>
#endif

// Loops over a few grouped values (bands, sections) run unrolled, so that the groups live in
// registers rather than in an indexed array.
#if defined(__GNUC__) && ! defined(__clang__)
#define VANTREL_UNROLLED _Pragma ("GCC unroll 8")
#elif defined(__clang__)
#define VANTREL_UNROLLED _Pragma ("clang loop unroll(full)")
#else
#define VANTREL_UNROLLED
#endif

namespace vantrel::dsp
{

// Whether this processor runs AVX (AVX2); asked once when the library loads, never on the audio
// thread.
bool processorHasAvx() noexcept;
bool processorHasAvx2() noexcept;
// processorHasAvx2(), taken when the library loads: whether the wide lanes may run.
extern const bool kWideLanesAvailable;

#if defined(VANTREL_HAS_LANES4)
// Marks a function that runs Lanes4 arithmetic: AVX2 code, with everything it calls inlined.
#define VANTREL_WIDE_LANES __attribute__ ((target ("avx2"), flatten))
#define VANTREL_LANES4_OP __attribute__ ((target ("avx2"))) inline

// Copies go through the vector unit: written out (rather than left to the compiler's aggregate
// copy, which code compiled for the baseline splits into halves) they stay one 256-bit move.
struct Lanes4
{
    __m256d v;

    Lanes4() noexcept = default;
    VANTREL_LANES4_OP Lanes4 (__m256d x) noexcept : v (x) {}
    VANTREL_LANES4_OP Lanes4 (const Lanes4& other) noexcept : v (other.v) {}
    VANTREL_LANES4_OP Lanes4& operator= (const Lanes4& other) noexcept
    {
        v = other.v;
        return *this;
    }
};

// A lane-wise comparison: all bits set in a lane where it holds.
struct LaneMask4
{
    __m256d v;
};

VANTREL_LANES4_OP Lanes4 broadcast4 (double both) noexcept { return { _mm256_set1_pd (both) }; }
// One value per pair: a low, b high, each in both lanes of its pair.
VANTREL_LANES4_OP Lanes4 pairOf (double low, double high) noexcept { return { _mm256_setr_pd (low, low, high, high) }; }
VANTREL_LANES4_OP Lanes4 pairOf (Lanes2 low, Lanes2 high) noexcept
{
    return { _mm256_setr_pd (low.left, low.right, high.left, high.right) };
}
VANTREL_LANES4_OP Lanes2 lowPair (Lanes4 a) noexcept { return fromVector (_mm256_castpd256_pd128 (a.v)); }
VANTREL_LANES4_OP Lanes2 highPair (Lanes4 a) noexcept { return fromVector (_mm256_extractf128_pd (a.v, 1)); }
VANTREL_LANES4_OP Lanes4 loadPairs (const Lanes2& low, const Lanes2& high) noexcept
{
    return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (&low.left)), _mm_loadu_pd (&high.left), 1) };
}
VANTREL_LANES4_OP void storePairs (Lanes4 a, Lanes2& low, Lanes2& high) noexcept
{
    _mm_storeu_pd (&low.left, _mm256_castpd256_pd128 (a.v));
    _mm_storeu_pd (&high.left, _mm256_extractf128_pd (a.v, 1));
}

VANTREL_LANES4_OP Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
VANTREL_LANES4_OP Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
VANTREL_LANES4_OP Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
VANTREL_LANES4_OP Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
VANTREL_LANES4_OP Lanes4 operator+ (double s, Lanes4 a) noexcept { return broadcast4 (s) + a; }
VANTREL_LANES4_OP Lanes4 operator+ (Lanes4 a, double s) noexcept { return a + broadcast4 (s); }
VANTREL_LANES4_OP Lanes4 operator- (double s, Lanes4 a) noexcept { return broadcast4 (s) - a; }
VANTREL_LANES4_OP Lanes4 operator- (Lanes4 a, double s) noexcept { return a - broadcast4 (s); }
VANTREL_LANES4_OP Lanes4 operator* (double s, Lanes4 a) noexcept { return broadcast4 (s) * a; }
VANTREL_LANES4_OP Lanes4 operator* (Lanes4 a, double s) noexcept { return a * broadcast4 (s); }
VANTREL_LANES4_OP Lanes4 operator/ (Lanes4 a, double d) noexcept { return a / broadcast4 (d); }
VANTREL_LANES4_OP Lanes4 operator/ (double s, Lanes4 a) noexcept { return broadcast4 (s) / a; }
VANTREL_LANES4_OP Lanes4 operator- (Lanes4 a) noexcept { return { _mm256_xor_pd (a.v, _mm256_set1_pd (-0.0)) }; }

// Ordered comparisons: a NaN lane compares false, as for doubles.
VANTREL_LANES4_OP LaneMask4 operator< (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
VANTREL_LANES4_OP LaneMask4 operator> (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
VANTREL_LANES4_OP LaneMask4 operator>= (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) }; }
VANTREL_LANES4_OP LaneMask4 operator== (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_EQ_OQ) }; }
// Unordered: a NaN lane differs from everything, as for doubles.
VANTREL_LANES4_OP LaneMask4 operator!= (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_NEQ_UQ) }; }
VANTREL_LANES4_OP LaneMask4 operator< (Lanes4 a, double b) noexcept { return a < broadcast4 (b); }
VANTREL_LANES4_OP LaneMask4 operator> (Lanes4 a, double b) noexcept { return a > broadcast4 (b); }
VANTREL_LANES4_OP LaneMask4 operator>= (Lanes4 a, double b) noexcept { return a >= broadcast4 (b); }
VANTREL_LANES4_OP LaneMask4 operator== (Lanes4 a, double b) noexcept { return a == broadcast4 (b); }
VANTREL_LANES4_OP LaneMask4 operator& (LaneMask4 a, LaneMask4 b) noexcept { return { _mm256_and_pd (a.v, b.v) }; }
VANTREL_LANES4_OP LaneMask4 operator| (LaneMask4 a, LaneMask4 b) noexcept { return { _mm256_or_pd (a.v, b.v) }; }
VANTREL_LANES4_OP LaneMask4 operator<= (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
VANTREL_LANES4_OP LaneMask4 andNot (LaneMask4 a, LaneMask4 b) noexcept { return { _mm256_andnot_pd (b.v, a.v) }; } // a and not b

VANTREL_LANES4_OP bool anyOf (LaneMask4 m) noexcept { return _mm256_movemask_pd (m.v) != 0; }
VANTREL_LANES4_OP bool allOf (LaneMask4 m) noexcept { return _mm256_movemask_pd (m.v) == 0xF; }
// a where the mask holds, else b.
VANTREL_LANES4_OP Lanes4 select (LaneMask4 m, Lanes4 a, Lanes4 b) noexcept { return { _mm256_blendv_pd (b.v, a.v, m.v) }; }

// laneMean of each pair, in both lanes of the pair: 0.5·(left + right) as for Lanes2.
VANTREL_LANES4_OP Lanes4 laneMean (Lanes4 a) noexcept { return { _mm256_mul_pd (_mm256_set1_pd (0.5), _mm256_hadd_pd (a.v, a.v)) }; }
VANTREL_LANES4_OP Lanes4 laneRootOfPositive (Lanes4 a) noexcept
{
    return { _mm256_sqrt_pd (_mm256_max_pd (a.v, _mm256_setzero_pd())) };
}

// One pair of lanes by index (0 low, 1 high), for code that groups values two by two; a double
// stands in both lanes of its pair.
VANTREL_LANES4_OP void setPair (Lanes4& v, std::size_t half, Lanes2 value) noexcept
{
    const __m128d x = lanesVector (value);
    v.v = half == 0 ? _mm256_insertf128_pd (v.v, x, 0) : _mm256_insertf128_pd (v.v, x, 1);
}
VANTREL_LANES4_OP void setPair (Lanes4& v, std::size_t half, double value) noexcept { setPair (v, half, Lanes2 (value)); }
VANTREL_LANES4_OP Lanes2 pairAt (Lanes4 v, std::size_t half) noexcept { return half == 0 ? lowPair (v) : highPair (v); }

// sum + the first `pairs` pairs of v (one or two), added in order.
VANTREL_LANES4_OP Lanes2 addPairs (Lanes2 sum, Lanes4 v, std::size_t pairs) noexcept
{
    const Lanes2 low = sum + lowPair (v);
    return pairs > 1 ? low + highPair (v) : low;
}

// 1.0 in a lane where a ≤ b, else 0.0 (a NaN compares false), as for Lanes2.
VANTREL_LANES4_OP Lanes4 laneAtMostMask (Lanes4 a, Lanes4 b) noexcept
{
    return { _mm256_and_pd (_mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ), _mm256_set1_pd (1.0)) };
}

// Two sections of a two-lane block side by side (the block runners' sectionInput and
// addSectionOutput): both take the block's sample; the first's output is added, then the second's.
VANTREL_LANES4_OP Lanes4 sectionInput (Lanes2 x, Lanes4) noexcept { return pairOf (x, x); }
// Up to four single-lane sections side by side, one a lane: each takes the block's sample.
VANTREL_LANES4_OP Lanes4 sectionInput (double x, Lanes4) noexcept { return broadcast4 (x); }
VANTREL_LANES4_OP void addSectionOutput (Lanes2& out, Lanes4 y) noexcept { out = out + lowPair (y) + highPair (y); }

// Lane k of v[0..n) into out[k][0..n) for k < count: four samples at a time as a 4×4 transpose.
VANTREL_LANES4_OP void toLaneArrays (const Lanes4* v, double* const* out, std::size_t count, std::int32_t n) noexcept
{
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d low01 = _mm256_unpacklo_pd (v[i].v, v[i + 1].v), high01 = _mm256_unpackhi_pd (v[i].v, v[i + 1].v);
        const __m256d low23 = _mm256_unpacklo_pd (v[i + 2].v, v[i + 3].v), high23 = _mm256_unpackhi_pd (v[i + 2].v, v[i + 3].v);
        const __m256d lanes[4] = { _mm256_permute2f128_pd (low01, low23, 0x20), _mm256_permute2f128_pd (high01, high23, 0x20),
                                   _mm256_permute2f128_pd (low01, low23, 0x31), _mm256_permute2f128_pd (high01, high23, 0x31) };
        for (std::size_t k = 0; k < count; ++k)
            _mm256_storeu_pd (out[k] + i, lanes[k]);
    }
    for (; i < n; ++i)
    {
        alignas (32) double x[4];
        _mm256_store_pd (x, v[i].v);
        for (std::size_t k = 0; k < count; ++k)
            out[k][i] = x[k];
    }
}

// v[0..n) from four arrays, lane k from in[k][0..n) (the reverse of toLaneArrays): four samples
// at a time as a 4×4 transpose.
VANTREL_LANES4_OP void fromLaneArrays (const double* const (&in)[4], Lanes4* v, std::int32_t n) noexcept
{
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d r0 = _mm256_loadu_pd (in[0] + i), r1 = _mm256_loadu_pd (in[1] + i);
        const __m256d r2 = _mm256_loadu_pd (in[2] + i), r3 = _mm256_loadu_pd (in[3] + i);
        const __m256d low01 = _mm256_unpacklo_pd (r0, r1), high01 = _mm256_unpackhi_pd (r0, r1);
        const __m256d low23 = _mm256_unpacklo_pd (r2, r3), high23 = _mm256_unpackhi_pd (r2, r3);
        v[i].v = _mm256_permute2f128_pd (low01, low23, 0x20);
        v[i + 1].v = _mm256_permute2f128_pd (high01, high23, 0x20);
        v[i + 2].v = _mm256_permute2f128_pd (low01, low23, 0x31);
        v[i + 3].v = _mm256_permute2f128_pd (high01, high23, 0x31);
    }
    for (; i < n; ++i)
        v[i].v = _mm256_setr_pd (in[0][i], in[1][i], in[2][i], in[3][i]);
}

// Lanes 0 .. count − 1 of v[0..n) into the rows out + i·stride (the entries of a gain block's
// rows), one store a sample: where count < 4 the store leaves the rest of the row alone.
VANTREL_LANES4_OP void toRows (const Lanes4* v, double* out, std::size_t stride, std::size_t count, std::int32_t n) noexcept
{
    const auto at = [stride] (std::int32_t i) { return static_cast<std::size_t> (i) * stride; };
    if (count >= 4)
    {
        for (std::int32_t i = 0; i < n; ++i)
            _mm256_storeu_pd (out + at (i), v[i].v);
        return;
    }
    const __m256i mask = _mm256_setr_epi64x (-1, count > 1 ? -1 : 0, count > 2 ? -1 : 0, 0);
    for (std::int32_t i = 0; i < n; ++i)
        _mm256_maskstore_pd (out + at (i), mask, v[i].v);
}
#endif

// The single and two-lane forms of the grouping helpers above: one value is its own group.
template <typename T>
constexpr void setPair (T& v, std::size_t, T value) noexcept { v = value; }
template <typename T>
constexpr T pairAt (T v, std::size_t) noexcept { return v; }
template <typename T>
constexpr T addPairs (T sum, T v, std::size_t) noexcept { return sum + v; }

// Items 0 .. count − 1 two at a time where `pair (k)` takes items k and k + 1 (it returns false,
// having touched nothing, where it cannot), else one at a time through `one (k)`.
template <typename Pair, typename One>
inline void inPairsWherePossible (std::size_t count, Pair&& pair, One&& one) noexcept
{
    for (std::size_t k = 0; k < count;)
    {
        if (k + 1 < count && pair (k))
        {
            k += 2;
            continue;
        }
        one (k);
        ++k;
    }
}

// The mask forms of the single and two-lane types, where a decision is one per detector (a bool).
constexpr bool anyOf (bool m) noexcept { return m; }
constexpr bool allOf (bool m) noexcept { return m; }
template <typename T>
constexpr T select (bool m, T a, T b) noexcept { return m ? a : b; }

} // namespace vantrel::dsp
