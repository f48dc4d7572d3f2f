// The product's learn controller: learning of the live input (the level statistics run in the
// active engine's analyser; this class switches them on and off and reads them through the
// processor's data items), the signal watch while learning, the reference curves (learned input,
// flat default, reference files, other instances, analysed audio files) and the smart operations
// run on the learn thread.
//
// Threads: every operation runs on the message thread except runSmartOperation (learn thread) and
// the audio-file analysis (its own "analyzer" thread). curveLock guards the reference, its flags,
// the learned curves and the result cache between them.
#pragma once

#include "analysis/LearnController.h"
#include "analysis/LearnGrid.h"
#include "analysis/LearnResultCache.h"
#include "analysis/SpectralHelpers.h"
#include "dsp/spectrum/SpectrumAnalyzer.h"
#include "product/processor/FailedOperation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel
{
class VantrelTemplateLearnController : public LearnController
{
public:
    // Whether audio has passed a processor's learn tap while learning was on (the product knows its
    // engines; this class only knows the framework's processor).
    using LearnAudioProbe = std::function<bool (VantrelAudioProcessor&)>;
    // What the product says about memory: whether the analyser that learning reads is missing for
    // want of it, and where a shortage is said (the log and the editor's banner).
    struct MemoryHooks
    {
        std::function<bool()> analyserMissing;
        // How many times the analyser's data could not be made: a learning during which this grew
        // ran part of its time without the analyser, whatever came back after.
        std::function<unsigned()> analyserShortages;
        std::function<void (const char*, FailedOperation)> report; // never throws
    };

    static constexpr int kMaxSpectrumSize = 400;
    static constexpr double kFlatReferenceDb = -16.317;
    static constexpr double kNoDataDb = kNoLevelDb;
    static constexpr double kQuietLevelDb = -40.0;
    static constexpr double kSteadyChangeDb = 0.5;
    static constexpr int kLowVarianceUpdates = 60; // the 61st steady update raises the flag
    static constexpr int kNoAudioUpdates = 11;     // the 12th quiet update raises the flag
    static constexpr int kAnalysisBlockFrames = 2048;
    static constexpr const char* kInputTooQuietText = "the input was too quiet to learn (its curve stays below -40 dB)";
    static constexpr const char* kNoAnalyserText = "Not enough memory for the analyser: nothing was learned.";
    static constexpr const char* kShortOfMemoryToLearnText = "Not enough memory to finish learning: nothing was learned.";
    static constexpr const char* kShortOfMemoryForResultText =
        "Not enough memory to compute the smart operation: nothing was applied.";
    static constexpr const char* kNoThreadForResultText =
        "The smart operation's thread could not be started: nothing was applied.";
    static constexpr const char* kThreadLimitForResultText =
        "The limit on threads or processes was reached: the smart operation's thread could not be started, nothing was applied.";

    VantrelTemplateLearnController (VantrelAudioProcessor* owner, LearnAudioProbe learnAudioSeen, MemoryHooks memory = {});
    ~VantrelTemplateLearnController() override;

    //==============================================================================
    void prepareLearning() override;
    void startLearning() override;
    void stopLearning() override;
    bool isLearning() override { return learning.load(); }
    bool hasLearnedData() override { return learnedPresent.load(); }
    void updateSignalStatistics (int operation) override;
    int getMaxSpectrumSize() override { return kMaxSpectrumSize; }
    bool getSpectrumDb (double* out) override;
    bool getSpectrumFrequencies (double* out) override;
    int getNumCurvePoints() override { return kLearnPointCount; }
    bool getShortTermCurve (double* out) override;
    bool getCurveFrequencies (double* out) override;
    void getLastShortTermCurve (double* out) override;
    bool isLowVariance() override { return lowVariance.load(); }
    bool isNoAudio() override { return noAudio.load(); }
    bool isInputTooLow() override { return inputTooLow.load(); }
    void getContentFrequencyRange (double& low, double& high) override;

    bool useLearnedAsReference() override;
    void resetReference() override;
    bool useReferenceAsLearned() override;
    bool hasReference() override { return referencePresent.load(); }
    void getReferenceCurves (double* out) override;
    void clearReference() override { referencePresent = false; }
    bool takeChangedFlag (bool clear) override;
    bool isCurveAvailable (int operation) override { return (unsigned) operation < 2u; }
    bool getCurve (int operation, double* out) override;

    bool analyzeAudioFile (const juce::File& file) override;
    void stopAnalyzer() override;
    int getAnalyzerProgress() override;
    bool isAnalyzerFinished() override;
    bool finishAnalyzer (bool release) override;

    juce::String getReferenceFileWildcard() override;
    juce::Result saveReferenceFile (const juce::File& file) override;
    bool loadReferenceFile (const juce::File& file, juce::String& error) override;
    juce::Result saveLearnedAsReferenceFile (const juce::File& file) override;

    bool hasPluginInstanceLearnData (const juce::String& instanceName) const override;
    bool importInstanceLearnData (juce::String instanceName) override;

    juce::StringArray getOperationNames() override { return smartOperationNames(); }
    void getOptionMask (int operation, SmartOperationOptionMask& mask) override;
    bool operationNeedsReference (int operation) override { return (unsigned) operation < 2u; }
    void runSmartOperation (int operation, const SmartOperationOptions& options) override;
    void operationFailed (const juce::Result& why) override;
    juce::StringArray getTargetNames() override { return smartOperationTargetLabels(); }
    bool isFilterTarget (const juce::String& label) override;
    bool canShowReferenceOnMainDisplay() override { return true; }

    //==============================================================================
    // Beyond the panel's interface.

    // Whether the last smart operation gave no result because memory ran short.
    bool didLastResultRunShortOfMemory() const noexcept { return resultShortOfMemory.load(); }
    // Why the last smart operation gave no result where it failed (memory, or no thread to run
    // it), as a text that needs no memory; null when it did not fail. Set before busy clears.
    const char* getLastOperationFailure() const noexcept { return operationFailure.load(); }

    // Why the last stopLearning learned nothing (memory ran short), or empty. Message thread.
    juce::String getLearningFailure() const { return learningFailure != nullptr ? learningFailure : ""; }
    // Why the last analyzeAudioFile refused a file, or how the analysis ended when the file was
    // shorter than its header said; empty otherwise. Message thread.
    juce::String getAnalyzerMessage() const;
    // Whether the analysis finishAnalyzer collected last gave no reference (the one held before it
    // was put back). Message thread.
    bool wasAnalysisRefused() const noexcept { return beforeAnalysis.refused; }
    // Whether it was stopped before the end of the file: what it gave stands for part of the file.
    bool wasAnalysisStopped() const noexcept { return beforeAnalysis.stopped; }
    // The learned and the reference curves (copies under curveLock).
    CurveTriple getLearnedCurves() const;
    CurveTriple getReferenceTriple() const;
    bool isReferenceFlat() const { return referenceIsFlat.load(); }
    std::vector<double> getFineSpectrum() const;
    // The text the last smart operation applied (empty when it applied nothing).
    juce::String getLastResultText() const;
    // Why the operation cannot run on the curves held now (empty when it can): no learned input,
    // one too quiet or without a measured frame, a missing reference or one without a measured
    // frame. runSmartOperation applies nothing while there is a reason.
    juce::String whyOperationCannotRun (int operation);
    // "N samples (M ms)" at the rate, for messages about lengths.
    static juce::String describeLength (std::int64_t samples, double rate);
    // The least length that gives the statistics a frame: "N samples (M ms) at R Hz".
    static juce::String describeFirstFrameLength (double rate);
    // The grid the data items deliver (the learn grid when they cannot be read).
    LearnCurve gridFrequencies();

    // The result text of an operation on given points (learn thread; no lock). The smart-operation
    // writers hang off this one switch.
    static juce::String computeResultText (int operation, const std::vector<MatchPoint>& points, const Curve& pairs,
                                           const SmartOperationSettings& settings, bool referenceIsFlat);

    class AnalyzerThread;

private:
    // The cached value of a data item as numbers; false when it holds no array.
    bool cachedArray (int item, std::vector<double>& out) const;
    bool fetchArray (int item, std::vector<double>& out);
    // The learned curves and the fine spectrum, taken whole or not at all (throws std::bad_alloc).
    void takeLearnedData();
    // Sizes the fine spectrum's buffers for the analyser's frames now, so that stopping allocates
    // nothing when they stay the same (throws std::bad_alloc).
    void sizeFineSpectrumBuffers();
    // The learn tap's spectrum as smoothed bin powers in fineScratch; false when there is none.
    bool smoothedFinePowers();
    // The bin powers of the learn tap's spectrum in learnSpectrumScratch, into fineScratch; the
    // transform's length, or 0 when there is none.
    int fineSpectrumPowers();
    void computeAndApplyResult (int operation, const SmartOperationOptions& options);
    void replaceReference (const CurveTriple& curves, bool flat); // under curveLock, sets the flags
    LearnCurve learnedGatedMeanCopy() const;

    CurveTriple learned = CurveTriple::filled (kNoDataDb); // gatedMean: last short-term curve while learning
    std::vector<double> fineSpectrum;                      // under curveLock
    analysis::SpectrumSmoothingState fineSmoothing;
    std::vector<double> learnSpectrumScratch, fineScratch; // message thread: sized when learning starts
    const char* learningFailure = nullptr;                  // message thread; set without allocating
    unsigned analyserShortagesAtStart = 0;                  // message thread
    unsigned analyserShortages() const { return memory.analyserShortages ? memory.analyserShortages() : 0u; }
    std::atomic<bool> learning { false };
    std::atomic<bool> resultShortOfMemory { false };
    std::atomic<const char*> operationFailure { nullptr };
    std::atomic<bool> learnedPresent { false };
    std::atomic<bool> inputTooLow { false };
    int lowVarianceCount = 0;
    std::atomic<bool> lowVariance { false };
    int noAudioCount = 0;
    std::atomic<bool> noAudio { false };
    CurveTriple reference = CurveTriple::filled (kNoDataDb); // under curveLock
    std::atomic<bool> referencePresent { false };
    std::atomic<bool> referenceIsFlat { false };
    std::atomic<bool> changed { false };
    mutable juce::CriticalSection curveLock;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<AnalyzerThread> analyzer; // message thread only
    juce::String analyzerMessage;             // message thread only
    // The reference as it was before the file analysis now running or last run, put back when the
    // file gives no measured frame; and the file's rate. Message thread only.
    struct ReferenceBeforeAnalysis
    {
        CurveTriple curves;
        bool present = false, flat = false;
        double fileRate = 0.0;
        bool judged = true;   // the finished analysis was judged
        bool refused = false; // and gave no reference
        bool stopped = false; // or was stopped before the file's end
        bool lengthUnwritten = false; // the file's header gives no length (a recording never finalised)
    };
    ReferenceBeforeAnalysis beforeAnalysis;
    LearnResultCache resultCache;             // under curveLock
    juce::String lastResultText;              // under curveLock
    LearnAudioProbe learnAudioSeen;
    MemoryHooks memory;

    friend class AnalyzerThread;
};

// Reads an audio file in blocks of 2048 frames through an analyser of its own and publishes the
// level statistics as the controller's reference after every block, on a thread of its own
// ("analyzer"). Everything the thread works with is shared with it: a stop that cannot wait (a read
// held up by a stalled network share) leaves the thread to end by itself, and from then on it
// never touches the controller.
class VantrelTemplateLearnController::AnalyzerThread
{
public:
    static constexpr int kStopTimeoutMilliseconds = 5000;

    // Reads framesPresent frames; fileCutShort: the header claims more, which the run then reports.
    AnalyzerThread (VantrelTemplateLearnController& owner, std::unique_ptr<juce::AudioFormatReader> fileReader,
                    std::int64_t framesPresent, bool fileCutShort);
    // Stops with kStopTimeoutMilliseconds unless stopped already.
    ~AnalyzerThread();

    // Makes everything the run works with (the analyser and its FFT setup, the buffers) on the
    // calling thread, before the thread starts: FFTW's planner aborts the process where its own
    // allocation fails. Empty when all was made, else why not.
    juce::String prepare();
    // Starts the run on its thread; fails saying why (memory, or the system's limit on threads).
    juce::Result start();
    // The run on the calling thread.
    void run();

    void signalThreadShouldExit() noexcept;
    bool threadShouldExit() const noexcept;
    // From the start until the run has ended.
    bool isThreadRunning() const noexcept { return thread.isRunning(); }
    // Asks the run to stop and waits up to timeoutMs for it; true when it ended. Either way the run
    // never touches the controller afterwards (one still running ends by itself).
    bool stop (int timeoutMs);

private:
    struct Job;
    std::shared_ptr<Job> job;
    WorkerThread thread { "analyzer" };
    bool stopped = false;

public:
    std::atomic<std::int32_t>& progress;
    // Called on the analysis thread after each block is published, with the progress it set.
    // Set before the thread starts.
    std::function<void (std::int32_t)>& blockPublished;
    // After the run: frames analysed, and whether the file ended before its announced length.
    std::atomic<std::int64_t>& framesAnalysed;
    std::atomic<bool>& endedEarly;
    std::atomic<bool>& ranShortOfMemory; // the run stopped where an allocation failed
};
} // namespace vantrel
