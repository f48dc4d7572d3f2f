// StateManager: preset navigation and the user presets kept in section "presets" of the product
// configuration file (store, create, overwrite and revert the default, rename, delete with the
// rewrite of the undo history that goes with it).
#include "framework/processor/StateManager.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/Platform.h"
#include "framework/processor/PresetFileFormat.h"

#include <set>

namespace vantrel
{
namespace
{
using namespace presetfile;

juce::File settingsFile (const juce::String& name)
{
    const auto path = getSettingsFile (name);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isLivePresetElement (const juce::XmlElement& e)
{
    return e.getTagName().equalsIgnoreCase (presetTag) && ! e.getBoolAttribute (deletedAttribute, false);
}

// The configuration file's root, or none when it is missing or does not parse.
std::unique_ptr<juce::XmlElement> readConfigurationRoot (const juce::String& fileName)
{
    return readConfigurationFile (settingsFile (fileName)).root;
}

// Whether the file still holds a live element of this preset number; a file that exists but does
// not parse may hold anything, so it counts as holding it.
bool fileHoldsLivePreset (const juce::String& fileName, std::int32_t number)
{
    if (! settingsFile (fileName).existsAsFile())
        return false;
    const auto root = readConfigurationRoot (fileName);
    if (root == nullptr)
        return true;
    if (const auto* presets = firstChildIgnoringCase (*root, presetsTag))
        for (const auto* element : presets->getChildIterator())
            if (isLivePresetElement (*element) && readIntAttribute (*element, numberAttribute) == number)
                return true;
    return false;
}

// Everything a preset write may change, so that a write that fails can be taken back whole.
struct PresetSnapshot
{
    explicit PresetSnapshot (const ParamManager& pm)
        : slots (pm.presetSlots), a (pm.abRecordA), b (pm.abRecordB), values (pm.currentValues()),
          extra (pm.currentExtraAttributes), current (pm.currentPreset.load()), chosen (pm.presetChosen)
    {
        defaults.reserve (values.size());
        for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
            defaults.push_back (pm.getParameter (i).getDefault());
    }

    void restore (ParamManager& pm) const
    {
        pm.presetSlots = slots;
        pm.abRecordA = a;
        pm.abRecordB = b;
        for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
        {
            auto& p = pm.getParameter (i);
            p.setValue (true, values[(size_t) i]);
            p.setDefault (defaults[(size_t) i]);
        }
        pm.currentExtraAttributes = extra;
        if (pm.currentPreset.exchange (current) != current)
            pm.presetSelectionChanged = true;
        pm.presetChosen = chosen;
        pm.presetListChanged = true;
    }

    std::vector<PresetState> slots;
    PresetState a, b;
    std::vector<double> values, defaults;
    ExtraAttributes extra;
    std::int32_t current;
    bool chosen;
};

// The undo history as it stands, to be put back exactly when an operation that recorded a step
// is taken back (a pop would lose the redo side and a ring entry that the push dropped).
struct HistoryMark
{
    explicit HistoryMark (UndoHistory& h)
        : history (h), position (h.position.load()), oldest (h.oldest.load()), redoEnd (h.redoEnd.load()),
          entry (h.entries[(size_t) position])
    {
    }
    void restore() const
    {
        history.entries[(size_t) position] = entry;
        history.oldest = oldest;
        history.position = position;
        history.redoEnd = redoEnd;
    }

    UndoHistory& history;
    std::int32_t position, oldest, redoEnd;
    HistoryEntry entry;
};

// Values (with force) and defaults of slot s into every parameter, and s becomes current.
void makeSlotCurrent (ParamManager& pm, std::int32_t s)
{
    const auto& slot = pm.presetSlots[(size_t) s];
    for (std::int32_t i = 0; i < pm.getNumParameters(); ++i)
    {
        auto& p = pm.getParameter (i);
        p.setValue (true, slot.getValue (i));
        p.setDefault (slot.getDefault (i));
    }
    pm.currentExtraAttributes = slot.extraAttributes;
    if (pm.currentPreset.exchange (s) != s)
        pm.presetSelectionChanged = true;
    pm.presetChosen = true;
}

bool isErasedWithPreset (HistoryEntryKind kind)
{
    return kind == HistoryEntryKind::parameterValue || kind == HistoryEntryKind::wholeState
        || kind == HistoryEntryKind::presetName || kind == HistoryEntryKind::parameterValues;
}
} // namespace

std::int32_t StateManager::loadUserPresetsFromFile()
{
    const juce::ScopedLock lock (stateLock);
    const juce::ScopedLock fileLock (ConfigurationStore::fileLock());
    auto& pm = *paramManager;

    const auto root = readConfigurationRoot (configFileName);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (kConfigurationRootTag))
        return 0;
    const auto* presets = firstChildIgnoringCase (*root, presetsTag);
    if (presets == nullptr)
        return 0;

    std::set<std::int32_t> seen;
    for (const auto* element : presets->getChildIterator())
    {
        if (! isLivePresetElement (*element))
            continue;
        const auto number = readIntAttribute (*element, numberAttribute);
        const auto s = pm.slotForNumber (number);
        // Readers take the first element of a number. The current slot's live state is in the
        // parameters; the slot is read back from the file when it is reverted.
        if (number == 0 || ! pm.isUserSlot (s) || s == pm.currentPreset.load() || ! seen.insert (s).second
            || (size_t) s >= pm.storedPresets.size())
            continue;

        auto& slot = pm.presetSlots[(size_t) s];
        slot.copyFrom (pm.storedPresets[(size_t) s]);
        slot.name = element->getStringAttribute (nameAttribute);
        pm.readPresetXml (slot, *element);
        slot.modified = false;
        slot.inUse = true;
    }
    if (! seen.empty())
        pm.presetListChanged = true;
    return (std::int32_t) seen.size();
}

bool StateManager::nextPreset()
{
    return stepToSelectablePreset (+1);
}

bool StateManager::previousPreset()
{
    return stepToSelectablePreset (-1);
}

bool StateManager::stepToSelectablePreset (int direction)
{
    const ScopedRecall recall (*this);
    auto& pm = *paramManager;
    const auto current = pm.currentPreset.load();
    const auto count = pm.getNumPresetSlots();
    std::int32_t found = -1;
    for (auto s = direction > 0 ? current + 1 : juce::jmin (current, count) - 1; s >= 0 && s < count && found < 0; s += direction)
        if (s < pm.factoryPresetCount || pm.presetSlots[(size_t) s].inUse)
            found = s;

    // Searching before recording keeps the history (and its redo side) untouched when nothing is found.
    if (found >= 0)
    {
        if (recordingEnabled.load())
        {
            history.pushPresetEntry (current);
            historyChanged = true;
        }
        pm.loadSlot (found);
    }
    refreshEditorFlags();
    return found >= 0;
}

void StateManager::revertCurrentPreset()
{
    const ScopedRecall recall (*this);
    auto& pm = *paramManager;
    if (recordingEnabled.load())
    {
        history.pushStateEntry (pm.currentSlot().name, pm.currentValues(), pm.currentExtraAttributes);
        historyChanged = true;
    }
    const auto s = pm.currentPreset.load();
    // A user slot, and slot 0 while it holds a stored default, live in the file.
    if (pm.isUserSlot (s) || (s == 0 && pm.currentSlot().inUse))
        pm.reloadCurrentPresetFromFile (configFileName);
    else
        pm.restoreStoredPreset();
    equalsOtherABState = pm.equalsOtherABState();
    presetModified = false;
}

juce::Result StateManager::saveCurrentPreset()
{
    const juce::ScopedLock lock (stateLock);
    auto written = paramManager->writeCurrentPresetToFile (configFileName);
    if (written.wasOk())
        presetModified = false;
    return written;
}

juce::Result StateManager::saveCurrentPresetAs (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    auto& pm = *paramManager;
    const HistoryMark mark (history);
    const auto oldName = pm.currentSlot().name;
    const bool oldModified = pm.currentSlot().modified;
    const bool wasPresetModified = presetModified.load();

    renameCurrentPreset (pm.currentPreset.load(), name);
    auto saved = saveCurrentPreset();
    if (saved.failed() && pm.currentSlot().name != oldName)
    {
        auto& slot = pm.currentSlot();
        slot.name = oldName;
        slot.modified = oldModified;
        pm.presetListChanged = true;
        presetModified = wasPresetModified;
        mark.restore();
        historyChanged = true;
    }
    return saved;
}

juce::Result StateManager::createUserPreset (std::int32_t s, const juce::String& name)
{
    const ScopedRecall recall (*this); // values pass through the previous preset on the way
    auto& pm = *paramManager;
    if (! pm.isValidSlot (s))
        return juce::Result::fail ("there is no preset slot " + juce::String (s));

    const PresetSnapshot before (pm);
    const auto previous = pm.currentPreset.load();

    auto& target = pm.presetSlots[(size_t) s];
    for (std::int32_t i = 0; i < getNumParameters(); ++i)
        target.setValue (i, getParameter (i).getValue());
    target.extraAttributes = pm.currentExtraAttributes;
    if (name != target.name)
    {
        target.name = name;
        target.modified = true;
    }

    // The previous preset loses the edits to the new one. When the new preset goes into the current
    // slot itself there is nothing to return to: reverting it would throw the edits away.
    if (previous != s)
    {
        if (pm.isUserSlot (previous) || (previous == 0 && pm.currentSlot().inUse))
            pm.reloadCurrentPresetFromFile (configFileName);
        else
            pm.restoreStoredPreset();
    }

    pm.storeCurrentState();
    makeSlotCurrent (pm, s);

    if (auto written = pm.writeCurrentPresetToFile (configFileName); written.failed())
    {
        before.restore (pm);
        refreshEditorFlags();
        return written;
    }
    pm.presetSlots[(size_t) s].inUse = true;
    pm.presetListChanged = true;
    refreshEditorFlags();
    return juce::Result::ok();
}

juce::Result StateManager::overwriteDefaultPreset()
{
    const ScopedRecall recall (*this); // the values are set again from the slot
    auto& pm = *paramManager;
    if (pm.getNumPresetSlots() == 0)
        return juce::Result::fail ("there is no preset slot");

    const PresetSnapshot before (pm);
    auto& slot0 = pm.presetSlots[0];
    for (std::int32_t i = 0; i < getNumParameters(); ++i)
        slot0.setValue (i, getParameter (i).getValue());
    slot0.extraAttributes = pm.currentExtraAttributes;
    pm.storeCurrentState();
    makeSlotCurrent (pm, 0);

    if (auto written = pm.writeCurrentPresetToFile (configFileName); written.failed())
    {
        before.restore (pm);
        refreshEditorFlags();
        return written;
    }
    pm.presetSlots[0].inUse = true;
    refreshEditorFlags();
    return juce::Result::ok();
}

juce::Result StateManager::revertDefaultPreset()
{
    const ScopedRecall recall (*this);
    auto& pm = *paramManager;
    if (pm.getNumPresetSlots() == 0)
        return juce::Result::fail ("there is no preset slot");
    const PresetSnapshot before (pm);
    const HistoryMark mark (history);
    if (recordingEnabled.load())
    {
        history.pushStateEntry (pm.currentSlot().name, pm.currentValues(), pm.currentExtraAttributes);
        historyChanged = true;
    }

    auto marked = juce::Result::ok();
    {
        const juce::ScopedLock fileLock (ConfigurationStore::fileLock());
        pm.storeCurrentState();
        makeSlotCurrent (pm, 0);
        // Nothing to mark is fine; a stored default the file still holds would come back.
        if (auto r = pm.markPresetDeletedInFile (configFileName, 0);
            r.failed() && fileHoldsLivePreset (configFileName, pm.presetNumber (0)))
            marked = r;
        else
            pm.restoreStoredPreset();
    }
    if (marked.failed())
    {
        before.restore (pm);
        mark.restore();
    }
    refreshEditorFlags();
    return marked;
}

void StateManager::renameCurrentPreset (std::int32_t s, const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    auto& pm = *paramManager;
    if (! pm.isValidSlot (s))
        return;
    auto& slot = pm.presetSlots[(size_t) s];
    // Slot 0 keeps its name until a preset has been chosen (a host naming program 0 at start-up).
    if ((s == 0 && ! pm.presetChosen) || name == slot.name)
        return;

    if (s == pm.currentPreset.load() && recordingEnabled.load())
    {
        HistoryEntry e;
        e.kind = HistoryEntryKind::presetName;
        e.name = slot.name;
        e.timeStamp = platform::nowMilliseconds();
        history.push (e);
        historyChanged = true;
    }
    slot.name = name;
    slot.modified = true;
    pm.presetListChanged = true;
    presetModified = true;
}

juce::String StateManager::getPresetName (std::int32_t s)
{
    const juce::ScopedLock lock (stateLock);
    if (! paramManager->isValidSlot (s))
        return "N/A";
    const auto& name = paramManager->presetSlots[(size_t) s].name;
    return name.isEmpty() ? juce::String ("N/A") : name;
}

bool StateManager::presetNameExists (const juce::String& name, bool ignoreCase)
{
    const juce::ScopedLock lock (stateLock);
    const auto wanted = ignoreCase ? name.toLowerCase() : name;
    for (const auto& slot : paramManager->presetSlots)
        if ((ignoreCase ? slot.name.toLowerCase() : slot.name) == wanted)
            return true;
    return false;
}

juce::Result StateManager::deleteCurrentUserPreset()
{
    const ScopedRecall recall (*this);
    auto& pm = *paramManager;
    const auto d = pm.currentPreset.load();
    if (! pm.isUserSlot (d))
        return juce::Result::fail ("the current preset is no user preset");

    {
        const juce::ScopedLock fileLock (ConfigurationStore::fileLock());
        // Nothing to mark is fine (no file, no element); a preset the file still holds live would
        // come back at the next start, so then nothing is deleted.
        if (auto marked = pm.markPresetDeletedInFile (configFileName, d);
            marked.failed() && fileHoldsLivePreset (configFileName, pm.presetNumber (d)))
            return marked;
    }
    revertCurrentPreset();
    // A second live element of the same number (a hand-edited file) would have been read back;
    // the deleted slot is empty in any case.
    pm.restoreStoredPreset();

    // The history is rewritten: what was done in the deleted preset goes, and so do selections that
    // would no longer change the preset. Walking from the newest entry back, t is the preset that was
    // current when the entry was made.
    auto& h = history;
    h.redoEnd = h.position.load();
    const auto oldest = h.oldest.load();
    const auto position = h.position.load();
    std::int32_t target = -1;
    std::int32_t t = d;
    for (auto k = position; k != oldest;)
    {
        k = h.wrapDown (k);
        auto& e = h.entries[(size_t) k];
        if (isErasedWithPreset (e.kind))
        {
            if (t == d)
                e = HistoryEntry();
        }
        else if (e.kind == HistoryEntryKind::presetSelection)
        {
            const auto index = e.presetIndex;
            if (target < 0 && index != d)
                target = index;
            t = index;
            if (index == d)
                e = HistoryEntry();
        }
    }
    std::int32_t u = d;
    for (auto k = position; k != oldest;)
    {
        k = h.wrapDown (k);
        auto& e = h.entries[(size_t) k];
        if (e.kind != HistoryEntryKind::presetSelection)
            continue;
        if (e.presetIndex == u)
            e = HistoryEntry();
        else
            u = e.presetIndex;
    }

    std::vector<HistoryEntry> kept;
    for (auto k = oldest; k != position; k = h.wrapUp (k))
        if (h.entries[(size_t) k].kind != HistoryEntryKind::empty)
            kept.push_back (std::move (h.entries[(size_t) k]));
    auto n = (std::int32_t) kept.size();
    for (std::int32_t i = 0; i < n; ++i)
        h.entries[(size_t) i] = std::move (kept[(size_t) i]);
    // A selection of the preset we return to would change nothing.
    if (n > 0 && h.entries[(size_t) n - 1].kind == HistoryEntryKind::presetSelection
        && h.entries[(size_t) n - 1].presetIndex == target)
        --n;
    h.oldest = 0;
    h.position = n;
    h.redoEnd = n;
    historyChanged = true;

    pm.loadSlot (pm.isValidSlot (target) ? target : 0);
    refreshEditorFlags();
    return juce::Result::ok();
}
} // namespace vantrel
