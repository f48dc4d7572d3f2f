// The stand-in host running a plug-in: the module started and registered and kept open, and
// instances inserted on a track: created through the description's procedure, initialised, their
// context fields reset, and audio run through the component's process procedure block by block,
// with the bypass packets the instance posts, an optional side chain, the host's main thread idling
// between calls, and the sessions a host saves (every chunk of an instance) to a file and restores
// into a new instance.
#pragma once

#include "tools/aaxhost/EffectSession.h"
#include "tools/aaxhost/PluginModule.h"
#include "tools/aaxhost/SessionFile.h"
#include "tools/aaxhost/StandInDescription.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aaxhost
{
class LoadedPlugin
{
public:
    // Null with `error` set when the module cannot be opened or registers nothing usable.
    static std::unique_ptr<LoadedPlugin> load (const std::string& path, std::string& error, HostConfig config = {});
    ~LoadedPlugin();
    LoadedPlugin (const LoadedPlugin&) = delete;
    LoadedPlugin& operator= (const LoadedPlugin&) = delete;

    const StandInEffectDescriptor& effect() const { return *effectDescriptor; }
    // The component registered for a main input/output stem-format pair, or null.
    const StandInComponentDescriptor* component (AAX_EStemFormat input, AAX_EStemFormat output) const;
    const void* procedure (AAX_CSelector id) const;
    // What the plug-in traced to its host services.
    const std::vector<std::string>& traces() const { return host->log().traces; }

private:
    LoadedPlugin() = default;
    std::unique_ptr<PluginModule> module;
    HostRef<StandInHost> host;
    HostRef<StandInEffectDescriptor> effectDescriptor;
};

// What a host needs of a registration to insert an instance.
struct InstanceProcedures
{
    const void* createEffectParameters = nullptr; // AAX_IACFEffectParameters* ()
    const void* process = nullptr;                // void (void* const contexts[], const void* end)
    bool sideChainField = false;
};

class HostedInstance
{
public:
    // Inserts an instance for the controller's stem formats; null with `error` on failure.
    // `early` notifications and chunks reach the new object before it is initialised and prepared
    // (offline rendering, a state to start from).
    struct EarlySetup
    {
        std::vector<AAX_CTypeID> notifications;
        std::vector<ChunkRecord> chunks;
    };
    static std::unique_ptr<HostedInstance> create (const LoadedPlugin& plugin, InstanceConfig config, std::string& error,
                                                   const EarlySetup& early = {});
    static std::unique_ptr<HostedInstance> create (const InstanceProcedures& procedures, InstanceConfig config,
                                                   std::string& error, const EarlySetup& early = {});
    ~HostedInstance();
    HostedInstance (const HostedInstance&) = delete;
    HostedInstance& operator= (const HostedInstance&) = delete;

    EffectSession& session() { return *effect; }
    StandInInstanceHost& host() { return effect->host(); }
    int inputChannels() const noexcept { return numInputs; }
    int outputChannels() const noexcept { return numOutputs; }
    bool takesSideChain() const noexcept { return hasSideChainField; }
    // Whether the instance set its prepared field when the host reset it: an instance that could
    // not prepare its processing (short of memory) leaves it clear.
    bool prepared() const noexcept { return preparedFlag != 0; }
    // The latency the instance reported last, in samples.
    std::int32_t latency() const;

    // One block: `inputs` and `outputs` hold the main channels; `sideChain` (null: none connected) is
    // handed to the plug-in as the host input after the main ones. The host's packets go first.
    void process (const float* const* inputs, float* const* outputs, int length, const float* sideChain = nullptr);
    AAX_Result notify (AAX_CTypeID type, const void* data = nullptr, std::uint32_t size = 0);
    std::int32_t bypassField() const noexcept { return bypass; }

    // The host's main thread between its calls, as a host's idles: the instance's wake-up, in which
    // a plug-in runs what its message loop holds (its timers, its asynchronous updates). False, and
    // nothing called, off the host's main thread.
    bool idle();
    // Idles, a millisecond apart, until `done` holds; false when `timeoutMs` passed first.
    bool idleUntil (const std::function<bool()>& done, int timeoutMs);

    // Every chunk, each saved as the host does.
    SavedSession saveSession (AAX_Result& result) const;
    // Applies the chunks in the order given by `order` (chunk ids); chunks not named follow in their order.
    AAX_Result restoreSession (const SavedSession& saved, const std::vector<AAX_CTypeID>& order = {});

private:
    HostedInstance() = default;
    using ProcessProcedure = void (*) (void* const[], const void*);

    std::unique_ptr<EffectSession> effect;
    ProcessProcedure processProcedure = nullptr;
    int numInputs = 0, numOutputs = 0;
    bool hasSideChainField = false;
    std::size_t packetsSeen = 0;
    // The context fields the host owns, by field index.
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::int32_t bufferLength = 0;
    std::int32_t bypass = 0;
    alignas (8) void* instanceSlot = nullptr;
    std::int32_t preparedFlag = 0;
    alignas (8) std::uint8_t meterTaps[8] {};
    std::int32_t sideChainIndex = 0;
    void* context[8] {};
};
} // namespace aaxhost
