// Small seams over what the process takes from its surroundings: the application-data folder,
// the millisecond clock and the random source. Tests replace them; production uses the system's.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vantrel::platform
{
// The user's application-data folder (XDG config folder here). An override, when set, wins.
juce::File applicationDataDirectory();
void setApplicationDataDirectoryOverride (const juce::File& folder); // empty File clears it

// The maker's folder "Vantrel" inside the application-data folder; created on demand by writers.
juce::File makerFolder();

// Milliseconds from a monotonic source; undo merging and similar timing rules read this.
std::int64_t nowMilliseconds();
void setClockOverride (std::function<std::int64_t()> clock); // empty function clears it

// Uniform 32-bit random numbers (the global "id" setting and other one-off draws).
std::uint32_t nextRandom();
void setRandomOverride (std::function<std::uint32_t()> source); // empty function clears it
} // namespace vantrel::platform
