// The product's own threads short of memory and stuck: a thread that starts with no memory at all
// (the learn thread, also where its operation lets the shortage go, and the analysis thread whose
// decoder allocates) ends its work saying memory instead of ending the process; a host's thread with
// no memory that prepares or asks for an editor has the shortage said, not thrown at it; stopping the
// analysis thread while it waits in a read that never returns leaves the thread to end by itself (a
// thread killed in a read ends the process) without touching the controller that went meanwhile.
#include "LearnTestSupport.h"
#include "tests/support/HeapWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace vantrel::test
{
namespace ThreadStartThreadingTests
{
// What the test sees of its reader, which the analysis owns.
struct ReaderSeen
{
    std::atomic<bool> reading { false }, gone { false };
};

// Every read waits for one byte of a FIFO.
class FifoReader : public juce::AudioFormatReader
{
public:
    FifoReader (int fifo, std::shared_ptr<ReaderSeen> seenByTest)
        : juce::AudioFormatReader (nullptr, "FIFO"), fd (fifo), seen (std::move (seenByTest))
    {
        sampleRate = kLearnRate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 2;
        lengthInSamples = (juce::int64) (10 * kLearnRate);
    }
    ~FifoReader() override { seen->gone = true; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64,
                      int numSamples) override
    {
        char byte = 0;
        seen->reading = true;
        const bool answered = ::read (fd, &byte, 1) == 1;
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                std::fill (destChannels[ch] + startOffsetInDestBuffer, destChannels[ch] + startOffsetInDestBuffer + numSamples, 0);
        return answered;
    }

private:
    const int fd;
    std::shared_ptr<ReaderSeen> seen;
};

// Reads noise as a decoder does that allocates as it reads (through operator new, which the heap
// watch can refuse a starved thread).
class AllocatingReader : public juce::AudioFormatReader
{
public:
    AllocatingReader() : juce::AudioFormatReader (nullptr, "decoder")
    {
        sampleRate = kLearnRate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 1;
        lengthInSamples = (juce::int64) (10 * kLearnRate);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64,
                      int numSamples) override
    {
        std::vector<float> decoded ((size_t) numSamples);
        for (auto& x : decoded)
            x = random.nextFloat() * 0.5f - 0.25f;
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                std::memcpy (destChannels[ch] + startOffsetInDestBuffer, decoded.data(), sizeof (float) * (size_t) numSamples);
        return true;
    }

private:
    juce::Random random { 3 };
};

// A controller whose operation computes, outside the controller, until the test lets it go.
struct Gate
{
    std::atomic<bool> computing { false }, release { false };
};

class HeldController : public VantrelTemplateLearnController
{
public:
    explicit HeldController (std::shared_ptr<Gate> g) : VantrelTemplateLearnController (nullptr, {}), gate (std::move (g)) {}

    void runSmartOperation (int, const SmartOperationOptions&) override
    {
        runWithoutOwner ([g = gate] {
            g->computing = true;
            while (! g->release.load())
                juce::Thread::sleep (1);
        });
    }

private:
    const std::shared_ptr<Gate> gate;
};

// An operation that lets its bad_alloc go: the learn thread itself says memory.
class AllocatingOperationController : public VantrelTemplateLearnController
{
public:
    AllocatingOperationController() : VantrelTemplateLearnController (nullptr, {}) {}
    ~AllocatingOperationController() override { stopLearnThread(); }

    void runSmartOperation (int, const SmartOperationOptions&) override
    {
        std::vector<double> work (4096);
        work[0] = 1.0;
    }
};
} // namespace ThreadStartThreadingTests

class ThreadStartThreadingTest : public AppDataTest
{
};

TEST_F (ThreadStartThreadingTest, AThreadStartedWithNoMemorySaysMemory)
{
    // The learn thread: its operation finds no memory and gives no result.
    {
        auto p = makeProductProcessor();
        learn (*p, pinkNoise (14), 1.0);
        auto& c = p->getLearnController();
        SmartOperationOptions options {};
        options[SmartOption::amount] = 1.0;
        {
            heap::StarvedNewThreads starved;
            c.postOperation (SmartOperation::GenerateStartingPoint, options);
            ASSERT_TRUE (waitUntil ([&c] { return c.busy.load() == 0; }));
        }
        EXPECT_TRUE (c.didLastResultRunShortOfMemory());
        EXPECT_EQ (c.getLastResultText(), juce::String());
        EXPECT_STREQ (c.getLastOperationFailure(), VantrelTemplateLearnController::kShortOfMemoryForResultText);
        // The thread could not even make the text: the editor's next look says it.
        p->sayUnsaidShortOfMemory();
        EXPECT_EQ (p->takePendingBannerText(), juce::String (VantrelTemplateLearnController::kShortOfMemoryForResultText));
        EXPECT_TRUE (c.stopLearnThread());
    }
    // The analysis thread: its decoder finds no memory, and the run ends saying so.
    {
        VantrelTemplateLearnController c (nullptr, {});
        VantrelTemplateLearnController::AnalyzerThread analysis (c, std::make_unique<ThreadStartThreadingTests::AllocatingReader>(),
                                                                  (std::int64_t) (10 * kLearnRate), false);
        ASSERT_EQ (analysis.prepare(), juce::String());
        const long refusedBefore = heap::refusedToStarved.load();
        {
            heap::StarvedNewThreads starved;
            ASSERT_TRUE (analysis.start().wasOk());
            ASSERT_TRUE (waitUntil ([&analysis] { return ! analysis.isThreadRunning(); }));
        }
        EXPECT_GT (heap::refusedToStarved.load(), refusedBefore) << "memory never ran short";
        EXPECT_TRUE (analysis.ranShortOfMemory.load());
        EXPECT_EQ (analysis.framesAnalysed.load(), 0);
    }
}

TEST_F (ThreadStartThreadingTest, AnOperationWithNoMemoryIsReportedByALearnThreadThatHasNone)
{
    ThreadStartThreadingTests::AllocatingOperationController c;
    {
        heap::StarvedNewThreads starved;
        c.postOperation (SmartOperation::GenerateStartingPoint, {});
        ASSERT_TRUE (waitUntil ([&c] { return c.busy.load() == 0; })) << "the operation never ended";
    }
    EXPECT_TRUE (c.didLastResultRunShortOfMemory());
    EXPECT_STREQ (c.getLastOperationFailure(), VantrelTemplateLearnController::kShortOfMemoryForResultText);
    EXPECT_TRUE (c.stopLearnThread());
}

TEST_F (ThreadStartThreadingTest, APreparationOnAHostThreadWithNoMemoryIsSaidFromTheMessageThread)
{
    auto p = makeProductProcessor();
    {
        // The host prepares on a thread of its own, which finds no memory at all.
        heap::StarvedNewThreads starved;
        std::thread host ([&p] { p->prepareToPlay (96000.0, 512); });
        host.join();
    }
    EXPECT_TRUE (p->isShortOfMemory());
    p->sayUnsaidShortOfMemory();
    EXPECT_EQ (p->takePendingBannerText(),
               juce::String ("Not enough memory to prepare the processing: the audio passes through unprocessed."));
}

TEST_F (ThreadStartThreadingTest, AnEditorAskedForOnAThreadWithNoMemoryIsRefusedWithItsReason)
{
    auto p = makeProductProcessor();
    juce::AudioProcessorEditor* editor = nullptr;
    {
        // Nothing of the editor is made: its room or its first allocation is refused.
        heap::StarvedNewThreads starved;
        std::thread host ([&p, &editor] { editor = p->createEditor(); });
        host.join();
    }
    EXPECT_EQ (editor, nullptr);
    ASSERT_NE (p->whyNoEditor(), nullptr);
    EXPECT_STREQ (p->whyNoEditor(), "not enough memory to make it");
}

TEST_F (ThreadStartThreadingTest, StoppingTheAnalysisInAReadThatNeverReturnsLeavesItToEndByItself)
{
    const auto fifo = appData.folder().getChildFile ("stalled.wav").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
    // Read and write ends of our own: nothing answers until this test writes.
    const int readEnd = ::open (fifo.toRawUTF8(), O_RDWR | O_CLOEXEC);
    const int writeEnd = ::open (fifo.toRawUTF8(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (readEnd, 0);
    ASSERT_GE (writeEnd, 0);
    const auto reader = std::make_shared<ThreadStartThreadingTests::ReaderSeen>();

    auto c = std::make_unique<VantrelTemplateLearnController> (nullptr, VantrelTemplateLearnController::LearnAudioProbe {});
    auto analysis = std::make_unique<VantrelTemplateLearnController::AnalyzerThread> (
        *c, std::make_unique<ThreadStartThreadingTests::FifoReader> (readEnd, reader), (std::int64_t) (10 * kLearnRate), false);
    ASSERT_EQ (analysis->prepare(), juce::String());
    ASSERT_TRUE (analysis->start().wasOk());
    ASSERT_TRUE (waitUntil ([&reader] { return reader->reading.load(); }));

    // The close returns while the read still waits; the controller goes too.
    EXPECT_FALSE (analysis->stop (20));
    analysis.reset();
    c.reset();
    EXPECT_FALSE (reader->gone.load());

    // The read returns now: the thread ends by itself, touching nothing that went (the sanitizers
    // watch), and lets its reader go.
    ASSERT_EQ (::write (writeEnd, "x", 1), 1);
    EXPECT_TRUE (waitUntil ([&reader] { return reader->gone.load(); }));
    ::close (writeEnd);
    ::close (readEnd);
}
TEST_F (ThreadStartThreadingTest, StoppingTheLearnThreadInALongComputationLeavesItToEndByItself)
{
    const int threadsBefore = WorkerThread::getRunningCount();
    const auto gate = std::make_shared<ThreadStartThreadingTests::Gate>();
    auto c = std::make_unique<ThreadStartThreadingTests::HeldController> (gate);
    c->postOperation (SmartOperation::GenerateStartingPoint, {});
    ASSERT_TRUE (waitUntil ([&gate] { return gate->computing.load(); }));

    // The close returns while the computation goes on; the controller goes too.
    EXPECT_FALSE (c->stopLearnThread (20));
    c.reset();

    // The computation ends: the thread ends by itself, touching nothing of the controller.
    gate->release = true;
    EXPECT_TRUE (waitUntil ([threadsBefore] { return WorkerThread::getRunningCount() == threadsBefore; }));
}
} // namespace vantrel::test
