// The stand-in host's side of a running instance: controller (sample rate, stem formats, latency,
// packets, page tables), automation and transport, each version switchable, everything recorded.
// Automation can echo values back into the plug-in as a real host does.
#pragma once

#include "host/aax/Interfaces/AAX_HostInterfaces.h"
#include "tools/aaxhost/StandInObject.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace aaxhost
{
struct InstanceConfig
{
    std::set<int> controllerVersions { 1, 2, 3, 4, 5 };
    bool offerAutomation = true;
    int transportVersions = 2;
    bool offerComponentFactory = true;
    int pageTableVersions = 2;
    bool pageTableQueriesFail = false;
    // What the controller reports.
    float sampleRate = 48000.0f;
    AAX_EStemFormat inputStemFormat = 0x00010002;
    AAX_EStemFormat outputStemFormat = 0x00010002;
    bool audioSuite = false;
    // What the transport reports.
    double tempo = 120.0;
    std::int32_t meterNumerator = 4, meterDenominator = 4;
    bool playing = false;
    std::int64_t samplePosition = 0;
    std::int32_t timeCodeRate = 0, timeCodeOffset = 0; // the host's rate code and offset in frames
    // The automation answers registration and posts with this (0: success).
    AAX_Result automationAnswer = AAX_SUCCESS;
    // Whether `automation` keeps every call (what tests read). A render leaves it empty: a record of
    // three calls a gesture would cost far more than the automation line it plays.
    bool recordAutomation = true;
};

struct PostedPacket
{
    AAX_CFieldIndex field;
    std::vector<std::uint8_t> data;
};

struct AutomationEvent
{
    std::string kind; // "register", "unregister", "set", "current", "touch", "release"
    std::string id;
    double value = 0.0;
};

class StandInPageTable final : public HostObject<StandInPageTable, AAX_IACFPageTable_V2>
{
public:
    explicit StandInPageTable (int versions) : versions (versions) {}
    void* interfaceFor (const acfIID& iid);
#define STANDIN_TABLE_OPERATION(n) \
    AAX_Result operation##n (std::intptr_t a) override { calls.emplace_back (n, a); return AAX_SUCCESS; }
    STANDIN_TABLE_OPERATION (3) STANDIN_TABLE_OPERATION (4) STANDIN_TABLE_OPERATION (5) STANDIN_TABLE_OPERATION (6)
    STANDIN_TABLE_OPERATION (7) STANDIN_TABLE_OPERATION (8) STANDIN_TABLE_OPERATION (9) STANDIN_TABLE_OPERATION (10)
    STANDIN_TABLE_OPERATION (11) STANDIN_TABLE_OPERATION (12) STANDIN_TABLE_OPERATION (13) STANDIN_TABLE_OPERATION (14)
    STANDIN_TABLE_OPERATION (15) STANDIN_TABLE_OPERATION (16) STANDIN_TABLE_OPERATION (17) STANDIN_TABLE_OPERATION (18)
    STANDIN_TABLE_OPERATION (19)
#undef STANDIN_TABLE_OPERATION
    std::vector<std::pair<int, std::intptr_t>> calls;
    std::string filledFor; // what the controller filled it for

private:
    int versions;
};

class StandInInstanceHost final
    : public HostObject<StandInInstanceHost, AAX_IACFController_V3, AAX_IACFController_V5, AAX_IACFAutomationDelegate,
                        AAX_IACFTransport_V2, IACFComponentFactory>
{
public:
    static HostRef<StandInInstanceHost> create (InstanceConfig config = {});
    void* interfaceFor (const acfIID& iid);
    // The unknown to hand a plug-in object.
    IACFUnknown* unknown() noexcept { return static_cast<AAX_IACFController*> (this); }

    // Controller.
    AAX_Result operation3 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result sampleRate (float* out) const override;
    AAX_Result inputStemFormat (AAX_EStemFormat* out) const override;
    AAX_Result outputStemFormat (AAX_EStemFormat* out) const override;
    AAX_Result operation7 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation8 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation9 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result setSignalLatency (std::int32_t samples) override;
    AAX_Result operation11 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result postPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size) override;
    AAX_Result operation13 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation14 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation15 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation16 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation17 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation18 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation19 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation20 (AAX_CTypeID, std::int32_t, std::int32_t, const void*, std::uint32_t) override { return AAX_SUCCESS; }
    AAX_Result operation21 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation22 (std::int32_t* out) override;
    AAX_Result operation23 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation24 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result isAudioSuite (AAX_CBoolean* out) const override;
    AAX_Result operation3 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table) override;
    AAX_Result operation4 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table) override;
    AAX_Result operation5 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table) override;
    AAX_Result operation6 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table) override;

    // Automation.
    AAX_Result registerParameter (AAX_CParamID id) override;
    AAX_Result unregisterParameter (AAX_CParamID id) override;
    AAX_Result postSetValue (AAX_CParamID id, double value) override;
    AAX_Result postCurrentValue (AAX_CParamID id, double value) override;
    AAX_Result postTouch (AAX_CParamID id) override;
    AAX_Result postRelease (AAX_CParamID id) override;
    AAX_Result touchState (AAX_CParamID id, AAX_CBoolean* out) override;

    // Transport.
    AAX_Result tempo (double* out) const override;
    AAX_Result meter (std::int32_t* numerator, std::int32_t* denominator) const override;
    AAX_Result isPlaying (bool* out) const override;
    AAX_Result tickPosition (std::int64_t* out) const override;
    AAX_Result loopPosition (bool* looping, std::int64_t* start, std::int64_t* end) const override;
    AAX_Result samplePosition (std::int64_t* out) const override;
    AAX_Result tickPositionAt (std::int64_t* out, std::int64_t sample) const override;
    AAX_Result operation10 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result operation12 (std::intptr_t) override { return AAX_SUCCESS; }
    AAX_Result stoppedSamplePosition (std::int64_t* out) const override;
    AAX_Result timeCodeInfo (std::int32_t* rate, std::int32_t* offset) const override;

    // Factory (page tables).
    ACFRESULT CreateComponent (IACFUnknown* outer, const acfCLSID& classId, const acfIID& iid, void** out) override;

    InstanceConfig config;
    std::vector<std::int32_t> latencies;
    std::vector<PostedPacket> packets;
    std::vector<AutomationEvent> automation;
    std::set<std::string> registeredParameters;
    std::set<std::string> touchedParameters;
    // Called for every value the plug-in posts, as the host's echo of an automation write: at
    // once, or, with `deferEchoes`, when `deliverEchoes` runs (as a host's timer would).
    std::function<void (const std::string& id, double value)> echo;
    bool deferEchoes = false;
    void deliverEchoes();

    // The host takes automation and controller calls on its main thread only: the thread that
    // made this object. A call from any other thread is refused and recorded here ("set 12").
    std::vector<std::string> offThreadCalls() const;
    bool isMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }

private:
    explicit StandInInstanceHost (InstanceConfig c) : config (std::move (c)) {}
    friend class HostObject<StandInInstanceHost, AAX_IACFController_V3, AAX_IACFController_V5, AAX_IACFAutomationDelegate,
                            AAX_IACFTransport_V2, IACFComponentFactory>;
    AAX_Result fillPageTable (const char* which, AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table);
    AAX_Result recordAutomation (const char* kind, AAX_CParamID id, double value = 0.0);
    bool onMainThread (const char* kind, AAX_CParamID id);
    const std::thread::id mainThread = std::this_thread::get_id();
    mutable std::mutex offThreadLock;
    std::vector<std::string> offThread;
    std::vector<std::pair<std::string, double>> pendingEchoes;
};
} // namespace aaxhost
