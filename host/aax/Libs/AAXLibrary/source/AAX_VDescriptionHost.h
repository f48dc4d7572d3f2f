// The host's description services during registration: the features it supports (stem formats
// among them) and its host definition.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_VPropertyMap.h"

#include <memory>

class AAX_VFeatureInfo
{
public:
    // Takes the host's feature object (one reference), keeps its feature-info interface.
    AAX_VFeatureInfo (const acfUID& feature, IACFUnknown* featureObject);
    ~AAX_VFeatureInfo();
    AAX_VFeatureInfo (const AAX_VFeatureInfo&) = delete;
    AAX_VFeatureInfo& operator= (const AAX_VFeatureInfo&) = delete;

    AAX_Result supportLevel (std::int32_t& outLevel) const;
    // The feature's property map, owned by the caller; null when the host has none.
    std::unique_ptr<AAX_VPropertyMap> acquireProperties() const;
    const acfUID& identifier() const noexcept { return feature; }

private:
    acfUID feature;
    AAX_IACFFeatureInfo* info = nullptr;
};

class AAX_VDescriptionHost
{
public:
    explicit AAX_VDescriptionHost (IACFUnknown* unknown);
    ~AAX_VDescriptionHost();
    AAX_VDescriptionHost (const AAX_VDescriptionHost&) = delete;
    AAX_VDescriptionHost& operator= (const AAX_VDescriptionHost&) = delete;

    // Null without the interface or when the host has no such feature; owned by the caller.
    std::unique_ptr<AAX_VFeatureInfo> acquireFeatureInfo (const acfUID& feature) const;

    bool isValid() const noexcept { return descriptionHost != nullptr; }
    AAX_IACFHostDefinition* hostDefinition() const noexcept { return definition; }

private:
    AAX_IACFDescriptionHost* descriptionHost = nullptr;
    AAX_IACFHostDefinition* definition = nullptr;
};
