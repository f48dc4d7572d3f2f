/*
 * Passes view calls to the host's container: size requests, modifier state and mouse events on
 * parameters. Version 1 serves these, version 2 the numbered operations. The fallbacks for a
 * missing interface differ by method, so a caller cannot test for one common error code.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VViewContainer.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

AAX_VViewContainer::AAX_VViewContainer (IACFUnknown* container)
{
    version1 = queryVersion<AAX_IACFViewContainer> (container, IID_AAX_IACFViewContainer);
    version2 = queryVersion<AAX_IACFViewContainer_V2> (container, IID_AAX_IACFViewContainer_V2);
}

AAX_VViewContainer::~AAX_VViewContainer()
{
    // Not released: the host owns the container for as long as the window exists.
    version2 = nullptr;
    version1 = nullptr;
}

// Zero is the answer without a version 1 interface and differs from nativeCocoaView, which is 1.
std::int32_t AAX_VViewContainer::viewType() { return version1 != nullptr ? version1->viewType() : 0; }
void* AAX_VViewContainer::nativeView() { return version1 != nullptr ? version1->nativeView() : nullptr; }
// The size travels by non-const reference, so the host can write to the caller's variable.
AAX_Result AAX_VViewContainer::setViewSize (AAX_Point& size) { return version1 != nullptr ? version1->setViewSize (size) : AAX_ERROR_UNIMPLEMENTED; }
// Without version 1 this reports success and leaves the output unwritten, so the caller should set
// it beforehand.
AAX_Result AAX_VViewContainer::modifiers (std::uint32_t& out) { return version1 != nullptr ? version1->modifiers (&out) : AAX_SUCCESS; }
AAX_Result AAX_VViewContainer::parameterMouseDown (AAX_CParamID id, std::uint32_t m) { return version1 != nullptr ? version1->parameterMouseDown (id, m) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::parameterMouseDrag (AAX_CParamID id, std::uint32_t m) { return version1 != nullptr ? version1->parameterMouseDrag (id, m) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::parameterMouseUp (AAX_CParamID id, std::uint32_t m) { return version1 != nullptr ? version1->parameterMouseUp (id, m) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation10 (std::intptr_t a) { return version2 != nullptr ? version2->operation10 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation11 (std::intptr_t a) { return version2 != nullptr ? version2->operation11 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation12 (std::intptr_t a) { return version2 != nullptr ? version2->operation12 (a) : AAX_ERROR_UNIMPLEMENTED; }
