// After preparation, the block runners and resampling stages never allocate. Every global
// allocation of this test program is counted while a run is being watched.
#include "dsp/engine/BiquadRunners.h"
#include "dsp/engine/DelayLines.h"
#include "dsp/engine/DspEngine.h"
#include "dsp/engine/EnginePreparation.h"
#include "dsp/engine/HalfBand.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

using namespace vantrel::dsp;

// Calls the resampling stages, biquad runners and delay lines directly, on state borrowed from one
// prepared engine, without going through its processing entry. Each round takes a short block up
// to eight times the rate and back down, then runs the filters and delays over the same small
// buffers. Setup comes first because counting starts only once the watch exists.
TEST (RunnerAllocation, StagesAndRunnersAllocateNothingAfterPreparation)
{
    auto engine = std::make_unique<DspEngine>();
    constructDspEngine (*engine);
    engine->mono.quality = qualityInsaneMinus;
    engine->stereo.quality = qualityInsaneMinus;
    setEngineSampleRate (*engine, 44100.0);
    auto& e = engine->mono;
    auto& s = engine->stereo;

    double in[32], up[256], mid[64], out[32];
    Lanes2 in2[32], up2[256], out2[32];
    for (int i = 0; i < 32; ++i)
    {
        in[i] = std::sin (0.1 * i);
        in2[i] = Lanes2 (in[i], -in[i]);
    }

    // The reset falls inside the watch, so it is held to the same zero count as the processing.
    vantrel::test::heap::Watch watch;
    resetDspEngine (*engine);
    for (int block = 0; block < 20; ++block)
    {
        const std::uint32_t n = 1 + static_cast<std::uint32_t> (block) % 32;
        upsample2x (*e.up2Main, in, mid, n);
        upsample2x (e.up4Main->first, mid, up + 4 * n, 2 * n);
        upsample2x (e.up4Main->second, up + 4 * n, up, 2 * n);
        // Writes from up + 4 * n, over the input of the call before it, so the two cannot be
        // swapped. With n = 4 it reads up[24] to up[31] and fills up[16] to up[31].
        upsample2x (e.up4Main->second, up + 6 * n, up + 4 * n, 2 * n);
        downsampleMulti (*e.down4, activeDownsamplerState (e), up, mid, 2 * n);
        downsample2x (activeResampler2x (e), mid, out, n);
        zeroStuff2x (e.resampler4x345.upMain.first, in, up, n);

        upsampleStereo2x (*s.up2Main, in2, up2, n);
        downsampleStereo2x (*s.down2, activeResampler2x (s).centreDelay, activeResampler2x (s).centreTap, up2, out2, n);

        processBiquadBlock (e.ratioSmoother, in, n);
        processBiquadBlockShared (e.core.staticSet.sectionsA[0], in, n, e.core.bank.detectorSections[0]);
        processBiquadBlock (s.core.staticSet.sectionsA[1], in2, n);
        passThroughDelayLine (e.dryMain, out, n);
        passThroughDelayLine (s.dryMain, out2, n);
    }
    EXPECT_EQ (watch.stop(), 0);
    EXPECT_TRUE (std::isfinite (out[0]));
}
