// Where the configuration files live and how they are written: the shared XML text format, and a
// writer that never leaves a half-written file behind.
#pragma once

#include "framework/processor/GuardedXml.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vantrel
{
// Root element of every configuration file.
inline constexpr const char* kConfigurationRootTag = "Vantrel";

// The maker's folder joined with name as plain text; an empty name gives the folder itself.
juce::String getSettingsFile (const juce::String& name);

// Reads a configuration file through the guarded reader. A root other than "Vantrel" (ignoring
// case) is refused too: such a file is not ours to read or rewrite. A refused file is reported
// (see below) and must be left untouched by the caller; a missing one is not reported.
XmlReadResult readConfigurationFile (const juce::File& file);

// The user is told once per file that it could not be read: the first report of a file queues a
// message; further reports of it are silent until it reads again.
void reportUnreadableConfigurationFile (const juce::File& file, const juce::String& reason);
// The oldest message not yet shown, or an empty text; each message is handed out once.
juce::String takeConfigurationFileNotice();

// UTF-8 header, lines wrapped at 255 characters, "\r\n" line ends.
juce::XmlElement::TextFormat configurationTextFormat();

// Writes xml to target (a symbolic link is written through to its target; only a regular file is
// ever replaced) by the checked write road: target is replaced only once the new text is written
// in full and synced. Fails (leaving target as it was) when the folder is missing, the file is
// read-only or no regular file, or any write, the sync or the rename fails; the error names the
// file and the reason, for the user.
juce::Result writeConfigurationFile (const juce::XmlElement& xml, const juce::File& target);

// What a change check compares: modification time in milliseconds (seconds x 1000 + nanoseconds
// / 1000000, 0 when the path cannot be examined) and size in bytes (-1 then).
struct FileStamp
{
    std::int64_t modificationMs = 0;
    std::int64_t size = -1;

    bool operator== (const FileStamp& other) const noexcept
    {
        return modificationMs == other.modificationMs && size == other.size;
    }
    bool operator!= (const FileStamp& other) const noexcept { return ! (*this == other); }
};

// Not for the audio thread: this asks the file system.
FileStamp fileStampOf (const juce::File& file);
} // namespace vantrel
