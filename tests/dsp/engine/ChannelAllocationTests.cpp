// After preparation the single-signal engine's block road never allocates, whatever it runs:
// every quality code, dynamics with lookahead, an external sidechain, the analyser taps and the
// learning tap. Every global allocation of this test program is counted while a run is watched.
#include "ChannelEngineTestSupport.h"

#include "dsp/design/BandDesign.h"
#include "dsp/design/DynamicsTiming.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace vantrel::dsp;
using namespace vantrel::dsp::test;

// Runs a freshly prepared engine for each quality code, Musical and Surgical, through 20000
// samples in blocks of changing length. Engine, bands and signals are set up first, then a heap
// watch covers the block loop alone and must count zero.
TEST (ChannelAllocation, BlockRoadAllocatesNothingAfterPreparation)
{
    for (const std::int32_t quality : { 0, 1, 2, 3, 4 })
        for (const bool surgical : { false, true })
        {
            SCOPED_TRACE ("quality " + std::to_string (quality) + (surgical ? " Surgical" : " Musical"));
            auto engine = makeEngine ({ quality, 44100.0, true, true });
            auto& core = engine->mono.core;
            core.surgical = surgical;
            // Band frequencies are given as fractions of the core's rate, not of the 44100 Hz
            // input.
            const double rate = core.bank.coreRate;
            for (std::int32_t b = 0; b < 3; ++b)
            {
                // Band 0 stays static while bands 1 and 2 get dynamics, so one run mixes both
                // kinds.
                setBandMode (*engine, b, true, b == 0 ? 0 : 1, b == 1, b == 1);
                designBandFilter (core, b, shapeBell, false, false, (300.0 + 900.0 * b) / rate, 1.0, b == 2 ? 0.5 : 2.0,
                                  (300.0 + 900.0 * b) / rate, 1.0, 0.1);
                setBandDynamics (*engine, b, false, 1, b == 2 ? 1 : 0, 3.0, 2.0, 40.0);
            }
            setBandDynamics (*engine, kWideBand, false, 0, 0, 2.0, 5.0, 60.0);
            setBandMode (*engine, kWideBand, true, 1, false, true);
            resetDspEngine (*engine);

            const auto input = sine (20000, 440.0, 44100.0, 0.8);
            const auto sidechain = sine (20000, 90.0, 44100.0, 0.5);
            std::vector<double> out (input.size());

            // Starts after the signal vectors exist, since their own allocations would be counted.
            vantrel::test::heap::Watch watch;
            std::size_t pos = 0;
            int step = 0;
            while (pos < input.size())
            {
                // Lengths run 1, 8, 15, 22, 29, 4 and so on; 7 and 32 share no factor, so 32 steps
                // in a row visit each length from 1 to 32 once, until the last block is cut to
                // what remains.
                const auto n = static_cast<std::int32_t> (std::min<std::size_t> (1 + static_cast<std::size_t> (step * 7 % 32), input.size() - pos));
                AudioBlock main, sc;
                main.count = sc.count = n;
                for (std::int32_t i = 0; i < n; ++i)
                {
                    main.samples[i] = input[pos + static_cast<std::size_t> (i)];
                    sc.samples[i] = sidechain[pos + static_cast<std::size_t> (i)];
                }
                // The three switches flip every 50, 80 and 200 blocks, so they overlap in changing
                // combinations: at step 80 learning and the external sidechain are both on, at
                // step 100 only the latter.
                engine->mono.learning = (step / 50) % 2 == 1;
                const bool external = (step / 80) % 2 == 1;
                engine->mono.bypass = (step / 200) % 2 == 1;
                processChannelBlock (*engine, main, sc, false, step % 4, external);
                pos += static_cast<std::size_t> (n);
                ++step;
            }
            EXPECT_EQ (watch.stop(), 0);
        }
}
