// The smart operations' costs, from the copied curves to the result text, on one core (the panel
// recomputes on every option change: target at most 250 ms median each), and a repeated request
// answered from the result cache (target under 1 ms): the lookup alone, and the whole run through
// the processor on a hit (lookup, parsing and applying the text, flushing to the engines).
#include "analysis/LearnGrid.h"
#include "product/processor/TemplateLearnController.h"
#include "framework/processor/Platform.h"
#include "product/processor/TirnelProcessor.h"

#include "benchmarks/support/ScratchAppData.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace vantrel;

namespace
{
constexpr double kRate = 48000.0;

using bench::scratch;

// Music-like curves on the learn grid: a roll-off at both ends, a bump and a dip; the reference
// differs by a few broad bands. Spreads between gated mean, average and upper level as music has.
std::vector<MatchPoint> musicPoints()
{
    std::vector<MatchPoint> points;
    for (const double f : learnFrequencyGrid())
    {
        const double lf = std::log2 (f / 1000.0);
        const double shape = -20.0 - 3.0 * lf - 18.0 * std::max (0.0, std::log2 (40.0 / f)) - 24.0 * std::max (0.0, std::log2 (f / 16000.0));
        const double in = shape + 4.0 * std::exp (-std::pow (lf + 3.0, 2.0)) - 3.0 * std::exp (-std::pow (lf - 1.5, 2.0));
        const double ref = shape + 2.0 * std::sin (lf * 1.3);
        points.push_back ({ f, in, in - 3.0, in + 4.0, ref, ref - 2.0, ref + 3.0 });
    }
    return points;
}

// A fine spectrum of 2049 bins with ripple and two resonances, as "Static Deresonate" sees it.
std::vector<MatchPoint> finePoints()
{
    std::vector<MatchPoint> points;
    const int k = 2049;
    for (int i = 0; i < k; ++i)
    {
        const double f = (double) i / (k - 1) * 0.5 * kRate;
        const double s = -40.0 - 3.0 * std::log2 (std::max (f, 10.0) / 1000.0) + 0.3 * std::sin (i * 0.7)
                         + 8.0 * std::exp (-std::pow ((f - 2500.0) / 60.0, 2.0)) + 6.0 * std::exp (-std::pow ((f - 7000.0) / 150.0, 2.0));
        points.push_back ({ f, s, s, s, 0.0, 0.0, 0.0 });
    }
    return points;
}

SmartOperationSettings allTargets (double amount)
{
    SmartOperationSettings s;
    s.lowestHz = 20.0;
    s.highestHz = 20000.0;
    s.amount = amount;
    s.matchLoudness = true;
    s.targetOn.fill (true);
    return s;
}

void BM_SmartOperation (benchmark::State& state)
{
    const int op = (int) state.range (0);
    const double amount = (double) state.range (1) / 100.0;
    const auto points = op == SmartOperation::StaticDeresonate ? finePoints() : musicPoints();
    Curve pairs;
    for (const auto& p : points)
        pairs.push_back ({ p.frequency, p.inGated });
    const auto settings = allTargets (amount);
    for (auto _ : state)
        benchmark::DoNotOptimize (VantrelTemplateLearnController::computeResultText (op, points, pairs, settings, false));
    state.SetLabel (smartOperationNames()[op].toStdString() + " amount " + std::to_string (state.range (1)) + "%");
}
BENCHMARK (BM_SmartOperation)
    ->ArgsProduct ({ { 0, 1, 2, 3, 5, 6, 7 }, { 100, 50 } })
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

void BM_ResultCacheLookup (benchmark::State& state)
{
    LearnResultCache cache;
    const auto points = musicPoints();
    for (int i = 0; i < (int) LearnResultCache::kMaximumEntries; ++i)
    {
        LearnResultKey key { i % 8, {}, points };
        key.options[SmartOption::amount] = i;
        cache.store (key, "<ZELTirnelXE />");
    }
    LearnResultKey wanted { 0, {}, points };
    wanted.options[SmartOption::amount] = 40;
    for (auto _ : state)
        benchmark::DoNotOptimize (cache.find (wanted));
}
BENCHMARK (BM_ResultCacheLookup)->Unit (benchmark::kMicrosecond);

// The whole run of a repeated "Static Match" through the processor: points copied, the hit found,
// the text parsed and applied as a partial preset, the changes flushed to the engines.
void BM_CachedRunThroughProcessor (benchmark::State& state)
{
    scratch();
    auto p = std::unique_ptr<VantrelTirnelXEAudioProcessor> (new VantrelTirnelXEAudioProcessor());
    p->setRateAndBufferSizeDetails (kRate, 512);
    p->prepareToPlay (kRate, 512);
    auto& c = p->getLearnController();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (1);
    const auto render = [&] (double seconds) {
        c.prepareLearning();
        c.startLearning();
        for (int b = 0; b < (int) (seconds * kRate / 512); ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
            p->processBlock (block, midi);
        }
        c.stopLearning();
    };
    render (2.0);
    c.useLearnedAsReference();
    render (2.0);
    SmartOperationOptions o {};
    o[SmartOption::lowestHz] = 20.0;
    o[SmartOption::highestHz] = 20000.0;
    o[SmartOption::amount] = 1.0;
    for (int t = 0; t < 7; ++t)
        o[(size_t) (SmartOption::firstTarget + t)] = 1.0;
    c.runSmartOperation (SmartOperation::StaticMatch, o); // computes and caches
    for (auto _ : state)
        c.runSmartOperation (SmartOperation::StaticMatch, o);
    c.stopLearnThread();
    p->releaseResources();
}
BENCHMARK (BM_CachedRunThroughProcessor)->Unit (benchmark::kMicrosecond)->Iterations (200);
} // namespace

BENCHMARK_MAIN();
