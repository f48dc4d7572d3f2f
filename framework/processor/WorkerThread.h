// A thread of the product's own, started without juce::Thread. A juce::Thread allocates on the new
// thread before its run() starts (its entry in JUCE's current-thread table, in a noexcept function),
// and a new thread short of memory finds no arena of its own: that failure ends the process. Here
// everything the start needs is made by the caller, and the body runs inside a catch on the new
// thread, so a start short of memory is a failure that says so.
//
// The state is shared by the owner and the thread. A stop that cannot wait leaves the thread to
// end by itself: it is never killed (killing a thread in a read or a lock takes the process with
// it). A body must then touch nothing the owner owns; WorkerThread::Link is the usual way.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantrel
{
class WorkerThread
{
public:
    // What the body sees.
    class Control
    {
    public:
        bool shouldExit() const noexcept { return exitRequested.load(); }
        // Waits up to milliseconds (-1: until notified or asked to exit); true when it should exit.
        bool wait (int milliseconds);

    private:
        friend class WorkerThread;
        std::atomic<bool> exitRequested { false };
        juce::WaitableEvent wake;
    };

    // A pointer to the owner that the thread may follow only while it holds the link: the owner
    // cuts it before it goes, waiting for a holder that is using it (holders keep that short).
    template <typename Owner>
    class Link
    {
    public:
        explicit Link (Owner* o) noexcept : owner (o) {}
        void cut()
        {
            const juce::ScopedLock sl (lock);
            owner = nullptr;
        }
        // Calls use (Owner&) under the link unless it was cut; whether it was called.
        template <typename Use>
        bool with (Use&& use)
        {
            const juce::ScopedLock sl (lock);
            if (owner == nullptr)
                return false;
            use (*owner);
            return true;
        }

    private:
        juce::CriticalSection lock;
        Owner* owner;
    };

    using Body = std::function<void (Control&)>;

    // name: at most 15 characters are shown by the system.
    explicit WorkerThread (const char* name) noexcept;
    // Stops with no wait: a thread still running ends by itself.
    ~WorkerThread();

    // Starts body on a new thread unless one of this object's runs; fails saying why (memory, or
    // the system's limit on threads), and then the body never runs.
    juce::Result start (Body body);
    void signalExit() noexcept;
    void notify() noexcept;
    // Asks the thread to exit and waits up to timeoutMs for it (-1: for ever). True when it has
    // ended; false when it has not yet, and then it ends by itself: the owner lets go of it.
    bool stop (int timeoutMs);

    // From a successful start until the body has returned.
    bool isRunning() const noexcept;
    bool shouldExit() const noexcept;
    // Whether the calling thread is this object's running thread.
    bool isCurrentThread() const noexcept;
    // Whether the last run's body ended with std::bad_alloc (it is caught on the thread).
    bool ranShortOfMemory() const noexcept;
    // The run's exit request, alive while its thread runs; null before any start.
    const std::atomic<bool>* exitFlag() const noexcept;

    // Runs body on a thread of its own that nobody waits for (the caller shares with it what it
    // uses); fails as start does.
    static juce::Result launch (const char* name, std::function<void()> body);

    // Process-wide count of these threads that have not ended, stopped ones included.
    static int getRunningCount() noexcept;

    // The message of a thread start that failed with error (pthread_create's), or null for another
    // reason than memory or the limit on threads; allocates nothing.
    static const char* whyNotStarted (int error) noexcept;

    static constexpr const char* kNoMemoryToStart = "not enough memory to start a thread";
    static constexpr const char* kThreadLimitToStart = "the limit on threads or processes was reached";

private:
    struct Run;
    static void* entry (void* run) noexcept;
    static juce::Result startRun (const std::shared_ptr<Run>& run, std::shared_ptr<Run>* handed);

    char name[16] {};
    std::shared_ptr<Run> run;

    JUCE_DECLARE_NON_COPYABLE (WorkerThread)
};

// For the end of a program: threads that were stopped may still be tearing down (JUCE's threads are
// detached, a WorkerThread whose stop timed out ends by itself), and LeakSanitizer's check at exit
// stops every thread and now and then crashes on one half gone. Returns once only the calling
// thread is left, once the count has held for 100 ms (threads that live on, such as a library's
// pool, are not ending) or after 2 s. Allocates nothing, so a program short of memory can end here.
void waitForEndingThreads() noexcept;

// Declared first in main, so that it waits after everything else main made has gone.
struct EndingThreadsWait
{
    EndingThreadsWait() = default;
    ~EndingThreadsWait() { waitForEndingThreads(); }
    JUCE_DECLARE_NON_COPYABLE (EndingThreadsWait)
};
} // namespace vantrel
