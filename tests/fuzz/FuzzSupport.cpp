#include "tests/fuzz/FuzzSupport.h"

#include "framework/processor/GuardedXml.h"
#include "framework/processor/Platform.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vantrel::fuzz
{
namespace
{
juce::File& temporaryFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

void setUpOnce()
{
    static const bool done = [] {
        // mkdtemp makes the folder atomically: the targets run side by side, and two that picked
        // the same free name shared one folder, so one's exit removed the other's settings file.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tirnel-fuzz-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("fuzz: cannot create a temporary folder");
            std::abort();
        }
        const juce::File folder { juce::String (pattern) };
        temporaryFolder() = folder;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        platform::setApplicationDataDirectoryOverride (folder);
        platform::makerFolder().createDirectory();
        // Kept for the process: JUCE's message manager must outlive every processor.
        static juce::ScopedJuceInitialiser_GUI juceInit;
        std::atexit ([] { temporaryFolder().deleteRecursively(); });
        return true;
    }();
    (void) done;
}

juce::File makerFolder()
{
    return platform::makerFolder();
}

bool textOf (const std::uint8_t* data, std::size_t size, juce::String& text)
{
    return stringFromUtf8 (reinterpret_cast<const char*> (data), size, text);
}

void writeBytes (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data), (std::streamsize) size);
}

void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz finding: %s\n", what);
        std::abort();
    }
}
} // namespace vantrel::fuzz
