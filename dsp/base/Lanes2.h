// The lane type of the two-lane (stereo) engine: a left/right pair of doubles, left first.
// The single-lane engine runs the same templated algorithms on a plain double; the helpers
// below (laneMin, laneMax, laneMean, laneAt) have double overloads so one body serves both.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace vantrel::dsp
{

struct Lanes2
{
    double left = 0.0;
    double right = 0.0;

    constexpr Lanes2() noexcept = default;
    // Broadcast: T (1.0) gives 1.0 in every lane for both lane types.
    constexpr explicit Lanes2 (double both) noexcept : left (both), right (both) {}
    constexpr Lanes2 (double l, double r) noexcept : left (l), right (r) {}

    inline Lanes2& operator+= (Lanes2 o) noexcept;
    inline Lanes2& operator-= (Lanes2 o) noexcept;
    inline Lanes2& operator*= (Lanes2 o) noexcept;
    inline Lanes2& operator*= (double s) noexcept;
};

static_assert (sizeof (Lanes2) == 2 * sizeof (double), "a lane pair is two packed doubles");

// The arithmetic works on both lanes at once in one SSE2 register (the x86-64 baseline), which
// rounds each lane exactly as the scalar form; other targets take the scalar form.
#if defined(__SSE2__) || defined(_M_X64)
inline __m128d lanesVector (Lanes2 a) noexcept { return _mm_loadu_pd (&a.left); }
inline Lanes2 fromVector (__m128d v) noexcept
{
    Lanes2 r;
    _mm_storeu_pd (&r.left, v);
    return r;
}

inline Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return fromVector (_mm_add_pd (lanesVector (a), lanesVector (b))); }
inline Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return fromVector (_mm_sub_pd (lanesVector (a), lanesVector (b))); }
inline Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return fromVector (_mm_mul_pd (lanesVector (a), lanesVector (b))); }
inline Lanes2 operator- (Lanes2 a) noexcept { return fromVector (_mm_xor_pd (lanesVector (a), _mm_set1_pd (-0.0))); }

// Coefficients stay single: a double scales both lanes.
inline Lanes2 operator* (double s, Lanes2 a) noexcept { return fromVector (_mm_mul_pd (_mm_set1_pd (s), lanesVector (a))); }
inline Lanes2 operator* (Lanes2 a, double s) noexcept { return fromVector (_mm_mul_pd (lanesVector (a), _mm_set1_pd (s))); }
inline Lanes2 operator+ (Lanes2 a, double s) noexcept { return fromVector (_mm_add_pd (lanesVector (a), _mm_set1_pd (s))); }
inline Lanes2 operator+ (double s, Lanes2 a) noexcept { return fromVector (_mm_add_pd (_mm_set1_pd (s), lanesVector (a))); }
inline Lanes2 operator- (Lanes2 a, double s) noexcept { return fromVector (_mm_sub_pd (lanesVector (a), _mm_set1_pd (s))); }
inline Lanes2 operator- (double s, Lanes2 a) noexcept { return fromVector (_mm_sub_pd (_mm_set1_pd (s), lanesVector (a))); }
inline Lanes2 operator/ (Lanes2 a, Lanes2 b) noexcept { return fromVector (_mm_div_pd (lanesVector (a), lanesVector (b))); }
inline Lanes2 operator/ (Lanes2 a, double d) noexcept { return fromVector (_mm_div_pd (lanesVector (a), _mm_set1_pd (d))); }

// Lane-wise minimum and maximum (the lanes never mix), ordered as std::min and std::max: the
// second argument only where it is strictly smaller (larger).
inline Lanes2 laneMin (Lanes2 a, Lanes2 b) noexcept { return fromVector (_mm_min_pd (lanesVector (b), lanesVector (a))); }
inline Lanes2 laneMax (Lanes2 a, Lanes2 b) noexcept { return fromVector (_mm_max_pd (lanesVector (b), lanesVector (a))); }

// √max(v, 0) in each lane: a negative value or NaN gives 0.
inline Lanes2 laneRootOfPositive (Lanes2 v) noexcept
{
    return fromVector (_mm_sqrt_pd (_mm_max_pd (lanesVector (v), _mm_setzero_pd())));
}

// 1.0 in a lane where a ≤ b, else 0.0 (a NaN compares false).
inline Lanes2 laneAtMostMask (Lanes2 a, Lanes2 b) noexcept
{
    return fromVector (_mm_and_pd (_mm_cmple_pd (lanesVector (a), lanesVector (b)), _mm_set1_pd (1.0)));
}

// 1.0 in a lane where a > b, −1.0 where a < b, else 0.0 (equal, or a NaN).
inline Lanes2 laneCompareSign (Lanes2 a, Lanes2 b) noexcept
{
    const __m128d x = lanesVector (a), y = lanesVector (b);
    return fromVector (_mm_or_pd (_mm_and_pd (_mm_cmpgt_pd (x, y), _mm_set1_pd (1.0)),
                                  _mm_and_pd (_mm_cmplt_pd (x, y), _mm_set1_pd (-1.0))));
}

// Block checks of the guards, without a branch per sample. Whether every lane of v[0..n) has a
// magnitude below `bound` (strictly, or at most it); a NaN never has.
inline bool allMagnitudesWithin (const Lanes2* v, std::int32_t n, double bound, bool strict) noexcept
{
    const __m128d sign = _mm_set1_pd (-0.0), limit = _mm_set1_pd (bound);
    // Two samples a turn, each into its own mask.
    __m128d all = _mm_castsi128_pd (_mm_set1_epi32 (-1)), other = all;
    std::int32_t i = 0;
    if (strict)
    {
        for (; i + 2 <= n; i += 2)
        {
            all = _mm_and_pd (all, _mm_cmplt_pd (_mm_andnot_pd (sign, lanesVector (v[i])), limit));
            other = _mm_and_pd (other, _mm_cmplt_pd (_mm_andnot_pd (sign, lanesVector (v[i + 1])), limit));
        }
        for (; i < n; ++i)
            all = _mm_and_pd (all, _mm_cmplt_pd (_mm_andnot_pd (sign, lanesVector (v[i])), limit));
    }
    else
    {
        for (; i + 2 <= n; i += 2)
        {
            all = _mm_and_pd (all, _mm_cmple_pd (_mm_andnot_pd (sign, lanesVector (v[i])), limit));
            other = _mm_and_pd (other, _mm_cmple_pd (_mm_andnot_pd (sign, lanesVector (v[i + 1])), limit));
        }
        for (; i < n; ++i)
            all = _mm_and_pd (all, _mm_cmple_pd (_mm_andnot_pd (sign, lanesVector (v[i])), limit));
    }
    return _mm_movemask_pd (_mm_and_pd (all, other)) == 3;
}

// The largest lane magnitude of v[0..n) and `peak`; NaN lanes count for nothing.
inline double largestMagnitude (const Lanes2* v, std::int32_t n, double peak) noexcept
{
    const __m128d sign = _mm_set1_pd (-0.0);
    // Two samples a turn, each into its own maximum (the largest of a set does not depend on the
    // order it is taken in); a NaN lane keeps the maximum.
    __m128d best = _mm_set1_pd (peak), other = best;
    std::int32_t i = 0;
    for (; i + 2 <= n; i += 2)
    {
        best = _mm_max_pd (_mm_andnot_pd (sign, lanesVector (v[i])), best);
        other = _mm_max_pd (_mm_andnot_pd (sign, lanesVector (v[i + 1])), other);
    }
    for (; i < n; ++i)
        best = _mm_max_pd (_mm_andnot_pd (sign, lanesVector (v[i])), best);
    const Lanes2 b = fromVector (_mm_max_pd (other, best));
    return std::max (b.left, b.right);
}
#else
inline Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return { a.left + b.left, a.right + b.right }; }
inline Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return { a.left - b.left, a.right - b.right }; }
inline Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return { a.left * b.left, a.right * b.right }; }
inline Lanes2 operator- (Lanes2 a) noexcept { return { -a.left, -a.right }; }

// Coefficients stay single: a double scales both lanes.
inline Lanes2 operator* (double s, Lanes2 a) noexcept { return { s * a.left, s * a.right }; }
inline Lanes2 operator* (Lanes2 a, double s) noexcept { return { a.left * s, a.right * s }; }
inline Lanes2 operator+ (Lanes2 a, double s) noexcept { return { a.left + s, a.right + s }; }
inline Lanes2 operator+ (double s, Lanes2 a) noexcept { return { s + a.left, s + a.right }; }
inline Lanes2 operator- (Lanes2 a, double s) noexcept { return { a.left - s, a.right - s }; }
inline Lanes2 operator- (double s, Lanes2 a) noexcept { return { s - a.left, s - a.right }; }
inline Lanes2 operator/ (Lanes2 a, Lanes2 b) noexcept { return { a.left / b.left, a.right / b.right }; }
inline Lanes2 operator/ (Lanes2 a, double d) noexcept { return { a.left / d, a.right / d }; }

inline Lanes2 laneMin (Lanes2 a, Lanes2 b) noexcept { return { std::min (a.left, b.left), std::min (a.right, b.right) }; }
inline Lanes2 laneMax (Lanes2 a, Lanes2 b) noexcept { return { std::max (a.left, b.left), std::max (a.right, b.right) }; }

inline double rootOfPositive (double v) noexcept { return std::sqrt (v > 0.0 ? v : 0.0); }
inline Lanes2 laneRootOfPositive (Lanes2 v) noexcept { return { rootOfPositive (v.left), rootOfPositive (v.right) }; }

inline Lanes2 laneAtMostMask (Lanes2 a, Lanes2 b) noexcept
{
    return { a.left <= b.left ? 1.0 : 0.0, a.right <= b.right ? 1.0 : 0.0 };
}

inline Lanes2 laneCompareSign (Lanes2 a, Lanes2 b) noexcept
{
    auto sign = [] (double x, double y) { return x > y ? 1.0 : (x < y ? -1.0 : 0.0); };
    return { sign (a.left, b.left), sign (a.right, b.right) };
}

inline bool allMagnitudesWithin (const Lanes2* v, std::int32_t n, double bound, bool strict) noexcept
{
    bool all = true;
    for (std::int32_t i = 0; i < n; ++i)
        for (const double x : { v[i].left, v[i].right })
            all = all && (strict ? std::fabs (x) < bound : std::fabs (x) <= bound);
    return all;
}

inline double largestMagnitude (const Lanes2* v, std::int32_t n, double peak) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        for (const double x : { v[i].left, v[i].right })
            peak = std::fabs (x) > peak ? std::fabs (x) : peak;
    return peak;
}
#endif

// The single-lane forms.
inline bool allMagnitudesWithin (const double* v, std::int32_t n, double bound, bool strict) noexcept
{
    bool all = true;
    std::int32_t i = 0;
#if defined(__SSE2__)
    // Two samples a vector (a NaN fails the comparison as well).
    const __m128d sign = _mm_set1_pd (-0.0), limit = _mm_set1_pd (bound);
    __m128d lanes = _mm_castsi128_pd (_mm_set1_epi32 (-1));
    if (strict)
        for (; i + 2 <= n; i += 2)
            lanes = _mm_and_pd (lanes, _mm_cmplt_pd (_mm_andnot_pd (sign, _mm_loadu_pd (v + i)), limit));
    else
        for (; i + 2 <= n; i += 2)
            lanes = _mm_and_pd (lanes, _mm_cmple_pd (_mm_andnot_pd (sign, _mm_loadu_pd (v + i)), limit));
    all = _mm_movemask_pd (lanes) == 3;
#endif
    for (; i < n; ++i)
        all = all & (strict ? std::fabs (v[i]) < bound : std::fabs (v[i]) <= bound);
    return all;
}

inline double largestMagnitude (const double* v, std::int32_t n, double peak) noexcept
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    // Two samples a vector; the largest of a set does not depend on the order it is taken in.
    const __m128d sign = _mm_set1_pd (-0.0);
    __m128d best = _mm_set1_pd (peak);
    for (; i + 2 <= n; i += 2)
        best = _mm_max_pd (_mm_andnot_pd (sign, _mm_loadu_pd (v + i)), best); // a NaN lane keeps best
    const double low = _mm_cvtsd_f64 (best), high = _mm_cvtsd_f64 (_mm_unpackhi_pd (best, best));
    peak = high > low ? high : low;
#endif
    for (; i < n; ++i)
        peak = std::fabs (v[i]) > peak ? std::fabs (v[i]) : peak; // a NaN counts for nothing
    return peak;
}

inline Lanes2& Lanes2::operator+= (Lanes2 o) noexcept { return *this = *this + o; }
inline Lanes2& Lanes2::operator-= (Lanes2 o) noexcept { return *this = *this - o; }
inline Lanes2& Lanes2::operator*= (Lanes2 o) noexcept { return *this = *this * o; }
inline Lanes2& Lanes2::operator*= (double s) noexcept { return *this = *this * s; }

constexpr bool operator== (Lanes2 a, Lanes2 b) noexcept { return a.left == b.left && a.right == b.right; }
constexpr bool operator!= (Lanes2 a, Lanes2 b) noexcept { return ! (a == b); }

// The single-lane forms of the lane-wise helpers.
constexpr double laneMin (double a, double b) noexcept { return std::min (a, b); }
constexpr double laneMax (double a, double b) noexcept { return std::max (a, b); }
inline double laneRootOfPositive (double v) noexcept { return std::sqrt (v > 0.0 ? v : 0.0); }
constexpr double laneAtMostMask (double a, double b) noexcept { return a <= b ? 1.0 : 0.0; }
constexpr double laneCompareSign (double a, double b) noexcept { return a > b ? 1.0 : (a < b ? -1.0 : 0.0); }

// Decisions common to both lanes (a smoothing cutoff, a linked gain) use the mean of the lanes.
constexpr double laneMean (double a) noexcept { return a; }
constexpr double laneMean (Lanes2 a) noexcept { return 0.5 * (a.left + a.right); }

// Number of lanes of a lane type, and lane access by index (0 = left).
template <typename T> inline constexpr std::size_t laneCount = 1;
template <> inline constexpr std::size_t laneCount<Lanes2> = 2;

constexpr double& laneAt (double& v, std::size_t) noexcept { return v; }
constexpr double laneAt (const double& v, std::size_t) noexcept { return v; }
constexpr double& laneAt (Lanes2& v, std::size_t lane) noexcept { return lane == 0 ? v.left : v.right; }
constexpr double laneAt (const Lanes2& v, std::size_t lane) noexcept { return lane == 0 ? v.left : v.right; }

} // namespace vantrel::dsp
