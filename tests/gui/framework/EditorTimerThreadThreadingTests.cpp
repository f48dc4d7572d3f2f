// Tick threads against owners that come and go: ticks queued at destruction reach nobody, a new
// owner at a destroyed one's address never gets the old one's tick, and a tick may close another
// owner. Run under AddressSanitizer and ThreadSanitizer.
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/framework/TickOwner.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <new>

namespace vantrel::test
{
namespace editor_timer_thread_threading_tests
{
// Waits, without running messages, until the tick threads have posted `count` ticks in all: those
// posted since the last pump are queued.
bool waitForPostedTicks (std::uint64_t count)
{
    return waitUntil ([count] { return EditorTimerThread::getPostedTickCount() >= count; });
}

TEST (EditorTimerThreadThreading, OpenAndClose200TimesWithTicksQueued)
{
    const auto droppedBefore = EditorTimerThread::getDroppedTickCount();
    for (int i = 0; i < 200; ++i)
    {
        const auto postedBefore = EditorTimerThread::getPostedTickCount();
        auto owner = std::make_unique<TickOwner> (100);
        // Every other owner has ticked once before its last tick is queued.
        if (i % 2 == 1)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return owner->ticks >= 1; }, 20000));
        }
        // The thread posts after one period and then waits for the message thread: a tick is queued
        // once it has posted more than ran.
        ASSERT_TRUE (waitForPostedTicks (postedBefore + (std::uint64_t) owner->ticks + 1));
        owner.reset();
    }
    // Each owner closed with a tick queued, which is dropped instead of run.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return EditorTimerThread::getDroppedTickCount() - droppedBefore >= 200u; }, 20000))
        << EditorTimerThread::getDroppedTickCount() - droppedBefore;
}

TEST (EditorTimerThreadThreading, AStopThatTimesOutLetsTheThreadEndByItself)
{
    // A stalled machine can keep a thread from its next look at the stop request past any time-out.
    // A stop that does not wait at all stands in for that: the owner goes at once, with its tick
    // queued or the thread about to post one, and the thread still ends, unkilled, ticking nobody.
    const int runningBefore = EditorTimerThread::getRunningThreadCount();
    for (int i = 0; i < 50; ++i)
    {
        const auto postedBefore = EditorTimerThread::getPostedTickCount();
        auto owner = std::make_unique<TickOwner> (100);
        // Stopped before its first tick, after one ran, or with one queued.
        if (i % 3 == 1)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return owner->ticks >= 1; }, 20000));
        }
        if (i % 3 == 2)
        {
            ASSERT_TRUE (waitForPostedTicks (postedBefore + 1));
        }
        owner->thread.stop (0);
        owner.reset();
        pumpMessagesQueuedSoFar();
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return EditorTimerThread::getRunningThreadCount() == runningBefore; }, 20000));

    // A thread that gets the processor ends well within the time-out.
    TickOwner owner (100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner.ticks >= 1; }, 20000));
    EXPECT_TRUE (owner.thread.stop());
    EXPECT_EQ (EditorTimerThread::getRunningThreadCount(), runningBefore);
}

TEST (EditorTimerThreadThreading, AQueuedTickNeverReachesANewOwnerAtTheSameAddress)
{
    alignas (TickOwner) unsigned char place[sizeof (TickOwner)];
    const auto postedBefore = EditorTimerThread::getPostedTickCount();
    const auto droppedBefore = EditorTimerThread::getDroppedTickCount();
    auto* first = new (place) TickOwner (100);
    ASSERT_TRUE (waitForPostedTicks (postedBefore + 1)); // its tick is queued now
    first->~TickOwner();

    // Registered but without a thread of its own: any tick it gets would be the old owner's.
    auto* second = new (place) TickOwner (25, false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return EditorTimerThread::getDroppedTickCount() > droppedBefore; }, 20000));
    EXPECT_EQ (second->ticks, 0);
    second->~TickOwner();
}

TEST (EditorTimerThreadThreading, ATickMayCloseAnotherOwner)
{
    auto victim = std::make_unique<TickOwner> (100);
    TickOwner closer (100);
    closer.onTick = [&] { victim.reset(); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return victim == nullptr && closer.ticks >= 3; }, 5000));
}

TEST (EditorTimerThreadThreading, SeveralOwnersTickSideBySide)
{
    std::vector<std::unique_ptr<TickOwner>> owners;
    for (int i = 0; i < 4; ++i)
        owners.push_back (std::make_unique<TickOwner> (100));
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        for (auto& o : owners)
            if (o->ticks < 5)
                return false;
        return true;
    }, 10000));
    owners.clear();
    pumpMessagesQueuedSoFar();
}
} // namespace editor_timer_thread_threading_tests
} // namespace vantrel::test
