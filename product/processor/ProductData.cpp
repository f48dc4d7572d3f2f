// The data items and commands of the product processor.
#include "product/processor/ProductData.h"

#include "dsp/design/BandResponse.h"
#include "dsp/design/DisplayCurves.h"
#include "dsp/design/Envelope.h"
#include "dsp/design/EqResponse.h"
#include "dsp/base/SectionResponse.h"
#include "framework/processor/VarArrays.h"
#include "product/processor/ProductAnalysis.h"

#include <algorithm>
#include <type_traits>
#include <cmath>

namespace vantrel
{
namespace
{
using namespace ProductDataId;
using namespace ProductCommandId;
// As a power this floor is 10 * log10(1e-10) = -100 dB, which is why it pairs with kPowerFloorDb.
// The same number as a magnitude would be -200 dB, so the two floors are not interchangeable
// although they look equal.
constexpr double kPowerFloor = 1.0e-10;
constexpr double kMagnitudeFloor = 1.0e-10;
constexpr double kPowerFloorDb = -100.0;
// 2^-15: the learn accumulator's scale back to the analyser's frame level.
constexpr double kLearnScale = 1.0 / 32768.0;

double magnitudeDb (double x) noexcept
{
    // The finite check catches NaN, which passes the floor comparison as false, and infinity.
    // Either one reads as silence instead of reaching the display.
    return x < kMagnitudeFloor || ! std::isfinite (x) ? dsp::kSilenceDb : dsp::kDbPerNeper * std::log (x);
}

double powerDb (double p) noexcept
{
    // Half the decibel factor because p is a square: a power of 0.01 gives -20 dB, where a
    // magnitude of 0.01 gives -40 dB. At the floor the formula itself arrives at -100 dB, so the
    // curve has no step there.
    return p < kPowerFloor || ! std::isfinite (p) ? kPowerFloorDb : 0.5 * dsp::kDbPerNeper * std::log (p);
}

// A learned bin from its power sum: its root-mean-square magnitude, served in the real slot (0 in
// the imaginary one), so that the squares of the pair are the mean power.
double binMagnitude (float sum, double meanScale) noexcept
{
    // With 4 frames and a sum of 4 * 2^30 the mean power is 2^30, its root 32768, and the scale
    // brings that to 1.0. Zero stands first in std::max so that a NaN product yields 0 as well as
    // a negative one.
    return std::sqrt (std::max (0.0, (double) sum * meanScale)) * kLearnScale;
}

// The same for every bin, in a new array (a peer's request only).
juce::var learnSpectrumOf (const float* sums, size_t n, std::int32_t frames)
{
    // With no learned frames the scale is 0, so every bin comes out as 0 rather than as a division
    // by zero.
    const double meanScale = frames > 0 ? 1.0 / frames : 0.0;
    auto a = varArrayWithRoom ((int) n);
    for (size_t i = 0; i < n; ++i)
        a.add (binMagnitude (sums[i], meanScale));
    return juce::var (std::move (a));
}

// A served array filled from values[0..n); the rest of its length zero.
juce::var serve (ProductHookContext& c, std::int32_t id, int length, const double* values, int n)
{
    // The array comes from the storage kept for this id, so id must be a valid index;
    // getProductData checks the range before anything gets here.
    auto v = c.state.servedArrays[(size_t) id].next (length);
    if (auto* a = v.getArray())
    {
        // Bounded by the array's real size and not by length, so a shorter array than asked for is
        // filled only as far as it goes.
        const int count = std::min (n, a->size());
        // Every slot is written, also those past count, so that values from an earlier serve
        // cannot show through when fewer are available now.
        for (int i = 0; i < a->size(); ++i)
            a->getReference (i) = i < count ? values[i] : 0.0;
    }
    return v;
}

// True when the wide band or at least one band has dynamics. It decides whether the dynamic curves
// and the meters are served at all; without dynamics they return an empty var.
template <typename T>
bool dynamicsInUse (const dsp::CoreT<T>& core) noexcept
{
    if (core.bank.wideDynamics != 0)
        return true;
    for (const auto m : core.bank.bandMode)
        if (dsp::hasDynamicGain (m))
            return true;
    return false;
}

// Everything below works on the active engine, templated on its lane type.
template <typename T>
struct ActiveEngineData
{
    // Both members are references, so an object of this type is good only for the request it is
    // built for in getProductData, while the context and the engine stay put.
    ProductHookContext& c;
    dsp::EngineT<T>& e;

    // Serves three ids from one buffer: the band frequencies, the output spectrum, and the
    // spectrum with the selected bands' response added. The frequencies come from the shared grid
    // and so are available before the engine has analyser data; the other two are not.
    juce::var spectrum (std::int32_t id)
    {
        double values[kSpectrumValues] {};
        if (id == SpectrumFrequencies)
        {
            const auto& grid = analysis::displayBandGrid();
            const int bands = std::min (kSpectrumValues, grid.size());
            std::copy (grid.frequencies.begin(), grid.frequencies.begin() + bands, values);
            return serve (c, id, kSpectrumValues, values, bands);
        }
        if (e.analysis == nullptr)
            return {};
        const auto& a = e.analysis->analyzer;
        const int bands = std::min (kSpectrumValues, a.bandCount());
        // The band count and the power array are bounded separately, so the loop reads no further
        // than the shorter of them or the local buffer. Bands beyond that are served as 0.
        const int powers = std::min (bands, (int) a.outputPower.size());
        for (int i = 0; i < powers; ++i)
            values[i] = powerDb (a.outputPower[(size_t) i]);

        if (id == SoloSpectrumDb)
        {
            const auto& core = e.core;
            const bool anySelected = std::any_of (core.staticSet.bandSelected.begin(), core.staticSet.bandSelected.end(),
                                                  [] (bool s) { return s; });
            // Without a selected band, or with fewer analyser points than powers, the solo item is
            // the same as the plain spectrum.
            if (anySelected && (int) e.analyzerPoints.points.size() >= powers)
            {
                dsp::BandGains gains {};
                std::copy (core.bandGains.begin(), core.bandGains.end(), gains.begin());
                auto& R = c.state.responseScratch;
                dsp::computeBandsResponse (core.staticSet, e.analyzerPoints, gains, R, true);
                // Adding decibels multiplies the magnitudes: a band at -30 dB under a response of
                // 2.0 reads about -24 dB.
                for (int i = 0; i < powers && i < (int) R.size(); ++i)
                    values[i] += magnitudeDb (std::abs (R[(size_t) i]));
            }
        }
        return serve (c, id, kSpectrumValues, values, powers);
    }

    juce::var learnFrequencies()
    {
        double values[kLearnPoints] {};
        // Without analyser data: the grids every engine analyser has.
        const auto& fine = e.analysis != nullptr ? e.analysis->analyzer.bandGrid : analysis::displayBandGrid();
        const auto& coarseGrid = e.analysis != nullptr ? e.analysis->analyzer.coarseGrid : analysis::statisticsBandGrid();
        // The coarse grid is used only when it has bands and differs in size from the fine one;
        // otherwise the fine grid's frequencies are served.
        const bool coarse = coarseGrid.size() > 0 && coarseGrid.size() != fine.size();
        const auto& source = coarse ? coarseGrid.frequencies : fine.frequencies;
        const int n = std::min (kLearnPoints, (int) source.size());
        std::copy (source.begin(), source.begin() + n, values);
        return serve (c, LearnFrequencies, kLearnPoints, values, n);
    }

    // Statistics of the analyser; the analyser gives statisticsBandCount() values (49).
    void statistics (double* average, double* gated, double* upper)
    {
        // Returning early leaves the caller's buffers untouched, so callers fill them with silence
        // first and then need no separate case for missing data.
        if (e.analysis == nullptr)
            return;
        const auto& a = e.analysis->analyzer;
        // The analyser calls below take no buffer length. A count above kSpectrumValues would
        // write past the callers' arrays, so nothing is asked for then. Every non-null pointer
        // passed in must have room for kSpectrumValues doubles.
        if (std::max (0, a.statisticsBandCount()) > kSpectrumValues)
            return;
        if (average != nullptr)
            a.getAverageSpectrumDb (nullptr, average);
        if (gated != nullptr)
            a.getPercentileSpectrumDb (gated, false);
        if (upper != nullptr)
            a.getPercentileSpectrumDb (upper, true);
    }

    // Asks for just the one statistic that belongs to the id, by passing null for the other two.
    juce::var levels (std::int32_t id)
    {
        // Sized for what statistics may write, up to kSpectrumValues, and not for the kLearnPoints
        // values that are served from it.
        double values[kSpectrumValues];
        std::fill (std::begin (values), std::end (values), dsp::kSilenceDb);
        statistics (id == AverageLevelDb ? values : nullptr, id == GatedMeanLevelDb ? values : nullptr,
                    id == UpperLevelDb ? values : nullptr);
        return serve (c, id, kLearnPoints, values, kLearnPoints);
    }

    // All three statistics in one array, interleaved by point: point 2 has its average at index 6,
    // its gated mean at 7 and its upper level at 8. A reader has to step by three.
    juce::var learnStatistics()
    {
        double average[kSpectrumValues], gated[kSpectrumValues], upper[kSpectrumValues];
        std::fill (std::begin (average), std::end (average), dsp::kSilenceDb);
        std::fill (std::begin (gated), std::end (gated), dsp::kSilenceDb);
        std::fill (std::begin (upper), std::end (upper), dsp::kSilenceDb);
        statistics (average, gated, upper);
        double values[3 * kLearnPoints];
        for (int i = 0; i < kLearnPoints; ++i)
        {
            values[3 * i] = average[i];
            values[3 * i + 1] = gated[i];
            values[3 * i + 2] = upper[i];
        }
        return serve (c, LearnStatistics, 3 * kLearnPoints, values, 3 * kLearnPoints);
    }

    // Serves a response curve on one of the two grids, or an empty var when there is nothing new.
    // The static curve is computed once per refresh request; the dynamic one follows the envelopes
    // and is computed on each request while dynamics are in use.
    juce::var curve (std::int32_t id, std::int32_t grid, bool dynamic)
    {
        auto& g = e.curveGrids[(size_t) grid];
        // The exchange reads and clears the flag in one step, so a refresh raised during the
        // computation stays set for the next request. The dynamic case does not touch the flag,
        // and so cannot use up a refresh meant for the static curve.
        if (dynamic ? ! dynamicsInUse (e.core) : ! g.stale[0].exchange (false))
            return {};
        const int n = (int) g.frequencies.size();
        auto& out = c.state.curveScratch;
        if ((int) out.size() < n)
            out.resize ((size_t) n); // only when a grid grew since the last preparation
        dsp::computeResponseCurves (c.engine, grid, out.data(), dynamic, c.state.curveResponse, c.state.curveResponseScratch);
        return serve (c, id, n, out.data(), n);
    }

    // The held values of the detectors for the levels, or of the envelopes for the gain changes,
    // one per band with the wide band included.
    juce::var meters (std::int32_t id)
    {
        if (! dynamicsInUse (e.core))
            return {};
        const auto& source = id == BandLevelsDb ? e.core.bank.detectorMeters : e.core.bank.envelopeStates;
        double values[dsp::kBandsWithWide];
        for (size_t i = 0; i < source.size(); ++i)
            values[i] = source[i].held;
        return serve (c, id, dsp::kBandsWithWide, values, dsp::kBandsWithWide);
    }

    // The response that results when each dynamic band sits at its threshold value and the others
    // are left out. It shares grid 0 with the display curve but has its own flag, stale[1], so
    // serving one does not consume the other's refresh.
    juce::var thresholdCurve()
    {
        auto& g = e.curveGrids[0];
        if (! g.stale[1].exchange (false))
            return {};
        const double rate = (double) e.factor * e.sampleRate;
        const int n = (int) g.frequencies.size();
        // The points depend on the rate and on the frequency list, so a change of either rebuilds
        // them; with a factor of 2 at 48000 Hz the rate is 96000. The negated equality also
        // rebuilds when a rate is NaN.
        if (! (g.builtForRate == rate) || (int) g.points.points.size() != n)
        {
            g.builtForRate = rate;
            dsp::computeUnitCirclePoints (g.points, g.frequencies.data(), n, rate);
        }

        auto& core = e.core;
        auto& bank = core.bank;
        dsp::BandGains gains {};
        for (std::int32_t b = 0; b < dsp::kBandCount; ++b)
        {
            const bool dynamic = dsp::hasDynamicGain (bank.bandMode[(size_t) b]);
            // A band without dynamics gets the neutral factor 1.0 and is also switched off in
            // thirdSet just below. This writes into the engine's own set, so the audio thread must
            // not be running the engine meanwhile; computeCaptured does the same on a copy.
            gains[(size_t) b] = dynamic ? bank.thresholds[(size_t) b] : 1.0;
            // The detector copies count where the band has dynamics of its own.
            bank.thirdSet.active[(size_t) b] = dynamic;
        }
        // The wide band has no entry in the loop above, which stops at kBandCount, so its gain is
        // set on its own.
        gains[dsp::kWideBand] = bank.wideDynamics != 0 ? bank.thresholds[dsp::kWideBand] : 1.0;

        auto& R = c.state.responseScratch;
        dsp::computeBandsResponse (bank.thirdSet, g.points, gains, R, false);
        auto& out = c.state.curveScratch;
        if ((int) out.size() < n)
            out.resize ((size_t) n);
        for (int k = 0; k < n && k < (int) R.size(); ++k)
            out[(size_t) k] = magnitudeDb (std::abs (R[(size_t) k]));
        return serve (c, ThresholdCurve, n, out.data(), n);
    }

    // Asked here only by a peer's request (locally it is computed from a copy, see DisplayCapture).
    juce::var learnSpectrum()
    {
        if (e.analysis == nullptr)
            return {};
        const auto& sums = e.analysis->learnAccumulator;
        return learnSpectrumOf (sums.data(), sums.size(), e.learnFrameCount);
    }

    // Maps an id to its value for one engine. Ids that do not depend on the engine are answered in
    // getProductData before this is reached, and an unlisted id gives an empty var.
    juce::var get (std::int32_t id)
    {
        switch (id)
        {
            case DynamicsInUse: return dynamicsInUse (e.core);
            case LearningOn: return e.learning.load();
            case SpectrumFrequencies:
            case SpectrumDb:
            case SoloSpectrumDb: return spectrum (id);
            case LearnFrequencies: return learnFrequencies();
            case AverageLevelDb:
            case GatedMeanLevelDb:
            case UpperLevelDb: return levels (id);
            case LearnStatistics: return learnStatistics();
            case EqCurveDisplay: return curve (id, dsp::kEditorCurveGrid, false);
            case EqCurveLearn: return curve (id, dsp::kLearnCurveGrid, false);
            case DynamicCurveDisplay: return curve (id, dsp::kEditorCurveGrid, true);
            case DynamicCurveLearn: return curve (id, dsp::kLearnCurveGrid, true);
            case BandLevelsDb:
            case BandGainChangesDb: return meters (id);
            case ThresholdCurve: return thresholdCurve();
            case AutoGainDb:
            {
                const auto& core = e.core;
                // Auto gain counts only when it is switched on and neither delta nor solo is
                // active; in the other cases the factor is 1.0 and the item reads 0 dB. A factor
                // of 0.5 reads about -6 dB.
                const double factor = (core.delta || core.solo || ! core.autoGainOn) ? 1.0 : core.autoGainFactor;
                return magnitudeDb (factor);
            }
            case LoudnessRatioDb: return magnitudeDb (e.loudnessRatio);
            case LearnSpectrum: return learnSpectrum();
            default: return {};
        }
    }
};

// Replaces a grid's frequencies and computes its points at once, storing the rate they were made
// for so that a later request at the same rate can reuse them. The list may grow here, which
// allocates.
template <typename T>
void setGridFrequencies (dsp::EngineT<T>& e, std::int32_t grid, const juce::Array<juce::var>& values)
{
    auto& g = e.curveGrids[(size_t) grid];
    g.frequencies.clear();
    for (const auto& v : values)
        g.frequencies.push_back ((double) v);
    g.builtForRate = (double) e.factor * e.sampleRate;
    dsp::computeUnitCirclePoints (g.points, g.frequencies.data(), (std::int32_t) g.frequencies.size(), g.builtForRate);
}

// The callable is compiled for both engine types, so it has to be generic and return the same type
// for each.
template <typename F>
auto onActiveEngine (dsp::DspEngine& engine, F&& f)
{
    if (dsp::monoEngineActive (engine))
        return f (engine.mono);
    return f (engine.stereo);
}

// The longer of the two engines' lists, so that storage sized by it serves whichever engine turns
// out to be active.
int gridCapacity (const dsp::DspEngine& engine, std::int32_t grid) noexcept
{
    return (int) std::max (engine.mono.curveGrids[(size_t) grid].frequencies.size(),
                           engine.stereo.curveGrids[(size_t) grid].frequencies.size());
}

// Sizes the served arrays and the scratch buffers from the grids' current lengths. It therefore
// has to run after the frequencies are set, as in setProductData and prepareServedData.
void prepareGridStorage (ProductHookContext& c)
{
    const int display = gridCapacity (c.engine, dsp::kEditorCurveGrid);
    const int learn = gridCapacity (c.engine, dsp::kLearnCurveGrid);
    auto& arrays = c.state.servedArrays;
    arrays[EqCurveDisplay].prepare (display);
    arrays[DynamicCurveDisplay].prepare (display);
    arrays[ThresholdCurve].prepare (display);
    arrays[EqCurveLearn].prepare (learn);
    arrays[DynamicCurveLearn].prepare (learn);
    const auto largest = (size_t) std::max ({ display, learn, kSpectrumValues });
    // The present size is part of the maximum, so the buffer only grows. With grids of 200 and 300
    // points the other candidates are 200, 300 and kSpectrumValues.
    c.state.curveScratch.resize (std::max (c.state.curveScratch.size(), largest));
    c.state.responseScratch.reserve (largest);
    c.state.curveResponse.reserve (largest);
    c.state.curveResponseScratch.reserve (largest);
}
} // namespace

juce::var getProductData (ProductHookContext& c, std::int32_t id)
{
    using namespace ProductDataId;
    auto& s = c.state;
    // These items read the processor's state or a plain engine field, so they are answered without
    // choosing an engine or adopting analyser data.
    switch (id)
    {
        case SidechainPresent: return s.sidechainPresent;
        case MainBusMono: return s.mainBusMono;
        case HostBypassed: return s.hostBypassed;
        case SoloSwitch: return c.engine.solo;
        case AnalyzerMode: return s.analyzerMode;
        case PendingBanner: return {}; // the processor hands out its own banner before asking here
        default: break;
    }
    // The id indexes servedArrays further on, so a negative or too large one must stop here.
    if (id < 0 || id > PendingBanner)
        return {};
    // Done before the engine is picked, since the getters below read its analysis pointer.
    adoptAnalysisData (c);
    if (dsp::monoEngineActive (c.engine))
        return ActiveEngineData<double> { c, c.engine.mono }.get (id);
    return ActiveEngineData<dsp::Lanes2> { c, c.engine.stereo }.get (id);
}

// Carries out one command on the engines. It changes state that the audio thread uses, so it needs
// the audio thread itself or the lock that keeps it out; refreshCurvesWithoutLock covers the
// commands that can do without.
void setProductData (ProductHookContext& c, std::int32_t id, const juce::var& value)
{
    using namespace ProductCommandId;
    auto& engine = c.engine;
    adoptAnalysisData (c);
    switch (id)
    {
        // Learning belongs to the processor, not to one engine: both engines take it, so the one
        // that runs learns from its first block on, whichever the bus layout and channel mode pick
        // (a mono bus moves to the single-lane engine only with its first block).
        case ResetAnalyzer:
            for (auto* data : { engine.mono.analysis, engine.stereo.analysis })
            {
                if (data == nullptr)
                    continue;
                data->analyzer.reset();
                std::fill (data->learnAccumulator.begin(), data->learnAccumulator.end(), 0.0f);
            }
            // The counts go to zero together with the sums, because a learned bin is its sum
            // divided by the count: new sums over an old count of 100 would read far too low. They
            // are reset even where an engine has no analyser data.
            engine.mono.learnFrameCount = 0;
            engine.stereo.learnFrameCount = 0;
            break;
        case Learning:
        {
            const bool on = (bool) value;
            const auto set = [on] (auto& e) {
                // The statistics follow the learning switch, but the switch itself is kept on the
                // engine too, so it holds while no analyser data is attached.
                e.learning = on;
                if (e.analysis != nullptr)
                    e.analysis->analyzer.statisticsEnabled = on;
            };
            set (engine.mono);
            set (engine.stereo);
            break;
        }
        // Only the active engine is marked here, since that is the one the next request reads.
        case RefreshEqCurveDisplay:
            onActiveEngine (engine, [] (auto& e) { e.curveGrids[0].stale[0] = true; });
            break;
        case RefreshEqCurveLearn:
            onActiveEngine (engine, [] (auto& e) { e.curveGrids[1].stale[0] = true; });
            break;
        case RefreshThresholdCurve:
            onActiveEngine (engine, [] (auto& e) { e.curveGrids[0].stale[1] = true; });
            break;
        case DisplayFrequencies:
        case LearnGridFrequencies:
        {
            const auto* values = value.getArray();
            // A value that is not an array leaves the grid as it is.
            if (values == nullptr)
                break;
            const std::int32_t grid = id == DisplayFrequencies ? dsp::kEditorCurveGrid : dsp::kLearnCurveGrid;
            auto& prepared = c.state.preparedGridFrequencies[(size_t) grid];
            // The prepared lists are taken only if prepareGridCommand has run and their length
            // matches this command's array. Otherwise the slower path below builds both grids from
            // the value itself.
            if (c.state.gridPrepared[(size_t) grid] && (int) prepared[0].size() == values->size())
            {
                // Made beforehand: only swapped in; the points follow where a curve is computed.
                c.state.gridPrepared[(size_t) grid] = false;
                auto& mono = engine.mono.curveGrids[(size_t) grid];
                auto& stereo = engine.stereo.curveGrids[(size_t) grid];
                // Swapping moves no values and frees nothing: the old lists go back to the
                // prepared slots, where the next prepareGridCommand overwrites them.
                std::swap (mono.frequencies, prepared[0]);
                std::swap (stereo.frequencies, prepared[1]);
                // A rate of 0 matches no running rate, so thresholdCurve sees the points as out of
                // date and rebuilds them for the new frequencies even when their number is
                // unchanged.
                mono.builtForRate = stereo.builtForRate = 0.0;
                break;
            }
            setGridFrequencies (engine.stereo, grid, *values);
            setGridFrequencies (engine.mono, grid, *values);
            // Comes after both grids are set, as it takes the longer of the two lengths.
            prepareGridStorage (c);
            break;
        }
        case BandSolo:
            engine.solo = (bool) value;
            // The flag has to be set first, because applySoloState is given only the engine and
            // has no other way to learn the new value.
            applySoloState (engine);
            break;
        default:
            break;
    }
}

// Raises the atomic flags directly and returns true when the command is thereby done; false tells
// the caller to send it another way. Both engines are marked because which one is active is not
// asked here. The inactive engine's flag simply waits until that engine is read.
bool refreshCurvesWithoutLock (dsp::DspEngine& engine, std::int32_t id) noexcept
{
    using namespace ProductCommandId;
    const auto raise = [&engine] (size_t grid, size_t flag) {
        engine.mono.curveGrids[grid].stale[flag] = true;
        engine.stereo.curveGrids[grid].stale[flag] = true;
    };
    switch (id)
    {
        case RefreshEqCurveDisplay: raise (dsp::kEditorCurveGrid, 0); return true;
        case RefreshEqCurveLearn: raise (dsp::kLearnCurveGrid, 0); return true;
        case RefreshThresholdCurve: raise (dsp::kEditorCurveGrid, 1); return true;
        default: return false;
    }
}

// Tells whether a command may be carried out on the audio thread. The curve refreshes are not
// among them, as refreshCurvesWithoutLock handles those. A grid command qualifies only with an
// array, and relies on prepareGridCommand having run first to avoid allocating.
bool isAudioThreadCommand (std::int32_t id, const juce::var& value) noexcept
{
    using namespace ProductCommandId;
    switch (id)
    {
        case ResetAnalyzer:
        case Learning:
        case BandSolo: return true;
        case DisplayFrequencies:
        case LearnGridFrequencies: return value.isArray(); // prepared: only swapped in
        default: return false;
    }
}

// The items that are computed from a DisplayCapture and not from the live engine. Adding one here
// also needs its bit set in captureEngine and a branch in computeCaptured.
bool isCapturedItem (std::int32_t id) noexcept
{
    using namespace ProductDataId;
    return id == EqCurveDisplay || id == EqCurveLearn || id == DynamicCurveDisplay || id == DynamicCurveLearn
           || id == ThresholdCurve || id == SoloSpectrumDb || id == LearnSpectrum;
}

namespace
{
// One bit per item in a capture mask: id 3 gives 8. The id must lie between 0 and 31, or the shift
// is undefined.
constexpr std::uint32_t bitOf (std::int32_t id) noexcept { return std::uint32_t (1) << id; }

// Within the room the capture has (a cascade never has more sections than that).
template <typename T>
void copyCascade (dsp::BiquadCascadeT<T>& to, const dsp::BiquadCascadeT<T>& from) noexcept
{
    // Limited to the capacity already there, so the assignment does not allocate on the audio
    // thread. The count is cut to match: 6 sections into room for 4 leave 4 sections and a count
    // of at most 4.
    const auto n = std::min (from.sections.size(), to.sections.capacity());
    to.sections.assign (from.sections.begin(), from.sections.begin() + (std::ptrdiff_t) n);
    to.count = std::min (from.count, (std::int32_t) n);
}

// The source must hold at least n points, which captureEngine checks through soloResponse before
// calling. The omegas may be fewer and are then copied as far as they go. The target needs room
// for n beforehand to stay free of allocation.
void copyPoints (dsp::UnitCirclePoints& to, const dsp::UnitCirclePoints& from, int n) noexcept
{
    to.points.assign (from.points.begin(), from.points.begin() + n);
    to.omegas.assign (from.omegas.begin(), from.omegas.begin() + std::min (n, (int) from.omegas.size()));
}

// What the curves, the threshold curve and the solo spectrum read of a core, and no more (the
// detectors and the lookahead line are most of a core).
template <typename T>
void copyResponseFields (dsp::CoreT<T>& to, const dsp::CoreT<T>& from, bool threshold) noexcept
{
    // A field that the response computations start to read must be added to this list, or the
    // captured curves will use whatever the copy held before.
    to.staticSet = from.staticSet;
    to.surgical = from.surgical;
    to.hpType = from.hpType;
    to.hpRateRatio = from.hpRateRatio;
    to.hpFirstOrder = from.hpFirstOrder;
    copyCascade (to.hpCascade, from.hpCascade);
    to.hpMixedFirstOrder = from.hpMixedFirstOrder;
    to.hpMixedSection = from.hpMixedSection;
    to.lpType = from.lpType;
    to.lpSection = from.lpSection;
    copyCascade (to.lpCascade, from.lpCascade);
    to.lpThirdOrder = from.lpThirdOrder;
    to.bandGains = from.bandGains;
    to.autoGainOn = from.autoGainOn;
    to.autoGainFactor = from.autoGainFactor;
    to.delta = from.delta;
    to.solo = from.solo;
    to.bank.envelopeStates = from.bank.envelopeStates;
    to.bank.bandMode = from.bank.bandMode;
    to.bank.wideDynamics = from.bank.wideDynamics;
    to.bank.thresholds = from.bank.thresholds;
    // Only the threshold curve reads this set, so it is copied just for that item.
    if (threshold)
        to.bank.thirdSet = from.bank.thirdSet;
}

// Decides which of the wanted items have something to deliver, copies their inputs and records the
// result in d.items. The heavier arithmetic is left to computeCaptured, so the audio thread does
// little more than copy.
template <typename T>
void captureEngine (dsp::EngineT<T>& e, dsp::CoreT<T>& core, DisplayCapture& d, std::uint32_t mask)
{
    using namespace ProductDataId;
    const auto want = [mask] (std::int32_t id) { return (mask & bitOf (id)) != 0; };
    std::uint32_t items = 0;
    // The order of the two conditions matters: the flag is cleared only if the item is wanted, so
    // a refresh that this capture does not ask for is kept for a later one.
    if (want (EqCurveDisplay) && e.curveGrids[dsp::kEditorCurveGrid].stale[0].exchange (false))
        items |= bitOf (EqCurveDisplay);
    if (want (EqCurveLearn) && e.curveGrids[dsp::kLearnCurveGrid].stale[0].exchange (false))
        items |= bitOf (EqCurveLearn);
    if (want (ThresholdCurve) && e.curveGrids[dsp::kEditorCurveGrid].stale[1].exchange (false))
        items |= bitOf (ThresholdCurve);
    // The dynamic curves have no stale flag; whichever of them the mask asks for is delivered as
    // long as dynamics are in use.
    if (dynamicsInUse (e.core))
        items |= mask & (bitOf (DynamicCurveDisplay) | bitOf (DynamicCurveLearn));
    // Cleared first because it is set again only inside the solo branch; a value from the previous
    // capture would otherwise cause a needless copy of the core.
    d.soloResponse = false;
    if (want (SoloSpectrumDb) && e.analysis != nullptr)
    {
        items |= bitOf (SoloSpectrumDb);
        const auto& a = e.analysis->analyzer;
        d.powers = std::min ({ kSpectrumValues, a.bandCount(), (int) a.outputPower.size() });
        std::copy (a.outputPower.begin(), a.outputPower.begin() + d.powers, d.power.begin());
        const auto& selected = e.core.staticSet.bandSelected;
        // The same condition as in the live path: a selected band and enough points. The size
        // check is also what allows copyPoints to read d.powers points.
        d.soloResponse = std::any_of (selected.begin(), selected.end(), [] (bool s) { return s; })
                         && (int) e.analyzerPoints.points.size() >= d.powers;
        if (d.soloResponse)
            copyPoints (d.analyzerPoints, e.analyzerPoints, d.powers); // the room holds kSpectrumValues
    }
    if (want (LearnSpectrum) && e.analysis != nullptr)
    {
        // The raw sums only: the roots of some 43 000 bins at 192 kHz are the client's work.
        const auto& sums = e.analysis->learnAccumulator;
        // Sums that do not fit the prepared room are left out, since growing the vector here would
        // allocate on the audio thread. The item's bit stays clear and the client gets an empty
        // var.
        if (sums.size() <= d.learnSums.capacity())
        {
            d.learnSums.assign (sums.begin(), sums.end());
            d.learnFrames = e.learnFrameCount;
            items |= bitOf (LearnSpectrum);
        }
    }
    d.items = items;
    // The core is copied only if a curve or the solo response will read it. A capture of just the
    // learn spectrum, or of the solo spectrum with no band selected, skips it.
    if ((items & ~(bitOf (SoloSpectrumDb) | bitOf (LearnSpectrum))) != 0 || d.soloResponse)
    {
        copyResponseFields (core, e.core, (items & bitOf (ThresholdCurve)) != 0);
        d.rate = (double) e.factor * e.sampleRate;
        d.outputGain = e.outputGain;
    }
}

// A newly allocated array on each call, meant for the client's side; the values past n are zero up
// to length.
juce::var doubleArray (const double* values, int n, int length)
{
    auto a = varArrayWithRoom (length);
    for (int i = 0; i < length; ++i)
        a.add (i < n ? values[i] : 0.0);
    return juce::var (std::move (a));
}

// The counterpart of ActiveEngineData::get for captured items. It reads only the copies in d and
// core, so the engine may run on meanwhile. Scratch buffers in d are shared between items, so two
// calls on the same capture must not overlap.
template <typename T>
juce::var computeCaptured (DisplayCapture& d, dsp::CoreT<T>& core, std::int32_t id)
{
    using namespace ProductDataId;
    auto& R = d.response;
    if (id == LearnSpectrum)
    {
        const int n = (int) d.learnSums.size();
        // Each engine has its own array because their numbers of learn bins can differ. Sharing
        // one would mean a rebuild whenever the channel mode changes.
        auto v = (d.mono ? d.monoLearnSpectrum : d.learnSpectrum).next (n); // built beforehand for n
        auto* a = v.getArray();
        if (a == nullptr)
            throw std::bad_alloc(); // rebuilt for another length, without the memory for it
        const double meanScale = d.learnFrames > 0 ? 1.0 / d.learnFrames : 0.0;
        for (int i = 0; i < n && i < a->size(); ++i)
            a->getReference (i) = binMagnitude (d.learnSums[(size_t) i], meanScale);
        return v;
    }
    if (id == SoloSpectrumDb)
    {
        double values[kSpectrumValues] {};
        for (int i = 0; i < d.powers; ++i)
            values[i] = powerDb (d.power[(size_t) i]);
        // Uses the band gains frozen at capture time, so the response belongs to the same moment
        // as the powers it is added to.
        if (d.soloResponse)
        {
            dsp::BandGains gains {};
            std::copy (core.bandGains.begin(), core.bandGains.end(), gains.begin());
            dsp::computeBandsResponse (core.staticSet, d.analyzerPoints, gains, R, true);
            for (int i = 0; i < d.powers && i < (int) R.size(); ++i)
                values[i] += magnitudeDb (std::abs (R[(size_t) i]));
        }
        return doubleArray (values, d.powers, kSpectrumValues);
    }

    const bool learnGrid = id == EqCurveLearn || id == DynamicCurveLearn;
    // prepareGridCommand replaces the frequencies under this same lock. It is held to the end of
    // the function because the points and the length n both have to stay in step with the list.
    const std::lock_guard<std::mutex> lock (d.gridLock);
    auto& grid = d.grids[learnGrid ? (size_t) dsp::kLearnCurveGrid : (size_t) dsp::kEditorCurveGrid];
    const int n = (int) grid.frequencies.size();
    // No frequencies have been given for this grid yet, so there is nothing to compute.
    if (n == 0)
        return {};
    // Points are kept between captures and rebuilt only for a new rate or list. prepareGridCommand
    // sets the stored rate to 0 to force this when the new list has the same length.
    if (! (grid.builtForRate == d.rate) || (int) grid.points.points.size() != n)
    {
        grid.builtForRate = d.rate;
        dsp::computeUnitCirclePoints (grid.points, grid.frequencies.data(), n, d.rate);
    }
    std::vector<double> out ((size_t) n);
    if (id == ThresholdCurve)
    {
        auto& bank = core.bank;
        dsp::BandGains gains {};
        for (std::int32_t b = 0; b < dsp::kBandCount; ++b)
        {
            const bool dynamic = dsp::hasDynamicGain (bank.bandMode[(size_t) b]);
            gains[(size_t) b] = dynamic ? bank.thresholds[(size_t) b] : 1.0;
            bank.thirdSet.active[(size_t) b] = dynamic; // the copy's, not the engine's
        }
        gains[dsp::kWideBand] = bank.wideDynamics != 0 ? bank.thresholds[dsp::kWideBand] : 1.0;
        dsp::computeBandsResponse (bank.thirdSet, grid.points, gains, d.bandsResponse, false);
        for (int k = 0; k < n && k < (int) d.bandsResponse.size(); ++k)
            out[(size_t) k] = magnitudeDb (std::abs (d.bandsResponse[(size_t) k]));
        return doubleArray (out.data(), n, n);
    }

    const bool dynamic = id == DynamicCurveDisplay || id == DynamicCurveLearn;
    dsp::BandGains gains {};
    // For the dynamic curves the envelope's held gain change, in decibels, is turned into a factor
    // on the band's gain: +6.02 dB doubles it, 0 dB leaves it alone. The static curves leave it
    // out.
    for (size_t b = 0; b < gains.size(); ++b)
        gains[b] = core.bandGains[b] * (dynamic ? std::exp (dsp::kNeperPerDb * core.bank.envelopeStates[b].held) : 1.0);
    dsp::computeEqResponse (core, grid.points, gains, R, d.scratch);
    // Only the learn grid's curves include the output gain and, where it applies, the auto gain;
    // the display grid shows the filters alone. An output gain of 2.0 with an auto gain factor of
    // 0.5 gives a scale of 1.0.
    if (learnGrid)
    {
        const bool autoGainApplies = core.autoGainOn && ! core.delta && ! core.solo;
        const double scale = d.outputGain * (autoGainApplies ? core.autoGainFactor : 1.0);
        for (auto& r : R)
            r *= scale;
    }
    for (int k = 0; k < n && k < (int) R.size(); ++k)
        out[(size_t) k] = dsp::displayLevelDb (R[(size_t) k]);
    return doubleArray (out.data(), n, n);
}
} // namespace

namespace
{
// Made and written once here, so that the first copy into it on the audio thread meets no page
// the system has yet to map.
template <typename V>
void makeRoom (V& v, std::size_t n)
{
    // Enough room means the vector is left alone, contents included, so calling this again is
    // cheap.
    if (v.capacity() >= n)
        return;
    v.reserve (n);
    // The resize is what writes the elements; reserve alone would leave the memory untouched. The
    // clear afterwards keeps the capacity.
    v.resize (n);
    v.clear();
}
} // namespace

// Allocates what captureDisplayData later fills, so it must run before the first capture and again
// when the bin counts grow. It must not overlap a capture or a computation on the same object.
void prepareDisplayCapture (DisplayCapture& d, std::size_t monoLearnBins, std::size_t learnBins)
{
    makeRoom (d.monoCore.hpCascade.sections, (size_t) dsp::kMaxCascadeSections);
    makeRoom (d.monoCore.lpCascade.sections, (size_t) dsp::kMaxCascadeSections);
    makeRoom (d.stereoCore.hpCascade.sections, (size_t) dsp::kMaxCascadeSections);
    makeRoom (d.stereoCore.lpCascade.sections, (size_t) dsp::kMaxCascadeSections);
    makeRoom (d.analyzerPoints.points, (size_t) kSpectrumValues);
    makeRoom (d.analyzerPoints.omegas, (size_t) kSpectrumValues);
    // Without learn bins the learn buffers stay as they are, and only the room for the curves and
    // the solo spectrum is made.
    if (learnBins == 0)
        return;
    // One buffer of sums serves both engines, so it takes the larger count: 100 mono and 200
    // stereo bins make room for 200.
    makeRoom (d.learnSums, std::max (monoLearnBins, learnBins));
    // An array that already has the right length is kept, so a repeated preparation does not build
    // it anew.
    if (d.monoLearnSpectrum.length() != (int) monoLearnBins)
        d.monoLearnSpectrum.prepare ((int) monoLearnBins);
    if (d.learnSpectrum.length() != (int) learnBins)
        d.learnSpectrum.prepare ((int) learnBins);
}

// Takes the snapshot that capturedDisplayData works from. Being noexcept it cannot pass on a
// failed allocation, which would end the program, so prepareDisplayCapture has to have made the
// room.
void captureDisplayData (ProductHookContext& c, DisplayCapture& d, std::uint32_t mask) noexcept
{
    adoptAnalysisData (c);
    // Stored with the capture, so the later computation picks the core that was filled even if the
    // active engine has changed since.
    d.mono = dsp::monoEngineActive (c.engine);
    if (d.mono)
        captureEngine (c.engine.mono, d.monoCore, d, mask);
    else
        captureEngine (c.engine.stereo, d.stereoCore, d, mask);
}

// Computes one item from the last capture. An empty var means that the item was not asked for, had
// no change or had no data. The bits are not cleared, so asking again gives the same item until
// the next capture.
juce::var capturedDisplayData (DisplayCapture& d, std::int32_t id)
{
    if (! isCapturedItem (id) || (d.items & bitOf (id)) == 0)
        return {};
    return d.mono ? computeCaptured (d, d.monoCore, id) : computeCaptured (d, d.stereoCore, id);
}

// The first half of a grid command, to be run before setProductData gets the same value. It does
// the allocating and converting here, so that the second half only has to swap.
void prepareGridCommand (ProductHookContext& c, DisplayCapture& d, std::int32_t id, const juce::var& value)
{
    const auto* values = value.getArray();
    if (values == nullptr || (id != ProductCommandId::DisplayFrequencies && id != ProductCommandId::LearnGridFrequencies))
        return;
    const auto grid = (size_t) (id == ProductCommandId::DisplayFrequencies ? dsp::kEditorCurveGrid : dsp::kLearnCurveGrid);
    std::vector<double> frequencies;
    frequencies.reserve ((size_t) values->size());
    for (const auto& v : *values)
        frequencies.push_back ((double) v);
    {
        const std::lock_guard<std::mutex> lock (d.gridLock);
        // The capture keeps its own copy of the grid, so curves can be computed from it without
        // reading the engine's lists.
        d.grids[grid].frequencies = frequencies;
        d.grids[grid].builtForRate = 0.0;
    }
    // Not read by the audio thread: the flag and the lists are the command's, which runs after this.
    auto& prepared = c.state.preparedGridFrequencies[grid];
    // Two lists because the mono and the stereo engine each swap one in; the second takes over the
    // local vector instead of copying it.
    prepared[0] = frequencies;
    prepared[1] = std::move (frequencies);
    // Raised last, once both lists are complete, since setProductData takes it as leave to swap
    // them in.
    c.state.gridPrepared[grid] = true;
}

// Makes the arrays before they are served. Each length here should match the one the getters pass
// to serve, so a changed length has to be changed in both places.
void prepareServedData (ProductHookContext& c)
{
    using namespace ProductDataId;
    // The analyser's fixed grids are made when first asked for: here, not in a block that serves.
    (void) analysis::displayBandGrid();
    (void) analysis::statisticsBandGrid();
    auto& arrays = c.state.servedArrays;
    for (const auto id : { SpectrumFrequencies, SpectrumDb, SoloSpectrumDb })
        arrays[(size_t) id].prepare (kSpectrumValues);
    for (const auto id : { LearnFrequencies, AverageLevelDb, GatedMeanLevelDb, UpperLevelDb })
        arrays[(size_t) id].prepare (kLearnPoints);
    arrays[LearnStatistics].prepare (3 * kLearnPoints);
    arrays[BandLevelsDb].prepare (dsp::kBandsWithWide);
    arrays[BandGainChangesDb].prepare (dsp::kBandsWithWide);
    // The curve arrays depend on the grids' current lengths and are sized separately, as a grid
    // command can change them later.
    prepareGridStorage (c);
}
} // namespace vantrel
