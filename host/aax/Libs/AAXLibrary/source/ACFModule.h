// Module-wide state of the plug-in as an ACF module: the count of live ACF objects, which tells the
// host whether it may unload us, and the one host-services object through which every trace and
// assertion of the layer reaches the host.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"

#include <atomic>
#include <cstdint>

class AAX_IHostServices
{
public:
    virtual ~AAX_IHostServices() = default;
    virtual AAX_Result handleAssertFailure (const char* file, std::int32_t line, const char* condition, std::int32_t flags) const = 0;
    virtual AAX_Result trace (std::int32_t priority, const char* message) const = 0;
    virtual AAX_Result stackTrace (std::int32_t tracePriority, std::int32_t stackTracePriority, const char* message) const = 0;
};

// The host's service interfaces in the versions it offers; a missing version answers a fixed code.
class AAX_VHostServices : public AAX_IHostServices
{
public:
    // Throws the integer ACF_E_NULL_INTERFACE when the host answers the factory query with null.
    explicit AAX_VHostServices (IACFUnknown* host);
    ~AAX_VHostServices() override;

    AAX_Result handleAssertFailure (const char* file, std::int32_t line, const char* condition, std::int32_t flags) const override;
    AAX_Result trace (std::int32_t priority, const char* message) const override;
    AAX_Result stackTrace (std::int32_t tracePriority, std::int32_t stackTracePriority, const char* message) const override;

    bool hasVersion1() const noexcept { return version1 != nullptr; }
    bool hasVersion2() const noexcept { return version2 != nullptr; }
    bool hasVersion3() const noexcept { return version3 != nullptr; }

private:
    AAX_IACFHostServices* version1 = nullptr;
    AAX_IACFHostServices_V2* version2 = nullptr;
    AAX_IACFHostServices_V3* version3 = nullptr;
};

// Objects of CACFUnknown kind alive in this module; 0 means the module may be unloaded.
std::uint32_t liveObjectCount() noexcept;
void addLiveObject() noexcept;
void removeLiveObject() noexcept;

// The current host-services object, or null before start-up and after shut-down.
AAX_VHostServices* hostServices() noexcept;
// Non-null with none set: create one over the host. Null with one set: delete it. Else nothing.
void setHostServices (IACFUnknown* host);

// Reports a failed assertion to the host (continue flag set by every caller); 0 without a host.
AAX_Result reportAssertion (const char* sourcePath, std::int32_t line, const char* condition, std::int32_t flags);
// Formats printf-style into a 512-byte buffer (longer texts are cut) and traces it; without host
// services nothing is formatted and 0 is returned.
AAX_Result traceToHost (std::int32_t priority, const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 2, 3)))
#endif
    ;

// Layer assertions never stop the program: they report and go on.
#define AAX_ASSERT(condition) \
    do { if (! (condition)) reportAssertion (__FILE__, __LINE__, #condition, AAX_eAssertFlags_Continue); } while (false)
