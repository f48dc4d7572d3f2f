// Making, handing over and freeing the analyser data.
#include "product/processor/ProductAnalysis.h"

#include "dsp/engine/EnginePreparation.h"

#include <array>
#include <utility>

namespace vantrel
{
namespace
{
// Analyser smoothing time (s) and peak fall of the speed choices "Fast|Normal|Original".
constexpr std::array<double, 3> analyzerSpeedTable { 0.409, 0.9424777960769379, 0.409 };
constexpr std::array<bool, 3> analyzerPeakFallTable { true, true, false };
} // namespace

template <typename T>
void setAnalyzerSpeed (dsp::EngineT<T>& engine, std::int32_t speed) noexcept
{
    if (engine.analysis == nullptr || speed < 0 || speed > 2)
        return;
    auto& a = engine.analysis->analyzer;
    const auto s = (std::size_t) speed;
    a.smoothingTime = analyzerSpeedTable[s];
    a.fallTime = 0.0;
    a.setSmoothing (a.smoothingTime, a.hopPeriod * 1000.0, 0.0); // sizes kept: no allocation
    a.rawOutput = false;
    a.peakFall = analyzerPeakFallTable[s];
}
template void setAnalyzerSpeed<double> (dsp::ChannelEngine&, std::int32_t) noexcept;
template void setAnalyzerSpeed<dsp::Lanes2> (dsp::StereoEngine&, std::int32_t) noexcept;

std::unique_ptr<ProductAnalysisData> makeAnalysisData (double rate)
{
    auto data = std::make_unique<ProductAnalysisData>();
    data->mono = dsp::makeEngineAnalysis (rate, 1);
    data->stereo = dsp::makeEngineAnalysis (rate, 2);
    data->sampleRate = rate;
    return data;
}

namespace
{
void freeRetired (ProductDspState& state) noexcept
{
    for (auto* r = state.retiredAnalysis.exchange (nullptr); r != nullptr;)
        delete std::exchange (r, r->nextRetired);
}
} // namespace

void offerAnalysisData (ProductDspState& state, std::unique_ptr<ProductAnalysisData> data)
{
    // A set not yet taken in is outdated by this one.
    std::unique_ptr<ProductAnalysisData> stale (state.offeredAnalysis.exchange (nullptr));
    freeRetired (state);
    state.offeredAnalysis.store (data.release());
}

bool adoptAnalysisData (ProductHookContext& c) noexcept
{
    auto* data = c.state.offeredAnalysis.exchange (nullptr);
    if (data == nullptr)
        return false;
    auto* old = c.state.analysis;
    c.state.analysis = data;
    auto& engine = c.engine;
    engine.mono.analysis = data->mono.get();
    engine.stereo.analysis = data->stereo.get();
    const auto configure = [&c] (auto& e) noexcept {
        setAnalyzerSpeed (e, c.state.analyzerSpeed);
        e.analysis->analyzer.statisticsEnabled = e.learning.load();
        e.learnFrameCount = 0;
    };
    configure (engine.mono);
    configure (engine.stereo);
    // Pushed, not stored: an offer that ran while this adoption was under way has already emptied
    // the list, and a set retired by an earlier adoption may not have been freed yet.
    if (old != nullptr)
    {
        old->nextRetired = c.state.retiredAnalysis.load();
        while (! c.state.retiredAnalysis.compare_exchange_weak (old->nextRetired, old))
        {
        }
    }
    return true;
}

void freeAnalysisData (ProductHookContext& c) noexcept
{
    c.engine.mono.analysis = nullptr;
    c.engine.stereo.analysis = nullptr;
    delete c.state.offeredAnalysis.exchange (nullptr);
    freeRetired (c.state);
    delete c.state.analysis;
    c.state.analysis = nullptr;
}
} // namespace vantrel
