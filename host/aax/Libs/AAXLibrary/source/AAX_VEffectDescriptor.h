// One effect as the host is told about it: names, category, procedures, meters and its components.
// Owns every component descriptor and property map it makes.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_VComponentDescriptor.h"

#include <memory>
#include <vector>

// Collects what a plug-in says about one effect and passes it to the host's descriptor. A caller
// makes component descriptors and property maps here, fills them, then submits them by pointer.
// Copying is deleted because the destructor releases the held references, and a copy would release
// them twice.
class AAX_VEffectDescriptor
{
public:
    explicit AAX_VEffectDescriptor (IACFUnknown* host);
    ~AAX_VEffectDescriptor();
    AAX_VEffectDescriptor (const AAX_VEffectDescriptor&) = delete;
    AAX_VEffectDescriptor& operator= (const AAX_VEffectDescriptor&) = delete;

    AAX_VComponentDescriptor* newComponentDescriptor();
    AAX_Result addComponent (AAX_VComponentDescriptor* component);
    AAX_Result addName (const char* name);
    AAX_Result addCategory (std::uint32_t category);
    AAX_Result operation6 (std::intptr_t argument);
    AAX_Result addProcedure (void* procedure, AAX_CSelector procedureId);
    AAX_VPropertyMap* newPropertyMap();
    AAX_Result setProperties (const AAX_IPropertyMap* properties);
    AAX_Result operation9 (std::intptr_t argument);
    AAX_Result addMeterDescription (AAX_CTypeID meterId, const char* name, const AAX_IPropertyMap* properties);
    AAX_Result operation11 (std::intptr_t argument);

    // Borrowed pointer without an added reference; null when the host refused to create the
    // descriptor.
    IACFUnknown* hostInterface() const noexcept { return version1; }

private:
    IACFUnknown* host;
    AAX_IACFEffectDescriptor* version1 = nullptr;
    AAX_IACFEffectDescriptor_V2* version2 = nullptr;
    // Held by unique_ptr so that pointers already given out survive growth of the vector.
    std::vector<std::unique_ptr<AAX_VComponentDescriptor>> components;
    std::vector<std::unique_ptr<AAX_VPropertyMap>> maps;
};
