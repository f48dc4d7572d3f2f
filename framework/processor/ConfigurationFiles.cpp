// Configuration file location, text format and checked writing.
#include "framework/processor/ConfigurationFiles.h"

#include "framework/processor/CheckedFileWrite.h"
#include "framework/processor/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

namespace vantrel
{
// Finds, reads, writes and stamps the XML settings files. A read goes through the guarded reader,
// then a check of the root tag, and its outcome feeds a process-wide record of unreadable files,
// from which the user's messages are taken one at a time. A write first follows links to the real
// file and checks what stands there, then hands the XML text to the checked writer.
// ConfigurationStore builds on both and compares file stamps to decide when its tree must be
// loaded again.
juce::String getSettingsFile (const juce::String& name)
{
    const auto folder = platform::makerFolder().getFullPathName();
    return name.isEmpty() ? folder : folder + "/" + name;
}

namespace
{
// One lock guards both containers, because a report tests the set and queues its message as a
// single step.
struct Notices
{
    std::mutex lock;
    std::set<juce::String> reported; // paths told about and not read successfully since
    std::deque<juce::String> pending;
};

Notices& notices()
{
    // Built on first use; the language makes this initialisation thread-safe, so no caller has to
    // set it up.
    static Notices n;
    return n;
}

void forgetReport (const juce::File& file)
{
    auto& n = notices();
    const std::lock_guard<std::mutex> guard (n.lock);
    n.reported.erase (file.getFullPathName());
}
} // namespace

XmlReadResult readConfigurationFile (const juce::File& file)
{
    auto result = readGuardedXmlFile (file);
    if (result.ok() && ! result.root->getTagName().equalsIgnoreCase (kConfigurationRootTag))
    {
        result.status = XmlReadResult::Status::refused;
        result.error = "\"" + file.getFullPathName() + "\": the root element is <" + result.root->getTagName()
                       + ">, not <" + kConfigurationRootTag + ">";
        // Dropped only after the error text has used its tag name. ConfigurationStore takes a
        // non-null root as a loaded tree, so one left here could later be written over a file that
        // is not ours.
        result.root.reset();
    }

    // A missing file changes nothing in the record: it queues no message, and an earlier report of
    // the same path stays in force.
    if (result.ok())
        forgetReport (file);
    else if (! result.isMissing())
        reportUnreadableConfigurationFile (file, result.error);
    return result;
}

void reportUnreadableConfigurationFile (const juce::File& file, const juce::String& reason)
{
    auto& n = notices();
    const std::lock_guard<std::mutex> guard (n.lock);
    // insert() gives false when the path is already in the set, so a second failure of the same
    // file ends here even if its reason differs.
    if (! n.reported.insert (file.getFullPathName()).second)
        return;
    n.pending.push_back ("The settings file \"" + file.getFileName() + "\" could not be read and was left as it is ("
                         + reason + "). Settings kept in it are not saved until it is repaired or removed.");
}

juce::String takeConfigurationFileNotice()
{
    auto& n = notices();
    const std::lock_guard<std::mutex> guard (n.lock);
    if (n.pending.empty())
        return {};
    auto message = n.pending.front();
    n.pending.pop_front();
    return message;
}

juce::XmlElement::TextFormat configurationTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = true;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}

namespace
{
// Where a write to path lands: a symbolic link is followed to its target (relative targets from the
// link's folder), so that a link the user made stays a link. Gives up on loops.
juce::File resolveLinks (juce::File path)
{
    constexpr int kMaxLinks = 40;
    for (int i = 0; i < kMaxLinks && path.isSymbolicLink(); ++i)
    {
        char buffer[4096];
        const auto n = ::readlink (path.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
        // readlink() adds no terminator, which is why one byte of the buffer was held back. An
        // error or empty link gives an empty File, which the caller reports as a link that leads
        // nowhere.
        if (n <= 0)
            return {};
        buffer[n] = 0;
        juce::String linked;
        if (! stringFromUtf8 (buffer, (std::size_t) n, linked))
            return {};
        // getChildFile() returns an absolute path as it is, so both kinds of link resolve here.
        path = path.getParentDirectory().getChildFile (linked);
    }
    return path.isSymbolicLink() ? juce::File() : path;
}
} // namespace

juce::Result writeConfigurationFile (const juce::XmlElement& xml, const juce::File& requestedTarget)
{
    const auto target = resolveLinks (requestedTarget);
    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; };
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail (requestedTarget.getFullPathName().isEmpty()
                                       ? juce::String ("no file name was given")
                                       : quoted (requestedTarget) + " is a link that leads nowhere");
    if (target.isDirectory())
        return juce::Result::fail (quoted (target) + " is a folder, not a regular file; it was left as it is");
    if (! target.getParentDirectory().isDirectory())
        return juce::Result::fail ("the folder " + quoted (target.getParentDirectory()) + " does not exist");

    // A file the user made read-only stays as it is. The rename below would replace it regardless
    // (and root may write anything), so ask its permission bits rather than access().
    struct stat existing;
    const bool exists = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0;
    if (exists && ! S_ISREG (existing.st_mode)) // only a regular file is ever replaced
        return juce::Result::fail (quoted (target) + " is not a regular file; it was left as it is");
    // Any one write bit is enough to go on: mode 0444 has none and is refused, while 0644 keeps
    // 0200 and passes.
    if (exists && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return juce::Result::fail (quoted (target) + " is read-only; it was left as it is");

    return writeFileChecked (target, [&xml] (juce::OutputStream& out) {
        xml.writeTo (out, configurationTextFormat());
        return true; // the stream itself keeps any write failure
    });
}

FileStamp fileStampOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;
    // stat() follows links, so the stamp is that of the file a link points to, the same one a
    // write would replace.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return {};

#if JUCE_MAC || JUCE_IOS
    const auto& time = info.st_mtimespec;
#else
    const auto& time = info.st_mtim;
#endif
    // Widened before multiplying so that the product cannot overflow a 32-bit time. For example,
    // 1700000000 s and 123456789 ns give 1700000000123, the rest of the nanoseconds being cut off.
    return { (std::int64_t) time.tv_sec * 1000 + (std::int64_t) time.tv_nsec / 1000000, (std::int64_t) info.st_size };
}
} // namespace vantrel
