// The per-processor keeper of the parameter state: owns the product's ParamManager and is the only
// road by which the GUI side changes parameter values. It records undo history, keeps the gesture
// state of each parameter and the flags the editor polls, holds the host parameter order, and reaches
// the product's configuration file through the shared configuration store.
//
// Every operation holds `stateLock` (recursive, priority inheritance), so operations call each
// other freely. The audio thread never takes it.
#pragma once

#include "framework/processor/ConfigurationStore.h"
#include "framework/processor/ParamManager.h"
#include "framework/processor/UndoHistory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace vantrel
{
class GlobalParamList;

// Factors between a parameter's internal position and the one sent to the host, by parameter
// index. The state restore writes them while the host may be automating on the audio thread, so
// every entry is an atomic and no entry ever moves; 0 marks "no factor".
class HostValueScales
{
public:
    explicit HostValueScales (std::int32_t count) : factors ((size_t) std::max<std::int32_t> (0, count)) {}

    void set (std::int32_t index, float factor) noexcept
    {
        if (isIndex (index))
            factors[(size_t) index].store (std::isfinite (factor) && factor > 0.0f ? factor : 0.0f);
    }
    void erase (std::int32_t index) noexcept { set (index, 0.0f); }
    bool contains (std::int32_t index) const noexcept { return at (index) > 0.0f; }
    // The factor, or 0 where there is none.
    float at (std::int32_t index) const noexcept { return isIndex (index) ? factors[(size_t) index].load() : 0.0f; }
    size_t size() const noexcept
    {
        size_t n = 0;
        for (const auto& f : factors)
            n += f.load() > 0.0f ? 1 : 0;
        return n;
    }
    bool empty() const noexcept { return size() == 0; }

private:
    bool isIndex (std::int32_t index) const noexcept { return index >= 0 && (size_t) index < factors.size(); }
    std::vector<std::atomic<float>> factors;
};

class StateManager
{
public:
    StateManager (std::unique_ptr<ParamManager> paramManager, const juce::String& configFileName);
    ~StateManager();

    StateManager (const StateManager&) = delete;
    StateManager& operator= (const StateManager&) = delete;

    // The editor's road for every value change: records undo history (outside gestures), stores the
    // position with all ordinary changed bits. A non-finite position is ignored.
    void recordParameterChange (std::int32_t index, float position);
    // A change the parameter already took `ageMs` milliseconds ago (a hook's, in a block): recorded
    // as recordParameterChange would have recorded it then, the value left as it is.
    void recordEarlierChange (std::int32_t index, float previousPosition, std::int64_t ageMs);
    // Around a slider drag: the whole drag is one undo step back to the position at its start.
    void beginParameterGesture (std::int32_t index);
    void endParameterGesture (std::int32_t index);
    // Writes a position without history and without telling the host.
    void setParameterValue (std::int32_t index, float position);
    // host position -> parameter index; must be a permutation of 0..count-1 (anything else is ignored).
    bool setHostParameterOrder (const std::vector<std::int32_t>& order);
    // Host position of a parameter and back (identity without a host order).
    std::int32_t hostPositionOf (std::int32_t parameterIndex) const;
    std::int32_t parameterAtHostPosition (std::int32_t hostPosition) const;

    // Preset selection as one undo step back to the previous slot.
    void selectPreset (std::int32_t slot);

    // ---- User presets and preset navigation (StateManagerPresets.cpp) ----
    // Reads the live user presets of the configuration file into their slots and marks them in use
    // (the construction does this; so must whoever returns the slots to their stored copies).
    // Returns the number of slots read.
    std::int32_t loadUserPresetsFromFile();
    // The next (previous) factory slot or user slot in use, without wrap-around; false when none.
    bool nextPreset();
    bool previousPreset();
    // The current slot back to its saved form: the file for a user slot or a stored default,
    // otherwise the product's set-up.
    void revertCurrentPreset();
    // The writers fail, with the reason for the user, when the file could not be written; nothing
    // then counts as stored, and the presets stay as the file holds them.
    juce::Result saveCurrentPreset();
    // Renames the current preset (one undo step) and stores it; a failed write takes the new name
    // and its undo step back.
    juce::Result saveCurrentPresetAs (const juce::String& name);
    // The edits since the last preset load become user preset slot; the previous preset returns to
    // its saved form. A failed write leaves everything as it was.
    juce::Result createUserPreset (std::int32_t slot, const juce::String& name);
    juce::Result overwriteDefaultPreset();
    // Slot 0 back to the product's default; a failed write leaves everything as it was.
    juce::Result revertDefaultPreset();
    void renameCurrentPreset (std::int32_t slot, const juce::String& name);
    // "N/A" for an empty name or a slot outside the list.
    juce::String getPresetName (std::int32_t slot);
    bool presetNameExists (const juce::String& name, bool ignoreCase);
    // Marks the current user preset deleted, drops the history made in it and returns to the preset
    // it was reached from. Fails (nothing changed) when the current slot is no user slot or the file
    // still holds the preset.
    juce::Result deleteCurrentUserPreset();

    // ---- A/B states, state capture and partial presets (StateManagerAB.cpp) ----
    void selectA();
    void selectB();
    void copyAToB();
    void copyBToA();
    void captureState (PresetState& record);
    // One undo step; false (nothing changed) for a record of another parameter count.
    bool applyState (const PresetState& record);
    // The current state as a preset element: display texts of every saved parameter, extra attributes.
    void captureStateXml (juce::XmlElement& element);
    // A full or partial ("_Partial_") preset element as one undo step.
    void applyPartialPreset (const juce::XmlElement& element, bool startFromDefaults);
    // Returns parameters first..last to the current preset's stored values as one undo step.
    void pushParameterRangeUndo (std::int32_t first, std::int32_t last);
    // Moves the blocks key+from..key+to so that their key positions ascend in list order.
    void sortParameterBlocks (const std::vector<std::int32_t>& keys, std::int32_t from, std::int32_t to);
    // The state copy code: one line of XML, an element named after the product without blanks.
    static juce::String stateCodeTag (const juce::String& productName);
    juce::String getStateCode (const juce::String& productName);
    // Applies a pasted state code as one undo step. False, changing nothing, for text that is no XML
    // or names another product; attributes that do not parse are skipped. sharedPresetName receives
    // the share code's "_preset_name" (empty without one).
    bool applyStateCode (const juce::String& text, const juce::String& productName,
                         juce::String* sharedPresetName = nullptr);
    // ---- end of preset and A/B operations ----

    // Undo and redo; false when nothing was done (recording off, or that side empty).
    bool undo();
    bool redo();
    // The entry that goes forward again from the state just before e is applied.
    HistoryEntry makeInverseEntry (const HistoryEntry& e);
    void applyHistoryEntry (const HistoryEntry& e);
    // The toolbar's tooltip for an entry; empty for an empty entry.
    juce::String getUndoRedoText (const HistoryEntry& e);
    // The texts of the next undo and redo (empty when that side is empty).
    juce::String getUndoText();
    juce::String getRedoText();

    // equalsOtherABState and presetModified from the ParamManager.
    void refreshEditorFlags();

    // The product configuration file, shared with every other state manager of the process.
    bool getConfigValue (const juce::String& section, const juce::String& key, const juce::String& alternativeKey,
                         juce::String& value);
    ConfigWriteResult setConfigValue (const juce::String& section, const juce::String& key, const juce::String& value,
                                      juce::String* whyNot = nullptr);
    bool reloadConfigFile();
    // Snap list of parameter index from defaultText, or with useConfiguration from section "snap".
    void loadSnapValues (std::int32_t index, const juce::String& defaultText, bool useConfiguration);
    // Adds every parameter's snap list that section "snap" does not hold yet (never overwrites).
    ConfigWriteResult saveSnapValues();
    ConfigurationStore& getConfigurationStore() noexcept { return configStore; }

    juce::CriticalSection& getLock() noexcept { return stateLock; }
    std::int32_t getNumParameters() const noexcept { return paramManager->getNumParameters(); }
    Parameter& getParameter (std::int32_t index) const noexcept { return paramManager->getParameter (index); }
    bool isGestureActive (std::int32_t index) const;

    std::unique_ptr<ParamManager> paramManager;
    juce::CriticalSection stateLock; // recursive, priority inheritance
    const juce::String configFileName;
    juce::String configFilePath;
    // The editor reads these once per tick without the lock.
    std::atomic<std::int32_t> configChangeSeen { 0 };
    std::atomic<bool> equalsOtherABState { false };
    std::atomic<bool> presetModified { false };
    std::vector<bool> gestureActive;
    std::atomic<bool> historyChanged { false };
    std::atomic<double> sampleRate { 0.0 };
    GlobalParamList* globalSettings = nullptr;
    UndoHistory history;
    std::atomic<bool> recordingEnabled { true };
    // Set once while the processor is built, read-only afterwards.
    bool hasHostOrder = false;
    std::vector<std::int32_t> hostOrder;        // host position -> parameter index
    std::vector<std::int32_t> hostOrderInverse; // parameter index -> host position
    // Written by the product's state restore; read by the host adapters on any thread.
    HostValueScales hostValueScale;

    // Recalls of a whole state (a preset, an A/B record, a state code, a host state, and the undo
    // of one of them), odd while one is being applied. Read without the lock by the DSP side, to
    // tell values that arrived together from a user's move of one control.
    std::atomic<std::uint32_t> stateRecalls { 0 };
    // Held while a recalled state is applied: takes stateLock and counts the outermost recall.
    class ScopedRecall
    {
    public:
        explicit ScopedRecall (StateManager& owner);
        ~ScopedRecall();
        ScopedRecall (const ScopedRecall&) = delete;
        ScopedRecall& operator= (const ScopedRecall&) = delete;

    private:
        StateManager& manager;
        const juce::ScopedLock lock;
    };

private:
    bool isValidIndex (std::int32_t index) const noexcept { return index >= 0 && index < getNumParameters(); }
    // The nearest factory slot or user slot in use after (+1) or before (−1) the current one.
    bool stepToSelectablePreset (int direction);
    juce::String describePosition (std::int32_t index, float position) const;

    ConfigurationStore configStore;
    int recallDepth = 0; // under stateLock
};
} // namespace vantrel
