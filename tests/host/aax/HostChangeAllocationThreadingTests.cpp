// The wrapper's change path on a host's audio thread touches no heap, from that thread's first call
// on: the processor's own changes and gestures reported from there, and host values taken there.
// Nor do its blocks while the host switches the side chain, or when a block is longer than the one
// the instance was prepared for. The global allocation functions of this program count while a
// thread watches.
#include "tests/host/aax/WrapperTestSupport.h"
#include "tests/support/HeapWatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace vantrel::test
{
namespace
{
class HostChangeAllocationTest : public AppDataTest
{
};

// Heap calls made by body on a new thread (an audio thread the host just started).
template <typename Body>
long heapCallsOnANewThread (Body&& body)
{
    long calls = -1;
    std::thread audio ([&] {
        const long before = heap::calls.load();
        heap::watchingThisThread = true;
        body();
        heap::watchingThisThread = false;
        calls = heap::calls.load() - before;
    });
    audio.join();
    return calls;
}

TEST_F (HostChangeAllocationTest, TheChangePathAllocatesNothingOnTheAudioThread)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    const auto gainId = hostIdNamed (*instance, "Band 1 Gain");
    const auto frequencyId = hostIdNamed (*instance, "Band 1 Frequency");
    auto* gain = wrapper.parameterForId (gainId.c_str());
    ASSERT_NE (gain, nullptr);

    // Guards the test against passing because nothing was counted.
    EXPECT_GT (heapCallsOnANewThread ([] {
                   int* volatile p = new int (1);
                   delete p;
               }),
               0);

    // Two audio threads one after the other: each one's first call is watched.
    for (int thread = 0; thread < 2; ++thread)
    {
        const auto calls = heapCallsOnANewThread ([&] {
            for (int round = 1; round <= 3; ++round)
            {
                gain->beginChangeGesture();
                gain->setValueNotifyingHost (0.2f * float (round + thread));
                gain->endChangeGesture();
                wrapper.applyHostValue (frequencyId.c_str(), 0.1f * float (round + thread));
            }
        });
        EXPECT_EQ (calls, 0) << "audio thread " << thread;
    }

    // What the audio thread queued reaches the host on the message thread.
    wrapper.deliverQueuedHostChanges();
    EXPECT_DOUBLE_EQ (instance->session().normalised (gainId), double (0.8f));
    AAX_IParameter* hostGain = nullptr;
    ASSERT_EQ (instance->session().parameters()->findParameter (gainId.c_str(), &hostGain), AAX_SUCCESS);
    EXPECT_FLOAT_EQ (float (hostGain->normalisedValue()), 0.8f);
    EXPECT_TRUE (instance->host().offThreadCalls().empty());
}
// The longest run of samples of a channel, from `from` on, that are all but silent.
int longestSilentRun (const juce::AudioBuffer<float>& b, int channel, int from)
{
    int longest = 0, run = 0;
    for (int i = from; i < b.getNumSamples(); ++i)
    {
        run = std::abs (b.getSample (channel, i)) < 1.0e-4f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

// The host gives the side chain in some blocks and not in others, unannounced; the blocks ask the
// message thread to switch, give zeros until it has, and go on with the processor. The audio
// thread calls the heap for none of it.
TEST_F (HostChangeAllocationTest, SideChainSwitchesAllocateNothingOnTheAudioThread)
{
    auto instance = insertInstance();
    ASSERT_NE (instance, nullptr);
    auto& wrapper = wrapperOf (*instance);
    constexpr int block = 256;
    constexpr int switches = 6;
    const auto input = sineSignal (2, block, 1.0 / 64.0);
    const auto side = sineSignal (1, block, 1.0 / 32.0);
    juce::AudioBuffer<float> output (2, block);
    const float* ins[] = { input.getReadPointer (0), input.getReadPointer (1) };
    float* outs[] = { output.getWritePointer (0), output.getWritePointer (1) };

    std::atomic<bool> audioDone { false };
    std::atomic<int> switched { 0 };
    std::atomic<float> quietestAfterSwitch { 1.0f };
    long calls = -1;
    std::thread audio ([&] {
        // The stand-in host's first block posts the bypass packet into a list of its own.
        instance->process (ins, outs, block);
        const long before = heap::calls.load();
        heap::watchingThisThread = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        for (int s = 0; s < switches && std::chrono::steady_clock::now() < deadline; ++s)
        {
            const float* sideChain = s % 2 == 0 ? side.getReadPointer (0) : nullptr;
            // The first block asks for the switch; blocks come on, paced, until it is made: neither
            // asked for nor under way at two looks in a row (the mark is taken just before the
            // switch starts, and the blocks give zeros until it ends; on a loaded machine the four
            // blocks after the mark alone once all came during it).
            for (int clear = 0; clear < 2 && std::chrono::steady_clock::now() < deadline;)
            {
                instance->process (ins, outs, block, sideChain);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                clear = wrapper.isSidechainChangePending() || wrapper.isSidechainSwitching() ? 0 : clear + 1;
            }
            for (int after = 0; after < 4; ++after)
            {
                instance->process (ins, outs, block, sideChain);
                if (after == 3)
                    quietestAfterSwitch = std::min (quietestAfterSwitch.load(), output.getMagnitude (0, block));
            }
            ++switched;
        }
        heap::watchingThisThread = false;
        calls = heap::calls.load() - before;
        audioDone = true;
    });
    // The host's main thread: its idle calls.
    while (! audioDone.load())
    {
        instance->idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.join();

    EXPECT_EQ (switched.load(), switches);
    EXPECT_EQ (calls, 0);
    EXPECT_GT (quietestAfterSwitch.load(), 0.1f);
    EXPECT_FALSE (wrapper.isSidechainEnabled()); // the last switch took it away
}

// A host announces 1 024 frames and sends 4 096: the block is processed as it would have been in
// blocks of the announced size, without the heap and without the silence of a new preparation.
// The engine steps its gain smoothers (the band gains, the automatic gain) once per sub-block of up
// to 32 frames, whatever its length, and glides across the sub-block: a block cut where a plain grid
// is not (5 000 frames end in a piece of 904) moves the steps of a glide still under way, by some
// roundings of the float output (2e-7 here at 192 kHz without the settling blocks). The smoothers
// land on their targets (within 1e-12) after about 330 steps at 48 kHz, before the first odd piece,
// but after about 1 320 at 192 kHz, so there the run lets them land first.
TEST_F (HostChangeAllocationTest, ABlockLongerThanPreparedIsProcessedAsPreparedBlocksWithoutTheHeap)
{
    constexpr int prepared = 1024;
    struct Case
    {
        float rate;
        int settlingBlocks; // prepared blocks before the long ones
    };
    for (const auto& c : { Case { 48000.0f, 0 }, Case { 192000.0f, 48 } })
    {
        SCOPED_TRACE (c.rate);
        const int lead = c.settlingBlocks * prepared;
        const auto input = sineSignal (2, lead + 16 * prepared, 440.0 / double (c.rate));
        auto reference = insertInstance (stereoStem, c.rate);
        auto instance = insertInstance (stereoStem, c.rate);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (instance, nullptr);
        // The wide band's gain glides from 0 dB from the first block on.
        for (auto* i : { reference.get(), instance.get() })
            ASSERT_EQ (i->session().gesture (hostIdNamed (*i, "Wide Band Gain"), 0.6), AAX_SUCCESS);
        const auto expected = renderThrough (*reference, input, prepared);

        // Blocks of 1 024, one of 4 096, one of 5 000 (not a whole number of prepared blocks), 1 024, the rest.
        std::vector<int> lengths ((size_t) c.settlingBlocks, prepared);
        for (const int n : { prepared, prepared, prepared, 4 * prepared, 5000, prepared, 8 * prepared - 5000 })
            lengths.push_back (n);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        long calls = -1;
        std::thread audio ([&] {
            long before = 0;
            int start = 0;
            for (const int n : lengths)
            {
                const float* ins[] = { input.getReadPointer (0, start), input.getReadPointer (1, start) };
                float* outs[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
                instance->process (ins, outs, n);
                // The stand-in host's first block posts the bypass packet into a list of its own.
                if (start == 0)
                {
                    before = heap::calls.load();
                    heap::watchingThisThread = true;
                }
                start += n;
            }
            heap::watchingThisThread = false;
            calls = heap::calls.load() - before;
        });
        audio.join();

        EXPECT_EQ (calls, 0);
        const int settled = instance->latency() + 64;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (longestSilentRun (output, ch, settled), 8) << "channel " << ch;
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (output.getSample (ch, i) - expected.getSample (ch, i)));
        EXPECT_TRUE (sameSamples (output, expected)) << "largest difference " << largest;
    }
}
} // namespace
} // namespace vantrel::test
