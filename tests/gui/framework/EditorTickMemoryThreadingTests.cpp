// The editor's tick thread short of memory: a tick that cannot be made ends the thread cleanly (it
// is counted out and a close does not wait for it) and the editor says that it no longer refreshes.
// The starved thread's malloc fails too (outside the sanitizers), where a message posted by it
// would grow JUCE's queue: the notice reaches the editor without the thread posting anything.
// The same for the update check's thread: its shortage reaches the settings' status by the tick.
// Run under AddressSanitizer and ThreadSanitizer.
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace editor_tick_memory_threading_tests
{
TEST (EditorTickMemoryThreading, ATickThreadOutOfMemoryEndsAndTheEditorSaysSo)
{
    ScopedAppDataFolder appData;
    TestProcessor processor;
    processor.getStateManager().setConfigValue ("refreshRate", "fps", "100");
    CountingEditor editor (&processor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.ticks.load() >= 1; }, 20000));
    const int runningBefore = EditorTimerThread::getRunningThreadCount();
    {
        // The new thread's first tick finds no memory.
        heap::StarvedNewThreads starved;
        editor.timerThread.restart (&editor, tickPeriodMs (100));
        ASSERT_TRUE (waitUntil ([&] { return EditorTimerThread::getRunningThreadCount() < runningBefore; }))
            << "the thread was never counted out";
    }
    EXPECT_TRUE (editor.timerThread.endedShortOfMemory());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.getCurrentOverlay() != nullptr; }, 20000));
    auto* banner = dynamic_cast<InfoBanner*> (editor.getCurrentOverlay());
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->text, juce::String (VantrelEditor::kTicksEndedText));
    // The close does not wait for a thread that has gone.
    EXPECT_TRUE (editor.timerThread.stop (0));
}

TEST (EditorTickMemoryThreading, AnUpdateCheckWhoseThreadHasNoMemorySaysSo)
{
    ScopedAppDataFolder appData;
    TestProcessor processor;
    processor.getStateManager().setConfigValue ("refreshRate", "fps", "100");
    CountingEditor editor (&processor);
    juce::StringArray statuses;
    editor.getUpdateCheck().onStatus = [&statuses] (const juce::String& status) { statuses.add (status); };
    editor.getUpdateCheck().setServer (juce::URL ("http://127.0.0.1:1/"));
    // The tick thread has its memory: only the check's thread starts starved.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.ticks.load() >= 1; }, 20000));
    const long refusedBefore = heap::refusedToStarved.load();
    {
        heap::StarvedNewThreads starved;
        editor.startUpdateCheck();
        ASSERT_TRUE (waitUntil ([&] { return ! editor.asyncUrl.isThreadRunning(); }));
    }
    EXPECT_GT (heap::refusedToStarved.load(), refusedBefore) << "memory never ran short";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! statuses.isEmpty(); }, 5000)) << "the check never ended";
    EXPECT_EQ (statuses, juce::StringArray ("not enough memory"));
}
} // namespace editor_tick_memory_threading_tests
} // namespace vantrel::test
