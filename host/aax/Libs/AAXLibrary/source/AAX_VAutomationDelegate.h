// The host's automation of one instance: parameters are registered with it, and values, touches and
// releases travel to the host through it. Every operation answers -20004 without the interface.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"

class AAX_VAutomationDelegate
{
public:
    explicit AAX_VAutomationDelegate (IACFUnknown* host);
    virtual ~AAX_VAutomationDelegate();
    AAX_VAutomationDelegate (const AAX_VAutomationDelegate&) = delete;
    AAX_VAutomationDelegate& operator= (const AAX_VAutomationDelegate&) = delete;

    virtual AAX_Result registerParameter (AAX_CParamID id);
    virtual AAX_Result unregisterParameter (AAX_CParamID id);
    virtual AAX_Result postSetValue (AAX_CParamID id, double normalisedValue);
    virtual AAX_Result postCurrentValue (AAX_CParamID id, double normalisedValue);
    virtual AAX_Result postTouch (AAX_CParamID id);
    virtual AAX_Result postRelease (AAX_CParamID id);
    virtual AAX_Result touchState (AAX_CParamID id, AAX_CBoolean& outTouched);

private:
    AAX_IACFAutomationDelegate* delegate = nullptr;
};
