// The learn controller's base: a thread named "learn" (a WorkerThread) with a one-slot mailbox. The smart-operations
// panel posts an operation with its options from the message thread; the learn thread runs it, so a
// slow computation never blocks the editor. Only the latest posting counts: postings made while an
// operation runs collapse into the last one. The class also defines the whole interface the editor
// and the panel call, the panel's value set that outlives the editor, and the entry in the
// process-wide learnControllerRegistry through which one editor can reach every instance.
//
// Threads: the message thread posts, reads `busy` and calls the operations; the learn thread takes
// the mail and runs runSmartOperation outside every mailbox lock. The learn thread is never killed:
// a stop that times out waits, within its time, only until the thread is outside this object (an
// operation leaves it for its long computation, runWithoutOwner), after which the thread never
// touches it again; an operation held inside for longer is let go, and once it returns the thread
// finds its owner gone and touches nothing.
#pragma once

#include "analysis/SmartOperation.h"
#include "framework/processor/WorkerThread.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <set>

namespace vantrel
{
class VantrelAudioProcessor;

class LearnController
{
public:
    // How long the owner waits for the learn thread (an operation is abandoned at its next check).
    static constexpr int kStopTimeoutMilliseconds = 5000;

    explicit LearnController (VantrelAudioProcessor* owner);
    virtual ~LearnController();

    //==============================================================================
    // Learning and signal statistics.
    virtual void prepareLearning() = 0;
    virtual void startLearning() = 0;
    virtual void stopLearning() = 0;
    virtual bool isLearning() = 0;
    virtual bool hasLearnedData() = 0;
    virtual void updateSignalStatistics (int operation) = 0;
    virtual int getMaxSpectrumSize() = 0;
    virtual bool getSpectrumDb (double* out) = 0;
    virtual bool getSpectrumFrequencies (double* out) = 0;
    virtual int getNumCurvePoints() = 0;
    virtual bool getShortTermCurve (double* out) = 0;
    virtual bool getCurveFrequencies (double* out) = 0;
    virtual void getLastShortTermCurve (double* out) = 0;
    virtual bool isLowVariance() = 0;
    virtual bool isNoAudio() = 0;
    virtual bool isInputTooLow() = 0;
    virtual void getContentFrequencyRange (double& low, double& high) = 0;
    // Reference curves.
    virtual bool useLearnedAsReference() = 0;
    virtual void resetReference() = 0;
    virtual bool useReferenceAsLearned() = 0;
    virtual bool hasReference() = 0;
    virtual void getReferenceCurves (double* out) = 0;
    virtual void clearReference() = 0;
    virtual bool takeChangedFlag (bool clear) = 0;
    virtual bool isCurveAvailable (int operation) = 0;
    virtual bool getCurve (int operation, double* out) = 0;
    // Audio-file analysis.
    virtual bool analyzeAudioFile (const juce::File& file) = 0;
    virtual void stopAnalyzer() = 0;
    virtual int getAnalyzerProgress() = 0;
    virtual bool isAnalyzerFinished() = 0;
    virtual bool finishAnalyzer (bool release) = 0;
    // Reference files.
    virtual juce::String getReferenceFileWildcard() = 0;
    // The writes say why they failed (the write's own reason, or why there is nothing to write).
    virtual juce::Result saveReferenceFile (const juce::File& file) = 0;
    virtual bool loadReferenceFile (const juce::File& file, juce::String& error) = 0;
    virtual juce::Result saveLearnedAsReferenceFile (const juce::File& file) = 0;
    // Other instances.
    virtual juce::StringArray getOtherInstanceNames();
    virtual bool hasPluginInstanceLearnData (const juce::String& instanceName) const = 0;
    virtual bool importInstanceLearnData (juce::String instanceName) = 0;
    // Smart operations.
    virtual juce::StringArray getOperationNames() = 0;
    virtual void getOptionMask (int operation, SmartOperationOptionMask& mask) = 0;
    virtual bool operationNeedsReference (int operation) = 0;
    virtual void runSmartOperation (int operation, const SmartOperationOptions& options) = 0;
    virtual juce::StringArray getTargetNames() = 0;
    virtual bool isFilterTarget (const juce::String& label);
    // Stores the operation in the mailbox (replacing one not yet taken), marks busy and wakes the
    // learn thread, starting it on the first posting. A thread that cannot start runs nothing:
    // operationFailed hears why (as it does of memory that ran short outside an operation's own
    // handling) and busy clears.
    virtual void postOperation (int operation, const SmartOperationOptions& options);
    virtual void operationFailed (const juce::Result&) {}
    virtual bool canShowReferenceOnMainDisplay();
    // Drops the posted operation not taken yet and the result of one being computed: nothing posted
    // before this call is applied after it. Call it holding the state manager's lock when the
    // parameters are restored in the same step, so that no result lands between the two.
    void cancelOperations();
    // Whether the operation being run is still wanted: on the learn thread, unless cancelled since
    // it was posted; a direct call on another thread always is. Check it under the state manager's
    // lock right before applying the result.
    bool isRunningOperationCurrent() const noexcept
    {
        return ! thread.isCurrentThread() || runningGeneration.load() == generation.load();
    }

    //==============================================================================
    // Asks the thread to exit, wakes it and waits for it up to timeoutMs. Returns whether it ended
    // in time (true at once when it does not run). A thread still running then is never killed:
    // within the same time this waits until it is outside this object, and from then on it ends by
    // itself without touching it.
    // A running operation sees the exit request and applies nothing. Nothing posted afterwards runs,
    // and a later call waits no more. The owner calls this before anything the operations touch goes
    // away.
    bool stopLearnThread (int timeoutMs = kStopTimeoutMilliseconds);

    bool isThreadRunning() const noexcept { return thread.isRunning(); }
    bool threadShouldExit() const noexcept { return thread.shouldExit(); }
    void signalThreadShouldExit() noexcept { thread.signalExit(); }
    // The learn thread's exit request, for a computation that looks at it between its steps; null
    // on any other thread.
    const std::atomic<bool>* exitRequestOfThisThread() const noexcept
    {
        return thread.isCurrentThread() ? thread.exitFlag() : nullptr;
    }

    VantrelAudioProcessor* getProcessor() const noexcept { return processor; }

    // The panel's settings while the editor is closed; keys without case. Message thread only.
    juce::StringPairArray panelSettings { true };
    // 1 from a posting until the learn thread has run it and no later posting waits.
    std::atomic<std::int32_t> busy { 0 };


protected:
    // On the learn thread, runs work that touches nothing of this object (a long computation on
    // copies) while letting the owner go; false when the owner went meanwhile: the caller then
    // returns at once and touches nothing of this object. Elsewhere it just runs the work.
    template <typename Work>
    bool runWithoutOwner (Work&& work)
    {
        if (! thread.isCurrentThread())
        {
            work();
            return true;
        }
        const auto owner = presence;
        owner->leave();
        std::exception_ptr failure;
        try
        {
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        if (! owner->enter())
            return false;
        if (failure != nullptr)
            std::rethrow_exception (failure);
        return true;
    }

    VantrelAudioProcessor* const processor;

private:
    // Whether the learn thread is inside this object; the owner waits for it to leave before it goes.
    class Presence
    {
    public:
        bool enter();
        void leave();
        // Whether the thread may go on inside: false once the owner is going (the thread has then
        // left and touches nothing of it any more).
        bool stay();
        // Later enters and stays fail; waits up to timeoutMs (-1: for ever) until the thread has
        // left. Whether it has.
        bool close (int timeoutMs);
    private:
        std::mutex mutex;
        std::condition_variable left;
        bool closed = false, inside = false;
    };
    // The learn thread's loop and one mail; they touch this object only while presence is held.
    void serve (WorkerThread::Control& control, Presence& owner);
    void runMail (Presence& owner);

    std::int32_t mailboxOperation = -1; // under mailboxLock; -1: empty
    SmartOperationOptions mailboxOptions {};
    std::uint32_t mailboxGeneration = 0; // under mailboxLock
    // Raised by cancelOperations; an operation carries the value it was posted under.
    std::atomic<std::uint32_t> generation { 0 };
    std::atomic<std::uint32_t> runningGeneration { 0 };
    juce::CriticalSection mailboxLock;
    std::atomic<bool> stopped { false };
    std::shared_ptr<Presence> presence = std::make_shared<Presence>();
    WorkerThread thread { "learn" };

    JUCE_DECLARE_NON_COPYABLE (LearnController)
};

// Every live learn controller of the process; hold learnControllerRegistryLock while walking it.
std::set<LearnController*>& learnControllerRegistry();
juce::CriticalSection& learnControllerRegistryLock();
} // namespace vantrel
