// Analysers prepared and fed on several threads at once (the FFT planner is process-wide), and the
// frame hand-over read from another thread while the owner feeds.
#include "dsp/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace vantrel::analysis
{
// Runs analysers in two threading patterns. In the first test each of four threads owns the
// analysers it prepares and feeds, so nothing of the test's own is shared but an atomic failure
// count, checked once all threads have joined. In the second, one analyser is shared: the test's
// thread feeds it while a reader copies frames until an atomic flag stops it.
TEST (SpectrumAnalyzerThreading, ConcurrentPreparationAndFeeding)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 44100.0 };
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (double rate : rates)
        threads.emplace_back ([rate, &failures]
        {
            for (int round = 0; round < 4; ++round)
            {
                SpectrumAnalyzer a (kAnalyzerInputGain);
                a.scalingMode = 3;
                a.statisticsMode = 1;
                // Even rounds use the given rate and odd rounds its double, so the 48000 thread
                // goes 48000, 96000, 48000, 96000.
                if (! a.setSampleRate (round % 2 == 0 ? rate : rate * 2.0))
                    ++failures;
                double block[32];
                for (int done = 0; done < 3 * a.frameLength(); done += 32)
                {
                    for (int i = 0; i < 32; ++i)
                        block[i] = std::sin (0.05 * (done + i));
                    a.analyzeMonoBlock (block, 32);
                }
                if (! a.newFrameReady() || ! std::isfinite (a.outputPower[200]))
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (failures.load(), 0);
}

TEST (SpectrumAnalyzerThreading, FramesCanBeCopiedWhileTheOwnerFeeds)
{
    SpectrumAnalyzer a (kAnalyzerInputGain);
    a.scalingMode = 3;
    ASSERT_TRUE (a.setSampleRate (44100.0));
    std::atomic<bool> done { false };
    std::thread reader ([&]
    {
        std::vector<float> frame (static_cast<std::size_t> (5120));
        while (! done.load())
            a.copyLatestFrames (frame.data(), nullptr);
    });
    double block[32];
    // 20 * 5120 samples in blocks of 32 make 3200 calls, during which the reader keeps copying.
    for (int n = 0; n < 20 * 5120; n += 32)
    {
        for (int i = 0; i < 32; ++i)
            block[i] = std::sin (0.01 * (n + i));
        a.analyzeMonoBlock (block, 32);
    }
    done = true;
    // The flag must be set before the join, or the reader's loop would never end.
    reader.join();
    EXPECT_TRUE (a.newFrameReady());
}
} // namespace vantrel::analysis
