// The seven C entry points an ACF module exports, as function types the host resolves by name.
#pragma once

#include "host/aax/Interfaces/ACFBase.h"

extern "C" {
using ACFRegisterPluginProc = ACFRESULT (*) (IACFUnknown* host, IACFPluginDefinition** outDefinition);
using ACFRegisterComponentProc = ACFRESULT (*) (IACFUnknown* host, const acfCLSID* classId, IACFUnknown** outComponent);
using ACFGetClassFactoryProc = ACFRESULT (*) (IACFUnknown* host, const acfCLSID* classId, const acfIID* iid, void** outFactory);
using ACFCanUnloadNowProc = ACFRESULT (*) (IACFUnknown* host);
using ACFStartupProc = ACFRESULT (*) (IACFUnknown* host);
using ACFShutdownProc = ACFRESULT (*) (IACFUnknown* host);
using ACFGetSDKVersionProc = ACFRESULT (*) (std::uint64_t* outVersion);
}

// The version this module reports to the host.
constexpr std::uint64_t ACF_MODULE_SDK_VERSION = 0x0000020300D5E5B4ull;

// The names the host looks up, in the order it calls them first.
constexpr const char* ACFEntryPointNames[] { "ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory",
                                            "ACFCanUnloadNow",   "ACFStartup",           "ACFShutdown",
                                            "ACFGetSDKVersion" };
