// Stopping the fetcher and closing the editor while a request waits on a server that accepted the
// connection and never answers: the thread is woken and stopped (never killed, which would abort the
// process), its connection is closed, and nothing is reported. Run under ThreadSanitizer too: the
// abort comes from the message thread while the fetcher's thread reads.
#include "gui/framework/AsyncUrl.h"
#include "tests/gui/framework/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <atomic>

namespace vantrel::test
{
namespace
{
class OutcomeLog : public AsyncUrl::Listener
{
public:
    void urlTextReceived (AsyncUrl*, const juce::String& text) override { events.add ("text " + text); }
    void urlFailed (AsyncUrl*, const juce::String& status) override { events.add ("failed " + status); }
    juce::StringArray events;
};

// A server whose every request hangs; the long time-out keeps the fetcher waiting on it.
struct StalledServer
{
    StalledServer() { server.serve ("/api/version.php", { 200, "", {}, true }); server.serve ("/hang", { 200, "", {}, true }); }
    bool waitForRequest() { return pumpMessagesUntil ([&] { return server.requests().size() == 1; }, 5000); }
    LocalHttpServer server;
};
} // namespace

TEST (AsyncUrlThreading, StoppingDuringAStalledRequestWakesTheThreadAndReportsNothing)
{
    StalledServer stalled;
    OutcomeLog log;
    AsyncUrl fetcher;
    fetcher.setTimeoutMs (60000);
    fetcher.addListener (&log);
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, stalled.server.url ("/hang")));
    ASSERT_TRUE (stalled.waitForRequest());

    EXPECT_TRUE (fetcher.stop()); // false: the thread missed the stop and was killed
    EXPECT_TRUE (stalled.server.waitForAbandonedConnection (5000));
    pumpMessagesFor (50);
    EXPECT_TRUE (log.events.isEmpty());

    // The fetcher stays usable: a stop meant for the last request does not end the next one.
    stalled.server.serve ("/ok", { 200, "hello", {}, false });
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, stalled.server.url ("/ok")));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! log.events.isEmpty(); }, 15000));
    EXPECT_EQ (log.events, juce::StringArray ("text hello"));
    fetcher.removeListener (&log);
}

// A name lookup whose servers never answer until the test lets it finish, long after the fetcher
// gave up on it; the late answer is written into the request, as the C library's thread does.
struct StalledLookup
{
    static inline std::atomic<gaicb*> request { nullptr };
    static inline std::atomic<bool> finished { false };
    static inline std::atomic<int> cancels { 0 };
    static constexpr HostLookupCalls calls {
        [] (gaicb* r) {
            finished = false;
            request = r;
            return 0;
        },
        [] (gaicb*) { return finished ? EAI_NONAME : EAI_INPROGRESS; },
        [] (gaicb*) {
            ++cancels;
            return EAI_NOTCANCELED;
        },
    };
    static void finishLate()
    {
        request.load()->ar_result = nullptr;
        finished = true;
    }
};

TEST (AsyncUrlThreading, StoppingDuringAStalledNameLookupWakesTheThread)
{
    OutcomeLog log;
    AsyncUrl fetcher (makeSocketUrlTransport (&StalledLookup::calls));
    fetcher.setTimeoutMs (60000);
    fetcher.addListener (&log);
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, juce::URL ("http://updates.example/api/version.php")));
    ASSERT_TRUE (pumpMessagesUntil ([] { return StalledLookup::request.load() != nullptr; }, 5000));

    EXPECT_TRUE (fetcher.stop()); // false: the thread missed the stop and was killed
    EXPECT_EQ (StalledLookup::cancels.load(), 1);
    pumpMessagesFor (50);
    EXPECT_TRUE (log.events.isEmpty());

    // The abandoned request is still the library's to write into; the next lookup frees it.
    StalledLookup::finishLate();
    StalledLookup::request = nullptr;
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, juce::URL ("http://updates.example/api/version.php")));
    ASSERT_TRUE (pumpMessagesUntil ([] { return StalledLookup::request.load() != nullptr; }, 5000));
    StalledLookup::finishLate();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! log.events.isEmpty(); }, 15000));
    EXPECT_EQ (log.events, juce::StringArray ("failed 0"));
    fetcher.removeListener (&log);
}

TEST (AsyncUrlThreading, AStopBeforeTheRequestConnectsIsNotLost)
{
    StalledServer stalled;
    for (int i = 0; i < 20; ++i)
    {
        OutcomeLog log;
        AsyncUrl fetcher;
        fetcher.setTimeoutMs (60000);
        fetcher.addListener (&log);
        ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, stalled.server.url ("/hang")));
        if (i % 2 == 1)
            juce::Thread::yield();
        EXPECT_TRUE (fetcher.stop());
        pumpMessagesFor (1);
        EXPECT_TRUE (log.events.isEmpty());
        fetcher.removeListener (&log);
    }
}

TEST (AsyncUrlThreading, TheListenerAddedLastHearsFirstAndARunningRequestDropsANewOne)
{
    LocalHttpServer server;
    server.serve ("/hang", { 200, "", {}, true });
    server.serve ("/ok", { 200, "hello", {}, false });
    struct Ordered : AsyncUrl::Listener
    {
        Ordered (juce::StringArray& l, const char* n) : log (l), name (n) {}
        void urlTextReceived (AsyncUrl*, const juce::String& text) override { log.add (name + " " + text); }
        void urlFailed (AsyncUrl*, const juce::String& status) override { log.add (name + " failed " + status); }
        juce::StringArray& log;
        juce::String name;
    };
    juce::StringArray events;
    Ordered first (events, "first"), second (events, "second");
    {
        AsyncUrl fetcher;
        fetcher.addListener (&first);
        fetcher.addListener (&second);
        fetcher.addListener (&first); // once only
        ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, server.url ("/ok")));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return events.size() >= 2; }, 15000));
        pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 5000);
        EXPECT_EQ (events, juce::StringArray ("second hello", "first hello"));

        events.clear();
        fetcher.setTimeoutMs (60000);
        ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, server.url ("/hang")));
        EXPECT_FALSE (fetcher.startRequest (AsyncUrl::Mode::text, server.url ("/ok")));
        // Destroyed mid-request: nothing is reported.
    }
    pumpMessagesFor (50);
    EXPECT_TRUE (events.isEmpty());
}

TEST (AsyncUrlThreading, ClosingTheEditorDuringAStalledUpdateCheckStopsTheThreadAndTheProcessLives)
{
    ScopedAppDataFolder appData;
    TestProcessor processor;
    StalledServer stalled;
    auto editor = std::make_unique<CountingEditor> (&processor);
    editor->getUpdateCheck().setServer (juce::URL (stalled.server.baseAddress()));
    editor->startUpdateCheck();
    ASSERT_TRUE (stalled.waitForRequest());

    // Without the abort the thread would sleep through the stop, be killed after the stop's time-out
    // and take the process with it; here its connection closes as the editor goes.
    editor.reset();
    EXPECT_TRUE (stalled.server.waitForAbandonedConnection (5000));
}
} // namespace vantrel::test
