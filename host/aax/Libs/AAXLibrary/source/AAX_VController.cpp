/*
 * Reaches the host's controller through up to five interface versions, each queried once in the
 * constructor and held until destruction. Plain calls go straight to the version that has them, or
 * return a fixed error when it is absent. Page table requests take a longer way: a table is
 * created with the host's factory, filled by a controller query and returned in a wrapper that the
 * caller owns.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VController.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

AAX_VController::AAX_VController (IACFUnknown* host)
{
    // Each version is queried separately and may be null by itself, so a method has to test the
    // version it uses and not just the first.
    version1 = queryVersion<AAX_IACFController> (host, IID_AAX_IACFController);
    version2 = queryVersion<AAX_IACFController_V2> (host, IID_AAX_IACFController_V2);
    version3 = queryVersion<AAX_IACFController_V3> (host, IID_AAX_IACFController_V3);
    version4 = queryVersion<AAX_IACFController_V4> (host, IID_AAX_IACFController_V4);
    version5 = queryVersion<AAX_IACFController_V5> (host, IID_AAX_IACFController_V5);
    factory = queryVersion<IACFComponentFactory> (host, IID_IACFComponentFactory);
}

AAX_VController::~AAX_VController()
{
    acfRelease (factory);
    acfRelease (version5);
    acfRelease (version4);
    acfRelease (version3);
    acfRelease (version2);
    acfRelease (version1);
}

// The second argument is the answer for an absent version: AAX_ERROR_NULL_OBJECT for the first
// one, AAX_ERROR_UNIMPLEMENTED for the later ones.
#define FORWARD(version, missing, call) return version != nullptr ? version->call : (missing)
#define V1(call) FORWARD (version1, AAX_ERROR_NULL_OBJECT, call)
#define V2(call) FORWARD (version2, AAX_ERROR_UNIMPLEMENTED, call)

AAX_Result AAX_VController::operation3 (std::intptr_t a) { V1 (operation3 (a)); }
AAX_Result AAX_VController::sampleRate (float& out) const { V1 (sampleRate (&out)); }
AAX_Result AAX_VController::inputStemFormat (AAX_EStemFormat& out) const { V1 (inputStemFormat (&out)); }
AAX_Result AAX_VController::outputStemFormat (AAX_EStemFormat& out) const { V1 (outputStemFormat (&out)); }
AAX_Result AAX_VController::operation7 (std::intptr_t a) { V1 (operation7 (a)); }
AAX_Result AAX_VController::operation8 (std::intptr_t a) { V1 (operation8 (a)); }
AAX_Result AAX_VController::operation9 (std::intptr_t a) { V1 (operation9 (a)); }
AAX_Result AAX_VController::setSignalLatency (std::int32_t samples) { V1 (setSignalLatency (samples)); }
AAX_Result AAX_VController::operation11 (std::intptr_t a) { V1 (operation11 (a)); }
AAX_Result AAX_VController::postPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size)
{
    V1 (postPacket (field, data, size));
}
AAX_Result AAX_VController::operation20 (AAX_CTypeID first, std::int32_t second, std::int32_t third, const void* data, std::uint32_t size)
{
    V2 (operation20 (first, second, third, data, size));
}
AAX_Result AAX_VController::operation20 (AAX_CTypeID first, const void* data, std::uint32_t size)
{
    // The short form is the long one with 0 for the second and third arguments.
    V2 (operation20 (first, 0, 0, data, size));
}
AAX_Result AAX_VController::operation13 (std::intptr_t a) { V1 (operation13 (a)); }
AAX_Result AAX_VController::operation14 (std::intptr_t a) { V1 (operation14 (a)); }
AAX_Result AAX_VController::operation15 (std::intptr_t a) { V1 (operation15 (a)); }
AAX_Result AAX_VController::operation18 (std::intptr_t a) { V1 (operation18 (a)); }
AAX_Result AAX_VController::operation16 (std::intptr_t a) { V1 (operation16 (a)); }
AAX_Result AAX_VController::operation17 (std::intptr_t a) { V1 (operation17 (a)); }
AAX_Result AAX_VController::operation19 (std::intptr_t a) { V1 (operation19 (a)); }
AAX_Result AAX_VController::operation21 (std::intptr_t a) { V2 (operation21 (a)); }
AAX_Result AAX_VController::operation22 (std::int32_t& out)
{
    // Written out instead of using the macro because out must also be set to 0 when the version is
    // absent.
    if (version2 == nullptr)
    {
        out = 0;
        return AAX_ERROR_UNIMPLEMENTED;
    }
    return version2->operation22 (&out);
}
AAX_Result AAX_VController::operation23 (std::intptr_t a) { V2 (operation23 (a)); }
AAX_Result AAX_VController::operation24 (std::intptr_t a) { FORWARD (version3, AAX_ERROR_UNIMPLEMENTED, operation24 (a)); }
AAX_Result AAX_VController::isAudioSuite (AAX_CBoolean& out) const
{
    // Here the flag is not written when version 3 is absent, so the result has to be checked
    // before reading it.
    FORWARD (version3, AAX_ERROR_UNIMPLEMENTED, isAudioSuite (&out));
}
#undef V2
#undef V1
#undef FORWARD

// Shared by the four public queries, which differ only in the controller version and the member
// function they pass.
std::unique_ptr<AAX_VPageTable> AAX_VController::pageTable (AAX_IACFController_V4* controller, PageTableQuery query, AAX_CTypeID pluginId,
                                                            std::uint32_t tableType, std::int32_t tableSize) const
{
    if (controller == nullptr)
        return nullptr;
    IACFUnknown* table = nullptr;
    if (factory != nullptr)
    {
        void* raw = nullptr;
        // The void pointer is cast to the interface that was asked for before it becomes an
        // IACFUnknown pointer; a direct cast to the base would skip the conversion between the two
        // types.
        if (factory->CreateComponent (nullptr, AAXCompatibleClassID_PageTable, IID_AAX_IACFPageTable_V2, &raw) == ACF_OK)
            table = static_cast<AAX_IACFPageTable_V2*> (raw);
    }
    // Without a factory, or when creation fails, table is still null here and is passed on as
    // such; the host's answer decides.
    if ((controller->*query) (pluginId, tableType, tableSize, table) != AAX_SUCCESS)
    {
        // No wrapper exists yet on this path, so the created table is released here.
        acfRelease (table);
        return nullptr;
    }
    auto wrapped = std::make_unique<AAX_VPageTable> (table);
    // Gives up the reference from creation, after the wrapper has been built; the wrapper
    // therefore has to hold a reference of its own.
    acfRelease (table);
    return wrapped;
}

std::unique_ptr<AAX_VPageTable> AAX_VController::pageTable3 (AAX_CTypeID id, std::uint32_t type, std::int32_t size) const
{
    return pageTable (version4, &AAX_IACFController_V4::operation3, id, type, size);
}
std::unique_ptr<AAX_VPageTable> AAX_VController::pageTable4 (AAX_CTypeID id, std::uint32_t type, std::int32_t size) const
{
    return pageTable (version4, &AAX_IACFController_V4::operation4, id, type, size);
}
std::unique_ptr<AAX_VPageTable> AAX_VController::pageTable5 (AAX_CTypeID id, std::uint32_t type, std::int32_t size) const
{
    // The query type names version 4, so the version 5 member is cast to it. That is valid only
    // when the call is made on a version 5 object, so version5 must be the controller passed along
    // with it.
    return pageTable (version5, static_cast<PageTableQuery> (&AAX_IACFController_V5::operation5), id, type, size);
}
std::unique_ptr<AAX_VPageTable> AAX_VController::pageTable6 (AAX_CTypeID id, std::uint32_t type, std::int32_t size) const
{
    return pageTable (version5, static_cast<PageTableQuery> (&AAX_IACFController_V5::operation6), id, type, size);
}
