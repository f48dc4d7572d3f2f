/*
 * Holds a fixed number of parameter slots and carries their display texts to and from an XML
 * settings file. Slots start out null and are filled through setParameter, which also hands each
 * parameter a pointer to the list's dspChanges flag, so a parameter must not outlive the list that
 * holds it. Saving reads the existing file first and merges the texts into its tree; loading
 * matches children to ids by the same case-insensitive search.
 */
#include "framework/processor/ParamList.h"

#include "framework/processor/ConfigurationFiles.h"

namespace vantrel
{
namespace
{
juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& root, const juce::String& tag)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}
} // namespace

ParamList::ParamList (std::int32_t countArgument) : count (std::max (0, countArgument))
{
    entries.resize ((std::size_t) count);
}

// Resets the slots by hand because a vector promises no order of destruction for its elements. It
// also happens while dspChanges still exists; as a later member, it would be gone before entries
// is destroyed.
ParamList::~ParamList()
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        it->reset();
}

// A null parameter is accepted and empties the slot.
bool ParamList::setParameter (std::int32_t index, std::unique_ptr<Parameter> parameter)
{
    if (index < 0 || index >= count)
        return false;
    if (parameter != nullptr)
        parameter->setDspChangeSignal (&dspChanges);
    entries[(std::size_t) index] = std::move (parameter);
    // Raised after the slot has changed, so whoever takes the flag finds the new entry.
    dspChanges.store (true, std::memory_order_release);
    return true;
}

Parameter& ParamList::getParameter (std::int32_t index) const noexcept
{
    if (index < 0 || index >= count || entries[(std::size_t) index] == nullptr)
        return invalidParameter();
    return *entries[(std::size_t) index];
}

bool ParamList::complete()
{
    for (auto& entry : entries)
    {
        if (entry == nullptr)
            return false;
        // Zero steps marks a continuous parameter; one that already has steps keeps them.
        if (entry->getNumSteps() == 0)
            entry->setDefaultSnapValues();
    }
    completed = true;
    return true;
}

void ParamList::writeToXml (juce::XmlElement& root) const
{
    for (auto& entry : entries)
    {
        if (entry == nullptr || (entry->getFlags() & ParameterFlags::notSaved) != 0)
            continue;

        const juce::String id = entry->getId();
        if (! juce::XmlElement::isValidXmlName (id))
            continue; // would make the whole file unreadable

        // Ids must differ by more than case, or two parameters would share one child and the later
        // slot would overwrite the earlier text.
        if (auto* child = findChildIgnoringCase (root, id))
        {
            // Without this the old text would stay in front, and loading, which joins all text,
            // would read "3 dB" and "6 dB" as "3 dB6 dB".
            child->deleteAllTextElements();
            child->addTextElement (entry->getText());
        }
        else
        {
            root.createNewChildElement (id)->addTextElement (entry->getText());
        }
    }
}

juce::Result ParamList::saveToFile (const juce::String& name) const
{
    if (name.isEmpty())
        return juce::Result::fail ("no file name was given");

    const juce::File folder (getSettingsFile ({}));
    if (! folder.isDirectory())
        folder.createDirectory();
    // Asks the disk again instead of relying on createDirectory's result, so a folder that has
    // appeared by any means counts.
    if (! folder.isDirectory())
        return juce::Result::fail ("the folder \"" + folder.getFullPathName() + "\" cannot be created");

    // A file that exists but cannot be read is the user's: it is never replaced by defaults.
    const juce::File file (getSettingsFile (name));
    auto read = readConfigurationFile (file);
    if (! read.ok() && ! read.isMissing())
        return juce::Result::fail (read.error);
    // A refused file has already returned above, so not ok can only mean missing here, and a fresh
    // root is right.
    auto root = read.ok() ? std::move (read.root) : std::make_unique<juce::XmlElement> (kConfigurationRootTag);

    writeToXml (*root);
    return writeConfigurationFile (*root, file);
}

bool ParamList::loadFromFile (const juce::String& name)
{
    if (name.isEmpty())
        return false;

    const juce::File file (getSettingsFile (name));
    auto read = readConfigurationFile (file);
    if (read.isMissing())
    {
        // A first run: the file is made with the current values.
        saveToFile (name);
        return false;
    }
    if (! read.ok())
        return false; // unreadable: the current values stay and the file is left alone
    const auto& root = read.root;

    // Parameters without a matching child keep their current values. The notSaved flag is not
    // consulted, so a child that names such a parameter is still applied.
    for (auto& entry : entries)
        if (entry != nullptr)
            if (auto* child = findChildIgnoringCase (*root, entry->getId()))
                entry->setValueFromText (child->getAllSubText());
    return count > 0;
}
} // namespace vantrel
