// The reference-counted base of the objects the host creates (effect parameters, GUI). Each object
// has an inner, non-delegating unknown and an outer unknown that its interfaces' own QueryInterface,
// AddRef and Release go to; every object counts once in the module's live-object count.
#pragma once

#include "host/aax/Interfaces/ACFBase.h"

#include <atomic>
#include <cstdint>

class CACFUnknown
{
public:
    CACFUnknown();
    virtual ~CACFUnknown();
    CACFUnknown (const CACFUnknown&) = delete;
    CACFUnknown& operator= (const CACFUnknown&) = delete;

    virtual ACFRESULT onConstructed() { return ACF_OK; }
    virtual void beforeDelete() {}
    virtual void deleteSelf() { delete this; }

    virtual ACFRESULT internalQueryInterface (const acfIID& iid, void** out);
    virtual std::uint32_t internalAddRef();
    virtual std::uint32_t internalRelease();

    IACFUnknown* innerUnknown() noexcept { return &inner; }
    IACFUnknown* outerUnknown() const noexcept { return outer; }
    std::uint32_t referenceCount() const noexcept { return references.load(); }

    // The non-delegating unknown: forwards to the owner's internal operations.
    class PrivateUnknown final : public IACFUnknown
    {
    public:
        explicit PrivateUnknown (CACFUnknown& o) : owner (&o) {}
        ACFRESULT QueryInterface (const acfIID& iid, void** out) override { return owner->internalQueryInterface (iid, out); }
        std::uint32_t AddRef() override { return owner->internalAddRef(); }
        std::uint32_t Release() override { return owner->internalRelease(); }

    private:
        CACFUnknown* owner;
    };

private:
    std::atomic<std::uint32_t> references { 0 };
    IACFUnknown* outer;
    PrivateUnknown inner { *this };
};
