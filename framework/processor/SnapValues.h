// Snap lists: the plain values a parameter's slider is drawn to. A list is built from a snap-list text
// in one of two forms:
//   range form ":low:high:step"  low and high read as the parameter reads texts (empty = the limited
//                                range); step "nS" = n equal steps in position (0 or none = 10),
//                                "xL" = steps of x in plain values, a plain x = steps in values or in
//                                positions as Parameter::isLinear says, empty or 0 = 1;
//   list form "a,b,c"            the values in order, with the minimum put in front (when the first
//                                entry reads and differs from it) and the maximum appended.
// The generation lives with Parameter::setSnapValues and Parameter::setDefaultSnapValues
// (SnapValues.cpp); a range text that cannot give a sound list falls back to the default grid.
#pragma once

#include <cstdint>

namespace vantrel
{
// A range text that would give more values than this (or whose step does not advance, or whose range
// is reversed) yields the parameter's default grid instead: a slider gains nothing from thousands of
// snap points, and the generation must end for every input.
constexpr int kMaxSnapValues = 4096;

// Halving limit of the default grid's step search: at most about 15 snap steps over the range.
constexpr double kDefaultSnapStepLimit = 15.0;

// The position step of the nicest value step (1, 2 or 5 times a power of ten) that gives no more than
// about `limit` steps over `range` with the given decimals; 0 when the range is zero or not finite.
// The slider interval (limit 90) and the default snap grid (limit 15) share it.
double niceStepOverRange (double range, std::int32_t decimals, double limit) noexcept;
} // namespace vantrel
