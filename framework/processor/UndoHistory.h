// The undo ring: 256 history records that serve undo and redo alike. Undoing an entry puts its
// inverse (made from the state just before) in its place, so the same slot then redoes it.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace vantrel
{
// Extra (non-parameter) attributes that travel with a preset; ordered by name.
using ExtraAttributes = std::map<juce::String, juce::String>;

enum class HistoryEntryKind : std::int32_t
{
    empty = 0,          // never written, or erased by a history rewrite
    parameterValue = 1, // one parameter's position
    presetSelection = 2,
    wholeState = 3,
    abSelection = 4,
    copyAToB = 5,
    copyBToA = 6,
    presetName = 7,
    parameterValues = 8 // several parameters' positions (merged series)
};

struct HistoryEntry
{
    juce::String name;                      // wholeState: preset name then; presetName: previous name
    std::int32_t parameterIndex = 0;        // parameterValue
    float position = 0.0f;                  // parameterValue: position to go back to
    std::vector<double> values;             // wholeState, copyAToB, copyBToA
    std::int32_t presetIndex = 0;           // presetSelection: slot to go back to
    std::uint8_t abIndex = 0;               // abSelection: 0 = A, 1 = B
    std::uint8_t linked = 0;                // copyAToB, copyBToA: A/B linked before the copy
    std::map<std::int32_t, float> positions; // parameterValues: index -> position to go back to
    ExtraAttributes extraAttributes;        // wholeState, copyAToB, copyBToA
    HistoryEntryKind kind = HistoryEntryKind::empty;
    std::int64_t timeStamp = 0;             // platform::nowMilliseconds() when made or last touched

    // True when this entry restores parameter index (a kind-1 for it, or a kind-8 naming it).
    bool covers (std::int32_t index) const;
};

class UndoHistory
{
public:
    static constexpr std::int32_t ringSize = 256;
    // Changes closer together than this are one undo step.
    static constexpr std::int64_t mergeWindowMs = 49;
    // A change of a parameter the newest entry already covers only renews it within this time.
    static constexpr std::int64_t touchWindowMs = 999;

    explicit UndoHistory (std::int32_t parameterCount);

    void push (const HistoryEntry& entry);
    void pop();

    void pushParameterEntry (std::int32_t index, float position);
    void pushPresetEntry (std::int32_t slot);
    void pushStateEntry (const juce::String& name, const std::vector<double>& values, const ExtraAttributes& extra);
    void pushABEntry (std::int32_t index);

    // Records that parameter index is about to leave position previousPosition at time now:
    // merges into or touches the newest entry where the timing allows, else pushes a kind-1
    // entry. Returns true when an entry was pushed.
    bool recordValueChange (std::int32_t index, float previousPosition, std::int64_t now);

    bool isEmpty() const { return position.load() == oldest.load(); }
    bool canUndo() const { return ! isEmpty(); }
    bool canRedo() const { return position.load() != redoEnd.load(); }

    // The entry the next undo takes, and the one the next redo takes.
    HistoryEntry& newest() { return entries[(size_t) wrapDown (position.load())]; }
    HistoryEntry& nextRedo() { return entries[(size_t) position.load()]; }

    std::int32_t wrapDown (std::int32_t index) const { return index == 0 ? size - 1 : index - 1; }
    std::int32_t wrapUp (std::int32_t index) const { return index + 1 == size ? 0 : index + 1; }

    std::vector<HistoryEntry> entries;
    const std::int32_t size = ringSize;
    const std::int32_t parameterCount;
    // Written under the state manager's lock; the editor reads them without it once per tick.
    std::atomic<std::int32_t> redoEnd { 0 };  // one past the last entry that can be redone
    std::atomic<std::int32_t> position { 0 }; // one past the last entry that can be undone
    std::atomic<std::int32_t> oldest { 0 };   // oldest entry kept
};
} // namespace vantrel
