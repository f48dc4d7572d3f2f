/*
 * Records what a plug-in declares about itself and answers as a host with chosen abilities would.
 * The plug-in fills property maps, attaches them to components, adds components to effects and
 * effects to a collection; each link is a counted reference to the host's own object, so the
 * finished tree can be walked from the collection. Two settings given at construction shape the
 * answers: how many interface versions an object admits to, and the result its declaring calls
 * return. Some calls record even when that result is a failure, others only on success.
 */
#include "tools/aaxhost/StandInDescription.h"

#include <algorithm>

namespace aaxhost
{
namespace
{
// Finds the host's own object behind an interface pointer the plug-in hands back. Null, or an
// object of another class, gives null. The pointer is borrowed: no reference is added.
template <typename Object>
Object* recordedObject (IACFUnknown* unknown)
{
    return unknown != nullptr ? dynamic_cast<Object*> (unknown) : nullptr;
}

// Adds a reference for the HostRef to own, so the recorded object outlives the plug-in's own
// release of it. Without the AddRef, the HostRef would give back a reference that belongs to the
// plug-in.
template <typename Object>
HostRef<Object> keep (Object* object)
{
    if (object != nullptr)
        object->AddRef();
    return HostRef<Object> (object);
}
} // namespace

//==============================================================================
void* StandInPropertyMap::interfaceFor (const acfIID& iid)
{
    // Versions build on each other: with versions at 2, the base interface and V2 are answered and
    // V3 gives null. The cast comes before the change to void* so that the address is that of the
    // interface asked for.
    if (iid == IID_AAX_IACFPropertyMap)
        return static_cast<AAX_IACFPropertyMap*> (this);
    if (iid == IID_AAX_IACFPropertyMap_V2 && versions >= 2)
        return static_cast<AAX_IACFPropertyMap_V2*> (this);
    if (iid == IID_AAX_IACFPropertyMap_V3 && versions >= 3)
        return static_cast<AAX_IACFPropertyMap_V3*> (this);
    return nullptr;
}

// Ignores the configured answer, so reading works even on a map that refuses additions. A null
// outValue makes the call a plain test for presence.
AAX_CBoolean StandInPropertyMap::getProperty (std::int32_t property, AAX_CPropertyValue* outValue) const
{
    for (const auto& [p, v] : values)
        if (p == property)
        {
            if (outValue != nullptr)
                *outValue = v;
            return 1;
        }
    return 0;
}

AAX_Result StandInPropertyMap::addProperty (std::int32_t property, AAX_CPropertyValue value)
{
    if (answer != AAX_SUCCESS)
        return answer;
    // Dropping the old entry first leaves one entry per property and moves a repeated one to the
    // end: adding 5=1, 7=2, 5=3 leaves 7=2, 5=3.
    removeProperty (property);
    values.emplace_back (property, value);
    return AAX_SUCCESS;
}

// Works on the plain values only; pointer properties are kept apart and stay. The change in size
// tells whether the property was there.
AAX_Result StandInPropertyMap::removeProperty (std::int32_t property)
{
    const auto before = values.size();
    values.erase (std::remove_if (values.begin(), values.end(), [property] (const auto& e) { return e.first == property; }),
                  values.end());
    return values.size() != before ? AAX_SUCCESS : AAX_ERROR_PROPERTY_UNDEFINED;
}

AAX_CBoolean StandInPropertyMap::getPointerProperty (std::int32_t property, const void** outPointer) const
{
    const auto found = pointers.find (property);
    // Unlike getProperty, a null output makes this answer 0 even when the property exists.
    if (found == pointers.end() || outPointer == nullptr)
        return 0;
    *outPointer = found->second;
    return 1;
}

AAX_Result StandInPropertyMap::addPointerProperty (std::int32_t property, const void* pointer)
{
    if (answer != AAX_SUCCESS)
        return answer;
    // A second call for the same property replaces the pointer. What it points to is not owned.
    pointers[property] = pointer;
    return AAX_SUCCESS;
}

//==============================================================================
void* StandInComponentDescriptor::interfaceFor (const acfIID& iid)
{
    if (iid == IID_AAX_IACFComponentDescriptor)
        return static_cast<AAX_IACFComponentDescriptor*> (this);
    if (iid == IID_AAX_IACFComponentDescriptor_V2 && versions >= 2)
        return static_cast<AAX_IACFComponentDescriptor_V2*> (this);
    if (iid == IID_AAX_IACFComponentDescriptor_V3 && versions >= 3)
        return static_cast<AAX_IACFComponentDescriptor_V3*> (this);
    return nullptr;
}

// The one place where field declarations become text. The line is stored before the configured
// answer is returned, so a refused declaration still shows in the report. A field index of 0 or
// more goes in front: field 2 with "audio inputs" gives "2 audio inputs", while the default of -1
// leaves the text bare.
AAX_Result StandInComponentDescriptor::record (const std::string& what, AAX_CFieldIndex field)
{
    fields.push_back (field >= 0 ? std::to_string (field) + " " + what : what);
    return answer;
}

AAX_Result StandInComponentDescriptor::addDataInputPort (AAX_CFieldIndex f, std::uint32_t size, std::int32_t type)
{
    return record ("data input, " + std::to_string (size) + " bytes, port type " + std::to_string (type), f);
}

AAX_Result StandInComponentDescriptor::addAuxOutputStem (AAX_CFieldIndex f, AAX_EStemFormat format, const char* name)
{
    return record ("aux output stem " + std::to_string (format) + " \"" + (name != nullptr ? name : "") + "\"", f);
}

AAX_Result StandInComponentDescriptor::addPrivateData (AAX_CFieldIndex f, std::int32_t size, std::int32_t options)
{
    return record ("private data, " + std::to_string (size) + " bytes, options " + std::to_string (options), f);
}

// Only the number of meters is kept; the report takes meter ids and names from the effect's
// addMeterDescription.
AAX_Result StandInComponentDescriptor::addMeters (AAX_CFieldIndex f, const AAX_CTypeID*, std::uint32_t count)
{
    return record ("meters, " + std::to_string (count), f);
}

AAX_Result StandInComponentDescriptor::addNativeProcessProcedure (void* proc, IACFUnknown* properties, void*, void*,
                                                                  AAX_CSelector* outId)
{
    // A refusal leaves no record, uses up no id and does not write outId.
    if (answer != AAX_SUCCESS)
        return answer;
    RecordedProcedure recorded;
    recorded.procedure = proc;
    // The map is shared, not copied, so properties added to it later also appear in the report. A
    // null or unknown map leaves this empty.
    recorded.properties = keep (recordedObject<StandInPropertyMap> (properties));
    recorded.id = nextId++;
    if (outId != nullptr)
        *outId = recorded.id;
    nativeProcedures.push_back (std::move (recorded));
    return AAX_SUCCESS;
}

AAX_Result StandInComponentDescriptor::addTIProcessProcedure (const char*, const char*, IACFUnknown*, const char*, const char*,
                                                              AAX_CSelector* outId)
{
    // Ids come from the same counter as the native ones, so the two kinds do not collide within a
    // component. The procedure itself is not recorded.
    if (outId != nullptr)
        *outId = nextId++;
    return answer;
}

// Takes the procedure from the map's AAX_eProperty_NativeProcessProc pointer property and
// registers it through addNativeProcessProcedure, so both routes give the same kind of record. A
// map that is null, not the host's own or without that property is refused.
AAX_Result StandInComponentDescriptor::addProcessProcedures (IACFUnknown* properties, AAX_CSelector* outIds, std::int32_t capacity)
{
    auto* map = recordedObject<StandInPropertyMap> (properties);
    const void* proc = nullptr;
    if (map == nullptr || ! map->getPointerProperty (AAX_eProperty_NativeProcessProc, &proc))
        return AAX_ERROR_NULL_OBJECT;
    AAX_CSelector id = 0;
    const auto result = addNativeProcessProcedure (const_cast<void*> (proc), properties, nullptr, nullptr, &id);
    if (result != AAX_SUCCESS || outIds == nullptr)
        return result;
    // Two slots are needed: the new id and a closing 0, which cannot be mistaken for an id because
    // ids start at 1.
    if (capacity < 2)
        return AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW;
    outIds[0] = id;
    outIds[1] = 0;
    return AAX_SUCCESS;
}

//==============================================================================
void* StandInEffectDescriptor::interfaceFor (const acfIID& iid)
{
    if (iid == IID_AAX_IACFEffectDescriptor)
        return static_cast<AAX_IACFEffectDescriptor*> (this);
    if (iid == IID_AAX_IACFEffectDescriptor_V2 && versions >= 2)
        return static_cast<AAX_IACFEffectDescriptor_V2*> (this);
    return nullptr;
}

// An unknown or null component is refused whatever the configured answer. The component is held by
// reference, so fields declared on it after this call are still seen.
AAX_Result StandInEffectDescriptor::addComponent (IACFUnknown* component)
{
    auto* recorded = recordedObject<StandInComponentDescriptor> (component);
    if (recorded == nullptr)
        return AAX_ERROR_NULL_COMPONENT;
    if (answer == AAX_SUCCESS)
        components.push_back (keep (recorded));
    return answer;
}

AAX_Result StandInEffectDescriptor::addName (const char* name)
{
    if (name == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    if (answer == AAX_SUCCESS)
        names.emplace_back (name);
    return answer;
}

AAX_Result StandInEffectDescriptor::addCategory (std::uint32_t category)
{
    if (answer == AAX_SUCCESS)
        categories.push_back (category);
    return answer;
}

AAX_Result StandInEffectDescriptor::addProcedure (void* procedure, AAX_CSelector id)
{
    // A null procedure is recorded as well, and the report marks it.
    if (answer == AAX_SUCCESS)
        procedures.emplace_back (id, procedure);
    return answer;
}

AAX_Result StandInEffectDescriptor::setProperties (IACFUnknown*) { return answer; }

AAX_Result StandInEffectDescriptor::addMeterDescription (AAX_CTypeID id, const char* name, IACFUnknown*)
{
    // A null name is stored as an empty one rather than refused, unlike in addName.
    if (answer == AAX_SUCCESS)
        meters.emplace_back (id, name != nullptr ? name : "");
    return answer;
}

//==============================================================================
void* StandInCollection::interfaceFor (const acfIID& iid)
{
    if (iid == IID_AAX_IACFCollection)
        return static_cast<AAX_IACFCollection*> (this);
    // With the definition switched off, a plug-in that asks the collection for it gets no
    // interface.
    if (iid == IID_IACFPluginDefinition && offersDefinition)
        return static_cast<IACFPluginDefinition*> (this);
    return nullptr;
}

AAX_Result StandInCollection::addEffect (const char* effectId, IACFUnknown* effectDescriptor)
{
    auto* recorded = recordedObject<StandInEffectDescriptor> (effectDescriptor);
    if (recorded == nullptr || effectId == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // The id is copied into a string, and a repeated id is kept as a further entry.
    if (answer == AAX_SUCCESS)
        effects.emplace_back (effectId, keep (recorded));
    return answer;
}

// Stores the name before returning the configured answer, so the report shows it even when the
// host refuses. A later call replaces it, and null clears it.
AAX_Result StandInCollection::setManufacturerName (const char* name)
{
    manufacturer = name != nullptr ? name : "";
    return answer;
}

AAX_Result StandInCollection::addPackageName (const char* name)
{
    packageNames.emplace_back (name != nullptr ? name : "");
    return answer;
}

AAX_Result StandInCollection::setPackageVersion (std::uint32_t version)
{
    packageVersion = version;
    return answer;
}

AAX_Result StandInCollection::setProperties (IACFUnknown*) { return answer; }

//==============================================================================
AAX_Result StandInFeatureInfo::supportLevel (std::int32_t* outLevel)
{
    if (outLevel == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *outLevel = host.config().stemFormatSupportLevel;
    return AAX_SUCCESS;
}

// Builds a new map on each call, with format as the property and support level as its value. It
// admits to V3 and accepts additions whatever the host's descriptionAnswer is. The map's first
// reference passes to the caller, who must release it.
AAX_Result StandInFeatureInfo::acquireProperties (IACFUnknown** outPropertyMap)
{
    if (outPropertyMap == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    auto* map = new StandInPropertyMap (3, AAX_SUCCESS);
    for (const auto& [format, level] : host.config().stemFormatLevels)
        map->addProperty (format, level);
    *outPropertyMap = static_cast<AAX_IACFPropertyMap*> (map);
    return AAX_SUCCESS;
}
} // namespace aaxhost
