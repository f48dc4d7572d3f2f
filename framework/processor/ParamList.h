// A fixed-size, owning, indexed list of parameters: everything else addresses parameters by index.
// The product's parameters live in a ParamManager and the global settings in a GlobalParamList, both
// derived from it. A list can store its values into a small settings file in the maker's folder (one
// child element per parameter id, holding the display text) and read them back.
#pragma once

#include "framework/processor/Parameter.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vantrel
{
class ParamList
{
public:
    explicit ParamList (std::int32_t count);
    virtual ~ParamList(); // deletes the parameters from the last slot to the first

    ParamList (const ParamList&) = delete;
    ParamList& operator= (const ParamList&) = delete;

    // Stores the parameter in slot index, deleting the one it replaces. An index outside the list
    // stores nothing (the parameter is deleted) and returns false.
    virtual bool setParameter (std::int32_t index, std::unique_ptr<Parameter> parameter);

    // The parameter in slot index, or invalidParameter() for an index outside the list or an empty slot.
    Parameter& getParameter (std::int32_t index) const noexcept;
    std::int32_t getNumParameters() const noexcept { return count; }

    // Gives every continuous parameter its default snap grid and marks the list completed once every
    // slot is filled; stops at the first empty slot (the list then stays incomplete).
    bool complete();
    bool isCompleted() const noexcept { return completed; }

    // Whether any parameter raised its DSP bit since the last take (true at first); taking lowers it.
    bool takeDspChanges() noexcept { return dspChanges.exchange (false, std::memory_order_acq_rel); }
    // Whether a take now would find a change: one load, for the block that has nothing to dispatch.
    bool hasDspChanges() const noexcept { return dspChanges.load (std::memory_order_acquire); }
    // For a dispatch that stopped before it had seen every raised bit.
    void keepDspChanges() noexcept { dspChanges.store (true, std::memory_order_release); }

    // Writes each saved parameter (no flag 0x0400) into root: the first child whose tag equals the id
    // ignoring case gets the display text as its only text; otherwise a new child is appended.
    // Other children and attributes of root stay as they are.
    void writeToXml (juce::XmlElement& root) const;

    // Writes the list into the settings file `name` in the maker's folder (created when missing),
    // keeping what else the file holds. Fails, with the reason, when the folder cannot be made, the
    // file exists but cannot be read (it is the user's and stays as it is) or the write fails.
    juce::Result saveToFile (const juce::String& name) const;

    // Reads the list from the settings file `name`. A missing file is written with the current
    // values; one that is empty, truncated, not XML, not a regular file or has a foreign root leaves
    // the values as they are, stays untouched and is reported once (ConfigurationFiles.h).
    // Returns true when values were read from the file.
    bool loadFromFile (const juce::String& name);

protected:
    std::vector<std::unique_ptr<Parameter>> entries;
    std::int32_t count = 0;
    bool completed = false;
    std::atomic<bool> dspChanges { true };
};
} // namespace vantrel
