// One host session over a plug-in module: start-up, the SDK version, registration, the unload
// check and shut-down, in the host's order, with everything the plug-in said recorded.
#pragma once

#include "tools/aaxhost/PluginModule.h"
#include "tools/aaxhost/StandInDescription.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace aaxhost
{
struct RegistrationOutcome
{
    std::string error;                  // the module could not be used at all
    ACFRESULT startup = 0;
    std::uint64_t sdkVersion = 0;
    ACFRESULT sdkVersionResult = 0;
    ACFRESULT registration = 0;
    bool gotDefinition = false;
    ACFRESULT canUnloadAfterRegistration = 0;
    ACFRESULT shutdown = 0;
};

// Runs the session on an open module with the given host; the host keeps the records.
RegistrationOutcome runRegistration (PluginModule& module, StandInHost& host);

// Prints the outcome and the description the plug-in gave, one fact per line.
void printRegistration (std::ostream& out, const RegistrationOutcome& outcome, const StandInHost& host);

// Texts used in the report.
std::string fourCharText (std::uint32_t code);
std::string resultText (std::int32_t code);
} // namespace aaxhost
