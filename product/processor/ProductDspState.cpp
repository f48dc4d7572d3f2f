// The slope prototype table, the served-array rings and the initial audio-side state.
#include "product/processor/ProductDspState.h"

#include "framework/processor/VarArrays.h"

#include <algorithm>
#include <new>

namespace vantrel
{
// Designs the slope prototypes once and runs the rings of prebuilt arrays that data items are
// served from. The constructor makes each low-pass of both families and derives the matching
// high-pass from it, so get only looks up a reference. A ring serves without allocating once
// prepare has run for the wanted length; next calls prepare itself when the length differs.
SlopePrototypeTable::SlopePrototypeTable()
{
    for (int surgical = 0; surgical < 2; ++surgical)
    {
        for (std::int32_t n = 1; n <= kMaxSections; ++n)
        {
            const auto low = surgical != 0 ? dsp::butterworthPrototype (n) : dsp::chebyshevPrototype (n);
            const auto high = dsp::highpassPrototypeFrom (low);
            auto& lowSlot = table[(size_t) surgical][0][(size_t) (n - 1)];
            auto& highSlot = table[(size_t) surgical][1][(size_t) (n - 1)];
            std::copy_n (low.begin(), std::min<std::size_t> (low.size(), (size_t) n), lowSlot.begin());
            std::copy_n (high.begin(), std::min<std::size_t> (high.size(), (size_t) n), highSlot.begin());
        }
    }
}

const SlopePrototypeTable::Sections& SlopePrototypeTable::get (bool surgical, bool highPass, std::int32_t n) const noexcept
{
    // Lengths count from 1 and slots from 0: n = 3 reads slot 2, and n = 0 reads slot 0, the
    // one-section entry.
    const auto i = (size_t) (std::clamp (n, 1, kMaxSections) - 1);
    return table[surgical ? 1 : 0][highPass ? 1 : 0][i];
}

void ServedArrayRing::prepare (int length)
{
    length = std::max (0, length);
    builtLength = -1; // a failure below leaves the ring to be built again
    for (auto& slot : slots)
    {
        // Gives up only the ring's own reference; a client still holding the old array keeps it
        // alive.
        slot = juce::var();
        auto values = varArrayWithRoom (length);
        for (int i = 0; i < length; ++i)
            values.add (0.0);
        slot = juce::var (std::move (values));
    }
    builtLength = length;
    position = 0;
}

juce::var ServedArrayRing::next (int length)
{
    if (length != builtLength)
    {
        try
        {
            prepare (length);
        }
        catch (const std::bad_alloc&)
        {
            return {}; // served as no array; the next request tries again
        }
    }
    // Steps before serving, so after prepare the first call returns slot 1 and slot 0 comes
    // fourth.
    position = (position + 1) % kSlots;
    return slots[(size_t) position];
}

ProductDspState::ProductDspState() = default;
} // namespace vantrel
