// Keeps a benchmark's configuration files out of the user's folder: the application-data folder
// points at a fresh temporary one for the program's life, with JUCE's GUI side initialised.
#pragma once

#include "framework/processor/Platform.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace vantrel::bench
{
struct ScratchAppData
{
    ScratchAppData()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tirnel-bench-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String (pattern));
        platform::setApplicationDataDirectoryOverride (folder);
    }
    ~ScratchAppData()
    {
        platform::setApplicationDataDirectoryOverride ({});
        folder.deleteRecursively();
    }
    juce::File folder;
};

inline ScratchAppData& scratch()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static ScratchAppData data;
    return data;
}
} // namespace vantrel::bench
