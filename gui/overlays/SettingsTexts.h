// The texts the settings window shows for the current state: the update status with the state of
// its two buttons, the processing information and the about text.
#pragma once

#include <juce_core/juce_core.h>

namespace vantrel
{
inline constexpr const char* kProductVersion = "2.1.6";
inline constexpr const char* kProductName = "ZEL Tirnel XE";

struct UpdateStatus
{
    juce::String text;
    bool changesButtons = false; // false: both buttons keep their state
    bool checkEnabled = true, downloadEnabled = false;
};

// errorText non-empty: a failed check. version and time are "last_update_check"'s values, nowMs
// the system clock, updateAvailable the editor's flag.
UpdateStatus describeUpdateStatus (const juce::String& errorText, const juce::String& version,
                                   const juce::String& time, bool updateAvailable, juce::int64 nowMs);
// "Searched for updates ... ago." for a check elapsedMs ago.
juce::String describeCheckAge (juce::int64 elapsedMs);

juce::String makeProcessingText (int latencySamples, double sampleRate);
// The plug-in format after "Format: " for a JUCE wrapper type.
juce::String formatNameForWrapper (int wrapperType);
// When the product was built, as "Mar 28 2023, 21:23:08" (not the file time, which copying changes).
juce::String productBuildDate();
// Written into a generated unit when the product is built ("Mar 28 2023, 21:23:08"), and that unit's path.
const char* recordedBuildDate();
const char* recordedBuildDateFile();
juce::String makeAboutText (int wrapperType);
// Leading decimal digits, 0 when there are none.
juce::int64 parseLeadingInteger (const juce::String& text);
} // namespace vantrel
