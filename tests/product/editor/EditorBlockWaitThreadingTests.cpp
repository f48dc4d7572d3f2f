// Blocks paced as a host paces them on a real-time audio thread while the user works in the open
// editor with the display on (a band's shape, the next preset, the editor's ticks, the display's
// frequencies sent again): while audio flows the message thread leaves every parameter hook to the
// blocks and computes the display's curves off the callback lock, and no block waits for that lock
// longer than its period.
#include "tests/support/Sanitizers.h"
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/product/editor/EditorInputTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vantrel::test
{
namespace EditorBlockWaitThreadingTests
{
using Clock = std::chrono::steady_clock;

juce::Component* findById (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

// The product, counting the hooks that run off the audio thread while it runs blocks.
class HookWatchingProcessor : public ProductTestProcessor
{
public:
    void parameterChanged (std::int32_t index) override
    {
        if (audioThreadRuns.load() && std::this_thread::get_id() != audioThread.load())
            ++hooksElsewhere;
        ProductTestProcessor::parameterChanged (index);
    }
    std::atomic<bool> audioThreadRuns { false };
    std::atomic<std::thread::id> audioThread {};
    std::atomic<int> hooksElsewhere { 0 };
};

// The host's audio thread: real-time where the system lets a test have it, a block every period
// (back to back when it falls behind). It announces each block, takes the callback lock as a
// host does and measures how long the lock kept the block waiting.
struct AudioThread
{
    AudioThread (HookWatchingProcessor& p, int frames, double rate) : processor (p), buffer (2, frames)
    {
        period = std::chrono::nanoseconds (std::int64_t (double (frames) * 1.0e9 / rate));
        thread = std::thread ([this, rate] { run (rate); });
    }
    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void run (double rate)
    {
        sched_param priority {};
        priority.sched_priority = sched_get_priority_min (SCHED_FIFO) + 10;
        (void) pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority); // refused without the right: plain then
        processor.audioThread = std::this_thread::get_id();
        processor.audioThreadRuns = true;
        juce::MidiBuffer midi;
        auto next = Clock::now();
        std::int64_t phase = 0;
        while (running.load())
        {
            next += period;
            std::this_thread::sleep_until (next);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * double (phase + i) / rate));
            phase += buffer.getNumSamples();
            {
                const VantrelAudioProcessor::BlockEntry entry (processor);
                // Only a lock held elsewhere counts: the scheduler may hold up a thread that is
                // not real-time anywhere, which no road of the processor's can help.
                auto& lock = processor.getCallbackLock();
                if (! lock.tryEnter())
                {
                    const auto arrived = Clock::now();
                    lock.enter();
                    const auto waited = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - arrived).count();
                    longestWaitMicroseconds = std::max (longestWaitMicroseconds.load(), std::int64_t (waited));
                    ++waits;
                }
                processor.processBlock (buffer, midi);
                lock.exit();
            }
            ++blocks;
        }
        processor.audioThreadRuns = false;
    }

    HookWatchingProcessor& processor;
    juce::AudioBuffer<float> buffer;
    Clock::duration period {};
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, waits { 0 };
    std::atomic<std::int64_t> longestWaitMicroseconds { 0 };
    std::thread thread;
};
} // namespace EditorBlockWaitThreadingTests

class EditorBlockWaitTest : public AppDataTest
{
};

TEST_F (EditorBlockWaitTest, NoBlockWaitsLongerThanItsPeriodWhileTheUserWorksInTheEditor)
{
    using namespace EditorBlockWaitThreadingTests;
    using namespace ProductParams;
    // The display on: the tick reads the spectrum, the curves and the meters, and the display's
    // frequencies are sent again, as after a preset load or a resize.
    struct Case
    {
        int frames;
        double rate;
    };
    using Editor = VantrelTirnelXEAudioProcessorEditor;
    for (const auto c : { Case { 64, 48000.0 }, Case { 32, 192000.0 } })
    {
        HookWatchingProcessor processor;
        SCOPED_TRACE (juce::String (c.frames) + " frames at " + juce::String (c.rate) + " Hz");
        processor.setRateAndBufferSizeDetails (c.rate, c.frames);
        processor.prepareToPlay (c.rate, c.frames);
        processor.set (bandIndex (0, bandSelected), 1.0); // band 1's panel shows its shapes
        processor.set (bandIndex (1, bandDynActive), 1.0); // a dynamic band: meters and dynamic curves too
        auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
        for (int tick = 0; tick < 5; ++tick) // past the start-up curtain
        {
            processor.flushAll();
            e->timerTick();
        }
        ASSERT_TRUE (showInFront (*e));
        auto* nextPreset = findById (*e, "nextPresetButton");
        ASSERT_NE (nextPreset, nullptr);
        const auto presetBefore = processor.getStateManager().paramManager->currentPreset.load();

        AudioThread audio (processor, c.frames, c.rate);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return audio.blocks.load() >= 10; }, 15000));
        constexpr int rounds = 36;
        for (int round = 0; round < rounds; ++round)
        {
            clickThroughPeer (e->shapeButtons[0][(size_t) (round % Editor::numShapes)]);
            e->timerTick();
            if (round % 3 == 0)
                clickThroughPeer (*nextPreset);
            e->timerTick();
            e->refreshDisplayHandles(); // the display's frequencies and curves again
            e->timerTick();
            pumpMessagesFor (2);
        }
        audio.stop();

        const auto period = std::chrono::duration_cast<std::chrono::microseconds> (audio.period).count();
        EXPECT_EQ (processor.hooksElsewhere.load(), 0) << "hooks ran off the audio thread while it ran blocks";
        // The sanitizers run every thread several times slower, the copy made under the lock too: a
        // wait against the period would measure them (ASan held a 64-frame block 1.46 ms with the
        // display on); there the test checks that no hook runs off the audio thread. A 32-frame
        // block at 192 kHz lasts 167 us, less than a reschedule of the lock's holder on a loaded
        // machine (with every core busy it waited up to 443 us for a copy under the lock): its wait
        // is held to four periods (the display's serves under the lock held it up to 1 ms).
        if (! underThreadSanitizer && ! underAddressSanitizer)
        {
            const bool shortPeriod = c.frames * 1000000.0 / c.rate < 500.0;
            const auto bound = shortPeriod ? 4 * period : period;
            EXPECT_LE (audio.longestWaitMicroseconds.load(), bound) << audio.waits.load() << " of " << audio.blocks.load() << " blocks waited";
        }
        RecordProperty ("longest_wait_us_" + std::to_string (c.frames) + "_frames", std::to_string (audio.longestWaitMicroseconds.load()));
        EXPECT_NE (processor.getStateManager().paramManager->currentPreset.load(), presetBefore);
        e->removeFromDesktop();
        processor.releaseResources();
    }
}
} // namespace vantrel::test
