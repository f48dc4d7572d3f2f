// The process-wide configuration store: one XML tree per configuration file (sections are child
// elements of the root "Vantrel", keys are their attributes), shared by every user in the process
// and re-read from disk when the file's modification time or size changed.
//
// Every operation may touch the file system: call them from the message thread or another
// non-audio thread only, never from the audio thread.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel
{
// Outcome of a write. Only `stored` changed the file (and the change counter).
enum class ConfigWriteResult
{
    stored,        // written to disk and into the shared tree
    unchanged,     // the file already held this value; nothing written
    notLoaded,     // no usable tree: the folder cannot be made or the file does not parse
    invalidName,   // section or key is not a valid XML name
    writeFailed    // the file could not be replaced; the tree and the file keep their old contents
};

class ConfigurationStore
{
public:
    static constexpr const char* kSnapSection = "snap";

    // fileName lies in the maker's folder, e.g. "ZEL Tirnel XE.conf". Every store made with the
    // same name shares one tree.
    explicit ConfigurationStore (const juce::String& fileName);

    const juce::String& getFileName() const noexcept { return fileName; }
    juce::String getConfigPath() const; // as set by the last load

    // Reads a key of a section (section compared ignoring case, keys exactly), falling back to
    // alternativeKey when key is absent. The file is read only when no tree exists yet; value is
    // left alone when the result is false.
    bool getConfigValue (const juce::String& section, const juce::String& key,
                         const juce::String& alternativeKey, juce::String& value);

    // Re-reads the file first (so that others' changes survive), then sets the key and writes the
    // whole tree back. A file that does not parse is never overwritten. The writers put the reason
    // of a notLoaded or writeFailed result into whyNot, when given, for the user.
    ConfigWriteResult setConfigValue (const juce::String& section, const juce::String& key, const juce::String& value,
                                      juce::String* whyNot = nullptr);

    // Brings the shared tree up to date with the file when its stamp changed; true when a tree exists
    // afterwards.
    bool reloadConfigFile();

    // The text stored for a parameter id in section "snap", or fallback. Loads the file only when no
    // tree exists (no re-read).
    juce::String readSnapText (const juce::String& id, const juce::String& fallback);

    struct SnapEntry
    {
        juce::String id, alternativeId, text;
    };
    // Adds the entries whose id and alternative id are both absent from section "snap"; existing
    // entries are never overwritten. One write for all of them.
    ConfigWriteResult addMissingSnapEntries (const std::vector<SnapEntry>& entries, juce::String* whyNot = nullptr);

    // For writers that change the file without the shared tree (the preset writer): under the file
    // lock, parses the file (or starts a fresh root when there is none), lets edit change the root
    // (edit returns whether it did) and writes it back safely. A file that does not parse is left
    // alone (notLoaded). The shared tree picks the change up by its stamp before its next write.
    ConfigWriteResult editConfigFile (const std::function<bool (juce::XmlElement& root)>& edit,
                                      juce::String* whyNot = nullptr);

    // Increased after every successful load and every stored write; the editor polls it.
    int getChangeCounter() const noexcept;

    // A copy of the current tree (none when no tree exists); for diagnostics and tests.
    std::unique_ptr<juce::XmlElement> copyTree();

    // Drops every shared tree (the last processor of the process does this); the next use loads anew.
    static void releaseSharedTrees();

    // configAccessLock guards the trees; configFileLock is held while a file is read or replaced.
    // Order: access lock before file lock. Both recursive with priority inheritance.
    static juce::CriticalSection& accessLock();
    static juce::CriticalSection& fileLock();

    struct SharedFile;

private:
    ConfigWriteResult commit (std::unique_ptr<juce::XmlElement> changedTree, juce::String* whyNot);
    // Why no tree exists (after a reload that left none).
    juce::String whyNotLoaded() const;

    juce::String fileName;
    std::shared_ptr<SharedFile> shared;
};

// Tree operations behind the store. The section is looked up among the children of root ignoring
// case; attributes are compared exactly.
bool findSectionAttribute (const juce::XmlElement* root, const juce::String& section, const juce::String& key,
                           const juce::String& alternativeKey, juce::String& value);
// Sets the attribute (appending the section after the root's last child when missing). False,
// with root untouched, when section or key is not a valid XML name.
bool setSectionAttribute (juce::XmlElement& root, const juce::String& section, const juce::String& key,
                          const juce::String& value);
} // namespace vantrel
