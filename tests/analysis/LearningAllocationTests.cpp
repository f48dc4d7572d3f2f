// Learning through the controller allocates nothing on the audio thread: neither the learn tap
// nor the data requests of the editor tick that the audio thread serves between its sub-blocks.
#include "LearnTestSupport.h"
#include "product/processor/ProductDataIds.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantrel::test
{
class LearningAllocationTest : public AppDataTest
{
};

TEST_F (LearningAllocationTest, AudioThreadAllocatesNothingWhileLearning)
{
    for (const double channelMode : { 1.0, 0.0 }) // "Stereo" (two-lane engine), "Mono" (per channel)
    {
        auto p = makeLearningProcessor();
        p->set (ProductParams::channels, channelMode);
        auto& c = p->getLearnController();
        c.prepareLearning();
        c.startLearning();
        const auto noise = pinkNoise (15);

        std::atomic<bool> stop { false };
        std::atomic<long> audioCalls { 0 };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&] {
            juce::AudioBuffer<double> io (3, kLearnHostBlock);
            juce::MidiBuffer midi;
            size_t at = 0;
            while (! stop)
            {
                for (int i = 0; i < kLearnHostBlock; ++i, at = (at + 1) % noise.size())
                {
                    io.setSample (0, i, noise[at]);
                    io.setSample (1, i, noise[at]);
                    io.setSample (2, i, 0.0);
                }
                const juce::ScopedLock lock (p->getCallbackLock());
                const long before = heap::calls.load();
                heap::watchingThisThread = true;
                p->processBlock (io, midi);
                heap::watchingThisThread = false;
                // Only this thread's calls count: the tick thread allocates freely.
                if (blocks++ > 20)
                    audioCalls += heap::calls.load() - before;
            }
        });
        // The editor tick, while audio runs: the audio thread serves these requests.
        // The first requests arrive after the audio thread is warm, as on a loaded machine: storage
        // grown on first use would show.
        while (blocks.load() < 40)
            juce::Thread::sleep (1);
        // At least 60 ticks, and on a loaded machine until enough blocks have run beside them.
        for (int tick = 0; tick < 60 || (blocks.load() <= 25 && tick < 10000); ++tick)
        {
            c.updateSignalStatistics (SmartOperation::StaticMatch);
            p->receiveRemoteValues();
            juce::Thread::sleep (2);
        }
        stop = true;
        audio.join();
        c.stopLearning();
        EXPECT_GT (blocks.load(), 25);
        EXPECT_EQ (audioCalls.load(), 0) << "channel mode " << channelMode;
        EXPECT_TRUE (c.hasLearnedData());
    }
}
} // namespace vantrel::test
