// The local data package: export and import round trip, and crafted packages that must lose
// nothing of the user's folder (traversal, links, no "global.conf", too many or too large
// entries, a copy that fails half-way).
#include "gui/overlays/LocalData.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace vantrel::test
{
namespace
{
using Tree = std::map<juce::String, juce::String>;

Tree readTree (const juce::File& folder)
{
    Tree t;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        t[e.getFile().getRelativePathFrom (folder)] = e.getFile().loadFileAsString();
    return t;
}

void writeTree (const juce::File& folder, const Tree& t)
{
    for (const auto& [path, text] : t)
    {
        auto f = folder.getChildFile (path);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
    }
}

struct Entry
{
    juce::String name, text;
    bool link = false;
};

// A zip archive of the entries, stored; link entries get the Unix link type in their attributes.
juce::File makeArchive (const juce::File& file, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder b;
    for (const auto& e : entries)
        b.addEntry (new juce::MemoryInputStream (e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), true), 0, e.name,
                    juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    b.writeToStream (out, nullptr);
    juce::MemoryBlock bytes (out.getData(), out.getDataSize());
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    // Central directory headers come in entry order.
    size_t index = 0;
    for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
        if (p[i] == 0x50 && p[i + 1] == 0x4b && p[i + 2] == 0x01 && p[i + 3] == 0x02)
        {
            if (index < entries.size() && entries[index].link)
            {
                const juce::uint32 attributes = 0xA1FF0000u; // a link, rwx for all
                for (int k = 0; k < 4; ++k)
                    p[i + 38 + (size_t) k] = (juce::uint8) (attributes >> (8 * k));
            }
            ++index;
        }
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

class LocalDataTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        writeTree (folders.data, original);
    }
    LocalDataFolders folders = LocalDataFolders::standard();
    const Tree original { { "global.conf", "[global]\nsliderMode=1\n" },
                          { "ZEL Tirnel XE.conf", "[ui_scale]\nscale=1.25\n" },
                          { "presets/user.xml", "<presets/>" } };
    juce::File scratch = appData.folder().getChildFile ("downloads");
};
} // namespace

TEST (LocalDataNames, OnlyPlainRelativeNamesAreSafe)
{
    for (auto* good : { "global.conf", "a/b/c.txt", "sub/", "name with blanks.conf", "..hidden", "a..b" })
        EXPECT_TRUE (isSafePackageEntryName (good)) << good;
    for (auto* bad : { "", "/etc/passwd", "../x", "a/../../x", "a/..", "..", "./x", "a//b", "C:/x", "a\\..\\x",
                       "\\\\server\\x", "a/\x01" })
        EXPECT_FALSE (isSafePackageEntryName (bad)) << bad;
}

TEST_F (LocalDataTest, ExportThenImportRestoresTheFolderAndKeepsTheOldOneAsBackup)
{
    scratch.createDirectory();
    const auto target = scratch.getChildFile ("data.zip");
    target.replaceWithText ("an older archive");
    auto exported = exportLocalDataPackage (target, folders);
    ASSERT_TRUE (exported.ok) << exported.text;
    EXPECT_EQ (exported.title, "Local data export complete");

    juce::ZipFile zip (target);
    ASSERT_EQ (zip.getNumEntries(), 3);
    for (int i = 0; i < zip.getNumEntries(); ++i)
        EXPECT_FALSE (zip.getEntry (i)->filename.contains ("Vantrel")) << zip.getEntry (i)->filename;
    EXPECT_TRUE (zip.getEntry ("presets/user.xml") != nullptr);

    const Tree changed { { "global.conf", "changed" }, { "extra.txt", "only here" } };
    folders.data.deleteRecursively();
    writeTree (folders.data, changed);
    auto imported = importLocalDataPackage (target, folders);
    ASSERT_TRUE (imported.ok) << imported.text;
    EXPECT_EQ (imported.title, "Local data import complete");
    EXPECT_EQ (readTree (folders.data), original);
    EXPECT_EQ (readTree (folders.backup), changed);
    EXPECT_FALSE (folders.temp.exists());

    // A second import adds to the backup; the later folder wins where paths coincide.
    ASSERT_TRUE (importLocalDataPackage (target, folders).ok);
    auto both = original;
    both["extra.txt"] = "only here";
    EXPECT_EQ (readTree (folders.backup), both);
}

TEST_F (LocalDataTest, ExportWithoutGlobalConfOrToAnUnwritablePlaceSaysSoAndKeepsTheEarlierFile)
{
    const auto target = scratch.getChildFile ("missing-folder").getChildFile ("data.zip");
    auto r = exportLocalDataPackage (target, folders);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Local data export failed");
    EXPECT_FALSE (target.exists());

    scratch.createDirectory();
    const auto earlier = scratch.getChildFile ("data.zip");
    earlier.replaceWithText ("earlier");
    folders.data.getChildFile ("global.conf").deleteFile();
    r = exportLocalDataPackage (earlier, folders);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Can't find local data");
    EXPECT_EQ (r.text, "Error: Invalid local data structure.");
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");
}

TEST_F (LocalDataTest, CraftedPackagesLoseNothingOfTheUsersFolder)
{
    scratch.createDirectory();
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        PackageLimits limits;
        const char* title;
    };
    std::vector<Entry> many { { "global.conf", "x" } };
    for (int i = 0; i < 60; ++i)
        many.push_back ({ "f" + juce::String (i), "" });
    const juce::String big = juce::String::repeatedString ("0123456789", 2000);
    const std::vector<Case> cases {
        { "traversal", { { "global.conf", "x" }, { "../escaped.txt", "evil" } }, {}, "Opening file failed" },
        { "deep traversal", { { "global.conf", "x" }, { "a/../../escaped.txt", "evil" } }, {}, "Opening file failed" },
        { "absolute", { { "global.conf", "x" }, { "/tmp/tirnel-escaped.txt", "evil" } }, {}, "Opening file failed" },
        { "link", { { "global.conf", "x" }, { "presets", "/etc", true } }, {}, "Opening file failed" },
        { "no global.conf", { { "sub/global.conf", "x" }, { "other.conf", "y" } }, {}, "Invalid local data package" },
        { "global.conf a folder", { { "global.conf/", "" }, { "global.conf/a", "y" } }, {},
          "Invalid local data package" },
        { "entry bomb", many, { 50, 1 << 20 }, "Opening file failed" },
        { "size bomb", { { "global.conf", big }, { "b", big } }, { 100, 30000 }, "Opening file failed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto archive = makeArchive (scratch.getChildFile ("crafted.zip"), c.entries);
        const auto r = importLocalDataPackage (archive, folders, c.limits);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.title, c.title);
        EXPECT_EQ (readTree (folders.data), original);
        EXPECT_FALSE (folders.temp.exists());
        EXPECT_FALSE (appData.folder().getChildFile ("escaped.txt").exists());
        EXPECT_FALSE (juce::File ("/tmp/tirnel-escaped.txt").exists());
    }
    // Not an archive at all.
    const auto text = scratch.getChildFile ("notes.zip");
    text.replaceWithText ("not a zip");
    EXPECT_EQ (importLocalDataPackage (text, folders).title, "Invalid local data package");
    EXPECT_EQ (readTree (folders.data), original);
}

TEST_F (LocalDataTest, AFailedCopyRestoresTheFolderAndAFailedBackupChangesNothing)
{
    scratch.createDirectory();
    const auto archive = makeArchive (scratch.getChildFile ("good.zip"),
                                      { { "global.conf", "new" }, { "a.txt", "A" }, { "b.txt", "B" } });
    int copies = 0;
    auto failIntoData = [&] (const juce::File& from, const juce::File& to) {
        if (to.isAChildOf (folders.data) && ++copies == 2)
            return false;
        return copyRegularFile (from, to);
    };
    auto r = importLocalDataPackage (archive, folders, {}, failIntoData);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Local data import failed");
    EXPECT_TRUE (r.text.contains ("restored"));
    EXPECT_EQ (readTree (folders.data), original);
    EXPECT_FALSE (folders.temp.exists());
    EXPECT_FALSE (folders.data.getSiblingFile ("Vantrel.previous").exists());

    auto failBackup = [&] (const juce::File& from, const juce::File& to) {
        return ! to.isAChildOf (folders.backup) && copyRegularFile (from, to);
    };
    r = importLocalDataPackage (archive, folders, {}, failBackup);
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.text.contains ("Nothing was changed"));
    EXPECT_EQ (readTree (folders.data), original);
}

TEST_F (LocalDataTest, ImportEmptiesTheTemporaryFolderFirstAndDeleteRemovesTheFolder)
{
    scratch.createDirectory();
    writeTree (folders.temp, { { "leftover.txt", "from a crash" } });
    const auto archive = makeArchive (scratch.getChildFile ("good.zip"), { { "global.conf", "new" } });
    ASSERT_TRUE (importLocalDataPackage (archive, folders).ok);
    EXPECT_EQ (readTree (folders.data), (Tree { { "global.conf", "new" } }));

    const auto r = deleteLocalData (folders);
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.title, "Local data deleted");
    EXPECT_FALSE (folders.data.exists());
}
} // namespace vantrel::test
