// Cost of one 32-frame stereo sub-block: the two-lane road ("Stereo") against two single-signal
// engines doing the same work lane by lane, by quality code, with a static EQ (Musical and
// Surgical) and with dynamics (three dynamic bands and the wide band, lookahead on).
#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "dsp/engine/BandModes.h"
#include "dsp/engine/ChannelEngine.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/engine/StereoEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace vantrel::dsp;

namespace
{
// The values are the benchmark's second argument, and their order matters: makeBenchEngine takes
// everything from dynamicMusical upwards as dynamic.
enum Setting : std::int64_t { staticMusical = 0, staticSurgical = 1, dynamicMusical = 2, dynamicSurgical = 3 };

// A template so that the mono and the stereo core get identical bells, each normalised to its own
// core rate.
template <typename T>
void designBands (CoreT<T>& core)
{
    const double rate = core.bank.coreRate;
    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const double f = 100.0 * std::pow (2.5, b);
        designBandFilter (core, b, shapeBell, false, false, f / rate, 1.0, b % 2 == 0 ? 2.0 : 0.5, f / rate, 1.0, 0.1);
    }
}

// Serves both benchmarks: quality, the surgical flag and the bands go to the mono and the stereo
// core alike, and channelMode alone tells the engines apart.
std::unique_ptr<DspEngine> makeBenchEngine (std::int32_t quality, std::int64_t setting, std::int32_t channelMode)
{
    const bool dynamics = setting >= dynamicMusical;
    const bool surgical = setting == staticSurgical || setting == dynamicSurgical;
    auto engine = std::make_unique<DspEngine>();
    constructDspEngine (*engine);
    engine->channelMode = channelMode;
    engine->mono.quality = engine->stereo.quality = quality;
    engine->mono.core.surgical = engine->stereo.core.surgical = surgical;
    engine->stereo.core.stereoLink = true;
    setEngineSampleRate (*engine, 48000.0);
    for (std::int32_t b = 0; b < kBandCount; ++b)
    {
        const bool dynamic = dynamics && b < 3;
        setBandMode (*engine, b, true, dynamic ? 1 : 0, true, dynamic);
        setBandDynamics (*engine, b, false, 0, 0, 3.0, 5.0, 50.0);
    }
    if (dynamics)
    {
        setBandDynamics (*engine, kWideBand, false, 0, 0, 2.0, 5.0, 50.0);
        setBandMode (*engine, kWideBand, true, 1, false, true);
    }
    // Must follow setEngineSampleRate, since designBands divides by the core rate, and comes
    // before the reset that ends the setup.
    designBands (engine->mono.core);
    designBands (engine->stereo.core);
    resetDspEngine (*engine);
    return engine;
}

void stereoRoad (benchmark::State& state)
{
    auto engine = makeBenchEngine (static_cast<std::int32_t> (state.range (0)), state.range (1), channelStereo);
    AudioBlock2 block;
    double phase = 0.0;
    for (auto _ : state)
    {
        block.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            // The lanes differ in level and frequency (about 436 Hz and 567 Hz at 48 kHz), so the
            // right one is no copy of the left.
            block.samples[i] = { 0.5 * std::sin (phase), 0.4 * std::sin (1.3 * phase) };
            phase += 0.0571;
        }
        processStereoBlock (*engine, block, block, false, analyzerOff);
        benchmark::DoNotOptimize (block.samples[0]);
    }
    // Counts frames, not lane samples: 32 per iteration here and in twoSingleSignalEngines, so the
    // two rates compare directly.
    state.SetItemsProcessed (state.iterations() * 32);
}

// The counterpart of stereoRoad: the same two sines go through two separate mono engines, one
// after the other on the same thread. Filling the input costs two std::sin calls per frame in both
// benchmarks, so a difference in time comes from the processing and not from the signal.
void twoSingleSignalEngines (benchmark::State& state)
{
    auto left = makeBenchEngine (static_cast<std::int32_t> (state.range (0)), state.range (1), channelMono);
    auto right = makeBenchEngine (static_cast<std::int32_t> (state.range (0)), state.range (1), channelMono);
    AudioBlock l, r;
    double phase = 0.0;
    for (auto _ : state)
    {
        l.count = r.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            l.samples[i] = 0.5 * std::sin (phase);
            r.samples[i] = 0.4 * std::sin (1.3 * phase);
            phase += 0.0571;
        }
        processChannelBlock (*left, l, l, false, analyzerOff, false);
        processChannelBlock (*right, r, r, false, analyzerOff, false);
        // Both outputs are marked as used, so the compiler cannot drop either lane's work.
        benchmark::DoNotOptimize (l.samples[0]);
        benchmark::DoNotOptimize (r.samples[0]);
    }
    state.SetItemsProcessed (state.iterations() * 32);
}
} // namespace

// Four quality codes by four settings make 16 runs. The next line repeats the same grid, so each
// stereo run has a two-engine run to be read against; change both together.
BENCHMARK (stereoRoad)->ArgsProduct ({ { 0, 1, 3, 4 }, { 0, 1, 2, 3 } })->ArgNames ({ "quality", "setting" });
BENCHMARK (twoSingleSignalEngines)->ArgsProduct ({ { 0, 1, 3, 4 }, { 0, 1, 2, 3 } })->ArgNames ({ "quality", "setting" });
BENCHMARK_MAIN();
