// The product's parameter list, handed to and owned by the StateManager. The preset system extends
// it with the 85 preset slots, their stored copies, the A/B records and the current slot.
#pragma once

#include "framework/processor/ParamList.h"
#include "framework/processor/PresetState.h"

#include <atomic>
#include <set>

namespace vantrel
{
class ParamManager : public ParamList
{
public:
    explicit ParamManager (std::int32_t count);
    ~ParamManager() override;

    // The preset system (ParamManagerPresets.cpp). None of these lock: the StateManager calls them
    // under its lock; the product calls them while it builds the manager.

    static constexpr std::int32_t defaultFactoryPresetCount = 25;
    static constexpr std::int32_t defaultUserPresetCount = 60;

    // Fills the slots: factory slot 0 "Default", the other factory slots "PRST%03d", the user slots
    // "USER%03d" (numbered from 1 among the user slots), each with the parameters' current values and
    // every set bit. Also resizes the A/B records.
    void initPresetSlots (std::int32_t factoryCount = defaultFactoryPresetCount,
                          std::int32_t userCount = defaultUserPresetCount);
    // Ends the product's set-up once the factory presets are read: clears `modified`, makes each slot's
    // defaults its values, takes the stored copies, loads slot 0 (values and defaults) and makes A and B
    // linked copies of it. The current extra attributes become the registered names and defaults.
    void finishPresetSetUp();

    // A preset element: one attribute per saved parameter (display text), the extra attributes and,
    // withLogical, a child "logical" with the plain numbers. Existing attributes keep their place.
    void writePresetXml (const PresetState& record, juce::XmlElement& element, bool withLogical) const;
    // Reads a preset element into record (full or partial, see "_Partial_"); marks it in use.
    void readPresetXml (PresetState& record, const juce::XmlElement& element) const;

    // The current state goes into the current slot and the A/B record(s) that follow it.
    void storeCurrentState();
    // Values (with force) and defaults of the record into the parameters, skipping flag 0x0100.
    void loadPreset (const PresetState& record);
    // Values only (with force), no flag test.
    void applyPresetState (const PresetState& record);
    // The current slot returns to its stored copy and the parameters follow it.
    void restoreStoredPreset();
    // Loads slot s as a preset selection does: stores the current state first, then loads s.
    void loadSlot (std::int32_t slot);
    // Every slot back to its stored copy, slot 0 current and applied, A/B linked copies of it (the
    // restore of a host state blob).
    void resetToStoredPresets();

    // User presets in the product configuration file `fileName` (ParamManagerPresetFile.cpp). The
    // file is replaced whole through a temporary file; a file that does not parse is never written.
    // Stores the current slot as its "preset" element ("_No_", "_Name_", texts, "logical"). Only a
    // write that reached the disk marks the slot in use; otherwise the result says why not.
    juce::Result writeCurrentPresetToFile (const juce::String& fileName);
    // The current slot back to its stored copy, then to its element in the file when there is a live one.
    void reloadCurrentPresetFromFile (const juce::String& fileName);
    // Sets "_Deleted_"="1" on slot s's element; fails, with the reason, when nothing could be written.
    juce::Result markPresetDeletedInFile (const juce::String& fileName, std::int32_t slot) const;
    // The first user slot no live element names, or -1 when all are taken.
    std::int32_t findFreeUserPresetSlot (const juce::String& fileName) const;

    bool equalsOtherABState() const;
    bool isCurrentPresetModified() const;

    std::int32_t getNumPresetSlots() const noexcept { return (std::int32_t) presetSlots.size(); }
    bool isValidSlot (std::int32_t slot) const noexcept { return slot >= 0 && slot < getNumPresetSlots(); }
    bool isUserSlot (std::int32_t slot) const noexcept { return slot >= factoryPresetCount && isValidSlot (slot); }
    PresetState& currentSlot() { return presetSlots[(size_t) currentPreset.load()]; }
    const PresetState& currentSlot() const { return presetSlots[(size_t) currentPreset.load()]; }
    // "_No_" of slot s and back.
    std::int32_t presetNumber (std::int32_t slot) const noexcept { return presetNumberForSlot (slot, factoryPresetCount); }
    std::int32_t slotForNumber (std::int32_t number) const noexcept { return slotForPresetNumber (number, factoryPresetCount); }
    // Every parameter's getValue, in index order.
    std::vector<double> currentValues() const;

    std::set<juce::String> extraAttributeNames;
    ExtraAttributes currentExtraAttributes;
    ExtraAttributes defaultExtraAttributes;
    std::vector<PresetState> presetSlots;
    std::vector<PresetState> storedPresets;
    std::int32_t factoryPresetCount = defaultFactoryPresetCount;
    std::int32_t userPresetCount = defaultUserPresetCount;
    // The editor reads these once per tick without the state lock.
    std::atomic<std::int32_t> currentPreset { 0 };
    bool presetChosen = false;
    PresetState abRecordA;
    PresetState abRecordB;
    std::atomic<bool> bSelected { false };
    std::atomic<bool> abLinked { true };
    std::atomic<bool> presetListChanged { false };
    bool presetSelectionChanged = true; // read and cleared under the state lock

private:
    PresetState& selectedABRecord() { return bSelected.load() ? abRecordB : abRecordA; }
    const PresetState& otherABRecord() const { return bSelected.load() ? abRecordA : abRecordB; }
    void takeCurrentState (PresetState& record) const;
};
} // namespace vantrel
