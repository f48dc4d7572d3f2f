// The desktop services this system provides itself (not the ones that open windows).
#include "gui/overlays/DesktopServices.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vantrel::test
{
TEST_F (AppDataTest, TheHostCacheAndFolderOwnershipAreLookedUpWithoutChangingAnything)
{
    auto& d = desktopServices();
    const auto cache = d.hostPluginCacheFile();
    EXPECT_TRUE (cache.isAChildOf (appData.folder()));
    EXPECT_EQ (cache.getFileName(), "InstalledAAXPlugIns");

    const auto folder = appData.folder().getChildFile ("owned");
    folder.getChildFile ("sub").createDirectory();
    EXPECT_TRUE (d.folderOwnedByUser (folder));
    EXPECT_EQ (d.folderOwnerName (folder), d.accountName());
    EXPECT_TRUE (d.folderOwnedByUser (appData.folder().getChildFile ("missing")));
}
} // namespace vantrel::test
