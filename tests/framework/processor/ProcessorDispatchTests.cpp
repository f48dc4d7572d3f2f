// Block entries and parameter dispatch: the float-to-double entry, priority parameters first, the
// block-size limit, repeated passes, the rotation after each sub-block, the try-lock road of editor
// changes, the flush, gestures and host notifications in host order.
#include "tests/framework/processor/TestProcessor.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

namespace vantrel::test
{
namespace
{
constexpr std::uint32_t kDspBit = ParameterChangedBits::dspUpdate;

// Fixture with one processor and no pending changes. Tests raise change bits, run one of the
// dispatch routines and compare the recorded hook calls, which name the parameters in the order
// they reached the DSP.
class ProcessorDispatchTest : public AppDataTest
{
protected:
    // The members below are initialised before this body runs, so the processor and the state
    // reference are ready to use here.
    ProcessorDispatchTest() { clearAllBits(); }

    void clearAllBits()
    {
        for (int i = 0; i < TestParams::count; ++i)
            state.getParameter (i).clearChangedBits (0xFFFFFFFFu);
        // Also drops hook calls recorded so far, so that a test sees just those it causes itself.
        processor.takeRecorded();
    }
    // Marks parameters as changed without touching their values.
    void raise (std::initializer_list<int> indices)
    {
        for (auto i : indices)
            state.getParameter (i).setChangedBits (ParameterChangedBits::allOrdinary);
    }
    // Preparation raises the rate-dependent parameters; tests start from no pending change.
    void prepareClean (double rate, int blockSize)
    {
        processor.prepare (rate, blockSize);
        clearAllBits();
    }
    // As the host wrapper calls a block: under the callback lock.
    void runDispatch()
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.dispatchParameterChanges();
    }

    // Declared before the processor, so the fake host is in place during its construction and
    // outlives it. The state reference comes last because it needs a finished processor.
    ScopedFakeHost host;
    TestProcessor processor;
    StateManager& state = processor.getStateManager();
};

TEST_F (ProcessorDispatchTest, FloatBlocksPassThroughTheDoubleEntry)
{
    prepareClean (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    // Each channel and sample gets its own value, so swapped channels or shifted samples would
    // show.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, 0.001f * (float) (i + 100 * c));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.lastBypassed);
    // The test DSP computes in * 2 + 0.25. Sample 0 of channel 1 enters as 0.1 and must come back
    // as 0.45.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_FLOAT_EQ (buffer.getSample (c, i), (float) (0.001f * (float) (i + 100 * c) * 2.0 + 0.25));

    processor.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (processor.lastBypassed);
    // The double entries are called right after the float ones, with the bypass state alternating,
    // so a flag left over from the previous call would be noticed.
    juce::AudioBuffer<double> doubles (2, 32);
    processor.processBlockBypassed (doubles, midi);
    EXPECT_TRUE (processor.lastBypassed);
    processor.processBlock (doubles, midi);
    EXPECT_FALSE (processor.lastBypassed);
}

TEST_F (ProcessorDispatchTest, MissingInputChannelsAreSilentAndLongBlocksArriveInPieces)
{
    TestProcessor mono ({}, false); // two inputs, one output
    mono.prepare (44100.0, 64);
    std::vector<int> lengths;
    std::vector<double> channelOne;
    // Records what the DSP receives: the length of each piece and the second input channel, which
    // the one-channel buffer cannot supply.
    mono.onBlock = [&] (juce::AudioBuffer<double>& b) {
        lengths.push_back (b.getNumSamples());
        ASSERT_EQ (b.getNumChannels(), 2);
        for (int i = 0; i < b.getNumSamples(); ++i)
            channelOne.push_back (b.getSample (1, i));
    };
    // 150 samples against a prepared maximum of 64 must arrive as 64 + 64 + 22.
    juce::AudioBuffer<float> buffer (1, 150);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    mono.processBlock (buffer, midi);
    EXPECT_EQ (lengths, (std::vector<int> { 64, 64, 22 }));
    for (const auto v : channelOne)
        EXPECT_EQ (v, 0.0);
    // The first sample gives 1 * 2 + 0.25 = 2.25. The last one lies in the third piece and gives 0
    // * 2 + 0.25, which shows that later pieces are written back at their own offset.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 2.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 149), 0.25f);
}

TEST_F (ProcessorDispatchTest, UnpreparedProcessorOutputsSilence)
{
    juce::AudioBuffer<float> buffer (2, 16);
    for (int i = 0; i < 16; ++i)
        buffer.setSample (0, i, 1.0f);
    juce::MidiBuffer midi;
    // Without preparation the DSP is not called, and the ones written above must be replaced by
    // silence, not passed through.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.blocks, 0);
    EXPECT_EQ (buffer.getMagnitude (0, 16), 0.0f);
}

TEST_F (ProcessorDispatchTest, BlockStartLimitDependsOnBlockSizeAndRunningAudio)
{
    struct Case
    {
        int blockSize;
        bool prepared;
        // The limit is the block size divided by 32, and the priority parameter does not count
        // towards it. 96 samples allow 3 others, so 4 hooks; 16 samples give 0, which means no
        // limit.
        std::size_t expected; // hooks in one dispatch, with every parameter pending
    };
    const Case cases[] = {
        { 512, true, 1 + 13 },  // priority + all 13 others (16 allowed)
        { 64, true, 1 + 2 },    // priority + 64 / 32
        { 96, true, 1 + 3 },
        { 16, true, 14 },       // below one sub-block: no limit
        { 64, false, 14 },      // audio not running: no limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        processor.prepare (44100.0, c.blockSize); // bits are cleared below
        // Releasing keeps the block size of 64 but stops the audio, which separates this case from
        // the limited one with the same size.
        if (! c.prepared)
            processor.releaseResources();
        clearAllBits();
        for (int i = 0; i < TestParams::count; ++i)
            raise ({ i });
        runDispatch();
        const auto hooks = processor.takeRecorded();
        ASSERT_EQ (hooks.size(), c.expected);
        EXPECT_EQ (hooks[0], TestParams::quality); // priority first
        // Starts at 2 because the priority parameter in front need not have a lower index than the
        // one after it.
        for (std::size_t k = 2; k < hooks.size(); ++k)
            EXPECT_LT (hooks[k - 1], hooks[k]); // then index order
    }
}

// A dispatch stopped by the block's limit leaves the rest for the next blocks, until every raised
// parameter has been dispatched once; then blocks find nothing more.
TEST_F (ProcessorDispatchTest, WhatALimitedDispatchLeavesComesInTheNextBlocks)
{
    prepareClean (44100.0, 64); // the priority parameter and two more per block
    for (int i = 0; i < TestParams::count; ++i)
        raise ({ i });
    std::vector<std::int32_t> all;
    // The 13 ordinary parameters need 7 blocks at two per block. The loop runs 14, so the
    // remaining blocks must find nothing; a parameter dispatched twice would make the list longer
    // than expected.
    for (int block = 0; block < TestParams::count; ++block)
    {
        runDispatch();
        for (const auto index : processor.takeRecorded())
            all.push_back (index);
    }
    // Sorted because this test asks whether each parameter came exactly once, not in which order.
    std::sort (all.begin(), all.end());
    std::vector<std::int32_t> each (TestParams::count);
    std::iota (each.begin(), each.end(), 0);
    EXPECT_EQ (all, each);
    // A change raised between blocks is dispatched in the next one.
    raise ({ TestParams::gain });
    runDispatch();
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { TestParams::gain }));
}

TEST_F (ProcessorDispatchTest, HookRaisingEarlierParametersIsPickedUpByFurtherPasses)
{
    prepareClean (44100.0, 16); // no limit
    processor.releaseResources();
    // Each hook of parameter k > 0 raises parameter k - 1: a chain against the pass direction.
    processor.hook = [&] (std::int32_t index) {
        if (index > 0)
            state.getParameter (index - 1).setChangedBits (kDspBit);
    };
    raise ({ 10 });
    runDispatch();
    // Pass 1: 10 (raises 9); pass 2: 9 (raises 8); pass 3: 8 (raises 7); 7 waits.
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { 10, 9, 8 }));
    EXPECT_TRUE (state.getParameter (7).testChangedBits (kDspBit));
}

TEST_F (ProcessorDispatchTest, ChangesWithinTheHookAreDispatchedNextTime)
{
    prepareClean (44100.0, 16);
    // The hook of gain sees a new change of gain arrive while it runs.
    int calls = 0;
    // The counter moves for gain alone, and just its first call makes a new change. The pending
    // bit has to be cleared before the hook runs; cleared afterwards, it would take this new
    // change with it.
    processor.hook = [&] (std::int32_t index) {
        if (index == TestParams::gain && calls++ == 0)
            state.setParameterValue (TestParams::gain, 0.9f);
    };
    raise ({ TestParams::gain });
    runDispatch();
    runDispatch();
    // Exactly two calls: the change made inside the hook was neither lost nor delivered twice, and
    // the last call saw the new value.
    EXPECT_EQ (calls, 2);
    EXPECT_FLOAT_EQ (processor.seenPosition[TestParams::gain].load(), 0.9f);
}

TEST_F (ProcessorDispatchTest, RotationLooksAtOneParameterPer32Samples)
{
    prepareClean (44100.0, 32);
    raise ({ 3, 5 });
    std::vector<std::int32_t> order;
    // One sub-block per parameter makes a full turn of the rotation, so both raised parameters
    // must come up once.
    for (int sub = 0; sub < TestParams::count; ++sub)
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.dispatchParameterChangesOnAudioThread (32);
        // Packs the parameter and the sub-block into one number: 302 means parameter 3 in
        // sub-block 2.
        for (auto i : processor.takeRecorded())
            order.push_back (i * 100 + sub);
    }
    // Counter 32 -> parameter 1, ... so parameter k is looked at in sub-block k - 1.
    EXPECT_EQ (order, (std::vector<std::int32_t> { 302, 504 }));

    // Priority parameters go after every sub-block.
    raise ({ TestParams::quality });
    // One sample is too short to move the rotation on to another parameter, so the hook can only
    // come from the priority step.
    processor.dispatchParameterChangesOnAudioThread (1);
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { TestParams::quality }));
}

TEST_F (ProcessorDispatchTest, RotationCounterWrapsToZero)
{
    prepareClean (44100.0, 32);
    // Adding 32 passes the limit of 1000000000 and sets the counter to 0, which selects parameter
    // 0. Without the wrap, 1000000022 / 32 modulo 14 would select parameter 12 and the raised one
    // would be missed.
    processor.setRoundRobinCounter (1000000000 - 10);
    raise ({ 0 });
    processor.dispatchParameterChangesOnAudioThread (32);
    EXPECT_EQ (processor.getRoundRobinCounter(), 0);
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { 0 }));
}

TEST_F (ProcessorDispatchTest, WithAPeerOnlyTheAudioThreadRoutineDispatches)
{
    // Accepts whatever is sent and never delivers anything, so hooks recorded here come from local
    // dispatch.
    struct NullPeer : RemoteDSPPeer
    {
        bool send (juce::int32, juce::var&) override { return true; }
        bool receive (juce::int32&, juce::var&) override { return false; }
    } peer;
    prepareClean (44100.0, 32);
    processor.setPeer (&peer);
    raise ({ TestParams::quality, TestParams::gain });
    // With a peer set this must do nothing and also leave the bits pending: the audio-thread
    // routine below finds them without another raise.
    runDispatch();
    EXPECT_TRUE (processor.takeRecorded().empty());
    // The sub-block adds 32 and brings the counter to 0, the position of gain.
    processor.setRoundRobinCounter (-32); // next sub-block looks at parameter 0
    processor.dispatchParameterChangesOnAudioThread (32);
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { TestParams::quality, TestParams::gain }));

    // Editor changes still reach the host but are not dispatched locally.
    processor.setParameterFromEditor (TestParams::q, 0.3f);
    EXPECT_TRUE (processor.takeRecorded().empty());
    // The peer is a local object and the fixture's processor outlives it, so the pointer is
    // cleared before the test ends. The listeners in the other tests are removed for the same
    // reason.
    processor.setPeer (nullptr);
}

TEST_F (ProcessorDispatchTest, EditorChangeDispatchesAtOnceWhenTheLockIsFree)
{
    RecordingListener listener;
    processor.addListener (&listener);
    prepareClean (44100.0, 512);
    // One call stores the value, runs the hook and tells the host, which clears those two bits.
    // The editor refresh bit stays set until the editor picks it up.
    processor.setParameterFromEditor (TestParams::q, 0.4f);
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { TestParams::q }));
    const auto& q = state.getParameter (TestParams::q);
    EXPECT_FALSE (q.testChangedBits (kDspBit));
    EXPECT_FALSE (q.testChangedBits (ParameterChangedBits::hostNotification));
    EXPECT_TRUE (q.testChangedBits (ParameterChangedBits::editorRefresh));
    ASSERT_EQ (listener.values.size(), 1u);
    EXPECT_EQ (listener.values[0].index, TestParams::q);
    EXPECT_FLOAT_EQ (listener.values[0].value, 0.4f);
    // The edit must also have left an undo step with a text.
    EXPECT_FALSE (state.getUndoText().isEmpty());
    processor.removeListener (&listener);
}

TEST_F (ProcessorDispatchTest, EditorChangeWhileTheAudioThreadHoldsTheLockWaitsForTheBlock)
{
    RecordingListener listener;
    processor.addListener (&listener);
    prepareClean (44100.0, 512);

    std::atomic<bool> holding { false }, release { false };
    // The lock has to be held by another thread: a JUCE critical section is re-entrant, so a
    // try-lock on the thread that already owns it would succeed.
    std::thread audio ([&] {
        const juce::ScopedLock lock (processor.getCallbackLock());
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    // Waits until the lock is really held; otherwise the edit could find it free and dispatch at
    // once.
    while (! holding)
        std::this_thread::yield();
    // The other thread lets go only after this call has returned, so an implementation that waited
    // for the lock would hang here.
    processor.setParameterFromEditor (TestParams::gain, 0.6f); // returns without waiting
    EXPECT_TRUE (processor.takeRecorded().empty());
    EXPECT_EQ (listener.values.size(), 1u); // the host is told at once
    release = true;
    audio.join();

    // The failed try-lock must leave the change pending, so that the next block start can deliver
    // it.
    EXPECT_TRUE (state.getParameter (TestParams::gain).testChangedBits (kDspBit));
    runDispatch(); // the next block start
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { TestParams::gain }));
    processor.removeListener (&listener);
}

TEST_F (ProcessorDispatchTest, HostOrderNamesTheSameHostParameterForValueAndGesture)
{
    TestProcessor ordered (testHostOrder());
    RecordingListener listener;
    ordered.addListener (&listener);
    const int p = TestParams::frequency;
    // The test order is reversed: with 14 parameters, product index p sits at host index 13 - p.
    const int h = TestParams::count - 1 - p;
    ordered.beginHostParameterGesture (p);
    ordered.setParameterFromEditor (p, 0.5f);
    ordered.endHostParameterGesture (p);
    // A negative index must add no entry to the gesture list checked below.
    ordered.beginHostParameterGesture (-1); // ignored
    ASSERT_EQ (listener.values.size(), 1u);
    EXPECT_EQ (listener.values[0].index, h);
    EXPECT_EQ (listener.gestures, (std::vector<std::string> { "begin " + std::to_string (h), "end " + std::to_string (h) }));
    ordered.removeListener (&listener);
}

TEST_F (ProcessorDispatchTest, HostScaleDividesTheNotifiedPosition)
{
    RecordingListener listener;
    processor.addListener (&listener);
    // The host is told the position divided by this scale: 0.2 / 0.5 = 0.4, while 0.8 / 0.5 = 1.6
    // is held at 1.0.
    state.hostValueScale.set (TestParams::gain, 0.5f);
    processor.setParameterFromEditor (TestParams::gain, 0.2f);
    processor.setParameterFromEditor (TestParams::gain, 0.8f);
    ASSERT_EQ (listener.values.size(), 2u);
    EXPECT_FLOAT_EQ (listener.values[0].value, 0.4f);
    EXPECT_FLOAT_EQ (listener.values[1].value, 1.0f); // held
    // The editor's value is not disturbed by the notification.
    EXPECT_FLOAT_EQ (state.getParameter (TestParams::gain).getNormalisedValue(), 0.8f);
    processor.removeListener (&listener);
}

// While audio flows (a block processed less than the quiet time ago on the processor's clock) the
// GUI-side roads leave every hook to the blocks; once audio has stopped they run them all. The host
// hears of every pending change either way.
TEST_F (ProcessorDispatchTest, GuiSideRoadsRunTheHooksOnlyOnceAudioHasStopped)
{
    struct Case
    {
        const char* what;
        // Distance on the test clock between the last block and the call under test. The last two
        // cases sit on either side of the limit: exactly the quiet time already counts as stopped.
        std::int64_t sinceLastBlock; // microseconds; negative: no block ever
        bool hooksRun;
    };
    const Case cases[] {
        { "no block yet", -1, true },
        { "a block just now", 0, false },
        { "a block just under the quiet time ago", VantrelAudioProcessor::kMinimumQuietMicroseconds - 1, false },
        { "audio stopped", VantrelAudioProcessor::kMinimumQuietMicroseconds, true },
    };
    const std::function<void (TestProcessor&)> roads[] {
        [] (TestProcessor& p) { p.flushParameterChanges(); },
        [] (TestProcessor& p) { p.tryLockDispatch(); },
        [] (TestProcessor& p) { p.dispatchAndUpdateHostDisplay(); },
    };
    // Static so that the lambda given to the processor can read it without a capture. It keeps its
    // value between rounds, which does no harm because only the distance to the last block
    // matters.
    static std::atomic<std::int64_t> now { 0 };
    for (const auto& c : cases)
        for (size_t r = 0; r < std::size (roads); ++r)
        {
            SCOPED_TRACE (std::string (c.what) + ", road " + std::to_string (r));
            // A new processor for each round, so that no block from an earlier one counts as
            // recent audio.
            TestProcessor p;
            p.useTimeSource ([] { return now.load(); });
            RecordingListener listener;
            p.addListener (&listener);
            p.prepare (48000.0, 64);
            if (c.sinceLastBlock >= 0)
            {
                juce::AudioBuffer<float> block (2, 64);
                juce::MidiBuffer midi;
                block.clear();
                // Processing a block is what records the time of the last audio; moving the clock
                // afterwards sets its age.
                p.processBlock (block, midi);
                now += c.sinceLastBlock;
            }
            auto& states = p.getStateManager();
            // Cleared after preparation and the block, as preparing raises the rate-dependent
            // parameters and would add hooks of its own.
            for (int i = 0; i < TestParams::count; ++i)
                states.getParameter (i).clearChangedBits (0xFFFFFFFFu);
            p.takeRecorded();
            states.getParameter (TestParams::quality).setNormalisedValue (1, ParameterChangedBits::allOrdinary, 0.5f);
            states.getParameter (TestParams::mode).setNormalisedValue (1, ParameterChangedBits::allOrdinary, 1.0f);
            roads[r] (p);
            // When the hooks run, the priority parameter comes first; otherwise none are recorded
            // and the changes must still be pending for the next block.
            EXPECT_EQ (p.takeRecorded(), c.hooksRun ? (std::vector<std::int32_t> { TestParams::quality, TestParams::mode })
                                                    : std::vector<std::int32_t> {});
            EXPECT_EQ (states.paramManager->hasDspChanges(), ! c.hooksRun);
            if (r == 0)
            {
                // The host hears of both changes in every case, and of mode before quality, the
                // reverse of the hook order. A second flush sends nothing more, even where the
                // hooks are still waiting.
                ASSERT_EQ (listener.values.size(), 2u);
                EXPECT_EQ (listener.values[0].index, TestParams::mode);
                EXPECT_EQ (listener.values[1].index, TestParams::quality);
                p.flushParameterChanges();
                EXPECT_EQ (listener.values.size(), 2u);
            }
            p.removeListener (&listener);
        }
}

TEST_F (ProcessorDispatchTest, DispatchAndUpdateHostDisplayTellsTheListeners)
{
    RecordingListener listener;
    processor.addListener (&listener);
    raise ({ TestParams::ratio });
    // One call must do both jobs: run the pending hook and send the listeners a single change
    // message.
    processor.dispatchAndUpdateHostDisplay();
    EXPECT_EQ (processor.takeRecorded(), (std::vector<std::int32_t> { TestParams::ratio }));
    EXPECT_EQ (listener.changes, 1);
    processor.removeListener (&listener);
}

TEST_F (ProcessorDispatchTest, UnresolvedAudioIsRunningFallsBackToThePreparedFlag)
{
    // A REAPER host whose table lacks Audio_IsRunning: the prepared flag decides.
    static double cursor = 0.0;
    // Set before the processor is made, so that it meets a REAPER host from its construction on.
    host->reaper = true;
    TestProcessor reaperProcessor;
    // Plays the host's function lookup: it hands out an address for GetCursorPosition and 0 for
    // any other name. The extension must still be created with such an incomplete table.
    reaperProcessor.handleVstHostCallbackAvailable ([] (juce::int32, juce::int32 index, juce::pointer_sized_int, void* ptr, float) -> juce::pointer_sized_int {
        if (index == (juce::int32) 0xdeadf00du && juce::String ((const char*) ptr) == "GetCursorPosition")
            return (juce::pointer_sized_int) +[]() { return cursor; };
        return 0;
    });
    ASSERT_NE (reaperProcessor.getReaperExtension(), nullptr);
    EXPECT_FALSE (reaperProcessor.isAudioRunning());
    // No block is processed here, so the switch from false to true comes from the preparation
    // alone.
    reaperProcessor.prepare (44100.0, 64);
    EXPECT_TRUE (reaperProcessor.isAudioRunning());
}
} // namespace
} // namespace vantrel::test
