// The maker's configuration folder as one package: export to a zip archive, import from one, delete.
// Every step that can lose the user's data is made undoable: an import unpacks into an emptied
// scratch folder, checks every entry's name, size and CRC, backs up the current folder, and only
// then swaps the new folder in by renaming; every file is written through the checked write road
// and synced once per package.
#pragma once

#include <juce_core/juce_core.h>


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

struct LocalDataResult
{
    bool ok = false;
    juce::String title, text; // the message the user sees
};

// Deletes folder with everything below it, links not followed; a folder that denies its owner
// reading, writing or searching is opened up first. True when nothing of it remains.
bool removeFolder (const juce::File& folder);

// Unpacks archive into the emptied scratch folder, checking every entry's size and CRC; backs the
// data folder up into the backup folder; only then renames the scratch folder into the data
// folder's place. Any failure before that rename leaves the data folder as it was. A link in place
// of any of the three folders is refused.
LocalDataResult importLocalDataPackage (const juce::File& archive, const LocalDataFolders& folders,
                                        const PackageLimits& limits = {});
// Checks that data holds "global.conf" first; target is replaced only by a complete, synced archive.
LocalDataResult exportLocalDataPackage (const juce::File& target, const LocalDataFolders& folders);
// Whether there is anything to export.
bool hasLocalData (const LocalDataFolders& folders);
LocalDataResult deleteLocalData (const LocalDataFolders& folders);
} // namespace vantrel
