// Bus layouts whose lists make their room before they are filled, as the string lists of
// StringArrays.h do: JUCE's getBusesLayout, a layout's copy and its assignment put the channel sets
// into a block they never checked, and where malloc fails that block is null. Here a failure is said
// as std::bad_alloc; a layout is moved, never copied, where it can be.
#pragma once

#include "framework/processor/VarArrays.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <new>

namespace vantrel
{
inline juce::Array<juce::AudioChannelSet> busSetsWithRoom (int n) { return arrayWithRoom<juce::AudioChannelSet> (n); }

inline juce::AudioProcessor::BusesLayout copyOfLayout (const juce::AudioProcessor::BusesLayout& from)
{
    juce::AudioProcessor::BusesLayout to;
    to.inputBuses = busSetsWithRoom (from.inputBuses.size());
    to.inputBuses.addArray (from.inputBuses);
    to.outputBuses = busSetsWithRoom (from.outputBuses.size());
    to.outputBuses.addArray (from.outputBuses);
    return to;
}

// The processor's current layout (getBusesLayout), or with `defaults` every bus's default layout.
inline juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioProcessor& processor, bool defaults = false)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const bool isInput : { true, false })
    {
        const int n = processor.getBusCount (isInput);
        auto sets = busSetsWithRoom (n);
        for (int b = 0; b < n; ++b)
        {
            const auto* bus = processor.getBus (isInput, b);
            sets.add (defaults ? bus->getDefaultLayout() : bus->getCurrentLayout());
        }
        (isInput ? layout.inputBuses : layout.outputBuses) = std::move (sets);
    }
    return layout;
}
} // namespace vantrel
