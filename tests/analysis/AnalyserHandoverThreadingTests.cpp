// The analyser data arrives while audio runs: an instance plays on a mono track with nothing reading
// its analyser, then an editor opens or learning starts. The data is made on the caller's thread and
// taken in between two blocks; the audio thread touches the heap in no block, and learning then
// learns from the audio that follows.
#include "LearnTestSupport.h"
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
        const auto noise = pinkNoise (15);

        std::atomic<bool> stop { false };
        std::atomic<long> audioCalls { 0 };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&] {
            const int channels = std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
            juce::AudioBuffer<double> io (channels, kLearnHostBlock);
            juce::MidiBuffer midi;
            size_t at = 0;
            while (! stop)
            {
                io.clear();
                for (int i = 0; i < kLearnHostBlock; ++i, at = (at + 1) % noise.size())
                    io.setSample (0, i, noise[at]);
                const juce::ScopedLock lock (p->getCallbackLock());
                const long before = heap::calls.load();
                heap::watchingThisThread = true;
                p->processBlock (io, midi);
                heap::watchingThisThread = false;
                // The first blocks may grow JUCE's own storage; from then on nothing may.
                if (blocks++ > 5)
                    audioCalls += heap::calls.load() - before;
            }
        });
        const auto waitForBlocks = [&blocks] (int count) {
            const int target = blocks.load() + count;
            while (blocks.load() < target)
                juce::Thread::sleep (1);
        };

        waitForBlocks (10);
        if (editorFirst)
        {
            p->setEditorOpen (true); // makes the data; the next block takes it in
            waitForBlocks (10);
        }
        auto& c = p->getLearnController();
        c.prepareLearning();
        c.startLearning();
        waitForBlocks (200); // about two seconds of audio
        for (int tick = 0; tick < 5; ++tick)
        {
            c.updateSignalStatistics (SmartOperation::StaticMatch);
            p->receiveRemoteValues();
        }
        stop = true;
        audio.join();
        c.stopLearning();
        p->setEditorOpen (false);

        EXPECT_EQ (audioCalls.load(), 0);
        ASSERT_TRUE (c.hasLearnedData());
        const auto gated = c.getLearnedCurves().gatedMean;
        EXPECT_GT (*std::max_element (gated.begin(), gated.end()), -60.0);
        EXPECT_FALSE (c.getFineSpectrum().empty());
    }
}
} // namespace vantrel::test
