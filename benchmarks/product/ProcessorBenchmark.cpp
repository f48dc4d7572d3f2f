// The whole processor as a host drives it: 48 kHz stereo with a sidechain bus, host blocks of 512,
// for each quality code with (a) "Default" and (b) all six bands and the wide band dynamic with
// lookahead. The counter "realtime" is seconds of audio per second of one core. A second benchmark
// reports the heap one instance takes, construction and preparation included.
#include "framework/processor/Platform.h"
#include "product/processor/ProductParameterTable.h"
#include "product/processor/TirnelProcessor.h"

#include "benchmarks/support/ScratchAppData.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace vantrel;
namespace P = ProductParams;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kHostBlock = 512;

enum Setting : std::int64_t { defaultPreset = 0, allBandsDynamic = 1 };

using bench::scratch;

std::unique_ptr<VantrelTirnelXEAudioProcessor> makeProcessor (std::int32_t quality, std::int64_t setting)
{
    scratch();
    std::unique_ptr<VantrelTirnelXEAudioProcessor> p (
        dynamic_cast<VantrelTirnelXEAudioProcessor*> (createPluginFilter()));
    auto& state = p->getStateManager();
    auto set = [&state] (std::int32_t index, double value) { state.getParameter (index).setValue (true, value); };
    set (P::quality, quality);
    if (setting == allBandsDynamic)
    {
        for (std::int32_t b = 0; b < P::numBands; ++b)
        {
            set (P::bandIndex (b, P::bandActive), 1.0);
            set (P::bandIndex (b, P::bandType), P::bell);
            set (P::bandIndex (b, P::bandFreq), 80.0 * std::pow (2.8, b));
            set (P::bandIndex (b, P::bandGain), b % 2 == 0 ? 3.0 : -3.0);
            set (P::bandIndex (b, P::bandDynActive), P::dynOn);
            set (P::bandIndex (b, P::bandDynThreshold), -30.0);
            set (P::bandIndex (b, P::bandDynLookahead), 1.0);
        }
        set (P::wideDynActive, 1.0);
        set (P::wideDynThreshold, -20.0);
        set (P::wideDynLookahead, 1.0);
    }
    p->setRateAndBufferSizeDetails (kRate, kHostBlock);
    p->prepareToPlay (kRate, kHostBlock);
    return p;
}

void fillSignal (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
}

void processorRealtime (benchmark::State& state)
{
    auto p = makeProcessor ((std::int32_t) state.range (0), state.range (1));
    juce::AudioBuffer<float> source (3, kHostBlock), buffer (3, kHostBlock);
    juce::Random random (3);
    fillSignal (source, random);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    state.SetItemsProcessed (state.iterations() * kHostBlock);
    // Seconds of audio per second of CPU time.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kHostBlock / kRate,
                                                     benchmark::Counter::kIsRate);
    p->releaseResources();
}

// Bytes in use from the heap, the large blocks malloc maps on its own included.
std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void processorHeap (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto before = heapInUse();
        state.ResumeTiming();
        auto p = makeProcessor (4, allBandsDynamic);
        state.PauseTiming();
        const auto after = heapInUse();
        state.counters["heapMB"] = (double) (after - before) / (1024.0 * 1024.0);
        p.reset();
        state.ResumeTiming();
    }
}
} // namespace

// Quality codes: 0 Eco, 1 Precise, 2 Insane, 3 Precise-, 4 Insane-.
BENCHMARK (processorRealtime)
    ->ArgNames ({ "quality", "setting" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { defaultPreset, allBandsDynamic } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (processorHeap)->Iterations (3)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
