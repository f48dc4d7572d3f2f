// Learning through the controller allocates nothing on the audio thread: neither the learn tap
// nor the data requests of the editor tick that the audio thread serves between its sub-blocks.
#include "LearnTestSupport.h"
#include "product/processor/ProductDataIds.h"
#include "tests/analysis/WatchedAudioThread.h"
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
        WatchedAudioThread audio (*p, pinkNoise (15), 2, 21);
        // The editor tick, while audio runs: the audio thread serves these requests.
        // The first requests arrive after the audio thread is warm, as on a loaded machine: storage
        // grown on first use would show.
        ASSERT_TRUE (audio.waitForBlocks (40));
        // At least 60 ticks, and on a loaded machine until enough blocks have run beside them.
        for (int tick = 0; tick < 60 || (audio.blocksRun() <= 25 && tick < 10000); ++tick)
        {
            c.updateSignalStatistics (SmartOperation::StaticMatch);
            p->receiveRemoteValues();
            juce::Thread::sleep (2);
        }
        audio.stop();
        c.stopLearning();
        EXPECT_GT (audio.blocksRun(), 25);
        EXPECT_EQ (audio.heapCalls(), 0) << "channel mode " << channelMode;
        EXPECT_TRUE (c.hasLearnedData());
    }
}
} // namespace vantrel::test
