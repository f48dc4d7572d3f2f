/*
 * Forwards automation calls to the interface queried from the host in the constructor, which the
 * object keeps until its destructor releases it.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VAutomationDelegate.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

AAX_VAutomationDelegate::AAX_VAutomationDelegate (IACFUnknown* host)
{
    delegate = queryVersion<AAX_IACFAutomationDelegate> (host, IID_AAX_IACFAutomationDelegate);
}

AAX_VAutomationDelegate::~AAX_VAutomationDelegate()
{
    acfRelease (delegate);
}

// Expands to a whole return statement, so nothing after it in a function runs; the call's
// arguments are evaluated only when the interface is there.
#define FORWARD(call) return delegate != nullptr ? delegate->call : AAX_ERROR_NULL_OBJECT
AAX_Result AAX_VAutomationDelegate::registerParameter (AAX_CParamID id) { FORWARD (registerParameter (id)); }
AAX_Result AAX_VAutomationDelegate::unregisterParameter (AAX_CParamID id) { FORWARD (unregisterParameter (id)); }
AAX_Result AAX_VAutomationDelegate::postSetValue (AAX_CParamID id, double v) { FORWARD (postSetValue (id, v)); }
AAX_Result AAX_VAutomationDelegate::postCurrentValue (AAX_CParamID id, double v) { FORWARD (postCurrentValue (id, v)); }
AAX_Result AAX_VAutomationDelegate::postTouch (AAX_CParamID id) { FORWARD (postTouch (id)); }
AAX_Result AAX_VAutomationDelegate::postRelease (AAX_CParamID id) { FORWARD (postRelease (id)); }
// Without the interface, out keeps whatever the caller put there.
AAX_Result AAX_VAutomationDelegate::touchState (AAX_CParamID id, AAX_CBoolean& out) { FORWARD (touchState (id, &out)); }
#undef FORWARD
