// StateManager: construction, value changes, gestures, host order, undo and redo with their texts,
// and the road to the shared configuration store.
#include "framework/processor/StateManager.h"

#include "framework/processor/ConfigurationFiles.h"
#include "framework/processor/Platform.h"
#include "framework/processor/StringArrays.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace vantrel
{
namespace
{
// Changes parameter values under one recursive lock while keeping undo history and the flags the
// editor polls in step with them. An edit records the position it leaves and then stores the new
// one; a drag records only its start and drops that entry again if it ends there. Undo and redo
// build the inverse of an entry from the present state, apply the entry, and put the inverse in
// the history ring for the way back. Whole-state changes are also bracketed by a recall counter
// that is odd while they run.
constexpr std::uint32_t allButHostBit = ParameterChangedBits::allOrdinary & ~ParameterChangedBits::hostNotification;
// A kind-8 entry's text names at most this many parameters.
constexpr int maxNamedParameters = 6;

// Parameters carrying the flag still take their values and mark the preset modified; they only
// leave no history entry.
bool isRecorded (const Parameter& p)
{
    return (p.getFlags() & ParameterFlags::notRecordedInUndo) == 0;
}

// On equal names the text from `from` wins; names found only in `into` stay, so this adds and
// overwrites but removes nothing.
void mergeExtraAttributes (ExtraAttributes& into, const ExtraAttributes& from)
{
    for (const auto& [name, text] : from)
        into[name] = text;
}
} // namespace

// A null manager becomes one with no parameters, so `paramManager` is never null after
// construction. The sizes are read from the member, since the argument has been moved from by
// then; this relies on `paramManager` being declared before the members sized from it.
StateManager::StateManager (std::unique_ptr<ParamManager> manager, const juce::String& fileName)
    : paramManager (manager != nullptr ? std::move (manager) : std::make_unique<ParamManager> (0)),
      configFileName (fileName),
      configFilePath (getSettingsFile (fileName)),
      gestureActive ((size_t) paramManager->getNumParameters(), false),
      history (paramManager->getNumParameters()),
      hostValueScale (paramManager->getNumParameters()),
      configStore (fileName)
{
    // User presets stored in an earlier session stay reachable.
    loadUserPresetsFromFile();
}

// Members go in reverse order; the ParamManager (and with it every parameter) goes last.
StateManager::~StateManager() = default;

// Takes the lock even to read one flag: std::vector<bool> packs several flags into one word, so a
// write for another index could collide with this read. An index out of range reads as no gesture.
bool StateManager::isGestureActive (std::int32_t index) const
{
    const juce::ScopedLock lock (stateLock);
    return isValidIndex (index) && gestureActive[(size_t) index];
}

// History keeps where the control came from, not where it went: a move from 0.2 to 0.5 records
// 0.2. The value is stored even when nothing is recorded, as within a gesture or with recording
// off.
void StateManager::recordParameterChange (std::int32_t index, float x)
{
    const juce::ScopedLock lock (stateLock);
    if (! isValidIndex (index) || ! std::isfinite (x))
        return;

    auto& p = getParameter (index);
    // Must be read before the new position is stored, otherwise undo would have nothing to go back
    // to.
    const float before = p.getNormalisedValue();
    if (! gestureActive[(size_t) index] && recordingEnabled.load() && isRecorded (p) && before != x)
        if (history.recordValueChange (index, before, platform::nowMilliseconds()))
            historyChanged = true;

    p.setNormalisedValue (1, ParameterChangedBits::allOrdinary, x);
    equalsOtherABState = false;
    presetModified = true; // no comparison: any edit counts
}

// The parameter already holds its new value, so the earlier position comes from the caller and is
// compared with the present one. If the two are equal, nothing is recorded, yet the flags are
// still set. A negative age counts as 0, so that no entry is dated in the future.
void StateManager::recordEarlierChange (std::int32_t index, float previous, std::int64_t ageMs)
{
    const juce::ScopedLock lock (stateLock);
    if (! isValidIndex (index) || ! std::isfinite (previous))
        return;

    const auto& p = getParameter (index);
    // Dated when it was made, so that it joins the user change that caused it as it would have.
    if (! gestureActive[(size_t) index] && recordingEnabled.load() && isRecorded (p) && previous != p.getNormalisedValue())
        if (history.recordValueChange (index, previous, platform::nowMilliseconds() - std::max<std::int64_t> (0, ageMs)))
            historyChanged = true;

    equalsOtherABState = false;
    presetModified = true;
}

// Pushes the start position as an entry at once; the changes that follow see the gesture flag and
// record nothing, which makes the whole drag one undo step. The flag is set even when nothing is
// recorded.
void StateManager::beginParameterGesture (std::int32_t index)
{
    const juce::ScopedLock lock (stateLock);
    if (! isValidIndex (index))
        return;
    auto& p = getParameter (index);
    if (recordingEnabled.load() && isRecorded (p))
    {
        history.pushParameterEntry (index, p.getNormalisedValue());
        historyChanged = true;
    }
    gestureActive[(size_t) index] = true;
}

// Clears the flag on every path with a valid index, as a flag left set would keep later changes of
// this parameter out of the history.
void StateManager::endParameterGesture (std::int32_t index)
{
    const juce::ScopedLock lock (stateLock);
    if (! isValidIndex (index))
        return;
    auto& p = getParameter (index);
    if (recordingEnabled.load() && ! history.isEmpty())
    {
        // The entry counts as this drag's start only if kind, index and position all match. A drag
        // 0.3, 0.7, 0.3 finds its own 0.3 and is dropped; if another parameter was recorded
        // meanwhile, the newest entry is not this one and stays.
        const auto& last = history.newest();
        // A drag that ended where it started leaves no undo step.
        if (last.kind == HistoryEntryKind::parameterValue && last.parameterIndex == index
            && last.position == p.getNormalisedValue() && isRecorded (p))
        {
            history.pop();
            // Each change during the drag set this flag to false, so with the position back at its
            // start it has to be compared anew.
            equalsOtherABState = paramManager->equalsOtherABState();
            historyChanged = true;
        }
    }
    gestureActive[(size_t) index] = false;
}

// Unlike recordParameterChange, this writes no history, leaves the host bit out of the changed
// bits, and returns early on an equal position, so that an unchanged value does not mark the
// preset modified.
void StateManager::setParameterValue (std::int32_t index, float x)
{
    const juce::ScopedLock lock (stateLock);
    if (! std::isfinite (x))
        return;
    auto& p = getParameter (index);
    if (p.getNormalisedValue() == x)
        return;
    p.setNormalisedValue (0, allButHostBit, x);
    equalsOtherABState = false;
    presetModified = true;
}

// Checks the whole order before storing any of it, so a refused order leaves the mapping in use
// untouched. The right length, the range check and the absence of repeats together make it a
// permutation. Example: {2, 0, 1} gives the inverse {1, 2, 0}, as parameter 0 sits at host
// position 1.
bool StateManager::setHostParameterOrder (const std::vector<std::int32_t>& order)
{
    const auto count = getNumParameters();
    if ((std::int32_t) order.size() != count)
        return false;
    std::vector<std::int32_t> inverse ((size_t) count, -1);
    for (std::int32_t h = 0; h < count; ++h)
    {
        const auto p = order[(size_t) h];
        if (p < 0 || p >= count || inverse[(size_t) p] >= 0)
            return false; // not a permutation: keep the identity
        inverse[(size_t) p] = h;
    }
    hostOrder = order;
    hostOrderInverse = std::move (inverse);
    hasHostOrder = true;
    return true;
}

// An index outside the table comes back unchanged, the same as when no host order is set.
std::int32_t StateManager::hostPositionOf (std::int32_t parameterIndex) const
{
    if (hasHostOrder && parameterIndex >= 0 && (size_t) parameterIndex < hostOrderInverse.size())
        return hostOrderInverse[(size_t) parameterIndex];
    return parameterIndex;
}

std::int32_t StateManager::parameterAtHostPosition (std::int32_t hostPosition) const
{
    if (hasHostOrder && hostPosition >= 0 && (size_t) hostPosition < hostOrder.size())
        return hostOrder[(size_t) hostPosition];
    return hostPosition;
}

// The lock is taken in the initialiser list, before the body touches `recallDepth`. Only the
// outermost recall moves the counter: from 4 it goes to 5, a nested recall leaves it at 5, and the
// outermost end makes it 6.
StateManager::ScopedRecall::ScopedRecall (StateManager& owner) : manager (owner), lock (owner.stateLock)
{
    if (manager.recallDepth++ == 0)
        manager.stateRecalls.fetch_add (1);
    // A hook that reads any value set from here on also reads the count moved.
    std::atomic_thread_fence (std::memory_order_release);
}

// The body runs before the `lock` member is released, so the depth is still guarded here and the
// counter is even again before another thread can start a recall.
StateManager::ScopedRecall::~ScopedRecall()
{
    if (--manager.recallDepth == 0)
        manager.stateRecalls.fetch_add (1);
}

void StateManager::selectPreset (std::int32_t slot)
{
    const ScopedRecall recall (*this);
    if (recordingEnabled.load())
    {
        // Pushed before the slot is loaded, since the entry must name the slot being left.
        history.pushPresetEntry (paramManager->currentPreset.load());
        historyChanged = true;
    }
    if (paramManager->isValidSlot (slot))
        paramManager->loadSlot (slot);
    refreshEditorFlags();
}

// Replaces the flags' quick guesses with real comparisons. Edits simply set them to "differs" and
// "modified"; after a preset load, an undo or a redo the state may match again, which only
// comparing can tell.
void StateManager::refreshEditorFlags()
{
    const juce::ScopedLock lock (stateLock);
    equalsOtherABState = paramManager->equalsOtherABState();
    presetModified = paramManager->isCurrentPresetModified();
}

bool StateManager::undo()
{
    const juce::ScopedLock lock (stateLock);
    if (! recordingEnabled.load() || ! history.canUndo())
        return false;

    // A copy, because the inverse is written into the ring below and may land in the very slot
    // this entry came from.
    const HistoryEntry e = history.newest();
    // Must come before the entry is applied: it reads the values that applying is about to
    // overwrite.
    HistoryEntry inverse = makeInverseEntry (e);
    applyHistoryEntry (e);
    // The position steps down first and the inverse goes to the slot it then points at. Redo
    // writes there and steps up afterwards, so both use one slot: undo from position 5 fills slot
    // 4, and redo refills slot 4 and returns to 5.
    history.position = history.wrapDown (history.position.load());
    history.entries[(size_t) history.position.load()] = std::move (inverse);
    refreshEditorFlags();
    historyChanged = true;
    return true;
}

bool StateManager::redo()
{
    const juce::ScopedLock lock (stateLock);
    if (! recordingEnabled.load() || ! history.canRedo())
        return false;

    const HistoryEntry e = history.nextRedo();
    HistoryEntry inverse = makeInverseEntry (e);
    applyHistoryEntry (e);
    history.entries[(size_t) history.position.load()] = std::move (inverse);
    history.position = history.wrapUp (history.position.load());
    refreshEditorFlags();
    historyChanged = true;
    return true;
}

// The inverse has the same kind as `e`, so applyHistoryEntry serves both directions, and it
// captures only what that kind overwrites. It changes no state itself.
HistoryEntry StateManager::makeInverseEntry (const HistoryEntry& e)
{
    const juce::ScopedLock lock (stateLock);
    auto& pm = *paramManager;
    HistoryEntry inv;
    inv.kind = e.kind;
    inv.timeStamp = platform::nowMilliseconds();
    switch (e.kind)
    {
        case HistoryEntryKind::parameterValue:
            inv.parameterIndex = e.parameterIndex;
            inv.position = getParameter (e.parameterIndex).getNormalisedValue();
            break;
        case HistoryEntryKind::presetSelection:
            inv.presetIndex = pm.currentPreset.load();
            break;
        case HistoryEntryKind::wholeState:
            inv.values = pm.currentValues();
            inv.name = pm.currentSlot().name;
            inv.extraAttributes = pm.currentExtraAttributes;
            break;
        case HistoryEntryKind::abSelection:
            inv.abIndex = pm.bSelected.load() ? 1 : 0;
            break;
        case HistoryEntryKind::copyAToB:
        case HistoryEntryKind::copyBToA:
        {
            inv.linked = pm.abLinked.load() ? 1 : 0;
            // With A and B linked, the link flag alone is enough to go back, so no values are
            // captured. Otherwise the record the copy writes into is saved: B for A>B, A for B>A.
            if (! pm.abLinked.load())
            {
                const auto& overwritten = e.kind == HistoryEntryKind::copyAToB ? pm.abRecordB : pm.abRecordA;
                inv.values = overwritten.values;
                inv.extraAttributes = overwritten.extraAttributes;
            }
            break;
        }
        case HistoryEntryKind::presetName:
            inv.name = pm.currentSlot().name;
            break;
        case HistoryEntryKind::parameterValues:
            // Covers exactly the parameters named in `e`, so the way back touches no others.
            for (const auto& [index, position] : e.positions)
                inv.positions[index] = getParameter (index).getNormalisedValue();
            break;
        case HistoryEntryKind::empty:
            break;
    }
    return inv;
}

void StateManager::applyHistoryEntry (const HistoryEntry& e)
{
    // Taken here as well because the kinds that are no recall get no lock from ScopedRecall; the
    // lock is recursive, so holding it twice does no harm.
    const juce::ScopedLock lock (stateLock);
    // Going back to a whole state is a recall; stepping one control back is not.
    std::optional<ScopedRecall> recall;
    if (e.kind == HistoryEntryKind::presetSelection || e.kind == HistoryEntryKind::wholeState
        || e.kind == HistoryEntryKind::abSelection || e.kind == HistoryEntryKind::copyAToB
        || e.kind == HistoryEntryKind::copyBToA)
        recall.emplace (*this);
    auto& pm = *paramManager;
    const auto count = getNumParameters();

    // Parameters beyond the end of a shorter list are set to 0.0 rather than left alone: with
    // three parameters and two values, the third becomes 0.0.
    const auto setAllValues = [&] (const std::vector<double>& values) {
        for (std::int32_t i = 0; i < count; ++i)
            getParameter (i).setValue (true, (size_t) i < values.size() ? values[(size_t) i] : 0.0);
    };
    // Slot 0 keeps its name until a preset has been chosen.
    const auto takeSlotName = [&] (const juce::String& name) {
        if (pm.currentPreset.load() == 0 && ! pm.presetChosen)
            return;
        auto& slot = pm.currentSlot();
        if (slot.name != name)
        {
            slot.name = name;
            slot.modified = true;
            pm.presetListChanged = true;
        }
    };
    const auto overwriteRecord = [&] (PresetState& record) {
        for (std::int32_t i = 0; i < count; ++i)
            record.setValue (i, (size_t) i < e.values.size() ? e.values[(size_t) i] : 0.0);
        record.extraAttributes = e.extraAttributes;
    };

    switch (e.kind)
    {
        case HistoryEntryKind::parameterValue:
            getParameter (e.parameterIndex).setNormalisedValue (1, ParameterChangedBits::allOrdinary, e.position);
            break;
        case HistoryEntryKind::presetSelection:
            pm.loadSlot (e.presetIndex); // ignores an index outside the slots
            break;
        case HistoryEntryKind::wholeState:
            setAllValues (e.values);
            takeSlotName (e.name);
            mergeExtraAttributes (pm.currentExtraAttributes, e.extraAttributes);
            break;
        case HistoryEntryKind::abSelection:
        {
            // Comes first, while the parameters still show the side being left and `bSelected`
            // still names it; both are overwritten below.
            pm.storeCurrentState();
            const auto& r = e.abIndex == 1 ? pm.abRecordB : pm.abRecordA;
            for (std::int32_t i = 0; i < count; ++i)
            {
                auto& p = getParameter (i);
                p.setValue (false, r.getValue (i));
                p.setDefault (r.getDefault (i));
            }
            // Replaces the attributes as a whole, unlike the merge used for whole states, so names
            // known only to the side being left do not carry over.
            pm.currentExtraAttributes = r.extraAttributes;
            pm.bSelected = e.abIndex == 1;
            break;
        }
        case HistoryEntryKind::copyAToB:
        case HistoryEntryKind::copyBToA:
        {
            pm.abLinked = e.linked != 0;
            if (e.linked != 0)
                break;
            // The copy overwrote B (A>B) or A (B>A); when that record is the selected one, the
            // parameters show it.
            const bool overwroteSelected = (e.kind == HistoryEntryKind::copyAToB) == pm.bSelected.load();
            // Example: A>B with B selected compares true with true, so the parameters take the old
            // values. A>B with A selected compares true with false, so only record B is rewritten
            // and the parameters stay.
            if (overwroteSelected)
            {
                setAllValues (e.values);
                mergeExtraAttributes (pm.currentExtraAttributes, e.extraAttributes);
            }
            else
            {
                overwriteRecord (e.kind == HistoryEntryKind::copyAToB ? pm.abRecordB : pm.abRecordA);
            }
            break;
        }
        case HistoryEntryKind::presetName:
            takeSlotName (e.name);
            break;
        case HistoryEntryKind::parameterValues:
            for (const auto& [index, position] : e.positions)
                getParameter (index).setNormalisedValue (1, ParameterChangedBits::allOrdinary, position);
            break;
        case HistoryEntryKind::empty:
            break;
    }
}

// The unit follows after a blank; a parameter without one gets no trailing blank.
juce::String StateManager::describePosition (std::int32_t index, float position) const
{
    const auto& p = getParameter (index);
    auto text = p.getTextForNormalised (position);
    const auto unit = p.getUnit();
    if (unit.isNotEmpty())
        text << " " << unit;
    return text;
}

// Describes where applying the entry leads, not what the user did. Redo entries are inverses of
// the same kinds, so they share these texts.
juce::String StateManager::getUndoRedoText (const HistoryEntry& e)
{
    const juce::ScopedLock lock (stateLock);
    auto& pm = *paramManager;
    switch (e.kind)
    {
        case HistoryEntryKind::parameterValue:
            return "Change \"" + getParameter (e.parameterIndex).getName() + "\" parameter value back to "
                 + describePosition (e.parameterIndex, e.position);
        case HistoryEntryKind::presetSelection:
        {
            // The slot's name is looked up now, not when the entry was made, so a preset renamed
            // since then shows its new name.
            const auto name = pm.isValidSlot (e.presetIndex) ? pm.presetSlots[(size_t) e.presetIndex].name : juce::String();
            return "Change the current preset back to \"" + name + "\"";
        }
        case HistoryEntryKind::wholeState:
            return "Restore \"" + e.name + "\" preset values";
        case HistoryEntryKind::abSelection:
        {
            char text[32];
            std::snprintf (text, sizeof (text), "Restore A/B back to %c", "AB"[e.abIndex == 1 ? 1 : 0]);
            return text;
        }
        case HistoryEntryKind::copyAToB:
            return e.linked != 0 ? "Revert A>B to initial state" : "Restore overwritten values by copy A>B operation";
        case HistoryEntryKind::copyBToA:
            return e.linked != 0 ? "Revert B>A to initial state" : "Restore overwritten values by copy B>A operation";
        case HistoryEntryKind::presetName:
            return "Restore the preset name back to \"" + e.name + "\"";
        case HistoryEntryKind::parameterValues:
        {
            juce::String text;
            int k = 0;
            for (const auto& [index, position] : e.positions)
            {
                text << (k == 0 ? "Change " : " and ") << "\"" << getParameter (index).getName() << "\" to "
                     << describePosition (index, position);
                if (k == maxNamedParameters - 1)
                {
                    text << " <...>";
                    break;
                }
                ++k;
            }
            return text;
        }
        case HistoryEntryKind::empty:
            break;
    }
    return {};
}

// The lock is held over both the check and the read, so the entry cannot vanish in between.
juce::String StateManager::getUndoText()
{
    const juce::ScopedLock lock (stateLock);
    return history.canUndo() ? getUndoRedoText (history.newest()) : juce::String();
}

juce::String StateManager::getRedoText()
{
    const juce::ScopedLock lock (stateLock);
    return history.canRedo() ? getUndoRedoText (history.nextRedo()) : juce::String();
}

bool StateManager::getConfigValue (const juce::String& section, const juce::String& key,
                                   const juce::String& alternativeKey, juce::String& value)
{
    return configStore.getConfigValue (section, key, alternativeKey, value);
}

ConfigWriteResult StateManager::setConfigValue (const juce::String& section, const juce::String& key,
                                                const juce::String& value, juce::String* whyNot)
{
    return configStore.setConfigValue (section, key, value, whyNot);
}

bool StateManager::reloadConfigFile()
{
    return configStore.reloadConfigFile();
}

// Either text goes through setSnapValues, so both the list form and the range form with a leading
// colon are understood.
void StateManager::loadSnapValues (std::int32_t index, const juce::String& defaultText, bool useConfiguration)
{
    auto& p = getParameter (index);
    p.setSnapValues (useConfiguration ? configStore.readSnapText (p.getId(), defaultText) : defaultText);
}

// Lists are written as their single values, so one set from a range text such as ":0:10:5" is
// stored as its points, not as the range.
ConfigWriteResult StateManager::saveSnapValues()
{
    std::vector<ConfigurationStore::SnapEntry> entries;
    for (std::int32_t i = 0; i < getNumParameters(); ++i)
    {
        const auto& p = getParameter (i);
        // Keeps a reference for the whole loop, so a list replaced by another thread meanwhile
        // stays alive and unchanged here.
        const auto snaps = p.getSnapValues();
        if (snaps == nullptr || snaps->empty())
            continue;
        auto texts = stringArrayWithRoom ((int) snaps->size());
        for (const auto v : *snaps)
            texts.add (p.valueToText (v));
        entries.push_back ({ p.getId(), p.getAlternativeId(), texts.joinIntoString (",") });
    }
    return configStore.addMissingSnapEntries (entries);
}
} // namespace vantrel
