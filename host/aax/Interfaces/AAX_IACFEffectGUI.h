// The host-visible interface of the object the host creates per plug-in window.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"

// Turns the direction of calls around: the plug-in implements these operations and the host calls
// them by position. Between initialise and uninitialise the host supplies the view container, asks
// for the view's size, and reports parameter changes and control highlights for the window to
// show.
class AAX_IACFEffectGUI : public IACFUnknown
{
public:
    virtual AAX_Result initialise (IACFUnknown* host) = 0;
    virtual AAX_Result uninitialise() = 0;
    virtual AAX_Result hostNotification (AAX_CTypeID type, const void* data, std::uint32_t size) = 0;
    virtual AAX_Result setViewContainer (IACFUnknown* container) = 0;
    virtual AAX_Result viewSize (AAX_Point* outSize) const = 0;
    virtual AAX_Result operation8 (std::intptr_t argument) = 0;
    virtual AAX_Result operation9 (std::intptr_t argument) = 0;
    virtual AAX_Result parameterUpdated (AAX_CParamID id) = 0;
    virtual AAX_Result operation11 (std::intptr_t argument) = 0;
    virtual AAX_Result setControlHighlight (AAX_CParamID id, AAX_CBoolean highlighted, std::int32_t colour) = 0;
};

constexpr acfIID IID_AAX_IACFEffectGUI = makeACFUID ("964E323D-424C-5E1A-2227-282423222E1E");
