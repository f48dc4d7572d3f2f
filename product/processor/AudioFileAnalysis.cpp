// Reference curves from an audio file, analysed on a thread of its own.
#include "product/processor/TemplateLearnController.h"

#include "analysis/CheckedAudioFile.h"

#include <cmath>

namespace vantrel
{
namespace
{
constexpr const char* kNoRoomToAnalyse = "not enough memory to analyse the file";
// Headers that claim more than this are not audio we can analyse (and would overflow the progress).
constexpr int kMaximumChannels = 256;
constexpr double kMaximumSeconds = 48.0 * 3600.0;

juce::String describeImpossibleHeader (const juce::AudioFormatReader& r)
{
    if (! std::isfinite (r.sampleRate) || r.sampleRate <= 0.0 || r.sampleRate > analysis::kMaximumAnalyzerSampleRate)
        return "the file claims an impossible sample rate (" + juce::String (r.sampleRate) + " Hz)";
    if (r.numChannels < 1 || r.numChannels > (unsigned) kMaximumChannels)
        return "the file claims an impossible channel count (" + juce::String ((int) r.numChannels) + ")";
    if (r.lengthInSamples < 0 || (double) r.lengthInSamples > kMaximumSeconds * r.sampleRate)
        return "the file claims an impossible length (" + juce::String (r.lengthInSamples) + " samples)";
    // The analyser refuses rates too low for a frame.
    if (analysis::chooseAnalyzerFrameLength (r.sampleRate, analysis::kDefaultResolutionHz) < analysis::kMinimumFrameLength)
        return "the file's sample rate is too low to analyse (" + juce::String (r.sampleRate) + " Hz)";
    return {};
}
} // namespace

bool VantrelTemplateLearnController::analyzeAudioFile (const juce::File& file)
{
    analyzerMessage = {};
    // The checked road: the header is held against the file before a reader is trusted with it,
    // and the analysis reads no further than the frames the file really holds.
    CheckedAudio audio;
    if (const auto opened = openCheckedAudioFile (file, audio); opened.failed())
    {
        analyzerMessage = opened.getErrorMessage();
        return false;
    }
    if (const auto impossible = describeImpossibleHeader (*audio.reader); impossible.isNotEmpty())
    {
        analyzerMessage = file.getFileName() + ": " + impossible;
        return false;
    }
    // The old analysis stops before its object goes.
    analyzer.reset();
    {
        const juce::ScopedLock lock (curveLock);
        beforeAnalysis = { reference, referencePresent.load(), referenceIsFlat.load(), audio.reader->sampleRate,
                           false,     false,                   false,                  audio.lengthUnknown };
    }
    const auto fileName = file.getFileName();
    juce::String unprepared;
    try
    {
        // A recording never finalised is not cut short: the frames it holds are all there is.
        analyzer = std::make_unique<AnalyzerThread> (*this, std::move (audio.reader), audio.framesPresent,
                                                     ! audio.lengthUnknown && audio.framesPresent < audio.framesClaimed);
        unprepared = analyzer->prepare();
    }
    catch (const std::bad_alloc&)
    {
        unprepared = kNoRoomToAnalyse;
    }
    if (unprepared.isEmpty())
        if (const auto started = analyzer->start(); started.failed())
            unprepared = "the analysis thread could not be started: " + started.getErrorMessage();
    if (unprepared.isNotEmpty())
    {
        analyzer.reset();
        beforeAnalysis.judged = true;
        analyzerMessage = fileName + ": " + unprepared;
        return false;
    }
    return true;
}

void VantrelTemplateLearnController::stopAnalyzer()
{
    if (analyzer != nullptr)
        analyzer->signalThreadShouldExit();
}

int VantrelTemplateLearnController::getAnalyzerProgress()
{
    return analyzer != nullptr ? analyzer->progress.load() : -1;
}

bool VantrelTemplateLearnController::isAnalyzerFinished()
{
    return analyzer != nullptr && ! analyzer->isThreadRunning();
}

bool VantrelTemplateLearnController::finishAnalyzer (bool release)
{
    const bool finished = isAnalyzerFinished();
    if (finished && ! beforeAnalysis.judged)
    {
        beforeAnalysis.judged = true;
        beforeAnalysis.stopped = analyzer->threadShouldExit();
        const auto read = analyzer->framesAnalysed.load();
        const double rate = beforeAnalysis.fileRate;
        const auto duration = [rate] (std::int64_t samples) { return describeLength (samples, rate); };
        const auto neededText = describeFirstFrameLength (rate);
        const juce::ScopedLock lock (curveLock);
        // No frame read leaves the reference untouched: the one held before, which may well hold
        // a measured frame of its own.
        // Nor does a file that memory ran short for: a part of it is no reference of it.
        if (read == 0 || ! reference.holdsMeasuredFrame() || analyzer->ranShortOfMemory)
        {
            // Nothing was measured: the reference the user had stays.
            beforeAnalysis.refused = true;
            reference = beforeAnalysis.curves;
            referencePresent = beforeAnalysis.present;
            referenceIsFlat = beforeAnalysis.flat;
            changed = true;
            resultCache.clear();
            const bool shorterThanAFrame = read < analysis::samplesBeforeFirstStatisticsFrame (rate);
            const juce::String silent = "no analysis frame holds a level above -60 dB";
            if (analyzer->ranShortOfMemory)
                analyzerMessage = juce::String (kNoRoomToAnalyse) + ": it gives no reference";
            else if (beforeAnalysis.stopped)
                analyzerMessage = "the analysis was stopped before one complete analysis frame: it gives no reference";
            else if (analyzer->endedEarly && shorterThanAFrame)
                analyzerMessage = "the file ended early, after " + duration (read)
                                  + ", before one complete analysis frame (" + neededText + "): it gives no reference";
            else if (analyzer->endedEarly)
                analyzerMessage = "the file ended early, after " + duration (read) + ", and what could be read is silent ("
                                  + silent + "): it gives no reference";
            else if (shorterThanAFrame)
                analyzerMessage = "the file is too short to analyse: it lasts " + duration (read) + " and needs at least "
                                  + neededText + " for one analysis frame";
            else
                analyzerMessage = "the file is silent (" + silent + "): it gives no reference";
        }
        else if (analyzer->endedEarly)
            analyzerMessage = "the file ended early: the reference holds the first " + duration (read) + " that could be read";
        else if (beforeAnalysis.lengthUnwritten && ! beforeAnalysis.stopped)
            analyzerMessage = "the length was not written in its header (a recording never finalised): the reference holds all "
                              + duration (read) + " of it";
    }
    if (finished && release)
        analyzer.reset();
    return finished;
}

juce::String VantrelTemplateLearnController::getAnalyzerMessage() const
{
    return analyzerMessage;
}

//==============================================================================
// What the analysis thread works with; shared with it, so that it may outlive its AnalyzerThread.
struct VantrelTemplateLearnController::AnalyzerThread::Job
{
    Job (VantrelTemplateLearnController& owner, std::unique_ptr<juce::AudioFormatReader> r, std::int64_t frames, bool cut)
        : controller (&owner), reader (std::move (r)), length (frames), cutShort (cut)
    {
    }

    void run();
    void analyse();

    // Followed only while held, and cut when the AnalyzerThread goes.
    WorkerThread::Link<VantrelTemplateLearnController> controller;
    std::unique_ptr<juce::AudioFormatReader> reader;
    const std::int64_t length;
    const bool cutShort;
    juce::AudioBuffer<float> block;
    std::unique_ptr<analysis::SpectrumAnalyzer> analyzer;
    std::vector<double> average, gated, upper;
    bool statisticsFit = false;

    std::atomic<bool> stopRequested { false };
    std::atomic<std::int32_t> progress { 0 };
    std::function<void (std::int32_t)> blockPublished;
    std::atomic<std::int64_t> framesAnalysed { 0 };
    std::atomic<bool> endedEarly { false };
    std::atomic<bool> ranShortOfMemory { false };
};

VantrelTemplateLearnController::AnalyzerThread::AnalyzerThread (VantrelTemplateLearnController& owner,
                                                                 std::unique_ptr<juce::AudioFormatReader> fileReader,
                                                                 std::int64_t framesPresent, bool fileCutShort)
    : job (std::make_shared<Job> (owner, std::move (fileReader), framesPresent, fileCutShort)), progress (job->progress),
      blockPublished (job->blockPublished), framesAnalysed (job->framesAnalysed), endedEarly (job->endedEarly),
      ranShortOfMemory (job->ranShortOfMemory)
{
}

VantrelTemplateLearnController::AnalyzerThread::~AnalyzerThread()
{
    if (! stopped)
        stop (kStopTimeoutMilliseconds);
}

juce::String VantrelTemplateLearnController::AnalyzerThread::prepare()
{
    auto& j = *job;
    j.block.setSize (2, kAnalysisBlockFrames);
    j.analyzer = std::make_unique<analysis::SpectrumAnalyzer>();
    j.analyzer->initAsEngineAnalyzer();
    if (! j.analyzer->setSampleRate (j.reader->sampleRate))
        return "the file cannot be analysed: " + juce::String (j.analyzer->lastError());
    j.analyzer->rawOutput = true;
    j.analyzer->peakFall = false;
    // The statistics getters write statisticsBandCount() values: room for the largest grid.
    j.statisticsFit = j.analyzer->statisticsBandCount() <= analysis::kDisplayBandCount;
    j.average.assign (analysis::kDisplayBandCount, kNoDataDb);
    j.gated = j.average;
    j.upper = j.average;
    return {};
}

juce::Result VantrelTemplateLearnController::AnalyzerThread::start()
{
    return thread.start ([shared = job] (WorkerThread::Control&) { shared->run(); });
}

void VantrelTemplateLearnController::AnalyzerThread::run()
{
    job->run();
}

void VantrelTemplateLearnController::AnalyzerThread::signalThreadShouldExit() noexcept
{
    job->stopRequested = true;
    thread.signalExit();
}

bool VantrelTemplateLearnController::AnalyzerThread::threadShouldExit() const noexcept
{
    return job->stopRequested.load();
}

bool VantrelTemplateLearnController::AnalyzerThread::stop (int timeoutMs)
{
    stopped = true;
    signalThreadShouldExit();
    const bool ended = thread.stop (timeoutMs);
    // Waits only while the run publishes a block (never while it reads).
    job->controller.cut();
    return ended;
}

void VantrelTemplateLearnController::AnalyzerThread::Job::run()
{
    try
    {
        if (analyzer != nullptr) // prepared
            analyse();
    }
    catch (const std::bad_alloc&)
    {
        // A decoder's or the publishing's allocation: what was measured so far stays.
        ranShortOfMemory = true;
    }
    progress = 100;
}

void VantrelTemplateLearnController::AnalyzerThread::Job::analyse()
{
    std::int64_t pos = 0;
    while (pos < length && ! stopRequested.load())
    {
        const int n = (int) std::min<std::int64_t> (kAnalysisBlockFrames, length - pos);
        const bool read = reader->read (&block, 0, n, pos, true, true);
        // A decoder error: keep what was read before.
        if (! read)
        {
            endedEarly = true;
            break;
        }
        const float* left = block.getReadPointer (0);
        const float* right = block.getReadPointer (1);
        for (int j = 0; j < n; ++j)
        {
            analyzer->frameSeen |= analyzer->pushSamplePair (left[j], right[j]);
            analyzer->advanceHops (1); // hops are checked after every frame, not once per block
        }
        progress = (std::int32_t) (pos * 100 / length);

        if (statisticsFit)
        {
            analyzer->getAverageSpectrumDb (nullptr, average.data());
            analyzer->getPercentileSpectrumDb (gated.data(), false);
            analyzer->getPercentileSpectrumDb (upper.data(), true);
        }
        const bool published = controller.with ([this] (VantrelTemplateLearnController& c) {
            {
                const juce::ScopedLock lock (c.curveLock);
                for (int i = 0; i < kLearnPointCount; ++i)
                {
                    c.reference.average[(size_t) i] = average[(size_t) i];
                    c.reference.gatedMean[(size_t) i] = gated[(size_t) i];
                    c.reference.upperLevel[(size_t) i] = upper[(size_t) i];
                }
                c.referencePresent = true;
                c.referenceIsFlat = false;
                c.resultCache.clear();
            }
            if (blockPublished)
                blockPublished (progress.load());
        });
        // The owner has gone: nobody wants the rest.
        if (! published)
            return;
        pos += n;
        framesAnalysed = pos;
    }
    // A file cut short was analysed up to its end: what it holds, not what its header promised.
    if (cutShort && pos >= length)
        endedEarly = true;
}
} // namespace vantrel
