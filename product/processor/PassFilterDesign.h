// The high-pass and low-pass filters of a core: the forms by slope and quality code, designed at
// the core's internal rate. Prototypes come from a table made beforehand, and a cascade grows into
// storage reserved at construction, so a redesign on the audio thread allocates nothing.
#pragma once

#include "dsp/base/EngineRecords.h"
#include "product/processor/ProductDspState.h"

#include <array>
#include <cstdint>

namespace vantrel
{
// Slopes in dB/oct of the type choices 0..7 ("6dB/oct" .. "120dB/oct").
constexpr std::array<std::int32_t, 8> filterSlopeTable { 6, 12, 18, 24, 48, 72, 96, 120 };

// Highest usable high-pass corner and the lowest low-pass corner, in Hz.
constexpr double kHighPassMaximumHz = 10000.0;
constexpr double kLowPassMinimumHz = 20.0;

// hz / (fs × factor) × the core's cutoff factor, limited to a quarter of the internal rate.
template <typename T>
void designHighPass (dsp::CoreT<T>& core, const SlopePrototypeTable& slopes, bool on, std::int32_t slope, double hz,
                     double fs, std::int32_t factor) noexcept;

// hz / (fs × factor) without limit; corners at or above the internal half rate pass the signal.
template <typename T>
void designLowPass (dsp::CoreT<T>& core, const SlopePrototypeTable& slopes, bool on, std::int32_t slope, double hz,
                    double fs, std::int32_t factor) noexcept;

// The type index of a slope table entry, clamped to the table.
constexpr std::int32_t slopeForType (std::int32_t type) noexcept
{
    return filterSlopeTable[(std::size_t) (type < 0 ? 0 : (type > 7 ? 7 : type))];
}
} // namespace vantrel
