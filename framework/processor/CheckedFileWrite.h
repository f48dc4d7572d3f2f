// The one road by which the program writes files. JUCE's own writers drop the error of the last
// write (a short write on a full disk is never reported, and a replace deletes the old file before
// the new one is known to be whole), so every file goes through these instead: each write is
// checked to its last byte, the data is synced, and only then does the new file take the old one's
// place by an atomic rename. A failure is reported and leaves the old file as it was, with no
// temporary file behind.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantrel
{
// An output stream onto a file it creates (never one that exists, never through a link). Every
// write is retried until all bytes are taken; the first failure is kept and reported by close().
class CheckedFileOutputStream final : public juce::OutputStream
{
public:
    explicit CheckedFileOutputStream (const juce::File& newFile, std::size_t bufferSize = 65536);
    ~CheckedFileOutputStream() override; // closes without syncing when close() was not called

    // False also where its buffer could not be allocated: the file is then not made.
    bool openedOk() const noexcept { return fd >= 0; }
    // The first failure so far (creation included), or ok.
    juce::Result getStatus() const { return status; }
    // The system's error number of the first failure (0 when there was none or it had none).
    int getErrorNumber() const noexcept { return errorNumber; }

    // Writes out the buffer and, when sync is set, the data to the disk; then closes. The first
    // failure of the stream's whole life, or ok.
    juce::Result close (bool sync);

    void flush() override; // hands the buffer to the system, no sync
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, std::size_t numBytes) override;

private:
    bool writeOut (const char* data, std::size_t numBytes);
    void fail (const juce::String& what, int error);

    juce::File file;
    int fd = -1;
    juce::Result status = juce::Result::ok();
    int errorNumber = 0;
    juce::HeapBlock<char> buffer;
    std::size_t bufferSize = 0, buffered = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};

// Fills the file's stream; false when the content could not be made (the write is then abandoned).
// Most writers take it as a plain juce::OutputStream.
using StreamWriter = std::function<bool (CheckedFileOutputStream&)>;

// Replaces (or creates) target: writer fills a temporary file beside it, which takes target's
// place only when every byte was written and synced. An existing target must be a regular file
// (a link, folder or device is refused, not written through); the new file keeps its permissions.
juce::Result writeFileChecked (const juce::File& target, const StreamWriter& writer);
juce::Result writeFileChecked (const juce::File& target, const void* data, std::size_t size);

// Several files written as one: each is written whole to a temporary file beside its target, then
// commit() syncs them all with one call per file system and renames them into place. Whatever is
// not committed is deleted, and so are the folders the batch made that stay empty. Folders on the
// way to a target are created; a link or anything but a folder on that way, or anything but a
// regular file at the target, is refused.
class FileBatch
{
public:
    // root: the folder below which every target lies and below which no link is followed.
    explicit FileBatch (juce::File root);
    ~FileBatch();

    juce::Result add (const juce::File& target, const StreamWriter& writer);
    juce::Result commit();

private:
    struct Staged
    {
        juce::File temporary, target;
    };
    juce::File root;
    std::vector<Staged> staged;
    std::vector<std::string> madeFolders; // in the order they were made
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (FileBatch)
};

// Writes the data of every file on path's file system to the disk (one call for a whole package
// of files, where syncing file by file takes minutes for thousands of them).
juce::Result syncFileSystemOf (const juce::File& path);

// Creates the folders from root (which must exist) down to folder; false when one of them is a
// link or not a folder. The paths of the folders it made are added to made, when given.
bool createFoldersBelow (const juce::File& root, const juce::File& folder, std::vector<std::string>* made = nullptr);

// A name for a temporary sibling of target that no other writer in any process uses.
juce::File temporarySiblingOf (const juce::File& target);
} // namespace vantrel
