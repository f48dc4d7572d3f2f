// What stands where the product's configuration file belongs: only a regular file of the system's
// own format is read or written; everything else is refused, reported as a failure and left as it
// is. A symbolic link to a regular file is written through, so it stays a link.
#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/ConfigurationStore.h"
#include "framework/processor/StateManager.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestProduct.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel::test
{
namespace
{
enum class Kind
{
    regular,
    link,
    fifo,
    characterDevice,
    folder,
    missing
};

Kind kindOf (const juce::File& f)
{
    struct stat info;
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return Kind::missing;
    if (S_ISLNK (info.st_mode))
        return Kind::link;
    if (S_ISFIFO (info.st_mode))
        return Kind::fifo;
    if (S_ISCHR (info.st_mode))
        return Kind::characterDevice;
    return S_ISDIR (info.st_mode) ? Kind::folder : Kind::regular;
}
} // namespace

class ConfigurationFileKindsTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        ConfigurationStore::releaseSharedTrees();
        appData.makerFolder().createDirectory();
        elsewhere.createDirectory();
        while (takeConfigurationFileNotice().isNotEmpty()) {}
    }
    void TearDown() override { ConfigurationStore::releaseSharedTrees(); }

    juce::File configFile() const { return appData.makerFolder().getChildFile (testConfigFileName); }
    juce::File elsewhere = appData.folder().getChildFile ("elsewhere");
};

TEST_F (ConfigurationFileKindsTest, OnlyRegularFilesOfOurFormatAreReadAndWritten)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& config, const juce::File& elsewhere)> make;
        bool usable;
        Kind kindAfter;
    };
    const Case cases[] = {
        { "foreign root", [] (auto& c, auto&) { c.replaceWithText ("<Other><ui_scale scale=\"1\"/></Other>"); }, false, Kind::regular },
        { "FIFO", [] (auto& c, auto&) { ::mkfifo (c.getFullPathName().toRawUTF8(), 0600); }, false, Kind::fifo },
        { "link to /dev/zero", [] (auto& c, auto&) { juce::File ("/dev/zero").createSymbolicLink (c, true); }, false, Kind::link },
        { "folder", [] (auto& c, auto&) { c.createDirectory(); }, false, Kind::folder },
        { "link to a regular file",
          [] (auto& c, auto& e) {
              e.getChildFile ("real.conf").replaceWithText ("<Vantrel/>");
              e.getChildFile ("real.conf").createSymbolicLink (c, true);
          },
          true, Kind::link },
        { "link to a file not made yet",
          [] (auto& c, auto& e) { e.getChildFile ("real.conf").createSymbolicLink (c, true); }, true, Kind::link },
        { "regular file of ours", [] (auto& c, auto&) { c.replaceWithText ("<Vantrel/>"); }, true, Kind::regular },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConfigurationStore::releaseSharedTrees();
        // A good read in between: the user is told once per breakage of a file.
        configFile().deleteRecursively();
        ::unlink (configFile().getFullPathName().toRawUTF8());
        configFile().replaceWithText ("<Vantrel/>");
        readConfigurationFile (configFile());
        configFile().deleteRecursively();
        ::unlink (configFile().getFullPathName().toRawUTF8());
        elsewhere.getChildFile ("real.conf").deleteFile();
        c.make (configFile(), elsewhere);
        juce::MemoryBlock before;
        if (kindOf (configFile()) == Kind::regular)
            configFile().loadFileAsData (before);

        auto state = createTestStateManager(); // reads the file: must not hang or crash
        const auto written = state->setConfigValue ("ui_scale", "scale", "2");
        const bool created = state->createUserPreset (state->paramManager->factoryPresetCount, "Mine");
        juce::String value;
        const bool read = state->getConfigValue ("ui_scale", "scale", {}, value);

        EXPECT_EQ (written == ConfigWriteResult::stored, c.usable);
        EXPECT_EQ (created, c.usable) << "a preset that cannot be stored is reported as not created";
        EXPECT_EQ (read && value == "2", c.usable);
        EXPECT_EQ (kindOf (configFile()), c.kindAfter);
        EXPECT_EQ (takeConfigurationFileNotice().isNotEmpty(), ! c.usable) << "the user is told";

        if (c.usable)
        {
            // Read back through a fresh tree: the setting and the preset are in the file the link names.
            ConfigurationStore::releaseSharedTrees();
            auto again = createTestStateManager();
            EXPECT_TRUE (again->getConfigValue ("ui_scale", "scale", {}, value) && value == "2");
            EXPECT_EQ (again->paramManager->findFreeUserPresetSlot (testConfigFileName),
                       again->paramManager->factoryPresetCount + 1);
        }
        else if (before.getSize() > 0)
        {
            juce::MemoryBlock after;
            configFile().loadFileAsData (after);
            EXPECT_EQ (after, before);
        }
    }
}
} // namespace vantrel::test
