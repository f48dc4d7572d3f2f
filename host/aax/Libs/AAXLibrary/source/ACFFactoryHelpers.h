// Creating host components through the host's component factory, as every proxy does.
#pragma once

#include "host/aax/Interfaces/ACFBase.h"

// Asks the host for its factory and creates `classId` with interface `iid`. Returns null when the
// host has no factory or refuses the creation; throws the integer ACF_E_NULL_INTERFACE when the
// factory query succeeds with a null pointer.
template <typename Interface>
Interface* createThroughFactory (IACFUnknown* host, const acfCLSID& classId, const acfIID& iid)
{
    IACFComponentFactory* factory = nullptr;
    if (acfQuery (host, IID_IACFComponentFactory, factory) != ACF_OK)
        return nullptr;
    if (factory == nullptr)
        throw ACF_E_NULL_INTERFACE;
    void* raw = nullptr;
    const auto result = factory->CreateComponent (nullptr, classId, iid, &raw);
    factory->Release();
    return result == ACF_OK ? static_cast<Interface*> (raw) : nullptr;
}

// A later version by QueryInterface on an earlier one; null when refused.
template <typename Interface>
Interface* queryVersion (IACFUnknown* from, const acfIID& iid)
{
    Interface* out = nullptr;
    if (from != nullptr && acfQuery (from, iid, out) != ACF_OK)
        out = nullptr;
    return out;
}
