// The wrapper's change path on a host's audio thread touches no heap, from that thread's first call
// on: the processor's own changes and gestures reported from there, and host values taken there.
// The global allocation functions of this program count while a thread watches.
#include "tests/host/aax/WrapperTestSupport.h"
#include "tests/support/HeapWatch.h"

#include <thread>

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
} // namespace
} // namespace vantrel::test
