// User presets in the product configuration file: section "presets" of the root "Vantrel", one
// "preset" element per stored slot, found by its "_No_". Deleted presets keep their element with
// "_Deleted_"="1".
#include "framework/processor/ParamManager.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/ConfigurationStore.h"
#include "framework/processor/PresetFileFormat.h"

namespace vantrel
{
namespace
{
using namespace presetfile;

// Gives the first match in document order, or null. An element without "_Deleted_" counts as live.
// With liveOnly false a deleted element is found too, so that it can be reused or marked again.
// The element stays owned by presets.
juce::XmlElement* findPresetElement (juce::XmlElement& presets, std::int32_t number, bool liveOnly)
{
    for (auto* child : presets.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (presetTag) && readIntAttribute (*child, numberAttribute) == number
            && ! (liveOnly && child->getBoolAttribute (deletedAttribute, false)))
            return child;
    return nullptr;
}

// A name that resolves to no absolute path gives an empty juce::File, because juce::File expects
// an absolute path in its constructor.
juce::File settingsFile (const juce::String& name)
{
    const auto path = getSettingsFile (name);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// A file that exists but cannot be read may hold anything of the user's: it is never overwritten.
juce::Result unreadable (const XmlReadResult& read)
{
    return juce::Result::fail (read.error.isNotEmpty() ? read.error : juce::String ("the configuration file could not be read"));
}
} // namespace

// Changes one preset element and writes the whole document back, so the other presets and sections
// of the file survive. When it fails, the slot in memory may already hold the current state.
juce::Result ParamManager::writeCurrentPresetToFile (const juce::String& fileName)
{
    // Held from reading to writing: another writer under the same lock could otherwise save in
    // between and have its change overwritten by the older document.
    const juce::ScopedLock fileLock (ConfigurationStore::fileLock());

    auto folder = settingsFile ({});
    if (folder == juce::File())
        return juce::Result::fail ("there is no configuration folder");
    if (! folder.isDirectory())
        folder.createDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("the folder \"" + folder.getFullPathName() + "\" cannot be created");

    // Edits sit in the parameters until this copies them into the slot, so it has to run before
    // the slot is turned into XML.
    storeCurrentState();
    const auto slotIndex = currentPreset.load();
    auto& slot = currentSlot();
    const auto number = presetNumber (slotIndex);
    const auto file = settingsFile (fileName);

    const auto makeElement = [&] {
        auto e = std::make_unique<juce::XmlElement> (presetTag);
        e->setAttribute (numberAttribute, number);
        e->setAttribute (nameAttribute, slot.name);
        writePresetXml (slot, *e, true);
        return e;
    };

    auto read = readConfigurationFile (file);
    std::unique_ptr<juce::XmlElement> root;
    if (! read.isMissing())
    {
        root = std::move (read.root);
        if (root == nullptr)
            return unreadable (read);
        auto* presets = firstChildIgnoringCase (*root, presetsTag);
        if (presets == nullptr)
            presets = root->createNewChildElement (presetsTag);
        // Deleted elements are searched as well: saving into a deleted slot revives its old
        // element instead of adding a second one with the same number.
        if (auto* existing = findPresetElement (*presets, number, false))
        {
            if (existing->getBoolAttribute (deletedAttribute, false))
                existing->setAttribute (deletedAttribute, "0");
            existing->setAttribute (nameAttribute, slot.name);
            writePresetXml (slot, *existing, true);
        }
        else
        {
            // addChildElement takes ownership, so the unique_ptr has to let go or the element
            // would be deleted twice.
            presets->addChildElement (makeElement().release());
        }
    }
    else
    {
        root = std::make_unique<juce::XmlElement> (kConfigurationRootTag);
        root->createNewChildElement (presetsTag)->addChildElement (makeElement().release());
    }

    if (auto written = writeConfigurationFile (*root, file); written.failed())
        return written;

    // Set after the write has succeeded, so a failed first save does not make the slot appear
    // occupied.
    if (! slot.inUse)
    {
        slot.inUse = true;
        presetListChanged = true;
    }
    return juce::Result::ok();
}

// Layers the file over the built-in copy: restoreStoredPreset resets the slot, a live element then
// overrides it, and the result goes to the parameters. Without such an element the stored copy
// stands.
void ParamManager::reloadCurrentPresetFromFile (const juce::String& fileName)
{
    const juce::ScopedLock fileLock (ConfigurationStore::fileLock());

    restoreStoredPreset();
    auto& slot = currentSlot();
    const auto file = settingsFile (fileName);
    const auto root = readConfigurationFile (file).root;

    if (root != nullptr && root->getNumChildElements() > 0)
        if (auto* presets = firstChildIgnoringCase (*root, presetsTag))
            if (auto* element = findPresetElement (*presets, presetNumber (currentPreset.load()), true))
            {
                // Compared before readPresetXml, which takes over the name but does not raise
                // presetListChanged.
                const auto name = element->getStringAttribute (nameAttribute);
                if (name != slot.name)
                {
                    slot.name = name;
                    slot.modified = true;
                    presetListChanged = true;
                }
                readPresetXml (slot, *element);
                // readPresetXml marks the slot modified wherever the file differs from the stored
                // copy; a freshly loaded preset counts as unmodified.
                slot.modified = false;
            }

    // restoreStoredPreset has already sent the stored values to the parameters, so they need the
    // values from the file now.
    for (std::int32_t i = 0; i < count; ++i)
    {
        auto& p = getParameter (i);
        p.setValue (true, slot.getValue (i));
        p.setDefault (slot.getDefault (i));
    }
    currentExtraAttributes = slot.extraAttributes;
}

// Marks the element in the file and leaves the slots in memory alone. A slot without an element is
// no error: the document is written back and that result returned.
juce::Result ParamManager::markPresetDeletedInFile (const juce::String& fileName, std::int32_t slotIndex) const
{
    const juce::ScopedLock fileLock (ConfigurationStore::fileLock());

    const auto file = settingsFile (fileName);
    auto read = readConfigurationFile (file);
    if (read.isMissing())
        return juce::Result::fail ("there is no configuration file");
    auto root = std::move (read.root);
    if (root == nullptr)
        return unreadable (read);
    auto* presets = firstChildIgnoringCase (*root, presetsTag);
    if (presets == nullptr)
        return juce::Result::fail ("the configuration file holds no presets");
    if (auto* element = findPresetElement (*presets, presetNumber (slotIndex), false))
        element->setAttribute (deletedAttribute, "1");
    return writeConfigurationFile (*root, file);
}

// Judges by the file, not by the slots' inUse. With factoryPresetCount 4, live elements for slots
// 4 and 5 and a deleted one for slot 6, the answer is 6. It is -1 when each user slot has a live
// element.
std::int32_t ParamManager::findFreeUserPresetSlot (const juce::String& fileName) const
{
    const auto file = settingsFile (fileName);
    const auto root = readConfigurationFile (file).root;
    auto* presets = root != nullptr ? firstChildIgnoringCase (*root, presetsTag) : nullptr;
    if (presets == nullptr)
        return factoryPresetCount;

    std::vector<bool> used ((size_t) getNumPresetSlots(), false);
    for (auto* child : presets->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (presetTag) || child->getBoolAttribute (deletedAttribute, false))
            continue;
        const auto number = readIntAttribute (*child, numberAttribute);
        if (number == 0)
            continue;
        const auto s = slotForNumber (number);
        // The number comes from the file and may point outside the slots; the check keeps the
        // index within used.
        if (isValidSlot (s))
            used[(size_t) s] = true;
    }
    for (auto s = factoryPresetCount; s < getNumPresetSlots(); ++s)
        if (! used[(size_t) s])
            return s;
    return -1;
}
} // namespace vantrel
