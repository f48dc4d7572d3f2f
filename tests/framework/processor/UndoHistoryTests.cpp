// The undo ring on its own: capacity, push and pop, and the merge and touch timing rules.
#include "framework/processor/UndoHistory.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vantrel
{
namespace
{
// Exercises UndoHistory without a state manager, so no parameter values are applied and only the
// entries and the ring's position matter. Tests fill the ring with the push methods, which add an
// entry whatever the time, or with recordValueChange, which compares the given time with the
// newest entry's stamp and returns true when it pushed and false when it merged. An undo is
// imitated by moving position back through wrapDown. This helper leaves position at the oldest
// end, so a caller that wants newest() afterwards must first set it to redoEnd.
int undoableSteps (UndoHistory& h)
{
    // Walks back without applying anything, as undo does with the positions.
    int n = 0;
    while (h.canUndo())
    {
        h.position = h.wrapDown (h.position.load());
        ++n;
    }
    return n;
}
} // namespace

TEST (UndoHistoryTests, FullRingKeepsAtMost255Steps)
{
    test::FakeClock clock;
    // 255 just fits, 256 is the first count to lose an entry, and 1000 goes round the ring several
    // times.
    for (int count : { 1, 255, 256, 300, 1000 })
    {
        UndoHistory h (4);
        for (int i = 0; i < count; ++i)
            h.pushParameterEntry (0, (float) i);
        EXPECT_EQ (undoableSteps (h), std::min (count, 255)) << count;
    }
}

TEST (UndoHistoryTests, PopRemovesNewestAndStopsAtOldest)
{
    test::FakeClock clock;
    UndoHistory h (4);
    h.pushPresetEntry (3);
    h.pushPresetEntry (7);
    h.pop();
    ASSERT_TRUE (h.canUndo());
    EXPECT_EQ (h.newest().presetIndex, 3);
    h.pop();
    EXPECT_TRUE (h.isEmpty());
    // Popping an empty history does nothing; the position stays at 0 and does not wrap round to
    // the far end.
    h.pop();
    EXPECT_TRUE (h.isEmpty());
    EXPECT_EQ (h.position.load(), 0);
}

TEST (UndoHistoryTests, PushAfterWrapDropsRedoSide)
{
    test::FakeClock clock;
    UndoHistory h (4);
    for (int i = 0; i < 260; ++i)
        h.pushPresetEntry (i);
    // 260 pushes exceed what the ring keeps, so this step back and the push after it work on a
    // ring that has already overwritten its oldest entries.
    h.position = h.wrapDown (h.position.load());
    EXPECT_TRUE (h.canRedo());
    h.pushPresetEntry (99);
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (h.newest().presetIndex, 99);
}

// One pair of changes: the first is to parameter 0, the second to secondIndex after gapMs, which
// may be negative.
struct TimingCase
{
    const char* what;
    std::int64_t gapMs;
    int secondIndex;
    int expectedEntries;
    HistoryEntryKind newestKind;
};

TEST (UndoHistoryTests, MergeAndTouchTiming)
{
    // Both limits are exclusive: 49 ms merges and 50 does not, 999 ms extends a touch and 1000
    // does not. A repeated parameter keeps the kind parameterValue, since there is still one
    // position to restore. A negative gap does not count as a short one.
    const TimingCase cases[] = {
        { "same parameter inside the merge window", 49, 0, 1, HistoryEntryKind::parameterValue },
        { "other parameter inside the merge window", 49, 1, 1, HistoryEntryKind::parameterValues },
        { "other parameter just after the merge window", 50, 1, 2, HistoryEntryKind::parameterValue },
        { "same parameter inside the touch window", 999, 0, 1, HistoryEntryKind::parameterValue },
        { "same parameter after the touch window", 1000, 0, 2, HistoryEntryKind::parameterValue },
        { "clock went backwards", -10, 1, 2, HistoryEntryKind::parameterValue },
    };
    for (const auto& c : cases)
    {
        test::FakeClock clock;
        UndoHistory h (4);
        EXPECT_TRUE (h.recordValueChange (0, 0.25f, clock.value()));
        clock.advance (c.gapMs);
        h.recordValueChange (c.secondIndex, 0.5f, clock.value());
        EXPECT_EQ (undoableSteps (h), c.expectedEntries) << c.what;
        h.position = h.redoEnd.load();
        EXPECT_EQ (h.newest().kind, c.newestKind) << c.what;
    }
}

TEST (UndoHistoryTests, MergedSeriesKeepsFirstPositionOfEachParameter)
{
    test::FakeClock clock;
    UndoHistory h (4);
    // The float is the position to go back to, whereas StateManager::recordParameterChange takes
    // the new one.
    h.recordValueChange (2, 0.1f, clock.value());
    clock.advance (10);
    h.recordValueChange (1, 0.2f, clock.value());
    clock.advance (10);
    h.recordValueChange (2, 0.9f, clock.value()); // already in the series: keeps 0.1
    clock.advance (10);
    h.recordValueChange (3, 0.3f, clock.value());

    const auto& e = h.newest();
    ASSERT_EQ (e.kind, HistoryEntryKind::parameterValues);
    EXPECT_EQ (e.positions, (std::map<std::int32_t, float> { { 1, 0.2f }, { 2, 0.1f }, { 3, 0.3f } }));
    // The stamp follows the latest merge, 30 ms after the first change, so the next gap is
    // measured from there.
    EXPECT_EQ (e.timeStamp, clock.value());
}

TEST (UndoHistoryTests, RepeatedTouchesExtendTheSeries)
{
    test::FakeClock clock;
    UndoHistory h (4);
    h.recordValueChange (0, 0.0f, clock.value());
    for (int i = 1; i <= 5; ++i)
    {
        clock.advance (600);
        EXPECT_FALSE (h.recordValueChange (0, 0.1f * (float) i, clock.value()));
    }
    // The entry still holds the position from before the first touch.
    EXPECT_EQ (h.newest().position, 0.0f);
    clock.advance (1000);
    EXPECT_TRUE (h.recordValueChange (0, 0.9f, clock.value()));
}

TEST (UndoHistoryTests, MergingKeepsRedoSide)
{
    test::FakeClock clock;
    UndoHistory h (4);
    h.recordValueChange (0, 0.0f, clock.value());
    clock.advance (2000);
    h.recordValueChange (1, 0.0f, clock.value());
    h.position = h.wrapDown (h.position.load()); // as after an undo
    ASSERT_TRUE (h.canRedo());
    // The entry for parameter 0 is 2000 ms old; with a fresh stamp, the change 5 ms later merges
    // instead of being pushed.
    h.newest().timeStamp = clock.value();
    clock.advance (5);
    EXPECT_FALSE (h.recordValueChange (2, 0.5f, clock.value()));
    EXPECT_TRUE (h.canRedo());
}
} // namespace vantrel
