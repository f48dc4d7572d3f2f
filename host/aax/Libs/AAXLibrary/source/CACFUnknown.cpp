/*
 * Counts references to a host-created object and deletes it when the count returns to zero, while
 * constructor and destructor keep the module's live-object count in step.
 */
#include "host/aax/Libs/AAXLibrary/source/CACFUnknown.h"

#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

CACFUnknown::CACFUnknown() : outer (&inner)
{
    addLiveObject();
}

CACFUnknown::~CACFUnknown()
{
    removeLiveObject();
}

ACFRESULT CACFUnknown::internalQueryInterface (const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_NOINTERFACE;
    *out = nullptr;
    if (iid == IID_IACFUnknown)
    {
        *out = &inner;
        inner.AddRef();
        return ACF_OK;
    }
    return ACF_E_NOINTERFACE;
}

std::uint32_t CACFUnknown::internalAddRef()
{
    return references.fetch_add (1) + 1;
}

std::uint32_t CACFUnknown::internalRelease()
{
    // fetch_sub returns the old value, so an old count of 1 gives 0; the local result is still
    // readable after deleteSelf.
    const auto remaining = references.fetch_sub (1) - 1;
    if (remaining == 0)
    {
        beforeDelete();
        deleteSelf();
    }
    return remaining;
}
