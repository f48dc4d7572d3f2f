// The base of the object the host creates per instance to hold its parameters and state: answers
// every host operation on parameters, the "Complete Controls State" chunk, packets and
// notifications with the base behaviour; derived effects add their parameters in
// `initialiseEffect` and replace what they need.
#pragma once

#include "host/aax/Interfaces/AAX_IACFEffectParameters.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CChunkDataParser.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CPacketDispatcher.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_CParameterManager.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VAutomationDelegate.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VController.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VPageTable.h"
#include "host/aax/Libs/AAXLibrary/source/AAX_VTransport.h"
#include "host/aax/Libs/AAXLibrary/source/CACFUnknown.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>

// The controls-state chunk.
constexpr AAX_CTypeID controlsStateChunkId = fourCharCode ("elck"); // 0x656C636B
// The name `fillChunk` writes beside the data; the chunk calls of this class tell chunks apart by
// the identifier above, not by this text.
constexpr const char* controlsStateChunkName = "Complete Controls State";
// A derived effect has to give its bypass parameter exactly this identifier, or `masterBypassId`
// will not find it and `initialise` will not keep it out of the chunk.
constexpr const char* masterBypassParameterId = "MasterBypassID";
// A parameter with this identifier is switched on and off by the host's preview notification; an
// effect without one ignores the notice.
constexpr const char* previewParameterId = "PreviewID";

// Joins the newest parameters interface to CACFUnknown, whose `internalQueryInterface` takes the
// identifiers the class below does not answer itself.
class AAX_IEffectParameters : public AAX_IACFEffectParameters_V4, public CACFUnknown
{
};

// Holds one instance's parameters and the proxies to its host. Calls from several threads meet
// here: host updates change values under the dispatcher's lock, and chunk reads take that lock
// once per parameter, so each saved value is whole but different values may stem from different
// moments.
class AAX_CEffectParameters : public AAX_IEffectParameters
{
public:
    AAX_CEffectParameters() = default;
    ~AAX_CEffectParameters() override;

    // Every interface operation of the unknown goes to the outer unknown.
    ACFRESULT QueryInterface (const acfIID& iid, void** out) override { return outerUnknown()->QueryInterface (iid, out); }
    std::uint32_t AddRef() override { return outerUnknown()->AddRef(); }
    std::uint32_t Release() override { return outerUnknown()->Release(); }

    // Has to precede the parameter calls, which find nothing until `initialiseEffect` has added
    // parameters.
    AAX_Result initialise (IACFUnknown* hostController) override;
    AAX_Result uninitialise() override;
    AAX_Result hostNotification (AAX_CTypeID type, const void* data, std::uint32_t size) override;
    AAX_Result parameterCount (std::int32_t* outCount) override;
    AAX_Result masterBypassId (AAX_IString* outId) override;
    AAX_Result isParameterAutomatable (AAX_CParamID id, AAX_CBoolean* outFlag) override;
    AAX_Result parameterStepCount (AAX_CParamID id, std::int32_t* outCount) override;
    AAX_Result parameterName (AAX_CParamID id, AAX_IString* outName) override;
    AAX_Result parameterNameOfLength (AAX_CParamID id, AAX_IString* outName, std::int32_t length) override;
    AAX_Result parameterDefaultNormalised (AAX_CParamID id, double* outValue) override;
    AAX_Result setParameterDefaultNormalised (AAX_CParamID id, double value) override;
    AAX_Result parameterType (AAX_CParamID id, std::int32_t* outType) override;
    AAX_Result parameterOrientation (AAX_CParamID id, std::int32_t* outOrientation) override;
    AAX_Result findParameter (AAX_CParamID id, AAX_IParameter** outParameter) override;
    AAX_Result parameterIndex (AAX_CParamID id, std::int32_t* outIndex) override;
    AAX_Result parameterIdAt (std::int32_t index, AAX_IString* outId) override;
    AAX_Result parameterValueInfo (AAX_CParamID id, std::int32_t selector, std::int32_t* outValue) override;
    AAX_Result parameterValueFromText (AAX_CParamID id, double* outValue, const AAX_IString& text) override;
    AAX_Result parameterTextFromValue (AAX_CParamID id, double value, AAX_IString* outText, std::int32_t maxChars) override;
    AAX_Result parameterValueText (AAX_CParamID id, AAX_IString* outText, std::int32_t maxChars) override;
    AAX_Result parameterNormalised (AAX_CParamID id, double* outValue) override;
    AAX_Result setParameterNormalised (AAX_CParamID id, double value) override;
    AAX_Result setParameterNormalisedDelta (AAX_CParamID id, double delta) override;
    AAX_Result touchParameter (AAX_CParamID id) override;
    AAX_Result releaseParameter (AAX_CParamID id) override;
    AAX_Result updateParameterTouch (AAX_CParamID id, AAX_CBoolean touched) override;
    AAX_Result updateParameterNormalised (AAX_CParamID id, double value, std::int32_t source) override;
    AAX_Result updateParameterNormalisedDelta (AAX_CParamID id, double delta) override;
    AAX_Result dispatchPackets() override;
    AAX_Result resetField (AAX_CFieldIndex field, void* data, std::uint32_t size) override;
    AAX_Result chunkCount (std::int32_t* outCount) override;
    AAX_Result chunkIdAt (std::int32_t index, AAX_CTypeID* outId) override;
    // Has to be asked before `fillChunk`, which refuses when the size has changed since or was not
    // asked for at all.
    AAX_Result chunkSize (AAX_CTypeID id, std::uint32_t* outSize) override;
    AAX_Result fillChunk (AAX_CTypeID id, AAX_SPlugInChunk* chunk) override;
    AAX_Result applyChunk (AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;
    AAX_Result compareChunk (const AAX_SPlugInChunk* chunk, AAX_CBoolean* outEqual) override;
    // Counts host updates that bring a different value and calls of `noteChange`;
    // `setParameterNormalised` does not raise it by itself.
    AAX_Result changeCount (std::int32_t* outCount) override;
    AAX_Result timerWakeup() override { return AAX_SUCCESS; }

    AAX_Result curveData (AAX_CTypeID, const float*, std::uint32_t, float*) override { return AAX_ERROR_UNIMPLEMENTED; }
    // Differs from the numbered operations after it in writing a result: a non-null `out` becomes
    // 0.
    AAX_Result operation43 (std::intptr_t, std::intptr_t, std::intptr_t, std::int32_t* out) override;
    AAX_Result operation44 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation45 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation46 (std::intptr_t) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result operation47 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation48 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result curveMeterIds (AAX_CTypeID, AAX_CTypeID*, AAX_CTypeID*) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result curveDisplayRange (AAX_CTypeID, float*, float*, float*, float*) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result updatePageTable (std::uint32_t tableType, std::int32_t tableSize, std::intptr_t ignored,
                                IACFUnknown* hostPageTable) override;

    ACFRESULT internalQueryInterface (const acfIID& iid, void** out) override;

    // Hooks of derived effects.
    virtual AAX_Result initialiseEffect() { return AAX_SUCCESS; }
    // Called by `updatePageTable` when the host's table offers version 1. The result goes straight
    // back to the host, so an effect without page tables answers unimplemented.
    virtual AAX_Result fillPageTable (std::uint32_t, std::int32_t, AAX_VPageTable&) { return AAX_ERROR_UNIMPLEMENTED; }

    // Null before `initialise` and after `uninitialise`, as is `transport`, so neither pointer may
    // be kept beyond that span.
    AAX_VController* controller() const noexcept { return controllerProxy.get(); }
    AAX_VTransport* transport() const noexcept { return transportProxy.get(); }

protected:
    // Meant for adding parameters in `initialiseEffect`, when the automation delegate is already
    // set; `uninitialise` removes them all.
    AAX_CParameterManager& parameters() noexcept { return parameterManager; }
    AAX_CPacketDispatcher& packetDispatcher() noexcept { return dispatcher; }
    // Derived effects can look but not add; `initialise` puts the bypass identifier in.
    const std::set<std::string>& excludedFromChunk() const noexcept { return excluded; }
    // Something the host shows changed without a parameter value changing (names, latency).
    void noteChange() noexcept { ++changes; }

private:
    // The parser filled with every chunked parameter's value.
    void fillParserFromParameters();
    // Sets each chunked parameter from the parser; counts those that differ when comparing.
    bool parametersMatchParser (bool apply);
    // A parameter's value in its first value form, read whole.
    struct HeldValue
    {
        // Names the one member below that holds the value; with `none` there is no value to read.
        enum Form { none, asFloat, asInt32, asBool, asDouble, asText } form = none;
        float f = 0;
        std::int32_t n = 0;
        bool b = false;
        double d = 0;
        AAX_CString text;
    };
    HeldValue readHeldValue (const AAX_IParameter& parameter);
    // Saving, restoring and comparing all ask this, so a difference in an excluded parameter does
    // not make a chunk count as changed.
    bool isChunked (const AAX_IParameter& parameter) const { return excluded.count (parameter.identifier()) == 0; }

    // Counted by the host's update road on its threads and by the wrapper on the message thread.
    std::atomic<std::int32_t> changes { 0 };
    // Set by `chunkSize` and checked by `fillChunk`; the initial 0 means no size was asked for yet
    // and makes `fillChunk` fail.
    std::int32_t rememberedChunkSize = 0;
    // Scratch space for saving, restoring and comparing, each of which replaces its contents. The
    // dispatcher's lock covers single value reads and not this, so chunk calls must not overlap.
    AAX_CChunkDataParser parser;
    AAX_CPacketDispatcher dispatcher;
    AAX_CParameterManager parameterManager;
    // Holds identifiers, not pointers, so it stays valid when the manager drops its parameters.
    std::set<std::string> excluded;
    std::unique_ptr<AAX_VController> controllerProxy;
    std::unique_ptr<AAX_VTransport> transportProxy;
    std::unique_ptr<AAX_VAutomationDelegate> automationProxy;
};
