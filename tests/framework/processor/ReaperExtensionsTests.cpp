// The REAPER extension against a fake host: resolution once per process, names the host does not
// know, transport and name calls, the prepared flag standing in for an unresolved Audio_IsRunning,
// and the two host resolvers' calling conventions.
#include "framework/processor/ReaperExtensions.h"

#include "tests/framework/processor/FakeReaper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel::test
{
namespace
{
using juce::ReaperExtensions;

std::map<std::string, void*> allBut (std::initializer_list<std::string> missing)
{
    // Works on a copy, so the removals do not reach the shared map that other tests use.
    auto functions = allFunctions;
    for (const auto& name : missing)
        functions.erase (name);
    return functions;
}

// A host that knows some functions, records what it was asked, and may hold a take and a track.
class FakeHost : public ReaperExtensions::HostResolver
{
public:
    // The flag is optional and belongs to the test, so it must outlive the host, whose destructor
    // writes to it.
    explicit FakeHost (std::map<std::string, void*> known, bool* destroyedFlag = nullptr)
        : functions (std::move (known)), destroyed (destroyedFlag)
    {
    }
    ~FakeHost() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    void* getFunction (const char* name) override
    {
        // Each request is recorded before the look-up, so names the host does not know are counted
        // too.
        asked.push_back (name);
        const auto it = functions.find (name);
        return it == functions.end() ? nullptr : it->second;
    }
    void* getParent (int kind) override
    {
        if (kind == 2)
            return hasTake ? &fakeTake : nullptr;
        if (kind == 1)
            return hasTrack ? &fakeTrack : nullptr;
        return nullptr;
    }

    std::map<std::string, void*> functions;
    std::vector<std::string> asked;
    bool hasTake = true, hasTrack = true;
    bool* destroyed;
};

class ReaperExtensionsTest : public ::testing::Test
{
protected:
    void SetUp() override { reaper = FakeReaper(); }

    std::unique_ptr<ReaperExtensions> init (std::map<std::string, void*> known, FakeHost** hostOut = nullptr)
    {
        auto host = std::make_unique<FakeHost> (std::move (known));
        // The raw pointer is taken before ownership moves into performInit. It stays valid only
        // while the returned extension lives, so tests keep that extension in a variable while
        // they look at the host.
        if (hostOut != nullptr)
            *hostOut = host.get();
        return ReaperExtensions::Native::performInit (std::move (host), table);
    }

    // Resolved functions are kept in the table and later hosts are not asked again, so sharing one
    // between tests would let the first decide the results of the rest.
    ReaperExtensions::ApiTable table; // a fresh "process" per test
};
} // namespace

TEST_F (ReaperExtensionsTest, ResolvesOncePerProcessAndLaterInstancesOnlyCheck)
{
    FakeHost* first = nullptr;
    auto a = init (allFunctions, &first);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (first->asked.size(), allFunctions.size());
    EXPECT_TRUE (table.isResolved());

    FakeHost* second = nullptr;
    // An empty map would make the initialisation fail on a new table. It succeeds here because the
    // functions found through the first host are already there.
    auto b = init ({}, &second); // knows nothing, but is never asked
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (second->asked.empty());
    EXPECT_TRUE (reaper.calls.empty()); // GetCursorPosition is only looked at, never called
}

TEST_F (ReaperExtensionsTest, WithoutGetCursorPositionTheRecordIsDiscarded)
{
    bool destroyed = false;
    auto host = std::make_unique<FakeHost> (allBut ({ "GetCursorPosition" }), &destroyed);
    // The call takes ownership, so when it returns null the host must already be gone; the flag
    // shows that without touching the deleted object. A null host gives null as well.
    EXPECT_EQ (ReaperExtensions::Native::performInit (std::move (host), table), nullptr);
    EXPECT_TRUE (destroyed);
    EXPECT_EQ (ReaperExtensions::Native::performInit (nullptr, table), nullptr);
}

TEST_F (ReaperExtensionsTest, ProcessTableIsSharedBetweenInstances)
{
    auto first = std::make_unique<FakeHost> (allFunctions);
    auto* firstHost = first.get();
    // Without a table argument the process-wide one is used. The first host is asked only if
    // nothing has resolved that table earlier in the same run.
    auto a = ReaperExtensions::Native::performInit (std::move (first));
    auto secondOwned = std::make_unique<FakeHost> (allFunctions);
    auto* secondHost = secondOwned.get();
    auto b = ReaperExtensions::Native::performInit (std::move (secondOwned));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_FALSE (firstHost->asked.empty());
    EXPECT_TRUE (secondHost->asked.empty());
    // Compares addresses, not contents: the extension has to refer to the process table itself.
    EXPECT_EQ (&a->api(), &ReaperExtensions::ApiTable::process().api());
}

TEST_F (ReaperExtensionsTest, EmptyResolverFunctionFails)
{
    ReaperExtensions::Api api;
    // The empty braces become an empty std::function, and calling that throws.
    EXPECT_THROW (api.resolveAll ({}), std::bad_function_call);
}

TEST_F (ReaperExtensionsTest, AudioRunningFallsBackToThePreparedFlag)
{
    struct Case
    {
        const char* name;
        bool withExtension;
        bool audioIsRunningResolved;
        int reaperAnswer;
        bool prepared;
        bool expected;
        bool reaperCalled;
    };
    // REAPER's answer and the prepared flag contradict each other in each row, so the expected
    // result shows which of them decided. With 1 from REAPER and prepared false, for example, true
    // can only have come from REAPER.
    const Case cases[] = {
        { "no extension, prepared", false, false, 0, true, true, false },
        { "no extension, released", false, false, 1, false, false, false },
        { "REAPER says running", true, true, 1, false, true, true },
        { "REAPER says stopped", true, true, 0, true, false, true },
        { "unresolved: prepared decides", true, false, 1, false, false, false },
        { "unresolved: prepared decides (true)", true, false, 0, true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reaper = FakeReaper();
        reaper.audioRunning = c.reaperAnswer;
        // A table filled by an earlier row would still hold Audio_IsRunning, and the unresolved
        // rows would no longer test anything.
        ReaperExtensions::ApiTable fresh;
        auto host = std::make_unique<FakeHost> (c.audioIsRunningResolved ? allFunctions : allBut ({ "Audio_IsRunning" }));
        auto extension = c.withExtension ? ReaperExtensions::Native::performInit (std::move (host), fresh) : nullptr;
        EXPECT_EQ (ReaperExtensions::isAudioRunning (extension.get(), c.prepared), c.expected);
        // The result alone does not show whether REAPER was consulted; the recorded calls do.
        EXPECT_EQ (! reaper.calls.empty(), c.reaperCalled);
    }
}

TEST_F (ReaperExtensionsTest, TransportCallsNeedTheirFunctions)
{
    using Action = std::function<void (const ReaperExtensions&)>;
    struct Case
    {
        const char* name;
        std::initializer_list<std::string> missing;
        Action action;
        std::vector<std::string> expected;
    };
    // Starting needs the matching stop function as well: without OnStopButton play does nothing,
    // and without CSurf_OnStop neither does record, so playback that could not be stopped again is
    // never started. A position that is not a number is dropped before it reaches REAPER.
    const Case cases[] = {
        { "play", {}, [] (auto& e) { e.transportPlay (true); }, { "OnPlayButton" } },
        { "stop", {}, [] (auto& e) { e.transportPlay (false); }, { "OnStopButton" } },
        { "play without stop", { "OnStopButton" }, [] (auto& e) { e.transportPlay (true); }, {} },
        { "record", {}, [] (auto& e) { e.transportRecord (true); }, { "CSurf_OnRecord" } },
        { "record off", {}, [] (auto& e) { e.transportRecord (false); }, { "CSurf_OnStop" } },
        { "record without stop", { "CSurf_OnStop" }, [] (auto& e) { e.transportRecord (true); }, {} },
        { "rewind", {}, [] (auto& e) { e.transportRewind(); }, { "CSurf_GoStart" } },
        { "rewind unresolved", { "CSurf_GoStart" }, [] (auto& e) { e.transportRewind(); }, {} },
        { "position", {}, [] (auto& e) { e.setTransportPosition (2.5); }, { "SetEditCurPos 2.500000 1 1" } },
        { "position NaN", {}, [] (auto& e) { e.setTransportPosition (std::nan ("")); }, {} },
        { "position unresolved", { "SetEditCurPos" }, [] (auto& e) { e.setTransportPosition (1.0); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reaper = FakeReaper();
        // Each row needs a new table, or functions resolved for an earlier row would replace the
        // ones this row leaves out.
        ReaperExtensions::ApiTable fresh;
        auto extension = ReaperExtensions::Native::performInit (std::make_unique<FakeHost> (allBut (c.missing)), fresh);
        ASSERT_NE (extension, nullptr);
        c.action (*extension);
        EXPECT_EQ (reaper.calls, c.expected);
    }
}

TEST_F (ReaperExtensionsTest, NameComesFromTheTakeElseTheTrack)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::string> missing;
        const char* takeName;
        std::string trackName;
        bool hasTake;
        juce::String expected;
    };
    // An empty or null take name, a missing take object and an unresolved GetTakeName all lead on
    // to the track. A take name in invalid UTF-8 does not: the expected result is empty although
    // the track is called "Drums".
    const Case cases[] = {
        { "named take", {}, "Lead", "Drums", true, "Lead" },
        { "unnamed take on a named track", {}, "", "Drums", true, "Drums" },
        { "host answers no take name", {}, nullptr, "Drums", true, "Drums" },
        { "no take object", {}, "Lead", "Drums", false, "Drums" },
        { "GetTakeName unresolved", { "GetTakeName" }, "Lead", "Drums", true, "Drums" },
        { "nothing named", {}, "", "", true, "" },
        { "nothing resolved", { "GetTakeName", "GetSetMediaTrackInfo_String" }, "Lead", "Drums", true, "" },
        { "UTF-8 track name", {}, "", "Gitarre \xc3\xa4", true, juce::String::fromUTF8 ("Gitarre \xc3\xa4") },
        { "invalid UTF-8 take name", {}, "Lead \xf8\x88", "Drums", true, "" },
        { "invalid UTF-8 track name", {}, "", "Drums \xf2", true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reaper = FakeReaper();
        reaper.takeName = c.takeName;
        reaper.trackName = c.trackName;
        ReaperExtensions::ApiTable fresh;
        auto host = std::make_unique<FakeHost> (allBut (c.missing));
        // Set before the host is moved into performInit, after which this pointer is empty.
        host->hasTake = c.hasTake;
        auto extension = ReaperExtensions::Native::performInit (std::move (host), fresh);
        ASSERT_NE (extension, nullptr);
        EXPECT_EQ (extension->getTakeOrTrackName(), c.expected);
    }

    // A host that fills the whole buffer without a terminating zero cannot make us read past it.
    reaper = FakeReaper();
    reaper.fillTrackBufferWithoutTerminator = true;
    ReaperExtensions::ApiTable fresh;
    // GetTakeName is left out so that the track buffer is reached; otherwise a take name could
    // answer first.
    auto extension = ReaperExtensions::Native::performInit (std::make_unique<FakeHost> (allBut ({ "GetTakeName" })), fresh);
    // The name has to end at 4095 characters although the host wrote no zero, and the single
    // recorded call shows that the buffer was not requested again.
    EXPECT_EQ (extension->getTakeOrTrackName().length(), 4095);
    EXPECT_EQ (reaper.calls, std::vector<std::string> { "GetSetMediaTrackInfo_String track P_NAME get" });
}

TEST_F (ReaperExtensionsTest, VstResolverUsesReapersOpcodesAndRefusesNullNames)
{
    struct Call
    {
        juce::int32 opcode, index;
        juce::pointer_sized_int value;
        void* ptr;
    };
    std::vector<Call> calls;
    // The callback answers everything with a non-null value, so a null result below can come only
    // from the resolver itself.
    auto resolver = ReaperExtensions::makeVstResolver (
        [&] (juce::int32 opcode, juce::int32 index, juce::pointer_sized_int value, void* ptr, float) {
            calls.push_back ({ opcode, index, value, ptr });
            return (juce::pointer_sized_int) 0x1234;
        });

    const char* name = "Audio_IsRunning";
    EXPECT_EQ (resolver->getFunction (name), (void*) 0x1234);
    EXPECT_EQ (resolver->getFunction (nullptr), nullptr);
    EXPECT_EQ (resolver->getParent (2), (void*) 0x1234);
    // Three look-ups led to two calls, because the null name was turned away before the host was
    // reached.
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ ((juce::uint32) calls[0].opcode, 0xdeadbeefu);
    EXPECT_EQ ((juce::uint32) calls[0].index, 0xdeadf00du);
    // Compares the pointer, not the text: the name is passed on as it came, without a copy.
    EXPECT_EQ (calls[0].ptr, (const void*) name);
    EXPECT_EQ ((juce::uint32) calls[1].index, 0xdeadf00eu);
    EXPECT_EQ (calls[1].value, 2);
    EXPECT_EQ (calls[1].ptr, nullptr);

    // Calling an empty std::function would throw, so the resolver has to check for one and answer
    // null instead.
    EXPECT_EQ (ReaperExtensions::makeVstResolver ({})->getFunction ("x"), nullptr);
}

TEST_F (ReaperExtensionsTest, Vst3ResolverHoldsOneReferenceAndReleasesIt)
{
    struct FakeApplication : ReaperExtensions::HostApplication
    {
        // Refuses each query: the resolver is handed an interface that has already been queried,
        // and takes over the reference that came with it.
        juce::int32 queryInterface (const juce::int8*, void**) override { return -1; }
        juce::uint32 addRef() override { return (juce::uint32) ++references; }
        juce::uint32 release() override { return (juce::uint32) --references; }
        void* getReaperApi (const char* name) override
        {
            asked.push_back (name);
            // GetCursorPosition alone is enough for an extension to be created; the other names
            // may stay unknown.
            return std::string (name) == "GetCursorPosition" ? (void*) &GetCursorPosition : nullptr;
        }
        void* getReaperParent (juce::uint32 kind) override { return kind == 1 ? &fakeTrack : nullptr; }

        int references = 1; // the one the interface query handed out
        std::vector<std::string> asked;
    };

    FakeApplication application;
    {
        ReaperExtensions::ApiTable fresh;
        auto extension = ReaperExtensions::Native::performInit (ReaperExtensions::makeVst3Resolver (&application), fresh);
        ASSERT_NE (extension, nullptr);
        EXPECT_EQ (application.asked.size(), 10u);
        EXPECT_EQ (extension->host().getParent (1), &fakeTrack);
        // The null name must not reach getReaperApi, where building a std::string from it would be
        // undefined.
        EXPECT_EQ (extension->host().getFunction (nullptr), nullptr);
        // Still 1, so the resolver adds no reference of its own but takes over the one it was
        // given. That is why the count falls to 0 when the extension goes, and the caller must not
        // release it again.
        EXPECT_EQ (application.references, 1);
    }
    EXPECT_EQ (application.references, 0);

    // Discarded when the API is unusable: the reference goes back at once.
    ReaperExtensions::ApiTable fresh;
    struct NoCursor : FakeApplication
    {
        // Hides the inherited GetCursorPosition, so the initialisation fails. This depends on the
        // new table above, since one already resolved would accept any host.
        void* getReaperApi (const char*) override { return nullptr; }
    } noCursor;
    EXPECT_EQ (ReaperExtensions::Native::performInit (ReaperExtensions::makeVst3Resolver (&noCursor), fresh), nullptr);
    EXPECT_EQ (noCursor.references, 0);
}

TEST (ReaperVendorRequest, TextToPositionAnswersIntoTheBuffer)
{
    // A simple parser with round results: 1000 / 2000 is 0.5, written back as 0.500000. Text with
    // any other character is refused.
    auto parseFrequency = [] (const juce::String& text, double& position) {
        if (! text.containsOnly ("0123456789."))
            return false;
        position = text.getDoubleValue() / 2000.0;
        return true;
    };

    struct Case
    {
        const char* input;
        const char* expected;
    };
    // The parser would accept the empty text, which holds no wrong character, so its empty answer
    // has to be decided before the parser counts. Invalid UTF-8 gives an empty answer too, even
    // where digits come first.
    const Case cases[] = { { "1000", "0.500000" }, { "", "" }, { "abc", "" }, { "10\xf2", "" }, { "\xc0\xb1", "" } };
    for (const auto& c : cases)
    {
        char buffer[256] = {};
        std::strcpy (buffer, c.input);
        EXPECT_EQ (ReaperExtensions::answerTextToPositionRequest (buffer, sizeof (buffer), parseFrequency),
                   ReaperExtensions::kVendorRequestSupported);
        EXPECT_STREQ (buffer, c.expected) << c.input;
    }

    bool parsed = false;
    // Without a buffer there is nowhere to put an answer, so the request returns 0 and the parser
    // is not called at all.
    EXPECT_EQ (ReaperExtensions::answerTextToPositionRequest (nullptr, 256, [&] (const juce::String&, double&) {
                   parsed = true;
                   return true;
               }),
               0);
    EXPECT_FALSE (parsed);

    // Unterminated input is read only within the buffer.
    char full[8];
    // All 8 bytes are digits with no terminating zero, so only the size passed in can stop the
    // reading.
    std::memset (full, '1', sizeof (full));
    EXPECT_EQ (ReaperExtensions::answerTextToPositionRequest (full, sizeof (full), parseFrequency),
               ReaperExtensions::kVendorRequestSupported);
    // The full answer would be 5555.555500; 7 characters fit beside the terminating zero.
    EXPECT_STREQ (full, "5555.55"); // 11111111 / 2000, cut to the buffer
}

TEST (ReaperHostApplication, InterfaceIdMatchesReapersPublishedOne)
{
    const juce::uint8 expected[16] = { 0x79, 0x65, 0x5E, 0x36, 0x77, 0xEE, 0x42, 0x67,
                                       0xA5, 0x73, 0xFE, 0xF7, 0x49, 0x12, 0xC2, 0x7C };
    // All 16 bytes count, in the order they are stored: a host that compares the id as a whole
    // refuses the query if one of them differs.
    EXPECT_EQ (std::memcmp (ReaperExtensions::hostApplicationInterfaceId, expected, 16), 0);
}
} // namespace vantrel::test
