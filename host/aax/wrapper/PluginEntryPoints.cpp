// The module's exported surface: the seven ACF entry points, nothing else. Every other symbol of the
// plug-in stays hidden (see exports.map).
#include "host/aax/Libs/AAXLibrary/source/ACFEntryBodies.h"
#include "host/aax/wrapper/EffectDescription.h"

// Each exported function passes its arguments unchanged to its acf_entry counterpart and returns
// that result, so no state is kept here; registration alone adds something, the callback that
// describes this product. The macro's extern "C" keeps the names unmangled, so that they can be
// looked up by name.
#define ACF_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
// Internal to this file: the entry code reaches it only through the pointer given at registration,
// and gets the builder's result code back as it is.
AAX_Result describeProduct (AAX_VCollection& collection)
{
    return vantrel::aax::buildEffectDescription (collection);
}
} // namespace

ACF_EXPORT ACFRESULT ACFRegisterPlugin (IACFUnknown* host, IACFPluginDefinition** outDefinition)
{
    return acf_entry::registerPlugin (host, outDefinition, &describeProduct);
}

ACF_EXPORT ACFRESULT ACFRegisterComponent (IACFUnknown* host, const acfCLSID* classId, IACFUnknown** outComponent)
{
    return acf_entry::registerComponent (host, classId, outComponent);
}

ACF_EXPORT ACFRESULT ACFGetClassFactory (IACFUnknown* host, const acfCLSID* classId, const acfIID* iid, void** outFactory)
{
    return acf_entry::getClassFactory (host, classId, iid, outFactory);
}

ACF_EXPORT ACFRESULT ACFCanUnloadNow (IACFUnknown* host)
{
    return acf_entry::canUnloadNow (host);
}

ACF_EXPORT ACFRESULT ACFStartup (IACFUnknown* host)
{
    return acf_entry::startup (host);
}

ACF_EXPORT ACFRESULT ACFShutdown (IACFUnknown* host)
{
    return acf_entry::shutdown (host);
}

// Unlike the other six, it takes no host pointer, so its answer cannot depend on one passed in.
ACF_EXPORT ACFRESULT ACFGetSDKVersion (std::uint64_t* outVersion)
{
    return acf_entry::getSDKVersion (outVersion);
}
