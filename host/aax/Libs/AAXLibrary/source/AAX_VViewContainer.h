// The host's view container of an open plug-in window. The host keeps ownership of its interfaces:
// destroying the proxy only forgets them.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"

class AAX_VViewContainer
{
public:
    explicit AAX_VViewContainer (IACFUnknown* container);
    ~AAX_VViewContainer();
    AAX_VViewContainer (const AAX_VViewContainer&) = delete;
    AAX_VViewContainer& operator= (const AAX_VViewContainer&) = delete;

    static constexpr std::int32_t nativeCocoaView = 1;

    std::int32_t viewType();
    void* nativeView();
    AAX_Result setViewSize (AAX_Point& size);
    AAX_Result modifiers (std::uint32_t& outModifiers);
    AAX_Result parameterMouseDown (AAX_CParamID id, std::uint32_t modifiers);
    AAX_Result parameterMouseDrag (AAX_CParamID id, std::uint32_t modifiers);
    AAX_Result parameterMouseUp (AAX_CParamID id, std::uint32_t modifiers);
    AAX_Result operation10 (std::intptr_t argument);
    AAX_Result operation11 (std::intptr_t argument);
    AAX_Result operation12 (std::intptr_t argument);

private:
    AAX_IACFViewContainer* version1 = nullptr;
    AAX_IACFViewContainer_V2* version2 = nullptr;
};
