// Blocks paced as a host paces them on a real-time audio thread while the user works in the open
// editor with the display on (a band's shape, the next preset, the editor's ticks, the display's
// frequencies sent again), and while learning runs with the smart panel's reads: while audio flows
// the message thread leaves every parameter hook, the analyser's reset, the learn items and the
// copy the display's curves are computed from to the blocks, and no block waits for the callback
// lock longer than its period.
#include "tests/support/Sanitizers.h"
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/product/editor/EditorInputTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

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
// host does and measures how long the lock kept the block waiting. A block that comes when none
// began for DataInterface::kNoBlockMilliseconds may wait by the processor's own rule (a client
// then takes the lock as where blocks are long): where this thread is not real-time a loaded
// machine holds it up that long now and then, and such waits are counted apart.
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
        auto previousBegan = next;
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
                    if (arrived - previousBegan < std::chrono::milliseconds (DataInterface::kNoBlockMilliseconds))
                    {
                        longestWaitMicroseconds = std::max (longestWaitMicroseconds.load(), std::int64_t (waited));
                        ++waits;
                    }
                    else
                    {
                        ++waitsAfterAHold;
                    }
                }
                previousBegan = Clock::now();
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
    std::atomic<int> blocks { 0 }, waits { 0 }, waitsAfterAHold { 0 };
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
        // The sanitizers run every thread several times slower: a wait against the period would
        // measure them; there the test checks that no hook runs off the audio thread. Elsewhere
        // the message thread holds the lock for nothing while short blocks keep coming (a copy
        // under it waited out a reschedule or a page fault of its holder, up to 1.4 ms).
        if (! underThreadSanitizer && ! underAddressSanitizer)
        {
            EXPECT_LE (audio.longestWaitMicroseconds.load(), period) << audio.waits.load() << " of " << audio.blocks.load() << " blocks waited ("
                                                                  << audio.waitsAfterAHold.load() << " more after this thread was held up)";
        }
        RecordProperty ("longest_wait_us_" + std::to_string (c.frames) + "_frames", std::to_string (audio.longestWaitMicroseconds.load()));
        EXPECT_NE (processor.getStateManager().paramManager->currentPreset.load(), presetBefore);
        e->removeFromDesktop();
        processor.releaseResources();
    }
}

// Learning on the message thread while 32-frame blocks at 192 kHz come with the display on: its
// start (the learn grid, the analyser's reset and first reads, learning switched on), the smart
// panel's reads every round (the spectrum, the short-term curve, the signal statistics, the learned
// spectrum), resets of the analyser and the stop. Only the message thread takes the callback lock
// besides the blocks, so every wait measured is one for the message thread; no block waits past
// its period for it. The reads keep their results.
TEST_F (EditorBlockWaitTest, LearningAndThePanelsReadsKeepNoBlockWaitingPastItsPeriod)
{
    using namespace EditorBlockWaitThreadingTests;
    using namespace ProductParams;
    using Editor = VantrelTirnelXEAudioProcessorEditor;
    using Controller = VantrelTemplateLearnController;
    constexpr int frames = 32;
    constexpr double rate = 192000.0;
    HookWatchingProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, frames);
    processor.prepareToPlay (rate, frames);
    processor.set (bandIndex (1, bandDynActive), 1.0); // meters and dynamic curves on the display
    processor.getSmartPanelOpenFlag() = true; // the editor's tick runs the panel's reads
    auto e = std::make_unique<Editor> (processor, &processor.getSmartPanelOpenFlag());
    for (int tick = 0; tick < 5; ++tick) // past the start-up curtain
    {
        processor.flushAll();
        e->timerTick();
    }
    ASSERT_TRUE (showInFront (*e));
    auto& learn = processor.getLearnController();

    AudioThread audio (processor, frames, rate);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return audio.blocks.load() >= 10; }, 15000));
    std::vector<double> spectrum ((size_t) Controller::kMaxSpectrumSize), shortTerm ((size_t) kLearnPointCount);
    int spectra = 0, curves = 0;
    // Learning starts and analyser resets in the first 30 rounds; then more than an analyser's
    // frame (112 ms) of learning before the stop.
    constexpr int rounds = 50;
    for (int round = 0; round < rounds; ++round)
    {
        if (round < 30 && round % 6 == 0)
        {
            learn.prepareLearning();
            learn.startLearning();
        }
        else if (round < 30 && round % 2 == 1)
        {
            processor.sendData (ProductCommandId::ResetAnalyzer, {});
        }
        e->timerTick();
        // The panel's reads once more, as a round of their own, to see what they bring.
        learn.updateSignalStatistics (0);
        processor.receiveRemoteValues();
        spectra += learn.getSpectrumDb (spectrum.data()) ? 1 : 0;
        curves += learn.getShortTermCurve (shortTerm.data()) ? 1 : 0;
        pumpMessagesFor (10);
    }
    learn.stopLearning();
    const auto blocks = audio.blocks.load();
    audio.stop();

    const auto period = std::chrono::duration_cast<std::chrono::microseconds> (audio.period).count();
    EXPECT_EQ (processor.hooksElsewhere.load(), 0) << "hooks ran off the audio thread while it ran blocks";
    // The sanitizers run every thread several times slower: there the test checks the reads only.
    if (! underThreadSanitizer && ! underAddressSanitizer)
    {
        EXPECT_LE (audio.longestWaitMicroseconds.load(), period) << audio.waits.load() << " of " << blocks << " blocks waited ("
                                                                  << audio.waitsAfterAHold.load() << " more after this thread was held up)";
    }
    RecordProperty ("longest_wait_us_learning", std::to_string (audio.longestWaitMicroseconds.load()));

    // The rounds have the panel's items (a round may miss them only when no block came for its
    // whole window).
    EXPECT_GE (spectra, rounds / 2);
    EXPECT_GE (curves, rounds / 2);
    // A 1 kHz tone: the spectrum's loudest band is near it, and so is the short-term curve's.
    std::vector<double> frequencies ((size_t) Controller::kMaxSpectrumSize), grid ((size_t) kLearnPointCount);
    ASSERT_TRUE (learn.getSpectrumFrequencies (frequencies.data()));
    ASSERT_TRUE (learn.getCurveFrequencies (grid.data()));
    if (spectra > 0)
    {
        const auto loudest = std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin();
        EXPECT_NEAR (std::log2 (frequencies[(size_t) loudest] / 1000.0), 0.0, 0.25);
    }
    if (curves > 0)
    {
        const auto loudest = std::max_element (shortTerm.begin(), shortTerm.end()) - shortTerm.begin();
        EXPECT_NEAR (std::log2 (grid[(size_t) loudest] / 1000.0), 0.0, 0.5);
    }
    EXPECT_TRUE (learn.hasLearnedData());
    const auto learned = learn.getLearnedCurves();
    const auto loudest = std::max_element (learned.gatedMean.begin(), learned.gatedMean.end()) - learned.gatedMean.begin();
    EXPECT_NEAR (std::log2 (grid[(size_t) loudest] / 1000.0), 0.0, 0.5);
    // The learned spectrum (computed from the copy of the learned sums): its bins run from 0 Hz to
    // half the rate, the loudest at the tone.
    const auto fine = learn.getFineSpectrum();
    ASSERT_GT (fine.size(), 2u);
    const auto loudestBin = std::max_element (fine.begin(), fine.end()) - fine.begin();
    EXPECT_NEAR (std::log2 (double (loudestBin) * 0.5 * rate / double (fine.size() - 1) / 1000.0), 0.0, 0.1);
    e->removeFromDesktop();
    processor.releaseResources();
}
} // namespace vantrel::test
