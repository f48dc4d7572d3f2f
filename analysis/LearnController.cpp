// The learn thread, its mailbox and the process-wide registry of learn controllers.
#include "analysis/LearnController.h"

#include "framework/processor/VantrelAudioProcessor.h"

#include <chrono>

namespace vantrel
{
namespace
{
// Made with the program: the thread that reports it has no memory to make its text.
const juce::Result noMemoryForOperation = juce::Result::fail ("not enough memory to run the operation");
} // namespace

std::set<LearnController*>& learnControllerRegistry()
{
    static std::set<LearnController*> registry;
    return registry;
}

juce::CriticalSection& learnControllerRegistryLock()
{
    static juce::CriticalSection lock;
    return lock;
}

LearnController::LearnController (VantrelAudioProcessor* owner) : processor (owner)
{
    const juce::ScopedLock lock (learnControllerRegistryLock());
    learnControllerRegistry().insert (this);
}

LearnController::~LearnController()
{
    // The owner has normally stopped the thread already; this only catches a forgotten stop.
    stopLearnThread();
    const juce::ScopedLock lock (learnControllerRegistryLock());
    learnControllerRegistry().erase (this);
}

bool LearnController::Presence::enter()
{
    const std::lock_guard<std::mutex> lock (mutex);
    inside = ! closed;
    return inside;
}

void LearnController::Presence::leave()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        inside = false;
    }
    left.notify_all();
}

bool LearnController::Presence::stay()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (! inside)
            return false;
        if (! closed)
            return true;
        inside = false;
    }
    left.notify_all();
    return false;
}

bool LearnController::Presence::close (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (mutex);
    closed = true;
    const auto outside = [this] { return ! inside; };
    if (timeoutMs < 0)
    {
        left.wait (lock, outside);
        return true;
    }
    return left.wait_for (lock, std::chrono::milliseconds (timeoutMs), outside);
}

bool LearnController::stopLearnThread (int timeoutMs)
{
    // A thread already left to end by itself is not waited for again.
    if (stopped.exchange (true))
        return ! thread.isRunning();
    const auto start = juce::Time::getMillisecondCounter();
    const bool ended = thread.stop (timeoutMs);
    // A thread that has not ended is left to end by itself; from here on it never enters, and one
    // still inside after the rest of the time is let go: it touches nothing here once it comes back.
    const auto spent = (int) (juce::Time::getMillisecondCounter() - start);
    presence->close (timeoutMs < 0 ? -1 : juce::jmax (0, timeoutMs - spent));
    return ended;
}

void LearnController::postOperation (int operation, const SmartOperationOptions& options)
{
    if (stopped.load())
        return;
    {
        // Postings may come from several threads at once: one of them starts the thread.
        const juce::ScopedLock lock (mailboxLock);
        if (! thread.isRunning())
        {
            const auto owner = presence;
            const auto started = thread.start ([this, owner] (WorkerThread::Control& control) { serve (control, *owner); });
            if (started.failed())
            {
                busy.exchange (0);
                operationFailed (started);
                return;
            }
        }
        mailboxOperation = operation;
        mailboxOptions = options;
        mailboxGeneration = generation.load();
        busy.exchange (1);
    }
    thread.notify();
}

void LearnController::cancelOperations()
{
    const juce::ScopedLock lock (mailboxLock);
    mailboxOperation = -1;
    generation.fetch_add (1);
}

void LearnController::serve (WorkerThread::Control& control, Presence& owner)
{
    // A posting made while an operation ran has already signalled: the wait returns at once.
    while (! control.wait (-1))
    {
        if (! owner.enter())
            return;
        runMail (owner);
        // Gone while the operation computed: this object may be gone too.
        if (! owner.stay())
            return;
        owner.leave();
    }
    if (owner.enter())
    {
        busy.exchange (0);
        owner.leave();
    }
}

void LearnController::runMail (Presence& owner)
{
    std::int32_t operation;
    SmartOperationOptions options;
    {
        const juce::ScopedLock lock (mailboxLock);
        operation = mailboxOperation;
        options = mailboxOptions;
        runningGeneration.store (mailboxGeneration);
        mailboxOperation = -1;
        // A cancelled posting leaves nothing to run: nothing is busy any more.
        if (operation == -1)
            busy.exchange (0);
    }
    if (operation == -1)
        return;
    busy.exchange (1);
    bool shortOfMemory = false;
    try
    {
        runSmartOperation (operation, options);
    }
    catch (const std::bad_alloc&)
    {
        shortOfMemory = true;
    }
    // An operation held up past the owner's stop comes back to an owner that may be gone.
    if (! owner.stay())
        return;
    if (shortOfMemory)
        operationFailed (noMemoryForOperation);
    // A posting made while this one ran is still to come: busy stays set until it has run.
    const juce::ScopedLock lock (mailboxLock);
    busy.exchange (mailboxOperation != -1 ? 1 : 0);
}

juce::StringArray LearnController::getOtherInstanceNames()
{
    juce::StringArray names;
    if (processor == nullptr)
        return names;
    const juce::ScopedLock lock (instanceRegistryLock());
    for (auto* p : instanceRegistry())
        names.add (p->getInstanceName());
    names.removeString (processor->getInstanceName(), false);
    return names;
}

bool LearnController::isFilterTarget (const juce::String&) { return true; }

bool LearnController::canShowReferenceOnMainDisplay() { return false; }
} // namespace vantrel
