// The stand-in host's side of a plug-in window: the view container it hands the plug-in's GUI
// object (a native view the caller provides, size requests it may refuse, the modifier keys it
// reports, parameter clicks it records) and the window's life from opening to closing.
#pragma once

#include "host/aax/Interfaces/AAX_IACFEffectGUI.h"
#include "host/aax/wrapper/ModifierKeys.h"
#include "tools/aaxhost/EffectSession.h"
#include "tools/aaxhost/StandInObject.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace aaxhost
{
class StandInViewContainer final : public HostObject<StandInViewContainer, AAX_IACFViewContainer>
{
public:
    StandInViewContainer (std::int32_t type, void* view) : type (type), view (view) {}
    void* interfaceFor (const acfIID& iid) { return iid == IID_AAX_IACFViewContainer ? static_cast<AAX_IACFViewContainer*> (this) : nullptr; }

    // The host owns its window's container: references the plug-in takes (and its proxy never
    // gives back) are counted, the container goes with the window.
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }

    std::int32_t viewType() override { return type; }
    void* nativeView() override { return view; }
    AAX_Result setViewSize (AAX_Point& size) override;
    AAX_Result modifiers (std::uint32_t* out) override;
    AAX_Result parameterMouseDown (AAX_CParamID id, std::uint32_t m) override { return click ("down", id, m); }
    AAX_Result parameterMouseDrag (AAX_CParamID id, std::uint32_t m) override { return click ("drag", id, m); }
    AAX_Result parameterMouseUp (AAX_CParamID id, std::uint32_t m) override { return click ("up", id, m); }

    bool acceptsResize = true;
    std::uint32_t modifierBits = 0;
    std::vector<AAX_Point> sizeRequests;
    std::vector<std::string> clicks; // "down 12 (modifiers 1)"

private:
    AAX_Result click (const char* kind, AAX_CParamID id, std::uint32_t m);
    std::int32_t type;
    void* view;
    std::atomic<std::uint32_t> references { 1 };
};

// The window peer of the native view the host hands over (type 1: a juce::Component of the caller
// that also derives from this). A plug-in registers here, while its view is open, what tells the
// window the modifier keys the host holds; the window adds them to its own key state.
class StandInViewPeer : public AAXClasses::ModifierKeyReceiver
{
public:
    void setModifierKeyProvider (AAXClasses::ModifierKeyProvider* p) override { provider = p; }
    void removeModifierKeyProvider() override { provider = nullptr; }
    AAXClasses::ModifierKeyProvider* modifierKeyProvider() const noexcept { return provider; }
    // JUCE modifier flags the plug-in reports for the host's keys (0 without a provider).
    int hostModifierKeys() const { return provider != nullptr ? provider->modifierKeysFromHost() : 0; }

private:
    AAXClasses::ModifierKeyProvider* provider = nullptr;
};

// A plug-in window opened on an instance: the GUI object made by the description's procedure,
// initialised with the instance's host and given the view container.
class HostedView
{
public:
    // `createGUI` is the description's procedure 1 (AAX_IACFEffectGUI* ()).
    HostedView (const void* createGUI, EffectSession& instance, std::int32_t viewType, void* nativeView);
    ~HostedView();
    HostedView (const HostedView&) = delete;
    HostedView& operator= (const HostedView&) = delete;

    bool isOpen() const noexcept { return gui != nullptr; }
    AAX_IACFEffectGUI* object() const noexcept { return gui; }
    StandInViewContainer& container() { return *viewContainer; }
    AAX_Result initialiseResult = AAX_ERROR_NOT_INITIALIZED;

    // Closes the window (the container is taken away), keeping the object.
    void close();

private:
    AAX_IACFEffectGUI* gui = nullptr;
    std::unique_ptr<StandInViewContainer> viewContainer;
    IACFUnknown* guiHost = nullptr;
    bool attached = false;
};
} // namespace aaxhost
