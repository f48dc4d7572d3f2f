// The stand-in host's description objects: collection, effect and component descriptors, property
// maps and the stem-format feature. They record what the plug-in declares so it can be printed and
// checked after registration.
#pragma once

#include "tools/aaxhost/StandInHost.h"

#include <map>
#include <string>
#include <vector>

namespace aaxhost
{
// A property map with plain values and pointers in two separate stores; adding or removing in one
// leaves the other alone. Both stores are public so that the report and the component descriptor
// can read them directly.
class StandInPropertyMap final : public HostObject<StandInPropertyMap, AAX_IACFPropertyMap_V3>
{
public:
    // versions runs from 1 to 3 and sets the newest interface admitted to. answer is what the
    // adding calls return; anything but AAX_SUCCESS makes them store nothing.
    StandInPropertyMap (int versions, AAX_Result answer) : versions (versions), answer (answer) {}
    void* interfaceFor (const acfIID& iid);

    AAX_CBoolean getProperty (std::int32_t property, AAX_CPropertyValue* outValue) const override;
    AAX_Result addProperty (std::int32_t property, AAX_CPropertyValue value) override;
    AAX_Result removeProperty (std::int32_t property) override;
    // The numbered operations accept their argument, do nothing and report success whatever the
    // configured answer.
    AAX_Result operation6 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation7 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_CBoolean getPointerProperty (std::int32_t property, const void** outPointer) const override;
    AAX_Result addPointerProperty (std::int32_t property, const void* pointer) override;

    // In the order added; a removed property leaves the list.
    std::vector<std::pair<std::int32_t, AAX_CPropertyValue>> values;
    // Ordered by property number rather than by time of adding, with one pointer per property. The
    // pointers are borrowed from the plug-in.
    std::map<std::int32_t, const void*> pointers;

private:
    int versions;
    AAX_Result answer;
};

// One native process procedure as the plug-in registered it. The HostRef keeps the property map
// alive after the plug-in lets go of its own reference.
struct RecordedProcedure
{
    // Kept for a null test and never called.
    const void* procedure = nullptr;
    HostRef<StandInPropertyMap> properties; // null when the plug-in passed none
    // Set from the component's counter on registration; 0 means not yet assigned.
    AAX_CSelector id = 0;
};

// Records a component's fields as lines of text and its native procedures as structures. Calls
// with a simple shape go straight to record here; those with sizes, names or output ids are built
// up in the source file.
class StandInComponentDescriptor final : public HostObject<StandInComponentDescriptor, AAX_IACFComponentDescriptor_V3>
{
public:
    StandInComponentDescriptor (int versions, AAX_Result answer) : versions (versions), answer (answer) {}
    void* interfaceFor (const acfIID& iid);

    // Numbered operations are recorded by number alone, without their argument, so the report
    // still shows that the plug-in made the call and where it fell among the other declarations.
    AAX_Result operation3 (std::intptr_t) override { return record ("operation 3"); }
    AAX_Result operation4 (std::intptr_t) override { return record ("operation 4"); }
    AAX_Result addAudioInputPort (AAX_CFieldIndex f) override { return record ("audio inputs", f); }
    AAX_Result addAudioOutputPort (AAX_CFieldIndex f) override { return record ("audio outputs", f); }
    AAX_Result addBufferLengthField (AAX_CFieldIndex f) override { return record ("buffer length", f); }
    AAX_Result operation8 (std::intptr_t) override { return record ("operation 8"); }
    AAX_Result operation9 (std::intptr_t) override { return record ("operation 9"); }
    AAX_Result addSideChainInput (AAX_CFieldIndex f) override { return record ("side-chain input", f); }
    AAX_Result addDataInputPort (AAX_CFieldIndex f, std::uint32_t size, std::int32_t type) override;
    AAX_Result addAuxOutputStem (AAX_CFieldIndex f, AAX_EStemFormat format, const char* name) override;
    AAX_Result addPrivateData (AAX_CFieldIndex f, std::int32_t size, std::int32_t options) override;
    AAX_Result operation14 (std::intptr_t) override { return record ("operation 14"); }
    AAX_Result operation15 (std::intptr_t) override { return record ("operation 15"); }
    // The init and background procedures are accepted but not recorded.
    AAX_Result addNativeProcessProcedure (void* proc, IACFUnknown* properties, void* init, void* background,
                                          AAX_CSelector* outId) override;
    AAX_Result addTIProcessProcedure (const char*, const char*, IACFUnknown*, const char*, const char*, AAX_CSelector*) override;
    AAX_Result addMeters (AAX_CFieldIndex f, const AAX_CTypeID* ids, std::uint32_t count) override;
    AAX_Result operation19 (std::intptr_t) override { return record ("operation 19"); }
    AAX_Result addProcessProcedures (IACFUnknown* properties, AAX_CSelector* outIds, std::int32_t capacity) override;

    std::vector<std::string> fields;              // declarations in order, as text
    std::vector<RecordedProcedure> nativeProcedures;

private:
    // The default of -1 stands for a declaration without a field index and leaves the number out
    // of the text.
    AAX_Result record (const std::string& what, AAX_CFieldIndex field = -1);
    int versions;
    AAX_Result answer;
    // Starts at 1 so that 0 stays free to end an id list. It is counted per component, so two
    // components can both have a procedure 1.
    AAX_CSelector nextId = 1;
};

// Gathers an effect's names, categories, procedures, components and meters, each list in the order
// of the calls. Additions are stored only while the configured answer is AAX_SUCCESS, so a
// refusing host ends up with an effect that has empty lists.
class StandInEffectDescriptor final : public HostObject<StandInEffectDescriptor, AAX_IACFEffectDescriptor_V2>
{
public:
    StandInEffectDescriptor (int versions, AAX_Result answer) : versions (versions), answer (answer) {}
    void* interfaceFor (const acfIID& iid);

    AAX_Result addComponent (IACFUnknown* component) override;
    AAX_Result addName (const char* name) override;
    AAX_Result addCategory (std::uint32_t category) override;
    AAX_Result operation6 (std::intptr_t) override { return answer; }
    AAX_Result addProcedure (void* procedure, AAX_CSelector id) override;
    AAX_Result setProperties (IACFUnknown* map) override;
    AAX_Result operation9 (std::intptr_t) override { return answer; }
    AAX_Result addMeterDescription (AAX_CTypeID id, const char* name, IACFUnknown* map) override;
    AAX_Result operation11 (std::intptr_t) override { return answer; }

    std::vector<std::string> names;
    std::vector<std::uint32_t> categories;
    // Selector first, then the pointer, the reverse of addProcedure's arguments. Neither is
    // checked for duplicates.
    std::vector<std::pair<AAX_CSelector, const void*>> procedures;
    // Counted references, which let a component live on for the report after the plug-in has
    // released it.
    std::vector<HostRef<StandInComponentDescriptor>> components;
    std::vector<std::pair<AAX_CTypeID, std::string>> meters;

private:
    // 1 admits to the base interface only, 2 or more to V2 as well.
    int versions;
    AAX_Result answer;
};

// The root of the recorded description, and also the object a plug-in may hand back as its
// definition. Both interfaces belong to one object with one reference count, so releasing the
// definition leaves the records alone while the host still holds the collection.
class StandInCollection final : public HostObject<StandInCollection, AAX_IACFCollection, IACFPluginDefinition>
{
public:
    StandInCollection (bool offersDefinition, AAX_Result answer) : offersDefinition (offersDefinition), answer (answer) {}
    void* interfaceFor (const acfIID& iid);

    AAX_Result addEffect (const char* effectId, IACFUnknown* effectDescriptor) override;
    AAX_Result setManufacturerName (const char* name) override;
    AAX_Result addPackageName (const char* name) override;
    AAX_Result setPackageVersion (std::uint32_t version) override;
    AAX_Result setProperties (IACFUnknown* map) override;

    // Pairs in a vector rather than a map, which keeps the plug-in's order and any repeated id.
    std::vector<std::pair<std::string, HostRef<StandInEffectDescriptor>>> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    std::uint32_t packageVersion = 0;

private:
    // When false, a query for IID_IACFPluginDefinition fails although the class implements it.
    bool offersDefinition;
    AAX_Result answer;
};

// Answers questions about stem-format support straight from the host's configuration and stores
// nothing itself.
class StandInFeatureInfo final : public HostObject<StandInFeatureInfo, AAX_IACFFeatureInfo>
{
public:
    StandInFeatureInfo (StandInHost& host) : host (host) {}
    void* interfaceFor (const acfIID& iid) { return iid == IID_AAX_IACFFeatureInfo ? static_cast<AAX_IACFFeatureInfo*> (this) : nullptr; }
    AAX_Result supportLevel (std::int32_t* outLevel) override;
    AAX_Result acquireProperties (IACFUnknown** outPropertyMap) override;

private:
    // A plain reference that adds no count: the host must outlive this object.
    StandInHost& host;
};
} // namespace aaxhost
