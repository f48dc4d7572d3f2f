/*
 * Plays the host a plug-in registers with: it creates the description objects and services the
 * plug-in asks for, and keeps the collections and messages for later reading. The configuration
 * decides which interfaces and classes exist, so a caller can pose as a host that lacks some of
 * them. Requests come in through CreateComponent, makeComponent picks the class, and the new
 * object's interfaceFor has the last word on the interface. Objects are reference counted, and
 * what the plug-in receives it must release.
 */
#include "tools/aaxhost/StandInHost.h"

#include "tools/aaxhost/StandInDescription.h"

#include <cstdio>
#include <new>

namespace aaxhost
{
HostRef<StandInHost> StandInHost::create (HostConfig config)
{
    // The new object's first reference goes to the HostRef, so no AddRef is needed.
    return HostRef<StandInHost> (new StandInHost (std::move (config)));
}

StandInHost::StandInHost (HostConfig config) : settings (std::move (config)) {}

// Defined here, where StandInCollection is a complete type, because destroying the kept
// collections needs it.
StandInHost::~StandInHost() = default;

// Drops the host's references; a collection that someone else still holds lives on, but the report
// can no longer reach it.
void StandInHost::forgetCollections()
{
    madeCollections.clear();
}

ACFRESULT StandInHost::QueryInterface (const acfIID& iid, void** out)
{
    // Poses as a host that reports success yet hands back a null factory. This must come before
    // the ordinary query, which would return the real interface.
    if (iid == IID_IACFComponentFactory && settings.offerComponentFactory && settings.factoryQueryAnswersNull && out != nullptr)
    {
        *out = nullptr;
        return ACF_OK;
    }
    return HostObject::QueryInterface (iid, out);
}

void* StandInHost::interfaceFor (const acfIID& iid)
{
    if (iid == IID_IACFComponentFactory && settings.offerComponentFactory)
        return static_cast<IACFComponentFactory*> (this);
    if (iid == IID_AAX_IACFDescriptionHost && settings.offerDescriptionHost)
        return static_cast<AAX_IACFDescriptionHost*> (this);
    if (iid == IID_AAX_IACFHostDefinition && settings.offerHostDefinition)
        return static_cast<AAX_IACFHostDefinition*> (this);
    return nullptr;
}

namespace
{
// Hands out the requested interface of a fresh object and drops the creator's reference.
template <typename Object>
ACFRESULT handOut (Object* object, const acfIID& iid, void** out)
{
    const auto result = object->QueryInterface (iid, out);
    object->Release();
    return result;
}
} // namespace

ACFRESULT StandInHost::CreateComponent (IACFUnknown*, const acfCLSID& classId, const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_NOINTERFACE;
    *out = nullptr;
    // Nothing is thrown into the module: a component short of memory is refused as a host refuses it.
    try
    {
        return makeComponent (classId, iid, out);
    }
    catch (const std::bad_alloc&)
    {
        // Remembers the shortage in the host, apart from the result the plug-in receives.
        shortOfMemory = true;
        return ACF_E_OUTOFMEMORY;
    }
}

ACFRESULT StandInHost::makeComponent (const acfCLSID& classId, const acfIID& iid, void** out)
{
    // Created whatever the configuration; the hostServices switches decide later which of its
    // interfaces answer.
    if (classId == AAXCompatibleClassID_HostServices)
        return handOut (new StandInHostServices (*this), iid, out);
    if (classId == AAXCompatibleClassID_Collection && settings.offerCollection)
    {
        // Collections do not go through handOut: on success the creator's reference moves into
        // madeCollections, so the description can be read after the plug-in has released its own.
        // On failure it is released at once.
        auto* collection = new StandInCollection (settings.offerPluginDefinition, settings.descriptionAnswer);
        const auto result = collection->QueryInterface (iid, out);
        if (result == ACF_OK)
            madeCollections.emplace_back (collection);
        else
            collection->Release();
        return result;
    }
    // A version count of 0 makes the class unavailable, and the request falls through to
    // ACF_E_NOINTERFACE at the end.
    if (classId == AAXCompatibleClassID_EffectDescriptor && settings.effectDescriptorVersions > 0)
        return handOut (new StandInEffectDescriptor (settings.effectDescriptorVersions, settings.descriptionAnswer), iid, out);
    if (classId == AAXCompatibleClassID_ComponentDescriptor && settings.componentDescriptorVersions > 0)
        return handOut (new StandInComponentDescriptor (settings.componentDescriptorVersions, settings.descriptionAnswer), iid, out);
    if (classId == AAXCompatibleClassID_PropertyMap && settings.propertyMapVersions > 0)
        return handOut (new StandInPropertyMap (settings.propertyMapVersions, settings.descriptionAnswer), iid, out);
    return ACF_E_NOINTERFACE;
}

AAX_Result StandInHost::acquireFeatureInfo (const acfUID& feature, IACFUnknown** outFeature)
{
    if (outFeature == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outFeature = nullptr;
    if (feature != AAXATTR_ClientFeature_StemFormat || ! settings.offerStemFormatFeature)
        return AAX_ERROR_UNKNOWN_ID;
    // The new object's first reference passes to the caller.
    auto* info = new StandInFeatureInfo (*this);
    *outFeature = static_cast<AAX_IACFFeatureInfo*> (info);
    return AAX_SUCCESS;
}

//==============================================================================
StandInHostServices::StandInHostServices (StandInHost& owner) : host ((owner.AddRef(), &owner)) {}

void* StandInHostServices::interfaceFor (const acfIID& iid)
{
    const auto& settings = host->config();
    // Three separate switches, not a rising version count: with only the second one on, V2 is
    // answered while the base interface and V3 are not.
    if (iid == IID_AAX_IACFHostServices && settings.hostServices[0])
        return static_cast<AAX_IACFHostServices*> (this);
    if (iid == IID_AAX_IACFHostServices_V2 && settings.hostServices[1])
        return static_cast<AAX_IACFHostServices_V2*> (this);
    if (iid == IID_AAX_IACFHostServices_V3 && settings.hostServices[2])
        return static_cast<AAX_IACFHostServices_V3*> (this);
    return nullptr;
}

AAX_Result StandInHostServices::trace (std::int32_t priority, const char* message)
{
    auto& messages = host->log();
    char head[16];
    // Ten characters, a space and the ending zero take 12 of the 16 bytes. A priority of 2 with
    // the message "x" is stored as "0x00000002 x".
    std::snprintf (head, sizeof head, "0x%08X ", unsigned (priority));
    // The plug-in calls in across its boundary: nothing may be thrown back. Short of memory the
    // trace is lost.
    try
    {
        messages.traces.push_back (head + std::string (message != nullptr ? message : "(null)"));
    }
    catch (const std::bad_alloc&)
    {
    }
    return AAX_SUCCESS;
}

// Keeps the message alone, in a list apart from the traces; the two numbers are dropped.
AAX_Result StandInHostServices::stackTrace (std::int32_t, std::int32_t, const char* message)
{
    host->log().stackTraces.emplace_back (message != nullptr ? message : "(null)");
    return AAX_SUCCESS;
}

// Joins the parts into one line such as "a.cpp:12 n > 0 (1)", with a question mark for a null file
// or condition.
AAX_Result StandInHostServices::handleAssertFailure (const char* file, std::int32_t line, const char* condition, std::int32_t flags)
{
    host->log().assertions.push_back (std::string (file != nullptr ? file : "?") + ":" + std::to_string (line) + " "
                                   + (condition != nullptr ? condition : "?") + " (" + std::to_string (flags) + ")");
    return AAX_SUCCESS;
}
} // namespace aaxhost
