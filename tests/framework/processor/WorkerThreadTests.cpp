// The wait at a program's end: it sees a thread that is still there, and allocates nothing, as a
// program that ran short of memory ends through it too.
#include "framework/processor/WorkerThread.h"

#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantrel::test
{
TEST (EndingThreadsWait, AThreadStillThereHoldsTheWaitWhichAllocatesNothing)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::thread other ([&] {
        std::unique_lock<std::mutex> l (m);
        cv.wait (l, [&] { return release; });
    });

    heap::calls = 0;
    heap::watchingThisThread = true;
    const auto start = std::chrono::steady_clock::now();
    waitForEndingThreads();
    const auto waited = std::chrono::steady_clock::now() - start;
    heap::watchingThisThread = false;
    {
        const std::lock_guard<std::mutex> l (m);
        release = true;
    }
    cv.notify_one();
    other.join();

    EXPECT_EQ (heap::calls.load(), 0);
    // Only a count of one thread ends the wait at once; with two it waits for the count to hold.
    EXPECT_GE (waited, std::chrono::milliseconds (100)) << "the other thread was not counted";
}
} // namespace vantrel::test
