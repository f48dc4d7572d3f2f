// The host's ACF interfaces as this plug-in calls them, each version extending the one before it
// where the host numbers its operations on. Operations without a role in this plug-in carry the
// host's operation number as their name; the proxies forward them unchanged. The identifiers are
// the host platform's data.
#pragma once

#include "host/aax/Interfaces/ACFBase.h"
#include "host/aax/Interfaces/AAX_Errors.h"
#include "host/aax/Interfaces/AAX_Types.h"

// Declares the binary contract through which the plug-in calls the host's objects. A call finds
// its target by position and not by name, so the virtual functions of a class must keep the host's
// order. IACFUnknown takes positions 0 to 2, hence the first operation of a class built directly
// on it is number 3. Descriptors and property maps tell the host what the plug-in contains;
// controller, automation, transport and view container serve a running instance. A caller reaches
// a later version by querying an object for that version's identifier, and needs a fallback for a
// host that offers only earlier ones.
class AAX_IString;

// A forwarded host operation whose role this plug-in does not use.
#define AAX_HOST_OPERATION(name) virtual AAX_Result name (std::intptr_t argument) = 0

//==============================================================================
// Host services: traces and assertions reach the host through these.
class AAX_IACFHostServices : public IACFUnknown
{
public:
    virtual AAX_Result trace (std::int32_t priority, const char* message) = 0;
};
// Derives from IACFUnknown and not from AAX_IACFHostServices, so stackTrace sits at position 3,
// exactly where trace sits in the first version. Casting a pointer from one to the other would
// therefore call a different function; query for IID_AAX_IACFHostServices_V2 instead.
class AAX_IACFHostServices_V2 : public IACFUnknown
{
public:
    virtual AAX_Result stackTrace (std::int32_t tracePriority, std::int32_t stackTracePriority, const char* message) = 0;
};
// Stands alone as well, with handleAssertFailure at position 3. Support for this version says
// nothing about the other two, which have to be queried separately.
class AAX_IACFHostServices_V3 : public IACFUnknown
{
public:
    virtual AAX_Result handleAssertFailure (const char* file, std::int32_t line, const char* condition, std::int32_t flags) = 0;
};

// The class identifier names an object to create, and the three interface identifiers name the
// views to query from it. Identifiers are matched as whole values, so a single altered digit makes
// the lookup fail at run time while the code still compiles.
constexpr acfCLSID AAXCompatibleClassID_HostServices = makeACFUID ("88882C2D-EBBC-42EF-C0AB-8981B0BD0CCA");
constexpr acfIID IID_AAX_IACFHostServices = makeACFUID ("96D42C2D-EBBC-41EF-B0AB-9991A0ED0CCA");
constexpr acfIID IID_AAX_IACFHostServices_V2 = makeACFUID ("A207EE9E-B442-11E4-A71E-12E3F512A338");
constexpr acfIID IID_AAX_IACFHostServices_V3 = makeACFUID ("12BEA399-9A4F-4353-8098-3916FA71898D");

//==============================================================================
// Description: collection, effect and component descriptors, property maps.
class AAX_IACFCollection : public IACFUnknown
{
public:
    // Descriptors and property maps are passed as plain IACFUnknown pointers throughout the
    // description interfaces. The compiler therefore accepts a property map where an effect
    // descriptor belongs, and the caller has to see to the right kind of object.
    virtual AAX_Result addEffect (const char* effectId, IACFUnknown* effectDescriptor) = 0;
    virtual AAX_Result setManufacturerName (const char* name) = 0;
    virtual AAX_Result addPackageName (const char* name) = 0;
    virtual AAX_Result setPackageVersion (std::uint32_t version) = 0;
    virtual AAX_Result setProperties (IACFUnknown* propertyMap) = 0;
};

class AAX_IACFEffectDescriptor : public IACFUnknown
{
public:
    virtual AAX_Result addComponent (IACFUnknown* componentDescriptor) = 0;
    virtual AAX_Result addName (const char* name) = 0;
    virtual AAX_Result addCategory (std::uint32_t category) = 0;
    // Holds position 6, after addComponent, addName and addCategory at 3, 4 and 5. Even if it is
    // never called it has to stay: without it addProcedure would move from 7 to 6, and it and the
    // later operations would reach other host functions.
    AAX_HOST_OPERATION (operation6);
    // The procedure travels as an untyped address, so nothing checks at compile time that its
    // signature suits the role given by procedureId.
    virtual AAX_Result addProcedure (void* procedure, AAX_CSelector procedureId) = 0;
    virtual AAX_Result setProperties (IACFUnknown* propertyMap) = 0;
    AAX_HOST_OPERATION (operation9);
    virtual AAX_Result addMeterDescription (AAX_CTypeID meterId, const char* name, IACFUnknown* propertyMap) = 0;
};
class AAX_IACFEffectDescriptor_V2 : public AAX_IACFEffectDescriptor
{
public:
    AAX_HOST_OPERATION (operation11);
};

class AAX_IACFComponentDescriptor : public IACFUnknown
{
public:
    AAX_HOST_OPERATION (operation3);
    AAX_HOST_OPERATION (operation4);
    // A field index identifies one pointer in the context structure that the process procedure
    // receives. The indices declared through this descriptor must agree with the layout of that
    // structure, or the procedure reads another field's data.
    virtual AAX_Result addAudioInputPort (AAX_CFieldIndex field) = 0;
    virtual AAX_Result addAudioOutputPort (AAX_CFieldIndex field) = 0;
    virtual AAX_Result addBufferLengthField (AAX_CFieldIndex field) = 0;
    AAX_HOST_OPERATION (operation8);
    AAX_HOST_OPERATION (operation9);
    virtual AAX_Result addSideChainInput (AAX_CFieldIndex field) = 0;
    // The controller's postPacket later sends data to the same field index, so the size declared
    // here and the type posted there have to match.
    virtual AAX_Result addDataInputPort (AAX_CFieldIndex field, std::uint32_t size, std::int32_t portType) = 0;
    virtual AAX_Result addAuxOutputStem (AAX_CFieldIndex field, AAX_EStemFormat stemFormat, const char* name) = 0;
    virtual AAX_Result addPrivateData (AAX_CFieldIndex field, std::int32_t size, std::int32_t options) = 0;
    AAX_HOST_OPERATION (operation14);
    AAX_HOST_OPERATION (operation15);
    // The three procedures are addresses in this process, passed without their types. The
    // identifier of the registered procedure comes back through outProcId, separately from the
    // result code.
    virtual AAX_Result addNativeProcessProcedure (void* processProc, IACFUnknown* properties, void* instanceInitProc,
                                                  void* backgroundProc, AAX_CSelector* outProcId) = 0;
    // Names a library and its symbols as text where the native variant passes addresses, because
    // this code is loaded onto a DSP and has no address in the plug-in's own process.
    virtual AAX_Result addTIProcessProcedure (const char* dllName, const char* processProcSymbol, IACFUnknown* properties,
                                              const char* instanceInitSymbol, const char* backgroundSymbol,
                                              AAX_CSelector* outProcId) = 0;
    // The array carries no length of its own, so count must not exceed the entries behind
    // meterIds: three meters need three consecutive identifiers and a count of 3.
    virtual AAX_Result addMeters (AAX_CFieldIndex field, const AAX_CTypeID* meterIds, std::uint32_t count) = 0;
};
class AAX_IACFComponentDescriptor_V2 : public AAX_IACFComponentDescriptor
{
public:
    AAX_HOST_OPERATION (operation19);
};
class AAX_IACFComponentDescriptor_V3 : public AAX_IACFComponentDescriptor_V2
{
public:
    // One call can register several procedures described by the property map, which is why the
    // identifiers come back in an array and the caller states the room it has in capacity.
    virtual AAX_Result addProcessProcedures (IACFUnknown* properties, AAX_CSelector* outProcIds, std::int32_t capacity) = 0;
};

class AAX_IACFPropertyMap : public IACFUnknown
{
public:
    // Returns a flag and not a result code: nonzero means the property was found. addProperty and
    // removeProperty return AAX_Result, where zero means success, so the same test on both kinds
    // would reverse the meaning of one of them.
    virtual AAX_CBoolean getProperty (std::int32_t property, AAX_CPropertyValue* outValue) const = 0;
    virtual AAX_Result addProperty (std::int32_t property, AAX_CPropertyValue value) = 0;
    virtual AAX_Result removeProperty (std::int32_t property) = 0;
};
class AAX_IACFPropertyMap_V2 : public AAX_IACFPropertyMap
{
public:
    AAX_HOST_OPERATION (operation6);
    AAX_HOST_OPERATION (operation7);
};
class AAX_IACFPropertyMap_V3 : public AAX_IACFPropertyMap_V2
{
public:
    // Position 8, after three operations in the first version and two in the second. Pointers have
    // their own pair of operations and do not pass through AAX_CPropertyValue.
    virtual AAX_CBoolean getPointerProperty (std::int32_t property, const void** outPointer) const = 0;
    virtual AAX_Result addPointerProperty (std::int32_t property, const void* pointer) = 0;
};

class AAX_IACFDescriptionHost : public IACFUnknown
{
public:
    // The first argument is a feature identifier such as AAXATTR_ClientFeature_StemFormat, not an
    // interface identifier. The object that comes back is an IACFUnknown, to be queried for
    // AAX_IACFFeatureInfo.
    virtual AAX_Result acquireFeatureInfo (const acfUID& feature, IACFUnknown** outFeature) = 0;
};
// Adds no operations, so a holder can only do what IACFUnknown offers. The class gives its
// interface identifier a type of its own.
class AAX_IACFHostDefinition : public IACFUnknown
{
};
class AAX_IACFFeatureInfo : public IACFUnknown
{
public:
    // Two answers come back: the result code tells whether the query worked, and outLevel tells
    // how far the feature is supported. Read the level only after the code reports success.
    virtual AAX_Result supportLevel (std::int32_t* outLevel) = 0;
    virtual AAX_Result acquireProperties (IACFUnknown** outPropertyMap) = 0;
};

// Later versions of the effect, component and property-map interfaces have no class identifier of
// their own. The object is created with the class identifier of its kind and then queried for the
// newer interface.
constexpr acfCLSID AAXCompatibleClassID_Collection = makeACFUID ("89882C2D-77BC-42EF-707B-7981B7BD0CCA");
constexpr acfIID IID_AAX_IACFCollection = makeACFUID ("96D42C2D-EBBC-41DF-B1AB-9991A2EE0CCA");
constexpr acfCLSID AAXCompatibleClassID_EffectDescriptor = makeACFUID ("89872C2D-75BC-423F-401B-F9A1BAAD0CCA");
constexpr acfIID IID_AAX_IACFEffectDescriptor = makeACFUID ("96D42C2D-EBBC-41EF-D1CB-499442E40FDA");
constexpr acfIID IID_AAX_IACFEffectDescriptor_V2 = makeACFUID ("41ECCC52-416B-4072-84BD-40B05210A74C");
constexpr acfCLSID AAXCompatibleClassID_ComponentDescriptor = makeACFUID ("94872C3D-95BC-413D-D0DB-D9B12AAD0CCA");
constexpr acfIID IID_AAX_IACFComponentDescriptor = makeACFUID ("96E42C2D-E2BC-51EF-61C7-48994AEB0CDA");
constexpr acfIID IID_AAX_IACFComponentDescriptor_V2 = makeACFUID ("1895259E-AAA9-4F0F-A985-149837B76F89");
constexpr acfIID IID_AAX_IACFComponentDescriptor_V3 = makeACFUID ("979CFCD4-2BCB-43AE-9CD0-2D0ECD2ADCD5");
constexpr acfCLSID AAXCompatibleClassID_PropertyMap = makeACFUID ("A587AD3D-D53C-4ADC-D0DD-D9D12DDDDCDA");
constexpr acfIID IID_AAX_IACFPropertyMap = makeACFUID ("96EE2C2D-EECC-5EFF-E2D7-E849E3E2EEEE");
constexpr acfIID IID_AAX_IACFPropertyMap_V2 = makeACFUID ("7177DF80-7C9C-11E2-B92A-0800200C9A66");
constexpr acfIID IID_AAX_IACFPropertyMap_V3 = makeACFUID ("6D4AB208-D34B-4368-B4F1-58BC243F45C9");
constexpr acfIID IID_AAX_IACFDescriptionHost = makeACFUID ("E5BC71DF-4C1F-4CC4-814A-5A7DD0E70EF5");
constexpr acfIID IID_AAX_IACFHostDefinition = makeACFUID ("E51741F1-7FCF-11D6-AAC3-00306542A024");
constexpr acfIID IID_AAX_IACFFeatureInfo = makeACFUID ("24545609-A7C4-44D4-ABB8-CF13EA9D0BDF");
// The client feature that tells which stem formats a host takes.
constexpr acfUID AAXATTR_ClientFeature_StemFormat = makeACFUID ("729DD3E6-D3DC-484C-9169-F064A012601D");

//==============================================================================
// Run time: controller, automation, transport, page tables, view container.
class AAX_IACFController : public IACFUnknown
{
public:
    AAX_HOST_OPERATION (operation3);
    virtual AAX_Result sampleRate (float* outRate) const = 0;
    virtual AAX_Result inputStemFormat (AAX_EStemFormat* outFormat) const = 0;
    virtual AAX_Result outputStemFormat (AAX_EStemFormat* outFormat) const = 0;
    AAX_HOST_OPERATION (operation7);
    AAX_HOST_OPERATION (operation8);
    AAX_HOST_OPERATION (operation9);
    // Position 10, which the neighbours operation9 and operation11 confirm. The same count puts
    // postPacket at 12, just before operation13.
    virtual AAX_Result setSignalLatency (std::int32_t samples) = 0;
    AAX_HOST_OPERATION (operation11);
    virtual AAX_Result postPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size) = 0;
    AAX_HOST_OPERATION (operation13);
    AAX_HOST_OPERATION (operation14);
    AAX_HOST_OPERATION (operation15);
    AAX_HOST_OPERATION (operation16);
    AAX_HOST_OPERATION (operation17);
    AAX_HOST_OPERATION (operation18);
    AAX_HOST_OPERATION (operation19);
};
class AAX_IACFController_V2 : public AAX_IACFController
{
public:
    // Written out in full because the placeholder macro declares one argument and this operation
    // takes five; forwarding needs the complete signature.
    virtual AAX_Result operation20 (AAX_CTypeID first, std::int32_t second, std::int32_t third, const void* data, std::uint32_t size) = 0;
    AAX_HOST_OPERATION (operation21);
    virtual AAX_Result operation22 (std::int32_t* out) = 0;
    AAX_HOST_OPERATION (operation23);
};
class AAX_IACFController_V3 : public AAX_IACFController_V2
{
public:
    AAX_HOST_OPERATION (operation24);
    virtual AAX_Result isAudioSuite (AAX_CBoolean* outFlag) const = 0;
};
// Page-table queries: the host fills the table it is given for this plug-in.
class AAX_IACFController_V4 : public IACFUnknown
{
public:
    virtual AAX_Result operation3 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize, IACFUnknown* table) = 0;
    virtual AAX_Result operation4 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize, IACFUnknown* table) = 0;
};
// Continues version 4, which itself restarts at IACFUnknown. A pointer of this type offers
// operations 3 to 6 and nothing of the first three versions, so sampleRate or postPacket need a
// separately queried pointer.
class AAX_IACFController_V5 : public AAX_IACFController_V4
{
public:
    virtual AAX_Result operation5 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize, IACFUnknown* table) = 0;
    virtual AAX_Result operation6 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize, IACFUnknown* table) = 0;
};

class AAX_IACFAutomationDelegate : public IACFUnknown
{
public:
    // Registration comes before the other calls for a parameter. A gesture then runs as postTouch,
    // a series of postSetValue calls and postRelease; a touch without its release would leave the
    // parameter held.
    virtual AAX_Result registerParameter (AAX_CParamID id) = 0;
    virtual AAX_Result unregisterParameter (AAX_CParamID id) = 0;
    virtual AAX_Result postSetValue (AAX_CParamID id, double normalisedValue) = 0;
    virtual AAX_Result postCurrentValue (AAX_CParamID id, double normalisedValue) = 0;
    virtual AAX_Result postTouch (AAX_CParamID id) = 0;
    virtual AAX_Result postRelease (AAX_CParamID id) = 0;
    virtual AAX_Result touchState (AAX_CParamID id, AAX_CBoolean* outTouched) = 0;
};

class AAX_IACFTransport : public IACFUnknown
{
public:
    virtual AAX_Result tempo (double* outBeatsPerMinute) const = 0;
    virtual AAX_Result meter (std::int32_t* outNumerator, std::int32_t* outDenominator) const = 0;
    // The flag is a bool here and in loopPosition, unlike the AAX_CBoolean used in the other
    // interfaces. Since the host writes through the pointer, the variable must have exactly the
    // declared type.
    virtual AAX_Result isPlaying (bool* outPlaying) const = 0;
    virtual AAX_Result tickPosition (std::int64_t* outTicks) const = 0;
    virtual AAX_Result loopPosition (bool* outLooping, std::int64_t* outStartTicks, std::int64_t* outEndTicks) const = 0;
    virtual AAX_Result samplePosition (std::int64_t* outSamples) const = 0;
    // Converts a given sample position to ticks. The input stands last and by value, after the
    // output pointer; both numbers are 64-bit integers, so a mix-up of the units would compile.
    virtual AAX_Result tickPositionAt (std::int64_t* outTicks, std::int64_t samplePosition) const = 0;
    AAX_HOST_OPERATION (operation10);
    AAX_HOST_OPERATION (operation11);
    AAX_HOST_OPERATION (operation12);
};
class AAX_IACFTransport_V2 : public AAX_IACFTransport
{
public:
    virtual AAX_Result stoppedSamplePosition (std::int64_t* outSamples) const = 0;
    virtual AAX_Result timeCodeInfo (std::int32_t* outFrameRate, std::int32_t* outOffset) const = 0;
    AAX_HOST_OPERATION (operation15);
    AAX_HOST_OPERATION (operation16);
};

class AAX_IACFPageTable : public IACFUnknown
{
public:
    // Nine placeholders fill positions 3 to 11, so that the second version starts at 12. Removing
    // one would shift that version too.
    AAX_HOST_OPERATION (operation3);
    AAX_HOST_OPERATION (operation4);
    AAX_HOST_OPERATION (operation5);
    AAX_HOST_OPERATION (operation6);
    AAX_HOST_OPERATION (operation7);
    AAX_HOST_OPERATION (operation8);
    AAX_HOST_OPERATION (operation9);
    AAX_HOST_OPERATION (operation10);
    AAX_HOST_OPERATION (operation11);
};
class AAX_IACFPageTable_V2 : public AAX_IACFPageTable
{
public:
    AAX_HOST_OPERATION (operation12);
    AAX_HOST_OPERATION (operation13);
    AAX_HOST_OPERATION (operation14);
    AAX_HOST_OPERATION (operation15);
    AAX_HOST_OPERATION (operation16);
    AAX_HOST_OPERATION (operation17);
    AAX_HOST_OPERATION (operation18);
    AAX_HOST_OPERATION (operation19);
};

// A size the host and a view exchange: vertical first.
struct AAX_Point
{
    // A view 600 wide and 400 high is vertical 400 and horizontal 600, the reverse of the usual
    // width and height order; AAX_Point { 400.0f, 600.0f } when written as a list.
    float vertical = 0.0f;
    float horizontal = 0.0f;
};

class AAX_IACFViewContainer : public IACFUnknown
{
public:
    virtual std::int32_t viewType() = 0;
    // The kind of handle behind this pointer depends on the platform and is told by viewType, so
    // check that before casting.
    virtual void* nativeView() = 0;
    // Takes a non-const reference: the caller needs a named AAX_Point, and its values may differ
    // after the call.
    virtual AAX_Result setViewSize (AAX_Point& size) = 0;
    // The modifier keys the host sees, as its bit set.
    virtual AAX_Result modifiers (std::uint32_t* outModifiers) = 0;
    // The three mouse operations take the same bit set that modifiers writes, so its value can be
    // passed on without translation.
    virtual AAX_Result parameterMouseDown (AAX_CParamID id, std::uint32_t modifiers) = 0;
    virtual AAX_Result parameterMouseDrag (AAX_CParamID id, std::uint32_t modifiers) = 0;
    virtual AAX_Result parameterMouseUp (AAX_CParamID id, std::uint32_t modifiers) = 0;
};
class AAX_IACFViewContainer_V2 : public AAX_IACFViewContainer
{
public:
    AAX_HOST_OPERATION (operation10);
    AAX_HOST_OPERATION (operation11);
    AAX_HOST_OPERATION (operation12);
};

constexpr acfIID IID_AAX_IACFController = makeACFUID ("9D5E3E3D-52DC-5EFB-2018-DE1DE2E63F4E");
constexpr acfIID IID_AAX_IACFController_V2 = makeACFUID ("4C59AA0E-D7C0-4205-8B6C-32468D42D202");
constexpr acfIID IID_AAX_IACFController_V3 = makeACFUID ("DD6F168C-DA86-44F8-B864-D6CD221926E7");
constexpr acfIID IID_AAX_IACFController_V4 = makeACFUID ("2E9D35FB-BACC-4B2C-B5D7-C6E851F569BD");
constexpr acfIID IID_AAX_IACFController_V5 = makeACFUID ("06C6B83E-9D87-4938-8A38-F8E45B10A24A");
constexpr acfIID IID_AAX_IACFAutomationDelegate = makeACFUID ("9D5E3D3D-42DC-5EFA-2217-EEE2E8E53E2E");
constexpr acfIID IID_AAX_IACFTransport = makeACFUID ("5CEE4EF4-6337-4359-B63B-FE58DC36543A");
constexpr acfIID IID_AAX_IACFTransport_V2 = makeACFUID ("203CBD9F-982C-4FE6-A827-07480257AEC3");
// The one class identifier among the run-time interfaces: a page table can be created by the
// plug-in, while the others are obtained from the host.
constexpr acfCLSID AAXCompatibleClassID_PageTable = makeACFUID ("DBC22879-A24E-4AC6-9721-938B72D8E81B");
constexpr acfIID IID_AAX_IACFPageTable = makeACFUID ("33C9E5BE-1CE3-4085-91A7-09D6F8EE4B64");
constexpr acfIID IID_AAX_IACFPageTable_V2 = makeACFUID ("D0F25D1B-9C5B-4D2E-8F1F-45BC934732F7");
constexpr acfIID IID_AAX_IACFViewContainer = makeACFUID ("22DA0BBC-D550-4D5E-8CC6-734483B8837F");
constexpr acfIID IID_AAX_IACFViewContainer_V2 = makeACFUID ("9143A0BE-7A79-4D02-AE25-AADBA76A50B2");

#undef AAX_HOST_OPERATION
