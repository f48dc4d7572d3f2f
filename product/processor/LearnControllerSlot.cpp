// Stopping the learn thread.
#include "product/processor/LearnControllerSlot.h"

namespace vantrel
{
void LearnControllerSlot::stopThreadAndWait (juce::Thread& thread)
{
    if (! thread.isThreadRunning())
        return;
    // The exit flag is set before the wake-up, so a thread roused by notify() already finds the
    // request.
    thread.signalThreadShouldExit();
    thread.notify();
    while (thread.isThreadRunning())
        juce::Thread::sleep (kStopPollMilliseconds);
}
} // namespace vantrel
