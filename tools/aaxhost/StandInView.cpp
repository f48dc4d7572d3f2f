/*
 * Opens a plug-in window on a running instance and takes it down again. HostedView calls the
 * creation procedure, initialises the GUI object with a GUIHost that joins the instance's host and
 * effect parameters, then hands it the view container, which records size requests and clicks.
 * Teardown runs in the reverse order.
 */
#include "tools/aaxhost/StandInView.h"

#include <atomic>

namespace aaxhost
{
namespace
{
// What the GUI object's host unknown answers: the instance's effect-parameters object, and
// otherwise the instance host's own interfaces (controller, transport).
class GUIHost final : public IACFUnknown
{
public:
    GUIHost (IACFUnknown* instanceHost, AAX_IACFEffectParameters* effect) : instanceHost (instanceHost), effect (effect)
    {
        // Both objects are held until the last reference to this one goes, so the plug-in can
        // query it throughout.
        instanceHost->AddRef();
        effect->AddRef();
    }
    ACFRESULT QueryInterface (const acfIID& iid, void** out) override
    {
        // The reference gained is counted on the object that answers, not on this one.
        if (iid == IID_AAX_IACFEffectParameters)
            return effect->QueryInterface (iid, out);
        return instanceHost->QueryInterface (iid, out);
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override
    {
        // The count is kept in a local because the object may be gone by the return.
        const auto remaining = --references;
        if (remaining == 0)
        {
            effect->Release();
            instanceHost->Release();
            delete this;
        }
        return remaining;
    }

private:
    // Private, so that Release is the only way to destroy it.
    ~GUIHost() = default;
    IACFUnknown* instanceHost;
    AAX_IACFEffectParameters* effect;
    std::atomic<std::uint32_t> references { 1 };
};
} // namespace

AAX_Result StandInViewContainer::setViewSize (AAX_Point& size)
{
    // A request is recorded even when it is then refused.
    sizeRequests.push_back (size);
    return acceptsResize ? AAX_SUCCESS : AAX_ERROR_INVALID_VIEW_SIZE;
}

AAX_Result StandInViewContainer::modifiers (std::uint32_t* out)
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = modifierBits;
    return AAX_SUCCESS;
}

AAX_Result StandInViewContainer::click (const char* kind, AAX_CParamID id, std::uint32_t m)
{
    // A null id is recorded as empty text.
    clicks.push_back (std::string (kind) + " " + (id != nullptr ? id : "") + " (modifiers " + std::to_string (m) + ")");
    return AAX_SUCCESS;
}

HostedView::HostedView (const void* createGUI, EffectSession& instance, std::int32_t viewType, void* nativeView)
    : viewContainer (std::make_unique<StandInViewContainer> (viewType, nativeView))
{
    // On either early return gui stays null, isOpen answers false and initialiseResult keeps its
    // not-initialised value.
    if (createGUI == nullptr)
        return;
    using CreateProcedure = AAX_IACFEffectGUI* (*) ();
    gui = reinterpret_cast<CreateProcedure> (const_cast<void*> (createGUI))();
    if (gui == nullptr)
        return;
    // The destructor's Release gives this reference back.
    gui->AddRef();
    guiHost = new GUIHost (instance.host().unknown(), instance.parameters());
    initialiseResult = gui->initialise (guiHost);
    gui->setViewContainer (static_cast<AAX_IACFViewContainer*> (viewContainer.get()));
    attached = true;
}

void HostedView::close()
{
    // The flag makes a second close harmless, as when the destructor follows an explicit one.
    if (gui != nullptr && attached)
        gui->setViewContainer (nullptr);
    attached = false;
}

HostedView::~HostedView()
{
    if (gui != nullptr)
    {
        close();
        gui->uninitialise();
        gui->Release();
    }
    // Released after the GUI object, which may still use its host while uninitialising. The
    // container goes later still, with the members.
    if (guiHost != nullptr)
        guiHost->Release();
}
} // namespace aaxhost
