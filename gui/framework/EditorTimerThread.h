// The editor's paced GUI tick. Each open editor owns a thread that sleeps one frame period, posts
// one tick message to the message thread and waits (up to 500 ms) until it ran before the next
// period starts: ticks never pile up behind a busy message thread. A tick runs only for an editor
// still registered in the process-wide set of live editors, so a queued tick never reaches an
// editor that is gone. The editor base derives from EditorTickTarget and owns one
// EditorTimerThread (its nested TimerThread).
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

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

protected:
    // Registers with the live editors; ticks posted from now on reach timerTick.
    void joinLiveEditors();
    // The owner's shutdown, in this order: stop the thread (time-out), wait until no tick of this
    // target runs, leave the live editors. Queued ticks then find the target gone and do nothing.
    void stopTicks (class EditorTimerThread& thread);

private:
    friend class EditorTimerThreadMessage;
    std::atomic<int> tickBusy { 0 };
};

// The frame rate stored as text ("refreshRate"/"fps"): C atoi, then 5..100, where anything above 99
// read as unsigned (so every negative number too) gives 100.
int frameRateFromText (const juce::String& text);
// A frame rate chosen in the settings (a slider value): truncated, limited to 5..100.
int frameRateFromSetting (double value);
// The tick period of a frame rate: 1000 / fps milliseconds, truncated.
inline int tickPeriodMs (int framesPerSecond) { return 1000 / juce::jlimit (5, 100, framesPerSecond); }

class EditorTimerThread : public juce::Thread
{
public:
    static constexpr int kStopTimeoutMs = 5000;
    static constexpr int kAcknowledgeStepMs = 10;
    static constexpr int kAcknowledgeSteps = 50; // at most 500 ms per tick
    static constexpr int kCollisionDelayMs = 2;

    EditorTimerThread();
    ~EditorTimerThread() override; // stops with kStopTimeoutMs

    // Set while the thread is stopped.
    void setOwner (EditorTickTarget* target) noexcept { owner = target; }
    void setPeriodMs (int milliseconds) noexcept { periodMs = milliseconds; }
    int getPeriodMs() const noexcept { return periodMs; }

    // Stops the thread (kStopTimeoutMs), then starts it again for owner at the given period.
    void restart (EditorTickTarget* target, int milliseconds);

    void run() override;

    // Process-wide count of tick messages that arrived after their editor had gone (diagnostics).
    static std::uint64_t getDroppedTickCount() noexcept;

private:
    EditorTickTarget* owner = nullptr;
    int periodMs = 0;
};
} // namespace vantrel
