/*
 * Carries out the module's entry points and turns exceptions into result codes at the boundary to
 * the host. Start-up creates the host services that tracing depends on; registration builds a
 * collection, lets the plug-in describe its effects and returns the definition queried from it;
 * shut-down deletes the services. The remaining entries answer without touching the host.
 */
#include "host/aax/Libs/AAXLibrary/source/ACFEntryBodies.h"

#include "host/aax/Libs/AAXLibrary/source/AAX_Exception.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VCollection.h"
#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

#include <exception>
#include <new>
#include <memory>

namespace
{
// The exception text goes in as the %s argument, so percent signs in it are printed as they stand.
constexpr const char* registerTrace = "AAXRegisterPlugin exception caught: %s";

AAX_Result registerPluginOrThrow (IACFUnknown* host, IACFPluginDefinition** outDefinition, EffectDescriptionBuilder build)
{
    // The proxy is destroyed on return, so what the host keeps is the reference that
    // QueryInterface adds below.
    auto collection = std::make_unique<AAX_VCollection> (host);
    AAX_CheckedResult checked (build != nullptr ? build (*collection) : AAX_ERROR_NULL_ARGUMENT);

    *outDefinition = nullptr;
    void* definition = nullptr;
    auto* hostCollection = collection->hostInterface();
    if (hostCollection == nullptr || hostCollection->QueryInterface (IID_IACFPluginDefinition, &definition) != ACF_OK)
        checked = AAX_ERROR_NULL_OBJECT;
    *outDefinition = static_cast<IACFPluginDefinition*> (definition);
    return AAX_SUCCESS;
}
} // namespace

AAX_Result AAXRegisterPlugin (IACFUnknown* host, IACFPluginDefinition** outDefinition, EffectDescriptionBuilder build) noexcept
{
    if (outDefinition == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // Tracing can itself throw (allocation): each handler guards its trace.
    auto traceQuietly = [] (const char* text) noexcept {
        try
        {
            traceToHost (AAX_eTracePriority_High, registerTrace, text);
        }
        catch (...)
        {
        }
    };
    try
    {
        return registerPluginOrThrow (host, outDefinition, build);
    }
    catch (const AAX::Exception::ResultError& e)
    {
        // This handler comes first because the wider ones below would lose the result code the
        // exception carries.
        traceQuietly (e.what().c_str());
        return e.result();
    }
    catch (const AAX::Exception::Any& e)
    {
        traceQuietly (e.what().c_str());
    }
    catch (const std::bad_alloc& e)
    {
        // bad_alloc derives from std::exception, so its handler has to stand before that one.
        traceQuietly (e.what());
        return ACF_E_OUTOFMEMORY; // the host can say why
    }
    catch (const std::exception& e)
    {
        traceQuietly (e.what());
    }
    catch (...)
    {
        traceQuietly ("unknown");
    }
    // Reached from the handlers that only trace, including the catch-all that takes the integer
    // ACF_E_NULL_INTERFACE, which is no std::exception.
    return AAX_ERROR_UNKNOWN_EXCEPTION;
}

namespace acf_entry
{
ACFRESULT registerPlugin (IACFUnknown* host, IACFPluginDefinition** outDefinition, EffectDescriptionBuilder build) noexcept
{
    return AAXRegisterPlugin (host, outDefinition, build);
}

ACFRESULT registerComponent (IACFUnknown*, const acfCLSID*, IACFUnknown** outComponent) noexcept
{
    // This module registers no stand-alone components.
    if (outComponent != nullptr)
        *outComponent = nullptr;
    return ACF_OK;
}

ACFRESULT getClassFactory (IACFUnknown*, const acfCLSID*, const acfIID*, void** outFactory) noexcept
{
    if (outFactory != nullptr)
        *outFactory = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

ACFRESULT canUnloadNow (IACFUnknown*) noexcept
{
    // The live count itself is the answer: 0 when no objects remain, 3 while three are alive.
    return ACFRESULT (liveObjectCount());
}

ACFRESULT startup (IACFUnknown* host) noexcept
{
    try
    {
        // Allocates, and throws ACF_E_NULL_INTERFACE on a null factory; that integer ends in the
        // catch-all below.
        setHostServices (host);
        return ACF_OK;
    }
    catch (const std::bad_alloc&)
    {
        return ACF_E_OUTOFMEMORY; // the host can say why
    }
    catch (...)
    {
        return ACF_E_UNEXPECTED;
    }
}

ACFRESULT shutdown (IACFUnknown*) noexcept
{
    try
    {
        // Does nothing when start-up never succeeded or the services are already gone.
        setHostServices (nullptr);
        return ACF_OK;
    }
    catch (...)
    {
        return ACF_E_UNEXPECTED;
    }
}

ACFRESULT getSDKVersion (std::uint64_t* outVersion) noexcept
{
    if (outVersion == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outVersion = ACF_MODULE_SDK_VERSION;
    return ACF_OK;
}
} // namespace acf_entry
