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

std::int32_t AAX_VViewContainer::viewType() { return version1 != nullptr ? version1->viewType() : 0; }
void* AAX_VViewContainer::nativeView() { return version1 != nullptr ? version1->nativeView() : nullptr; }
AAX_Result AAX_VViewContainer::operation5 (std::intptr_t a) { return version1 != nullptr ? version1->operation5 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation6 (std::intptr_t a) { return version1 != nullptr ? version1->operation6 (a) : AAX_SUCCESS; }
AAX_Result AAX_VViewContainer::operation7 (std::intptr_t a) { return version1 != nullptr ? version1->operation7 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation8 (std::intptr_t a) { return version1 != nullptr ? version1->operation8 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation9 (std::intptr_t a) { return version1 != nullptr ? version1->operation9 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation10 (std::intptr_t a) { return version2 != nullptr ? version2->operation10 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation11 (std::intptr_t a) { return version2 != nullptr ? version2->operation11 (a) : AAX_ERROR_UNIMPLEMENTED; }
AAX_Result AAX_VViewContainer::operation12 (std::intptr_t a) { return version2 != nullptr ? version2->operation12 (a) : AAX_ERROR_UNIMPLEMENTED; }
