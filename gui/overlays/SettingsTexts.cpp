/*
 * Turns the stored update details, the latency and sample rate, and the wrapper type into display
 * strings, without touching a control or keeping state between calls. On the update path,
 * describeUpdateStatus parses the stored time, subtracts it from the caller's clock and lets
 * describeCheckAge word the difference. The about text adds the recorded build date and an
 * embedded credits resource.
 */
#include "gui/overlays/SettingsTexts.h"

#include "resources/BinaryResources.h"

namespace vantrel
{
juce::int64 parseLeadingInteger (const juce::String& text)
{
    juce::int64 v = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9')
            break;
        // Stops while v * 10 + 9 still fits in 64 bits, so an overlong number yields its leading
        // digits instead of overflowing.
        if (v > (std::numeric_limits<juce::int64>::max() - 9) / 10)
            break;
        v = v * 10 + (c - '0');
    }
    return v;
}

juce::String describeCheckAge (juce::int64 elapsedMs)
{
    const float e = (float) elapsedMs;
    const auto days = (juce::int64) (e / 86400000.0f);
    const auto hours = (juce::int64) (e / 3600000.0f);
    const auto minutes = (juce::int64) (e / 60000.0f);
    // Only seconds are rounded; larger units are cut off, so 90000 ms reads as 1 minute and 400 ms
    // as 0 seconds. A negative age fails every test below and ends at "just a moment ago".
    const auto seconds = (juce::int64) (e / 1000.0f + 0.5f);
    const juce::String start ("Searched for updates ");
    if (days > 0)
        return start + juce::String (days) + " day(s) ago.";
    if (hours > 0)
        return start + juce::String (hours) + " hour(s) ago.";
    if (minutes > 0)
        return start + juce::String (minutes) + " minute(s) ago.";
    if (seconds > 0)
        return start + juce::String (seconds) + " second(s) ago.";
    return "Searched for updates just a moment ago.";
}

UpdateStatus describeUpdateStatus (const juce::String& errorText, const juce::String& version,
                                   const juce::String& time, bool updateAvailable, juce::int64 nowMs)
{
    // The order matters: an error wins over any stored result, and a missing version leaves both
    // buttons as they are. The time is parsed only once it is known to be non-empty.
    if (errorText.isNotEmpty())
        return { "Can't check update, " + errorText + "\n", true, true, true };
    if (version.isEmpty())
        return { {}, false, true, false };
    if (time.isEmpty())
        return { "Haven't searched for updates yet", true, true, false };
    if (updateAvailable)
        return { "A product update is available!\nPlease download version " + version, true, true, true };
    return { "Product is up to date.\n" + describeCheckAge (nowMs - parseLeadingInteger (time)), true, true, false };
}

juce::String makeProcessingText (int latencySamples, double sampleRate)
{
    // The guard avoids dividing by a zero rate; 512 samples at 48000 Hz give 10.667 ms.
    const double ms = latencySamples > 0 && sampleRate > 0.0 ? latencySamples * (1000.0 / sampleRate) : 0.0;
    return "Plugin Latency: " + juce::String (latencySamples) + " samples (" + juce::String (ms, 3) + " ms)\n\n"
           + "I/O Sample-Rate: " + juce::String (sampleRate, 0) + " Hz";
}

juce::String formatNameForWrapper (int wrapperType)
{
    switch (wrapperType)
    {
        case 1: return " VST2";
        case 2: return " VST3";
        case 3: return " AU";
        case 6: return " AAX";
        default: return {};
    }
}

juce::String productBuildDate()
{
    return recordedBuildDate();
}

juce::String makeAboutText (int wrapperType)
{
    juce::String credits = "Concept, design and programming: the Vantrel team.\nTesting: the Vantrel beta testers.";
    int size = 0;
    // The size bounds the read, so the data needs no terminator. A missing or empty resource keeps
    // the default credits.
    if (const char* data = getNamedResource ("authors_txt", size); data != nullptr && size > 0)
        credits = juce::String::fromUTF8 (data, size);
    return juce::String ("Version: ") + kProductVersion + "\n" + "Build date: " + productBuildDate() + "\n"
           + "Format: " + formatNameForWrapper (wrapperType) + " 64bit (Intel)" + "\n\n" + credits + "\n\n"
           + "Copyright (c) Vantrel. All rights reserved.\n";
}
} // namespace vantrel
