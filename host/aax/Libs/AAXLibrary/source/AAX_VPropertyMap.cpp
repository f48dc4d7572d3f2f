/*
 * Keeps one host property map behind its three interface versions and falls back where a version
 * is missing. Integer properties go through version 1, pointer properties through version 3 or a
 * local table, and hostInterface gives the newest version to pass back to the host. A map comes
 * from create, which makes a new one in the host, or from wrap, which queries an existing one.
 * Both also look for a description host, whose presence lifts the check on stem format values.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VPropertyMap.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

namespace
{
bool isStemFormatProperty (std::int32_t p)
{
    return p == AAX_eProperty_InputStemFormat || p == AAX_eProperty_OutputStemFormat;
}

// Without a description host the host takes only stem formats up to index 12 and the two specials.
bool hostWithoutDescriptionTakes (AAX_CPropertyValue value)
{
    // The unsigned cast turns negative values into large ones, so only the two listed get through:
    // 0x000C0002 passes, while 0x000D0000 and -1 (0xFFFFFFFF) fail.
    const auto v = std::uint32_t (value);
    return v <= 0xCFFFFu || v == 0xFFFF0000u || v == 0xFF9C0000u;
}
} // namespace

std::unique_ptr<AAX_VPropertyMap> AAX_VPropertyMap::create (IACFUnknown* host)
{
    IACFComponentFactory* factory = nullptr;
    if (acfQuery (host, IID_IACFComponentFactory, factory) != ACF_OK)
        return nullptr;
    if (factory == nullptr)
        throw ACF_E_NULL_INTERFACE;

    // The constructor is private, out of reach of make_unique.
    std::unique_ptr<AAX_VPropertyMap> map (new AAX_VPropertyMap());
    void* raw = nullptr;
    // A refused creation still returns a map, but with null interfaces, so adding a property to it
    // then gives an error.
    if (factory->CreateComponent (nullptr, AAXCompatibleClassID_PropertyMap, IID_AAX_IACFPropertyMap, &raw) == ACF_OK)
    {
        map->version1 = static_cast<AAX_IACFPropertyMap*> (raw);
        map->version2 = queryVersion<AAX_IACFPropertyMap_V2> (map->version1, IID_AAX_IACFPropertyMap_V2);
        map->version3 = queryVersion<AAX_IACFPropertyMap_V3> (map->version1, IID_AAX_IACFPropertyMap_V3);
    }
    // The first object that answers wins, and the break keeps its reference from being overwritten
    // by a later query. Null candidates are skipped inside queryVersion.
    for (IACFUnknown* candidate : { host, static_cast<IACFUnknown*> (factory), static_cast<IACFUnknown*> (map->version2),
                                    static_cast<IACFUnknown*> (map->version3), static_cast<IACFUnknown*> (map->version1) })
        if ((map->descriptionHost = queryVersion<AAX_IACFDescriptionHost> (candidate, IID_AAX_IACFDescriptionHost)) != nullptr)
            break;
    factory->Release();
    return map;
}

std::unique_ptr<AAX_VPropertyMap> AAX_VPropertyMap::wrap (IACFUnknown* hostMap)
{
    std::unique_ptr<AAX_VPropertyMap> map (new AAX_VPropertyMap());
    map->version1 = queryVersion<AAX_IACFPropertyMap> (hostMap, IID_AAX_IACFPropertyMap);
    map->version2 = queryVersion<AAX_IACFPropertyMap_V2> (hostMap, IID_AAX_IACFPropertyMap_V2);
    map->version3 = queryVersion<AAX_IACFPropertyMap_V3> (hostMap, IID_AAX_IACFPropertyMap_V3);
    map->descriptionHost = queryVersion<AAX_IACFDescriptionHost> (hostMap, IID_AAX_IACFDescriptionHost);
    return map;
}

AAX_VPropertyMap::~AAX_VPropertyMap()
{
    acfRelease (descriptionHost);
    acfRelease (version3);
    acfRelease (version2);
    acfRelease (version1);
}

bool AAX_VPropertyMap::getProperty (std::int32_t property, AAX_CPropertyValue* outValue) const
{
    return version1 != nullptr && version1->getProperty (property, outValue) != 0;
}

bool AAX_VPropertyMap::getPointerProperty (std::int32_t property, const void** outPointer) const
{
    // Must follow the same choice as addPointerProperty, or a pointer stored in one place would be
    // looked for in the other.
    if (version3 != nullptr)
        return version3->getPointerProperty (property, outPointer) != 0;
    if (outPointer == nullptr)
        return false;
    const auto found = localPointers.find (property);
    if (found == localPointers.end())
        return false;
    *outPointer = found->second;
    return true;
}

AAX_Result AAX_VPropertyMap::addProperty (std::int32_t property, AAX_CPropertyValue value)
{
    // Rejected before the host sees it; with a description host present the value is passed on
    // unchecked.
    if (isStemFormatProperty (property) && descriptionHost == nullptr && ! hostWithoutDescriptionTakes (value))
        return AAX_ERROR_PROPERTY_UNDEFINED;
    return version1 != nullptr ? version1->addProperty (property, value) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VPropertyMap::addPointerProperty (std::int32_t property, const void* pointer)
{
    if (version3 != nullptr)
        return version3->addPointerProperty (property, pointer);
    // These pointers stay in this object, where getPointerProperty finds them. Adding the same
    // property again replaces the pointer.
    if (property >= AAX_eProperty_NativeProcessProc && property <= AAX_eProperty_TIBackgroundProc)
    {
        localPointers[property] = pointer;
        return AAX_SUCCESS;
    }
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result AAX_VPropertyMap::removeProperty (std::int32_t property)
{
    return version1 != nullptr ? version1->removeProperty (property) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VPropertyMap::operation6 (std::intptr_t argument)
{
    return version2 != nullptr ? version2->operation6 (argument) : AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result AAX_VPropertyMap::operation7 (std::intptr_t argument)
{
    // Unlike operation6, a missing version 2 counts as success here.
    return version2 != nullptr ? version2->operation7 (argument) : AAX_SUCCESS;
}

// Borrowed pointer, no reference added.
IACFUnknown* AAX_VPropertyMap::hostInterface() const
{
    if (version3 != nullptr)
        return version3;
    if (version2 != nullptr)
        return version2;
    return version1;
}
