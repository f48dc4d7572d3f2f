// The stand-in AAX host: the host unknown a plug-in module receives at start-up and registration,
// with its component factory, host services and description services. Every interface version can
// be switched off to exercise the plug-in's fall-backs; everything the plug-in says is recorded.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"
#include "tools/aaxhost/StandInObject.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace aaxhost
{
class StandInCollection;

struct HostConfig
{
    bool offerComponentFactory = true;
    bool factoryQueryAnswersNull = false;       // success with a null interface: a broken host
    std::array<bool, 3> hostServices { true, true, true }; // versions 1, 2, 3
    bool offerDescriptionHost = true;
    bool offerHostDefinition = true;
    bool offerCollection = true;
    bool offerPluginDefinition = true;
    int effectDescriptorVersions = 2;           // 0 refuses the creation
    int componentDescriptorVersions = 3;
    int propertyMapVersions = 3;
    // The stem-format feature: absent, or the support level it reports and a level per format.
    bool offerStemFormatFeature = false;
    std::int32_t stemFormatSupportLevel = 4;
    std::map<AAX_EStemFormat, std::int32_t> stemFormatLevels;
    // Description operations answer this (0: success) to test a plug-in against a failing host.
    AAX_Result descriptionAnswer = AAX_SUCCESS;
};

struct HostLog
{
    std::vector<std::string> traces;      // "priority text"
    std::vector<std::string> stackTraces;
    std::vector<std::string> assertions;  // "file:line condition (flags)"
};

class StandInHost final : public HostObject<StandInHost, IACFComponentFactory, AAX_IACFDescriptionHost, AAX_IACFHostDefinition>
{
public:
    static HostRef<StandInHost> create (HostConfig config = {});
    ~StandInHost() override;

    ACFRESULT QueryInterface (const acfIID& iid, void** out) override;
    void* interfaceFor (const acfIID& iid);

    ACFRESULT CreateComponent (IACFUnknown* outer, const acfCLSID& classId, const acfIID& iid, void** out) override;
    AAX_Result acquireFeatureInfo (const acfUID& feature, IACFUnknown** outFeature) override;

    const HostConfig& config() const noexcept { return settings; }
    HostConfig& config() noexcept { return settings; }
    HostLog& log() noexcept { return messages; }
    const HostLog& log() const noexcept { return messages; }
    // The collections made for the plug-in, in order; the host keeps them to read them afterwards.
    const std::vector<HostRef<StandInCollection>>& collections() const noexcept { return madeCollections; }
    void forgetCollections();
    // Whether a component the module asked for could not be made for want of memory (the module was
    // told ACF_E_OUTOFMEMORY and may have gone on without it): the run's result is not the module's.
    bool ranShortOfMemory() const noexcept { return shortOfMemory; }

private:
    explicit StandInHost (HostConfig config);
    ACFRESULT makeComponent (const acfCLSID& classId, const acfIID& iid, void** out);
    friend class HostObject<StandInHost, IACFComponentFactory, AAX_IACFDescriptionHost, AAX_IACFHostDefinition>;

    HostConfig settings;
    HostLog messages;
    std::vector<HostRef<StandInCollection>> madeCollections;
    bool shortOfMemory = false;
};

// The host's trace, stack-trace and assertion services, each version offered by configuration.
class StandInHostServices final
    : public HostObject<StandInHostServices, AAX_IACFHostServices, AAX_IACFHostServices_V2, AAX_IACFHostServices_V3>
{
public:
    // Keeps the host alive: its services outlive any other reference the plug-in holds.
    explicit StandInHostServices (StandInHost& host);
    void* interfaceFor (const acfIID& iid);
    AAX_Result trace (std::int32_t priority, const char* message) override;
    AAX_Result stackTrace (std::int32_t tracePriority, std::int32_t stackTracePriority, const char* message) override;
    AAX_Result handleAssertFailure (const char* file, std::int32_t line, const char* condition, std::int32_t flags) override;

private:
    HostRef<StandInHost> host;
};
} // namespace aaxhost
