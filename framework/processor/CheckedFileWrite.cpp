// Checked writes: a stream that keeps the first error, whole-file replacement by rename, batches.
#include "framework/processor/CheckedFileWrite.h"

#include "framework/processor/StringArrays.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace vantrel
{
namespace
{
juce::String describe (const juce::File& file, const juce::String& what, int error)
{
    auto text = "cannot " + what + " \"" + file.getFullPathName() + "\"";
    if (error == ENOMEM)
        text << ": not enough memory";
    else if (error != 0)
        text << ": " << juce::String (std::strerror (error));
    return text;
}

juce::Result failure (const juce::File& file, const juce::String& what, int error = 0)
{
    return juce::Result::fail (describe (file, what, error));
}

const char* rawPath (const juce::File& f)
{
    return f.getFullPathName().toRawUTF8();
}

// Deletes the temporary file itself, never what a name might point at.
void removeTemporary (const juce::File& temporary)
{
    ::unlink (rawPath (temporary));
}

// A renamed file is durable only once its folder is synced; some file systems cannot sync a
// folder, which is no reason to report the write failed.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (rawPath (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// What may be replaced at target: nothing, or a regular file (its mode is kept).
juce::Result checkReplaceable (const juce::File& target, bool& exists, mode_t& mode)
{
    struct stat st {};
    exists = ::lstat (rawPath (target), &st) == 0;
    if (! exists && errno != ENOENT)
        return failure (target, "examine", errno);
    if (exists && ! S_ISREG (st.st_mode))
        return juce::Result::fail ("\"" + target.getFullPathName() + "\" is not a regular file; it was left as it is");
    mode = st.st_mode & 07777;
    return juce::Result::ok();
}

// Writes one temporary file whole (synced when asked); deletes it on any failure.
juce::Result writeTemporary (const juce::File& temporary, const juce::File& target, const StreamWriter& writer,
                             bool sync)
{
    // Failures name the file the caller asked for, not the temporary one.
    CheckedFileOutputStream out (temporary);
    if (! out.openedOk())
        return failure (target, "write", out.getErrorNumber());
    bool made = false, memoryShort = false;
    try
    {
        made = writer (out);
    }
    catch (const std::bad_alloc&)
    {
        memoryShort = true;
    }
    catch (...)
    {
        made = false;
    }
    auto closed = out.close (sync);
    if (closed.failed())
        closed = failure (target, "write", out.getErrorNumber());
    else if (memoryShort)
        closed = failure (target, "make the content of", ENOMEM);
    else if (! made)
        closed = juce::Result::fail ("the content of \"" + target.getFullPathName() + "\" could not be made");
    if (closed.failed())
        removeTemporary (temporary);
    return closed;
}
} // namespace

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& newFile, std::size_t size)
    : file (newFile), buffer (juce::jmax<std::size_t> (size, 16)), bufferSize (juce::jmax<std::size_t> (size, 16))
{
    // JUCE's block is null where the allocation failed: no file is made that could not be written.
    if (buffer == nullptr)
    {
        fail ("write", ENOMEM);
        return;
    }
    fd = ::open (rawPath (file), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        fail ("create", errno);
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    if (fd >= 0)
        ::close (fd);
}

void CheckedFileOutputStream::fail (const juce::String& what, int error)
{
    if (status.wasOk())
    {
        status = failure (file, what, error);
        errorNumber = error;
    }
}

bool CheckedFileOutputStream::writeOut (const char* data, std::size_t numBytes)
{
    if (fd < 0 || status.failed())
        return false;
    while (numBytes > 0)
    {
        const auto n = ::write (fd, data, numBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write that takes nothing without an error is a full disk all the same.
            fail ("write", n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        numBytes -= (std::size_t) n;
    }
    return true;
}

void CheckedFileOutputStream::flush()
{
    const auto n = buffered;
    buffered = 0;
    writeOut (buffer.get(), n);
}

bool CheckedFileOutputStream::write (const void* data, std::size_t numBytes)
{
    if (fd < 0 || status.failed())
        return false;
    if (buffered + numBytes <= bufferSize)
    {
        std::memcpy (buffer.get() + buffered, data, numBytes);
        buffered += numBytes;
    }
    else
    {
        flush();
        if (numBytes < bufferSize)
        {
            std::memcpy (buffer.get(), data, numBytes);
            buffered = numBytes;
        }
        else if (! writeOut (static_cast<const char*> (data), numBytes))
            return false;
    }
    position += (juce::int64) numBytes;
    return status.wasOk();
}

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return status.wasOk();
    flush();
    if (fd < 0 || status.failed())
        return false;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
    {
        fail ("seek in", errno);
        return false;
    }
    position = newPosition;
    return true;
}

juce::Result CheckedFileOutputStream::close (bool sync)
{
    if (fd < 0)
        return status.failed() ? status : failure (file, "write (already closed)");
    flush();
    if (sync && status.wasOk() && ::fsync (fd) != 0)
        fail ("sync", errno);
    // close() is where some file systems (NFS, quotas) report a write that did not land.
    if (::close (fd) != 0)
        fail ("close", errno);
    fd = -1;
    return status;
}

juce::File temporarySiblingOf (const juce::File& target)
{
    // Unique per process (its id) and per writer in it (a counter), so concurrent writers never
    // share one; juce::Random's shared generator is not safe for that across threads. The target's
    // name is cut short so the whole name stays within the file system's limit.
    static std::atomic<std::uint32_t> count { 0 };
    return target.getSiblingFile ("." + target.getFileName().substring (0, 48) + ".tmp"
                                  + juce::String ((int) ::getpid()) + "-"
                                  + juce::String::toHexString ((int) count.fetch_add (1)));
}

juce::Result writeFileChecked (const juce::File& target, const StreamWriter& writer)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name was given");
    bool exists = false;
    mode_t mode = 0;
    if (auto r = checkReplaceable (target, exists, mode); r.failed())
        return r;
    if (! target.getParentDirectory().isDirectory())
        return failure (target, "write", ENOENT);

    const auto temporary = temporarySiblingOf (target);
    if (auto r = writeTemporary (temporary, target, writer, true); r.failed())
        return r;
    if (exists)
        ::chmod (rawPath (temporary), mode);
    // rename() replaces the old file in one step; juce::File::moveFileTo deletes it first.
    if (std::rename (rawPath (temporary), rawPath (target)) != 0)
    {
        const int error = errno;
        removeTemporary (temporary);
        return failure (target, "replace", error);
    }
    syncFolder (target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result writeFileChecked (const juce::File& target, const void* data, std::size_t size)
{
    return writeFileChecked (target, [data, size] (CheckedFileOutputStream& out) { return out.write (data, size); });
}

juce::Result syncFileSystemOf (const juce::File& path)
{
    const int fd = ::open (rawPath (path), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure (path, "sync", errno);
#if defined(__linux__)
    const int synced = ::syncfs (fd);
    const int error = errno;
#else
    ::sync();
    const int synced = ::fsync (fd);
    const int error = errno;
#endif
    ::close (fd);
    return synced == 0 ? juce::Result::ok() : failure (path, "sync", error);
}

bool createFoldersBelow (const juce::File& root, const juce::File& folder, std::vector<std::string>* made)
{
    struct stat st {};
    if (::lstat (rawPath (root), &st) != 0 || ! S_ISDIR (st.st_mode))
        return false;
    if (folder == root)
        return true;
    if (! folder.isAChildOf (root))
        return false;
    auto path = root.getFullPathName();
    for (const auto& part : tokensWithRoom (folder.getRelativePathFrom (root), "/", ""))
    {
        path << "/" << part;
        if (::lstat (path.toRawUTF8(), &st) != 0)
        {
            if (errno != ENOENT)
                return false;
            if (::mkdir (path.toRawUTF8(), 0777) == 0)
            {
                if (made != nullptr)
                    made->push_back (path.toStdString());
            }
            else if (errno != EEXIST)
                return false;
            if (::lstat (path.toRawUTF8(), &st) != 0)
                return false;
        }
        if (! S_ISDIR (st.st_mode)) // lstat: a link to a folder is refused too
            return false;
    }
    return true;
}

FileBatch::FileBatch (juce::File rootFolder) : root (std::move (rootFolder)) {}

FileBatch::~FileBatch()
{
    for (const auto& s : staged)
        removeTemporary (s.temporary);
    // A batch that did not go through leaves no empty folders behind; rmdir takes only empty ones,
    // so folders that received a file before a failed commit stay with it.
    if (! committed)
        for (auto f = madeFolders.rbegin(); f != madeFolders.rend(); ++f)
            ::rmdir (f->c_str());
}

juce::Result FileBatch::add (const juce::File& target, const StreamWriter& writer)
{
    bool onTheWay = false;
    try
    {
        onTheWay = target.isAChildOf (root) && createFoldersBelow (root, target.getParentDirectory(), &madeFolders);
    }
    catch (const std::bad_alloc&) // the path's parts found no room
    {
        return failure (target, "write", ENOMEM);
    }
    if (! onTheWay)
        return juce::Result::fail ("cannot write \"" + target.getFullPathName()
                                   + "\": a folder on its way is a link, not a folder, or cannot be created");
    bool exists = false;
    mode_t mode = 0;
    if (auto r = checkReplaceable (target, exists, mode); r.failed())
        return r;
    const auto temporary = temporarySiblingOf (target);
    if (auto r = writeTemporary (temporary, target, writer, false); r.failed())
        return r;
    staged.push_back ({ temporary, target });
    return juce::Result::ok();
}

juce::Result FileBatch::commit()
{
    // One sync for every file of the batch before any of them replaces an old one.
    if (auto r = syncFileSystemOf (root); r.failed())
        return r;
    for (std::size_t i = 0; i < staged.size(); ++i)
    {
        const auto& s = staged[i];
        bool exists = false;
        mode_t mode = 0;
        auto r = checkReplaceable (s.target, exists, mode);
        if (r.wasOk())
        {
            if (exists)
                ::chmod (rawPath (s.temporary), mode);
            if (std::rename (rawPath (s.temporary), rawPath (s.target)) != 0)
                r = failure (s.target, "replace", errno);
        }
        if (r.failed())
        {
            // The destructor removes what is still staged.
            staged.erase (staged.begin(), staged.begin() + (std::ptrdiff_t) i);
            return r;
        }
    }
    staged.clear();
    committed = true;
    return syncFileSystemOf (root);
}
} // namespace vantrel
