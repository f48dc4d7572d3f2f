#include "gui/overlays/LocalData.h"

#include "framework/processor/Platform.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace vantrel
{
namespace
{
const juce::String kGlobalConf ("global.conf");

LocalDataResult result (bool ok, const juce::String& title, const juce::String& text)
{
    return { ok, title, text };
}

bool isLink (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
}

bool isRegularFile (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

// Every regular file below folder (links are neither followed nor copied), with its relative path.
bool listRegularFiles (const juce::File& folder, juce::Array<juce::File>& files)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto f = entry.getFile();
        if (isLink (f))
            continue;
        if (f.isDirectory())
        {
            if (! listRegularFiles (f, files))
                return false;
        }
        else if (isRegularFile (f))
            files.add (f);
    }
    return true;
}

// Copies the regular files of from into to (overwriting files of the same path); false at the
// first failure.
bool copyTree (const juce::File& from, const juce::File& to, const FileCopier& copier)
{
    if (! to.isDirectory() && ! to.createDirectory())
        return false;
    juce::Array<juce::File> files;
    listRegularFiles (from, files);
    for (const auto& f : files)
    {
        const auto target = to.getChildFile (f.getRelativePathFrom (from));
        if (! target.getParentDirectory().createDirectory())
            return false;
        if (! copier (f, target))
            return false;
    }
    return true;
}

int unixFileType (const juce::ZipFile::ZipEntry& e)
{
    return (int) ((e.externalFileAttributes >> 16) & 0170000u);
}

// Extracts every entry of archive into the (empty) folder; the message on failure.
LocalDataResult extract (const juce::File& archive, const juce::File& folder, const PackageLimits& limits)
{
    const auto unzipFailed = result (false, "Opening file failed", "Failed to unzip the provided file.");
    juce::ZipFile zip (archive);
    const int count = zip.getNumEntries();
    if (count > limits.maxEntries)
        return result (false, "Opening file failed",
                       "The package holds too many files (more than " + juce::String (limits.maxEntries) + ").");

    juce::int64 declared = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* e = zip.getEntry (i);
        if (e == nullptr)
            return unzipFailed;
        const int type = unixFileType (*e);
        const bool folderEntry = e->filename.endsWithChar ('/');
        const bool plainType = type == 0 || type == 0100000 || (folderEntry && type == 0040000);
        if (e->isSymbolicLink || ! plainType || ! isSafePackageEntryName (e->filename))
            return result (false, "Opening file failed", "The package holds an entry that cannot be imported safely.");
        declared += juce::jmax ((juce::int64) 0, e->uncompressedSize);
        if (declared > limits.maxTotalBytes)
            return result (false, "Opening file failed", "The package is too large to be imported.");
    }

    juce::int64 written = 0;
    juce::HeapBlock<char> buffer (16384);
    for (int i = 0; i < count; ++i)
    {
        const auto* e = zip.getEntry (i);
        const auto target = folder.getChildFile (e->filename);
        if (! target.isAChildOf (folder))
            return unzipFailed;
        if (e->filename.endsWithChar ('/'))
        {
            if (! target.createDirectory())
                return unzipFailed;
            continue;
        }
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr || ! target.getParentDirectory().createDirectory())
            return unzipFailed;
        target.deleteFile();
        juce::FileOutputStream out (target);
        if (! out.openedOk())
            return unzipFailed;
        // The declared sizes may lie: the bytes actually written count against the cap.
        for (;;)
        {
            const int n = in->read (buffer.get(), 16384);
            if (n < 0)
                return unzipFailed;
            if (n == 0)
                break;
            written += n;
            if (written > limits.maxTotalBytes)
                return result (false, "Opening file failed", "The package is too large to be imported.");
            if (! out.write (buffer.get(), (size_t) n))
                return unzipFailed;
        }
        out.flush();
        if (out.getStatus().failed())
            return unzipFailed;
    }
    return result (true, {}, {});
}
} // namespace

LocalDataFolders LocalDataFolders::standard()
{
    const auto data = platform::makerFolder();
    return { data, data.getSiblingFile (data.getFileName() + ".temp"), data.getSiblingFile (data.getFileName() + ".old") };
}

bool isSafePackageEntryName (const juce::String& name)
{
    // Archive names arrive as raw bytes: anything that is not well-formed UTF-8 is refused before
    // any string operation looks at it.
    const char* raw = name.toRawUTF8();
    if (name.isEmpty() || ! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
        return false;
    if (raw[0] == '/' || raw[0] == '\\')
        return false;
    std::string component;
    bool any = false;
    auto componentOk = [&component] { return ! component.empty() && component != "." && component != ".."; };
    for (const char* p = raw; *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if (c < 0x20 || c == 0x7f || c == ':' || c == '\\')
            return false;
        if (c == '/')
        {
            if (! componentOk())
                return false;
            component.clear();
            any = true;
            continue;
        }
        component += (char) c;
    }
    // A trailing "/" names a folder; otherwise the last component must be a plain name too.
    return component.empty() ? any : componentOk();
}

bool copyRegularFile (const juce::File& source, const juce::File& target)
{
    return isRegularFile (source) && source.copyFileTo (target);
}

bool hasLocalData (const LocalDataFolders& folders)
{
    return isRegularFile (folders.data.getChildFile (kGlobalConf));
}

LocalDataResult importLocalDataPackage (const juce::File& archive, const LocalDataFolders& folders,
                                        const PackageLimits& limits, const FileCopier& copier)
{
    const auto& T = folders.temp;
    const auto& D = folders.data;
    // Whatever an earlier run left there must not become part of this import.
    T.deleteRecursively (false);
    if (! T.createDirectory())
        return result (false, "Opening file failed", "The temporary folder could not be created.");

    auto finish = [&T] (LocalDataResult r) {
        T.deleteRecursively (false);
        return r;
    };

    auto extracted = extract (archive, T, limits);
    if (! extracted.ok)
        return finish (extracted);
    if (! isRegularFile (T.getChildFile (kGlobalConf)))
        return finish (result (false, "Invalid local data package",
                               "The file doesn't appear to be a valid local data package. Only packages created via "
                               "the export function can be imported."));

    if (D.exists() && ! copyTree (D, folders.backup, copier))
        return finish (result (false, "Local data import failed",
                               "The current local data could not be backed up to \"" + folders.backup.getFileName()
                                   + "\". Nothing was changed."));

    // The current folder is moved aside, not deleted, until the new contents are in place.
    juce::File previous;
    if (D.exists())
    {
        previous = D.getSiblingFile (D.getFileName() + ".previous").getNonexistentSibling (false);
        if (! D.moveFileTo (previous))
            return finish (result (false, "Local data import failed",
                                   "The current local data could not be replaced. Nothing was changed."));
    }
    if (! copyTree (T, D, copier))
    {
        D.deleteRecursively (false);
        const bool restored = previous == juce::File() || previous.moveFileTo (D);
        return finish (result (false, "Local data import failed",
                               restored ? juce::String ("The package could not be copied completely. Your previous local "
                                                        "data was restored.")
                                        : "The package could not be copied completely, and your previous local data "
                                          "could not be put back. It is kept in \""
                                              + previous.getFullPathName() + "\" and in \""
                                              + folders.backup.getFullPathName() + "\"."));
    }
    if (previous != juce::File())
        previous.deleteRecursively (false);
    return finish (result (true, "Local data import complete",
                           "The local data package has been imported. Your previous local data remains in \""
                               + folders.backup.getFileName() + "\"."));
}

LocalDataResult exportLocalDataPackage (const juce::File& target, const LocalDataFolders& folders)
{
    if (! hasLocalData (folders))
        return result (false, "Can't find local data", "Error: Invalid local data structure.");

    juce::Array<juce::File> files;
    listRegularFiles (folders.data, files);
    juce::ZipFile::Builder builder;
    for (const auto& f : files)
        builder.addFile (f, 0, f.getRelativePathFrom (folders.data));

    const auto scratch = target.getSiblingFile (target.getFileName() + ".partial").getNonexistentSibling (false);
    bool written = false;
    {
        juce::FileOutputStream out (scratch, 16384);
        if (out.openedOk())
        {
            written = builder.writeToStream (out, nullptr);
            out.flush();
            written = written && ! out.getStatus().failed();
        }
    }
    // The earlier archive is replaced only by a complete one.
    written = written && scratch.moveFileTo (target);
    scratch.deleteFile();
    folders.temp.deleteRecursively (false);
    if (! written)
        return result (false, "Local data export failed",
                       "The local data package could not be written to \"" + target.getFullPathName() + "\".");
    return result (true, "Local data export complete", "The local data package has been exported.");
}

LocalDataResult deleteLocalData (const LocalDataFolders& folders)
{
    if (folders.data.exists() && ! folders.data.deleteRecursively (false))
        return result (false, "Local data deletion failed", "Some of the local data could not be deleted.");
    return result (true, "Local data deleted", "Local data has been deleted.");
}
} // namespace vantrel
