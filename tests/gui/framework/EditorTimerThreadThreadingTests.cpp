// Tick threads against owners that come and go: ticks queued at destruction reach nobody, a new
// owner at a destroyed one's address never gets the old one's tick, and a tick may close another
// owner. Run under AddressSanitizer and ThreadSanitizer.
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/framework/TickOwner.h"

#include <gtest/gtest.h>

#include <new>

namespace vantrel::test
{
TEST (EditorTimerThreadThreading, OpenAndClose200TimesWithTicksQueued)
{
    const auto droppedBefore = EditorTimerThread::getDroppedTickCount();
    for (int i = 0; i < 200; ++i)
    {
        auto owner = std::make_unique<TickOwner> (100);
        pumpMessagesFor (i % 3);
        // The thread posts after one period and then waits for the message thread: a tick is queued.
        juce::Thread::sleep (25);
        owner.reset();
        pumpMessagesFor (2);
    }
    pumpMessagesFor (20);
    // Iterations that closed with a tick queued dropped it instead of running it (how many had one
    // queued depends on the scheduler; on an idle machine nearly all).
    EXPECT_GE (EditorTimerThread::getDroppedTickCount() - droppedBefore, 20u);
}

TEST (EditorTimerThreadThreading, AStopThatTimesOutLetsTheThreadEndByItself)
{
    // A stalled machine can keep a thread from its next look at the stop request past any time-out.
    // A stop that does not wait at all stands in for that: the owner goes at once, with its tick
    // queued or the thread about to post one, and the thread still ends, unkilled, ticking nobody.
    const int runningBefore = EditorTimerThread::getRunningThreadCount();
    for (int i = 0; i < 50; ++i)
    {
        auto owner = std::make_unique<TickOwner> (100);
        juce::Thread::sleep (i % 20);
        owner->thread.stop (0);
        owner.reset();
        pumpMessagesFor (i % 3);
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
    auto* first = new (place) TickOwner (100);
    juce::Thread::sleep (30); // its tick is queued now
    first->~TickOwner();

    // Registered but without a thread of its own: any tick it gets would be the old owner's.
    auto* second = new (place) TickOwner (25, false);
    pumpMessagesFor (50);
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
    pumpMessagesFor (20);
}
} // namespace vantrel::test
