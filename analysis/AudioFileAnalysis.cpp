// Reference curves from an audio file, analysed on a thread of its own.
#include "analysis/TemplateLearnController.h"

#include <cmath>

namespace vantrel
{
namespace
{
// Headers that claim more than this are not audio we can analyse (and would overflow the progress).
constexpr int kMaximumChannels = 256;
// The limit scales with the file's own rate: at 48000 Hz it allows 8294400000 samples, which times
// 100 still fits the 64-bit progress arithmetic in run().
constexpr double kMaximumSeconds = 48.0 * 3600.0;

// Passes reads through and remembers a read that came back short: for uncompressed formats that
// means the file ends before its header says (the reader pads the rest with silence).
class ShortReadWatch final : public juce::InputStream
{
public:
    // The flag is shared because the reader owns this stream, while the analysis thread needs to
    // look at the flag on its own.
    ShortReadWatch (std::unique_ptr<juce::InputStream> s, std::shared_ptr<std::atomic<bool>> flag)
        : source (std::move (s)), shortRead (std::move (flag)) {}
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    // A negative result counts as short too. The flag is only set here, so whoever wants a fresh
    // verdict has to clear it from outside.
    int read (void* dest, int bytes) override
    {
        const int got = source->read (dest, bytes);
        if (got < bytes)
            shortRead->store (true);
        return got;
    }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

private:
    std::unique_ptr<juce::InputStream> source;
    std::shared_ptr<std::atomic<bool>> shortRead;
};

// Returns an empty string when the header is acceptable. The rate is tested first because the
// length limit and the frame length are both computed from it and need a finite, positive value.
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

// Tries the known formats in order and starts a thread for the first one that yields a plausible
// reader, so true means started, not finished. When several formats fail, the last refusal is the
// one reported. A failed call clears the message but leaves an earlier analysis in place, as the
// old thread is replaced only once a new reader has passed.
bool VantrelTemplateLearnController::analyzeAudioFile (const juce::File& file)
{
    analyzerMessage = {};
    juce::String refusal;
    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
    {
        auto* format = formatManager.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        // Each attempt opens its own stream, because the one before was handed to a reader or
        // destroyed with the failed attempt.
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
        {
            refusal = "cannot open " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
            continue;
        }
        auto shortRead = std::make_shared<std::atomic<bool>> (false);
        // A raw pointer because createReaderFor takes ownership; the true argument makes it delete
        // the stream when no reader can be made.
        auto* watched = new ShortReadWatch (std::move (stream), shortRead);
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (watched, true));
        if (reader == nullptr)
        {
            refusal = file.getFileName() + " is not a readable " + format->getFormatName();
            continue;
        }
        if (const auto impossible = describeImpossibleHeader (*reader); impossible.isNotEmpty())
        {
            refusal = file.getFileName() + ": " + impossible;
            continue;
        }
        // Only for these formats does run() treat a short read as a cut file; a decoder may ask
        // for more bytes than remain at the end of a complete file.
        const bool uncompressed = format->getFormatName().containsIgnoreCase ("wav")
                                  || format->getFormatName().containsIgnoreCase ("aiff");
        shortRead->store (false); // the header was read: only the audio counts from here
        // The old analysis stops before its object goes.
        analyzer.reset();
        {
            // Taken only after the reset above: the old thread locks curveLock for each block, so
            // waiting for it while holding the lock could block both. The snapshot has to precede
            // startThread(), since the new thread overwrites the reference from its first block
            // on.
            const juce::ScopedLock lock (curveLock);
            beforeAnalysis = { reference, referencePresent.load(), referenceIsFlat.load(), reader->sampleRate, false };
        }
        analyzer = std::make_unique<AnalyzerThread> (*this, std::move (reader), uncompressed, shortRead);
        analyzer->startThread();
        return true;
    }
    analyzerMessage = refusal.isNotEmpty() ? refusal : "no audio format reads " + file.getFileName();
    return false;
}

// Only asks the thread to stop and does not wait. The loop looks at the request once per block,
// and the object stays so that finishAnalyzer() can still judge what was read.
void VantrelTemplateLearnController::stopAnalyzer()
{
    if (analyzer != nullptr)
        analyzer->signalThreadShouldExit();
}

// Gives -1 when there is no analysis, otherwise 0 to 100. A value of 100 says that the thread's
// loop has ended, which includes a stopped or broken-off run.
int VantrelTemplateLearnController::getAnalyzerProgress()
{
    return analyzer != nullptr ? analyzer->progress.load() : -1;
}

bool VantrelTemplateLearnController::isAnalyzerFinished()
{
    return analyzer != nullptr && ! analyzer->isThreadRunning();
}

// Meant to be polled: it returns false while the thread runs or when there is none. The first call
// after the end judges the result and may restore the old reference; the judged flag keeps later
// calls from doing so again.
bool VantrelTemplateLearnController::finishAnalyzer (bool release)
{
    const bool finished = isAnalyzerFinished();
    if (finished && ! beforeAnalysis.judged)
    {
        beforeAnalysis.judged = true;
        const auto read = analyzer->framesAnalysed.load();
        const double rate = beforeAnalysis.fileRate;
        const auto duration = [rate] (std::int64_t samples) { return describeLength (samples, rate); };
        const auto neededText = describeFirstFrameLength (rate);
        const juce::ScopedLock lock (curveLock);
        // The causes below are tested from the most specific on. A file cut short may also have
        // too few samples for a first frame, so endedEarly comes before the length test, and
        // silence is what remains.
        if (! reference.holdsMeasuredFrame())
        {
            // Nothing was measured: the reference the user had stays.
            reference = beforeAnalysis.curves;
            referencePresent = beforeAnalysis.present;
            referenceIsFlat = beforeAnalysis.flat;
            changed = true;
            // Results cached while the measured curves were in place do not belong to the restored
            // reference.
            resultCache.clear();
            if (analyzer->endedEarly)
                analyzerMessage = "the file ended early, after " + duration (read)
                                  + ", before one complete analysis frame (" + neededText + "): it gives no reference";
            else if (read < analysis::samplesBeforeFirstStatisticsFrame (rate))
                analyzerMessage = "the file is too short to analyse: it lasts " + duration (read) + " and needs at least "
                                  + neededText + " for one analysis frame";
            else
                analyzerMessage = "the file is silent (no analysis frame holds a level above -60 dB): it gives no reference";
        }
        else if (analyzer->endedEarly)
            analyzerMessage = "the file ended early: the reference holds the first " + duration (read) + " that could be read";
    }
    // Comes last because the messages above read the analyzer's counters.
    if (finished && release)
        analyzer.reset();
    return finished;
}

juce::String VantrelTemplateLearnController::getAnalyzerMessage() const
{
    return analyzerMessage;
}

//==============================================================================
VantrelTemplateLearnController::AnalyzerThread::AnalyzerThread (VantrelTemplateLearnController& owner,
                                                                 std::unique_ptr<juce::AudioFormatReader> fileReader,
                                                                 bool isUncompressed,
                                                                 std::shared_ptr<std::atomic<bool>> streamEndedEarly)
    : juce::Thread ("analyzer"), controller (owner), reader (std::move (fileReader)), uncompressed (isUncompressed),
      streamShort (std::move (streamEndedEarly))
{
}

// Stops the thread before the reader and the other members it uses are destroyed.
VantrelTemplateLearnController::AnalyzerThread::~AnalyzerThread()
{
    LearnController::stopWorkerThread (*this, kStopTimeoutMilliseconds);
}

// Reads the file block by block, feeds each sample pair to a local analyser and publishes the
// statistics so far after each block, so the reference grows while the file is being read.
void VantrelTemplateLearnController::AnalyzerThread::run()
{
    juce::AudioBuffer<float> block (2, kAnalysisBlockFrames);
    analysis::SpectrumAnalyzer analyzer;
    analyzer.initAsEngineAnalyzer();
    analyzer.setSampleRate (reader->sampleRate);
    analyzer.rawOutput = true;
    analyzer.peakFall = false;

    const std::int64_t length = reader->lengthInSamples;
    // The statistics getters write statisticsBandCount() values: room for the largest grid.
    const bool statisticsFit = analyzer.statisticsBandCount() <= analysis::kDisplayBandCount;
    // These values are published even when the statistics do not fit and are never fetched, so
    // they start out as no data.
    std::vector<double> average (analysis::kDisplayBandCount, kNoDataDb), gated (average), upper (average);
    std::int64_t pos = 0;
    while (pos < length && ! threadShouldExit())
    {
        const int n = (int) std::min<std::int64_t> (kAnalysisBlockFrames, length - pos);
        // With both channel flags set, a mono file fills both sides of the buffer, and channels
        // beyond the second are not used.
        const bool read = reader->read (&block, 0, n, pos, true, true);
        // A decoder error, or an uncompressed file cut short: keep what was read before.
        if (! read || (uncompressed && streamShort->load()))
        {
            // Leaves before pos advances, so the whole failing block is neither analysed nor
            // counted in framesAnalysed, even if its first part was readable.
            endedEarly = true;
            break;
        }
        const float* left = block.getReadPointer (0);
        const float* right = block.getReadPointer (1);
        for (int j = 0; j < n; ++j)
        {
            analyzer.frameSeen |= analyzer.pushSamplePair (left[j], right[j]);
            analyzer.advanceHops (1); // hops are checked after every frame, not once per block
        }
        // Taken from the start of the block, so it stays below 100 inside the loop: at pos 500 of
        // 1000 it gives 50. The loop condition rules out a zero length.
        progress = (std::int32_t) (pos * 100 / length);

        // The statistics are computed into local vectors first, so the lock below is held only for
        // the copy.
        if (statisticsFit)
        {
            analyzer.getAverageSpectrumDb (nullptr, average.data());
            analyzer.getPercentileSpectrumDb (gated.data(), false);
            analyzer.getPercentileSpectrumDb (upper.data(), true);
        }
        {
            // Curves, flags and cache change under one lock, so a reader holding it never sees a
            // half-written reference.
            const juce::ScopedLock lock (controller.curveLock);
            for (int i = 0; i < kLearnPointCount; ++i)
            {
                controller.reference.average[(size_t) i] = average[(size_t) i];
                controller.reference.gatedMean[(size_t) i] = gated[(size_t) i];
                controller.reference.upperLevel[(size_t) i] = upper[(size_t) i];
            }
            controller.referencePresent = true;
            controller.referenceIsFlat = false;
            controller.resultCache.clear();
        }
        // Called on this thread after curveLock has been released, so the callback may take that
        // lock itself.
        if (blockPublished)
            blockPublished (progress.load());
        pos += n;
        framesAnalysed = pos;
    }
    progress = 100;
}
} // namespace vantrel
