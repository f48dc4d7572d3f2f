// Stopping the fetcher and closing the editor while a request waits in each of its stages: a name
// lookup whose server never answers, a connect that hangs, a TLS handshake the server never answers,
// a server that never answers and one that dribbles. The thread is woken and stopped at once (never
// killed, which would abort the process), its connection is closed, and nothing is reported. An
// HTTP/2 server flooding frames that carry nothing, in a child process. Run under ThreadSanitizer
// too: the abort comes from the message thread while the fetcher's thread waits.
#include "gui/framework/AsyncUrl.h"
#include "tests/gui/framework/EditorTestSupport.h"
#include "tests/gui/framework/UrlTestServers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The port of a name server on 127.0.0.1 that never answers, while a test runs one; names in
// kSilentDomain are looked up there.
std::atomic<int> silentNameServerPort { 0 };
constexpr const char* kSilentDomain = ".never-answers.test";

// Asks the silent server for the A record of name, as the C library's resolver does, and waits for an
// answer as long as a resolver configured with a long time-out would.
int askSilentNameServer (const char* name, int port)
{
    std::string query { '\x7a', '\x11', '\x01', '\x00', '\x00', '\x01', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00' };
    for (const auto& label : juce::StringArray::fromTokens (name, ".", {}))
        query += (char) label.length() + label.toStdString();
    query += std::string ("\x00\x00\x01\x00\x01", 5);

    const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons ((uint16_t) port);
    server.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::sendto (fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*> (&server), sizeof (server));
    pollfd answer { fd, POLLIN, 0 };
    ::poll (&answer, 1, 120000);
    ::close (fd);
    return EAI_AGAIN;
}
} // namespace

// The C library's name lookup as every caller in this program reaches it (libcurl's resolver thread
// included), with names in kSilentDomain sent to the silent server while a test runs one.
extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    const int port = silentNameServerPort.load();
    if (port > 0 && node != nullptr && juce::String (node).endsWith (kSilentDomain))
        return askSilentNameServer (node, port);
    using Lookup = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return next (node, service, hints, result);
}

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
    StalledServer() { server.serve ("/hang", { 200, "", {}, true }); }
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

namespace
{
// The name server of kSilentDomain: a UDP socket that takes queries and never answers them.
class SilentNameServer
{
public:
    SilentNameServer()
    {
        fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), length) == 0
            && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            silentNameServerPort = ntohs (address.sin_port);
    }
    ~SilentNameServer()
    {
        silentNameServerPort = 0;
        ::close (fd);
    }
    // True once a query arrived (reads the ones waiting).
    bool askedYet()
    {
        char buffer[512];
        while (::recv (fd, buffer, sizeof (buffer), 0) > 0)
            ++queries;
        return queries > 0;
    }
    static juce::String address() { return juce::String ("http://updates") + kSilentDomain + "/"; }

private:
    int fd = -1;
    int queries = 0;
};
} // namespace

TEST (AsyncUrlThreading, StoppingDuringANameLookupThatNeverAnswersWakesTheThread)
{
    SilentNameServer names;
    OutcomeLog log;
    AsyncUrl fetcher;
    fetcher.addListener (&log);
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, juce::URL (names.address() + "api/version.php")));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return names.askedYet(); }, 10000));

    EXPECT_TRUE (fetcher.stop()); // false: the thread missed the stop and was killed
    pumpMessagesFor (50);
    EXPECT_TRUE (log.events.isEmpty());

    // The lookup left behind does not hold up the next request.
    LocalHttpServer server;
    server.serve ("/ok", { 200, "hello", {}, false });
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, server.url ("/ok")));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! log.events.isEmpty(); }, 15000));
    EXPECT_EQ (log.events, juce::StringArray ("text hello"));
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

namespace
{
// True while a socket of this machine is still trying to connect to 127.0.0.1:port (state SYN_SENT).
bool connectPendingTo (int port)
{
    std::ifstream table ("/proc/net/tcp");
    const auto remote = juce::String::formatted ("0100007F:%04X", port).toStdString();
    std::string line;
    while (std::getline (table, line))
        if (line.find (" " + remote + " 02 ") != std::string::npos)
            return true;
    return false;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST (AsyncUrlThreading, ClosingTheEditorInAnyStageOfAnUpdateCheckTakesUnder100ms)
{
    UrlTestServers servers;
    ASSERT_TRUE (servers.isReady()) << "python3 " TIRNEL_URL_SERVERS_SCRIPT " did not start";
    const ScopedProxyEnvironment noProxy;
    SilentNameServer names;
    const auto query = juce::String ("api/version.php?p=ZEL%20Tirnel%20XE");
    const int unaccepted = servers.port ("unaccepted");
    struct Stage
    {
        const char* name;
        juce::String server;                  // the update server's base address
        std::function<bool()> reached;        // the request waits in this stage
        std::function<bool()> connectionGone; // the server (or the kernel) saw the connection go
    };
    const Stage stages[] = {
        { "name lookup", names.address(), [&] { return names.askedYet(); }, [] { return true; } },
        { "connect", "http://127.0.0.1:" + juce::String (unaccepted) + "/", [&] { return connectPendingTo (unaccepted); },
          [&] { return ! connectPendingTo (unaccepted); } },
        { "TLS handshake", "https://127.0.0.1:" + juce::String (servers.port ("stall")) + "/",
          [&] { return servers.saw ("stalled"); }, [&] { return servers.saw ("abandoned stall"); } },
        { "no answer", servers.https ("/hang/"), [&] { return servers.saw ("request https GET /hang/" + query); },
          [&] { return servers.saw ("abandoned /hang/" + query); } },
        { "dribbling", servers.http ("/dribble/"), [&] { return servers.saw ("dribbling"); },
          [&] { return servers.saw ("abandoned /dribble/" + query); } },
    };
    setTestCertificateAuthorities (servers.authorities());
    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        ScopedAppDataFolder appData;
        TestProcessor processor;
        auto editor = std::make_unique<CountingEditor> (&processor);
        editor->getUpdateCheck().setServer (juce::URL (stage.server));
        editor->startUpdateCheck();
        ASSERT_TRUE (pumpMessagesUntil (stage.reached, 10000));

        const auto start = std::chrono::steady_clock::now();
        editor.reset();
        const auto closeMs = millisecondsSince (start);
        EXPECT_LT (closeMs, 100.0);
        std::printf ("closing the editor during the %s: %.1f ms\n", stage.name, closeMs);
        // Closed, not left behind by a killed thread.
        EXPECT_TRUE (pumpMessagesUntil (stage.connectionGone, 10000));
    }
    setTestCertificateAuthorities ({});
}
} // namespace vantrel::test

namespace vantrel::test
{
namespace
{
constexpr const char* kFloodChild = "TIRNEL_TEST_HTTP2_FLOOD_CHILD";
} // namespace

// Run by the next test in a process of its own: a fetcher's thread held inside libcurl by the frames
// would be killed at the close, which aborts the process.
TEST (AsyncUrlThreading, AnHttp2FloodInAProcessOfItsOwn)
{
    if (std::getenv (kFloodChild) == nullptr)
        GTEST_SKIP() << "run by AsyncUrlThreading.AnHttp2FloodEndsByTheDeadlineAndAtAClose";
    UrlTestServers servers;
    ASSERT_TRUE (servers.isReady()) << "python3 " TIRNEL_URL_SERVERS_SCRIPT " did not start";
    setTestCertificateAuthorities (servers.authorities());
    const auto floods = [&] (const juce::String& kind) {
        int n = 0;
        for (const auto& event : servers.readEvents())
            n += event == "flooding h2 " + kind ? 1 : 0;
        return n;
    };
    for (const char* kind : { "data", "ping", "window" })
    {
        for (const bool viaProxy : { false, true })
        {
            const auto port = juce::String (servers.port ((juce::String ("h2") + kind).toRawUTF8()));
            // Through the proxy by the product server's name, as a user's machine asks.
            const auto address = (viaProxy ? "https://updates.vantrel.example:" : "https://127.0.0.1:") + port
                                 + "/api/version.php";
            SCOPED_TRACE (address + (viaProxy ? " through the proxy" : ""));
            const ScopedProxyEnvironment environment (viaProxy ? std::map<juce::String, juce::String> { { "https_proxy", servers.proxy() } }
                                                               : std::map<juce::String, juce::String> {});
            {
                OutcomeLog log;
                AsyncUrl fetcher;
                fetcher.setTimeoutMs (1000);
                fetcher.addListener (&log);
                ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, juce::URL (address)));
                EXPECT_TRUE (pumpMessagesUntil ([&] { return ! log.events.isEmpty(); }, 10000)) << "no end at the deadline";
                // No answer: the status, where the frames let one through, is beside the point.
                EXPECT_TRUE (log.events.size() == 1 && log.events[0].startsWith ("failed ")) << log.events.joinIntoString (", ");
                fetcher.removeListener (&log);
            }
            const int before = floods (kind);
            AsyncUrl fetcher;
            fetcher.setTimeoutMs (60000);
            ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, juce::URL (address)));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return floods (kind) > before; }, 10000));
            EXPECT_TRUE (fetcher.stop()); // false: the thread missed the stop and was killed
        }
    }
    setTestCertificateAuthorities ({});
}

// A server answering over HTTP/2 with empty DATA, PING or WINDOW_UPDATE frames without end, directly
// and through the proxy: each request ends by its deadline as no answer, and a close while the
// frames come stops the fetcher's thread (never killed).
TEST (AsyncUrlThreading, AnHttp2FloodEndsByTheDeadlineAndAtAClose)
{
    if (std::getenv (kFloodChild) != nullptr)
        GTEST_SKIP();
    ScopedAppDataFolder folder;
    const auto log = folder.folder().getChildFile ("child.txt").getFullPathName().toStdString();
    // The child runs the one test whole, whatever shard or report this process was asked for.
    std::vector<std::string> variables { std::string (kFloodChild) + "=1" };
    for (char** v = environ; *v != nullptr; ++v)
        if (std::strncmp (*v, "GTEST_", 6) != 0)
            variables.emplace_back (*v);
    std::vector<char*> environment;
    for (auto& v : variables)
        environment.push_back (v.data());
    environment.push_back (nullptr);
    const char* argv[] = { "/proc/self/exe", "--gtest_filter=AsyncUrlThreading.AnHttp2FloodInAProcessOfItsOwn", nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t child = 0;
    const int spawned = ::posix_spawn (&child, argv[0], &actions, nullptr, const_cast<char**> (argv), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (spawned, 0);

    // Bounded: a child held by the frames for good is ended here.
    int status = 0;
    pid_t ended = 0;
    const auto end = juce::Time::getMillisecondCounter() + 120000;
    while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);
    if (ended == 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }
    const auto output = juce::File (log).loadFileAsString();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << (WIFSIGNALED (status) ? "killed by signal " + std::to_string (WTERMSIG (status)) : "exit " + std::to_string (WEXITSTATUS (status)))
        << "\n" << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test."));
}
} // namespace vantrel::test
