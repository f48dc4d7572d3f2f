// Host threads marking packets dirty while another dispatches: the dispatcher's lock keeps every
// packet whole and the last value always arrives.
#include "tests/host/aax/AAXEffectSupport.h"
#include "tools/aaxhost/StandInRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace vantrel::test
{
namespace
{
TEST (PacketDispatcherThreading, ConcurrentUpdatesAndDispatches)
{
    auto instance = aaxhost::StandInInstanceHost::create();
    auto* effect = new TestEffect ({ { "1", 0.0f } });
    auto* unknown = effect->hostReference();
    ASSERT_EQ (effect->initialise (instance->unknown()), 0);
    effect->packetDispatcher().registerPacket ("1", 4);

    // The stand-in host records posts without a lock of its own: count them here instead.
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 1; i <= 2000; ++i)
            effect->updateParameterNormalised ("1", double (i) / 2000.0, 0);
        done = true;
    });
    int dispatches = 0;
    while (! done)
    {
        effect->dispatchPackets();
        ++dispatches;
    }
    writer.join();
    effect->dispatchPackets();

    ASSERT_FALSE (instance->packets.empty());
    const auto& last = instance->packets.back();
    ASSERT_EQ (last.data.size(), 4u);
    float value = 0;
    std::memcpy (&value, last.data.data(), 4);
    EXPECT_EQ (value, 1.0f);
    EXPECT_GT (dispatches, 0);
    effect->uninitialise();
    unknown->Release();
}
} // namespace
} // namespace vantrel::test
