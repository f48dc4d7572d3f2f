#include "framework/processor/WorkerThread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vantrel
{
namespace
{
std::atomic<int> runningThreads { 0 };

// pthread_create says EAGAIN both where the system's limit on threads or processes was reached and
// where the new thread's stack could not be mapped (the C library turns that ENOMEM into EAGAIN):
// mapping a stack of the same size tells which, with a megabyte more for what the library maps
// beside the stack (its guard, the thread's storage), so that only a start with room to spare is
// said as the limit. Allocates nothing.
bool stackCanBeMapped() noexcept
{
    std::size_t size = 8u << 20;
    pthread_attr_t attributes;
    if (pthread_attr_init (&attributes) == 0)
    {
        std::size_t defaultSize = 0;
        if (pthread_getattr_default_np (&attributes) == 0 && pthread_attr_getstacksize (&attributes, &defaultSize) == 0
            && defaultSize > 0)
            size = defaultSize;
        pthread_attr_destroy (&attributes);
    }
    size += std::size_t (1) << 20;
    void* stack = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    ::munmap (stack, size);
    return true;
}
} // namespace

const char* WorkerThread::whyNotStarted (int error) noexcept
{
    if (error == ENOMEM || (error == EAGAIN && ! stackCanBeMapped()))
        return kNoMemoryToStart;
    return error == EAGAIN ? kThreadLimitToStart : nullptr;
}

struct WorkerThread::Run
{
    Control control;
    Body body;
    char name[16] {};
    std::atomic<pthread_t> id {};
    std::atomic<bool> started { false };
    std::atomic<bool> shortOfMemory { false };
    juce::WaitableEvent finished { true };
};

bool WorkerThread::Control::wait (int milliseconds)
{
    if (! shouldExit())
        wake.wait (milliseconds);
    return shouldExit();
}

WorkerThread::WorkerThread (const char* threadName) noexcept
{
    std::strncpy (name, threadName, sizeof (name) - 1);
}

WorkerThread::~WorkerThread()
{
    stop (0);
}

juce::Result WorkerThread::start (Body body)
{
    if (isRunning())
        return juce::Result::fail ("the thread runs already");
    std::shared_ptr<Run>* handed = nullptr;
    try
    {
        auto next = std::make_shared<Run>();
        next->body = std::move (body);
        std::memcpy (next->name, name, sizeof (name));
        handed = new std::shared_ptr<Run> (next);
        run = std::move (next);
    }
    catch (const std::bad_alloc&)
    {
        delete handed;
        return juce::Result::fail (kNoMemoryToStart);
    }
    const auto started = startRun (run, handed);
    if (started.failed())
        run.reset();
    return started;
}

juce::Result WorkerThread::launch (const char* threadName, std::function<void()> body)
{
    std::shared_ptr<Run> next;
    std::shared_ptr<Run>* handed = nullptr;
    try
    {
        next = std::make_shared<Run>();
        next->body = [work = std::move (body)] (Control&) { work(); };
        std::strncpy (next->name, threadName, sizeof (next->name) - 1);
        handed = new std::shared_ptr<Run> (next);
    }
    catch (const std::bad_alloc&)
    {
        delete handed;
        return juce::Result::fail (kNoMemoryToStart);
    }
    return startRun (next, handed);
}

juce::Result WorkerThread::startRun (const std::shared_ptr<Run>& r, std::shared_ptr<Run>* handed)
{
    // Counted before the thread can end, so the count never goes below the threads alive.
    ++runningThreads;
    r->started = true;
    pthread_t thread {};
    if (const int error = pthread_create (&thread, nullptr, &WorkerThread::entry, handed); error != 0)
    {
        --runningThreads;
        delete handed;
        r->started = false;
        r->finished.signal();
        // The stack could not be mapped, or the system's threads ran out: the message says which.
        if (const char* why = whyNotStarted (error))
            return juce::Result::fail (why);
        return juce::Result::fail ("a thread could not be started: " + juce::String (std::strerror (error)));
    }
    pthread_detach (thread);
    return juce::Result::ok();
}

void* WorkerThread::entry (void* handed) noexcept
{
    // Taking the run over allocates nothing.
    std::shared_ptr<Run> r (std::move (*static_cast<std::shared_ptr<Run>*> (handed)));
    delete static_cast<std::shared_ptr<Run>*> (handed);
    r->id = pthread_self();
    pthread_setname_np (pthread_self(), r->name);
    try
    {
        r->body (r->control);
    }
    catch (const std::bad_alloc&)
    {
        r->shortOfMemory = true;
    }
    catch (...)
    {
        // A body lets nothing else escape; if one did, the thread ends here rather than the process.
        jassertfalse;
    }
    try
    {
        // The body's captures go on this thread, before the owner hears that it ended.
        r->body = nullptr;
    }
    catch (...)
    {
    }
    r->started = false;
    --runningThreads;
    r->finished.signal();
    return nullptr;
}

void WorkerThread::signalExit() noexcept
{
    if (auto r = run)
    {
        r->control.exitRequested = true;
        r->control.wake.signal();
    }
}

void WorkerThread::notify() noexcept
{
    if (auto r = run)
        r->control.wake.signal();
}

bool WorkerThread::stop (int timeoutMs)
{
    if (run == nullptr)
        return true;
    signalExit();
    // A thread still running holds its own share of the run and ends by itself.
    return run->finished.wait (timeoutMs);
}

bool WorkerThread::isRunning() const noexcept
{
    return run != nullptr && run->started.load();
}

bool WorkerThread::shouldExit() const noexcept
{
    return run != nullptr && run->control.shouldExit();
}

bool WorkerThread::isCurrentThread() const noexcept
{
    return run != nullptr && run->started.load() && pthread_equal (run->id.load(), pthread_self()) != 0;
}

bool WorkerThread::ranShortOfMemory() const noexcept
{
    return run != nullptr && run->shortOfMemory.load();
}

const std::atomic<bool>* WorkerThread::exitFlag() const noexcept
{
    return run != nullptr ? &run->control.exitRequested : nullptr;
}

int WorkerThread::getRunningCount() noexcept
{
    return runningThreads.load();
}

namespace
{
// The 20th field of /proc/self/stat, read into the stack: a program that ran short of memory ends
// through here too, so nothing here allocates. 1 when it cannot be read.
int threadCount() noexcept
{
    char text[1024];
    const int fd = ::open ("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    const auto n = ::read (fd, text, sizeof text - 1);
    ::close (fd);
    if (n <= 0)
        return 1;
    text[n] = '\0';
    const char* p = std::strrchr (text, ')'); // the name may hold spaces and parentheses
    if (p == nullptr)
        return 1;
    for (int field = 2; *p != '\0' && field < 20; ++p)
        if (*p == ' ')
            ++field;
    int count = 0;
    for (; *p >= '0' && *p <= '9' && count < 1000000; ++p)
        count = count * 10 + (*p - '0');
    return count > 0 ? count : 1;
}
} // namespace

void waitForEndingThreads() noexcept
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds (2);
    auto count = threadCount();
    auto heldSince = Clock::now();
    while (count > 1 && Clock::now() < deadline && Clock::now() - heldSince < std::chrono::milliseconds (100))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (const auto now = threadCount(); now != count)
        {
            count = now;
            heldSince = Clock::now();
        }
    }
}
} // namespace vantrel
