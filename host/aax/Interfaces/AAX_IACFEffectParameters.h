// The host-visible interface of an instance's effect-parameters object, in its four versions:
// parameters, chunks, packets and notifications, then curves, then page tables.
#pragma once

#include "host/aax/Interfaces/AAX_Chunk.h"
#include "host/aax/Interfaces/AAX_HostInterfaces.h"
#include "host/aax/Interfaces/AAX_IParameter.h"

// Implemented by the plug-in and called by the host, by position, so declarations may not be
// reordered. The host brackets an instance's life with initialise and uninitialise, and in between
// reads and sets parameters by text identifier, saves and restores state through chunks and lets
// changed values go out as packets. Answers are written through pointers, while the returned
// AAX_Result only tells whether the call worked. Each later version derives from the one before,
// so one object can serve all four.
class AAX_IACFEffectParameters : public IACFUnknown
{
public:
    virtual AAX_Result initialise (IACFUnknown* hostController) = 0;
    virtual AAX_Result uninitialise() = 0;
    virtual AAX_Result hostNotification (AAX_CTypeID type, const void* data, std::uint32_t size) = 0;
    virtual AAX_Result parameterCount (std::int32_t* outCount) = 0;
    virtual AAX_Result masterBypassId (AAX_IString* outId) = 0;
    virtual AAX_Result isParameterAutomatable (AAX_CParamID id, AAX_CBoolean* outFlag) = 0;
    virtual AAX_Result parameterStepCount (AAX_CParamID id, std::int32_t* outCount) = 0;
    virtual AAX_Result parameterName (AAX_CParamID id, AAX_IString* outName) = 0;
    // Asks for a name that fits the given length, for displays with little room; parameterName has
    // no such limit.
    virtual AAX_Result parameterNameOfLength (AAX_CParamID id, AAX_IString* outName, std::int32_t length) = 0;
    virtual AAX_Result parameterDefaultNormalised (AAX_CParamID id, double* outValue) = 0;
    virtual AAX_Result setParameterDefaultNormalised (AAX_CParamID id, double value) = 0;
    virtual AAX_Result parameterType (AAX_CParamID id, std::int32_t* outType) = 0;
    virtual AAX_Result parameterOrientation (AAX_CParamID id, std::int32_t* outOrientation) = 0;
    virtual AAX_Result findParameter (AAX_CParamID id, AAX_IParameter** outParameter) = 0;
    virtual AAX_Result parameterIndex (AAX_CParamID id, std::int32_t* outIndex) = 0;
    virtual AAX_Result parameterIdAt (std::int32_t index, AAX_IString* outId) = 0;
    virtual AAX_Result parameterValueInfo (AAX_CParamID id, std::int32_t selector, std::int32_t* outValue) = 0;
    virtual AAX_Result parameterValueFromText (AAX_CParamID id, double* outValue, const AAX_IString& text) = 0;
    virtual AAX_Result parameterTextFromValue (AAX_CParamID id, double value, AAX_IString* outText, std::int32_t maxChars) = 0;
    virtual AAX_Result parameterValueText (AAX_CParamID id, AAX_IString* outText, std::int32_t maxChars) = 0;
    virtual AAX_Result parameterNormalised (AAX_CParamID id, double* outValue) = 0;
    // Asks for a change, whereas updateParameterNormalised delivers one. A set normally goes to
    // the host through the automation delegate and returns as an update, which is where the stored
    // value changes; storing it here as well would bypass automation.
    virtual AAX_Result setParameterNormalised (AAX_CParamID id, double value) = 0;
    virtual AAX_Result setParameterNormalisedDelta (AAX_CParamID id, double delta) = 0;
    virtual AAX_Result touchParameter (AAX_CParamID id) = 0;
    virtual AAX_Result releaseParameter (AAX_CParamID id) = 0;
    virtual AAX_Result updateParameterTouch (AAX_CParamID id, AAX_CBoolean touched) = 0;
    virtual AAX_Result updateParameterNormalised (AAX_CParamID id, double value, std::int32_t source) = 0;
    virtual AAX_Result updateParameterNormalisedDelta (AAX_CParamID id, double delta) = 0;
    // The moment to send pending parameter data to the algorithm, through the controller's
    // postPacket.
    virtual AAX_Result dispatchPackets() = 0;
    // Prepares one private data field: data points at its memory and size gives the bytes that may
    // be written.
    virtual AAX_Result resetField (AAX_CFieldIndex field, void* data, std::uint32_t size) = 0;
    virtual AAX_Result chunkCount (std::int32_t* outCount) = 0;
    virtual AAX_Result chunkIdAt (std::int32_t index, AAX_CTypeID* outId) = 0;
    // Counts the data area without the header. For 100 bytes the host allocates 56 + 100 = 156, so
    // fillChunk must write no more data than was reported here.
    virtual AAX_Result chunkSize (AAX_CTypeID id, std::uint32_t* outSize) = 0;
    virtual AAX_Result fillChunk (AAX_CTypeID id, AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result applyChunk (AAX_CTypeID id, const AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result compareChunk (const AAX_SPlugInChunk* chunk, AAX_CBoolean* outEqual) = 0;
    virtual AAX_Result changeCount (std::int32_t* outCount) = 0;
    virtual AAX_Result timerWakeup() = 0;
};

class AAX_IACFEffectParameters_V2 : public AAX_IACFEffectParameters
{
public:
    // Both arrays hold count values, and outputs[i] belongs to inputs[i].
    virtual AAX_Result curveData (AAX_CTypeID curveType, const float* inputs, std::uint32_t count, float* outputs) = 0;
    virtual AAX_Result operation43 (std::intptr_t a, std::intptr_t b, std::intptr_t c, std::int32_t* out) = 0;
    virtual AAX_Result operation44 (std::intptr_t argument) = 0;
    virtual AAX_Result operation45 (std::intptr_t argument) = 0;
    virtual AAX_Result operation46 (std::intptr_t argument) = 0;
    virtual AAX_Result operation47 (std::intptr_t argument) = 0;
    virtual AAX_Result operation48 (std::intptr_t argument) = 0;
};

class AAX_IACFEffectParameters_V3 : public AAX_IACFEffectParameters_V2
{
public:
    virtual AAX_Result curveMeterIds (AAX_CTypeID curveType, AAX_CTypeID* outX, AAX_CTypeID* outY) = 0;
    virtual AAX_Result curveDisplayRange (AAX_CTypeID curveType, float* outXMin, float* outXMax, float* outYMin, float* outYMax) = 0;
};

class AAX_IACFEffectParameters_V4 : public AAX_IACFEffectParameters_V3
{
public:
    // Fills the table supplied by the host for the given type and size; the object arrives as
    // IACFUnknown and has to be queried for a page-table interface.
    virtual AAX_Result updatePageTable (std::uint32_t tableType, std::int32_t tableSize, std::intptr_t ignored,
                                        IACFUnknown* hostPageTable) = 0;
};

// An object of the newest version has to answer a query for any of these four identifiers, since a
// host may ask for an older one.
constexpr acfIID IID_AAX_IACFEffectParameters = makeACFUID ("964E333D-334C-533F-C2C7-3834C3C23E3E");
constexpr acfIID IID_AAX_IACFEffectParameters_V2 = makeACFUID ("F1F47D06-308F-4CC5-9C7C-50A83F8AB813");
constexpr acfIID IID_AAX_IACFEffectParameters_V3 = makeACFUID ("D2540E9D-9163-42BB-A6FD-81E10EA32498");
constexpr acfIID IID_AAX_IACFEffectParameters_V4 = makeACFUID ("2E485536-31A3-4697-9C16-E59BF6B28A41");

// Notification: an AudioSuite preview starts or stops (32-bit flag at the data).
constexpr AAX_CTypeID AAX_eNotificationEvent_ASPreviewState = fourCharCode ("ASPv");
