// AsyncUrl against a local HTTP server and a fake transport: what each kind of answer reports (plain,
// chunked, unsized, cut short, not HTTP), that a failure never passes an earlier answer off as fresh,
// and images from files and answers. Against the servers of url_servers.py: HTTPS trusted only
// through its authority, redirects, proxies, and the whole request's deadline. Cancelling and closing
// mid-request: AsyncUrlThreadingTests.
#include "gui/framework/AsyncUrl.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/gui/framework/UrlTestServers.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vantrel::test
{
namespace
{
struct Event
{
    juce::String kind, text;
    int listenerId = 0;
};

class RecordingListener : public AsyncUrl::Listener
{
public:
    RecordingListener (std::vector<Event>& log, int id) : events (log), listenerId (id) {}
    void urlTextReceived (AsyncUrl*, const juce::String& text) override { events.push_back ({ "text", text, listenerId }); }
    void urlFailed (AsyncUrl*, const juce::String& status) override { events.push_back ({ "failed", status, listenerId }); }
    void urlImageReceived (AsyncUrl*, const juce::Image& image) override
    {
        events.push_back ({ "image", image.isValid() ? juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()) : "invalid",
                            listenerId });
    }
    std::vector<Event>& events;
    int listenerId;
};

// Runs one request and the message loop until its outcome arrived.
std::vector<Event> fetch (AsyncUrl& fetcher, AsyncUrl::Mode mode, const juce::URL& url)
{
    std::vector<Event> events;
    RecordingListener listener (events, 1);
    fetcher.addListener (&listener);
    EXPECT_TRUE (fetcher.startRequest (mode, url));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! events.empty(); }, 15000));
    pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 5000);
    fetcher.removeListener (&listener);
    return events;
}

juce::MemoryBlock pngBytes (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST (AsyncUrl, TextAnswersFromTheLocalServer)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.serve ("/ok", { 200, "2.1.7", {}, false });
    server.serve ("/empty", { 200, "", {}, false });
    server.serve ("/missing", { 404, "no such page", {}, false });
    server.serve ("/broken", { 500, "oops", {}, false });
    server.serve ("/moved", { 302, "", "Location: /ok\r\n", false });
    server.serve ("/big", { 200, juce::String::repeatedString ("x", (int) AsyncUrl::kMaxTextBytes + 1), {}, false });
    auto raw = [&] (const char* path, const char* answer) { server.serve (path, { 200, answer, {}, false, true }); };
    raw ("/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n2.1\r\n2;x=y\r\n.7\r\n0\r\n\r\n");
    raw ("/unsized", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n2.1.7");
    raw ("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n2.1.7");
    raw ("/cut-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n2.1.7");
    raw ("/bad-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n2.1.7\r\n0\r\n\r\n");
    raw ("/no-http", "hello\r\n\r\n2.1.7");
    raw ("/status-000", "HTTP/1.1 000 X\r\nContent-Length: 5\r\n\r\n2.1.7");

    struct Case
    {
        const char* path;
        const char* kind;
        const char* text;
    };
    const Case cases[] = {
        { "/ok", "text", "2.1.7" },
        { "/empty", "failed", "200" },         // an empty body is no answer
        { "/missing", "failed", "404" },
        { "/broken", "failed", "500" },
        { "/moved", "failed", "302" },         // redirects lead to https only (AsyncUrlServersTest)
        { "/big", "failed", "200" },           // refused, not cut
        { "/chunked", "text", "2.1.7" },
        { "/unsized", "text", "2.1.7" },       // no length: the answer ends with the connection
        { "/cut", "failed", "200" },           // shorter than its length: no answer
        { "/cut-chunk", "failed", "200" },
        { "/bad-chunk", "failed", "200" },
        { "/no-http", "failed", "0" },
        { "/status-000", "failed", "0" },      // no status is no answer, whatever the body
    };
    AsyncUrl fetcher;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto events = fetch (fetcher, AsyncUrl::Mode::text, server.url (c.path));
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, c.kind);
        EXPECT_EQ (events[0].text, c.text);
    }
}

TEST (AsyncUrl, AFailureAfterASuccessNeverRepeatsTheOldAnswer)
{
    LocalHttpServer server;
    server.serve ("/ok", { 200, "2.1.7", {}, false });
    AsyncUrl fetcher;
    ASSERT_EQ (fetch (fetcher, AsyncUrl::Mode::text, server.url ("/ok"))[0].kind, "text");

    const RefusingPort refusing;
    ASSERT_GT (refusing.port(), 0);
    const auto noServer = fetch (fetcher, AsyncUrl::Mode::text, juce::URL (refusing.address ("/ok")));
    ASSERT_EQ (noServer.size(), 1u);
    EXPECT_EQ (noServer[0].kind, "failed");
    EXPECT_EQ (noServer[0].text, "0");
    EXPECT_TRUE (fetcher.getResultText().isEmpty());

    const auto httpError = fetch (fetcher, AsyncUrl::Mode::text, server.url ("/nothing"));
    EXPECT_EQ (httpError[0].kind, "failed");
    EXPECT_EQ (httpError[0].text, "404");
}

TEST (AsyncUrl, AServerThatNeverAnswersTimesOutAsAFailure)
{
    LocalHttpServer server;
    server.serve ("/hang", { 200, "", {}, true });
    AsyncUrl fetcher;
    fetcher.setTimeoutMs (300);
    const auto events = fetch (fetcher, AsyncUrl::Mode::text, server.url ("/hang"));
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, "failed");
    EXPECT_EQ (events[0].text, "0");
}

// libcurl is loaded on first use; where it lacks a function the transport needs, a request to a
// server that answers is a failure like any other, never a crash. Run by the IncompleteLibcurl
// test, which puts such a library first on the library path.
TEST (AsyncUrl, AnIncompleteLibcurlFailsEveryRequest)
{
    if (std::getenv ("TIRNEL_TEST_INCOMPLETE_LIBCURL") == nullptr)
        GTEST_SKIP() << "needs the incomplete libcurl first on the library path";
    LocalHttpServer server;
    server.serve ("/ok", { 200, "2.1.7", {}, false });
    AsyncUrl fetcher;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto events = fetch (fetcher, AsyncUrl::Mode::text, server.url ("/ok"));
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, "failed");
        EXPECT_EQ (events[0].text, "0");
    }
    makeCurlUrlTransport()->abortCurrent();
}

TEST (AsyncUrl, ImagesFromAFileAndFromTheServer)
{
    ScopedAppDataFolder folder;
    const auto file = folder.folder().getChildFile ("logo.png");
    const auto png = pngBytes (3, 2);
    ASSERT_TRUE (file.replaceWithData (png.getData(), png.getSize()));
    const auto garbage = folder.folder().getChildFile ("garbage.png");
    ASSERT_TRUE (garbage.replaceWithText ("not an image at all"));

    LocalHttpServer server;
    server.serve ("/text", { 200, "plain words", {}, false });

    AsyncUrl fetcher;
    EXPECT_EQ (fetch (fetcher, AsyncUrl::Mode::image, juce::URL (file))[0].text, "3x2");
    EXPECT_EQ (fetch (fetcher, AsyncUrl::Mode::image, juce::URL (garbage))[0].text, "invalid");
    EXPECT_EQ (fetch (fetcher, AsyncUrl::Mode::image, juce::URL (folder.folder().getChildFile ("none.png")))[0].text, "invalid");
    EXPECT_EQ (fetch (fetcher, AsyncUrl::Mode::image, server.url ("/text"))[0].text, "invalid");
    EXPECT_EQ (fetch (fetcher, AsyncUrl::Mode::image, server.url ("/missing"))[0].text, "invalid");
}

TEST (AsyncUrl, TextFromALocalFileIsBoundedLikeAnAnswer)
{
    ScopedAppDataFolder folder;
    const auto small = folder.folder().getChildFile ("version.txt");
    ASSERT_TRUE (small.replaceWithText ("2.1.7"));
    const auto big = folder.folder().getChildFile ("big.txt");
    ASSERT_TRUE (big.replaceWithText (juce::String::repeatedString ("x", (int) AsyncUrl::kMaxTextBytes + 1)));

    AsyncUrl fetcher;
    struct Case
    {
        juce::File file;
        const char* kind;
        const char* text;
    };
    for (const auto& c : { Case { small, "text", "2.1.7" }, Case { big, "failed", "0" },
                           Case { folder.folder().getChildFile ("none.txt"), "failed", "0" } })
    {
        const auto events = fetch (fetcher, AsyncUrl::Mode::text, juce::URL (c.file));
        ASSERT_EQ (events.size(), 1u) << c.file.getFileName();
        EXPECT_EQ (events[0].kind, c.kind) << c.file.getFileName();
        EXPECT_EQ (events[0].text, c.text) << c.file.getFileName();
    }
}

TEST (AsyncUrl, ATextAnswerIsReadWholeOrNotAtAll)
{
    struct Case
    {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        { "2.1.7", "2.1.7" },
        { "\xef\xbb\xbf" "2.1.7", "2.1.7" },
        { std::string ("\xff\xfe" "2\0.\0" "1\0", 8), "2.1" },
        { std::string ("9.9\0.9\xff", 7), "" },        // never the part before a NUL
        { std::string ("\xff\xfe" "2\0\0\0" "1\0", 8), "" },
        { std::string ("\xff\xfe" "2\0.", 5), "" }, // half a UTF-16 unit
        { "2.1.7\xff", "" },                          // not UTF-8
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFromUrlAnswer (juce::MemoryBlock (c.bytes.data(), c.bytes.size())), juce::String (c.text))
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}

TEST (AsyncUrl, ImageAnswersAreCheckedBeforeTheyAreDecoded)
{
    auto png = pngBytes (2, 2);
    EXPECT_TRUE (imageFromUrlAnswer (png).isValid());

    // The header claims 100000 x 100000 pixels: refused without decoding.
    auto huge = png;
    auto* d = static_cast<juce::uint8*> (huge.getData());
    for (int i : { 16, 20 })
    {
        d[i] = 0x00; d[i + 1] = 0x01; d[i + 2] = 0x86; d[i + 3] = 0xa0;
    }
    EXPECT_FALSE (imageFromUrlAnswer (huge).isValid());

    EXPECT_FALSE (imageFromUrlAnswer (juce::MemoryBlock ("GIF8", 4)).isValid());
    EXPECT_FALSE (imageFromUrlAnswer (juce::MemoryBlock ("\xff\xd8\xff\xe0\x00\x02", 6)).isValid());
    EXPECT_FALSE (imageFromUrlAnswer ({}).isValid());
}

TEST (AsyncUrl, AFakeTransportSeesTheLimitsAndItsAnswerIsJudgedTheSameWay)
{
    struct Fake : UrlTransport
    {
        UrlResponse answer;
        int seenTimeoutMs = 0;
        size_t seenMaxBytes = 0;
        UrlResponse fetch (const UrlRequest& r, const Progress& progress) override
        {
            seenTimeoutMs = r.timeoutMs;
            seenMaxBytes = r.maxBytes;
            if (progress != nullptr)
                progress (0.5f);
            return answer;
        }
        void abortCurrent() override {}
    };
    auto fake = std::make_unique<Fake>();
    auto* f = fake.get();
    AsyncUrl fetcher (std::move (fake));
    fetch (fetcher, AsyncUrl::Mode::text, juce::URL ("http://example.invalid/v"));
    EXPECT_EQ (f->seenTimeoutMs, 30000); // JUCE's default for a web stream
    fetcher.setTimeoutMs (1234);

    struct Case
    {
        UrlResponse answer;
        const char* kind;
        const char* text;
    };
    auto body = [] (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); };
    const Case cases[] = {
        { { true, 200, false, body ("1.2.3") }, "text", "1.2.3" },
        { { true, 302, false, body ("x") }, "failed", "302" }, // a redirect not followed
        { { true, 400, false, body ("x") }, "failed", "400" },
        { { true, 200, true, {} }, "failed", "200" },
        { { false, 0, false, {} }, "failed", "0" },
        { { true, 0, false, body ("from a file") }, "text", "from a file" },
    };
    for (const auto& c : cases)
    {
        f->answer = UrlResponse (c.answer);
        const auto events = fetch (fetcher, AsyncUrl::Mode::text, juce::URL ("http://example.invalid/v"));
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, c.kind);
        EXPECT_EQ (events[0].text, c.text);
    }
    EXPECT_EQ (f->seenTimeoutMs, 1234);
    EXPECT_EQ (f->seenMaxBytes, AsyncUrl::kMaxTextBytes);

    // Progress reaches listeners on the message thread, before the outcome.
    struct ProgressListener : AsyncUrl::Listener
    {
        void urlTextReceived (AsyncUrl*, const juce::String&) override { done = true; }
        void urlFailed (AsyncUrl*, const juce::String&) override { done = true; }
        void urlProgress (AsyncUrl*, float fraction) override
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager());
            EXPECT_FALSE (done);
            fractions.push_back (fraction);
        }
        std::vector<float> fractions;
        bool done = false;
    } progress;
    f->answer = UrlResponse (cases[0].answer);
    fetcher.addListener (&progress);
    ASSERT_TRUE (fetcher.startRequest (AsyncUrl::Mode::text, juce::URL ("http://example.invalid/v")));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return progress.done; }, 15000));
    EXPECT_EQ (progress.fractions, std::vector<float> { 0.5f });
    pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 5000);
    fetcher.removeListener (&progress);
}

TEST (AsyncUrl, ANameIsLookedUpAndEachOfItsAddressesTried)
{
    // The server listens on 127.0.0.1 only; "localhost" may also name ::1, which refuses.
    LocalHttpServer server;
    server.serve ("/v", { 200, "by name", {}, false });
    AsyncUrl fetcher;
    const auto events = fetch (fetcher, AsyncUrl::Mode::text,
                               juce::URL ("http://localhost:" + juce::String (server.url ("/").getPort()) + "/v"));
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, "text");
    EXPECT_EQ (events[0].text, "by name");
}

TEST (AsyncUrl, AProxyNamedInHttpProxyCarriesTheRequest)
{
    LocalHttpServer proxy;
    proxy.serve ("http://updates.example/api/version.php", { 200, "1.2.3", {}, false });
    AsyncUrl fetcher;
    std::vector<Event> events;
    {
        const ScopedProxyEnvironment environment ({ { "http_proxy", proxy.baseAddress() } });
        events = fetch (fetcher, AsyncUrl::Mode::text, juce::URL ("http://updates.example/api/version.php"));
    }
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, "text");
    EXPECT_EQ (events[0].text, "1.2.3");
    EXPECT_EQ (proxy.requests(), juce::StringArray ("http://updates.example/api/version.php"));
}

namespace
{
class AsyncUrlServersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (servers.isReady()) << "python3 " TIRNEL_URL_SERVERS_SCRIPT " did not start";
        setTestCertificateAuthorities (servers.authorities());
    }
    void TearDown() override { setTestCertificateAuthorities ({}); }

    // The outcome of one text request as "text BODY" or "failed STATUS".
    juce::String outcome (const juce::URL& address)
    {
        const auto events = fetch (fetcher, AsyncUrl::Mode::text, address);
        return events.size() == 1 ? events[0].kind + " " + events[0].text : juce::String ("no single outcome");
    }
    juce::String outcome (const juce::String& address) { return outcome (juce::URL (address)); }

    ScopedProxyEnvironment noProxy;
    UrlTestServers servers;
    AsyncUrl fetcher;
};
} // namespace

TEST_F (AsyncUrlServersTest, AnswersOverHttpAndHttpsAreJudgedAlike)
{
    struct Case
    {
        const char* target;
        const char* outcome;
    };
    const Case cases[] = {
        { "/api/version.php?p=x", "text 2.1.7" },
        { "/answer?status=200&body=", "failed 200" }, // an empty body is no answer
        { "/answer?status=404&body=gone", "failed 404" },
        { "/answer?status=503&body=busy", "failed 503" },
        // A redirect without a place to go is no answer, whatever its body.
        { "/answer?status=300&body=9.9.9", "failed 300" },
        { "/answer?status=301&body=9.9.9", "failed 301" },
        { "/answer?status=302&body=9.9.9", "failed 302" },
        { "/answer?status=303&body=9.9.9", "failed 303" },
        { "/answer?status=307&body=9.9.9", "failed 307" },
        { "/answer?status=308&body=9.9.9", "failed 308" },
        { "/answer?status=304&body=9.9.9", "failed 304" },
        // The text is the whole answer or none: never the part before a NUL.
        { "/nul-version", "failed 200" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (outcome (servers.http (c.target)), c.outcome) << c.target;
        EXPECT_EQ (outcome (servers.https (c.target)), c.outcome) << c.target;
    }

    // By name too: the certificate names localhost.
    const auto byName = "https://localhost:" + juce::String (servers.port ("https")) + "/api/version.php";
    EXPECT_EQ (outcome (byName), "text 2.1.7");

    // The system's authorities do not know this one: no answer at all.
    setTestCertificateAuthorities ({});
    EXPECT_EQ (outcome (servers.https ("/api/version.php")), "failed 0");
}

TEST_F (AsyncUrlServersTest, RedirectsLandWhereABrowserWould)
{
    const auto https = "https://127.0.0.1:" + juce::String (servers.port ("https"));
    const auto otherHost = "localhost:" + juce::String (servers.port ("https"));
    struct Case
    {
        bool fromHttps;
        juce::String location; // sent by the first answer, as it is
        juce::String landing;  // the /page/... target the request ends on
    };
    const Case cases[] = {
        // The root of an address without a path sends the relative "page/from-root": below the root.
        { true, https, "/page/from-root" },
        // A '/' in the query is not part of the path the relative "c" replaces the last step of.
        { true, "/page/dir/x?next=/y/z&to=c", "/page/dir/c" },
        { true, "/page/dir/x?to=../c", "/page/c" },
        { true, "/page/dir/x?to=?q=1", "/page/dir/x?q=1" },
        { true, "/page/rooted", "/page/rooted" },
        { true, "//" + otherHost + "/page/other-host", "/page/other-host" },
        { true, "https://" + otherHost + "/page/absolute", "/page/absolute" },
        { false, servers.https ("/page/secure"), "/page/secure" },
        // A bare CR ends the place: it never reaches the next request.
        { true, "/page/cr\rinjected: yes", "/page/cr" },
    };
    for (const auto& c : cases)
    {
        const juce::URL first ((c.fromHttps ? servers.https ("/x") : servers.http ("/x")));
        EXPECT_EQ (outcome (first.withParameter ("to", c.location)), "text " + c.landing) << c.location;
    }
    EXPECT_TRUE (servers.saw ("request https GET /page/secure"));
    for (const auto& event : servers.readEvents())
        EXPECT_FALSE (event.containsChar ('\r')) << event;

    // Neither a loop nor a place outside the web is ever taken as the answer.
    EXPECT_EQ (outcome (servers.https ("/loop")), "failed 302");
    int loopRequests = 0;
    for (const auto& event : servers.readEvents())
        loopRequests += event == "request https GET /loop" ? 1 : 0;
    EXPECT_EQ (loopRequests, 1 + kMaxUrlRedirects);
    EXPECT_EQ (outcome (juce::URL (servers.https ("/x")).withParameter ("to", "file:///etc/hostname")), "failed 302");

    // Redirects lead to https only: never down to plain http (a local service among others), nor on
    // within it.
    const juce::URL toPlain[] = { juce::URL (servers.https ("/x")).withParameter ("to", servers.http ("/page/plain")),
                                  juce::URL (servers.https ("/x")).withParameter ("to", "http://" + otherHost + "/page/plain"),
                                  juce::URL (servers.http ("/x")).withParameter ("to", servers.http ("/page/plain")),
                                  juce::URL (servers.http ("/x")).withParameter ("to", "/page/plain") };
    for (const auto& address : toPlain)
        EXPECT_EQ (outcome (address), "failed 302") << address.toString (true);
    for (const auto& event : servers.readEvents())
        EXPECT_FALSE (event.contains ("/page/plain") && ! event.contains ("to=")) << event;
}

TEST_F (AsyncUrlServersTest, ProxiesComeFromTheEnvironment)
{
    const ScopedProxyEnvironment viaProxy ({ { "https_proxy", servers.proxy() }, { "no_proxy", "localhost" } });
    // The product's own server, reached by its name through a tunnel to the local server.
    EXPECT_EQ (outcome ("https://updates.vantrel.example/api/version.php?p=x"), "text 2.1.7");
    EXPECT_TRUE (servers.saw ("connect updates.vantrel.example:443"));
    EXPECT_TRUE (servers.saw ("request https GET /api/version.php?p=x"));

    // no_proxy: straight to the server.
    const auto direct = "https://localhost:" + juce::String (servers.port ("https")) + "/answer?status=200&body=direct";
    EXPECT_EQ (outcome (direct), "text direct");
    for (const auto& event : servers.readEvents())
        EXPECT_FALSE (event.startsWith ("connect localhost")) << event;
}

TEST_F (AsyncUrlServersTest, AServerThatDribblesEndsAtTheDeadline)
{
    // One byte a second, each well within any time-out between two reads.
    fetcher.setTimeoutMs (2500);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (outcome (servers.https ("/dribble?ms=1000")), "failed 0");
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_TRUE (servers.saw ("dribbling"));
    EXPECT_GE (elapsed, 2400.0); // not before the deadline either
    std::printf ("dribbling server: failed after %.0f ms (deadline 2500 ms)\n", elapsed);
}

namespace async_url_tests
{
// The process's peak resident memory in KiB since the last reset (VmHWM).
long peakResidentKiB()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();
}

// Starts the peak over from the memory resident now; false where the kernel does not allow it.
bool resetPeakResident()
{
    const int fd = ::open ("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    const bool done = fd >= 0 && ::write (fd, "5", 1) == 1;
    if (fd >= 0)
        ::close (fd);
    return done;
}
} // namespace async_url_tests

// Header or trailer lines that never end fail the request as no answer, long before the deadline
// and with memory bounded, also behind an https answer that redirects to them over plain http; a
// chunk extension that never ends (seen by no callback but the progress one) fails as over the
// limit of what an answer may send in all.
TEST_F (AsyncUrlServersTest, HeadersAndTrailersWithoutEndFailWithMemoryBounded)
{
    struct Case
    {
        juce::URL address;
        const char* outcome;
        // Short, so that the fault (lines kept until the deadline) shows quickly; well above what
        // the first 32 KiB take even on a loaded machine.
        int deadlineMs = 4000;
    };
    // A deadline far beyond the outcome's wait: only the limit may end these.
    constexpr int kNoDeadlineMs = 600000;
    const Case cases[] = {
        { juce::URL (servers.http ("/endless-headers")), "failed 0" },
        { juce::URL (servers.https ("/endless-headers")), "failed 0" },
        { juce::URL (servers.http ("/endless-trailers")), "failed 0" },
        { juce::URL (servers.https ("/endless-trailers")), "failed 0" },
        { juce::URL (servers.https ("/x")).withParameter ("to", servers.http ("/endless-trailers")), "failed 302" },
        { juce::URL (servers.http ("/endless-extension")), "failed 200", kNoDeadlineMs },
        { juce::URL (servers.https ("/endless-extension")), "failed 200", kNoDeadlineMs },
    };
    // libcurl and its libraries are loaded, and TLS made ready, before anything is measured.
    fetcher.setTimeoutMs (4000);
    EXPECT_EQ (outcome (servers.http ("/api/version.php")), "text 2.1.7");
    EXPECT_EQ (outcome (servers.https ("/api/version.php")), "text 2.1.7");
    for (const auto& c : cases)
    {
        fetcher.setTimeoutMs (c.deadlineMs);
        const auto name = c.address.toString (true);
        const bool reset = async_url_tests::resetPeakResident();
        const auto before = async_url_tests::peakResidentKiB();
        const auto result = outcome (c.address);
        const auto grown = async_url_tests::peakResidentKiB() - before;
        EXPECT_EQ (result, c.outcome) << name;
        // Without the limit: tens to hundreds of MB in the time given.
        EXPECT_LT (grown, 8 * 1024) << name << (reset ? "" : " (peak not reset)");
        std::printf ("%s: %s, peak grew by %ld KiB\n", name.toRawUTF8(), result.toRawUTF8(), grown);
    }
    const auto events = servers.readEvents();
    for (const auto* path : { "/endless-headers", "/endless-trailers", "/endless-extension" })
        EXPECT_TRUE (events.contains (juce::String ("request http GET ") + path)
                     || events.contains (juce::String ("request https GET ") + path)) << path;
    for (const auto& event : events)
        if (event.startsWith ("abandoned /endless-extension"))
            std::printf ("%s\n", event.toRawUTF8());
}
} // namespace vantrel::test
