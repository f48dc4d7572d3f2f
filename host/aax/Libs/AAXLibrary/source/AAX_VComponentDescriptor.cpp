/*
 * Describes one algorithm to the host by forwarding fields, ports and procedures to a component
 * object created in the constructor, and to two later versions of its interface where they exist.
 * Property maps made here stay in one list until destruction, and a map wrapper is swapped for its
 * host interface only at the moment of the call. The longest path is addProcessProcedures, which
 * leaves the work to version 3 or, without it, reads the procedures out of the map and registers
 * them one by one.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VComponentDescriptor.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"
#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

AAX_VComponentDescriptor::AAX_VComponentDescriptor (IACFUnknown* hostUnknown) : host (hostUnknown)
{
    if (host != nullptr)
        host->AddRef();
    try
    {
        version1 = createThroughFactory<AAX_IACFComponentDescriptor> (host, AAXCompatibleClassID_ComponentDescriptor,
                                                                      IID_AAX_IACFComponentDescriptor);
    }
    catch (...)
    {
        // A throwing constructor gets no destructor call, so the host reference has to be returned
        // here before the exception goes on.
        if (host != nullptr)
            host->Release();
        throw;
    }
    // Asked of version1 and not of the host, because these are further interfaces of the component
    // just created.
    version2 = queryVersion<AAX_IACFComponentDescriptor_V2> (version1, IID_AAX_IACFComponentDescriptor_V2);
    version3 = queryVersion<AAX_IACFComponentDescriptor_V3> (version1, IID_AAX_IACFComponentDescriptor_V3);
}

AAX_VComponentDescriptor::~AAX_VComponentDescriptor()
{
    // The maps were made from the host, so they are destroyed before the host reference is given
    // up.
    maps.clear();
    acfRelease (version3);
    acfRelease (version2);
    acfRelease (version1);
    acfRelease (host);
}

// The conditional also guards the arguments: without version1 they are not evaluated and the
// answer is AAX_ERROR_NULL_OBJECT.
#define FORWARD_V1(call) return version1 != nullptr ? version1->call : AAX_ERROR_NULL_OBJECT

AAX_Result AAX_VComponentDescriptor::operation3 (std::intptr_t a) { FORWARD_V1 (operation3 (a)); }
AAX_Result AAX_VComponentDescriptor::addAudioInputPort (AAX_CFieldIndex f) { FORWARD_V1 (addAudioInputPort (f)); }
AAX_Result AAX_VComponentDescriptor::addAudioOutputPort (AAX_CFieldIndex f) { FORWARD_V1 (addAudioOutputPort (f)); }
AAX_Result AAX_VComponentDescriptor::addBufferLengthField (AAX_CFieldIndex f) { FORWARD_V1 (addBufferLengthField (f)); }
AAX_Result AAX_VComponentDescriptor::operation8 (std::intptr_t a) { FORWARD_V1 (operation8 (a)); }
AAX_Result AAX_VComponentDescriptor::operation9 (std::intptr_t a) { FORWARD_V1 (operation9 (a)); }
AAX_Result AAX_VComponentDescriptor::addSideChainInput (AAX_CFieldIndex f) { FORWARD_V1 (addSideChainInput (f)); }
AAX_Result AAX_VComponentDescriptor::addDataInputPort (AAX_CFieldIndex f, std::uint32_t size, std::int32_t type)
{
    FORWARD_V1 (addDataInputPort (f, size, type));
}
AAX_Result AAX_VComponentDescriptor::addAuxOutputStem (AAX_CFieldIndex f, AAX_EStemFormat format, const char* name)
{
    FORWARD_V1 (addAuxOutputStem (f, format, name));
}
AAX_Result AAX_VComponentDescriptor::addPrivateData (AAX_CFieldIndex f, std::int32_t size, std::int32_t options)
{
    FORWARD_V1 (addPrivateData (f, size, options));
}
AAX_Result AAX_VComponentDescriptor::operation19 (std::intptr_t a)
{
    // A missing later version answers AAX_ERROR_UNIMPLEMENTED, which sets it apart from a
    // component that was not created at all.
    return version2 != nullptr ? version2->operation19 (a) : AAX_ERROR_UNIMPLEMENTED;
}
AAX_Result AAX_VComponentDescriptor::operation14 (std::intptr_t a) { FORWARD_V1 (operation14 (a)); }
AAX_Result AAX_VComponentDescriptor::addMeters (AAX_CFieldIndex f, const AAX_CTypeID* ids, std::uint32_t count)
{
    FORWARD_V1 (addMeters (f, ids, count));
}
AAX_Result AAX_VComponentDescriptor::operation15 (std::intptr_t a) { FORWARD_V1 (operation15 (a)); }
AAX_Result AAX_VComponentDescriptor::operation4 (std::intptr_t a) { FORWARD_V1 (operation4 (a)); }

AAX_Result AAX_VComponentDescriptor::addNativeProcessProcedure (void* proc, const AAX_IPropertyMap* properties,
                                                                void* init, void* background, AAX_CSelector* outId)
{
    // The host receives its own map interface, not the wrapper; null properties are forwarded as
    // null.
    FORWARD_V1 (addNativeProcessProcedure (proc, properties != nullptr ? properties->hostInterface() : nullptr, init,
                                           background, outId));
}

AAX_Result AAX_VComponentDescriptor::addTIProcessProcedure (const char* dll, const char* proc, const AAX_IPropertyMap* properties,
                                                            const char* init, const char* background, AAX_CSelector* outId)
{
    FORWARD_V1 (addTIProcessProcedure (dll, proc, properties != nullptr ? properties->hostInterface() : nullptr, init,
                                       background, outId));
}
#undef FORWARD_V1

AAX_VPropertyMap* AAX_VComponentDescriptor::newPropertyMap()
{
    auto map = AAX_VPropertyMap::create (host);
    if (map == nullptr)
        return nullptr;
    maps.push_back (std::move (map));
    // The pointer stays valid as the list grows, since only the owning unique_ptrs move; the
    // caller must not delete it.
    return maps.back().get();
}

AAX_VPropertyMap* AAX_VComponentDescriptor::copyPropertyMap (const AAX_IPropertyMap& source)
{
    auto* copy = newPropertyMap();
    if (copy == nullptr)
        return nullptr;
    // Both ends are included. Properties outside this range are not carried over, and a property
    // the source lacks is simply left out of the copy.
    for (std::int32_t p = AAX_eProperty_FirstCopied; p <= AAX_eProperty_LastCopied; ++p)
    {
        AAX_CPropertyValue value = 0;
        const void* pointer = nullptr;
        // The plain value is tried first and the pointer second, so one identifier is copied in
        // one form only. The results of adding are not checked.
        if (source.getProperty (p, &value))
            copy->addProperty (p, value);
        else if (source.getPointerProperty (p, &pointer))
            copy->addPointerProperty (p, pointer);
    }
    return copy;
}

AAX_Result AAX_VComponentDescriptor::addProcessProcedures (const AAX_IPropertyMap* properties, AAX_CSelector* outIds,
                                                           std::int32_t capacity)
{
    // Version 3 takes the whole map, so none of the checks, traces or buffer length handling below
    // apply, and its result is returned as it is.
    if (version3 != nullptr)
        return version3->addProcessProcedures (properties != nullptr ? properties->hostInterface() : nullptr, outIds, capacity);
    // The manual path reads the map and registers through version1, so it needs both.
    if (properties == nullptr || version1 == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    AAX_Result result = AAX_SUCCESS;
    std::vector<AAX_CSelector> ids;
    AAX_CPropertyValue unused = 0;
    // Only the presence of an identifier counts, not its value. An AudioSuite identifier alone is
    // enough to take the native path.
    const bool native = properties->getProperty (AAX_eProperty_PlugInID_Native, &unused)
                     || properties->getProperty (AAX_eProperty_PlugInID_AudioSuite, &unused);
    const bool ti = properties->getProperty (AAX_eProperty_PlugInID_TI, &unused);

    // Reads an optional procedure: a property that is absent gives null, without a trace.
    auto pointer = [properties] (std::int32_t p) {
        const void* value = nullptr;
        if (! properties->getPointerProperty (p, &value))
            value = nullptr;
        return value;
    };

    if (native)
    {
        const void* process = nullptr;
        if (! properties->getPointerProperty (AAX_eProperty_NativeProcessProc, &process))
        {
            // A missing process procedure is traced but does not stop the registration; null goes
            // to the host, whose answer becomes the result.
            traceToHost (AAX_eTracePriority_High,
                         "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_NativeProcessProc");
            process = nullptr;
        }
        const void* init = pointer (AAX_eProperty_NativeInstanceInitProc);
        const void* background = pointer (AAX_eProperty_NativeBackgroundProc);

        // The host takes the buffer length from the component, not from the procedure's map.
        const AAX_IPropertyMap* chosen = properties;
        AAX_CPropertyValue bufferLength = 0;
        if (properties->getProperty (AAX_eProperty_NativeAudioBufferLength, &bufferLength))
        {
            // The caller's map is const and is also read for TI below, so the property is removed
            // from a copy. The copy joins the descriptor's list and lives on after this call.
            auto* copy = copyPropertyMap (*properties);
            if (copy != nullptr && copy->hostInterface() != nullptr)
            {
                AAX_CPropertyValue copied = 0;
                const bool gotPropertySuccess = copy->getProperty (AAX_eProperty_NativeAudioBufferLength, &copied);
                AAX_ASSERT (0 != gotPropertySuccess);
                // The copy replaces the original only once it is known to hold the buffer length;
                // otherwise the caller's map is registered unchanged.
                if (gotPropertySuccess)
                {
                    chosen = copy;
                    const auto removeNativeAudioBufferLengthResult = copy->removeProperty (AAX_eProperty_NativeAudioBufferLength);
                    AAX_ASSERT (AAX_SUCCESS == removeNativeAudioBufferLengthResult);
                }
            }
        }
        AAX_CSelector id = 0;
        // The map hands pointers out as const, while the native registration takes plain void
        // pointers, hence the casts.
        result = addNativeProcessProcedure (const_cast<void*> (process), chosen, const_cast<void*> (init),
                                            const_cast<void*> (background), &id);
        if (result == AAX_SUCCESS)
            ids.push_back (id);
    }

    // A failed native registration skips TI. With no native identifier the result is still success
    // here, so a map for TI alone gets through.
    if (ti && result == AAX_SUCCESS)
    {
        const void* dll = nullptr;
        const void* process = nullptr;
        if (! properties->getPointerProperty (AAX_eProperty_TIDLLFileName, &dll))
        {
            traceToHost (AAX_eTracePriority_High,
                         "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_TIDLLFileName");
            dll = nullptr;
        }
        if (! properties->getPointerProperty (AAX_eProperty_TIProcessProc, &process))
        {
            traceToHost (AAX_eTracePriority_High,
                         "AAX_VComponentDescriptor: ManuallyAddProcessProcs() - no value found for AAX_eProperty_TIProcessProc");
            process = nullptr;
        }
        AAX_CSelector id = 0;
        // For TI the pointer properties hold text, a library name and symbol names, and not
        // function addresses. The original map is passed, with any native buffer length still in
        // it.
        result = addTIProcessProcedure (static_cast<const char*> (dll), static_cast<const char*> (process), properties,
                                        static_cast<const char*> (pointer (AAX_eProperty_TIInstanceInitProc)),
                                        static_cast<const char*> (pointer (AAX_eProperty_TIBackgroundProc)), &id);
        if (result == AAX_SUCCESS)
            ids.push_back (id);
    }

    // With a null outIds the identifiers are dropped and capacity is not looked at. After a
    // failure the array is left untouched, even if the native procedure was already registered.
    if (outIds != nullptr && result == AAX_SUCCESS)
    {
        // The strict comparison keeps room for the closing 0: two identifiers fit a capacity of 3,
        // while a capacity of 2 gives the overflow error. Testing for a positive capacity first
        // keeps a negative one from turning into a huge unsigned number. The procedures are
        // already registered by the time this fails.
        if (capacity > 0 && ids.size() < std::size_t (capacity))
        {
            for (std::size_t i = 0; i < ids.size(); ++i)
                outIds[i] = ids[i];
            // With no identifiers at all this writes 0 into the first element.
            outIds[ids.size()] = 0;
        }
        else
            result = AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW;
    }
    return result;
}
