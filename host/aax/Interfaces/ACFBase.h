// The component model between an AAX host and this plug-in: result and identifier types, the
// reference-counted unknown every host-visible object implements, the host's component factory and
// the plug-in definition the host takes after registration. Host and plug-in agree only on these
// layouts and on the identifiers; everything behind them is the other side's business.
#pragma once

#include <cstdint>

using ACFRESULT = std::int32_t;

constexpr ACFRESULT ACF_OK = 0;
constexpr ACFRESULT ACF_E_UNEXPECTED = static_cast<std::int32_t> (0x8000FFFFu); // an exception escaped
constexpr ACFRESULT ACF_E_NOINTERFACE = static_cast<std::int32_t> (0x80000004u);
constexpr ACFRESULT ACF_E_OUTOFMEMORY = static_cast<std::int32_t> (0x8007000Eu);
// Thrown as a plain integer when a host answers a query with success but a null interface.
constexpr std::int32_t ACF_E_NULL_INTERFACE = static_cast<std::int32_t> (0x80000005u);

// A 16-byte identifier in the usual layout, compared field by field.
struct acfUID
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
using acfIID = acfUID;
using acfCLSID = acfUID;

constexpr bool operator== (const acfUID& a, const acfUID& b) noexcept
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}
constexpr bool operator!= (const acfUID& a, const acfUID& b) noexcept { return ! (a == b); }

namespace acf_detail
{
constexpr std::uint32_t hexDigit (char c)
{
    return (c >= '0' && c <= '9') ? std::uint32_t (c - '0')
         : (c >= 'A' && c <= 'F') ? std::uint32_t (c - 'A' + 10)
         : (c >= 'a' && c <= 'f') ? std::uint32_t (c - 'a' + 10)
                                  : throw "not a hexadecimal digit";
}
constexpr std::uint32_t hexField (const char* text, int digits)
{
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = (v << 4) | hexDigit (text[i]);
    return v;
}
} // namespace acf_detail

// Builds an identifier from its text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" at compile time.
constexpr acfUID makeACFUID (const char (&text)[37])
{
    using namespace acf_detail;
    acfUID id {};
    id.data1 = hexField (text, 8);
    id.data2 = std::uint16_t (hexField (text + 9, 4));
    id.data3 = std::uint16_t (hexField (text + 14, 4));
    id.data4[0] = std::uint8_t (hexField (text + 19, 2));
    id.data4[1] = std::uint8_t (hexField (text + 21, 2));
    for (int i = 0; i < 6; ++i)
        id.data4[2 + i] = std::uint8_t (hexField (text + 24 + 2 * i, 2));
    return id;
}

// Every host-visible object starts with these three operations. Objects are destroyed by their last
// Release, never through this interface, hence no public virtual destructor.
class IACFUnknown
{
public:
    virtual ACFRESULT QueryInterface (const acfIID& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IACFUnknown() = default;
};

constexpr acfIID IID_IACFUnknown = makeACFUID ("00000000-0000-0000-C000-000000000046");

// The host's factory of host-side components (collections, descriptors, property maps, services).
class IACFComponentFactory : public IACFUnknown
{
public:
    virtual ACFRESULT CreateComponent (IACFUnknown* outer, const acfCLSID& classId, const acfIID& iid, void** out) = 0;

protected:
    ~IACFComponentFactory() = default;
};

// What the host takes from the plug-in's collection once registration is done; opaque here.
class IACFPluginDefinition : public IACFUnknown
{
protected:
    ~IACFPluginDefinition() = default;
};

constexpr acfIID IID_IACFComponentFactory = makeACFUID ("382B6A96-7FD0-11D6-BCFE-00306542A024");
constexpr acfIID IID_IACFPluginDefinition = makeACFUID ("00EEF015-7FD0-11D6-8485-00306542A024");

// A host-side interface pointer obtained by QueryInterface, typed for the caller.
template <typename Interface>
ACFRESULT acfQuery (IACFUnknown* unknown, const acfIID& iid, Interface*& out)
{
    out = nullptr;
    if (unknown == nullptr)
        return ACF_E_NOINTERFACE;
    void* raw = nullptr;
    const auto result = unknown->QueryInterface (iid, &raw);
    if (result == ACF_OK)
        out = static_cast<Interface*> (raw);
    return result;
}

// Releases a held interface and clears the pointer.
template <typename Interface>
void acfRelease (Interface*& pointer) noexcept
{
    if (pointer != nullptr)
        pointer->Release();
    pointer = nullptr;
}
