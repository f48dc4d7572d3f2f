/*
 * Builds the plug-in's description on a collection object obtained through the host's factory. The
 * effect descriptors and property maps handed out stay owned here, so callers hold bare pointers
 * that must not outlive the collection. Without the host's collection object, the calls that need
 * it answer AAX_ERROR_NULL_OBJECT.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VCollection.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

AAX_VCollection::AAX_VCollection (IACFUnknown* hostUnknown) : host (hostUnknown), description (hostUnknown)
{
    if (host != nullptr)
        host->AddRef();
    try
    {
        collection = createThroughFactory<AAX_IACFCollection> (host, AAXCompatibleClassID_Collection, IID_AAX_IACFCollection);
    }
    catch (...)
    {
        // The destructor does not run when the constructor throws, so the reference taken above is
        // given back here.
        if (host != nullptr)
            host->Release();
        throw;
    }
}

AAX_VCollection::~AAX_VCollection()
{
    // Maps and descriptors go first, while the host references are still held.
    maps.clear();
    effects.clear();
    acfRelease (collection);
    acfRelease (host);
}

AAX_VEffectDescriptor* AAX_VCollection::newEffectDescriptor()
{
    effects.push_back (std::make_unique<AAX_VEffectDescriptor> (host));
    // Growing the vector moves only the unique_ptrs, so descriptors handed out earlier keep their
    // addresses.
    return effects.back().get();
}

AAX_Result AAX_VCollection::addEffect (const char* effectId, AAX_VEffectDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    return collection != nullptr ? collection->addEffect (effectId, descriptor->hostInterface()) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VCollection::setManufacturerName (const char* name)
{
    return collection != nullptr ? collection->setManufacturerName (name) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VCollection::addPackageName (const char* name)
{
    return collection != nullptr ? collection->addPackageName (name) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VCollection::setPackageVersion (std::uint32_t version)
{
    return collection != nullptr ? collection->setPackageVersion (version) : AAX_ERROR_NULL_OBJECT;
}

AAX_VPropertyMap* AAX_VCollection::newPropertyMap()
{
    auto map = AAX_VPropertyMap::create (host);
    if (map == nullptr)
        return nullptr;
    maps.push_back (std::move (map));
    return maps.back().get();
}

AAX_Result AAX_VCollection::setProperties (const AAX_IPropertyMap* properties)
{
    // A null map is passed on as null rather than refused.
    return collection != nullptr ? collection->setProperties (properties != nullptr ? properties->hostInterface() : nullptr)
                                 : AAX_ERROR_NULL_OBJECT;
}
