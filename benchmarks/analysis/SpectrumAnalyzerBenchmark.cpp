// Per-block cost of the spectrum analyser on the audio thread: 32-sample blocks, steady state,
// averaged over the blocks that only feed, those that run a hop and those that complete a frame.
#include "dsp/spectrum/SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using vantrel::analysis::SpectrumAnalyzer;

constexpr int kBlock = 32;

void prepare (SpectrumAnalyzer& a, double rate, bool histograms)
{
    a.initAsEngineAnalyzer();
    a.statisticsMode = histograms ? 1 : 0;
    a.setSampleRate (rate);
}

std::vector<double> testSignal (int length, double rate)
{
    std::vector<double> x (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        x[static_cast<std::size_t> (i)] = 0.5 * std::sin (2.0 * M_PI * 997.0 * i / rate) + 0.1 * std::sin (2.0 * M_PI * 6011.0 * i / rate);
    return x;
}

void BM_MonoBlock (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    SpectrumAnalyzer a;
    prepare (a, rate, state.range (1) != 0);
    const auto signal = testSignal (1 << 16, rate);
    std::size_t offset = 0;
    for (auto _ : state)
    {
        a.analyzeMonoBlock (signal.data() + offset, kBlock);
        offset = (offset + kBlock) % (signal.size() - kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
    state.counters["blocks/s"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_MonoBlock)->ArgNames ({ "rate", "stats" })->Args ({ 44100, 1 })->Args ({ 48000, 0 })->Args ({ 192000, 1 });

void BM_StereoBlock (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    SpectrumAnalyzer a;
    prepare (a, rate, true);
    const auto left = testSignal (1 << 16, rate);
    const auto right = testSignal (1 << 16, rate * 1.01);
    std::size_t offset = 0;
    for (auto _ : state)
    {
        a.analyzeStereoBlock (left.data() + offset, right.data() + offset, kBlock);
        offset = (offset + kBlock) % (left.size() - kBlock);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_StereoBlock)->ArgName ("rate")->Arg (48000);

// The heaviest block's extra work: a hop that takes a new frame (bin powers, band integration,
// smoothing) and updates the statistics, plus the transform of one completed frame.
void BM_FrameHop (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    SpectrumAnalyzer a;
    prepare (a, rate, true);
    const auto signal = testSignal (4 * a.frameLength(), rate);
    a.analyzeMonoBlock (signal.data(), static_cast<int> (signal.size()));
    auto& feeder = a.left.first;
    for (auto _ : state)
    {
        feeder.plan.forward (feeder.input.data(), feeder.output.data(), feeder.work.data());
        a.framePending = true;
        a.processFrame();
        a.updateLevelStatistics();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FrameHop)->ArgName ("rate")->Arg (44100)->Arg (192000)->Unit (benchmark::kMicrosecond);

// Preparation (planning included on the first, shared setups afterwards): not on the audio thread.
void BM_Prepare (benchmark::State& state)
{
    SpectrumAnalyzer a;
    for (auto _ : state)
        prepare (a, 48000.0, true);
}
BENCHMARK (BM_Prepare)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
