// The undo ring and the merging of fast series of value changes into one step.
#include "framework/processor/UndoHistory.h"

#include "framework/processor/Platform.h"

namespace vantrel
{
// Keeps undo and redo in one ring, walked by the indices oldest, position and redoEnd. A new entry
// goes in at position and cuts off what could be redone. Equal position and oldest mean empty, so
// one slot stays out of use and at most 255 steps can be undone. The push helpers fill and stamp
// one kind of entry and hand it to push; recordValueChange first tries to fold a change into the
// newest entry.
bool HistoryEntry::covers (std::int32_t index) const
{
    if (kind == HistoryEntryKind::parameterValue)
        return parameterIndex == index;
    if (kind == HistoryEntryKind::parameterValues)
        return positions.count (index) != 0;
    return false;
}

UndoHistory::UndoHistory (std::int32_t count)
    : entries ((size_t) ringSize), parameterCount (count)
{
}

void UndoHistory::push (const HistoryEntry& entry)
{
    const auto p = position.load();
    entries[(size_t) p] = entry;
    const auto next = wrapUp (p);
    position = next;
    redoEnd = next; // whatever could be redone is gone
    // With oldest at 0 and position at 255, next is 0, which would read as an empty ring, so
    // oldest moves on to 1.
    if (next == oldest.load())
        oldest = wrapUp (oldest.load()); // a full ring drops its oldest entry
}

// Directly after a push redoEnd equals position, so this takes that entry back. The slot keeps its
// content, and what the push dropped does not return.
void UndoHistory::pop()
{
    if (redoEnd.load() == oldest.load())
        return;
    redoEnd = wrapDown (redoEnd.load());
    position = redoEnd.load();
}

void UndoHistory::pushParameterEntry (std::int32_t index, float pos)
{
    HistoryEntry e;
    e.kind = HistoryEntryKind::parameterValue;
    e.parameterIndex = index;
    e.position = pos;
    e.timeStamp = platform::nowMilliseconds();
    push (e);
}

void UndoHistory::pushPresetEntry (std::int32_t slot)
{
    HistoryEntry e;
    e.kind = HistoryEntryKind::presetSelection;
    e.presetIndex = slot;
    e.timeStamp = platform::nowMilliseconds();
    push (e);
}

void UndoHistory::pushStateEntry (const juce::String& name, const std::vector<double>& values, const ExtraAttributes& extra)
{
    HistoryEntry e;
    e.kind = HistoryEntryKind::wholeState;
    e.name = name;
    e.values = values;
    // One value per parameter: a short list is filled up with 0.0, a long one is cut.
    e.values.resize ((size_t) juce::jmax (0, parameterCount), 0.0);
    e.extraAttributes = extra;
    e.timeStamp = platform::nowMilliseconds();
    push (e);
}

void UndoHistory::pushABEntry (std::int32_t index)
{
    HistoryEntry e;
    e.kind = HistoryEntryKind::abSelection;
    e.abIndex = (std::uint8_t) (index != 0 ? 1 : 0);
    e.timeStamp = platform::nowMilliseconds();
    push (e);
}

bool UndoHistory::recordValueChange (std::int32_t index, float previousPosition, std::int64_t now)
{
    if (isEmpty())
    {
        pushParameterEntry (index, previousPosition);
        // Replaces the platform's time, so that later gaps are measured on the caller's clock.
        newest().timeStamp = now;
        return true;
    }

    auto& last = newest();
    // A clock that went backwards never merges.
    const auto elapsed = now - last.timeStamp;
    const bool inSeries = elapsed >= 0;
    const bool mergeable = last.kind == HistoryEntryKind::parameterValue || last.kind == HistoryEntryKind::parameterValues;

    // Say parameter 3 left 0.2 at 1000. Parameter 5 leaving 0.7 at 1040 turns the entry into {3:
    // 0.2, 5: 0.7}, stamped 1040. Parameter 5 again at 1140 is too late to merge and only renews
    // the stamp below; parameter 7 then would get its own entry.
    if (mergeable && inSeries && elapsed <= mergeWindowMs)
    {
        if (last.kind == HistoryEntryKind::parameterValue && last.parameterIndex != index)
        {
            last.positions.clear();
            last.positions[last.parameterIndex] = last.position;
            last.kind = HistoryEntryKind::parameterValues;
            last.parameterIndex = 0;
            last.position = 0.0f;
        }
        // The first position of the series is what undo restores.
        if (last.kind == HistoryEntryKind::parameterValues)
            last.positions.emplace (index, previousPosition);
        last.timeStamp = now;
        return false;
    }

    if (inSeries && elapsed <= touchWindowMs && last.covers (index))
    {
        last.timeStamp = now;
        return false;
    }

    pushParameterEntry (index, previousPosition);
    newest().timeStamp = now;
    return true;
}
} // namespace vantrel
