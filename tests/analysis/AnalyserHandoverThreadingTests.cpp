// The analyser data arrives while audio runs: an instance plays on a mono track with nothing reading
// its analyser, then an editor opens or learning starts. The data is made on the caller's thread and
// taken in between two blocks; the audio thread touches the heap in no block, and learning then
// learns from the audio that follows.
#include "LearnTestSupport.h"
#include "tests/analysis/WatchedAudioThread.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace vantrel::test
{
class AnalyserHandoverTest : public AppDataTest
{
};

TEST_F (AnalyserHandoverTest, DataMadeWhileAudioRunsIsTakenInWithoutTheAudioThreadTouchingTheHeap)
{
    for (const bool editorFirst : { true, false })
    {
        SCOPED_TRACE (editorFirst ? "editor opens, then learning starts" : "learning starts");
        auto p = makeProductProcessor (kLearnRate, true);
        WatchedAudioThread audio (*p, pinkNoise (15), 1, 6);
        ASSERT_TRUE (audio.waitForBlocks (10));
        if (editorFirst)
        {
            p->setEditorOpen (true); // makes the data; the next block takes it in
            ASSERT_TRUE (audio.waitForBlocks (10));
        }
        auto& c = p->getLearnController();
        c.prepareLearning();
        c.startLearning();
        ASSERT_TRUE (audio.waitForBlocks (200)); // about two seconds of audio
        for (int tick = 0; tick < 5; ++tick)
        {
            c.updateSignalStatistics (SmartOperation::StaticMatch);
            p->receiveRemoteValues();
        }
        audio.stop();
        c.stopLearning();
        p->setEditorOpen (false);

        EXPECT_EQ (audio.heapCalls(), 0);
        ASSERT_TRUE (c.hasLearnedData());
        const auto gated = c.getLearnedCurves().gatedMean;
        EXPECT_GT (*std::max_element (gated.begin(), gated.end()), -60.0);
        EXPECT_FALSE (c.getFineSpectrum().empty());
    }
}
} // namespace vantrel::test
