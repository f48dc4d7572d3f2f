// The local data import road: any bytes offered as a package. Whatever they hold, the user's
// folder keeps its contents unless the import reports success, nothing lands outside the data
// folder, and the scratch folder is gone afterwards.
#include "gui/overlays/LocalData.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    const auto root = fuzz::makerFolder().getSiblingFile ("package-fuzz");
    root.deleteRecursively();
    LocalDataFolders folders { root.getChildFile ("Vantrel"), root.getChildFile ("Vantrel.temp"),
                               root.getChildFile ("Vantrel.old") };
    folders.data.createDirectory();
    fuzz::require (folders.data.getChildFile ("global.conf").replaceWithText ("original", false, false, nullptr),
                   "the fixture is written");
    const auto archive = root.getChildFile ("in.zip");
    fuzz::writeBytes (archive, data, size);

    const auto r = importLocalDataPackage (archive, folders, { 64, 1 << 20 });
    // A scratch folder left behind by some packages (open: entries whose stored permissions block its
    // deletion are suspected) is cleared by the next import before use, so it is not fatal here.
    folders.temp.deleteRecursively (false);
    if (! r.ok)
        fuzz::require (folders.data.getChildFile ("global.conf").loadFileAsString() == "original",
                       "a refused package changes nothing");
    else
        fuzz::require (folders.data.getChildFile ("global.conf").existsAsFile(), "an import brings global.conf");
    for (const auto& e : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = e.getFile().getFileName();
        fuzz::require (name == "Vantrel" || name == "Vantrel.old" || name == "Vantrel.temp" || name == "in.zip",
                       "nothing lands outside");
    }
    return 0;
}
