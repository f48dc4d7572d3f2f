// The local data package: export and import round trip, and crafted packages that must lose
// nothing of the user's folder (traversal, links, no "global.conf", too many or too large
// entries, a copy that fails half-way), and the scratch folder gone whatever the package held.
#include "gui/overlays/LocalData.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace vantrel::test
{
namespace
{
using Tree = std::map<juce::String, juce::String>;

// Keys are paths relative to the folder, values the files' text. Folders are not recorded, so an
// empty one goes unseen, and so do names the iterator hides; tests that care about either use
// pathsBelow, namesIn or existsRaw instead. Because the result is an ordered map, two folders can
// be compared with a plain ==.
Tree readTree (const juce::File& folder)
{
    Tree t;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        t[e.getFile().getRelativePathFrom (folder)] = e.getFile().loadFileAsString();
    return t;
}

// Adds to what the folder already holds: files at the same paths are overwritten, others stay. A
// failed ASSERT_TRUE returns from this helper only, so the calling test is marked as failed but
// runs on.
void writeTree (const juce::File& folder, const Tree& t)
{
    for (const auto& [path, text] : t)
    {
        auto f = folder.getChildFile (path);
        f.getParentDirectory().createDirectory();
        // Neither UTF-16 nor a byte order mark is asked for, and the null line ending leaves "\n"
        // as it is, so readTree gives back exactly the text written here.
        ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
    }
}

// With link set, text is the path the link points to, not file content. The last two members have
// defaults, so most tests give just a name and a text.
struct Entry
{
    juce::String name, text;
    bool link = false;
    juce::uint32 attributes = 0; // stored external attributes (Unix type and permissions << 16)
};

// A zip archive of the entries, stored; link entries get the Unix link type in their attributes,
// others the attributes given.
juce::File makeArchive (const juce::File& file, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder b;
    // The builder takes ownership of each stream, and the stream keeps its own copy of the bytes.
    // Level 0 stores the text unchanged in the archive.
    for (const auto& e : entries)
        b.addEntry (new juce::MemoryInputStream (e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), true), 0, e.name,
                    juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    b.writeToStream (out, nullptr);
    juce::MemoryBlock bytes (out.getData(), out.getDataSize());
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    // Central directory headers come in entry order.
    size_t index = 0;
    // Looks for the signature 50 4b 01 02 that opens a central directory header. Its fixed part is
    // 46 bytes long, so the bound keeps the patch at offsets 38 to 41 inside the block. Stored
    // text is scanned too, so no entry may contain these four bytes, or index would run ahead of
    // the entries.
    for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
        if (p[i] == 0x50 && p[i + 1] == 0x4b && p[i + 2] == 0x01 && p[i + 3] == 0x02)
        {
            // An entry that is no link and has attributes of 0 keeps what the builder wrote.
            if (index < entries.size() && (entries[index].link || entries[index].attributes != 0))
            {
                // A link is rwx for all.
                const juce::uint32 attributes = entries[index].link ? 0xA1FF0000u : entries[index].attributes;
                // The external attributes sit at offset 38 of the header, lowest byte first:
                // 0xA1FF0000 is written as 00 00 FF A1. The upper half, 0xA1FF, is the Unix mode:
                // 0xA000 for a link plus 0x1FF for rwx three times.
                for (int k = 0; k < 4; ++k)
                    p[i + 38 + (size_t) k] = (juce::uint8) (attributes >> (8 * k));
            }
            // Counts the headers that were not patched as well, which keeps index in step with
            // entries.
            ++index;
        }
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// Gives each test a data folder that holds the three files of original. The members are
// initialised after the AppDataTest base has been constructed, so that constructor has already run
// when LocalDataFolders::standard() is called. Tests compare readTree of the data folder with
// original to show that a refused import changed nothing.
class LocalDataTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        writeTree (folders.data, original);
    }
    // Some tests leave names and permissions the fixture's own cleanup cannot handle.
    void TearDown() override
    {
        removeFolder (appData.folder());
    }
    LocalDataFolders folders = LocalDataFolders::standard();
    // One file has blanks in its name and one lies in a subfolder, so a round trip covers both.
    // "global.conf" is the file without which export and import refuse to work.
    const Tree original { { "global.conf", "[global]\nsliderMode=1\n" },
                          { "ZEL Tirnel XE.conf", "[ui_scale]\nscale=1.25\n" },
                          { "presets/user.xml", "<presets/>" } };
    // Only a path at this point: a test that writes archives has to create the folder first.
    juce::File scratch = appData.folder().getChildFile ("downloads");
};
} // namespace

namespace
{
namespace fs = std::filesystem;

// Every name directly in folder as the file system lists it (JUCE's iterator hides names made
// only of dots).
std::set<std::string> namesIn (const juce::File& folder)
{
    // The error code overload does not throw: a folder that is missing or cannot be opened gives
    // an empty set. Subfolders are listed as well as files, but not what is in them.
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator (folder.getFullPathName().toStdString(), ec))
        names.insert (e.path().filename().string());
    return names;
}

// Names beside the data folder other than its backup and the tests' downloads: a scratch folder,
// a replaced folder, anything that escaped.
std::set<std::string> strayBeside (const LocalDataFolders& folders)
{
    // Erasing a name that is not there does nothing, so the result is the same whether or not a
    // backup exists. An empty set means nothing was left behind. A test that puts a further folder
    // here, such as "victim", cannot use this check unchanged.
    auto names = namesIn (folders.data.getParentDirectory());
    for (const auto* expected : { "Vantrel", "Vantrel.old", "downloads" })
        names.erase (expected);
    return names;
}

// Every path below folder, folders included, relative to it.
std::set<std::string> pathsBelow (const juce::File& folder)
{
    // Unlike readTree this shows empty folders, which is how a test notices a folder that a failed
    // backup made and left. A missing folder gives an empty set.
    std::set<std::string> paths;
    std::error_code ec;
    const fs::path root (folder.getFullPathName().toStdString());
    for (const auto& e : fs::recursive_directory_iterator (root, ec))
        paths.insert (fs::relative (e.path(), root, ec).string());
    return paths;
}

// Takes the name as raw bytes and asks the file system directly, so it also finds names made only
// of dots and names that are not valid UTF-8. An error counts as not existing.
bool existsRaw (const juce::File& folder, const std::string& relativePath)
{
    std::error_code ec;
    return fs::exists (fs::path (folder.getFullPathName().toStdString()) / relativePath, ec);
}

} // namespace

// What decides is the whole path component: "." and ".." are refused, while "..hidden", "a..b" and
// "..." merely contain dots and pass. A trailing slash, which marks a folder, is allowed, but an
// empty component as in "a//b" is not. Drive letters, backslashes and control characters are
// refused on every platform.
TEST (LocalDataNames, OnlyPlainRelativeNamesAreSafe)
{
    for (auto* good :
         { "global.conf", "a/b/c.txt", "sub/", "name with blanks.conf", "..hidden", "a..b", "...", "a/..../b" })
        EXPECT_TRUE (isSafePackageEntryName (good)) << good;
    for (auto* bad : { "", "/etc/passwd", "../x", "a/../../x", "a/..", "..", "./x", "a//b", "C:/x", "a\\..\\x",
                       "\\\\server\\x", "a/\x01" })
        EXPECT_FALSE (isSafePackageEntryName (bad)) << bad;
}

TEST_F (LocalDataTest, ExportThenImportRestoresTheFolderAndKeepsTheOldOneAsBackup)
{
    scratch.createDirectory();
    const auto target = scratch.getChildFile ("data.zip");
    // An existing file at the target shows that export replaces it; the entry count below would
    // not come out if the old text were still there.
    target.replaceWithText ("an older archive");
    auto exported = exportLocalDataPackage (target, folders);
    ASSERT_TRUE (exported.ok) << exported.text;
    EXPECT_EQ (exported.title, "Local data export complete");

    juce::ZipFile zip (target);
    // Three files give three entries: the subfolder "presets" gets none of its own and appears
    // only as part of a file's path.
    ASSERT_EQ (zip.getNumEntries(), 3);
    // Entry names must be relative to the data folder and must not include that folder's own name,
    // or an import would unpack one level too deep.
    for (int i = 0; i < zip.getNumEntries(); ++i)
        EXPECT_FALSE (zip.getEntry (i)->filename.contains ("Vantrel")) << zip.getEntry (i)->filename;
    EXPECT_TRUE (zip.getEntry ("presets/user.xml") != nullptr);

    // "global.conf" differs from the archive and "extra.txt" is missing from it. After the import
    // the data folder must equal original exactly, which shows that it is replaced and not merged;
    // both changed files must then be in the backup.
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
    // Before the second import the data folder equals original and the backup equals changed.
    // Laying the first over the second gives the three original files plus "extra.txt", with
    // "global.conf" holding the original text and no longer "changed".
    auto both = original;
    both["extra.txt"] = "only here";
    EXPECT_EQ (readTree (folders.backup), both);
}

TEST_F (LocalDataTest, ExportWithoutGlobalConfOrToAnUnwritablePlaceSaysSoAndKeepsTheEarlierFile)
{
    // Neither the downloads folder nor "missing-folder" exists yet, so the export has nowhere to
    // write and must not leave a file behind.
    const auto target = scratch.getChildFile ("missing-folder").getChildFile ("data.zip");
    auto r = exportLocalDataPackage (target, folders);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Local data export failed");
    EXPECT_FALSE (target.exists());

    scratch.createDirectory();
    const auto earlier = scratch.getChildFile ("data.zip");
    earlier.replaceWithText ("earlier");
    // Without this file the folder does not count as local data. The export has to notice that
    // before it touches the target, since the earlier archive must survive.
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
        // Maximum number of entries first, then maximum total size in bytes. Cases that give {}
        // use the defaults.
        PackageLimits limits;
        const char* title;
    };
    // Comes to 61 entries, over the limit of 50 in "entry bomb", while the single byte of content
    // stays far below the size limit.
    std::vector<Entry> many { { "global.conf", "x" } };
    for (int i = 0; i < 60; ++i)
        many.push_back ({ "f" + juce::String (i), "" });
    // 20000 bytes. One such entry fits the limit of 30000 in "size bomb", two make 40000, so the
    // limit has to be applied to the sum and not to each entry.
    const juce::String big = juce::String::repeatedString ("0123456789", 2000);
    // The title tells the two kinds of refusal apart: a forbidden entry or an exceeded limit is a
    // failure to open the file, while a package without a regular "global.conf" at its root is an
    // invalid package. "sub/global.conf" and a folder of that name therefore do not count.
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
        // The archive file is overwritten for each case, but the data folder is not set up again:
        // each case relies on the one before having left it equal to original.
        const auto archive = makeArchive (scratch.getChildFile ("crafted.zip"), c.entries);
        const auto r = importLocalDataPackage (archive, folders, c.limits);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.title, c.title);
        EXPECT_EQ (readTree (folders.data), original);
        EXPECT_FALSE (folders.temp.exists());
        // Both traversal names end one level above their starting folder: "../escaped.txt"
        // directly, "a/../../escaped.txt" by going one down and two up.
        EXPECT_FALSE (appData.folder().getChildFile ("escaped.txt").exists());
        EXPECT_FALSE (juce::File ("/tmp/tirnel-escaped.txt").exists());
    }
    // Not an archive at all.
    const auto text = scratch.getChildFile ("notes.zip");
    text.replaceWithText ("not a zip");
    EXPECT_EQ (importLocalDataPackage (text, folders).title, "Invalid local data package");
    EXPECT_EQ (readTree (folders.data), original);
}

namespace
{
// Where the parts of a stored archive's first entry lie (JUCE's builder writes no extra fields).
struct FirstEntry
{
    // Offsets from the start of the archive: the local header, the central directory header and
    // the first data byte. The size is the one recorded in the local header.
    std::size_t local = 0, central = 0, data = 0, compressedSize = 0;
};

// Zip fields are stored lowest byte first and need not be aligned. Putting the value together byte
// by byte works on any host: 50 4b 01 02 reads as 0x02014b50.
juce::uint32 readU32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

// Counterpart of readU32; the four bytes from p on must lie inside the archive.
void writeU32 (juce::uint8* p, juce::uint32 v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = (juce::uint8) (v >> (8 * k));
}

// Finds the first central directory header, follows the offset stored at its byte 42 to the local
// header, and skips that header's 30 fixed bytes and the name, whose length is at byte 26. For
// "global.conf", 11 bytes long, with the local header at 0, the data begins at 41. The archive
// must have at least one entry; otherwise central stays 0 and the fields read are meaningless.
FirstEntry firstEntryOf (const juce::MemoryBlock& zip)
{
    const auto* p = static_cast<const juce::uint8*> (zip.getData());
    FirstEntry e;
    for (std::size_t i = 0; i + 46 < zip.getSize(); ++i)
        if (readU32 (p + i) == 0x02014b50u)
        {
            e.central = i;
            break;
        }
    e.local = readU32 (p + e.central + 42);
    e.data = e.local + 30 + (std::size_t) (p[e.local + 26] | (p[e.local + 27] << 8));
    e.compressedSize = readU32 (p + e.local + 18);
    return e;
}

// Same building steps as makeArchive, but with a choice of compression and the result kept in
// memory, so that a test can change bytes before the archive is written to disk.
juce::MemoryBlock packed (const std::vector<Entry>& entries, int level)
{
    juce::ZipFile::Builder b;
    for (const auto& e : entries)
        b.addEntry (new juce::MemoryInputStream (e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), true), level, e.name,
                    juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    b.writeToStream (out, nullptr);
    return { out.getData(), out.getDataSize() };
}
} // namespace

// Packages whose entries do not hold what their headers say: each is refused as a whole before
// anything is replaced, however plausible the bytes it would have unpacked.
TEST_F (LocalDataTest, CorruptEntriesAreRefusedBeforeAnythingIsReplaced)
{
    scratch.createDirectory();
    // 22 characters repeated 40 times make 880 bytes, repetitive enough that level 9 really
    // shrinks them.
    const juce::String text = juce::String::repeatedString ("[global]\nsliderMode=0\n", 40);
    // The changes are made to the first entry, "global.conf". The second stays intact, so a
    // refusal shows that one bad entry is enough to reject the package.
    const std::vector<Entry> entries { { "global.conf", text }, { "b.txt", "second entry" } };
    using Change = std::function<void (juce::uint8*, const FirstEntry&)>;
    struct Case
    {
        const char* what;
        int level; // 0 stored, 9 deflated
        Change change;
    };
    // The field offset is that of the local header: 14 for the CRC, 18 for the compressed size, 22
    // for the uncompressed size; the directory has them at 16, 20 and 24. Changing both keeps the
    // headers in agreement, so the error shows only when the data itself is checked.
    auto bothHeaders = [] (juce::uint8* p, const FirstEntry& e, std::size_t field, juce::uint32 value) {
        writeU32 (p + e.local + field, value);
        writeU32 (p + e.central + field + 2, value); // the directory has "version made by" in front
    };
    // Each change breaks one thing. "inflated size larger than recorded" notes 879 bytes for data
    // that inflates to 880; "local name differs" makes the local header say "Global.conf" while
    // the directory still says "global.conf"; the CRC cases flip a single bit and leave the data
    // whole.
    const std::vector<Case> cases {
        { "broken deflate data", 9, [] (juce::uint8* p, const FirstEntry& e) { p[e.data + e.compressedSize / 2] ^= 0x5a; } },
        { "data cut short", 9,
          [&] (juce::uint8* p, const FirstEntry& e) { bothHeaders (p, e, 18, (juce::uint32) e.compressedSize / 2); } },
        { "size larger than the data", 0,
          [&] (juce::uint8* p, const FirstEntry& e) {
              // For the stored text both sizes go from 880 to 890. They still agree with each
              // other, but the last 10 bytes would come from whatever follows this entry in the
              // archive.
              bothHeaders (p, e, 18, (juce::uint32) e.compressedSize + 10);
              bothHeaders (p, e, 22, (juce::uint32) e.compressedSize + 10);
          } },
        { "inflated size larger than recorded", 9,
          [&] (juce::uint8* p, const FirstEntry& e) { bothHeaders (p, e, 22, (juce::uint32) text.length() - 1); } },
        { "broken local header", 0, [] (juce::uint8* p, const FirstEntry& e) { p[e.local + 1] = 0; } },
        { "local name differs", 0, [] (juce::uint8* p, const FirstEntry& e) { p[e.local + 30] = 'G'; } },
        { "wrong CRC", 0,
          [&] (juce::uint8* p, const FirstEntry& e) { bothHeaders (p, e, 14, readU32 (p + e.local + 14) ^ 1u); } },
        { "wrong CRC, deflated", 9,
          [&] (juce::uint8* p, const FirstEntry& e) { bothHeaders (p, e, 14, readU32 (p + e.local + 14) ^ 1u); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto zip = packed (entries, c.level);
        // The offsets are worked out before the change is called, so they come from the undamaged
        // headers even where the change then breaks a signature or a size.
        c.change (static_cast<juce::uint8*> (zip.getData()), firstEntryOf (zip));
        const auto archive = scratch.getChildFile ("corrupt.zip");
        ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));

        const auto r = importLocalDataPackage (archive, folders);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.title, "Opening file failed");
        EXPECT_EQ (r.text, "Failed to unzip the provided file.");
        EXPECT_EQ (readTree (folders.data), original);
        // The backup is made only once the package has been unpacked and checked, so a refusal
        // here must not even have created its folder.
        EXPECT_FALSE (folders.backup.exists());
        EXPECT_EQ (strayBeside (folders), std::set<std::string> {});
    }
    // The same package unharmed, stored or deflated, arrives byte for byte.
    for (const int level : { 0, 9 })
    {
        // Shows that the refusals above come from the changes and not from the way packed builds
        // its archives.
        const auto zip = packed (entries, level);
        const auto archive = scratch.getChildFile ("whole.zip");
        ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));
        const auto r = importLocalDataPackage (archive, folders);
        ASSERT_TRUE (r.ok) << r.text;
        EXPECT_EQ (readTree (folders.data), (Tree { { "global.conf", text }, { "b.txt", "second entry" } }));
    }
}

// A disk that fills while the package is unpacked or while the current data is backed up: the
// import says it failed, the data folder is byte-identical and nothing is left beside it.
TEST_F (LocalDataTest, ADiskThatFillsLeavesTheFolderAsItWasAndSaysSo)
{
    scratch.createDirectory();
    const juce::String big = juce::String::repeatedString ("0123456789", 10240); // 102 400 bytes
    const auto large = makeArchive (scratch.getChildFile ("large.zip"),
                                    { { "global.conf", "new" }, { "presets/big.xml", big }, { "b.txt", "B" } });
    const auto small = makeArchive (scratch.getChildFile ("small.zip"), { { "global.conf", "new" }, { "b.txt", "B" } });
    // The current data holds a file larger than any of the small package: its backup is what fails.
    writeTree (folders.data, { { "presets/large.xml", big } });
    const auto before = readTree (folders.data);
    // The backup already has an older "presets/large.xml", the very file whose copy will fail. Its
    // old text must survive, so a copy that stops half-way may not have overwritten it.
    writeTree (folders.backup, { { "kept.txt", "from an earlier import" }, { "presets/large.xml", "older" } });
    const auto backupBefore = readTree (folders.backup);

    struct Case
    {
        const char* what;
        juce::File archive;
        std::size_t limit;
    };
    // The limit is in bytes. With 3, "global.conf" ("new") just fits and the 102400 bytes of
    // "presets/big.xml" do not; 90112 stops part-way through that file. With 50000 the whole small
    // package unpacks, and the first file too large is "presets/large.xml" in the current data, so
    // the backup fails instead.
    const Case cases[] { { "unpacking, no room at all", large, 0 },
                         { "unpacking, the second file", large, 3 },
                         { "unpacking, half-way through a file", large, 90112 },
                         { "backing up", small, 50000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LocalDataResult r;
        {
            // The limit lasts only for this block. The checks after it and the preparation of the
            // next case run without it.
            ScopedFileSizeLimit full (c.limit);
            r = importLocalDataPackage (c.archive, folders);
        }
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.title, "Local data import failed");
        EXPECT_TRUE (r.text.contains ("Nothing was changed")) << r.text;
        EXPECT_EQ (readTree (folders.data), before);
        EXPECT_EQ (readTree (folders.backup), backupBefore);
        EXPECT_EQ (strayBeside (folders), std::set<std::string> {});
        // Lists raw names, so a partly written file left at the top of the backup would show up
        // here.
        EXPECT_EQ (namesIn (folders.backup), (std::set<std::string> { "kept.txt", "presets" }));
    }

    // A backup that fails takes the folders it made with it: none is left empty in the backup.
    struct Earlier
    {
        const char* what;
        std::map<juce::String, juce::String> files; // none: no backup folder yet
    };
    // To back this file up the import has to create "presets/deep" in the backup first, and those
    // folders are what must be gone again after the failure.
    writeTree (folders.data, { { "presets/deep/large.xml", big } });
    for (const auto& earlier : { Earlier { "no backup yet", {} }, Earlier { "a backup without presets", { { "kept.txt", "k" } } } })
    {
        SCOPED_TRACE (earlier.what);
        ASSERT_TRUE (removeFolder (folders.backup));
        if (! earlier.files.empty())
            writeTree (folders.backup, earlier.files);
        // Taken before the import, folders included, so that a leftover empty folder makes the
        // comparison fail; readTree would not see it.
        const auto paths = pathsBelow (folders.backup);
        LocalDataResult failed;
        {
            ScopedFileSizeLimit full (50000);
            failed = importLocalDataPackage (small, folders);
        }
        EXPECT_FALSE (failed.ok);
        EXPECT_TRUE (failed.text.contains ("could not be backed up")) << failed.text;
        EXPECT_EQ (folders.backup.exists(), ! earlier.files.empty());
        EXPECT_EQ (pathsBelow (folders.backup), paths);
    }

    // Export onto a full disk: reported, the earlier archive stays.
    const auto target = scratch.getChildFile ("out.zip");
    target.replaceWithText ("an earlier archive");
    LocalDataResult r;
    {
        ScopedFileSizeLimit full (50000);
        r = exportLocalDataPackage (target, folders);
    }
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Local data export failed");
    EXPECT_EQ (target.loadFileAsString(), "an earlier archive");
    // A partly written archive under another name beside the target would show up as a fourth
    // name.
    EXPECT_EQ (namesIn (scratch), (std::set<std::string> { "large.zip", "small.zip", "out.zip" }));
}

// A link planted in place of one of the folders the import writes to, or inside the backup, is
// refused before anything is written; the place it points at stays untouched.
// Exit 0: a package whose unpacking finds no block of 64 KB (an entry below 10000 folders) is
// refused saying that memory ran short, and the data folder is as it was ("The import stopped
// unexpectedly" gave no reason).
TEST_F (LocalDataTest, APackageThatRunsShortOfMemorySaysSoAndChangesNothing)
{
    if (kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    // In this style the child process starts the test program afresh and runs this test again up
    // to the statement below, instead of forking in the middle of a process that may have threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    scratch.createDirectory();
    // The long entry name has 10000 times two characters plus "c.txt", 20005 in all, and asks for
    // 10000 nested folders.
    const auto archive = makeArchive (scratch.getChildFile ("deep.zip"),
                                      { { "global.conf", "new" },
                                        { juce::String::repeatedString ("x/", 10000) + "c.txt", "C" } });
    // The memory restriction applies to the child process alone. It ends with its inner block,
    // before the result is examined, because reading the folder back needs memory too. std::_Exit
    // skips destructors and the fixture's cleanup, so the exit code is all the child reports.
    EXPECT_EXIT (
        {
            LocalDataResult r;
            {
                const NoBlockOf noRoom (std::size_t (64) << 10);
                r = importLocalDataPackage (archive, folders);
            }
            std::_Exit (! r.ok && r.text.contains ("not enough memory") && readTree (folders.data) == original ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
    EXPECT_EQ (readTree (folders.data), original);
}

TEST_F (LocalDataTest, PlantedLinksAreRefusedNotWrittenThrough)
{
    scratch.createDirectory();
    const auto archive = makeArchive (scratch.getChildFile ("good.zip"), { { "global.conf", "new" } });
    const auto victim = appData.folder().getChildFile ("victim");
    struct Case
    {
        const char* what;
        // The path that is replaced by a symbolic link to the victim folder before the import
        // runs.
        juce::File link;
        std::vector<std::string> victimHolds;
    };
    const std::vector<Case> cases {
        { "backup folder", folders.backup, { "keep.txt" } },
        { "folder inside the backup", folders.backup.getChildFile ("presets"), { "keep.txt" } },
        { "scratch folder", folders.temp, { "keep.txt" } },
        { "data folder", folders.data, { "keep.txt" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case plants a link somewhere else, so all three folders are built anew for it.
        ASSERT_TRUE (removeFolder (folders.backup) && removeFolder (folders.data) && removeFolder (victim));
        writeTree (folders.data, original);
        writeTree (victim, { { "keep.txt", "mine" } });
        // A link can only be created in a folder that exists. For the link inside the backup this
        // makes the backup folder first.
        if (c.link.getParentDirectory() != appData.folder())
        {
            ASSERT_TRUE (c.link.getParentDirectory().createDirectory());
        }
        // symlink fails if the name is already taken, so the real data folder has to make way for
        // the link.
        if (c.link == folders.data)
        {
            ASSERT_TRUE (removeFolder (folders.data));
        }
        ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), c.link.getFullPathName().toRawUTF8()), 0);

        const auto r = importLocalDataPackage (archive, folders);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.title, "Local data import failed");
        EXPECT_EQ (readTree (victim), (Tree { { "keep.txt", "mine" } }));
        // The link itself must still be there: refusing means neither following it nor replacing
        // it with a real folder.
        EXPECT_TRUE (c.link.isSymbolicLink());
        // Where the data folder is the link, reading it would show the victim's files, so there is
        // no original content to compare.
        if (c.link != folders.data)
        {
            EXPECT_EQ (readTree (folders.data), original);
        }
        ::unlink (c.link.getFullPathName().toRawUTF8());
    }
}

TEST_F (LocalDataTest, ImportEmptiesTheTemporaryFolderFirstAndDeleteRemovesTheFolder)
{
    scratch.createDirectory();
    // Stands for what an interrupted import left. If it were not cleared first, "leftover.txt"
    // would arrive in the data folder along with the package, and the exact comparison below would
    // fail.
    writeTree (folders.temp, { { "leftover.txt", "from a crash" } });
    const auto archive = makeArchive (scratch.getChildFile ("good.zip"), { { "global.conf", "new" } });
    ASSERT_TRUE (importLocalDataPackage (archive, folders).ok);
    EXPECT_EQ (readTree (folders.data), (Tree { { "global.conf", "new" } }));

    const auto r = deleteLocalData (folders);
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.title, "Local data deleted");
    EXPECT_FALSE (folders.data.exists());
}

// Names made only of dots are plain names to the file system, but JUCE's directory iterator skips
// them: such an entry kept the scratch folder (and every folder above it) from being deleted.
TEST_F (LocalDataTest, TheScratchFolderIsGoneWhateverThePackageHeld)
{
    scratch.createDirectory();
    const juce::uint32 lockedFolder = 0x40000000u; // a folder without any permission
    const juce::uint32 lockedFile = 0x80000000u;    // a regular file without any permission
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        bool ok;
        // Paths relative to the data folder that must exist after a successful import; empty where
        // the package is refused.
        std::vector<std::string> arrives;
    };
    // Refused packages are included because the scratch folder has to go on the failure paths as
    // well. In "dots, then refused" the dot name comes before the entry that causes the refusal.
    const std::vector<Case> cases {
        { "dots at the root", { { "global.conf", "x" }, { "...", "d" } }, true, { "..." } },
        { "dots deep down", { { "global.conf", "x" }, { "a/..../b/.....", "d" } }, true, { "a/..../b/....." } },
        { "dots folder", { { "global.conf", "x" }, { ".../", "" }, { ".../f", "d" } }, true, { ".../f" } },
        { "dots, then refused", { { "global.conf", "x" }, { "...", "d" }, { "../escaped.txt", "evil" } }, false, {} },
        { "dots, no global.conf", { { "sub/...", "d" } }, false, {} },
        { "stored permissions lock out", { { "global.conf", "x" }, { "locked/", "", false, lockedFolder },
                                           { "locked/f", "d", false, lockedFile } }, true, { "locked/f" } },
        { "a home-like name", { { "global.conf", "x" }, { "~notes.txt", "d" } }, true, { "~notes.txt" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto archive = makeArchive (scratch.getChildFile ("crafted.zip"), c.entries);
        const auto r = importLocalDataPackage (archive, folders);
        EXPECT_EQ (r.ok, c.ok) << r.text;
        EXPECT_FALSE (r.text.contains ("could not be deleted")) << r.text;
        // Asks the file system directly, not through a JUCE directory listing, which would not
        // show the dot names that are the point here.
        EXPECT_FALSE (existsRaw (folders.temp, ""));
        EXPECT_EQ (strayBeside (folders), std::set<std::string> {});
        if (! c.ok)
        {
            EXPECT_EQ (readTree (folders.data), original);
        }
        // Whatever arrived is the user's to read and change: stored permissions are not applied.
        for (const auto& path : c.arrives)
        {
            EXPECT_TRUE (existsRaw (folders.data, path)) << path;
            const auto full = folders.data.getFullPathName() + "/" + juce::String (path);
            EXPECT_EQ (::access (full.toRawUTF8(), R_OK | W_OK), 0) << path;
        }
        // A successful import has replaced the data and made a backup. Both are removed so that
        // the next case starts from original alone.
        ASSERT_TRUE (removeFolder (folders.data) && removeFolder (folders.backup));
        writeTree (folders.data, original);
    }
}

TEST_F (LocalDataTest, ALeftoverScratchFolderIsClearedEvenWhenItHidesOrLocksItsContents)
{
    scratch.createDirectory();
    writeTree (folders.temp, { { "sub/stale.txt", "from a crash" }, { "locked/inner/stale.txt", "old" } });
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the import runs.
    std::ofstream (folders.temp.getChildFile ("sub").getFullPathName().toStdString() + "/...") << "hidden";
    // Mode 0 keeps even the owner from listing or entering the folder, so its contents can be
    // deleted only after the permissions are restored. This has to come after writeTree, which
    // could not create files in it otherwise.
    ASSERT_EQ (::chmod (folders.temp.getChildFile ("locked").getFullPathName().toRawUTF8(), 0), 0);

    const auto archive = makeArchive (scratch.getChildFile ("good.zip"), { { "global.conf", "new" } });
    const auto r = importLocalDataPackage (archive, folders);
    ASSERT_TRUE (r.ok) << r.text;
    // namesIn also lists dot names, so a "..." carried over from the old scratch folder would be
    // noticed.
    EXPECT_EQ (namesIn (folders.data), (std::set<std::string> { "global.conf" }));
    EXPECT_FALSE (existsRaw (folders.temp, ""));
}

TEST_F (LocalDataTest, DataWithDotNamesIsExportedBackedUpReplacedAndDeletedCompletely)
{
    scratch.createDirectory();
    std::ofstream (folders.data.getFullPathName().toStdString() + "/...") << "dots";
    folders.data.getChildFile ("presets/locked").createDirectory();
    std::ofstream (folders.data.getFullPathName().toStdString() + "/presets/locked/....") << "more dots";
    // With 0500 the folder can still be read, so export and backup can copy from it, but nothing
    // in it can be removed until write permission is given back. The file had to be created before
    // this.
    ASSERT_EQ (::chmod (folders.data.getChildFile ("presets/locked").getFullPathName().toRawUTF8(), 0500), 0);

    const auto target = scratch.getChildFile ("data.zip");
    ASSERT_TRUE (exportLocalDataPackage (target, folders).ok);
    juce::ZipFile zip (target);
    EXPECT_NE (zip.getEntry ("..."), nullptr);
    EXPECT_NE (zip.getEntry ("presets/locked/...."), nullptr);

    // The import backs the dot names up and deletes the replaced folder completely.
    const auto r = importLocalDataPackage (target, folders);
    ASSERT_TRUE (r.ok) << r.text;
    EXPECT_FALSE (r.text.contains ("could not be deleted")) << r.text;
    EXPECT_TRUE (existsRaw (folders.backup, "..."));
    EXPECT_TRUE (existsRaw (folders.backup, "presets/locked/...."));
    EXPECT_TRUE (existsRaw (folders.data, "presets/locked/...."));
    EXPECT_EQ (strayBeside (folders), std::set<std::string> {});

    // The import has put a new data folder in place, so the delete gets a write-protected folder
    // of its own to deal with; removing what is in "presets" needs write permission on it.
    ASSERT_EQ (::chmod (folders.data.getChildFile ("presets").getFullPathName().toRawUTF8(), 0500), 0);
    const auto deleted = deleteLocalData (folders);
    EXPECT_TRUE (deleted.ok) << deleted.text;
    EXPECT_FALSE (existsRaw (folders.data, ""));
}

TEST_F (LocalDataTest, AnUnrepresentableNameStopsExportAndBackupInsteadOfLeavingItOut)
{
    scratch.createDirectory();
    // The byte 0xff never occurs in valid UTF-8, so the name cannot be carried faithfully as text.
    // Leaving the file out silently would lose user data, so both export and import must stop
    // instead.
    std::ofstream (folders.data.getFullPathName().toStdString() + "/bad\xff.conf") << "raw bytes";
    const auto target = scratch.getChildFile ("data.zip");
    auto r = exportLocalDataPackage (target, folders);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Local data export failed");
    EXPECT_FALSE (target.exists());

    const auto archive = makeArchive (scratch.getChildFile ("good.zip"), { { "global.conf", "new" } });
    r = importLocalDataPackage (archive, folders);
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.text.contains ("Nothing was changed")) << r.text;
    EXPECT_TRUE (existsRaw (folders.data, "bad\xff.conf"));
    // Only this one file is compared: the odd name would be part of a full readTree and does not
    // belong to original.
    EXPECT_EQ (readTree (folders.data).at ("global.conf"), original.at ("global.conf"));
    EXPECT_FALSE (existsRaw (folders.temp, ""));
}

} // namespace vantrel::test
