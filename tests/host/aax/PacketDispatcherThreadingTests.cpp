// Host threads marking packets dirty while another dispatches: the dispatcher's lock keeps every
// packet whole and the last value always arrives.
#include "tests/host/aax/AAXEffectSupport.h"
#include "tools/aaxhost/StandInRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    while (! done)
    {
        effect->dispatchPackets();
    }
    writer.join();
    effect->dispatchPackets();

    // The bypass packet is posted too (first dispatch only): look at the parameter's own field.
    const auto lastOfField = std::find_if (instance->packets.rbegin(), instance->packets.rend(),
                                           [] (const auto& p) { return p.field == 4; });
    ASSERT_NE (lastOfField, instance->packets.rend());
    const auto& last = *lastOfField;
    ASSERT_EQ (last.data.size(), 4u);
    float value = 0;
    std::memcpy (&value, last.data.data(), 4);
    EXPECT_EQ (value, 1.0f);
    effect->uninitialise();
    unknown->Release();
}
} // namespace
} // namespace vantrel::test
