// Block runners that advance a biquad over a block of input without writing any output: only
// the four states move, and the last output stays in y1. Used where only a filter's final value
// matters (the loudness-ratio smoother, the last meter section) and to keep band sections current
// over a block whose output is not wanted. One body for both lane types.
#pragma once

#include "dsp/base/FilterRecords.h"

#include <cstdint>

namespace vantrel::dsp
{

// Runs the states of `state` with the coefficients of `coefficients` over count inputs; the
// coefficient section's own states are left alone. The states live in locals for the block and
// are written back once.
template <typename T>
inline void processBiquadBlockShared (BiquadSectionT<T>& state, const T* input, std::uint32_t count,
                                      const BiquadSectionT<T>& coefficients) noexcept
{
    const double b0 = coefficients.b0, b1 = coefficients.b1, b2 = coefficients.b2;
    const double a1 = coefficients.a1, a2 = coefficients.a2;
    T x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        const T x = input[i];
        // Summed left to right, exactly in this order.
        const T y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }

    state.x1 = x1;
    state.x2 = x2;
    state.y1 = y1;
    state.y2 = y2;
}

template <typename T>
inline void processBiquadBlock (BiquadSectionT<T>& section, const T* input, std::uint32_t count) noexcept
{
    // Coefficients are read into locals before the states are written, so sharing is safe.
    processBiquadBlockShared (section, input, count, section);
}

} // namespace vantrel::dsp
