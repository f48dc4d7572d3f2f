// The preset side of ParamManager: the slots with their stored copies and A/B records, and the
// preset-XML vocabulary (attributes named by parameter id holding display texts, an optional child
// "logical" holding the plain numbers).
#include "framework/processor/ParamManager.h"

#include "framework/processor/NumberText.h"
#include "framework/processor/PresetFileFormat.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace vantrel
{
namespace
{
const char* const logicalTag = "logical";
// When true, the preset speaks just for the parameters it names, and loading leaves the others as
// they are.
const char* const partialAttribute = "_Partial_";

// An element's attributes by name, read once: a preset names about as many attributes as there are
// parameters, and looking each one up in the element's list made reading a preset quadratic. The
// first of two equal names counts, as in the element's own look-up.
class AttributeIndex
{
public:
    // Keeps pointers to the element's own strings, so the element must outlive the index and stay
    // unchanged meanwhile. A null element, such as a missing "logical" child, gives an empty index
    // in which each look-up fails.
    explicit AttributeIndex (const juce::XmlElement* e)
    {
        if (e == nullptr)
            return;
        const int n = e->getNumAttributes();
        values.reserve ((size_t) n);
        // emplace does not replace an existing key, which is what lets the first of two equal
        // names win.
        for (int i = 0; i < n; ++i)
            values.emplace (e->getAttributeName (i), &e->getAttributeValue (i));
    }

    const juce::String* find (const juce::String& name) const
    {
        // readPresetXml passes an empty name for a parameter without an alternative id; that must
        // count as not found.
        if (name.isEmpty())
            return nullptr;
        const auto it = values.find (name);
        return it != values.end() ? it->second : nullptr;
    }

private:
    std::unordered_map<juce::String, const juce::String*> values;
};

// A parameter's display text, parsed; a text that does not parse or reads non-finite leaves value
// at the parameter's current value.
bool readText (const Parameter& p, const AttributeIndex& attributes, const juce::String& attribute, double& value)
{
    const auto* text = attributes.find (attribute);
    if (text == nullptr)
        return false;
    // textToValue writes to its output even when it fails, so it works on a local copy.
    double v = p.getValue();
    const bool ok = p.textToValue (*text, v) && std::isfinite (v);
    value = ok ? v : p.getValue();
    return ok;
}

// A plain number from "logical". Text that is no finite number counts as absent, so a damaged copy
// never turns into a value of 0.
bool readLogical (const AttributeIndex& logical, const juce::String& attribute, double& value)
{
    const auto* text = logical.find (attribute);
    if (text == nullptr)
        return false;
    double v = 0.0;
    if (! readLeadingNumber (*text, v) || ! std::isfinite (v))
        return false;
    value = v;
    return true;
}

// The format must take exactly one int. "USER%03d" with 1 gives "USER001"; text beyond 31
// characters is cut off.
juce::String slotName (const char* format, int number)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), format, number);
    return buffer;
}
} // namespace

std::vector<double> ParamManager::currentValues() const
{
    std::vector<double> v ((size_t) count);
    for (std::int32_t i = 0; i < count; ++i)
        v[(size_t) i] = getParameter (i).getValue();
    return v;
}

// Values come through getValue, so what is recorded is the value limited to the current range, not
// the raw one behind it.
void ParamManager::takeCurrentState (PresetState& record) const
{
    for (std::int32_t i = 0; i < count; ++i)
        record.setValue (i, getParameter (i).getValue());
    record.extraAttributes = currentExtraAttributes;
}

// Lays out the slots as default, factory presets, user presets. With factoryCount 4 and userCount
// 2, slot 0 is "Default", slots 1 to 3 are "PRST001" to "PRST003", and slots 4 and 5 are "USER001"
// and "USER002". At least one factory slot is made, so slot 0 exists. The parameters must already
// be there, as each slot starts from their values.
void ParamManager::initPresetSlots (std::int32_t factoryCount, std::int32_t userCount)
{
    factoryPresetCount = juce::jmax (1, factoryCount);
    userPresetCount = juce::jmax (0, userCount);
    presetSlots.assign ((size_t) (factoryPresetCount + userPresetCount), PresetState (count));
    for (std::int32_t s = 0; s < getNumPresetSlots(); ++s)
    {
        auto& slot = presetSlots[(size_t) s];
        slot.name = s == 0 ? juce::String ("Default")
                  : s < factoryPresetCount ? slotName ("PRST%03d", s)
                                           : slotName ("USER%03d", s - factoryPresetCount + 1);
        takeCurrentState (slot);
        slot.modified = false;
    }
    abRecordA = PresetState (count);
    abRecordB = PresetState (count);
}

// Freezes the slots as they stand into storedPresets, the reference for restoring, resetting and
// the modified check. Run it after initPresetSlots and after the slots have got their factory
// contents.
void ParamManager::finishPresetSetUp()
{
    extraAttributeNames.clear();
    for (const auto& [name, text] : currentExtraAttributes)
        extraAttributeNames.insert (name);
    // Taken before loadPreset below replaces currentExtraAttributes. The names decide which extra
    // attributes readPresetXml accepts, the texts are its starting point for full presets.
    defaultExtraAttributes = currentExtraAttributes;

    for (auto& slot : presetSlots)
    {
        slot.modified = false;
        // Each preset's own values become its defaults, so a parameter's default follows the
        // loaded preset.
        slot.defaults = slot.values;
    }
    // Copied after the loop, so the reference copies carry the new defaults and a cleared modified
    // mark.
    storedPresets = presetSlots;
    currentPreset = 0;
    // loadSlot would not do here: it first stores the parameters into the current slot and would
    // overwrite slot 0.
    if (! presetSlots.empty())
        loadPreset (presetSlots[0]);
    abRecordA = presetSlots.empty() ? PresetState (count) : presetSlots[0];
    abRecordB = abRecordA;
    bSelected = false;
    abLinked = true;
}

// Sets attributes in place, so an element can be written again and attributes not named here
// remain. The display text is rounded to the parameter's decimals; the "logical" child keeps the
// unrounded number.
void ParamManager::writePresetXml (const PresetState& record, juce::XmlElement& element, bool withLogical) const
{
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto& p = getParameter (i);
        if ((p.getFlags() & ParameterFlags::notSaved) == 0)
            element.setAttribute (p.getId(), p.valueToText (record.getValue (i)));
    }
    for (const auto& [name, text] : record.extraAttributes)
        element.setAttribute (name, text);

    if (! withLogical)
        return;

    // An existing child is reused, so saving repeatedly does not pile up "logical" elements.
    auto* logical = presetfile::firstChildIgnoringCase (element, logicalTag);
    if (logical == nullptr)
        logical = element.createNewChildElement (logicalTag);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto& p = getParameter (i);
        if ((p.getFlags() & ParameterFlags::notSaved) == 0)
            logical->setAttribute (p.getId(), record.getValue (i));
    }
}

// Raises record.modified on a difference but does not clear it; a caller that treats the result as
// unmodified clears it afterwards.
void ParamManager::readPresetXml (PresetState& record, const juce::XmlElement& element) const
{
    const AttributeIndex attributes (&element);
    const AttributeIndex logical (presetfile::firstChildIgnoringCase (element, logicalTag));
    record.partial = element.getBoolAttribute (partialAttribute, false);

    // The smaller count keeps the index inside both the parameter list and the record.
    for (std::int32_t i = 0; i < juce::jmin (count, record.count); ++i)
    {
        const auto& p = getParameter (i);
        double v = record.getValue (i);
        const auto alt = p.hasAlternativeId() ? p.getAlternativeId() : juce::String();
        // The first source that yields a number wins: text by id, plain number by id, then both by
        // alternative id. So the plain number counts just where the text is missing or unreadable:
        // text "0.12" beats a logical 0.1234.
        const bool found = readText (p, attributes, p.getId(), v)
                        || readLogical (logical, p.getId(), v)
                        || readText (p, attributes, alt, v)
                        || readLogical (logical, alt, v);

        // Written as a negated equality so that NaN counts as a difference.
        if (! (record.values[(size_t) i] == v))
            record.modified = true;
        record.values[(size_t) i] = v;
        // In a full preset each parameter counts as set, named or not; in a partial one, those for
        // which a value was found.
        record.setMask[(size_t) i] = found || ! record.partial;
    }

    // A partial record carries just the extra attributes it names, so loading it leaves the others
    // alone. A full one falls back to the defaults for those missing.
    if (record.partial)
        record.extraAttributes.clear();
    else
        record.extraAttributes = defaultExtraAttributes;
    for (const auto& name : extraAttributeNames)
        if (const auto* text = attributes.find (name))
            record.extraAttributes[name] = *text;

    // Factory presets and stored user presets name themselves.
    if (element.hasAttribute (presetfile::nameAttribute))
    {
        const auto name = element.getStringAttribute (presetfile::nameAttribute);
        if (name != record.name)
        {
            record.name = name;
            record.modified = true;
        }
    }
    record.inUse = true;
}

// Saves the parameters into the current slot and the A/B side. While A and B are linked both
// records follow; once unlinked, the side not selected keeps its own state for comparison.
void ParamManager::storeCurrentState()
{
    if (isValidSlot (currentPreset.load()))
        takeCurrentState (currentSlot());
    if (abLinked.load())
    {
        takeCurrentState (abRecordA);
        takeCurrentState (abRecordB);
    }
    else
    {
        takeCurrentState (selectedABRecord());
    }
}

// Skips parameters flagged notLoadedFromPresets and takes over the defaults as well, unlike
// applyPresetState. It changes neither currentPreset nor the A/B records.
void ParamManager::loadPreset (const PresetState& record)
{
    for (std::int32_t i = 0; i < count; ++i)
    {
        auto& p = getParameter (i);
        if ((p.getFlags() & ParameterFlags::notLoadedFromPresets) != 0)
            continue;
        if (record.partial && ! record.isSet (i))
            continue;
        // Forced, so the change bits are raised even where the value stays the same.
        p.setValue (true, record.getValue (i));
        p.setDefault (record.getDefault (i));
    }
    if (record.partial)
        for (const auto& [name, text] : record.extraAttributes)
            currentExtraAttributes[name] = text;
    else
        currentExtraAttributes = record.extraAttributes;
}

// Ignores notLoadedFromPresets and leaves the parameters' defaults untouched; otherwise it follows
// the partial rule of loadPreset.
void ParamManager::applyPresetState (const PresetState& record)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (! record.partial || record.isSet (i))
            getParameter (i).setValue (true, record.getValue (i));
    if (record.partial)
        for (const auto& [name, text] : record.extraAttributes)
            currentExtraAttributes[name] = text;
    else
        currentExtraAttributes = record.extraAttributes;
}

// Discards the edits in the current slot and the parameters. notLoadedFromPresets is not
// consulted, so those parameters are reset too.
void ParamManager::restoreStoredPreset()
{
    const auto s = currentPreset.load();
    if (! isValidSlot (s) || (size_t) s >= storedPresets.size())
        return;
    auto& slot = presetSlots[(size_t) s];
    const auto oldName = slot.name;
    slot.copyFrom (storedPresets[(size_t) s]);
    if (slot.name != oldName)
        presetListChanged = true;
    for (std::int32_t i = 0; i < count; ++i)
    {
        auto& p = getParameter (i);
        p.setValue (true, slot.getValue (i));
        p.setDefault (slot.getDefault (i));
    }
    currentExtraAttributes = slot.extraAttributes;
    // The default and the user slots count as empty after this, until a preset is read or saved
    // into them; factory slots keep their mark.
    if (s == 0 || s >= factoryPresetCount)
    {
        slot.modified = false;
        slot.inUse = false;
    }
}

void ParamManager::loadSlot (std::int32_t s)
{
    if (! isValidSlot (s))
        return;
    // Must run while currentPreset still names the slot being left, so its edits land there.
    // Choosing the current slot again therefore keeps the edits instead of reverting them.
    storeCurrentState();
    loadPreset (presetSlots[(size_t) s]);
    if (currentPreset.exchange (s) != s)
        presetSelectionChanged = true;
    presetChosen = true;
}

// Does not store the current state first, so edits in all slots and in both A/B records are
// dropped.
void ParamManager::resetToStoredPresets()
{
    presetSlots = storedPresets;
    currentPreset = 0;
    const PresetState empty (count);
    // Bound after presetSlots has been replaced, since the assignment could leave an earlier
    // reference dangling.
    const auto& slot0 = presetSlots.empty() ? empty : presetSlots[0];
    for (std::int32_t i = 0; i < count; ++i)
    {
        auto& p = getParameter (i);
        p.setValue (true, slot0.getValue (i));
        p.setDefault (slot0.getDefault (i));
    }
    currentExtraAttributes = slot0.extraAttributes;
    abRecordA = slot0;
    abRecordB = slot0;
    bSelected = false;
    abLinked = true;
    presetSelectionChanged = true;
    presetListChanged = true;
}

// Compares the live parameters, not the selected record, which may lag behind until
// storeCurrentState.
bool ParamManager::equalsOtherABState() const
{
    const auto& other = otherABRecord();
    for (std::int32_t i = 0; i < count; ++i)
        if (! (getParameter (i).getValue() == other.getValue (i))) // NaN never equals
            return false;
    return currentExtraAttributes == other.extraAttributes;
}

// Compares live values with the stored copy and does not ask slot.modified, so turning a control
// back to its exact stored value makes the preset unmodified again. Without a valid slot or stored
// copy the answer is false.
bool ParamManager::isCurrentPresetModified() const
{
    const auto s = currentPreset.load();
    if (! isValidSlot (s) || (size_t) s >= storedPresets.size())
        return false;
    const auto& stored = storedPresets[(size_t) s];
    if (presetSlots[(size_t) s].name != stored.name)
        return true;
    for (std::int32_t i = 0; i < count; ++i)
        if (! (getParameter (i).getValue() == stored.getValue (i)))
            return true;
    return currentExtraAttributes != stored.extraAttributes;
}
} // namespace vantrel
