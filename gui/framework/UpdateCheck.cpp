/*
 * Asks a server for the latest version and decides whether it is newer than the built-in one.
 * start sends the request, and its outcome comes back through one of the handlers. A valid version
 * is written to the store first and the state is then computed from the stored value, so the store
 * links one session's answer to later refreshes.
 */
#include "gui/framework/UpdateCheck.h"

#include "framework/processor/NumberText.h"

namespace vantrel
{
UpdateState compareVersions (const juce::String& latest, const juce::String& builtIn)
{
    juce::StringArray a, b;
    a.addTokens (latest, ".", "");
    b.addTokens (builtIn, ".", "");

    UpdateState s { false, builtIn };
    // Fields compare as numbers, so 1.10 is newer than 1.9, and 3.0.1 beats 3.0 because the absent
    // field counts as 0. Extra built-in fields are not looked at: 3.1 against 3.1.2 reports no
    // update.
    for (int i = 0; i < a.size(); ++i)
    {
        const int v = readLeadingInt (a[i]);
        const int o = i < b.size() ? readLeadingInt (b[i]) : 0;
        if (o < v)
            return { true, latest };
        if (v < o)
            return { false, latest };
    }
    return s;
}

UpdateAnswer parseUpdateAnswer (const juce::String& body)
{
    const auto t = body.trim();
    // Must come before the digit test, which would class this answer as malformed.
    if (t.startsWith ("Unknown"))
        return { UpdateAnswerKind::unknownProduct, {} };
    // Requiring a leading digit also guarantees that i is at least 1 when t[i - 1] is read below.
    if (t.isEmpty() || t.length() > kMaxVersionLength || ! juce::CharacterFunctions::isDigit (t[0]))
        return {};

    int i = 0;
    while (i < t.length() && (juce::CharacterFunctions::isDigit (t[i]) || t[i] == '.'))
        ++i;
    // Rejects "3.", "3..0" and also "3.beta", whose numeric part ends in a dot.
    if (t[i - 1] == '.' || t.contains (".."))
        return {};
    // The suffix may hold no further dot, and the limit of 128 excludes letters of other
    // alphabets, which isLetterOrDigit accepts.
    for (; i < t.length(); ++i)
        if (! (juce::CharacterFunctions::isLetterOrDigit (t[i]) && t[i] < 128))
            return {};
    return { UpdateAnswerKind::version, t };
}

UpdateCheck::UpdateCheck (ConfigurationStore& s, const juce::String& product, const juce::String& builtIn)
    : store (s), productName (product), builtInVersion (builtIn), state { false, builtIn }
{
}

juce::URL UpdateCheck::getQueryUrl() const
{
    return server.getChildURL (kQueryPath).withParameter ("p", productName);
}

juce::String UpdateCheck::readValue (const char* section, const char* key)
{
    juce::String v;
    store.getConfigValue (section, key, {}, v);
    return v;
}

void UpdateCheck::reconcileInstalledVersion()
{
    auto latest = readValue (kSection, kVersionKey);
    if (readValue (kCurrentVersionSection, kVersionKey) != builtInVersion)
    {
        store.setConfigValue (kCurrentVersionSection, kVersionKey, builtInVersion);
        store.setConfigValue (kSection, kVersionKey, builtInVersion);
        latest = builtInVersion;
    }
    // The flag stays false even when a newer version is stored; refreshUpdateState has to raise
    // it.
    state = { false, latest != builtInVersion ? latest : builtInVersion };
}

bool UpdateCheck::start (AsyncUrl& fetcher)
{
    return fetcher.startRequest (AsyncUrl::Mode::text, getQueryUrl());
}

void UpdateCheck::handleText (const juce::String& text)
{
    const auto answer = parseUpdateAnswer (text);
    // The stored version is kept, so a later refresh can raise the flag again. An unknown product
    // is not reported to onStatus.
    if (answer.kind != UpdateAnswerKind::version)
    {
        state.updateAvailable = false;
        if (answer.kind == UpdateAnswerKind::malformed && onStatus != nullptr)
            onStatus ("invalid answer");
        return;
    }

    store.setConfigValue (kSection, kVersionKey, answer.version);
    store.setConfigValue (kSection, kTimeKey, juce::String (wallClock()));
    // Reads the version back from the store, so it must follow the writes.
    refreshUpdateState();
    if (onStatus != nullptr)
        onStatus ({});
}

// Leaves the state alone: an update found earlier stays available after a failed request.
void UpdateCheck::handleFailure (int statusCode)
{
    if (onStatus != nullptr)
        onStatus ("http error status: " + juce::String (statusCode));
}

void UpdateCheck::handleShortOfMemory()
{
    if (onStatus != nullptr)
        onStatus (kShortOfMemoryStatus);
}

void UpdateCheck::refreshUpdateState()
{
    state = compareVersions (readValue (kSection, kVersionKey), builtInVersion);
}
} // namespace vantrel
