// One audio algorithm of an effect as the host is told about it: its fields, ports and process
// procedures. Owns every property map it makes.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_VPropertyMap.h"

#include <memory>
#include <vector>

class AAX_VComponentDescriptor
{
public:
    explicit AAX_VComponentDescriptor (IACFUnknown* host);
    ~AAX_VComponentDescriptor();
    AAX_VComponentDescriptor (const AAX_VComponentDescriptor&) = delete;
    AAX_VComponentDescriptor& operator= (const AAX_VComponentDescriptor&) = delete;

    AAX_Result operation3 (std::intptr_t argument);
    AAX_Result addAudioInputPort (AAX_CFieldIndex field);
    AAX_Result addAudioOutputPort (AAX_CFieldIndex field);
    AAX_Result addBufferLengthField (AAX_CFieldIndex field);
    AAX_Result operation8 (std::intptr_t argument);
    AAX_Result operation9 (std::intptr_t argument);
    AAX_Result addSideChainInput (AAX_CFieldIndex field);
    AAX_Result addDataInputPort (AAX_CFieldIndex field, std::uint32_t size, std::int32_t portType);
    AAX_Result addAuxOutputStem (AAX_CFieldIndex field, AAX_EStemFormat stemFormat, const char* name);
    AAX_Result addPrivateData (AAX_CFieldIndex field, std::int32_t size, std::int32_t options);
    AAX_Result operation19 (std::intptr_t argument);
    AAX_Result operation14 (std::intptr_t argument);
    AAX_Result addMeters (AAX_CFieldIndex field, const AAX_CTypeID* meterIds, std::uint32_t count);
    AAX_Result operation15 (std::intptr_t argument);
    AAX_Result operation4 (std::intptr_t argument);

    // Null when the host has no factory.
    AAX_VPropertyMap* newPropertyMap();
    // A new map holding every value and pointer property 10 to 401 of `source`.
    AAX_VPropertyMap* copyPropertyMap (const AAX_IPropertyMap& source);
    AAX_Result addNativeProcessProcedure (void* processProc, const AAX_IPropertyMap* properties, void* instanceInitProc,
                                          void* backgroundProc, AAX_CSelector* outProcId);
    AAX_Result addTIProcessProcedure (const char* dllName, const char* processProcSymbol, const AAX_IPropertyMap* properties,
                                      const char* instanceInitSymbol, const char* backgroundSymbol, AAX_CSelector* outProcId);
    // Registers the procedures whose pointers the map holds; writes their identifiers and a 0.
    AAX_Result addProcessProcedures (const AAX_IPropertyMap* properties, AAX_CSelector* outProcIds, std::int32_t capacity);

    IACFUnknown* hostInterface() const noexcept { return version1; }

private:
    IACFUnknown* host;
    AAX_IACFComponentDescriptor* version1 = nullptr;
    AAX_IACFComponentDescriptor_V2* version2 = nullptr;
    AAX_IACFComponentDescriptor_V3* version3 = nullptr;
    std::vector<std::unique_ptr<AAX_VPropertyMap>> maps;
};
