// Packets: one per field, posted once per dirty visit, filled from the parameter's value form.
#include "tests/host/aax/AAXEffectSupport.h"
#include "tests/host/aax/AAXTestSupport.h"
#include "tools/aaxhost/EffectSession.h"

#include <cstring>

namespace vantrel::test
{
namespace
{
// A parameter that answers only in double precision.
class DoubleOnlyParameter final : public AAX_CParameter<float>
{
public:
    // The stored value is 0.5 while valueAsDouble answers 0.125, so a packet holding 0.125 can
    // only have been filled through the override.
    DoubleOnlyParameter()
        : AAX_CParameter<float> ("d", AAX_CString ("Double"), 0.5f, AAX_CLinearTaperDelegate<float, 0>(),
                                 AAX_CNumberDisplayDelegate<float, 3, 0>(), true) {}
    // Refusing the float form is what leaves the double form to fill the packet, which makes it 8
    // bytes instead of 4.
    bool valueAsFloat (float&) const override { return false; }
    bool valueAsDouble (double& out) const override
    {
        out = 0.125;
        return true;
    }
};

class PacketDispatcherTest : public AAXHostTest
{
protected:
    void SetUp() override
    {
        startHost();
        effect = new TestEffect ({ { "1", 0.25f }, { "2", 0.5f } });
        session = std::make_unique<aaxhost::EffectSession> (effect->hostReference(), instance);
        // A fatal failure here keeps the test body from running, so the tests may take an
        // initialised session for granted.
        ASSERT_EQ (session->initialise(), 0);
    }
    void TearDown() override
    {
        // The session lets go of the effect while the host started in SetUp still runs; only then
        // does the base class take its turn.
        session.reset();
        AAXHostTest::TearDown();
    }
    const std::vector<aaxhost::PostedPacket>& posted() const { return instance->packets; }

    // Members are destroyed in reverse order, so the session declared below goes before this
    // instance host even when TearDown has not reset it.
    aaxhost::HostRef<aaxhost::StandInInstanceHost> instance = aaxhost::StandInInstanceHost::create();
    TestEffect* effect = nullptr;
    std::unique_ptr<aaxhost::EffectSession> session;
};

TEST_F (PacketDispatcherTest, NewPacketsAreDispatchedOnceThenOnlyWhenDirty)
{
    auto& dispatcher = effect->packetDispatcher();
    ASSERT_EQ (dispatcher.registerPacket ("1", 5), 0);
    ASSERT_EQ (dispatcher.registerPacket ("2", 5), 0); // the same field: one packet
    EXPECT_EQ (dispatcher.packetCount(), 2u);         // field 3 (bypass) and field 5

    // Nothing has been marked dirty by hand yet: a packet is dirty from its registration on, which
    // is why this first visit posts both fields.
    EXPECT_EQ (session->dispatchPackets(), 0);
    ASSERT_EQ (posted().size(), 2u);
    // In identifier order: "1" posts field 5, "2" finds it clean, "MasterBypassID" posts field 3.
    EXPECT_EQ (posted()[0].field, 5);
    EXPECT_EQ (posted()[1].field, 3);
    instance->packets.clear();
    EXPECT_EQ (session->dispatchPackets(), 0);
    EXPECT_TRUE (posted().empty());

    // Either identifier may mark the shared packet, but it does not choose the value: "2" stands
    // at 0.5, so 0.25 below shows that "1" still fills it.
    dispatcher.setDirty ("2");
    EXPECT_EQ (session->dispatchPackets(), 0);
    ASSERT_EQ (posted().size(), 1u);
    EXPECT_EQ (posted()[0].field, 5);
    float value = 0;
    ASSERT_EQ (posted()[0].data.size(), 4u);
    std::memcpy (&value, posted()[0].data.data(), 4);
    EXPECT_EQ (value, 0.25f); // filled by the first identifier's handler, "1"
}

TEST_F (PacketDispatcherTest, HostValueChangesMarkTheirPacketsDirty)
{
    // This visit uses up the post that a new packet gets anyway, so that whatever is posted later
    // comes from the value change alone.
    session->dispatchPackets();
    instance->packets.clear();
    // The bypass changes through the host: its packet carries the new float.
    EXPECT_EQ (effect->updateParameterNormalised (masterBypassParameterId, 1.0, 0), 0);
    EXPECT_EQ (session->dispatchPackets(), 0);
    ASSERT_EQ (posted().size(), 1u);
    EXPECT_EQ (posted()[0].field, 3);
    float value = 0;
    std::memcpy (&value, posted()[0].data.data(), 4);
    EXPECT_EQ (value, 1.0f);
}

TEST_F (PacketDispatcherTest, ValueFormsAndMissingParameters)
{
    auto* doubleOnly = new DoubleOnlyParameter();
    ASSERT_TRUE (effect->parameters().add (doubleOnly));
    auto& dispatcher = effect->packetDispatcher();
    dispatcher.registerPacket ("d", 8);
    dispatcher.registerPacket ("absent", 9);
    EXPECT_EQ (dispatcher.registerPacket ("x", -1), AAX_ERROR_INVALID_FIELD_INDEX);
    EXPECT_EQ (dispatcher.registerPacket (nullptr, 2), AAX_ERROR_NULL_ARGUMENT);

    session->dispatchPackets();
    // Keyed by field because the order of posting does not matter here; a second post for one
    // field would replace the first.
    std::map<AAX_CFieldIndex, std::vector<std::uint8_t>> byField;
    for (const auto& p : posted())
        byField[p.field] = p.data;
    ASSERT_EQ (byField.count (8), 1u);
    double d = 0;
    ASSERT_EQ (byField[8].size(), 8u);
    std::memcpy (&d, byField[8].data(), 8);
    EXPECT_EQ (d, 0.125);
    EXPECT_EQ (byField.count (9), 0u); // no parameter: not posted

    // The failed packet is not retried until it is marked dirty again.
    instance->packets.clear();
    session->dispatchPackets();
    EXPECT_TRUE (posted().empty());

    // The packet keeps 8 bytes of storage, enough for a double, whatever was filled; size tells
    // how many of them count, and stays 0 after a failure.
    AAX_CPacket packet (1);
    EXPECT_EQ (dispatcher.generateSingleValuePacket ("absent", packet), -20004);
    EXPECT_EQ (packet.size, 0u);
    EXPECT_EQ (packet.data.size(), 8u);
}

TEST_F (PacketDispatcherTest, HandlersMayMarkPacketsDirtyWhileDispatching)
{
    struct Marker
    {
        AAX_CPacketDispatcher* dispatcher;
        int calls = 0;
        AAX_Result fill (AAX_CParamID, AAX_CPacket& packet)
        {
            // The count shows that marking from inside a handler does not make the running visit
            // call that handler again.
            ++calls;
            dispatcher->setDirty ("1"); // re-enters the dispatcher's lock on this thread
            packet.size = 1;
            return AAX_SUCCESS;
        }
    };
    auto& dispatcher = effect->packetDispatcher();
    Marker marker { &dispatcher };
    // The handler works on the marker in this stack frame, so no dispatch may happen after the
    // test body has ended. "0" sorts before "MasterBypassID", so the marking happens with a packet
    // still to visit.
    dispatcher.registerPacket ("0", 7, AAX_CPacketHandler<Marker> (&marker, &Marker::fill));
    EXPECT_EQ (session->dispatchPackets(), 0);
    EXPECT_EQ (marker.calls, 1);
}

TEST (PacketHandler, EmptyHandlerAnswersNullObject)
{
    struct Worker
    {
    };
    // The cast gives the null pointer the member function type, so that the constructor for
    // handlers taking a packet is chosen.
    const AAX_CPacketHandler<Worker> empty (nullptr, static_cast<AAX_CPacketHandler<Worker>::WithPacket> (nullptr));
    AAX_CPacket packet (0);
    EXPECT_EQ (empty.call ("x", packet), -20004);
    // clone hands over a new object that the caller must delete. A copy of an empty handler is
    // just as empty and gives the same answer.
    std::unique_ptr<AAX_IPacketHandler> copy (empty.clone());
    EXPECT_EQ (copy->call ("x", packet), -20004);
}
} // namespace
} // namespace vantrel::test
