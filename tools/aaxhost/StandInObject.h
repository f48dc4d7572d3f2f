// The stand-in AAX host's base for its host-side objects: reference counting and interface lookup
// as the component model expects, and a count of live host objects so tests can see leaks.
#pragma once

#include "host/aax/Interfaces/ACFBase.h"

#include <atomic>
#include <cstdint>

namespace aaxhost
{
// Host objects alive in this process.
std::int64_t liveHostObjects() noexcept;
void countHostObject (int delta) noexcept;

// Derived classes answer `interfaceFor` with the interface pointer for an identifier they offer, or
// null. Objects start with one reference, owned by their creator.
template <typename Derived, typename First, typename... Rest>
class HostObject : public First, public Rest...
{
public:
    HostObject() { countHostObject (+1); }
    virtual ~HostObject() { countHostObject (-1); }
    HostObject (const HostObject&) = delete;
    HostObject& operator= (const HostObject&) = delete;

    ACFRESULT QueryInterface (const acfIID& iid, void** out) override
    {
        if (out == nullptr)
            return ACF_E_NOINTERFACE;
        *out = iid == IID_IACFUnknown ? static_cast<IACFUnknown*> (static_cast<First*> (this))
                                      : static_cast<Derived*> (this)->interfaceFor (iid);
        if (*out == nullptr)
            return ACF_E_NOINTERFACE;
        AddRef();
        return ACF_OK;
    }
    std::uint32_t AddRef() override { return references.fetch_add (1) + 1; }
    std::uint32_t Release() override
    {
        const auto remaining = references.fetch_sub (1) - 1;
        if (remaining == 0)
            delete static_cast<Derived*> (this);
        return remaining;
    }
    std::uint32_t referenceCount() const noexcept { return references.load(); }

private:
    std::atomic<std::uint32_t> references { 1 };
};

// Holds one reference and gives it up at scope end.
template <typename T>
class HostRef
{
public:
    HostRef() = default;
    explicit HostRef (T* adopted) : object (adopted) {}
    HostRef (const HostRef& other) : object (other.object)
    {
        if (object != nullptr)
            object->AddRef();
    }
    HostRef& operator= (HostRef other)
    {
        std::swap (object, other.object);
        return *this;
    }
    ~HostRef()
    {
        if (object != nullptr)
            object->Release();
    }
    T* get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }

private:
    T* object = nullptr;
};
} // namespace aaxhost
