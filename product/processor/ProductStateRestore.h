// What the product adds to the framework's restore of a host state on AAX hosts:
// - the stepped-automation check: the property element remembers the "AAX_stepped_force_old_behavior"
//   setting in force when the state was last restored; a session recalled under the other setting
//   plays its automation of stepped parameters back differently, so the editor is warned;
// - host positions of the choice parameters that gained choices in version 1.3.0: automation
//   written by an earlier version addresses the old choice grid, which the host value scale maps
//   onto the current one.
#pragma once

#include "framework/processor/StateManager.h"

#include <juce_core/juce_core.h>

#include <array>

namespace vantrel
{
namespace ProductStateRestore
{
inline constexpr const char* steppedAttribute = "AAX_stepped_force_old_behavior";
inline constexpr const char* incompatibleAutomationBanner =
    "Incompatible automation recall in session state. Click here for details (or later, go to Settings > AAX Config).";
// The first version whose choice parameters have their current number of choices.
inline constexpr const char* currentChoicesVersion = "1.3.0";
} // namespace ProductStateRestore

// Records the setting in force on the property element as "0" or "1". Returns true when the element
// already held the attribute with the other setting (the caller leaves a warning for the editor).
bool recordSteppedAutomationSetting (juce::XmlElement& properties, bool forceOldBehaviour);

// True when a state written by version stateVersion predates the current choice lists.
bool predatesCurrentChoices (const juce::String& stateVersion);

// The choice parameters whose lists grew, with their number of choices before that.
struct LegacyChoiceCount
{
    std::int32_t parameterIndex;
    std::int32_t choiceCount;
};
const std::array<LegacyChoiceCount, 4>& legacyChoiceCounts();

// With legacy set, maps each grown parameter's old choice grid onto its current one through the
// host value scale (host position = internal position / factor); without it, removes those scales.
// Holds the state manager's lock while it writes.
void applyLegacyChoiceScales (StateManager& state, bool legacy);
} // namespace vantrel
