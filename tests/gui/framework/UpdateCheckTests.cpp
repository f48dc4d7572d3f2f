// The update check: version comparison, the reader of the server's answer, the bookkeeping after
// an install, and whole checks against a local server (newer, same, older, malformed, unknown
// product, no server).
#include "gui/framework/UpdateCheck.h"
#include "tests/gui/framework/GuiTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
namespace update_check_tests
{
namespace
{
// Runs the update check from its parts up to whole requests, with 2.1.6 as the installed version
// throughout. The pure functions compareVersions and parseUpdateAnswer are tested with tables; the
// UpdateCheck tests read the configuration store back to see what was kept. In a whole check,
// start hands the request to an AsyncUrl, Forwarder passes its outcome back to the check, and only
// then are the result, the stored values and the status compared. Each test that uses a store sets
// up the folder and releases the shared trees before creating it.
constexpr const char* kBuiltIn = "2.1.6";
constexpr const char* kProduct = "ZEL Tirnel XE";
constexpr const char* kConfig = "ZEL Tirnel XE.conf";

juce::String stored (ConfigurationStore& store, const char* section, const char* key)
{
    // The fallback is empty, so a missing key and an empty value both come back as an empty
    // string.
    juce::String v;
    store.getConfigValue (section, key, {}, v);
    return v;
}
} // namespace

TEST (UpdateCheck, VersionsCompareFieldByField)
{
    struct Case
    {
        const char* latest;
        bool available;
        const char* shown;
    };
    const Case cases[] = {
        { "2.1.7", true, "2.1.7" },       { "2.2", true, "2.2" },
        { "2.1", false, "2.1.6" },        { "2.1.6", false, "2.1.6" },
        { "2.1.6.1", true, "2.1.6.1" },   { "2.0.9", false, "2.0.9" },
        { "3.0.0beta", true, "3.0.0beta" }, { "", false, "2.1.6" },
        { "x.y", false, "x.y" },          { "10.0", true, "10.0" },
        // Fields past int's range (the answer reader lets up to 32 digits through) hold at its limit.
        { "2.99999999999999999999", true, "2.99999999999999999999" },
        { "4294967298.0", true, "4294967298.0" },
    };
    for (const auto& c : cases)
    {
        const auto s = compareVersions (c.latest, kBuiltIn);
        EXPECT_EQ (s.updateAvailable, c.available) << c.latest;
        EXPECT_EQ (s.latestVersionText, c.shown) << c.latest;
    }
}

TEST (UpdateCheck, TheAnswerReaderAcceptsOnlyAVersion)
{
    struct Case
    {
        const char* body;
        UpdateAnswerKind kind;
        const char* version;
    };
    // White space around the answer is dropped, but inside it spoils the version. Letters may
    // follow a digit, not lead, and no field may be empty. The last row has 33 digits, one more
    // than allowed. An error page sent with a good status must end as malformed, or its text would
    // be shown as a version.
    const Case cases[] = {
        { "2.1.7", UpdateAnswerKind::version, "2.1.7" },
        { " 2.1.7\r\n", UpdateAnswerKind::version, "2.1.7" },
        { "3.0.0beta", UpdateAnswerKind::version, "3.0.0beta" },
        { "Unknown product", UpdateAnswerKind::unknownProduct, "" },
        { "", UpdateAnswerKind::malformed, "" },
        { "<html><body>502</body></html>", UpdateAnswerKind::malformed, "" },
        { "2..1", UpdateAnswerKind::malformed, "" },
        { "2.1.", UpdateAnswerKind::malformed, "" },
        { "2.1.7 <script>", UpdateAnswerKind::malformed, "" },
        { "v2.1.7", UpdateAnswerKind::malformed, "" },
        { "123456789012345678901234567890123", UpdateAnswerKind::malformed, "" },
    };
    for (const auto& c : cases)
    {
        const auto a = parseUpdateAnswer (c.body);
        EXPECT_EQ (a.kind, c.kind) << c.body;
        // The text stays empty for the other kinds, so a caller cannot show a rejected answer by
        // mistake.
        EXPECT_EQ (a.version, c.version) << c.body;
    }
}

TEST (UpdateCheck, AnotherInstalledVersionResetsTheStoredAnswer)
{
    // Declared before the store, so it is also destroyed after it.
    ScopedAppDataFolder folder;
    ConfigurationStore::releaseSharedTrees();
    ConfigurationStore store (kConfig);
    store.setConfigValue (UpdateCheck::kCurrentVersionSection, "version", "2.1.5");
    store.setConfigValue (UpdateCheck::kSection, "version", "2.1.6");

    UpdateCheck check (store, kProduct, kBuiltIn);
    check.reconcileInstalledVersion();
    // Written through the constants but read back by literal names, so renaming a section, which
    // would orphan the settings users already have, fails here.
    EXPECT_EQ (stored (store, "current_version", "version"), "2.1.6");
    EXPECT_EQ (stored (store, "last_update_check", "version"), "2.1.6");
    EXPECT_EQ (check.getLatestVersionText(), "2.1.6");

    // Same version installed: an earlier answer stays and is shown.
    store.setConfigValue (UpdateCheck::kSection, "version", "2.1.9");
    UpdateCheck again (store, kProduct, kBuiltIn);
    again.reconcileInstalledVersion();
    EXPECT_EQ (stored (store, "last_update_check", "version"), "2.1.9");
    EXPECT_EQ (again.getLatestVersionText(), "2.1.9");
    // The stored 2.1.9 is only shown. Availability needs an answer received by this object, and a
    // new one has none yet.
    EXPECT_FALSE (again.isUpdateAvailable());
}

namespace
{
// Forwards the fetcher's outcome as the editor does.
struct Forwarder : AsyncUrl::Listener
{
    explicit Forwarder (UpdateCheck& c) : check (c) {}
    void urlTextReceived (AsyncUrl*, const juce::String& text) override
    {
        // The check handles the answer before done is set, so the waiting test sees a finished
        // result.
        check.handleText (text);
        done = true;
    }
    void urlFailed (AsyncUrl* source, const juce::String&) override
    {
        // Only the status code is passed on and the error text is dropped; 0 stands for a server
        // that was never reached.
        check.handleFailure (source->getStatusCode());
        done = true;
    }
    UpdateCheck& check;
    bool done = false;
};
} // namespace

TEST (UpdateCheck, AgainstALocalServer)
{
    struct Case
    {
        const char* name;
        int status;
        const char* body;
        bool available;
        const char* shown;
        const char* storedVersion; // "last_update_check"/"version" afterwards
        bool timeStored;
        const char* settingsStatus;
    };
    // Any valid version is stored with its time, even an older one. The failing rows keep 2.1.6,
    // which reconcileInstalledVersion wrote into the empty configuration, and store no time.
    const Case cases[] = {
        { "newer", 200, "2.1.7", true, "2.1.7", "2.1.7", true, "" },
        { "same", 200, "2.1.6", false, "2.1.6", "2.1.6", true, "" },
        { "older", 200, "2.0.9", false, "2.0.9", "2.0.9", true, "" },
        { "malformed", 200, "<html>bad gateway</html>", false, "2.1.6", "2.1.6", false, "invalid answer" },
        { "unknown product", 200, "Unknown product", false, "2.1.6", "2.1.6", false, "<none>" },
        { "server error", 503, "busy", false, "2.1.6", "2.1.6", false, "http error status: 503" },
        { "no server", 0, "", false, "2.1.6", "2.1.6", false, "http error status: 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedAppDataFolder folder;
        // Every case starts from its own empty configuration, not the tree the last case left.
        ConfigurationStore::releaseSharedTrees();
        ConfigurationStore store (kConfig);
        LocalHttpServer server;
        server.serve ("/api/version.php", { c.status, c.body, {}, false });

        UpdateCheck check (store, kProduct, kBuiltIn);
        check.reconcileInstalledVersion();
        // A marker that no real status equals: it tells a callback with an empty text, as after a
        // good answer, from no callback at all, as for an unknown product.
        juce::String status = "<none>";
        check.onStatus = [&] (const juce::String& s) { status = s; };
        // A fixed clock makes the stored time exact, and the value is too large for 32 bits, so a
        // shortened one would show.
        check.wallClock = [] { return (juce::int64) 1700000000123; };
        const RefusingPort refusing;
        ASSERT_GT (refusing.port(), 0);
        // Status 0 in the table means no server: the local one still runs, but the check is
        // pointed at a port that refuses connections.
        check.setServer (juce::URL (c.status == 0 ? refusing.address ("/") : server.baseAddress()));

        AsyncUrl fetcher;
        Forwarder forwarder (check);
        fetcher.addListener (&forwarder);
        ASSERT_TRUE (check.start (fetcher));
        EXPECT_FALSE (check.start (fetcher)); // dropped while one runs
        ASSERT_TRUE (pumpMessagesUntil ([&] { return forwarder.done; }, 15000));

        EXPECT_EQ (check.isUpdateAvailable(), c.available);
        EXPECT_EQ (check.getLatestVersionText(), c.shown);
        EXPECT_EQ (stored (store, "last_update_check", "version"), c.storedVersion);
        EXPECT_EQ (stored (store, "last_update_check", "time"), c.timeStored ? "1700000000123" : "");
        EXPECT_EQ (status, c.settingsStatus);
        if (c.status != 0)
        {
            // Exactly one request also proves that the dropped second start sent nothing. The
            // product name has to arrive with its spaces as %20.
            ASSERT_EQ (server.requests().size(), 1);
            EXPECT_EQ (server.requests()[0], "/api/version.php?p=ZEL%20Tirnel%20XE");
        }
        // The forwarder is destroyed before the fetcher that calls it, so the thread gets time to
        // end first.
        pumpMessagesUntil ([&] { return ! fetcher.isThreadRunning(); }, 5000);
    }
}

TEST (UpdateCheck, TheQueryUrlFollowsTheConfiguredServer)
{
    ScopedAppDataFolder folder;
    ConfigurationStore::releaseSharedTrees();
    ConfigurationStore store (kConfig);
    UpdateCheck check (store, kProduct, kBuiltIn);
    EXPECT_TRUE (check.getQueryUrl().toString (true).startsWith (UpdateCheck::kDefaultServer));
    check.setServer (juce::URL ("http://127.0.0.1:8080/updates/"));
    // The configured path is kept, and its closing slash must not be doubled when the script's
    // path is added.
    EXPECT_EQ (check.getQueryUrl().toString (true), "http://127.0.0.1:8080/updates/api/version.php?p=ZEL%20Tirnel%20XE");
}
} // namespace update_check_tests
} // namespace vantrel::test
