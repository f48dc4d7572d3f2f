// A host property map in the versions the host offers. Without version 3 the pointer properties of
// the process procedures are kept locally, so that registration can still read them back.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"

#include <map>
#include <memory>

class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;
    virtual bool getProperty (std::int32_t property, AAX_CPropertyValue* outValue) const = 0;
    virtual bool getPointerProperty (std::int32_t property, const void** outPointer) const = 0;
    virtual AAX_Result addProperty (std::int32_t property, AAX_CPropertyValue value) = 0;
    virtual AAX_Result addPointerProperty (std::int32_t property, const void* pointer) = 0;
    virtual AAX_Result removeProperty (std::int32_t property) = 0;
    virtual IACFUnknown* hostInterface() const = 0;
};

class AAX_VPropertyMap : public AAX_IPropertyMap
{
public:
    // A new host map made through the host's factory; null when the host has no factory.
    static std::unique_ptr<AAX_VPropertyMap> create (IACFUnknown* host);
    // Wraps a map the host already holds (the properties of a feature).
    static std::unique_ptr<AAX_VPropertyMap> wrap (IACFUnknown* hostMap);
    ~AAX_VPropertyMap() override;

    bool getProperty (std::int32_t property, AAX_CPropertyValue* outValue) const override;
    bool getPointerProperty (std::int32_t property, const void** outPointer) const override;
    AAX_Result addProperty (std::int32_t property, AAX_CPropertyValue value) override;
    AAX_Result addPointerProperty (std::int32_t property, const void* pointer) override;
    AAX_Result addPointerProperty (std::int32_t property, void (*procedure)())
    {
        return addPointerProperty (property, reinterpret_cast<const void*> (procedure));
    }
    AAX_Result removeProperty (std::int32_t property) override;
    AAX_Result operation6 (std::intptr_t argument);
    AAX_Result operation7 (std::intptr_t argument);
    // The newest version the host gave, or null.
    IACFUnknown* hostInterface() const override;

    bool hasDescriptionHost() const noexcept { return descriptionHost != nullptr; }

private:
    AAX_VPropertyMap() = default;

    AAX_IACFPropertyMap* version1 = nullptr;
    AAX_IACFPropertyMap_V2* version2 = nullptr;
    AAX_IACFPropertyMap_V3* version3 = nullptr;
    AAX_IACFDescriptionHost* descriptionHost = nullptr;
    std::map<std::int32_t, const void*> localPointers;
};
