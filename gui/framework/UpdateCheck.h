// The product-update check: asks the update server for the latest version of the product, keeps
// the answer in the configuration store (section "last_update_check") and compares it with the
// built-in version. The editor owns one, starts it from its tick or the settings page and forwards
// its AsyncUrl listener calls here; the settings page hears the outcome through onStatus.
#pragma once

#include "framework/processor/ConfigurationStore.h"
#include "gui/framework/AsyncUrl.h"

#include <functional>

namespace vantrel
{
struct UpdateState
{
    bool updateAvailable = false;
    juce::String latestVersionText;
};

// Field-by-field comparison of dotted versions (each field read as C atoi reads it, so "0beta" is 0
// and "3.0.0beta" starts with 3, but a field past int's range holds at its limit); missing built-in
// fields count as 0. latestVersionText becomes latest at the first differing field, else stays
// builtIn.
UpdateState compareVersions (const juce::String& latest, const juce::String& builtIn);

// What the server's answer says. The one reader of that outside text: a version is at most
// kMaxVersionLength characters of digits and dots starting with a digit, optionally followed by a
// letter-and-digit suffix ("3.0.0beta"); surrounding white space is dropped.
enum class UpdateAnswerKind
{
    version,
    unknownProduct, // the server has no version for the product ("Unknown ...")
    malformed       // empty or not a version: never stored
};
struct UpdateAnswer
{
    UpdateAnswerKind kind = UpdateAnswerKind::malformed;
    juce::String version;
};
inline constexpr int kMaxVersionLength = 32;
UpdateAnswer parseUpdateAnswer (const juce::String& body);

class UpdateCheck
{
public:
    static constexpr const char* kSection = "last_update_check";
    static constexpr const char* kCurrentVersionSection = "current_version";
    static constexpr const char* kVersionKey = "version";
    static constexpr const char* kTimeKey = "time";
    static constexpr const char* kPopupTimeKey = "last_popup_time";
    static constexpr const char* kQueryPath = "api/version.php";
    // The maker's update service; a deployment sets its real address with setServer.
    static constexpr const char* kDefaultServer = "https://updates.vantrel.example/";
    // The status of a check whose thread ran out of memory (after "Can't check update, ").
    static constexpr const char* kShortOfMemoryStatus = "not enough memory";

    UpdateCheck (ConfigurationStore& store, const juce::String& productName, const juce::String& builtInVersion);

    void setServer (const juce::URL& base) { server = juce::URL (base); } // moved: see AsyncUrl::startRequest
    juce::URL getQueryUrl() const;

    // After an install of another version no earlier answer survives: rewrites "current_version"
    // and "last_update_check" to the built-in version when the stored one differs. Sets
    // latestVersionText to the stored latest version when that differs from the built-in one.
    void reconcileInstalledVersion();

    // Starts a text request on fetcher unless one is running (then nothing: no queue, no second
    // request). Returns whether a request started.
    bool start (AsyncUrl& fetcher);

    // The fetcher's outcome, forwarded by its listener on the message thread.
    void handleText (const juce::String& text);
    void handleFailure (int statusCode);
    void handleShortOfMemory();

    // Recomputes updateAvailable and latestVersionText from the stored latest version.
    void refreshUpdateState();

    bool isUpdateAvailable() const noexcept { return state.updateAvailable; }
    void clearUpdateAvailable() noexcept { state.updateAvailable = false; }
    const juce::String& getLatestVersionText() const noexcept { return state.latestVersionText; }

    // Settings-page status: "" after a stored answer, "http error status: N" after a failure,
    // "invalid answer" after a malformed one.
    std::function<void (const juce::String& status)> onStatus;
    // Wall-clock milliseconds since 1970; tests may replace it.
    std::function<juce::int64()> wallClock = [] { return juce::Time::currentTimeMillis(); };

private:
    juce::String readValue (const char* section, const char* key);

    ConfigurationStore& store;
    juce::String productName, builtInVersion;
    juce::URL server { juce::String (kDefaultServer) };
    UpdateState state;
};
} // namespace vantrel
