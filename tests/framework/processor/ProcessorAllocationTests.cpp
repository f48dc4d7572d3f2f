// The block path allocates nothing once prepared: global operator new and delete are replaced in
// this test program by counting versions, and blocks are run with pending parameter changes, both
// precisions, bypass and a block longer than announced.
#include "tests/framework/processor/TestProcessor.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/HeapWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace vantrel::test
{
namespace
{
class ProcessorAllocationTest : public AppDataTest
{
protected:
    // Counts heap calls (allocations and frees) made by body.
    template <typename Body>
    long heapCallsDuring (Body&& body)
    {
        heap::Watch watch;
        body();
        return watch.stop();
    }
};

// A new and delete pair the compiler may not elide (it may drop a plain `delete new int`).
void newAndDelete()
{
    int* volatile p = new int (1);
    delete p;
}

TEST_F (ProcessorAllocationTest, TheWatchSeesHeapCalls)
{
    // Guards the tests below against passing because nothing was counted.
    EXPECT_EQ (heapCallsDuring (newAndDelete), 2);
    EXPECT_EQ (heapCallsDuring ([] { std::vector<double> v (4); }), 2);
#if TIRNEL_HEAP_WATCH_MALLOC
    // C's allocation functions too (JUCE's own blocks come from them), each call counted once.
    EXPECT_EQ (heapCallsDuring ([] {
                   void* volatile p = std::malloc (16); // kept: a pair the compiler may not drop
                   std::free (p);
               }),
               2);
#endif
}

TEST_F (ProcessorAllocationTest, ProcessBlockAllocatesNothingAfterPrepare)
{
    TestProcessor processor;
    processor.prepare (48000.0, 512);
    auto& state = processor.getStateManager();
    juce::AudioBuffer<float> floats (2, 512);
    juce::AudioBuffer<float> longFloats (2, 1500);
    juce::AudioBuffer<double> doubles (2, 512);
    floats.clear();
    longFloats.clear();
    doubles.clear();
    juce::MidiBuffer midi;

    const auto calls = heapCallsDuring ([&] {
        const juce::ScopedLock lock (processor.getCallbackLock());
        for (int round = 0; round < 4; ++round)
        {
            for (int i = 0; i < TestParams::count; ++i)
                state.getParameter (i).setChangedBits (ParameterChangedBits::allOrdinary);
            processor.processBlock (floats, midi);
            processor.processBlock (doubles, midi);
            processor.processBlockBypassed (floats, midi);
            processor.processBlock (longFloats, midi);
        }
    });
    EXPECT_EQ (calls, 0);
    EXPECT_GT (processor.recordedCount.load(), 0);

    // The counter does see allocations.
    EXPECT_GT (heapCallsDuring (newAndDelete), 0);
}

// A host's wrapper hands over null from its destructor, where a failed allocation would end the
// process: handing over play heads allocates nothing, and the processor answers the latest one.
TEST_F (ProcessorAllocationTest, HandingOverPlayHeadsAllocatesNothing)
{
    struct AtSample final : juce::AudioPlayHead
    {
        explicit AtSample (juce::int64 t) : time (t) {}
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (time);
            return info;
        }
        juce::int64 time;
    };
    TestProcessor processor;
    AtSample first (1), second (2);
    const auto calls = heapCallsDuring ([&] {
        processor.setPlayHead (&first);
        processor.setPlayHead (&second);
        processor.setPlayHead (nullptr);
        processor.setPlayHead (&second);
    });
    EXPECT_EQ (calls, 0);
    ASSERT_NE (processor.getPlayHead(), nullptr);
    EXPECT_EQ (*processor.getPlayHead()->getPosition()->getTimeInSamples(), juce::int64 (2));
    processor.setPlayHead (nullptr);
    EXPECT_FALSE (processor.getPlayHead()->getPosition().hasValue());
}
} // namespace
} // namespace vantrel::test
