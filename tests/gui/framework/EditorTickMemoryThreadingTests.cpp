// The editor's tick thread short of memory: a tick that cannot be made ends the thread cleanly (it
// is counted out and a close does not wait for it) and the editor says that it no longer refreshes.
// The starved thread's malloc fails too (outside the sanitizers), where a message posted by it
// would grow JUCE's queue: the notice reaches the editor without the thread posting anything.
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
} // namespace editor_tick_memory_threading_tests
} // namespace vantrel::test
