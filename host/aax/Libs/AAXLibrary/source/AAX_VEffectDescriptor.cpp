/*
 * Creates the host's effect descriptor through the component factory and forwards description
 * calls to it. Component descriptors and property maps are made here first, filled by the caller,
 * and then handed over with addComponent, setProperties or addMeterDescription, which pass on the
 * host interface behind the proxy. The pointers given out stay owned by this object and end with
 * it.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VEffectDescriptor.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

AAX_VEffectDescriptor::AAX_VEffectDescriptor (IACFUnknown* hostUnknown) : host (hostUnknown)
{
    if (host != nullptr)
        host->AddRef();
    try
    {
        version1 = createThroughFactory<AAX_IACFEffectDescriptor> (host, AAXCompatibleClassID_EffectDescriptor,
                                                                   IID_AAX_IACFEffectDescriptor);
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws, so the reference taken above
        // must be given back here.
        if (host != nullptr)
            host->Release();
        throw;
    }
    version2 = queryVersion<AAX_IACFEffectDescriptor_V2> (version1, IID_AAX_IACFEffectDescriptor_V2);
}

AAX_VEffectDescriptor::~AAX_VEffectDescriptor()
{
    // The children go first, while the descriptor and the host are still held.
    maps.clear();
    components.clear();
    acfRelease (version2);
    acfRelease (version1);
    acfRelease (host);
}

// Expands to a return statement, so nothing after it in a method would run.
#define FORWARD_V1(call) return version1 != nullptr ? version1->call : AAX_ERROR_NULL_OBJECT

AAX_VComponentDescriptor* AAX_VEffectDescriptor::newComponentDescriptor()
{
    // Making a component does not register it; the caller still has to pass it to addComponent.
    components.push_back (std::make_unique<AAX_VComponentDescriptor> (host));
    return components.back().get();
}

AAX_Result AAX_VEffectDescriptor::addComponent (AAX_VComponentDescriptor* component)
{
    FORWARD_V1 (addComponent (component != nullptr ? component->hostInterface() : nullptr));
}
AAX_Result AAX_VEffectDescriptor::addName (const char* name) { FORWARD_V1 (addName (name)); }
AAX_Result AAX_VEffectDescriptor::addCategory (std::uint32_t category) { FORWARD_V1 (addCategory (category)); }
AAX_Result AAX_VEffectDescriptor::operation6 (std::intptr_t a) { FORWARD_V1 (operation6 (a)); }
AAX_Result AAX_VEffectDescriptor::addProcedure (void* procedure, AAX_CSelector id) { FORWARD_V1 (addProcedure (procedure, id)); }

AAX_VPropertyMap* AAX_VEffectDescriptor::newPropertyMap()
{
    auto map = AAX_VPropertyMap::create (host);
    if (map == nullptr)
        return nullptr;
    maps.push_back (std::move (map));
    return maps.back().get();
}

AAX_Result AAX_VEffectDescriptor::setProperties (const AAX_IPropertyMap* properties)
{
    FORWARD_V1 (setProperties (properties != nullptr ? properties->hostInterface() : nullptr));
}
AAX_Result AAX_VEffectDescriptor::operation9 (std::intptr_t a) { FORWARD_V1 (operation9 (a)); }
AAX_Result AAX_VEffectDescriptor::addMeterDescription (AAX_CTypeID id, const char* name, const AAX_IPropertyMap* properties)
{
    FORWARD_V1 (addMeterDescription (id, name, properties != nullptr ? properties->hostInterface() : nullptr));
}
AAX_Result AAX_VEffectDescriptor::operation11 (std::intptr_t a)
{
    return version2 != nullptr ? version2->operation11 (a) : AAX_ERROR_UNIMPLEMENTED;
}
#undef FORWARD_V1
