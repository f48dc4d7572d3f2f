// Contact with the host beyond audio: the play head wrapper, REAPER set-up from the VST2 host
// callback and the VST3 host application, REAPER's transport, vendor requests and the instance
// name taken from the take or track.
#include "tests/framework/processor/TestProcessor.h"

#include "tests/framework/processor/FakeReaper.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace vantrel::test
{
namespace
{
// REAPER's VST2 host callback: function by name, parent object by kind.
juce::pointer_sized_int vstHost (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr, float)
{
    // The unsigned literals are cast to int32 because the host callback passes signed values;
    // comparing them uncast would mix signedness. Any other opcode gets 0, the answer of a host
    // that does not know the request.
    if (opcode != (juce::int32) 0xdeadbeefu)
        return 0;
    if (index == (juce::int32) 0xdeadf00du)
        return (juce::pointer_sized_int) lookUpReaperFunction ((const char*) ptr);
    // The kind of parent travels in value, not in ptr: 2 asks for the take, 1 for the track, and
    // any other kind gives a null pointer, so 0.
    if (index == (juce::int32) 0xdeadf00eu)
        return (juce::pointer_sized_int) (value == 2 ? (void*) &fakeTake : value == 1 ? (void*) &fakeTrack : nullptr);
    return 0;
}

// REAPER's VST3 host application, with reference counting the tests can watch.
struct FakeHostApplication : juce::ReaperExtensions::HostApplication
{
    juce::int32 queryInterface (const juce::int8* id, void** object) override
    {
        // A successful query hands the caller a reference of its own, so the count goes up
        // together with the returned pointer. A refused one nulls the pointer, returns non-zero
        // and leaves the count alone, which the notReaper check relies on.
        if (std::memcmp (id, juce::ReaperExtensions::hostApplicationInterfaceId, 16) == 0 && isReaper)
        {
            ++references;
            *object = this;
            return 0;
        }
        *object = nullptr;
        return 1;
    }
    juce::uint32 addRef() override { return (juce::uint32) ++references; }
    juce::uint32 release() override { return (juce::uint32) --references; }
    void* getReaperApi (const char* name) override { return lookUpReaperFunction (name); }
    void* getReaperParent (juce::uint32 kind) override
    {
        return kind == 2 ? (void*) &fakeTake : kind == 1 ? (void*) &fakeTrack : nullptr;
    }
    // The cast holds only while the interface's virtual functions begin in the order of FUnknown:
    // queryInterface, addRef, release. Callers reach the overrides above through those slots.
    Steinberg::FUnknown* asUnknown() { return reinterpret_cast<Steinberg::FUnknown*> (this); }

    bool isReaper = true;
    // Starts at 1 for the test's own hold. release() only counts and deletes nothing, since the
    // object lives on the test's stack.
    int references = 1;
};

// Reports a tempo no default would produce, so reading 123 through the wrapper proves that the
// host's play head was asked.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (123.0);
        return info;
    }
};

class ProcessorHostCallbackTest : public AppDataTest
{
protected:
    ProcessorHostCallbackTest()
    {
        // The fake REAPER is global, so calls and names left by an earlier test are wiped first.
        // Audio then counts as running until a test says otherwise.
        reaper = FakeReaper();
        reaper.audioRunning = 1;
    }

    ScopedFakeHost host;
};

TEST_F (ProcessorHostCallbackTest, WithoutReaperTransportDoesNothingAndTheNameStays)
{
    TestProcessor processor;
    processor.handleVstHostCallbackAvailable (&vstHost); // not REAPER: ignored
    EXPECT_EQ (processor.getReaperExtension(), nullptr);
    // Even a null host play head gets a wrapper, so the processor still has a play head; it just
    // reports no position and no transport control.
    processor.setPlayHead (nullptr);
    auto* playHead = processor.getPlayHeadWrapper();
    ASSERT_NE (playHead, nullptr);
    EXPECT_EQ (processor.getPlayHead(), playHead);
    EXPECT_FALSE (playHead->getPosition().hasValue());
    EXPECT_FALSE (playHead->canControlTransport());
    playHead->transportPlay (true);
    playHead->transportRecord (true);
    playHead->transportRewind();
    playHead->setTransportPosition (1.0);
    EXPECT_TRUE (reaper.calls.empty());
    processor.prepare (44100.0, 64);
    EXPECT_EQ (processor.getInstanceName(), "ZEL Tirnel XE (1)");
}

TEST_F (ProcessorHostCallbackTest, PlayHeadWrapsTheHostsAndIsReplacedOnlyForAnotherOne)
{
    TestProcessor processor;
    FixedPlayHead hostPlayHead, otherPlayHead;
    processor.setPlayHead (&hostPlayHead);
    auto* wrapper = processor.getPlayHeadWrapper();
    EXPECT_EQ (processor.getPlayHead(), wrapper);
    ASSERT_TRUE (wrapper->getPosition().hasValue());
    EXPECT_EQ (wrapper->getPosition()->getBpm(), 123.0);

    processor.setPlayHead (&hostPlayHead); // the same again, as some wrappers do per block
    EXPECT_EQ (processor.getPlayHeadWrapper(), wrapper);
    processor.setPlayHead (&otherPlayHead);
    // The new wrapper is not compared with the old address, because the allocator may hand out the
    // same one again. Which host play head it wraps is the reliable sign of the replacement.
    EXPECT_NE (processor.getPlayHeadWrapper(), nullptr);
    EXPECT_EQ (processor.getPlayHead(), processor.getPlayHeadWrapper());
    EXPECT_EQ (processor.getPlayHeadWrapper()->getHostPlayHead(), &otherPlayHead);
}

TEST_F (ProcessorHostCallbackTest, ReaperFromTheVstCallbackDrivesTransportAndRunningState)
{
    // The callback alone is not enough: the first test hands over the same vstHost without this
    // flag and gets no extension. The flag is set before the processor is constructed.
    host->reaper = true;
    TestProcessor processor;
    processor.handleVstHostCallbackAvailable (&vstHost);
    ASSERT_NE (processor.getReaperExtension(), nullptr);
    processor.setPlayHead (nullptr);
    auto* playHead = processor.getPlayHeadWrapper();
    EXPECT_TRUE (playHead->canControlTransport());
    playHead->transportPlay (true);
    playHead->transportPlay (false);
    playHead->transportRecord (true);
    playHead->transportRecord (false);
    playHead->transportRewind();
    playHead->setTransportPosition (2.5);
    // Calls are compared in order. Stopping playback and stopping recording go through different
    // functions, OnStopButton and CSurf_OnStop.
    EXPECT_EQ (reaper.calls, (std::vector<std::string> { "OnPlayButton", "OnStopButton", "CSurf_OnRecord", "CSurf_OnStop",
                                                         "CSurf_GoStart", "SetEditCurPos 2.500000 1 1" }));

    // REAPER says whether audio runs, not the prepared flag.
    reaper.audioRunning = 0;
    // The processor is prepared here, yet REAPER's 0 wins and 64 is applied at once. With the
    // answer changed to 1, the request for 128 stays pending and 64 remains reported.
    processor.prepare (44100.0, 512);
    EXPECT_FALSE (processor.isAudioRunning());
    processor.setPluginLatency (64); // stopped: applied
    EXPECT_EQ (processor.getLatencySamples(), 64);
    reaper.audioRunning = 1;
    processor.setPluginLatency (128);
    EXPECT_TRUE (processor.isLatencyChangePending());
    EXPECT_EQ (processor.getLatencySamples(), 64);
}

TEST_F (ProcessorHostCallbackTest, TakeOrTrackNamesTheInstanceOnce)
{
    host->reaper = true;
    struct Case
    {
        const char* take;
        const char* track;
        const char* expected;
    };
    const Case cases[] = {
        { "Lead", "Drums", "ZEL Tirnel XE \"Lead\" (1)" },
        { "", "Drums", "ZEL Tirnel XE \"Drums\" (1)" },
        { "", "", "ZEL Tirnel XE (1)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        reaper.takeName = c.take;
        reaper.trackName = c.track;
        TestProcessor processor;
        processor.handleVstHostCallbackAvailable (&vstHost);
        processor.prepare (44100.0, 64);
        EXPECT_EQ (processor.getInstanceName(), c.expected);
        // Saving looks for a name only while none has been found. "Lead" and "Drums" therefore
        // survive the renaming, while the unnamed third instance picks up "Renamed".
        reaper.takeName = "Renamed";
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        EXPECT_EQ (processor.getInstanceName(), juce::String (c.expected) == "ZEL Tirnel XE (1)"
                                                    ? "ZEL Tirnel XE \"Renamed\" (1)"
                                                    : c.expected);
    }
}

TEST_F (ProcessorHostCallbackTest, ReaperFromTheVst3HostApplication)
{
    FakeHostApplication application;
    {
        TestProcessor processor;
        processor.setIHostApplication (nullptr);
        EXPECT_EQ (processor.getReaperExtension(), nullptr);
        processor.setIHostApplication (application.asUnknown());
        ASSERT_NE (processor.getReaperExtension(), nullptr);
        // One reference is the test's own from construction, the other came from the successful
        // interface query.
        EXPECT_EQ (application.references, 2); // the extension holds one
        reaper.takeName = "Vox";
        processor.prepare (44100.0, 64);
        EXPECT_EQ (processor.getInstanceName(), "ZEL Tirnel XE \"Vox\" (1)");

        // A second hand-over keeps the first record and releases the new reference.
        processor.setIHostApplication (application.asUnknown());
        EXPECT_EQ (application.references, 2);
    }
    EXPECT_EQ (application.references, 1); // released with the processor

    FakeHostApplication notReaper;
    notReaper.isReaper = false;
    TestProcessor processor;
    processor.setIHostApplication (notReaper.asUnknown());
    EXPECT_EQ (processor.getReaperExtension(), nullptr);
    // The refused query handed out no reference, so nothing may be released either; a stray
    // release would show as 0.
    EXPECT_EQ (notReaper.references, 1);
}

TEST_F (ProcessorHostCallbackTest, VendorRequests)
{
    TestProcessor processor;
    constexpr auto supported = juce::ReaperExtensions::kVendorRequestSupported;
    // Request 8 is answered per parameter: mode is supported, gain is not, and the indices 9999
    // and -1 get 0 instead of being used for a look-up. Request 5 gets 0 even for mode, so the
    // request number counts too.
    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, TestParams::mode, nullptr, 0.0f), supported);
    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, TestParams::gain, nullptr, 0.0f), 0);
    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, 9999, nullptr, 0.0f), 0);
    EXPECT_EQ (processor.handleVstManufacturerSpecific (8, -1, nullptr, 0.0f), 0);
    EXPECT_EQ (processor.handleVstManufacturerSpecific (5, TestParams::mode, nullptr, 0.0f), 0);

    const auto& frequency = processor.getStateManager().getParameter (TestParams::frequency);
    float position = 0.0f;
    // The expected position comes from the parameter itself, so the test does not depend on the
    // frequency range. It is printed with %f because the answer is text with six decimals.
    ASSERT_TRUE (frequency.textToNormalised ("1000", position));
    char buffer[256] = "1000";
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, TestParams::frequency, buffer, 0.0f), supported);
    char expected[64];
    std::snprintf (expected, sizeof (expected), "%f", (double) position);
    EXPECT_STREQ (buffer, expected);

    char empty[256] = "";
    // Text that cannot be converted still counts as a supported request; the emptied buffer is
    // what tells the host there is no position. Only the null buffer below is answered with 0.
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, TestParams::frequency, empty, 0.0f), supported);
    EXPECT_STREQ (empty, "");
    char garbage[256] = "not a frequency";
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, TestParams::frequency, garbage, 0.0f), supported);
    EXPECT_STREQ (garbage, "");
    EXPECT_EQ (processor.handleVstManufacturerSpecific (27, TestParams::frequency, nullptr, 0.0f), 0);
}
} // namespace
} // namespace vantrel::test
