// After preparation the stereo entry never allocates, whatever it runs: every channel mode and
// quality code, dynamics with lookahead, internal and external sidechain, bypass, the analyser taps
// and the learning tap. Every global allocation of this test program is counted while a run is
// watched.
#include "StereoEngineTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

// Drives processStereoBlock through 90 combinations of mode, quality and the surgical flag, each
// on a freshly built engine with three bell bands and the wide band set up. The engine is
// configured and reset first, the test signals are generated next, and only then does the watch
// start. More than 350 blocks of changing length follow, with learning, sidechain source and
// bypass switched along the way, so the switching is counted too.
TEST (StereoAllocation, BlockRoadAllocatesNothingAfterPreparation)
{
    for (const std::int32_t mode : { 0, 1, 2, 3, 4, 5, 6, 7, 8 })
        for (const std::int32_t quality : { 0, 1, 2, 3, 4 })
            for (const bool surgical : { false, true })
            {
                SCOPED_TRACE ("mode " + std::to_string (mode) + ", quality " + std::to_string (quality)
                              + (surgical ? " Surgical" : " Musical"));
                auto engine = makeStereoEngine ({ quality, 44100.0, true, true }, mode);
                engine->mono.core.surgical = surgical;
                engine->stereo.core.surgical = surgical;
                for (std::int32_t b = 0; b < 3; ++b)
                {
                    setBandMode (*engine, b, true, b == 0 ? 0 : 1, b == 1, b == 1);
                    // Gives 300, 1200 and 2100 Hz. Each core divides by its own coreRate, so its
                    // design gets cycles per sample at the rate of that core.
                    const double f = 300.0 + 900.0 * b;
                    designBandFilter (engine->mono.core, b, shapeBell, false, false, f / engine->mono.core.bank.coreRate,
                                      1.0, b == 2 ? 0.5 : 2.0, f / engine->mono.core.bank.coreRate, 1.0, 0.1);
                    designBandFilter (engine->stereo.core, b, shapeBell, false, false, f / engine->stereo.core.bank.coreRate,
                                      1.0, b == 2 ? 0.5 : 2.0, f / engine->stereo.core.bank.coreRate, 1.0, 0.1);
                    setBandDynamics (*engine, b, false, 1, b == 2 ? 1 : 0, 3.0, 2.0, 40.0);
                }
                setBandDynamics (*engine, kWideBand, false, 0, 0, 2.0, 5.0, 60.0);
                setBandMode (*engine, kWideBand, true, 1, false, true);
                resetDspEngine (*engine);

                // These vectors allocate, so they have to exist before the watch starts.
                const auto input = sine (6000, 440.0, 44100.0, 0.8);
                const auto sidechain = sine (6000, 90.0, 44100.0, 0.5);

                vantrel::test::heap::Watch watch;
                std::size_t pos = 0;
                int step = 0;
                while (pos < input.size())
                {
                    // As 7 and 32 share no factor, 32 successive steps give every length from 1 to
                    // 32 once: 1, 8, 15, 22, 29, 4 and so on. The minimum cuts the last block to
                    // the samples left.
                    const auto n = static_cast<std::int32_t> (
                        std::min<std::size_t> (1 + static_cast<std::size_t> (step * 7 % 32), input.size() - pos));
                    AudioBlock2 main, sc;
                    main.count = sc.count = n;
                    for (std::int32_t i = 0; i < n; ++i)
                    {
                        main.samples[i] = { input[pos + static_cast<std::size_t> (i)], -input[pos + static_cast<std::size_t> (i)] };
                        sc.samples[i] = { sidechain[pos + static_cast<std::size_t> (i)], 0.25 };
                    }
                    // The switching periods differ, so the flags overlap in changing combinations.
                    // At step 75 stereo learning (75 / 20 = 3), the external sidechain (1) and
                    // bypass (1) are on, while mono learning (2) is off.
                    engine->stereo.learning = (step / 20) % 2 == 1;
                    engine->mono.learning = (step / 30) % 2 == 1;
                    engine->externalSidechain = (step / 40) % 2 == 1;
                    engine->stereo.bypass = engine->mono.bypass = (step / 70) % 2 == 1;
                    processStereoBlock (*engine, main, sc, false, step % 4);
                    pos += static_cast<std::size_t> (n);
                    ++step;
                }
                EXPECT_EQ (watch.stop(), 0);
            }
}
