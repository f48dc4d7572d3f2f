// The maker's configuration folder as one package: export to a zip archive, import from one, delete.
// Every step that can lose the user's data is made undoable: an import extracts into an emptied
// scratch folder, checks every entry's name and the archive's size first, backs up the current
// folder, moves it aside and only deletes it once the new contents are completely in place.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vantrel
{
struct LocalDataFolders
{
    juce::File data;    // "Vantrel"
    juce::File temp;    // "Vantrel.temp", scratch space of an import
    juce::File backup;  // "Vantrel.old", receives a copy of data before an import
    // The three folders in the application-data folder.
    static LocalDataFolders standard();
};

struct PackageLimits
{
    int maxEntries = 20000;
    juce::int64 maxTotalBytes = 512ll * 1024 * 1024;
};

// A name from an archive that may be written below a folder: relative, no "..", no drive, no
// empty or "." component, no control characters.
bool isSafePackageEntryName (const juce::String& name);

// Copies one regular file; tests replace it to make a copy fail.
using FileCopier = std::function<bool (const juce::File& source, const juce::File& target)>;
bool copyRegularFile (const juce::File& source, const juce::File& target);

struct LocalDataResult
{
    bool ok = false;
    juce::String title, text; // the message the user sees
};

// Deletes folder with everything below it, links not followed; a folder that denies its owner
// reading, writing or searching is opened up first. True when nothing of it remains.
bool removeFolder (const juce::File& folder);

LocalDataResult importLocalDataPackage (const juce::File& archive, const LocalDataFolders& folders,
                                        const PackageLimits& limits = {}, const FileCopier& copier = copyRegularFile);
// Checks that data holds "global.conf" first; writes a scratch file next to target and replaces
// target only when the whole archive was written.
LocalDataResult exportLocalDataPackage (const juce::File& target, const LocalDataFolders& folders);
// Whether there is anything to export.
bool hasLocalData (const LocalDataFolders& folders);
LocalDataResult deleteLocalData (const LocalDataFolders& folders);
} // namespace vantrel
