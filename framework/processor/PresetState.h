// One preset's worth of parameter state: a preset slot, its stored copy, an A/B record or a
// captured state. Values are plain values, one per parameter of the list it belongs to.
#pragma once

#include "framework/processor/UndoHistory.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vantrel
{
struct PresetState
{
    PresetState() = default;
    explicit PresetState (std::int32_t parameterCount);

    // Takes the other record's values, mask, defaults, name, flags and extra attributes;
    // `partial` and `count` stay this record's own.
    void copyFrom (const PresetState& other);

    // Index outside the record reads as 0.
    double getValue (std::int32_t index) const;
    double getDefault (std::int32_t index) const;
    bool isSet (std::int32_t index) const;
    // Stores a value and sets its mask bit; `modified` when it changes the value.
    void setValue (std::int32_t index, double value);

    ExtraAttributes extraAttributes;
    juce::String name;
    std::vector<double> values;
    std::vector<bool> setMask;
    std::vector<double> defaults;
    std::int32_t count = 0;
    bool modified = false;
    bool inUse = false;
    bool partial = false;
};

// Preset numbers as stored in "_No_": factory slots count from 1, user slots from 1000.
std::int32_t presetNumberForSlot (std::int32_t slot, std::int32_t factoryPresetCount);
std::int32_t slotForPresetNumber (std::int32_t number, std::int32_t factoryPresetCount);
} // namespace vantrel
