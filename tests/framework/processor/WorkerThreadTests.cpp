// The wait at a program's end: it sees a thread that is still there, and allocates nothing, as a
// program that ran short of memory ends through it too. A start that fails says why: memory, or the
// limit on threads.
#include "framework/processor/WorkerThread.h"

#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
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

// In a child process under a limit: the limit on processes (as an ordinary user: root passes it), or
// on address space just above what the child maps, where the C library says EAGAIN for a stack that
// does not fit (a start itself may take a stack cached from an ended thread, needing no new one).
TEST (WorkerThreadStart, AFailedStartSaysWhetherMemoryOrTheLimitOnThreadsStoppedIt)
{
    struct Case
    {
        int resource;
        const char* said;
    };
    for (const auto& c : { Case { RLIMIT_NPROC, WorkerThread::kThreadLimitToStart },
                           Case { RLIMIT_AS, WorkerThread::kNoMemoryToStart } })
    {
        SCOPED_TRACE (c.said);
        if (c.resource == RLIMIT_AS && test::kAddressSpaceIsShadowed)
            continue; // a sanitizer's shadow takes the address space that would be limited
        int fds[2];
        ASSERT_EQ (::pipe (fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            ::close (fds[0]);
            if (c.resource == RLIMIT_NPROC && ::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
                ::_exit (3);
            rlim_t limit = 0;
            if (c.resource == RLIMIT_AS)
            {
                long pages = 0;
                if (FILE* f = std::fopen ("/proc/self/statm", "r"))
                {
                    if (std::fscanf (f, "%ld", &pages) != 1)
                        pages = 0;
                    std::fclose (f);
                }
                limit = rlim_t (pages) * rlim_t (::sysconf (_SC_PAGESIZE)) + (2u << 20);
            }
            const struct rlimit lim { limit, limit };
            if (::setrlimit (c.resource, &lim) != 0)
                ::_exit (4);
            std::string text;
            if (c.resource == RLIMIT_AS)
                text = WorkerThread::whyNotStarted (EAGAIN);
            else
            {
                WorkerThread thread ("limited");
                text = thread.start ([] (WorkerThread::Control&) {}).getErrorMessage().toStdString();
                thread.stop (-1);
            }
            [[maybe_unused]] const auto written = ::write (fds[1], text.data(), text.size());
            ::_exit (0);
        }
        ::close (fds[1]);
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = ::read (fds[0], buffer, sizeof buffer)) > 0;)
            said.append (buffer, size_t (n));
        ::close (fds[0]);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child could not set its limit: " << status;
        EXPECT_EQ (said, c.said);
    }
}
} // namespace vantrel::test
