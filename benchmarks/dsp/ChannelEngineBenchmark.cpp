// Cost of one 32-sample sub-block through the single-signal engine, by quality code, with a
// static EQ and with dynamics (three dynamic bands and the wide band, lookahead on).
#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace vantrel::dsp;

namespace
{
// Builds a mono engine for one run: rate and quality come first, then the bands, and the reset
// last, so the first timed block starts from reset state with every setting in place.
std::unique_ptr<DspEngine> makeBenchEngine (std::int32_t quality, bool dynamics)
{
    auto engine = std::make_unique<DspEngine>();
    constructDspEngine (*engine);
    engine->channelMode = channelMono;
    engine->mono.quality = engine->stereo.quality = quality;
    setEngineSampleRate (*engine, 48000.0);
    auto& core = engine->mono.core;
    // Read after setEngineSampleRate, because the design below takes each frequency as a fraction
    // of the core's own rate.
    const double rate = core.bank.coreRate;
    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const bool dynamic = dynamics && b < 3;
        setBandMode (*engine, b, true, dynamic ? 1 : 0, true, dynamic);
        // Bands are spaced by a constant ratio: band 0 at 100 Hz, band 1 at 250 Hz, band 3 at
        // 1562.5 Hz.
        const double f = 100.0 * std::pow (2.5, b);
        designBandFilter (core, b, shapeBell, false, false, f / rate, 1.0, b % 2 == 0 ? 2.0 : 0.5, f / rate, 1.0, 0.1);
        setBandDynamics (*engine, b, false, 0, 0, 3.0, 5.0, 50.0);
    }
    if (dynamics)
    {
        setBandDynamics (*engine, kWideBand, false, 0, 0, 2.0, 5.0, 50.0);
        setBandMode (*engine, kWideBand, true, 1, false, true);
    }
    resetDspEngine (*engine);
    return engine;
}

void channelBlock (benchmark::State& state)
{
    auto engine = makeBenchEngine (static_cast<std::int32_t> (state.range (0)), state.range (1) != 0);
    AudioBlock block;
    double phase = 0.0;
    for (auto _ : state)
    {
        // The block is processed in place, so each iteration must refill it; the measured time
        // therefore includes 32 std::sin calls. Phase runs on across blocks, which keeps the sine
        // (about 436 Hz at 48 kHz) free of jumps.
        block.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            block.samples[i] = 0.5 * std::sin (phase);
            phase += 0.0571;
        }
        processChannelBlock (*engine, block, block, false, analyzerOff, false);
        benchmark::DoNotOptimize (block.samples[0]);
    }
    // One item is one sample, so items per second divided by 48000 gives the multiple of real
    // time.
    state.SetItemsProcessed (state.iterations() * 32);
}
} // namespace

BENCHMARK (channelBlock)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 } })->ArgNames ({ "quality", "dynamics" });
BENCHMARK_MAIN();
