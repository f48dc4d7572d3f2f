#include "gui/overlays/LocalData.h"

#include "framework/processor/CheckedFileWrite.h"
#include "framework/processor/Platform.h"
#include "gui/overlays/PackageArchive.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace vantrel
{
namespace
{
// Literals, not Strings: a namespace-scope String is made as the module loads, where a refused
// allocation ends the host (an exception out of a static initialiser).
constexpr const char* kGlobalConf = "global.conf";

LocalDataResult result (bool ok, const juce::String& title, const juce::String& text)
{
    return { ok, title, text };
}

bool isRegularFile (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

// Nothing at f, or a folder that is no link: what the import may write into, move or replace.
bool isFolderOrMissing (const juce::File& f)
{
    struct stat st {};
    if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR (st.st_mode);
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

// Copies the regular files of from into the folder to as one batch: nothing is renamed into place
// before every file is written whole and synced; a batch that fails removes the folders it made.
juce::Result copyAsBatch (const juce::File& from, const juce::File& to)
{
    juce::Array<juce::File> files;
    if (! listRegularFiles (from, files))
        return juce::Result::fail ("some of the local data could not be read");
    FileBatch batch (to);
    for (const auto& f : files)
    {
        const auto copied = batch.add (childOf (to, f.getRelativePathFrom (from)), [&f] (juce::OutputStream& out) {
            juce::FileInputStream in (f);
            const auto size = in.getTotalLength();
            return in.openedOk() && out.writeFromInputStream (in, -1) == size && in.isExhausted();
        });
        if (copied.failed())
            return copied;
    }
    return batch.commit();
}

// Copies the regular files of from into to (overwriting files of the same path, keeping others).
// A backup that fails leaves nothing of its own behind: no folder it made, no file.
juce::Result backUp (const juce::File& from, const juce::File& to)
{
    const bool existed = to.exists();
    if (! isFolderOrMissing (to) || (! existed && ::mkdir (to.getFullPathName().toRawUTF8(), 0777) != 0))
        return juce::Result::fail ("\"" + to.getFullPathName() + "\" is a link or not a folder, or cannot be created");
    auto copied = copyAsBatch (from, to);
    if (copied.failed() && ! existed)
        ::rmdir (to.getFullPathName().toRawUTF8()); // only when the batch left it empty
    return copied;
}

constexpr const char* kUnzipFailedTitle = "Opening file failed";
constexpr const char* kUnzipFailedText = "Failed to unzip the provided file.";

// Unpacks every entry of archive into the new, empty folder and checks each against its recorded
// size and CRC; the message on failure. Files are synced once for the whole package.
LocalDataResult extract (const juce::File& archive, const juce::File& folder, const PackageLimits& limits)
{
    const auto unzipFailed = result (false, kUnzipFailedTitle, kUnzipFailedText);
    PackageArchive zip (archive);
    switch (zip.open (limits.maxEntries))
    {
        case PackageArchive::Opened::ok: break;
        case PackageArchive::Opened::notAnArchive: return result (true, {}, {}); // an archive without entries
        case PackageArchive::Opened::tooManyEntries:
            return result (false, kUnzipFailedTitle,
                           "The package holds too many files (more than " + juce::String (limits.maxEntries) + ").");
        case PackageArchive::Opened::damaged: return unzipFailed;
    }

    juce::int64 declared = 0;
    for (const auto& e : zip.entries())
    {
        const int type = e.unixType();
        const bool plainType = type == 0 || type == 0100000 || (e.isFolder() && type == 0040000);
        if (! plainType || ! isSafePackageEntryName (e.name))
            return result (false, kUnzipFailedTitle, "The package holds an entry that cannot be imported safely.");
        declared += e.size;
        if (declared > limits.maxTotalBytes)
            return result (false, kUnzipFailedTitle, "The package is too large to be imported.");
    }

    for (const auto& e : zip.entries())
    {
        const auto target = childOf (folder, e.name);
        if (e.isFolder())
        {
            if (! createFoldersBelow (folder, target) || e.size != 0)
                return unzipFailed;
            continue;
        }
        if (! createFoldersBelow (folder, target.getParentDirectory()))
            return unzipFailed;
        // A new file each: a name that comes twice is a damaged package, not a file to overwrite.
        CheckedFileOutputStream out (target);
        if (! out.openedOk())
            return unzipFailed;
        const auto read = zip.read (e, [&out] (const void* data, std::size_t n) { return out.write (data, n); });
        const auto closed = out.close (false);
        if (read == PackageArchive::Read::damaged)
            return unzipFailed;
        if (read != PackageArchive::Read::ok || closed.failed())
            return result (false, "Local data import failed",
                          "The package could not be unpacked (" + closed.getErrorMessage()
                              + "). Nothing was changed.");
    }
    if (const auto synced = syncFileSystemOf (folder); synced.failed())
        return result (false, "Local data import failed",
                       "The package could not be unpacked (" + synced.getErrorMessage() + "). Nothing was changed.");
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

bool hasLocalData (const LocalDataFolders& folders)
{
    return isRegularFile (folders.data.getChildFile (kGlobalConf));
}

namespace
{
constexpr const char* kScratchLeft = " The temporary folder \"%s\" could not be deleted.";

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
            r.text << juce::String (kScratchLeft).replace ("%s", folder.getFullPathName());
        return r;
    }
    const juce::File& folder;
    bool removed = false;
};

// How far an import has changed the data folder, for the catch that ends it: the paths are made
// before the renames, so that putting the folder back needs no memory.
struct ImportProgress
{
    std::string data, previous; // set once the data folder was moved aside
    bool newInPlace = false;
};

LocalDataResult importSteps (const juce::File& archive, const LocalDataFolders& folders, const PackageLimits& limits,
                             ImportProgress& progress)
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

    if (D.exists())
        if (const auto backedUp = backUp (D, folders.backup); backedUp.failed())
            return result (false, "Local data import failed",
                           "The current local data could not be backed up to \"" + folders.backup.getFileName()
                               + "\" (" + backedUp.getErrorMessage() + "). Nothing was changed.");

    // The unpacked folder takes the data folder's place by two renames in the same folder; the
    // current one is moved aside, not deleted, until the new one is in place.
    juce::File previous;
    if (D.exists())
    {
        previous = D.getSiblingFile (D.getFileName() + ".previous").getNonexistentSibling (false);
        std::string data = D.getFullPathName().toStdString(), aside = previous.getFullPathName().toStdString();
        if (std::rename (data.c_str(), aside.c_str()) != 0)
            return result (false, "Local data import failed",
                           "The current local data could not be replaced (" + juce::String (std::strerror (errno))
                               + "). Nothing was changed.");
        progress.data = std::move (data);
        progress.previous = std::move (aside);
    }
    if (std::rename (T.getFullPathName().toRawUTF8(), D.getFullPathName().toRawUTF8()) == 0)
        progress.newInPlace = true;
    else
    {
        const int error = errno;
        if (previous == juce::File() || std::rename (progress.previous.c_str(), progress.data.c_str()) == 0)
        {
            progress.previous.clear(); // back in place
            const juce::String why (std::strerror (error));
            return result (false, "Local data import failed",
                           "The package could not be put in place (" + why + "). Your previous local data was restored.");
        }
        const juce::String why (std::strerror (error));
        return result (false, "Local data import failed",
                       "The package could not be put in place (" + why + "), and your previous local data could not be put back. "
                       "It is kept in \""
                           + previous.getFullPathName() + "\" and in \"" + folders.backup.getFullPathName() + "\".");
    }
    syncFileSystemOf (D.getParentDirectory());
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
                                        const PackageLimits& limits)
{
    const auto& T = folders.temp;
    // A link planted in place of one of the folders would have the import write through it.
    for (const auto* f : { &folders.data, &folders.temp, &folders.backup })
        if (! isFolderOrMissing (*f))
            return result (false, "Local data import failed",
                           "\"" + f->getFullPathName() + "\" is a link or not a folder. Nothing was changed.");
    // Whatever an earlier run left there must not become part of this import.
    if (! removeFolder (T) || ::mkdir (T.getFullPathName().toRawUTF8(), 0777) != 0)
        return result (false, kUnzipFailedTitle,
                       "The temporary folder \"" + T.getFullPathName() + "\" could not be emptied or created.");
    ScratchFolder scratch (T);
    ImportProgress progress;
    // What holds where an exception ended the steps: a data folder moved aside is put back first.
    const auto whatHolds = [&progress, &folders]() -> juce::String {
        if (progress.newInPlace)
            return "The package was put in place; your previous local data remains in \"" + folders.backup.getFileName() + "\".";
        if (progress.previous.empty() || std::rename (progress.previous.c_str(), progress.data.c_str()) == 0)
            return "Your local data was not changed.";
        return "Your previous local data could not be put back: it is kept in \"" + juce::String (progress.previous)
               + "\" and in \"" + folders.backup.getFullPathName() + "\".";
    };
    try
    {
        return scratch.finish (importSteps (archive, folders, limits, progress));
    }
    catch (const std::bad_alloc&)
    {
        const auto holds = whatHolds();
        return scratch.finish (result (false, "Local data import failed",
                                       (progress.newInPlace ? "There was not enough memory to finish the import. "
                                                            : "There was not enough memory to import the package. ")
                                           + holds));
    }
    catch (...)
    {
        const auto holds = whatHolds();
        return scratch.finish (result (false, "Local data import failed", "The import stopped unexpectedly. " + holds));
    }
}

LocalDataResult exportLocalDataPackage (const juce::File& target, const LocalDataFolders& folders)
{
    if (! hasLocalData (folders))
        return result (false, "Can't find local data", "Error: Invalid local data structure.");

    auto outcome = [&folders] (LocalDataResult r) {
        if (! removeFolder (folders.temp))
            r.text << juce::String (kScratchLeft).replace ("%s", folders.temp.getFullPathName());
        return r;
    };
    juce::Array<juce::File> files;
    if (! listRegularFiles (folders.data, files))
        return outcome (result (false, "Local data export failed",
                                "Some of the local data could not be read, so no package was written."));
    juce::ZipFile::Builder builder;
    for (const auto& f : files)
        builder.addFile (f, 0, f.getRelativePathFrom (folders.data));

    // The earlier archive is replaced only by a complete one.
    const auto written = writeFileChecked (target, [&builder] (juce::OutputStream& out) {
        return builder.writeToStream (out, nullptr);
    });
    if (written.failed())
        return outcome (result (false, "Local data export failed",
                                "The local data package could not be written to \"" + target.getFullPathName()
                                    + "\" (" + written.getErrorMessage() + ")."));
    return outcome (result (true, "Local data export complete", "The local data package has been exported."));
}

LocalDataResult deleteLocalData (const LocalDataFolders& folders)
{
    if (! removeFolder (folders.data))
        return result (false, "Local data deletion failed", "Some of the local data could not be deleted.");
    return result (true, "Local data deleted", "Local data has been deleted.");
}
} // namespace vantrel
