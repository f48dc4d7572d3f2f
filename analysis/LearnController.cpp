// The learn thread, its mailbox and the process-wide registry of learn controllers.
#include "analysis/LearnController.h"

#include "framework/processor/VantrelAudioProcessor.h"

namespace vantrel
{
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

LearnController::LearnController (VantrelAudioProcessor* owner) : juce::Thread ("learn"), processor (owner)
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

bool LearnController::stopWorkerThread (juce::Thread& thread, int timeoutMs)
{
    if (! thread.isThreadRunning())
        return true;
    thread.signalThreadShouldExit();
    thread.notify();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (thread.isThreadRunning())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            // Last resort so that a host never hangs on a stuck worker.
            thread.stopThread (0);
            return false;
        }
        juce::Thread::sleep (kStopPollMilliseconds);
    }
    return true;
}

void LearnController::postOperation (int operation, const SmartOperationOptions& options)
{
    if (! isThreadRunning() && ! threadShouldExit())
        startThread();
    {
        const juce::ScopedLock lock (mailboxLock);
        mailboxOperation = operation;
        mailboxOptions = options;
        mailboxGeneration = generation.load();
        busy.exchange (1);
    }
    notify();
}

void LearnController::cancelOperations()
{
    const juce::ScopedLock lock (mailboxLock);
    mailboxOperation = -1;
    generation.fetch_add (1);
}

void LearnController::run()
{
    wait (-1);
    while (! threadShouldExit())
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
        if (operation != -1)
        {
            busy.exchange (1);
            runSmartOperation (operation, options);
            // A posting made while this one ran is still to come: busy stays set until it has run.
            const juce::ScopedLock lock (mailboxLock);
            busy.exchange (mailboxOperation != -1 ? 1 : 0);
        }
        // A posting made while the operation ran has already signalled: this wait returns at once.
        if (! threadShouldExit())
            wait (-1);
    }
    busy.exchange (0);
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
