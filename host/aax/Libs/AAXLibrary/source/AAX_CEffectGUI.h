// The base of the object the host creates per plug-in window: reaches the instance's
// effect-parameters object through the host, wraps the view container the host gives it and
// leaves the view itself to three hooks of the derived class.
#pragma once

#include "host/aax/Interfaces/AAX_IACFEffectGUI.h"
#include "host/aax/Interfaces/AAX_IACFEffectParameters.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VController.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VTransport.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VViewContainer.h"
#include "host/aax/Libs/AAXLibrary/source/CACFUnknown.h"

#include <memory>

// Joins the host-facing operations to CACFUnknown, whose `internalQueryInterface` is the fallback
// for identifiers the derived class does not answer itself.
class AAX_IEffectGUI : public AAX_IACFEffectGUI, public CACFUnknown
{
};

class AAX_CEffectGUI : public AAX_IEffectGUI
{
public:
    AAX_CEffectGUI() = default;
    ~AAX_CEffectGUI() override;

    // Identity and lifetime belong to the outer unknown, so an aggregated object shows the host
    // one reference count and one set of interfaces.
    ACFRESULT QueryInterface (const acfIID& iid, void** out) override { return outerUnknown()->QueryInterface (iid, out); }
    std::uint32_t AddRef() override { return outerUnknown()->AddRef(); }
    std::uint32_t Release() override { return outerUnknown()->Release(); }

    AAX_Result initialise (IACFUnknown* host) override;
    AAX_Result uninitialise() override;
    AAX_Result hostNotification (AAX_CTypeID, const void*, std::uint32_t) override { return AAX_SUCCESS; }
    AAX_Result setViewContainer (IACFUnknown* container) override;
    // Reports success without writing the point, so a caller must have set it beforehand.
    AAX_Result viewSize (AAX_Point*) const override { return AAX_SUCCESS; }
    AAX_Result operation8 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation9 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result parameterUpdated (AAX_CParamID) override { return AAX_SUCCESS; }
    // Unlike its neighbours this default is an error, so an effect that handles the operation has
    // to override it.
    AAX_Result operation11 (std::intptr_t) override { return AAX_ERROR_NULL_OBJECT; }
    AAX_Result setControlHighlight (AAX_CParamID, AAX_CBoolean, std::int32_t) override { return AAX_SUCCESS; }

    ACFRESULT internalQueryInterface (const acfIID& iid, void** out) override;

    // Ownership stays here: the pointer is null while no container is held and ends with the
    // container.
    AAX_VViewContainer* viewContainer() const noexcept { return container.get(); }
    // Without a container this gives 0 and `nativeView` gives null, so neither needs a check
    // first.
    std::int32_t viewType() const { return container != nullptr ? container->viewType() : 0; }
    void* nativeView() const { return container != nullptr ? container->nativeView() : nullptr; }
    AAX_IACFEffectParameters* effectParameters() const noexcept { return effect; }
    AAX_VController* controller() const noexcept { return controllerProxy.get(); }
    AAX_VTransport* transport() const noexcept { return transportProxy.get(); }

protected:
    // The pure hooks make this class abstract. Overrides are out of reach once this class's
    // destructor runs, so a view has to be taken down before then.
    virtual void createViewContents() = 0;
    virtual void createViewContainer() = 0;
    virtual void deleteViewContainer() = 0;
    virtual void updateAllParameters();

private:
    std::unique_ptr<AAX_VController> controllerProxy;
    // A plain pointer beside owning ones: destroying the member releases nothing by itself.
    AAX_IACFEffectParameters* effect = nullptr;
    std::unique_ptr<AAX_VViewContainer> container;
    std::unique_ptr<AAX_VTransport> transportProxy;
};
