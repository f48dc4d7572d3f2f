// A page table the host filled for this plug-in (control-surface layouts); owned by its caller.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"

class AAX_VPageTable
{
public:
    // Takes its own references on the host table's versions.
    explicit AAX_VPageTable (IACFUnknown* hostTable);
    ~AAX_VPageTable();
    AAX_VPageTable (const AAX_VPageTable&) = delete;
    AAX_VPageTable& operator= (const AAX_VPageTable&) = delete;

    // The host's operations 3 to 11 (version 1) and 12 to 19 (version 2), by number.
    AAX_Result forward (int operation, std::intptr_t argument);

    bool hasVersion1() const noexcept { return version1 != nullptr; }
    bool hasVersion2() const noexcept { return version2 != nullptr; }

private:
    AAX_IACFPageTable* version1 = nullptr;
    AAX_IACFPageTable_V2* version2 = nullptr;
};
