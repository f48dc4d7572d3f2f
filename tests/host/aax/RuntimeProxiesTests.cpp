// The run-time proxies over hosts that offer some, all or none of their interface versions.
#include "host/aax/Libs/AAXLibrary/source/AAX_VAutomationDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VController.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VTransport.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VViewContainer.h"
#include "tools/aaxhost/StandInRuntime.h"

#include <gtest/gtest.h>

namespace
{
TEST (RuntimeProxies, ControllerOverAVersionOneHost)
{
    aaxhost::InstanceConfig config;
    config.controllerVersions = { 1 };
    config.sampleRate = 96000.0f;
    auto host = aaxhost::StandInInstanceHost::create (config);
    AAX_VController controller (host->unknown());
    float rate = 0;
    EXPECT_EQ (controller.sampleRate (rate), 0);
    EXPECT_EQ (rate, 96000.0f);
    EXPECT_EQ (controller.pageTable3 (1, 2, 3), nullptr);
    EXPECT_EQ (controller.pageTable5 (1, 2, 3), nullptr);
    AAX_CBoolean audioSuite = 7;
    EXPECT_EQ (controller.isAudioSuite (audioSuite), -20009);
    // Starts at 5 so that the 0 expected below proves the unsupported call still clears its
    // output.
    std::int32_t out = 5;
    EXPECT_EQ (controller.operation22 (out), -20009);
    EXPECT_EQ (out, 0);
    EXPECT_EQ (controller.operation20 (1, nullptr, 0), -20009);
    EXPECT_EQ (controller.setSignalLatency (128), 0);
    const std::uint8_t packet[] { 1, 2, 3 };
    EXPECT_EQ (controller.postPacket (3, packet, 3), 0);
    EXPECT_EQ (host->latencies, std::vector<std::int32_t> { 128 });
    // Stops the test here if no packet arrived, since the next line indexes the first one.
    ASSERT_EQ (host->packets.size(), 1u);
    EXPECT_EQ (host->packets[0].data, (std::vector<std::uint8_t> { 1, 2, 3 }));
}

TEST (RuntimeProxies, ControllerPageTables)
{
    auto host = aaxhost::StandInInstanceHost::create();
    // Counted after the host exists, so the host is in both counts and only objects left behind by
    // the proxies could make them differ.
    const auto before = aaxhost::liveHostObjects();
    {
        // The inner scope destroys the controller and its tables before the second count; a
        // reference still held by either would show up there.
        AAX_VController controller (host->unknown());
        auto table = controller.pageTable4 (fourCharCode ("jccc"), 1, 8);
        ASSERT_NE (table, nullptr);
        EXPECT_TRUE (table->hasVersion2());
        EXPECT_EQ (table->forward (3, 0), 0);
        EXPECT_EQ (table->forward (19, 0), 0);
        // Operation 19 is the last one answered: 20 is refused even though the table has its
        // second version.
        EXPECT_EQ (table->forward (20, 0), -20009);
        EXPECT_NE (controller.pageTable6 (1, 1, 1), nullptr);
        // Set to 1 beforehand so that reading 0 afterwards shows the call wrote it.
        AAX_CBoolean audioSuite = 1;
        EXPECT_EQ (controller.isAudioSuite (audioSuite), 0);
        EXPECT_EQ (audioSuite, 0);
        // Changed while the controller is alive: the next request must see the failure and return
        // null, although earlier ones succeeded.
        host->config.pageTableQueriesFail = true;
        EXPECT_EQ (controller.pageTable3 (1, 1, 1), nullptr);
    }
    EXPECT_EQ (aaxhost::liveHostObjects(), before);

    // A page table over nothing answers -20009 everywhere.
    AAX_VPageTable none (nullptr);
    for (int op = 3; op <= 19; ++op)
        EXPECT_EQ (none.forward (op, 0), -20009) << op;
}

// With no host behind them, the proxies must still return a defined answer for each call here. The
// code depends on the call: sampleRate gives -20004 but operation24 gives -20009, and tempo and
// timeCodeInfo differ in the same way.
TEST (RuntimeProxies, EverythingOverANullUnknown)
{
    AAX_VController controller (nullptr);
    float rate = 1;
    EXPECT_EQ (controller.sampleRate (rate), -20004);
    AAX_EStemFormat format = 0;
    EXPECT_EQ (controller.inputStemFormat (format), -20004);
    EXPECT_EQ (controller.postPacket (0, nullptr, 0), -20004);
    EXPECT_EQ (controller.operation24 (0), -20009);

    AAX_VAutomationDelegate automation (nullptr);
    EXPECT_EQ (automation.postSetValue ("1", 0.5), -20004);
    EXPECT_EQ (automation.registerParameter ("1"), -20004);
    AAX_CBoolean touched = 0;
    EXPECT_EQ (automation.touchState ("1", touched), -20004);

    AAX_VTransport transport (nullptr);
    double tempo = 0;
    EXPECT_EQ (transport.tempo (tempo), -20004);
    std::int32_t rateCode = 0, offset = 0;
    EXPECT_EQ (transport.timeCodeInfo (rateCode, offset), -20009);

    AAX_VViewContainer view (nullptr);
    // The view's plain getters have no result code, so they fall back to 0 and a null pointer.
    EXPECT_EQ (view.viewType(), 0);
    EXPECT_EQ (view.nativeView(), nullptr);
    AAX_Point size;
    std::uint32_t modifiers = 7;
    EXPECT_EQ (view.setViewSize (size), -20009);
    // Unlike the other view calls with a result, this one reports success without a host.
    EXPECT_EQ (view.modifiers (modifiers), 0);
    EXPECT_EQ (view.parameterMouseDown ("0", 0), -20009);
    EXPECT_EQ (view.operation12 (0), -20009);
}

TEST (RuntimeProxies, AutomationAndTransportReachTheHost)
{
    aaxhost::InstanceConfig config;
    // Limits the transport to its first version, which is why the stopped position at the end is
    // refused while tempo and play state work.
    config.transportVersions = 1;
    config.tempo = 90.0;
    config.playing = true;
    auto host = aaxhost::StandInInstanceHost::create (config);
    std::vector<std::pair<std::string, double>> echoed;
    host->echo = [&echoed] (const std::string& id, double v) { echoed.emplace_back (id, v); };

    AAX_VAutomationDelegate automation (host->unknown());
    EXPECT_EQ (automation.registerParameter ("7"), 0);
    EXPECT_EQ (automation.postTouch ("7"), 0);
    AAX_CBoolean touched = 0;
    // Asked between touch and release, the only stretch in which this sequence expects the
    // parameter to read as touched.
    EXPECT_EQ (automation.touchState ("7", touched), 0);
    EXPECT_EQ (touched, 1);
    EXPECT_EQ (automation.postSetValue ("7", 0.25), 0);
    EXPECT_EQ (automation.postRelease ("7"), 0);
    EXPECT_EQ (automation.unregisterParameter ("7"), 0);
    // One entry means that only the posted value was echoed; touch, release and registration add
    // nothing.
    EXPECT_EQ (echoed, (std::vector<std::pair<std::string, double>> { { "7", 0.25 } }));
    EXPECT_TRUE (host->registeredParameters.empty());
    EXPECT_EQ (automation.postSetValue (nullptr, 0.0), AAX_ERROR_NULL_ARGUMENT);

    AAX_VTransport transport (host->unknown());
    double tempo = 0;
    bool playing = false;
    EXPECT_EQ (transport.tempo (tempo), 0);
    EXPECT_EQ (transport.isPlaying (playing), 0);
    EXPECT_EQ (tempo, 90.0);
    EXPECT_TRUE (playing);
    std::int64_t ticks = 0;
    EXPECT_EQ (transport.tickPositionAt (ticks, 48000), 0);
    // At 48000 samples per second the position is one second in, and 1440000 / 1.5 gives 960000
    // ticks per quarter note.
    EXPECT_EQ (ticks, 1440000); // 1.5 quarter notes at 90 bpm
    std::int64_t stopped = 0;
    EXPECT_EQ (transport.stoppedSamplePosition (stopped), -20009);
}
} // namespace
