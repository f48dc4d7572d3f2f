// Process-wide configuration trees with change detection and crash-safe writes.
#include "framework/processor/ConfigurationStore.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/Platform.h"

#include <map>

namespace vantrel
{
struct ConfigurationStore::SharedFile
{
    std::unique_ptr<juce::XmlElement> root; // the configRoot of this file
    FileStamp loadedStamp;                  // stamp of the file when the tree was last loaded
    juce::String path;                      // set at every load
    FileStamp refusedStamp;                 // stamp of the file when it last could not be read
    bool refused = false;
    juce::String refusedReason;             // why it could not be read
    std::atomic<int> changeCounter { 0 };
};

namespace
{
// Keyed by file name; entries live for the process, their trees come and go.
std::map<juce::String, std::shared_ptr<ConfigurationStore::SharedFile>>& sharedFiles()
{
    static std::map<juce::String, std::shared_ptr<ConfigurationStore::SharedFile>> files;
    return files;
}

juce::String folderMissingReason (const juce::File& folder)
{
    return "the folder \"" + folder.getFullPathName() + "\" cannot be created";
}

void tell (juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
}

juce::XmlElement* findSection (const juce::XmlElement* root, const juce::String& section)
{
    if (root == nullptr)
        return nullptr;
    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (section))
            return child;
    return nullptr;
}

// Brings shared.root up to date; caller holds the access lock.
void reload (ConfigurationStore::SharedFile& shared, const juce::String& fileName)
{
    // A folder standing where the file belongs is compared by its stamp like a file, so a store
    // that cannot write there does not reload (and count) at every attempt.
    if (shared.root != nullptr && shared.path.isNotEmpty())
    {
        const juce::File current (shared.path);
        if (current.exists() && fileStampOf (current) == shared.loadedStamp)
            return;
    }

    // A file that could not be read is read again only once it changed: every user asks.
    if (shared.root == nullptr && shared.refused && shared.path.isNotEmpty()
        && fileStampOf (juce::File (shared.path)) == shared.refusedStamp)
        return;

    const juce::ScopedLock fileLock (ConfigurationStore::fileLock());

    const auto folder = platform::makerFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    if (! folder.isDirectory())
    {
        shared.refusedReason = folderMissingReason (folder);
        return;
    }

    shared.path = getSettingsFile (fileName);
    const juce::File file (shared.path);
    bool counts = false;

    const auto stamp = fileStampOf (file);
    auto read = readConfigurationFile (file);
    shared.refused = ! read.ok() && ! read.isMissing();
    shared.refusedStamp = shared.refused ? stamp : FileStamp {};
    shared.refusedReason = shared.refused ? read.error : juce::String();
    if (read.isMissing())
    {
        shared.root = std::make_unique<juce::XmlElement> (kConfigurationRootTag);
        counts = true;
    }
    else
    {
        // A file that cannot be read leaves no tree, so nothing will be written over it.
        shared.root = std::move (read.root);
        counts = shared.root != nullptr;
    }

    if (counts)
    {
        shared.loadedStamp = fileStampOf (file);
        ++shared.changeCounter;
    }
}
} // namespace

ConfigurationStore::ConfigurationStore (const juce::String& name) : fileName (name)
{
    const juce::ScopedLock lock (accessLock());
    auto& slot = sharedFiles()[fileName];
    if (slot == nullptr)
        slot = std::make_shared<SharedFile>();
    shared = slot;
}

juce::CriticalSection& ConfigurationStore::accessLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& ConfigurationStore::fileLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::String ConfigurationStore::getConfigPath() const
{
    const juce::ScopedLock lock (accessLock());
    return shared->path;
}

int ConfigurationStore::getChangeCounter() const noexcept
{
    return shared->changeCounter.load();
}

bool ConfigurationStore::reloadConfigFile()
{
    const juce::ScopedLock lock (accessLock());
    reload (*shared, fileName);
    return shared->root != nullptr;
}

bool ConfigurationStore::getConfigValue (const juce::String& section, const juce::String& key,
                                         const juce::String& alternativeKey, juce::String& value)
{
    const juce::ScopedLock lock (accessLock());
    if (shared->root == nullptr)
        reload (*shared, fileName);
    return findSectionAttribute (shared->root.get(), section, key, alternativeKey, value);
}

juce::String ConfigurationStore::whyNotLoaded() const
{
    return shared->refusedReason.isNotEmpty() ? shared->refusedReason
                                              : juce::String ("the configuration file could not be read");
}

ConfigWriteResult ConfigurationStore::setConfigValue (const juce::String& section, const juce::String& key,
                                                      const juce::String& value, juce::String* whyNot)
{
    if (! juce::XmlElement::isValidXmlName (section) || ! juce::XmlElement::isValidXmlName (key))
        return ConfigWriteResult::invalidName;

    const juce::ScopedLock lock (accessLock());
    juce::String current;
    if (shared->root != nullptr && findSectionAttribute (shared->root.get(), section, key, {}, current)
        && current == value)
        return ConfigWriteResult::unchanged;

    // Held from the re-read to the rename, so a preset write cannot slip in between and be lost.
    const juce::ScopedLock fileLockHolder (fileLock());
    reload (*shared, fileName);
    if (shared->root == nullptr)
    {
        tell (whyNot, whyNotLoaded());
        return ConfigWriteResult::notLoaded;
    }

    if (findSectionAttribute (shared->root.get(), section, key, {}, current) && current == value)
        return ConfigWriteResult::unchanged;

    // The change goes into a copy that replaces the tree only once the file holds it too.
    auto changed = std::make_unique<juce::XmlElement> (*shared->root);
    setSectionAttribute (*changed, section, key, value);
    return commit (std::move (changed), whyNot);
}

juce::String ConfigurationStore::readSnapText (const juce::String& id, const juce::String& fallback)
{
    const juce::ScopedLock lock (accessLock());
    if (shared->root == nullptr)
        reload (*shared, fileName);
    if (auto* snap = findSection (shared->root.get(), kSnapSection))
        if (snap->hasAttribute (id))
            return snap->getStringAttribute (id);
    return fallback;
}

ConfigWriteResult ConfigurationStore::addMissingSnapEntries (const std::vector<SnapEntry>& entries, juce::String* whyNot)
{
    const juce::ScopedLock lock (accessLock());
    const juce::ScopedLock fileLockHolder (fileLock());
    reload (*shared, fileName);
    if (shared->root == nullptr)
    {
        tell (whyNot, whyNotLoaded());
        return ConfigWriteResult::notLoaded;
    }

    auto changed = std::make_unique<juce::XmlElement> (*shared->root);
    bool added = false;
    for (const auto& entry : entries)
    {
        const auto* snap = findSection (changed.get(), kSnapSection);
        const bool present = snap != nullptr
                             && (snap->hasAttribute (entry.id)
                                 || (entry.alternativeId.isNotEmpty() && snap->hasAttribute (entry.alternativeId)));
        if (! present && setSectionAttribute (*changed, kSnapSection, entry.id, entry.text))
            added = true;
    }

    if (! added)
        return ConfigWriteResult::unchanged;
    return commit (std::move (changed), whyNot);
}

ConfigWriteResult ConfigurationStore::editConfigFile (const std::function<bool (juce::XmlElement&)>& edit,
                                                      juce::String* whyNot)
{
    const juce::ScopedLock fileLockHolder (fileLock());

    const auto folder = platform::makerFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    if (! folder.isDirectory())
    {
        tell (whyNot, folderMissingReason (folder));
        return ConfigWriteResult::notLoaded;
    }

    const juce::File file (getSettingsFile (fileName));
    auto read = readConfigurationFile (file);
    auto root = read.isMissing() ? std::make_unique<juce::XmlElement> (kConfigurationRootTag) : std::move (read.root);
    if (root == nullptr)
    {
        tell (whyNot, read.error);
        return ConfigWriteResult::notLoaded;
    }

    if (! edit || ! edit (*root))
        return ConfigWriteResult::unchanged;
    const auto written = writeConfigurationFile (*root, file);
    tell (whyNot, written.getErrorMessage());
    return written ? ConfigWriteResult::stored : ConfigWriteResult::writeFailed;
}

ConfigWriteResult ConfigurationStore::commit (std::unique_ptr<juce::XmlElement> changedTree, juce::String* whyNot)
{
    // Caller holds both locks and has just reloaded, so shared->path is current.
    if (const auto written = writeConfigurationFile (*changedTree, juce::File (shared->path)); written.failed())
    {
        tell (whyNot, written.getErrorMessage());
        return ConfigWriteResult::writeFailed;
    }

    // The stored stamp stays that of the load: the next reload reads our own write back once,
    // which also catches a change another process made in the same moment.
    shared->root = std::move (changedTree);
    ++shared->changeCounter;
    return ConfigWriteResult::stored;
}

std::unique_ptr<juce::XmlElement> ConfigurationStore::copyTree()
{
    const juce::ScopedLock lock (accessLock());
    return shared->root != nullptr ? std::make_unique<juce::XmlElement> (*shared->root) : nullptr;
}

void ConfigurationStore::releaseSharedTrees()
{
    const juce::ScopedLock lock (accessLock());
    for (auto& [name, file] : sharedFiles())
    {
        juce::ignoreUnused (name);
        file->root.reset();
        file->loadedStamp = {};
        file->refused = false;
    }
}

bool findSectionAttribute (const juce::XmlElement* root, const juce::String& section, const juce::String& key,
                           const juce::String& alternativeKey, juce::String& value)
{
    const auto* element = findSection (root, section);
    if (element == nullptr)
        return false;
    for (const auto& name : { key, alternativeKey })
    {
        if (name.isNotEmpty() && element->hasAttribute (name))
        {
            value = element->getStringAttribute (name);
            return true;
        }
    }
    return false;
}

bool setSectionAttribute (juce::XmlElement& root, const juce::String& section, const juce::String& key,
                          const juce::String& value)
{
    if (! juce::XmlElement::isValidXmlName (section) || ! juce::XmlElement::isValidXmlName (key))
        return false;

    auto* element = findSection (&root, section);
    if (element == nullptr)
        element = root.createNewChildElement (section);
    element->setAttribute (key, value);
    return true;
}
} // namespace vantrel
