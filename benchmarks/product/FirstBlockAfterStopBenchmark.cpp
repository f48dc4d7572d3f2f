// The first block after audio has stopped for 150 ms, when the message thread changed the whole
// state just before the transport starts: (a) the next preset from the editor's road (the preset,
// then the flush and the dispatch with the host's display update) and (b) a session recall
// through the host state (which leaves the hooks to the next dispatch). Blocks of 64 frames at
// 48 kHz and 32 frames at 192 kHz, under the callback lock as a host calls them; reports the
// longest first block of 40 stops and the block's period.
#include "product/processor/TirnelProcessor.h"

#include "benchmarks/support/ScratchAppData.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace vantrel;

namespace
{
using Clock = std::chrono::steady_clock;
enum Road : std::int64_t { nextPresetFromTheEditor = 0, sessionRecall = 1 };

void firstBlockAfterAStop (benchmark::State& state)
{
    const int frames = int (state.range (0));
    const double rate = double (state.range (1));
    const auto road = state.range (2);
    bench::scratch();
    std::unique_ptr<VantrelTirnelXEAudioProcessor> p (dynamic_cast<VantrelTirnelXEAudioProcessor*> (createPluginFilter()));
    p->setRateAndBufferSizeDetails (rate, frames);
    p->prepareToPlay (rate, frames);
    juce::AudioBuffer<float> buffer (2, frames);
    juce::MidiBuffer midi;
    const auto block = [&] {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (ch, i, 0.25f * (float) std::sin (0.05 * i));
        const auto start = Clock::now();
        {
            const VantrelAudioProcessor::BlockEntry entry (*p);
            const juce::ScopedLock lock (p->getCallbackLock());
            p->processBlock (buffer, midi);
        }
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    };
    juce::MemoryBlock sessions[2];
    for (auto& s : sessions)
    {
        p->getStateManager().nextPreset();
        p->flushParameterChanges();
        p->getStateInformation (s);
    }
    for (int i = 0; i < 200; ++i)
        block();

    for (auto _ : state)
    {
        double longest = 0.0;
        for (int stop = 0; stop < 40; ++stop)
        {
            for (int i = 0; i < 50; ++i)
                block();
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            if (road == nextPresetFromTheEditor)
            {
                if (p->getStateManager().nextPreset())
                {
                    p->flushParameterChanges();
                    p->dispatchAndUpdateHostDisplay();
                }
            }
            else
                p->setStateInformation (sessions[stop % 2].getData(), int (sessions[stop % 2].getSize()));
            longest = std::max (longest, block());
        }
        state.counters["first_block_max_us"] = longest;
        state.counters["period_us"] = double (frames) * 1.0e6 / rate;
    }
}
BENCHMARK (firstBlockAfterAStop)
    ->Args ({ 64, 48000, nextPresetFromTheEditor })
    ->Args ({ 32, 192000, nextPresetFromTheEditor })
    ->Args ({ 64, 48000, sessionRecall })
    ->Args ({ 32, 192000, sessionRecall })
    ->Iterations (1)
    ->Repetitions (3)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
