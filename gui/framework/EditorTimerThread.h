// The editor's paced GUI tick. Each open editor owns a thread that sleeps one frame period, posts
// one tick message to the message thread and waits (up to 500 ms) until it ran before the next
// period starts: ticks never pile up behind a busy message thread. A tick runs only for an editor
// still registered in the process-wide set of live editors, so a queued tick never reaches an
// editor that is gone. The editor base derives from EditorTickTarget and owns one
// EditorTimerThread (its nested TimerThread). A thread that runs out of memory ends and only sets a
// flag: a message thread's timer of the EditorTimerThread tells the owner (see EndedWatch).
//
// Stopping never kills the thread. Every wait of the thread is short and followed by a look at its
// stop request, so it ends as soon as it gets the processor; on a stalled machine that can be later
// than the stop's time-out, and a thread killed then (as juce::Thread::stopThread does) takes the
// process with it. The thread's state is shared with the thread instead: a stop that times out lets
// the thread end by itself, and the thread touches nothing of its owner but the owner's address,
// which it only looks up among the live editors.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantrel
{
// What the tick thread drives.
class EditorTickTarget
{
public:
    virtual ~EditorTickTarget();

    // The periodic work, on the message thread.
    virtual void timerTick() = 0;

    // Number of this target's ticks running now (changed on the message thread only).
    int getTicksRunning() const noexcept { return tickBusy.load(); }

    // On the message thread, when the tick thread has ended by itself because memory ran short: no
    // tick comes any more. The target says so (it allocates nothing before this is called).
    virtual void ticksEndedShortOfMemory() {}

    // timerTick, where a tick that runs short of memory ends early and is said through
    // tickShortOfMemory: the tick runs in the host's message loop, which a std::bad_alloc would end.
    // Every caller of the tick calls this.
    void runTick();
    // On the message thread, after a tick ended early for want of memory. Never throws.
    virtual void tickShortOfMemory() noexcept {}

protected:
    // Registers with the live editors; ticks posted from now on reach timerTick.
    void joinLiveEditors();
    // The owner's shutdown, in this order: stop the thread (time-out), wait until no tick of this
    // target runs, leave the live editors. Queued ticks then find the target gone and do nothing.
    void stopTicks (class EditorTimerThread& thread);

private:
    friend class EditorTimerThreadMessage;
    friend class EditorTimerThread;
    std::atomic<int> tickBusy { 0 };
};

// The frame rate stored as text ("refreshRate"/"fps"): C atoi (held at int's limits), then 5..100,
// where anything above 99 read as unsigned (so every negative number too) gives 100.
int frameRateFromText (const juce::String& text);
// A frame rate chosen in the settings (a slider value): truncated, limited to 5..100.
int frameRateFromSetting (double value);
// The tick period of a frame rate: 1000 / fps milliseconds, truncated.
inline int tickPeriodMs (int framesPerSecond) { return 1000 / juce::jlimit (5, 100, framesPerSecond); }

class EditorTimerThread
{
public:
    static constexpr int kStopTimeoutMs = 5000;
    static constexpr int kAcknowledgeStepMs = 10;
    static constexpr int kAcknowledgeSteps = 50; // at most 500 ms per tick
    static constexpr int kCollisionDelayMs = 2;
    // How often the message thread looks whether the thread ended for want of memory.
    static constexpr int kEndedWatchMs = 250;

    EditorTimerThread() = default;
    ~EditorTimerThread(); // stops with kStopTimeoutMs

    int getPeriodMs() const noexcept { return periodMs; }

    // Stops the thread (kStopTimeoutMs), then starts a new one for target at the given period.
    void restart (EditorTickTarget* target, int milliseconds);
    // Whether the last restart started its thread (false when none could be made).
    bool isTicking() const noexcept { return ticking; }
    // Why the last restart made no thread: WorkerThread's kNoMemoryToStart or kThreadLimitToStart,
    // or null (it started, or failed for another reason).
    const char* whyNotTicking() const noexcept { return startFailure; }
    // Whether the thread has ended by itself because memory ran short (its target heard of it).
    bool endedShortOfMemory() const noexcept;

    // Asks the thread to end and waits up to timeoutMs for it. True when it has ended; false when
    // it has not yet, and then ends by itself without ticking anyone. Either way the owner may go.
    bool stop (int timeoutMs = kStopTimeoutMs);

    // Process-wide count of tick messages that arrived after their editor had gone (diagnostics).
    static std::uint64_t getDroppedTickCount() noexcept;
    // Process-wide count of tick messages posted; those not yet run or dropped are in the queue.
    static std::uint64_t getPostedTickCount() noexcept;
    // Process-wide count of tick threads that have not ended yet, stopped ones included.
    static int getRunningThreadCount() noexcept;

private:
    struct Run;
    // A thread that has run out of memory cannot post (a post allocates in the message queue): it
    // sets a flag, and this timer of the message thread, started with it, tells the owner.
    struct EndedWatch : juce::Timer
    {
        void timerCallback() override;
        juce::CriticalSection lock; // the thread may be stopped off the message thread
        std::shared_ptr<Run> watched;
    };
    // Tells a target that no tick comes any more, on the message thread; nothing when it has gone.
    static void tellTicksEnded (EditorTickTarget* target, std::uint64_t serial);
    std::shared_ptr<Run> running;
    EndedWatch endedWatch;
    int periodMs = 0;
    bool ticking = false;
    const char* startFailure = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EditorTimerThread)
};
} // namespace vantrel
