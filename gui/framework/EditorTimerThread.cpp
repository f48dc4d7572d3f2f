#include "gui/framework/EditorTimerThread.h"

#include "framework/processor/NumberText.h"
#include "framework/processor/WorkerThread.h"

#include <cmath>
#include <map>
#include <new>

namespace vantrel
{
namespace
{
// The live editors with the serial of their registration. A queued tick names both, so a new
// editor that happens to get a destroyed one's address is never ticked by the old one's message.
struct LiveEditors
{
    juce::CriticalSection lock;
    std::map<const EditorTickTarget*, std::uint64_t> serials;
    std::uint64_t nextSerial = 1;
};

LiveEditors& liveEditors()
{
    // Never destroyed: a stopped tick thread that has not ended yet may still look its owner up
    // while the process exits.
    static auto* set = new LiveEditors();
    return *set;
}

// When the last tick of any editor was acknowledged: spreads the ticks of several editors apart.
std::atomic<juce::uint32> lastTickStamp { 0 };
std::atomic<std::uint64_t> droppedTicks { 0 };
std::atomic<std::uint64_t> postedTicks { 0 };
std::atomic<int> runningThreads { 0 };

std::uint64_t serialOf (const EditorTickTarget* target)
{
    auto& live = liveEditors();
    const juce::ScopedLock sl (live.lock);
    const auto it = live.serials.find (target);
    return it != live.serials.end() ? it->second : 0;
}
} // namespace

class EditorTimerThreadMessage : public juce::MessageManager::MessageBase
{
public:
    EditorTimerThreadMessage (EditorTickTarget* t, std::uint64_t s) : editor (t), serial (s) {}

    void messageCallback() override
    {
        auto& live = liveEditors();
        bool registered;
        {
            const juce::ScopedLock sl (live.lock);
            const auto it = live.serials.find (editor);
            registered = serial != 0 && it != live.serials.end() && it->second == serial;
            if (registered)
                ++editor->tickBusy;
        }
        if (registered)
        {
            editor->runTick();
            const juce::ScopedLock sl (live.lock);
            const auto it = live.serials.find (editor);
            if (it != live.serials.end() && it->second == serial)
                --editor->tickBusy;
        }
        else
        {
            ++droppedTicks;
        }
        done.signal();
    }

    juce::WaitableEvent done;

private:
    EditorTickTarget* const editor;
    const std::uint64_t serial;
};

void EditorTimerThread::tellTicksEnded (EditorTickTarget* editor, std::uint64_t serial)
{
    // Counted as a tick, so that an owner closing meanwhile waits until it has been told.
    auto& live = liveEditors();
    {
        const juce::ScopedLock sl (live.lock);
        const auto it = live.serials.find (editor);
        if (serial == 0 || it == live.serials.end() || it->second != serial)
            return;
        ++editor->tickBusy;
    }
    editor->ticksEndedShortOfMemory();
    const juce::ScopedLock sl (live.lock);
    const auto it = live.serials.find (editor);
    if (it != live.serials.end() && it->second == serial)
        --editor->tickBusy;
}

void EditorTickTarget::runTick()
{
    try
    {
        timerTick();
    }
    catch (const std::bad_alloc&)
    {
        // What it changed stays; the next tick starts from the processor's values again.
        tickShortOfMemory();
    }
}

EditorTickTarget::~EditorTickTarget()
{
    // An owner that never stopped its ticks must not stay registered.
    auto& live = liveEditors();
    const juce::ScopedLock sl (live.lock);
    live.serials.erase (this);
}

void EditorTickTarget::joinLiveEditors()
{
    auto& live = liveEditors();
    const juce::ScopedLock sl (live.lock);
    live.serials[this] = live.nextSerial++;
}

void EditorTickTarget::stopTicks (EditorTimerThread& thread)
{
    thread.stop();

    // Ticks run on the message thread: a tick still running there means this is called from inside
    // one's own tick, where waiting could never end.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    jassert (! onMessageThread || tickBusy.load() == 0);
    while (! onMessageThread && tickBusy.load() > 0)
        juce::Thread::sleep (10);

    auto& live = liveEditors();
    const juce::ScopedLock sl (live.lock);
    live.serials.erase (this);
}

int frameRateFromText (const juce::String& text)
{
    const int fps = readLeadingInt (text);
    if ((unsigned) fps > 99u)
        return 100;
    return fps < 6 ? 5 : fps;
}

int frameRateFromSetting (double value)
{
    if (! std::isfinite (value))
        return 5;
    return juce::jlimit (5, 100, (int) juce::jlimit (-1.0e6, 1.0e6, value));
}

// What a tick thread works with, shared by the thread and its EditorTimerThread so that either
// may end first.
struct EditorTimerThread::Run
{
    EditorTickTarget* owner = nullptr; // only looked up among the live editors, never followed here
    int periodMs = 0;
    std::atomic<bool> exitRequested { false };
    juce::WaitableEvent wake; // a stop request ends the current wait at once
    juce::WaitableEvent finished { true };
    std::uint64_t ownerSerial = 0;
    std::atomic<bool> shortOfMemory { false }; // set by the thread as it ends for want of memory
    bool told = false;                         // on the message thread: the owner has heard of it

    bool shouldExit() const noexcept { return exitRequested.load(); }

    // Waits up to milliseconds; true when the thread should end.
    bool sleepFor (int milliseconds)
    {
        wake.wait (milliseconds);
        return shouldExit();
    }

    void loop();
};

std::uint64_t EditorTimerThread::getDroppedTickCount() noexcept
{
    return droppedTicks.load();
}

std::uint64_t EditorTimerThread::getPostedTickCount() noexcept
{
    return postedTicks.load();
}

int EditorTimerThread::getRunningThreadCount() noexcept
{
    return runningThreads.load();
}

bool EditorTimerThread::endedShortOfMemory() const noexcept
{
    return running != nullptr && running->shortOfMemory.load();
}

EditorTimerThread::~EditorTimerThread()
{
    stop();
}

void EditorTimerThread::EndedWatch::timerCallback()
{
    std::shared_ptr<Run> run;
    {
        const juce::ScopedLock sl (lock);
        run = watched;
    }
    if (run == nullptr || ! run->shortOfMemory.load() || run->told)
        return;
    run->told = true;
    stopTimer();
    tellTicksEnded (run->owner, run->ownerSerial);
}

bool EditorTimerThread::stop (int timeoutMs)
{
    endedWatch.stopTimer();
    {
        const juce::ScopedLock sl (endedWatch.lock);
        endedWatch.watched.reset();
    }
    if (running == nullptr)
        return true;
    ticking = false;
    const auto run = std::move (running);
    run->exitRequested = true;
    run->wake.signal();
    return run->finished.wait (timeoutMs);
}

void EditorTimerThread::restart (EditorTickTarget* target, int milliseconds)
{
    stop();
    periodMs = milliseconds;
    auto run = std::make_shared<Run>();
    run->owner = target;
    run->periodMs = milliseconds;
    run->ownerSerial = serialOf (target);
    ++runningThreads;
    // Not a juce::Thread: its start allocates on the new thread where a failure ends the process.
    const auto launched = WorkerThread::launch ("editor tick", [run] {
                             try
                             {
                                 run->loop();
                             }
                             catch (const std::bad_alloc&)
                             {
                                 // A tick that cannot be made ends the thread, and its close does
                                 // not wait. Nothing is posted: a post allocates in the message
                                 // queue. The owner's watch on the message thread sees the flag.
                                 run->shortOfMemory = true;
                             }
                             --runningThreads;
                             run->finished.signal();
                         });
    const bool started = launched.wasOk();
    startFailure = nullptr;
    for (const char* why : { WorkerThread::kNoMemoryToStart, WorkerThread::kThreadLimitToStart })
        if (! started && launched.getErrorMessage() == why)
            startFailure = why;
    if (! started)
    {
        --runningThreads;
        run->finished.signal();
    }
    ticking = started;
    if (started)
    {
        {
            const juce::ScopedLock sl (endedWatch.lock);
            endedWatch.watched = run;
        }
        endedWatch.startTimer (kEndedWatchMs);
    }
    running = std::move (run);
}

void EditorTimerThread::Run::loop()
{
    while (! sleepFor (periodMs))
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto last = lastTickStamp.load();
        if ((now == last || now == last + 1u) && sleepFor (kCollisionDelayMs))
            return;

        // Posting fails without a message manager or after a quit message; the message is then
        // released at once and this cycle waits out its full acknowledgement time.
        juce::MessageManager::MessageBase::Ptr message (new EditorTimerThreadMessage (owner, serialOf (owner)));
        if (message->post())
            ++postedTicks;
        auto* tick = static_cast<EditorTimerThreadMessage*> (message.get());

        for (int step = 0; step < kAcknowledgeSteps && ! shouldExit(); ++step)
            if (tick->done.wait (kAcknowledgeStepMs))
                break;

        if (shouldExit())
            return;
        lastTickStamp = juce::Time::getMillisecondCounter();
    }
}
} // namespace vantrel
