// The data items and commands of the product processor.
#include "product/processor/ProductData.h"

#include "dsp/design/BandResponse.h"
#include "dsp/design/DisplayCurves.h"
#include "dsp/base/SectionResponse.h"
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
constexpr double kPowerFloor = 1.0e-10;
constexpr double kMagnitudeFloor = 1.0e-10;
constexpr double kPowerFloorDb = -100.0;
// 2^-15: the learn accumulator's scale back to the analyser's frame level.
constexpr double kLearnScale = 1.0 / 32768.0;

double magnitudeDb (double x) noexcept
{
    return x < kMagnitudeFloor || ! std::isfinite (x) ? dsp::kSilenceDb : dsp::kDbPerNeper * std::log (x);
}

double powerDb (double p) noexcept
{
    return p < kPowerFloor || ! std::isfinite (p) ? kPowerFloorDb : 0.5 * dsp::kDbPerNeper * std::log (p);
}

// A served array filled from values[0..n); the rest of its length zero.
juce::var serve (ProductHookContext& c, std::int32_t id, int length, const double* values, int n)
{
    auto v = c.state.servedArrays[(size_t) id].next (length);
    if (auto* a = v.getArray())
    {
        const int count = std::min (n, a->size());
        for (int i = 0; i < a->size(); ++i)
            a->getReference (i) = i < count ? values[i] : 0.0;
    }
    return v;
}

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
    ProductHookContext& c;
    dsp::EngineT<T>& e;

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
        const int powers = std::min (bands, (int) a.outputPower.size());
        for (int i = 0; i < powers; ++i)
            values[i] = powerDb (a.outputPower[(size_t) i]);

        if (id == SoloSpectrumDb)
        {
            const auto& core = e.core;
            const bool anySelected = std::any_of (core.staticSet.bandSelected.begin(), core.staticSet.bandSelected.end(),
                                                  [] (bool s) { return s; });
            if (anySelected && (int) e.analyzerPoints.points.size() >= powers)
            {
                dsp::BandGains gains {};
                std::copy (core.bandGains.begin(), core.bandGains.end(), gains.begin());
                auto& R = c.state.responseScratch;
                dsp::computeBandsResponse (core.staticSet, e.analyzerPoints, gains, R, true);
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
        const bool coarse = coarseGrid.size() > 0 && coarseGrid.size() != fine.size();
        const auto& source = coarse ? coarseGrid.frequencies : fine.frequencies;
        const int n = std::min (kLearnPoints, (int) source.size());
        std::copy (source.begin(), source.begin() + n, values);
        return serve (c, LearnFrequencies, kLearnPoints, values, n);
    }

    // Statistics of the analyser; the analyser gives statisticsBandCount() values (49).
    void statistics (double* average, double* gated, double* upper)
    {
        if (e.analysis == nullptr)
            return;
        const auto& a = e.analysis->analyzer;
        if (std::max (0, a.statisticsBandCount()) > kSpectrumValues)
            return;
        if (average != nullptr)
            a.getAverageSpectrumDb (nullptr, average);
        if (gated != nullptr)
            a.getPercentileSpectrumDb (gated, false);
        if (upper != nullptr)
            a.getPercentileSpectrumDb (upper, true);
    }

    juce::var levels (std::int32_t id)
    {
        double values[kSpectrumValues];
        std::fill (std::begin (values), std::end (values), dsp::kSilenceDb);
        statistics (id == AverageLevelDb ? values : nullptr, id == GatedMeanLevelDb ? values : nullptr,
                    id == UpperLevelDb ? values : nullptr);
        return serve (c, id, kLearnPoints, values, kLearnPoints);
    }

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

    juce::var curve (std::int32_t id, std::int32_t grid, bool dynamic)
    {
        auto& g = e.curveGrids[(size_t) grid];
        if (dynamic ? ! dynamicsInUse (e.core) : ! g.stale[0].exchange (false))
            return {};
        const int n = (int) g.frequencies.size();
        auto& out = c.state.curveScratch;
        if ((int) out.size() < n)
            out.resize ((size_t) n); // only when a grid grew since the last preparation
        dsp::computeResponseCurves (c.engine, grid, out.data(), dynamic, c.state.curveResponse, c.state.curveResponseScratch);
        return serve (c, id, n, out.data(), n);
    }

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

    juce::var thresholdCurve()
    {
        auto& g = e.curveGrids[0];
        if (! g.stale[1].exchange (false))
            return {};
        const double rate = (double) e.factor * e.sampleRate;
        const int n = (int) g.frequencies.size();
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
            gains[(size_t) b] = dynamic ? bank.thresholds[(size_t) b] : 1.0;
            // The detector copies count where the band has dynamics of its own.
            bank.thirdSet.active[(size_t) b] = dynamic;
        }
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

    juce::var learnSpectrum()
    {
        auto* data = c.state.analysis;
        if (e.analysis == nullptr || data == nullptr)
            return {};
        const auto& sums = e.analysis->learnAccumulator;
        const int n = (int) sums.size();
        auto& ring = std::is_same_v<T, double> ? data->monoLearnSpectrum : data->learnSpectrum;
        auto v = ring.next (n); // built with the sums: never allocates
        if (auto* a = v.getArray())
        {
            // The sums hold bin powers: each bin is served as its root-mean-square magnitude in the
            // real slot (0 in the imaginary one), so the squares of the pair are the mean power.
            const double meanScale = e.learnFrameCount > 0 ? 1.0 / e.learnFrameCount : 0.0;
            for (int i = 0; i < n && i < a->size(); ++i)
                a->getReference (i) = std::sqrt (std::max (0.0, (double) sums[(size_t) i] * meanScale)) * kLearnScale;
        }
        return v;
    }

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
                const double factor = (core.delta || core.solo || ! core.autoGainOn) ? 1.0 : core.autoGainFactor;
                return magnitudeDb (factor);
            }
            case LoudnessRatioDb: return magnitudeDb (e.loudnessRatio);
            case LearnSpectrum: return learnSpectrum();
            default: return {};
        }
    }
};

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

template <typename F>
auto onActiveEngine (dsp::DspEngine& engine, F&& f)
{
    if (dsp::monoEngineActive (engine))
        return f (engine.mono);
    return f (engine.stereo);
}

int gridCapacity (const dsp::DspEngine& engine, std::int32_t grid) noexcept
{
    return (int) std::max (engine.mono.curveGrids[(size_t) grid].frequencies.size(),
                           engine.stereo.curveGrids[(size_t) grid].frequencies.size());
}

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
    if (id < 0 || id > PendingBanner)
        return {};
    adoptAnalysisData (c);
    if (dsp::monoEngineActive (c.engine))
        return ActiveEngineData<double> { c, c.engine.mono }.get (id);
    return ActiveEngineData<dsp::Lanes2> { c, c.engine.stereo }.get (id);
}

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
            engine.mono.learnFrameCount = 0;
            engine.stereo.learnFrameCount = 0;
            break;
        case Learning:
        {
            const bool on = (bool) value;
            const auto set = [on] (auto& e) {
                e.learning = on;
                if (e.analysis != nullptr)
                    e.analysis->analyzer.statisticsEnabled = on;
            };
            set (engine.mono);
            set (engine.stereo);
            break;
        }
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
            if (values == nullptr)
                break;
            const std::int32_t grid = id == DisplayFrequencies ? dsp::kEditorCurveGrid : dsp::kLearnCurveGrid;
            setGridFrequencies (engine.stereo, grid, *values);
            setGridFrequencies (engine.mono, grid, *values);
            prepareGridStorage (c);
            break;
        }
        case BandSolo:
            engine.solo = (bool) value;
            applySoloState (engine);
            break;
        default:
            break;
    }
}

void prepareServedData (ProductHookContext& c)
{
    using namespace ProductDataId;
    auto& arrays = c.state.servedArrays;
    for (const auto id : { SpectrumFrequencies, SpectrumDb, SoloSpectrumDb })
        arrays[(size_t) id].prepare (kSpectrumValues);
    for (const auto id : { LearnFrequencies, AverageLevelDb, GatedMeanLevelDb, UpperLevelDb })
        arrays[(size_t) id].prepare (kLearnPoints);
    arrays[LearnStatistics].prepare (3 * kLearnPoints);
    arrays[BandLevelsDb].prepare (dsp::kBandsWithWide);
    arrays[BandGainChangesDb].prepare (dsp::kBandsWithWide);
    prepareGridStorage (c);
}
} // namespace vantrel
