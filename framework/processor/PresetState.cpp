/*
 * Holds one record's values, set mask and defaults, and converts between slots and stored preset
 * numbers. Reads tolerate a bad index or a short vector; writes check the index only against
 * `count`, so the vectors must hold that many entries.
 */
#include "framework/processor/PresetState.h"

namespace vantrel
{
PresetState::PresetState (std::int32_t n)
    : values ((size_t) juce::jmax (0, n), 0.0),
      setMask ((size_t) juce::jmax (0, n), false),
      defaults ((size_t) juce::jmax (0, n), 0.0),
      count (juce::jmax (0, n))
{
}

void PresetState::copyFrom (const PresetState& other)
{
    if (&other != this)
    {
        values = other.values;
        setMask = other.setMask;
        defaults = other.defaults;
        // The vectors keep one entry per parameter of this record.
        values.resize ((size_t) count, 0.0);
        // Entries beyond a shorter source count as not set; a longer source is cut.
        setMask.resize ((size_t) count, false);
        defaults.resize ((size_t) count, 0.0);
    }
    name = other.name;
    modified = other.modified;
    inUse = other.inUse;
    extraAttributes = other.extraAttributes;
}

double PresetState::getValue (std::int32_t index) const
{
    return index >= 0 && index < count && (size_t) index < values.size() ? values[(size_t) index] : 0.0;
}

double PresetState::getDefault (std::int32_t index) const
{
    return index >= 0 && index < count && (size_t) index < defaults.size() ? defaults[(size_t) index] : 0.0;
}

bool PresetState::isSet (std::int32_t index) const
{
    return index >= 0 && index < count && (size_t) index < setMask.size() && setMask[(size_t) index];
}

void PresetState::setValue (std::int32_t index, double value)
{
    if (index < 0 || index >= count)
        return;
    auto& v = values[(size_t) index];
    // Compared as bits would be too strict for NaN; a NaN always counts as a change.
    if (! (v == value))
        modified = true;
    v = value;
    // Marked even when the value is unchanged, so a written 0 differs from one never written.
    setMask[(size_t) index] = true;
}

std::int32_t presetNumberForSlot (std::int32_t slot, std::int32_t factoryPresetCount)
{
    // With 10 factory presets, slot 9 gives 10 and slot 10 gives 1000.
    return slot < factoryPresetCount ? slot + 1 : slot + 1000 - factoryPresetCount;
}

std::int32_t slotForPresetNumber (std::int32_t number, std::int32_t factoryPresetCount)
{
    // Undoes the mapping above while factory slots number below 1000: with 10, 1002 gives 12.
    // Number 0 gives -1, no valid slot.
    return number >= 1000 ? number - 1000 + factoryPresetCount : number - 1;
}
} // namespace vantrel
