// Construction, learning of the live input and the signal watch of the learn controller.
#include "product/processor/TemplateLearnController.h"

#include "analysis/SpectralHelpers.h"
#include "framework/processor/VantrelAudioProcessor.h"
#include "product/processor/ProductDataIds.h"
#include "product/processor/ProductParameterTable.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
// Runs a learning pass from start to stop and serves its curves and live levels. startLearning
// notes the analyser's shortage count, sizes the buffers and sends the start command.
// updateSignalStatistics then compares successive gated-mean curves to raise the low-variance and
// no-audio flags. stopLearning takes the final statistics and fine spectrum, or reports why
// nothing was learned. Data arrives through the processor's cached values, fetched or requested by
// item id. The learned curves, the fine spectrum and the result cache share curveLock, so readers
// are handed copies.
constexpr double kDbPerNeper = 8.685889638065035;
// A power of 1.0e-10 is exactly -100 dB (10 * log10), so this floor and kBinFloorDb meet without a
// step. Change one and the other has to follow.
constexpr double kBinPowerFloor = 1.0e-10;
constexpr double kBinFloorDb = -100.0;
// Measured on a natural-log frequency axis: e^0.231 is a frequency ratio of about 1.26.
constexpr double kThirdOctaveWidth = 0.23104906018664842; // ln 2 / 3
// With these two values of the channels parameter, fineSpectrumPowers expects two spectra back to
// back, unless the main bus is mono.
constexpr int kChannelModeStereo = 1;
constexpr int kChannelModeDualMono = 6;
} // namespace

// The hooks may be empty: stopLearning tests analyserMissing and report before calling them, and
// the instance lookup tests the probe.
VantrelTemplateLearnController::VantrelTemplateLearnController (VantrelAudioProcessor* owner, LearnAudioProbe probe,
                                                                MemoryHooks memoryHooks)
    : LearnController (owner), learnAudioSeen (std::move (probe)), memory (std::move (memoryHooks))
{
    formatManager.registerBasicFormats();
}

VantrelTemplateLearnController::~VantrelTemplateLearnController()
{
    // The learn thread reads the members below: it goes first.
    stopLearnThread();
    analyzer.reset();
    const juce::ScopedLock lock (curveLock);
    resultCache.clear();
}

// Reads only what is already cached. A value that is no array gives false and leaves out
// untouched; an empty array gives true with an empty out, so callers check the size themselves.
bool VantrelTemplateLearnController::cachedArray (int item, std::vector<double>& out) const
{
    if (processor == nullptr)
        return false;
    const auto value = processor->getCachedValue (item);
    const auto* values = value.getArray();
    if (values == nullptr)
        return false;
    out.resize ((size_t) values->size());
    for (int i = 0; i < values->size(); ++i)
        out[(size_t) i] = (double) values->getReference (i);
    return true;
}

// The order of the && chain matters: the cache is read only after the fetch has succeeded, so a
// failed fetch never passes off an older cached array as new.
bool VantrelTemplateLearnController::fetchArray (int item, std::vector<double>& out)
{
    return processor != nullptr && processor->fetchRemoteValue (item) && cachedArray (item, out);
}

// Takes the processor's grid whole or not at all: one missing, non-finite or non-positive
// frequency among the first kLearnPointCount keeps the built-in grid. Further values are ignored.
LearnCurve VantrelTemplateLearnController::gridFrequencies()
{
    LearnCurve grid = learnFrequencyGrid();
    std::vector<double> values;
    if (fetchArray (ProductDataId::LearnFrequencies, values) && (int) values.size() >= kLearnPointCount
        && std::all_of (values.begin(), values.begin() + kLearnPointCount, [] (double f) { return std::isfinite (f) && f > 0.0; }))
        std::copy (values.begin(), values.begin() + kLearnPointCount, grid.begin());
    return grid;
}

void VantrelTemplateLearnController::prepareLearning()
{
    if (processor == nullptr)
        return;
    double grid[kLearnPointCount];
    // The array starts uninitialised, so a failed read must fill every point from the built-in
    // grid before it is sent.
    if (! getCurveFrequencies (grid))
        std::copy (learnFrequencyGrid().begin(), learnFrequencyGrid().end(), grid);
    processor->sendArray (ProductCommandId::LearnGridFrequencies, grid, kLearnPointCount);
    processor->sendData (ProductCommandId::RefreshEqCurveLearn, {});
}

void VantrelTemplateLearnController::startLearning()
{
    if (processor == nullptr)
        return;
    // Taken before the commands below, so that a shortage counted while they run already shows as
    // a difference in stopLearning.
    analyserShortagesAtStart = analyserShortages();
    processor->sendData (ProductCommandId::ResetAnalyzer, {});
    std::vector<double> shortTerm;
    if (fetchArray (ProductDataId::GatedMeanLevelDb, shortTerm))
    {
        const juce::ScopedLock lock (curveLock);
        // Gives the first updateSignalStatistics call a present-day curve to compare with, instead
        // of one left from an earlier learning. A shorter array leaves the remaining points as
        // they were.
        std::copy_n (shortTerm.begin(), std::min<size_t> (shortTerm.size(), kLearnPointCount), learned.gatedMean.begin());
    }
    try
    {
        // A trial run of the spectrum path, made now so that the buffers have their room before
        // the result has to be taken.
        sizeFineSpectrumBuffers();
    }
    catch (const std::bad_alloc&)
    {
        // Stopping tries again, and says so if memory is still short then.
    }
    processor->sendData (ProductCommandId::Learning, true);
    learning = true;
    learnedPresent = false;
    learningFailure = nullptr;
    inputTooLow = false;
    lowVarianceCount = 0;
    noAudioCount = 0;
    lowVariance = false;
    noAudio = false;
}

void VantrelTemplateLearnController::stopLearning()
{
    // Learning that ran without its analyser, or whose result finds no room, learned nothing: it is
    // not reported as learned (its curves would read as silence).
    const bool analyserMissing = (memory.analyserMissing && memory.analyserMissing())
                                 || analyserShortages() != analyserShortagesAtStart;
    bool taken = false;
    try
    {
        if (! analyserMissing)
        {
            // Throws, if at all, before it changes a curve, so a caught bad_alloc leaves the
            // learned set whole and taken false.
            takeLearnedData();
            taken = true;
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    try
    {
        // Sent whether or not the data was taken, and only after the attempt to read it. It has
        // its own try so that a failure here does not discard a result already taken.
        if (processor != nullptr)
            processor->sendData (ProductCommandId::Learning, false);
    }
    catch (const std::bad_alloc&)
    {
        // The statistics run on until the next start or preparation: harmless, and nothing to say.
    }
    learning = false;
    if (! taken)
    {
        {
            const juce::ScopedLock lock (curveLock);
            fineSpectrum.clear();
        }
        learningFailure = analyserMissing ? kNoAnalyserText : kShortOfMemoryToLearnText;
        if (memory.report)
            memory.report (learningFailure, FailedOperation::learning);
        return;
    }
    const auto gated = learnedGatedMeanCopy();
    // One grid point at or above kQuietLevelDb is enough for the input to count as loud enough.
    inputTooLow = *std::max_element (gated.begin(), gated.end()) < kQuietLevelDb;
    learnedPresent = true;
    const juce::ScopedLock lock (curveLock);
    // Results cached so far belong to the curves just replaced.
    resultCache.clear();
}

void VantrelTemplateLearnController::takeLearnedData()
{
    std::vector<double> v;
    const bool statistics = fetchArray (ProductDataId::LearnStatistics, v);
    const bool fine = smoothedFinePowers();
    // Converts power to dB: half of 8.686 * ln(p) equals 10 * log10(p), so 0.01 becomes -20 dB.
    // The separate isfinite test is needed because NaN passes the floor comparison; NaN and
    // infinity both end at -100 dB.
    if (fine)
        for (auto& p : fineScratch)
            p = p < kBinPowerFloor || ! std::isfinite (p) ? kBinFloorDb : 0.5 * kDbPerNeper * std::log (p);

    // Nothing below allocates: the curves change together or not at all.
    const juce::ScopedLock lock (curveLock);
    if (statistics)
    {
        // Values come in threes per point: average, gated mean, upper level. 147 values fill all
        // 49 points; 100 values fill 33, and the other 16 keep their previous levels.
        const int points = std::min (kLearnPointCount, (int) v.size() / 3);
        for (int i = 0; i < points; ++i)
        {
            learned.average[(size_t) i] = v[(size_t) (3 * i)];
            learned.gatedMean[(size_t) i] = v[(size_t) (3 * i + 1)];
            learned.upperLevel[(size_t) i] = v[(size_t) (3 * i + 2)];
        }
    }
    if (fine)
        std::swap (fineSpectrum, fineScratch); // the old one's room serves the next learning
    else
        fineSpectrum.clear();
}

// smoothedFinePowers grows the scratch buffers; fineSpectrum then gets the same room, because
// takeLearnedData swaps the two and either may be the scratch of the next learning.
void VantrelTemplateLearnController::sizeFineSpectrumBuffers()
{
    if (! smoothedFinePowers())
        return;
    const juce::ScopedLock lock (curveLock);
    fineSpectrum.reserve (fineScratch.size());
}

// Leaves smoothed linear powers in fineScratch, not dB; takeLearnedData converts them afterwards.
// The processor needs no null check past the fetch, since fetchArray fails without one.
bool VantrelTemplateLearnController::smoothedFinePowers()
{
    const int n = fetchArray (ProductDataId::LearnSpectrum, learnSpectrumScratch) ? fineSpectrumPowers() : 0;
    if (n == 0)
        return false;
    analysis::smoothSpectrumAcrossFrequency (fineScratch.data(), (int) fineScratch.size(), n, fineSmoothing,
                                             kThirdOctaveWidth, processor->getCurrentSampleRate());
    return true;
}

// Turns the packed transform in learnSpectrumScratch into n / 2 + 1 bin powers in fineScratch and
// returns n, the transform length of one channel, or 0 if there is too little data. Expects a
// non-null processor, which smoothedFinePowers has established through its fetch.
int VantrelTemplateLearnController::fineSpectrumPowers()
{
    const auto& a = learnSpectrumScratch;
    if (a.empty())
        return 0;
    bool mono = false;
    if (processor->fetchRemoteValue (ProductDataId::MainBusMono))
        mono = (bool) processor->getCachedValue (ProductDataId::MainBusMono);
    const auto mode = juce::roundToInt (processor->getStateManager().getParameter (ProductParams::channels).getValue());
    const bool twoChannels = (mode == kChannelModeStereo || mode == kChannelModeDualMono) && ! mono;
    // Two channels lie one after the other: 16 values mean n = 8 for each, with the second
    // starting at index 8.
    const int n = twoChannels ? (int) a.size() / 2 : (int) a.size();
    if (n < 4)
        return 0;
    const int bins = n / 2 + 1;

    // Powers in single precision, as the analyser's frames are.
    const auto powers = [&a, n] (int offset, int k) -> float {
        const auto at = [&a, offset] (int i) { return (float) a[(size_t) (offset + i)]; };
        // The first two slots hold the purely real end bins, and the rest are real and imaginary
        // pairs. With n = 8, bin 0 uses index 0, bin 4 uses index 1, and bin 3 uses indices 6 and
        // 7.
        if (k == 0)
            return at (0) * at (0);
        if (k == n / 2)
            return at (1) * at (1);
        return at (2 * k) * at (2 * k) + at (2 * k + 1) * at (2 * k + 1);
    };
    fineScratch.resize ((size_t) bins);
    // Averages powers, not levels: two equal channels read the same as one, and a silent second
    // channel lowers the result by about 3 dB.
    for (int k = 0; k < bins; ++k)
        fineScratch[(size_t) k] = twoChannels ? (double) ((powers (0, k) + powers (n, k)) * 0.5f) : (double) powers (0, k);
    return n;
}

LearnCurve VantrelTemplateLearnController::learnedGatedMeanCopy() const
{
    const juce::ScopedLock lock (curveLock);
    return learned.gatedMean;
}

// Works on the curve that earlier requests brought into the cache, then requests the next one at
// the end. Without regular calls neither the flags nor the cached displays move on.
void VantrelTemplateLearnController::updateSignalStatistics (int operation)
{
    if (processor == nullptr)
        return;
    std::vector<double> fresh;
    if (learning && ! learnedPresent && processor->isValid (ProductDataId::GatedMeanLevelDb)
        && cachedArray (ProductDataId::GatedMeanLevelDb, fresh) && (int) fresh.size() >= kLearnPointCount)
    {
        double maxLevel = kNoDataDb, maxChange = 0.0;
        {
            const juce::ScopedLock lock (curveLock);
            for (int i = 0; i < kLearnPointCount; ++i)
            {
                const double previous = learned.gatedMean[(size_t) i];
                // Judges the stored curve before the fresh one overwrites it two lines on; the
                // change is the largest at any single point.
                maxLevel = std::max (maxLevel, previous);
                maxChange = std::max (maxChange, std::abs (fresh[(size_t) i] - previous));
                learned.gatedMean[(size_t) i] = fresh[(size_t) i];
            }
        }
        // The level test looks at the previous curve: the flags follow what was already seen.
        if (maxLevel > kQuietLevelDb && maxChange < kSteadyChangeDb)
        {
            // The count is tested before it is raised: with a limit of 10, the flag would come on
            // the 11th steady update. A quiet or changing update starts the count again.
            if (lowVarianceCount++ >= kLowVarianceUpdates)
                lowVariance = true;
        }
        else if (maxLevel <= kQuietLevelDb)
        {
            lowVarianceCount = 0;
            if (noAudioCount++ >= kNoAudioUpdates)
            {
                noAudio = true;
                noAudioCount = 0;
            }
        }
        else
        {
            // Audible and changing input is the one case here that withdraws both warnings.
            lowVarianceCount = 0;
            noAudioCount = 0;
            lowVariance = false;
            noAudio = false;
        }
    }
    processor->requestValue (ProductDataId::SpectrumDb);
    processor->requestValue (ProductDataId::GatedMeanLevelDb);
    // The unsigned cast admits operations 0 and 1 only; a negative one becomes a huge number and
    // is left out.
    if ((unsigned) operation <= 1u)
        processor->requestValue (ProductDataId::EqCurveLearn);
}

// Serves what updateSignalStatistics requested and fetches nothing itself, so it gives false until
// a valid spectrum is there. The caller provides room for kMaxSpectrumSize values.
bool VantrelTemplateLearnController::getSpectrumDb (double* out)
{
    return processor != nullptr && processor->isValid (ProductDataId::SpectrumDb)
           && processor->readCachedArray (ProductDataId::SpectrumDb, out, kMaxSpectrumSize);
}

bool VantrelTemplateLearnController::getSpectrumFrequencies (double* out)
{
    return processor != nullptr && processor->fetchRemoteValue (ProductDataId::SpectrumFrequencies)
           && processor->readCachedArray (ProductDataId::SpectrumFrequencies, out, kMaxSpectrumSize);
}

bool VantrelTemplateLearnController::getShortTermCurve (double* out)
{
    return processor != nullptr && processor->isValid (ProductDataId::GatedMeanLevelDb)
           && processor->readCachedArray (ProductDataId::GatedMeanLevelDb, out, kLearnPointCount);
}

bool VantrelTemplateLearnController::getCurveFrequencies (double* out)
{
    return processor != nullptr && processor->fetchRemoteValue (ProductDataId::LearnFrequencies)
           && processor->readCachedArray (ProductDataId::LearnFrequencies, out, kLearnPointCount);
}

// Gives the controller's own stored copy, so unlike getShortTermCurve it needs neither a processor
// nor a valid cached value.
void VantrelTemplateLearnController::getLastShortTermCurve (double* out)
{
    const auto curve = learnedGatedMeanCopy();
    std::copy (curve.begin(), curve.end(), out);
}

// Narrows the input's range by the reference's: 40 to 16000 Hz against 60 to 12000 Hz gives 60 to
// 12000 Hz. Without a reference the input's own corners stand.
void VantrelTemplateLearnController::getContentFrequencyRange (double& low, double& high)
{
    const auto grid = gridFrequencies();
    const auto pairsOf = [&grid] (const LearnCurve& levels) {
        Curve c ((size_t) kLearnPointCount);
        for (int i = 0; i < kLearnPointCount; ++i)
            c[(size_t) i] = { grid[(size_t) i], levels[(size_t) i] };
        return c;
    };
    const auto own = findFilterCorners (pairsOf (learnedGatedMeanCopy()), false);
    low = own.hpFreq;
    high = own.lpFreq;
    if (referencePresent)
    {
        const auto ref = findFilterCorners (pairsOf (getReferenceTriple().gatedMean), false);
        low = std::max (low, ref.hpFreq);
        high = std::min (high, ref.lpFreq);
    }
}

bool VantrelTemplateLearnController::getCurve (int operation, double* out)
{
    if (! isCurveAvailable (operation) || processor == nullptr || ! processor->isValid (ProductDataId::EqCurveLearn))
        return false;
    std::vector<double> response;
    if (! cachedArray (ProductDataId::EqCurveLearn, response))
        return false;
    // Bounded by both lengths: a response of another size never writes past the caller's 49 values.
    const auto gated = learnedGatedMeanCopy();
    const int n = std::min ((int) response.size(), kLearnPointCount);
    // Adds the response to the learned level in dB: -30 with a response of +2.5 gives -27.5.
    // Points beyond a shorter response stay as the caller left them.
    for (int i = 0; i < n; ++i)
        out[i] = response[(size_t) i] + gated[(size_t) i];
    return true;
}

CurveTriple VantrelTemplateLearnController::getLearnedCurves() const
{
    const juce::ScopedLock lock (curveLock);
    return learned;
}

juce::String VantrelTemplateLearnController::describeLength (std::int64_t samples, double rate)
{
    // 4800 samples at 48000 Hz read as 100 ms; a rate of zero or below gives 0 ms instead of a
    // division by zero.
    const double ms = rate > 0.0 ? 1000.0 * (double) samples / rate : 0.0;
    return juce::String (samples) + " samples (" + juce::String (juce::roundToInt (ms)) + " ms)";
}

juce::String VantrelTemplateLearnController::describeFirstFrameLength (double rate)
{
    return describeLength (analysis::samplesBeforeFirstStatisticsFrame (rate), rate) + " at " + juce::String (rate) + " Hz";
}

std::vector<double> VantrelTemplateLearnController::getFineSpectrum() const
{
    const juce::ScopedLock lock (curveLock);
    return fineSpectrum;
}
} // namespace vantrel
