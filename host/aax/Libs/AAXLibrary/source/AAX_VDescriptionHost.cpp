/*
 * Wraps the host's description services in proxies that own the references they query. A feature
 * lookup asks the host for a feature object, and the resulting proxy gives the support level and
 * the feature's property map. A missing interface gives null or AAX_ERROR_NULL_OBJECT.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VDescriptionHost.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

AAX_VFeatureInfo::AAX_VFeatureInfo (const acfUID& featureId, IACFUnknown* featureObject) : feature (featureId)
{
    info = queryVersion<AAX_IACFFeatureInfo> (featureObject, IID_AAX_IACFFeatureInfo);
}

AAX_VFeatureInfo::~AAX_VFeatureInfo()
{
    acfRelease (info);
}

AAX_Result AAX_VFeatureInfo::supportLevel (std::int32_t& outLevel) const
{
    return info != nullptr ? info->supportLevel (&outLevel) : AAX_ERROR_NULL_OBJECT;
}

std::unique_ptr<AAX_VPropertyMap> AAX_VFeatureInfo::acquireProperties() const
{
    if (info == nullptr)
        return nullptr;
    IACFUnknown* hostMap = nullptr;
    if (info->acquireProperties (&hostMap) != AAX_SUCCESS || hostMap == nullptr)
        return nullptr;
    // wrap queries its own references, so the one acquireProperties handed over is dropped next
    // and the map stays valid.
    auto map = AAX_VPropertyMap::wrap (hostMap);
    hostMap->Release();
    return map;
}

AAX_VDescriptionHost::AAX_VDescriptionHost (IACFUnknown* unknown)
{
    descriptionHost = queryVersion<AAX_IACFDescriptionHost> (unknown, IID_AAX_IACFDescriptionHost);
    definition = queryVersion<AAX_IACFHostDefinition> (unknown, IID_AAX_IACFHostDefinition);
}

AAX_VDescriptionHost::~AAX_VDescriptionHost()
{
    acfRelease (definition);
    acfRelease (descriptionHost);
}

std::unique_ptr<AAX_VFeatureInfo> AAX_VDescriptionHost::acquireFeatureInfo (const acfUID& feature) const
{
    if (descriptionHost == nullptr)
        return nullptr;
    IACFUnknown* featureObject = nullptr;
    if (descriptionHost->acquireFeatureInfo (feature, &featureObject) != AAX_SUCCESS || featureObject == nullptr)
        return nullptr;
    // The proxy keeps only what it queried for itself; without the feature-info interface it still
    // exists, and supportLevel reports the null object.
    auto info = std::make_unique<AAX_VFeatureInfo> (feature, featureObject);
    featureObject->Release();
    return info;
}
