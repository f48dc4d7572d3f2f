// The bodies of the module's seven entry points. The exported C functions are one-line calls into
// these, which never let an exception escape: anything thrown becomes a result code.
#pragma once

#include "host/aax/Interfaces/ACFEntryPoints.h"
#include "host/aax/Interfaces/AAX_Errors.h"

class AAX_VCollection;

// Describes the plug-in's effects into the collection; 0 on success.
using EffectDescriptionBuilder = AAX_Result (*) (AAX_VCollection& collection);

// Builds the collection over the host, lets `build` describe the effects and hands the host its
// plug-in definition. Exceptions are traced and mapped to result codes here.
AAX_Result AAXRegisterPlugin (IACFUnknown* host, IACFPluginDefinition** outDefinition, EffectDescriptionBuilder build) noexcept;

namespace acf_entry
{
ACFRESULT registerPlugin (IACFUnknown* host, IACFPluginDefinition** outDefinition, EffectDescriptionBuilder build) noexcept;
ACFRESULT registerComponent (IACFUnknown* host, const acfCLSID* classId, IACFUnknown** outComponent) noexcept;
ACFRESULT getClassFactory (IACFUnknown* host, const acfCLSID* classId, const acfIID* iid, void** outFactory) noexcept;
ACFRESULT canUnloadNow (IACFUnknown* host) noexcept;
ACFRESULT startup (IACFUnknown* host) noexcept;
ACFRESULT shutdown (IACFUnknown* host) noexcept;
ACFRESULT getSDKVersion (std::uint64_t* outVersion) noexcept;
} // namespace acf_entry
