// StateManager: operations on the whole parameter state: the A/B records, capturing and applying a
// state, full and partial preset elements as one undo step, the state copy code, returning a range
// of parameters to the preset and ordering blocks of parameters.
#include "framework/processor/StateManager.h"

#include "framework/processor/GuardedXml.h"

#include "framework/processor/Platform.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
const char* const partialAttribute = "_Partial_";
const char* const sharedPresetNameAttribute = "_preset_name";

void takeCurrentState (const ParamManager& pm, PresetState& record)
{
    for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
        record.setValue (i, pm.getParameter (i).getValue());
    record.extraAttributes = pm.currentExtraAttributes;
}

void pushWholeStateEntry (StateManager& sm)
{
    auto& pm = *sm.paramManager;
    sm.history.pushStateEntry (pm.currentSlot().name, pm.currentValues(), pm.currentExtraAttributes);
    sm.historyChanged = true;
}

void selectABRecord (StateManager& sm, bool b)
{
    const StateManager::ScopedRecall recall (sm);
    auto& pm = *sm.paramManager;
    if (sm.recordingEnabled.load())
    {
        sm.history.pushABEntry (pm.bSelected.load() ? 1 : 0);
        sm.historyChanged = true;
    }
    pm.storeCurrentState();
    const auto& r = b ? pm.abRecordB : pm.abRecordA;
    for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
    {
        auto& p = pm.getParameter (i);
        p.setValue (false, r.getValue (i)); // only changed values raise changed bits
        p.setDefault (r.getDefault (i));
    }
    pm.currentExtraAttributes = r.extraAttributes;
    pm.bSelected = b;
    sm.refreshEditorFlags();
}

void copyABRecord (StateManager& sm, bool aToB)
{
    const StateManager::ScopedRecall recall (sm);
    auto& pm = *sm.paramManager;
    auto& from = aToB ? pm.abRecordA : pm.abRecordB;
    auto& to = aToB ? pm.abRecordB : pm.abRecordA;
    if (sm.recordingEnabled.load())
    {
        HistoryEntry e;
        e.kind = aToB ? HistoryEntryKind::copyAToB : HistoryEntryKind::copyBToA;
        e.linked = pm.abLinked.load() ? 1 : 0;
        if (! pm.abLinked.load())
        {
            e.values = to.values;
            e.values.resize ((size_t) pm.getNumParameters(), 0.0);
            e.extraAttributes = to.extraAttributes;
        }
        e.timeStamp = platform::nowMilliseconds();
        sm.history.push (e);
        sm.historyChanged = true;
    }
    pm.storeCurrentState();
    to.copyFrom (from);
    // The parameters show the selected record; when that is the one overwritten they follow it.
    if (pm.bSelected.load() == aToB)
    {
        for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
        {
            auto& p = pm.getParameter (i);
            p.setValue (true, to.getValue (i));
            p.setDefault (to.getDefault (i));
        }
        pm.currentExtraAttributes = to.extraAttributes;
    }
    pm.abLinked = false;
    sm.equalsOtherABState = true;
}

// Ascending positions; a position that is no number sorts last, so the order stays strict.
bool positionBefore (float a, float b)
{
    if (std::isnan (a))
        return false;
    return std::isnan (b) || a < b;
}
} // namespace

void StateManager::selectA() { selectABRecord (*this, false); }
void StateManager::selectB() { selectABRecord (*this, true); }
void StateManager::copyAToB() { copyABRecord (*this, true); }
void StateManager::copyBToA() { copyABRecord (*this, false); }

void StateManager::captureState (PresetState& record)
{
    const juce::ScopedLock lock (stateLock);
    takeCurrentState (*paramManager, record);
}

bool StateManager::applyState (const PresetState& record)
{
    const ScopedRecall recall (*this);
    // A record of another parameter list would read its missing values as 0.
    if (record.count != getNumParameters())
        return false;
    if (recordingEnabled.load())
        pushWholeStateEntry (*this);
    paramManager->applyPresetState (record);
    refreshEditorFlags();
    return true;
}

void StateManager::captureStateXml (juce::XmlElement& element)
{
    const juce::ScopedLock lock (stateLock);
    PresetState record (getNumParameters());
    takeCurrentState (*paramManager, record);
    paramManager->writePresetXml (record, element, false);
}

void StateManager::applyPartialPreset (const juce::XmlElement& element, bool startFromDefaults)
{
    const juce::ScopedLock lock (stateLock);
    auto& pm = *paramManager;
    if (recordingEnabled.load())
        pushWholeStateEntry (*this);

    PresetState record (getNumParameters());
    record.partial = element.getBoolAttribute (partialAttribute, false);
    for (std::int32_t i = 0; i < getNumParameters(); ++i)
    {
        const auto& p = getParameter (i);
        const bool fromDefault = startFromDefaults && ! record.partial && (p.getFlags() & ParameterFlags::notSaved) == 0;
        record.setValue (i, fromDefault ? p.getRangeDefault() : p.getValue());
    }
    pm.readPresetXml (record, element);
    pm.applyPresetState (record);
    refreshEditorFlags();
}

void StateManager::pushParameterRangeUndo (std::int32_t first, std::int32_t last)
{
    const juce::ScopedLock lock (stateLock);
    auto& pm = *paramManager;
    first = juce::jmax (0, first);
    last = juce::jmin (last, getNumParameters() - 1);
    if (first > last)
        return;

    if (recordingEnabled.load())
    {
        HistoryEntry e;
        e.kind = HistoryEntryKind::parameterValues;
        for (auto i = first; i <= last; ++i)
            e.positions[i] = getParameter (i).getNormalisedValue();
        e.timeStamp = platform::nowMilliseconds();
        history.push (e);
        historyChanged = true;
    }

    const auto s = pm.currentPreset.load();
    if (pm.isValidSlot (s) && (size_t) s < pm.storedPresets.size())
    {
        auto& slot = pm.currentSlot();
        const auto& stored = pm.storedPresets[(size_t) s];
        for (auto i = first; i <= last; ++i)
            slot.setValue (i, stored.getValue (i));
        for (auto i = first; i <= last; ++i)
        {
            auto& p = getParameter (i);
            if ((p.getFlags() & ParameterFlags::notLoadedFromPresets) == 0)
                p.setValue (true, slot.getValue (i));
        }
    }
    equalsOtherABState = pm.equalsOtherABState();
    presetModified = true;
}

void StateManager::sortParameterBlocks (const std::vector<std::int32_t>& keys, std::int32_t from, std::int32_t to)
{
    // Positions are read without the lock (the editor's own thread writes them); all of them are read
    // before anything is written.
    if (to < from)
        return;
    // A block that reaches outside the list would trade positions with the invalid parameter.
    std::vector<std::int32_t> blocks;
    for (const auto key : keys)
        if (isValidIndex (key) && isValidIndex (key + from) && isValidIndex (key + to))
            blocks.push_back (key);

    std::vector<std::pair<float, std::int32_t>> pairs;
    pairs.reserve (blocks.size());
    for (const auto key : blocks)
        pairs.emplace_back (getParameter (key).getNormalisedValue(), key);
    std::stable_sort (pairs.begin(), pairs.end(),
                      [] (const auto& a, const auto& b) { return positionBefore (a.first, b.first); });

    std::vector<std::pair<std::int32_t, float>> changes;
    changes.reserve (blocks.size() * (size_t) (to - from + 1));
    for (size_t m = 0; m < blocks.size(); ++m)
        for (auto i = from; i <= to; ++i)
            changes.emplace_back (blocks[m] + i, getParameter (pairs[m].second + i).getNormalisedValue());

    // Within one call the changes come closer together than the merge window: one undo step.
    const juce::ScopedLock lock (stateLock);
    for (const auto& [index, position] : changes)
        recordParameterChange (index, position);
}

juce::String StateManager::stateCodeTag (const juce::String& productName)
{
    return productName.removeCharacters (" ");
}

juce::String StateManager::getStateCode (const juce::String& productName)
{
    juce::XmlElement element (stateCodeTag (productName));
    captureStateXml (element);
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

bool StateManager::applyStateCode (const juce::String& text, const juce::String& productName,
                                   juce::String* sharedPresetName)
{
    if (sharedPresetName != nullptr)
        sharedPresetName->clear();
    // A code is one complete element, read by the guarded reader; a code is a line, not a file.
    XmlLimits limits;
    limits.maxBytes = 1u << 20;
    limits.maxDepth = 8;
    const auto read = parseGuardedXml (text.trim(), limits);
    if (! read.ok() || read.root->getTagName() != stateCodeTag (productName))
        return false;
    const auto& element = read.root;
    if (sharedPresetName != nullptr)
        *sharedPresetName = element->getStringAttribute (sharedPresetNameAttribute);
    const ScopedRecall recall (*this);
    applyPartialPreset (*element, false);
    return true;
}
} // namespace vantrel
