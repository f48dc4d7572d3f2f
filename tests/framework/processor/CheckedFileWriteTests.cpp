// The checked write road on a disk that fills: the failure is reported, the old file is
// byte-identical afterwards and no temporary file is left; links, folders and FIFOs are refused;
// a batch renames nothing into place unless every one of its files was written whole.
#include "framework/processor/CheckedFileWrite.h"
#include "framework/processor/ConfigurationFiles.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>

namespace vantrel::test
{
namespace
{
// Every name in folder, hidden ones included.
std::set<std::string> namesIn (const juce::File& folder)
{
    std::set<std::string> names;
    // The iterator leaves out "." and ".." but reports any other entry, so comparing the whole set
    // also catches a leftover temporary file whatever its name. It doesn't descend: files in
    // subfolders need a call of their own.
    for (const auto& e : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        names.insert (e.path().filename().string());
    return names;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    // The result isn't checked: a file that can't be read gives an empty block, which compares
    // unequal to the non-empty contents the tests expect.
    f.loadFileAsData (b);
    return b;
}

// Seed 1 gives 1, 32, 63 and so on, modulo 256. Two seeds less than 256 apart differ at every
// position, so a single byte of old content left in a new file, or the reverse, shows up in a
// comparison.
juce::MemoryBlock pattern (std::size_t size, int seed)
{
    juce::MemoryBlock b (size);
    for (std::size_t i = 0; i < size; ++i)
        static_cast<char*> (b.getData())[i] = (char) ((i * 31 + (std::size_t) seed) & 0xff);
    return b;
}

class CheckedFileWriteTest : public AppDataTest
{
protected:
    // Members are initialised in the order they are declared, so folder has to stay above target,
    // which is built from it.
    juce::File folder = appData.folder();
    juce::File target = folder.getChildFile ("file.bin");
    const juce::MemoryBlock old = pattern (5000, 1);
};
} // namespace

// Sizes on both sides of the buffer and of the limit: a short final write is what JUCE's own
// writers report as success.
TEST_F (CheckedFileWriteTest, AFullDiskIsReportedAndLeavesTheOldFileAndNoTemporaryFile)
{
    struct Case
    {
        std::size_t newSize, limit;
        bool oldFileThere;
    };
    // The shortfall ranges from one byte (20000 with room for 19999) to the whole content (room
    // for 0). With 70000 against 65536, the first 65536 bytes fit and the last 4464 don't.
    const Case cases[] { { 20000, 10000, true },  { 20000, 19999, true }, { 200000, 100000, true },
                         { 70000, 65536, true },  { 20000, 0, true },     { 20000, 10000, false },
                         { 65536, 65535, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.newSize) + " bytes, room for " + juce::String ((int) c.limit)
                      + (c.oldFileThere ? ", replacing" : ", new"));
        // Each case starts without a target; otherwise the file kept by the fifth case would turn
        // the sixth, meant to create a new file, into a replacement.
        target.deleteFile();
        if (c.oldFileThere)
        {
            ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
        }
        const auto content = pattern (c.newSize, 2);
        juce::Result r = juce::Result::ok();
        {
            // The limit covers the checked write alone. The old file is put in place before it,
            // and r is declared outside the block so that the result outlives it.
            ScopedFileSizeLimit full (c.limit);
            r = writeFileChecked (target, content.getData(), content.getSize());
        }
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (target.getFullPathName())) << r.getErrorMessage();
        if (c.oldFileThere)
        {
            EXPECT_EQ (bytesOf (target), old);
            EXPECT_EQ (namesIn (folder), (std::set<std::string> { "file.bin" }));
        }
        else
            EXPECT_EQ (namesIn (folder), (std::set<std::string> {}));
    }
    // With room enough the same write lands whole.
    const auto content = pattern (200000, 3);
    // The same size failed above with room for 100000, so this success shows that it was the
    // limit, not the content, that made the write fail.
    ASSERT_TRUE (writeFileChecked (target, content.getData(), content.getSize()).wasOk());
    EXPECT_EQ (bytesOf (target), content);
    EXPECT_EQ (namesIn (folder), (std::set<std::string> { "file.bin" }));
}

TEST_F (CheckedFileWriteTest, ConfigurationFilesOnAFullDiskKeepTheirOldText)
{
    const auto conf = folder.getChildFile ("global.conf");
    ASSERT_TRUE (conf.replaceWithText ("<Vantrel><old/></Vantrel>"));
    juce::XmlElement xml ("Vantrel");
    // Even the shortest entry takes 18 characters, so 500 of them need at least 9000 bytes, well
    // over the 4000 allowed below.
    for (int i = 0; i < 500; ++i)
        xml.createNewChildElement ("entry")->setAttribute ("value", juce::String (i));
    {
        ScopedFileSizeLimit full (4000);
        // A write beyond the process's file size limit fails with EFBIG. Comparing the full text
        // checks that the system's own reason reaches the caller along with the path.
        EXPECT_EQ (writeConfigurationFile (xml, conf).getErrorMessage(),
                   "cannot write \"" + conf.getFullPathName() + "\": " + juce::String (std::strerror (EFBIG)));
    }
    EXPECT_EQ (conf.loadFileAsString(), "<Vantrel><old/></Vantrel>");
    EXPECT_EQ (namesIn (folder), (std::set<std::string> { "global.conf" }));
}

TEST_F (CheckedFileWriteTest, OnlyRegularFilesAreReplacedAndTheirPermissionsKept)
{
    const auto elsewhere = folder.getChildFile ("elsewhere.bin");
    ASSERT_TRUE (elsewhere.replaceWithData (old.getData(), old.getSize()));
    const auto link = folder.getChildFile ("link.bin");
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto fifo = folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());

    const auto content = pattern (100, 4);
    // Besides the link, FIFO and folder, the list has a file whose parent folder doesn't exist and
    // an empty path. Opening a FIFO for writing normally blocks until a reader appears; there is
    // none here, so the refusal has to come without waiting for one.
    for (const auto& refused : { link, fifo, sub, folder.getChildFile ("missing/x.bin"), juce::File() })
    {
        SCOPED_TRACE (refused.getFullPathName());
        EXPECT_TRUE (writeFileChecked (refused, content.getData(), content.getSize()).failed());
    }
    // The link's target keeps its bytes and the link is still a link: the write neither followed
    // it nor renamed a new file over it.
    EXPECT_EQ (bytesOf (elsewhere), old);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (namesIn (folder), (std::set<std::string> { "elsewhere.bin", "link.bin", "fifo", "sub" }));

    // 0640 differs both from the 0644 a new file gets under the common umask of 022 and from the
    // 0600 typical of temporary files, so finding it afterwards means the mode was carried over.
    ASSERT_EQ (::chmod (elsewhere.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_TRUE (writeFileChecked (elsewhere, content.getData(), content.getSize()).wasOk());
    struct stat st {};
    ASSERT_EQ (::stat (elsewhere.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ (st.st_mode & 07777, 0640u);
    EXPECT_EQ (bytesOf (elsewhere), content);
}

TEST_F (CheckedFileWriteTest, AWriterThatGivesUpOrThrowsLeavesTheOldFile)
{
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    const StreamWriter writers[] {
        // The text goes into the stream first and the writer then returns false, so content has
        // already been produced when the write is given up.
        [] (juce::OutputStream& out) { return out.writeString ("half") && false; },
        [] (juce::OutputStream& out) -> bool {
            out.writeString ("half");
            throw std::runtime_error ("encoder broke");
        },
    };
    for (const auto& w : writers)
    {
        // The second writer throws, so this also requires the exception to be turned into a failed
        // result instead of reaching the caller.
        EXPECT_TRUE (writeFileChecked (target, w).failed());
        EXPECT_EQ (bytesOf (target), old);
        EXPECT_EQ (namesIn (folder), (std::set<std::string> { "file.bin" }));
    }
}

// Exit 0: the write failed saying that memory ran short; the old file is all that is left.
TEST_F (CheckedFileWriteTest, AWriteWithoutRoomForItsBufferFailsAndLeavesTheOldFile)
{
    if (kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    // In this style the child process runs the test again from its start up to the death
    // statement, set-up included. The memory limit is set inside that statement, so it never
    // applies to the parent, which goes on to the checks below.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    const auto content = pattern (20000, 2);
    EXPECT_EXIT (
        {
            const NoBlockOf noBuffer (65536);
            const auto r = writeFileChecked (target, content.getData(), content.getSize());
            std::_Exit (r.failed() && r.getErrorMessage().contains ("not enough memory") ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
    EXPECT_EQ (bytesOf (target), old);
    EXPECT_EQ (namesIn (folder), (std::set<std::string> { "file.bin" }));

    // Content that runs out of memory while it is made says so too.
    const auto r = writeFileChecked (target, [] (juce::OutputStream&) -> bool { throw std::bad_alloc(); });
    // Here the shortage comes from the callback, not from the write's own buffer, and no limit is
    // needed: a thrown bad_alloc must give the same message.
    EXPECT_TRUE (r.getErrorMessage().contains ("not enough memory")) << r.getErrorMessage();
    EXPECT_EQ (bytesOf (target), old);
}

// Exit 0: a batch file with 300 folders on its way, whose list of parts (2.4 KB) finds no room while
// its path (600 bytes) does, fails saying that memory ran short (the shortage escaped the batch and
// ended the program).
TEST_F (CheckedFileWriteTest, ABatchFileWhosePathFindsNoRoomFailsSayingSo)
{
    if (kAddressSpaceIsShadowed)
        GTEST_SKIP() << "the address space cannot be limited under a sanitizer";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The limit of 2048 bytes used below lies between the two sizes: 300 parts at 8 bytes each
    // need 2400 and fail, while the path of about 600 characters still fits.
    const auto deep = folder.getChildFile (juce::String::repeatedString ("x/", 300) + "c.bin");
    EXPECT_EXIT (
        {
            FileBatch batch (folder);
            const NoBlockOf noRoom (2048);
            const auto r = batch.add (deep, [] (juce::OutputStream& out) { return out.writeByte (1); });
            std::_Exit (r.failed() && r.getErrorMessage().contains ("not enough memory") ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
    EXPECT_EQ (namesIn (folder), std::set<std::string> {});
}

TEST_F (CheckedFileWriteTest, ABatchRenamesNothingUntilEveryFileIsWholeAndRefusesLinksOnTheWay)
{
    const auto root = folder.getChildFile ("root");
    ASSERT_TRUE (root.getChildFile ("sub").createDirectory());
    const auto a = root.getChildFile ("a.bin"), b = root.getChildFile ("sub/b.bin");
    ASSERT_TRUE (a.replaceWithData (old.getData(), old.getSize()));
    ASSERT_TRUE (b.replaceWithData (old.getData(), old.getSize()));
    const auto small = pattern (1000, 5), large = pattern (50000, 6);
    // The returned writer keeps a reference to the block, not a copy, so the block must outlive
    // every use of the writer; small and large live until the end of the test.
    auto bytes = [] (const juce::MemoryBlock& m) {
        return [&m] (juce::OutputStream& out) { return out.write (m.getData(), m.getSize()); };
    };

    {
        // This batch is never committed. The 1000 bytes for a fit under the limit and the 50000
        // for b don't, so one file is complete when the other fails. Leaving the scope must then
        // discard the finished one too, as the name checks below require.
        FileBatch batch (root);
        ScopedFileSizeLimit full (20000);
        EXPECT_TRUE (batch.add (a, bytes (small)).wasOk());
        EXPECT_TRUE (batch.add (b, bytes (large)).failed());
    }
    EXPECT_EQ (bytesOf (a), old);
    EXPECT_EQ (bytesOf (b), old);
    EXPECT_EQ (namesIn (root), (std::set<std::string> { "a.bin", "sub" }));
    EXPECT_EQ (namesIn (root.getChildFile ("sub")), (std::set<std::string> { "b.bin" }));

    {
        FileBatch batch (root);
        ASSERT_TRUE (batch.add (a, bytes (small)).wasOk());
        // Neither new nor new/deep exists yet; the batch has to create the folders on the way
        // itself.
        ASSERT_TRUE (batch.add (root.getChildFile ("new/deep/c.bin"), bytes (large)).wasOk());
        EXPECT_EQ (bytesOf (a), old); // nothing in place before the commit
        ASSERT_TRUE (batch.commit().wasOk());
    }
    EXPECT_EQ (bytesOf (a), small);
    EXPECT_EQ (bytesOf (root.getChildFile ("new/deep/c.bin")), large);
    EXPECT_EQ (namesIn (root), (std::set<std::string> { "a.bin", "new", "sub" }));

    // A link on the way out of root, or in place of a file, is refused, not written through.
    const auto outside = folder.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("planted").getFullPathName().toRawUTF8()), 0);
    // This link points to a file inside root, so it must be refused for being a link, not for
    // where it leads.
    ASSERT_EQ (::symlink (a.getFullPathName().toRawUTF8(), root.getChildFile ("alias.bin").getFullPathName().toRawUTF8()), 0);
    FileBatch batch (root);
    EXPECT_TRUE (batch.add (root.getChildFile ("planted/x.bin"), bytes (small)).failed());
    EXPECT_TRUE (batch.add (root.getChildFile ("alias.bin"), bytes (large)).failed());
    // No link is involved here: the path simply lies outside the batch's root.
    EXPECT_TRUE (batch.add (folder.getChildFile ("beside.bin"), bytes (small)).failed());
    // All three adds were refused, so there is nothing to rename, and the commit still succeeds: a
    // refused file doesn't make the batch itself fail.
    EXPECT_TRUE (batch.commit().wasOk());
    EXPECT_EQ (namesIn (outside), (std::set<std::string> {}));
    EXPECT_EQ (bytesOf (a), small);
}
} // namespace vantrel::test
