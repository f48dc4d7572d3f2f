/*
 * Connects the plug-in's editor to the host. initialise collects the host interfaces,
 * setViewContainer attaches or detaches the view through the derived class's hooks, and
 * uninitialise undoes both. Parameter values reach the view through parameterUpdated, one
 * identifier at a time.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_CEffectGUI.h"

#include "host/aax/Libs/AAXLibrary/source/AAX_CString.h"

AAX_CEffectGUI::~AAX_CEffectGUI()
{
    // The derived class has cleared its view by now (its hooks are gone here); what is left are
    // the host's interfaces.
    container.reset();
    acfRelease (effect);
    controllerProxy.reset();
    transportProxy.reset();
}

ACFRESULT AAX_CEffectGUI::internalQueryInterface (const acfIID& iid, void** out)
{
    if (out != nullptr && iid == IID_AAX_IACFEffectGUI)
    {
        *out = static_cast<AAX_IACFEffectGUI*> (this);
        // The caller receives its own reference and must release it.
        AddRef();
        return ACF_OK;
    }
    return CACFUnknown::internalQueryInterface (iid, out);
}

AAX_Result AAX_CEffectGUI::initialise (IACFUnknown* host)
{
    controllerProxy = std::make_unique<AAX_VController> (host);
    if (host == nullptr)
        return AAX_ERROR_NOT_INITIALIZED;
    // A host without this interface is accepted; effect stays null and updateAllParameters then
    // does nothing.
    if (acfQuery (host, IID_AAX_IACFEffectParameters, effect) != ACF_OK)
        effect = nullptr;
    transportProxy = std::make_unique<AAX_VTransport> (host);
    createViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::uninitialise()
{
    // Detaching comes first, so deleteViewContainer still finds the container and the host
    // interfaces alive.
    if (container != nullptr)
        setViewContainer (nullptr);
    acfRelease (effect);
    controllerProxy.reset();
    transportProxy.reset();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::setViewContainer (IACFUnknown* unknown)
{
    if (unknown != nullptr)
    {
        container = std::make_unique<AAX_VViewContainer> (unknown);
        createViewContainer();
        // Runs after createViewContainer so that the new view exists when the parameters are
        // announced.
        updateAllParameters();
    }
    else
    {
        deleteViewContainer();
        container.reset();
    }
    return AAX_SUCCESS;
}

void AAX_CEffectGUI::updateAllParameters()
{
    if (effect == nullptr)
        return;
    std::int32_t count = 0;
    if (effect->parameterCount (&count) != AAX_SUCCESS || count < 0)
        return;
    for (std::int32_t i = 0; i < count; ++i)
    {
        AAX_CString id;
        // An index whose identifier cannot be fetched is skipped; the others are still announced.
        if (effect->parameterIdAt (i, &id) == AAX_SUCCESS)
            parameterUpdated (id.get());
    }
}
