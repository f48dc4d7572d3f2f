// The editor's own tick thread: paced at the configured frame rate, and editors opened and closed
// many times with ticks queued, never ticking a destroyed editor. Run under AddressSanitizer and
// ThreadSanitizer.
#include "tests/gui/framework/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
TEST (VantrelEditorThreading, TicksArePacedAtTheConfiguredFrameRate)
{
    ScopedAppDataFolder appData;
    TestProcessor processor;
    for (const int fps : { 5, 25, 100 })
    {
        SCOPED_TRACE (fps);
        processor.getStateManager().setConfigValue ("refreshRate", "fps", juce::String (fps));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        CountingEditor editor (&processor);
        EXPECT_EQ (editor.getFrameRate(), fps);
        EXPECT_EQ (editor.timerThread.getPeriodMs(), tickPeriodMs (fps));
        // It ticks; a loaded machine can only make ticks late, so the count in the time taken is
        // bounded from above by the rate, whatever the scheduler does.
        ASSERT_TRUE (pumpMessagesUntil (
            [&] { return editor.ticks.load() >= 3 && juce::Time::getMillisecondCounterHiRes() - start >= 500.0; }, 20000));
        const int n = editor.ticks.load();
        const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LE (n, elapsedMs / tickPeriodMs (fps) + 1.0);
    }
}

TEST (VantrelEditorThreading, OpenAndClose200TimesWithTicksQueued)
{
    ScopedAppDataFolder appData;
    TestProcessor processor;
    processor.getStateManager().setConfigValue ("refreshRate", "fps", "100");
    const auto droppedBefore = EditorTimerThread::getDroppedTickCount();
    int ticked = 0;
    for (int i = 0; i < 200; ++i)
    {
        const auto postedBefore = EditorTimerThread::getPostedTickCount();
        auto editor = std::make_unique<CountingEditor> (&processor);
        // Every other editor runs a tick first.
        if (i % 2 == 1)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->ticks.load() >= 1; }, 20000));
        }
        // The next tick is posted and waits in the queue once more were posted than ran.
        ASSERT_TRUE (waitUntil ([&] {
            return EditorTimerThread::getPostedTickCount() > postedBefore + (std::uint64_t) editor->ticks.load();
        }));
        ticked += editor->ticks.load();
        editor.reset();
    }
    EXPECT_GE (ticked, 100);
    // Each editor closed with a tick queued, which is dropped instead of run.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return EditorTimerThread::getDroppedTickCount() - droppedBefore >= 200u; }, 20000))
        << EditorTimerThread::getDroppedTickCount() - droppedBefore;
}

TEST (VantrelEditorThreading, AFrameRateChangeRestartsTheThreadWhileTicking)
{
    ScopedAppDataFolder appData;
    TestProcessor processor;
    CountingEditor editor (&processor);
    for (int fps : { 100, 5, 60, 100 })
    {
        // Restarted while ticking: after a tick at the previous rate.
        const int ticksBefore = editor.ticks.load();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.ticks.load() > ticksBefore; }, 15000));
        editor.timerThread.restart (&editor, tickPeriodMs (fps));
        EXPECT_EQ (editor.timerThread.getPeriodMs(), tickPeriodMs (fps));
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.ticks.load() >= 3; }, 15000));
}
} // namespace vantrel::test
