// The plug-in's collection of effects during one registration. Destroying it deletes every
// descriptor and map it made, after the host has taken what it needs.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_VDescriptionHost.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VEffectDescriptor.h"

#include <memory>
#include <vector>

class AAX_VCollection
{
public:
    explicit AAX_VCollection (IACFUnknown* host);
    ~AAX_VCollection();
    AAX_VCollection (const AAX_VCollection&) = delete;
    AAX_VCollection& operator= (const AAX_VCollection&) = delete;

    AAX_VEffectDescriptor* newEffectDescriptor();
    AAX_Result addEffect (const char* effectId, AAX_VEffectDescriptor* descriptor);
    AAX_Result setManufacturerName (const char* name);
    AAX_Result addPackageName (const char* name);
    AAX_Result setPackageVersion (std::uint32_t version);
    AAX_VPropertyMap* newPropertyMap();
    AAX_Result setProperties (const AAX_IPropertyMap* properties);
    // The host's description services, or null when it offers none.
    AAX_VDescriptionHost* descriptionHost() noexcept { return description.isValid() ? &description : nullptr; }
    const AAX_VDescriptionHost* descriptionHost() const noexcept { return description.isValid() ? &description : nullptr; }
    AAX_IACFHostDefinition* hostDefinition() const noexcept { return description.hostDefinition(); }

    // The host's collection interface, from which the host takes the plug-in definition.
    AAX_IACFCollection* hostInterface() const noexcept { return collection; }

private:
    IACFUnknown* host;
    AAX_IACFCollection* collection = nullptr;
    AAX_VDescriptionHost description;
    std::vector<std::unique_ptr<AAX_VEffectDescriptor>> effects;
    std::vector<std::unique_ptr<AAX_VPropertyMap>> maps;
};
