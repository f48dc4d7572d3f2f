// The factory presets document and its reader.
#include "product/processor/FactoryPresets.h"

#include "framework/processor/GuardedXml.h"

#include <mutex>
#include <vector>

#include "FactoryPresetData.h" // generated at build time from resources/presets/FactoryPresets.xml

namespace vantrel
{
namespace
{
const char* const presetsTag = "presets";
const char* const presetTag = "preset";
const char* const valuesTag = "Vantrel";
const char* const nameAttribute = "_Name_";
const char* const numberAttribute = "_No_";
const char* const deletedAttribute = "_Deleted_";

const juce::XmlElement* childNamedIgnoringCase (const juce::XmlElement& e, const juce::String& tag)
{
    for (auto* child : e.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}
} // namespace

const std::array<const char*, factoryPresetCount> factoryPresetNames {
    "Default",
    "Minimum",
    "Wideband Dyn",
    "1 Band Dyn",
    "2 Band Dyn",
    "3 Band Dyn",
    "4 Band Dyn",
    "5 Band Dyn",
    "6 Band Dyn",
    "LF Density",
    "Mid Focus",
    "HF Density",
    "De-ess (split)",
    "De-ess (linked)",
    "HF Transient Expansion",
    "LF to HF Expansion",
    "Old School Wideband Limiter",
    "Wideband Upward Compressor",
    "6 Band Upward Compressor",
    "Upward Enhancement",
    "Drum Gate",
    "Vocals I",
    "Vocals II",
    "Vocals III",
    "Dynamic Widener",
};

juce::String factoryPresetDocumentText()
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (presetdata::factoryPresetsXml),
                                   (int) presetdata::factoryPresetsXml_size);
}

std::unique_ptr<juce::XmlElement> parseFactoryPresetDocument()
{
    return parseGuardedXml (factoryPresetDocumentText()).root;
}

std::int32_t readPresetDocument (ParamManager& manager, const juce::XmlElement& root)
{
    if (! root.getTagName().equalsIgnoreCase (presetsTag))
        return 0;

    std::int32_t read = 0;
    std::int32_t nextNumber = 1;
    for (auto* preset : root.getChildIterator())
    {
        if (! preset->getTagName().equalsIgnoreCase (presetTag) || preset->getBoolAttribute (deletedAttribute, false))
            continue;

        const auto number = preset->hasAttribute (numberAttribute) ? readIntAttribute (*preset, numberAttribute)
                                                                   : nextNumber;
        const auto slot = manager.slotForNumber (number); // 0 and below name no slot
        if (! manager.isValidSlot (slot))
            continue;

        auto& record = manager.presetSlots[(size_t) slot];
        record.name = preset->getStringAttribute (nameAttribute);
        const auto* values = childNamedIgnoringCase (*preset, valuesTag);
        manager.readPresetXml (record, values != nullptr ? *values : *preset);
        ++nextNumber;
        ++read;
    }
    return read;
}

void installFactoryPresets (ParamManager& manager)
{
    // Every instance reads the same document into the same parameter set: the slots the first one
    // read serve the later ones of the process (a parse and read cost about 70 M instructions).
    static std::mutex readLock;
    static std::vector<PresetState> readSlots;
    static std::int32_t readForParameters = -1;
    {
        const std::lock_guard<std::mutex> guard (readLock);
        if (readForParameters == manager.getNumParameters() && readSlots.size() == manager.presetSlots.size())
        {
            manager.presetSlots = readSlots;
        }
        else
        {
            if (const auto document = parseFactoryPresetDocument())
                readPresetDocument (manager, *document);
            else
                jassertfalse; // the compiled-in document must parse
            readSlots = manager.presetSlots;
            readForParameters = manager.getNumParameters();
        }
    }

    manager.finishPresetSetUp();

    // finishPresetSetUp loads slot 0 as a preset selection does, passing over the parameters that
    // presets do not set; at construction every parameter takes "Default".
    if (manager.presetSlots.empty())
        return;
    const auto& slot = manager.presetSlots[0];
    for (std::int32_t i = 0; i < manager.getNumParameters(); ++i)
    {
        auto& p = manager.getParameter (i);
        p.setValue (true, slot.getValue (i));
        p.setDefault (slot.getDefault (i));
    }
}
} // namespace vantrel
