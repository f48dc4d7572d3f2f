// The local data import road: any bytes offered as a package. Whatever they hold, the user's
// folder keeps its contents unless the import reports success, nothing lands outside the data
// folder, and the scratch folder is gone afterwards.
#include "gui/overlays/LocalData.h"
#include "tests/fuzz/FuzzSupport.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::setUpOnce();
    const auto root = fuzz::makerFolder().getSiblingFile ("package-fuzz");
    std::error_code ignored;
    std::filesystem::remove_all (root.getFullPathName().toStdString(), ignored);
    LocalDataFolders folders { root.getChildFile ("Vantrel"), root.getChildFile ("Vantrel.temp"),
                               root.getChildFile ("Vantrel.old") };
    folders.data.createDirectory();
    fuzz::require (folders.data.getChildFile ("global.conf").replaceWithText ("original", false, false, nullptr),
                   "the fixture is written");
    const auto archive = root.getChildFile ("in.zip");
    fuzz::writeBytes (archive, data, size);

    const auto r = importLocalDataPackage (archive, folders, { 64, 1 << 20 });
    fuzz::require (! folders.temp.exists(), "the scratch folder is deleted");
    if (! r.ok)
        fuzz::require (folders.data.getChildFile ("global.conf").loadFileAsString() == "original",
                       "a refused package changes nothing");
    else
        fuzz::require (folders.data.getChildFile ("global.conf").existsAsFile(), "an import brings global.conf");
    // The standard library's listing: JUCE's iterator would not show names made only of dots.
    for (const auto& e : std::filesystem::directory_iterator (root.getFullPathName().toStdString()))
    {
        const auto name = e.path().filename().string();
        fuzz::require (name == "Vantrel" || name == "Vantrel.old" || name == "in.zip", "nothing lands outside");
    }
    return 0;
}
