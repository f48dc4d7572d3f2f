/*
 * Holds the module-wide state: a count of live objects and the single host-services proxy.
 * setHostServices creates the proxy at start-up and deletes it at shut-down; between the two,
 * traces and assertions are sent through it. Outside that span traceToHost and reportAssertion
 * return success without doing anything.
 */
#include "host/aax/Libs/AAXLibrary/source/ACFModule.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Unsigned, so each removal must match an earlier addition: one too many wraps 0 to 4294967295,
// and canUnloadNow would report live objects.
std::atomic<std::uint32_t> liveObjects { 0 };
// Written only by start-up and shut-down, which the host calls before and after all other use.
AAX_VHostServices* services = nullptr;
} // namespace

AAX_VHostServices::AAX_VHostServices (IACFUnknown* host)
{
    IACFComponentFactory* factory = nullptr;
    if (acfQuery (host, IID_IACFComponentFactory, factory) != ACF_OK)
        return;
    // Nothing is held yet at this point, so throwing from the constructor leaves no reference
    // behind.
    if (factory == nullptr)
        throw ACF_E_NULL_INTERFACE;
    // Each version is created by a separate factory call, not queried from version 1, so any of
    // them can be missing alone.
    void* raw = nullptr;
    if (factory->CreateComponent (nullptr, AAXCompatibleClassID_HostServices, IID_AAX_IACFHostServices, &raw) == ACF_OK)
        version1 = static_cast<AAX_IACFHostServices*> (raw);
    raw = nullptr;
    if (factory->CreateComponent (nullptr, AAXCompatibleClassID_HostServices, IID_AAX_IACFHostServices_V2, &raw) == ACF_OK)
        version2 = static_cast<AAX_IACFHostServices_V2*> (raw);
    raw = nullptr;
    if (factory->CreateComponent (nullptr, AAXCompatibleClassID_HostServices, IID_AAX_IACFHostServices_V3, &raw) == ACF_OK)
        version3 = static_cast<AAX_IACFHostServices_V3*> (raw);
    factory->Release();
}

AAX_VHostServices::~AAX_VHostServices()
{
    acfRelease (version3);
    acfRelease (version2);
    acfRelease (version1);
}

AAX_Result AAX_VHostServices::handleAssertFailure (const char* file, std::int32_t line, const char* condition, std::int32_t flags) const
{
    return version3 != nullptr ? version3->handleAssertFailure (file, line, condition, flags) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VHostServices::trace (std::int32_t priority, const char* message) const
{
    return version1 != nullptr ? version1->trace (priority, message) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_VHostServices::stackTrace (std::int32_t tracePriority, std::int32_t stackTracePriority, const char* message) const
{
    return version2 != nullptr ? version2->stackTrace (tracePriority, stackTracePriority, message) : AAX_ERROR_UNIMPLEMENTED;
}

std::uint32_t liveObjectCount() noexcept { return liveObjects.load(); }
void addLiveObject() noexcept { liveObjects.fetch_add (1); }
void removeLiveObject() noexcept { liveObjects.fetch_sub (1); }

AAX_VHostServices* hostServices() noexcept { return services; }

void setHostServices (IACFUnknown* host)
{
    // A second start-up keeps the first proxy and ignores the new host. If the constructor throws,
    // services stays null and start-up can be tried again.
    if (host != nullptr && services == nullptr)
        services = new AAX_VHostServices (host);
    else if (host == nullptr && services != nullptr)
    {
        delete services;
        services = nullptr;
    }
}

AAX_Result reportAssertion (const char* sourcePath, std::int32_t line, const char* condition, std::int32_t flags)
{
    if (services == nullptr)
        return AAX_SUCCESS;
    return services->handleAssertFailure (sourcePath, line, condition, flags);
}

AAX_Result traceToHost (std::int32_t priority, const char* format, ...)
{
    if (services == nullptr)
        return AAX_SUCCESS;
    char buffer[512];
    va_list args;
    va_start (args, format);
    // Longer text is cut to 511 characters plus the terminator; a 600-character message loses its
    // last 89.
    std::vsnprintf (buffer, sizeof buffer, format, args);
    va_end (args);
    return services->trace (priority, buffer);
}
