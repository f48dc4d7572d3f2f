// The processor's learn controller slot: the "learn" thread that runs smart operations for this
// instance. The thread is started only by the first posted operation; until the learn controller
// itself takes this place the slot holds a thread that is never started.
#pragma once

#include <juce_core/juce_core.h>

namespace vantrel
{
class LearnControllerSlot : public juce::Thread
{
public:
    LearnControllerSlot() : juce::Thread ("learn") {}
    ~LearnControllerSlot() override { stopThreadAndWait (*this); }

    // Asks a running thread to exit, wakes it and waits for it without a time limit (an operation
    // being computed finishes first), checking every 2 ms. Returns at once when it is not running.
    static void stopThreadAndWait (juce::Thread& thread);

    static constexpr int kStopPollMilliseconds = 2;

private:
    void run() override {}
};
} // namespace vantrel
