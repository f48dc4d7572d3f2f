// Sizing and running of the engine's delay lines (latency, dry paths, alignment, lookahead and
// the detectors' window rings). A resize keeps the newest content so that the line goes on
// delaying without a jump: shortening drops the oldest samples, lengthening puts zeros ahead of
// the kept ones. Sizing allocates only beyond the room reserved when preparing; passing a block
// never allocates.
#pragma once

#include "dsp/base/FilterRecords.h"
#include "dsp/base/Lanes4.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vantrel::dsp
{

// Longest line the engine sizes; nonsense lengths are clamped here rather than exhausting memory.
constexpr std::uint32_t kMaxDelayLineLength = 1u << 24;

// Length base + ⌈seconds × rate⌉; a product that is not a positive finite number adds nothing.
inline std::uint32_t delayLineLengthFor (std::uint32_t base, double seconds, double rate) noexcept
{
    const double extra = std::ceil (seconds * rate);
    const double total = static_cast<double> (base) + (extra > 0.0 ? extra : 0.0); // NaN fails the test
    return static_cast<std::uint32_t> (std::min (total, static_cast<double> (kMaxDelayLineLength)));
}

// Resizes a ring given as its three parts (the detectors keep theirs unpacked), newest first.
// Within the buffer's capacity this works in place and allocates nothing, so a line reserved when
// preparing can change its length on the audio thread (a band switching its lookahead).
template <typename T>
void resizeRing (AlignedBuffer<T>& buffer, std::uint32_t& length, std::uint32_t& index, std::uint32_t newLength)
{
    newLength = std::min (newLength, kMaxDelayLineLength);
    if (newLength == length)
        return;

    const std::uint32_t kept = std::min (newLength, length);
    if (! buffer.empty() && newLength <= buffer.capacity())
    {
        T* slots = buffer.data();
        if (length > 0)
            std::rotate (slots, slots + (index < length ? index : 0), slots + length); // oldest first, newest last
        std::memmove (static_cast<void*> (slots + (newLength - kept)), slots + (length - kept), sizeof (T) * kept);
        std::fill (slots, slots + (newLength - kept), T {});
        index = 0;
        length = newLength;
        return;
    }

    AlignedBuffer<T> fresh (newLength); // zeroed; empty for a length of 0
    if (kept > 0 && ! buffer.empty())
    {
        std::uint32_t source = index == 0 ? length - 1 : index - 1; // the most recently written
        for (std::uint32_t k = 0; k < kept; ++k)
        {
            fresh[newLength - 1 - k] = buffer[source];
            source = source == 0 ? length - 1 : source - 1;
        }
    }

    buffer.swap (fresh);
    index = 0;
    length = newLength;
}

// Makes room for `capacity` samples in a buffer, every slot keeping its content, so that later
// resizes within it work in place (a quality change on the audio thread allocates nothing).
template <typename T>
void reserveSamples (AlignedBuffer<T>& buffer, std::uint32_t capacity)
{
    capacity = std::min (capacity, kMaxDelayLineLength);
    if (capacity <= buffer.capacity())
        return;
    AlignedBuffer<T> fresh (capacity);
    if (! buffer.empty())
        std::copy (buffer.data(), buffer.data() + buffer.capacity(), fresh.data());
    buffer.swap (fresh);
}

// Makes room for `capacity` samples without changing the line's length, index or content.
template <typename T>
void reserveDelayLine (DelayLineT<T>& line, std::uint32_t capacity)
{
    reserveSamples (line.buffer, capacity);
}

template <typename T>
void resizeDelayLine (DelayLineT<T>& line, std::uint32_t length)
{
    resizeRing (line.buffer, line.length, line.index, length);
}

template <typename T>
void resizeDelayLine (DelayLineT<T>& line, std::uint32_t base, double seconds, double rate)
{
    resizeDelayLine (line, delayLineLengthFor (base, seconds, rate));
}

template <typename T>
void resizeDelayLine2 (DelayLineT<T>& line, std::uint32_t length)
{
    resizeDelayLine (line, length);
}

// Zeroes the content and restarts at index 0; the length stays.
template <typename T>
void clearDelayLine (DelayLineT<T>& line) noexcept
{
    line.buffer.clear();
    line.index = 0;
}

// Frees the buffer; the line delays nothing afterwards.
template <typename T>
void releaseDelayLine (DelayLineT<T>& line) noexcept
{
    line.buffer.release();
    line.length = 0;
    line.index = 0;
}

#if defined(VANTREL_HAS_LANES4)
// Swaps count doubles of two ranges that do not overlap, four at a time.
__attribute__ ((target ("avx2"))) inline void swapDoublesWide (double* a, double* b, std::size_t count) noexcept
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m256d x = _mm256_loadu_pd (a + i), y = _mm256_loadu_pd (b + i);
        _mm256_storeu_pd (a + i, y);
        _mm256_storeu_pd (b + i, x);
    }
    for (; i < count; ++i)
        std::swap (a[i], b[i]);
}
#endif

// std::swap_ranges of count samples, in the wide lanes where the processor has them.
template <typename T>
inline void swapSamples (T* a, T* b, std::uint32_t count) noexcept
{
#if defined(VANTREL_HAS_LANES4)
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Lanes2>)
    {
        if (kWideLanesAvailable)
        {
            constexpr std::size_t doubles = sizeof (T) / sizeof (double);
            swapDoublesWide (reinterpret_cast<double*> (a), reinterpret_cast<double*> (b), count * doubles);
            return;
        }
    }
#endif
    std::swap_ranges (a, a + count, b);
}

// Exchanges each sample with the ring slot at `index` and steps the index around the ring of
// `length` (> 0) slots: the samples come out `length` samples late. Runs of at most `length`
// samples use no slot twice, so each swaps with the ring's (at most two) runs at once.
template <typename T>
void exchangeThroughRing (T* ring, std::uint32_t length, std::uint32_t& index, T* samples, std::uint32_t count) noexcept
{
    if (index >= length)
        index = 0;
    while (count > 0)
    {
        const std::uint32_t run = std::min (count, length);
        const std::uint32_t first = std::min (run, length - index);
        swapSamples (samples, ring + index, first);
        swapSamples (samples + first, ring, run - first);
        index += run;
        if (index >= length)
            index -= length;
        samples += run;
        count -= run;
    }
}

// The block comes out delayed by the line's length and the line keeps the newest samples. A line
// of length 0 leaves it unchanged.
template <typename T>
void passThroughDelayLine (DelayLineT<T>& line, T* samples, std::uint32_t count) noexcept
{
    if (line.length == 0 || line.buffer.empty())
        return;
    exchangeThroughRing (line.buffer.data(), line.length, line.index, samples, count);
}

// The block road's form: a signed count, where a count of 0 or less passes nothing.
template <typename T>
void passLine (DelayLineT<T>& line, T* samples, std::int32_t count) noexcept
{
    if (count > 0)
        passThroughDelayLine (line, samples, static_cast<std::uint32_t> (count));
}

} // namespace vantrel::dsp
