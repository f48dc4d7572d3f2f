#include "gui/overlays/LocalData.h"

#include "framework/processor/Platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
const juce::String kGlobalConf ("global.conf");

LocalDataResult result (bool ok, const juce::String& title, const juce::String& text)
{
    return { ok, title, text };
}

bool isRegularFile (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

// The names in a folder as the file system holds them, "." and ".." left out. JUCE's own
// iterator is not used: it skips every name made only of dots ("...", "...."), which a package
// may hold, so such files were neither copied nor deleted.
bool readFolder (const std::string& path, std::vector<std::string>& names)
{
    DIR* dir = ::opendir (path.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* e = ::readdir (dir))
        if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
            names.emplace_back (e->d_name);
    ::closedir (dir);
    return true;
}

// A path below folder. getChildFile would read a leading "~" as the home folder.
juce::File childOf (const juce::File& folder, const juce::String& relativePath)
{
    return juce::File (folder.getFullPathName() + "/" + relativePath);
}

// Every regular file below folder (links and special files are neither followed nor copied).
// False when a folder cannot be read or holds a name that does not survive the round trip
// through a juce::String, so a copy or package is never silently incomplete.
bool listRegularFiles (const juce::File& folder, juce::Array<juce::File>& files)
{
    const auto path = folder.getFullPathName().toStdString();
    std::vector<std::string> names;
    if (! readFolder (path, names))
        return false;
    for (const auto& name : names)
    {
        const auto childPath = path + "/" + name;
        if (! juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size()))
            return false;
        const auto child = childOf (folder, juce::String::fromUTF8 (name.c_str(), (int) name.size()));
        if (child.getFullPathName().toStdString() != childPath)
            return false;
        struct stat st {};
        if (::lstat (childPath.c_str(), &st) != 0)
            return false;
        if (S_ISDIR (st.st_mode))
        {
            if (! listRegularFiles (child, files))
                return false;
        }
        else if (S_ISREG (st.st_mode))
            files.add (child);
    }
    return true;
}

bool removePath (const std::string& path)
{
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (! S_ISDIR (st.st_mode))
        return ::unlink (path.c_str()) == 0 || errno == ENOENT;
    // A folder its owner may not read, write or search keeps its contents: open it up first.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod (path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::vector<std::string> names;
    readFolder (path, names);
    for (const auto& name : names)
        removePath (path + "/" + name);
    return ::rmdir (path.c_str()) == 0 || errno == ENOENT;
}

// Copies the regular files of from into to (overwriting files of the same path); false at the
// first failure, also when the copier throws.
bool copyTree (const juce::File& from, const juce::File& to, const FileCopier& copier)
{
    try
    {
        if (! to.isDirectory() && ! to.createDirectory())
            return false;
        juce::Array<juce::File> files;
        if (! listRegularFiles (from, files))
            return false;
        for (const auto& f : files)
        {
            const auto target = childOf (to, f.getRelativePathFrom (from));
            if (! target.isAChildOf (to) || ! target.getParentDirectory().createDirectory())
                return false;
            if (! copier (f, target))
                return false;
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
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
        const auto target = childOf (folder, e->filename);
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

namespace
{
const juce::String kScratchLeft (" The temporary folder \"%s\" could not be deleted.");

// Removes the scratch folder whenever the import leaves, also by an exception.
struct ScratchFolder
{
    explicit ScratchFolder (const juce::File& f) : folder (f) {}
    ~ScratchFolder()
    {
        if (! removed)
            removeFolder (folder);
    }
    LocalDataResult finish (LocalDataResult r)
    {
        removed = true;
        if (! removeFolder (folder))
            r.text << kScratchLeft.replace ("%s", folder.getFullPathName());
        return r;
    }
    const juce::File& folder;
    bool removed = false;
};

LocalDataResult importSteps (const juce::File& archive, const LocalDataFolders& folders, const PackageLimits& limits,
                             const FileCopier& copier)
{
    const auto& T = folders.temp;
    const auto& D = folders.data;
    auto extracted = extract (archive, T, limits);
    if (! extracted.ok)
        return extracted;
    if (! isRegularFile (T.getChildFile (kGlobalConf)))
        return result (false, "Invalid local data package",
                       "The file doesn't appear to be a valid local data package. Only packages created via "
                       "the export function can be imported.");

    if (D.exists() && ! copyTree (D, folders.backup, copier))
        return result (false, "Local data import failed",
                       "The current local data could not be backed up to \"" + folders.backup.getFileName()
                           + "\". Nothing was changed.");

    // The current folder is moved aside, not deleted, until the new contents are in place.
    juce::File previous;
    if (D.exists())
    {
        previous = D.getSiblingFile (D.getFileName() + ".previous").getNonexistentSibling (false);
        if (! D.moveFileTo (previous))
            return result (false, "Local data import failed",
                           "The current local data could not be replaced. Nothing was changed.");
    }
    if (! copyTree (T, D, copier))
    {
        const bool restored = removeFolder (D) && (previous == juce::File() || previous.moveFileTo (D));
        if (restored)
            return result (false, "Local data import failed",
                           "The package could not be copied completely. Your previous local data was restored.");
        return result (false, "Local data import failed",
                       "The package could not be copied completely, and your previous local data could not be put "
                       "back. It is kept in \""
                           + previous.getFullPathName() + "\" and in \"" + folders.backup.getFullPathName() + "\".");
    }
    auto done = result (true, "Local data import complete",
                        "The local data package has been imported. Your previous local data remains in \""
                            + folders.backup.getFileName() + "\".");
    if (previous != juce::File() && ! removeFolder (previous))
        done.text << " The replaced folder \"" + previous.getFullPathName() + "\" could not be deleted.";
    return done;
}
} // namespace

bool removeFolder (const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && removePath (folder.getFullPathName().toStdString());
}

LocalDataResult importLocalDataPackage (const juce::File& archive, const LocalDataFolders& folders,
                                        const PackageLimits& limits, const FileCopier& copier)
{
    const auto& T = folders.temp;
    // Whatever an earlier run left there must not become part of this import.
    if (! removeFolder (T) || ! T.createDirectory())
        return result (false, "Opening file failed",
                       "The temporary folder \"" + T.getFullPathName() + "\" could not be emptied or created.");
    ScratchFolder scratch (T);
    try
    {
        return scratch.finish (importSteps (archive, folders, limits, copier));
    }
    catch (...)
    {
        // The steps that change the data folder catch their own failures and put it back.
        return scratch.finish (result (false, "Local data import failed",
                                       "The import stopped unexpectedly. Your local data was not changed."));
    }
}

LocalDataResult exportLocalDataPackage (const juce::File& target, const LocalDataFolders& folders)
{
    if (! hasLocalData (folders))
        return result (false, "Can't find local data", "Error: Invalid local data structure.");

    auto outcome = [&folders] (LocalDataResult r) {
        if (! removeFolder (folders.temp))
            r.text << kScratchLeft.replace ("%s", folders.temp.getFullPathName());
        return r;
    };
    juce::Array<juce::File> files;
    if (! listRegularFiles (folders.data, files))
        return outcome (result (false, "Local data export failed",
                                "Some of the local data could not be read, so no package was written."));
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
    if (! written)
        return outcome (result (false, "Local data export failed",
                                "The local data package could not be written to \"" + target.getFullPathName()
                                    + "\"."));
    return outcome (result (true, "Local data export complete", "The local data package has been exported."));
}

LocalDataResult deleteLocalData (const LocalDataFolders& folders)
{
    if (! removeFolder (folders.data))
        return result (false, "Local data deletion failed", "Some of the local data could not be deleted.");
    return result (true, "Local data deleted", "Local data has been deleted.");
}
} // namespace vantrel
