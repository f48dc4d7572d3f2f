// Parameter changes raced against the audio thread: a GUI thread edits while the audio thread
// processes blocks under the callback lock (as the host wrapper does) and the hook is slow, so
// changes arrive while it runs. No change may be lost: once both stop, the DSP has seen the last
// value of every edited parameter. Runs under ThreadSanitizer in CI.
#include "tests/framework/processor/TestProcessor.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel::test
{
namespace
{
class ProcessorDispatchThreadingTest : public AppDataTest
{
};

TEST_F (ProcessorDispatchThreadingTest, ChangesRacingTheHookAreNeverLost)
{
    TestProcessor processor;
    processor.prepare (48000.0, 64);
    auto& state = processor.getStateManager();
    // A slow hook widens the window in which a new change lands while the old one is applied.
    processor.hook = [] (std::int32_t) {
        for (int i = 0; i < 50; ++i)
            std::this_thread::yield();
    };

    const std::int32_t edited[] = { TestParams::gain, TestParams::q, TestParams::quality, TestParams::ratio };
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
    });
    std::thread host ([&] {
        // The host writes automation to another parameter meanwhile.
        for (int k = 0; k < 2000 && ! stop.load(); ++k)
            processor.getHostParameter (TestParams::attack)->setValue ((float) (k % 100) / 100.0f);
    });

    constexpr int steps = 400;
    for (int k = 1; k <= steps; ++k)
        for (auto index : edited)
            processor.setParameterFromEditor (index, (float) ((k * 7 + index) % 101) / 100.0f);

    stop = true;
    audio.join();
    host.join();

    // One more block start delivers whatever is still pending.
    processor.releaseResources(); // not running: no per-block limit
    processor.dispatchParameterChanges();
    for (auto index : edited)
    {
        SCOPED_TRACE (index);
        EXPECT_FALSE (state.getParameter (index).testChangedBits (ParameterChangedBits::dspUpdate));
        EXPECT_FLOAT_EQ (processor.seenPosition[(size_t) index].load(), state.getParameter (index).getNormalisedValue());
    }
    EXPECT_FLOAT_EQ (processor.seenPosition[TestParams::attack].load(),
                     state.getParameter (TestParams::attack).getNormalisedValue());
}
} // namespace
} // namespace vantrel::test
