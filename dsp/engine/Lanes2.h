// The lane type of the two-lane (stereo) engine: a left/right pair of doubles, left first.
// The single-lane engine runs the same templated algorithms on a plain double; the helpers
// below (laneMin, laneMax, laneMean, laneAt) have double overloads so one body serves both.
#pragma once

#include <algorithm>
#include <cstddef>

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

    constexpr Lanes2& operator+= (Lanes2 o) noexcept { left += o.left; right += o.right; return *this; }
    constexpr Lanes2& operator-= (Lanes2 o) noexcept { left -= o.left; right -= o.right; return *this; }
    constexpr Lanes2& operator*= (Lanes2 o) noexcept { left *= o.left; right *= o.right; return *this; }
    constexpr Lanes2& operator*= (double s) noexcept { left *= s; right *= s; return *this; }
};

static_assert (sizeof (Lanes2) == 2 * sizeof (double), "a lane pair is two packed doubles");

constexpr Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return { a.left + b.left, a.right + b.right }; }
constexpr Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return { a.left - b.left, a.right - b.right }; }
constexpr Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return { a.left * b.left, a.right * b.right }; }
constexpr Lanes2 operator- (Lanes2 a) noexcept { return { -a.left, -a.right }; }

// Coefficients stay single: a double scales both lanes.
constexpr Lanes2 operator* (double s, Lanes2 a) noexcept { return { s * a.left, s * a.right }; }
constexpr Lanes2 operator* (Lanes2 a, double s) noexcept { return { a.left * s, a.right * s }; }
constexpr Lanes2 operator+ (Lanes2 a, double s) noexcept { return { a.left + s, a.right + s }; }
constexpr Lanes2 operator+ (double s, Lanes2 a) noexcept { return { s + a.left, s + a.right }; }
constexpr Lanes2 operator- (Lanes2 a, double s) noexcept { return { a.left - s, a.right - s }; }
constexpr Lanes2 operator- (double s, Lanes2 a) noexcept { return { s - a.left, s - a.right }; }

constexpr bool operator== (Lanes2 a, Lanes2 b) noexcept { return a.left == b.left && a.right == b.right; }
constexpr bool operator!= (Lanes2 a, Lanes2 b) noexcept { return ! (a == b); }

// Lane-wise minimum and maximum (the lanes never mix).
constexpr double laneMin (double a, double b) noexcept { return std::min (a, b); }
constexpr double laneMax (double a, double b) noexcept { return std::max (a, b); }
constexpr Lanes2 laneMin (Lanes2 a, Lanes2 b) noexcept { return { std::min (a.left, b.left), std::min (a.right, b.right) }; }
constexpr Lanes2 laneMax (Lanes2 a, Lanes2 b) noexcept { return { std::max (a.left, b.left), std::max (a.right, b.right) }; }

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
