/*
 * Loads a plug-in module, picks an effect it registered and runs instances of it block by block.
 * LoadedPlugin::load starts the module and keeps the descriptor that component and procedure
 * search; HostedInstance::create takes raw procedure pointers from these, makes the object and
 * prepares it. The object and the process procedure meet in the context array, whose slots point
 * at memory HostedInstance owns, so process only updates that memory before each call. Saved state
 * goes through EffectSession chunk by chunk. LoadedPlugin's destructor shuts the module down, so
 * its instances must be gone by then.
 */
#include "tools/aaxhost/HostedInstance.h"

#include "host/aax/Interfaces/AAX_IACFEffectParameters.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace aaxhost
{
namespace
{
// These must agree with the slots create fills in the context array: a reset of field 4 and
// context[4] name the same memory.
constexpr AAX_CFieldIndex instanceFieldIndex = 4, preparedFieldIndex = 5, meterFieldIndex = 6, bypassFieldIndex = 3;
constexpr const char* noInstanceText = "the plug-in made no instance";

bool propertyOf (const RecordedProcedure& procedure, std::int32_t property, AAX_CPropertyValue& value)
{
    if (! procedure.properties)
        return false;
    for (const auto& [p, v] : procedure.properties->values)
        if (p == property)
        {
            value = v;
            return true;
        }
    return false;
}

// What the host says of a call's result: memory by name, else the number.
std::string instanceResultText (AAX_Result result)
{
    return result == ACF_E_OUTOFMEMORY ? "the plug-in ran out of memory" : std::to_string (result);
}
} // namespace

std::unique_ptr<LoadedPlugin> LoadedPlugin::load (const std::string& path, std::string& error, HostConfig config)
{
    std::unique_ptr<LoadedPlugin> plugin (new LoadedPlugin());
    plugin->module = PluginModule::open (path, error);
    if (plugin->module == nullptr)
        return nullptr;
    plugin->host = StandInHost::create (std::move (config));
    IACFUnknown* unknown = static_cast<IACFComponentFactory*> (plugin->host.get());
    if (plugin->module->startup (unknown) != ACF_OK)
    {
        error = "the plug-in did not start";
        return nullptr;
    }
    IACFPluginDefinition* definition = nullptr;
    const auto registered = plugin->module->registerPlugin (unknown, &definition);
    if (definition != nullptr)
        definition->Release();
    const auto& collections = plugin->host->collections();
    if (registered != ACF_OK || collections.empty() || collections.back()->effects.empty())
    {
        error = registered == ACF_E_OUTOFMEMORY ? "the plug-in ran out of memory while registering its effect"
                                                : "the plug-in registered no effect";
        plugin->module->shutdown (unknown);
        return nullptr;
    }
    // The last collection registered and its first effect are the ones used; others are ignored.
    plugin->effectDescriptor = collections.back()->effects.front().second;
    return plugin;
}

LoadedPlugin::~LoadedPlugin()
{
    if (module != nullptr && host)
        module->shutdown (static_cast<IACFComponentFactory*> (host.get()));
    // The descriptors are let go after shutdown but while the module is still open: module is
    // declared first, so it is destroyed last.
    effectDescriptor = {};
    if (host)
        host->forgetCollections();
}

const StandInComponentDescriptor* LoadedPlugin::component (AAX_EStemFormat input, AAX_EStemFormat output) const
{
    for (const auto& c : effectDescriptor->components)
    {
        if (c->nativeProcedures.empty())
            continue;
        AAX_CPropertyValue in = 0, out = 0;
        // The last native procedure speaks for the whole component, and create runs that same one,
        // so formats and code stay paired.
        const auto& stock = c->nativeProcedures.back();
        if (propertyOf (stock, AAX_eProperty_InputStemFormat, in) && propertyOf (stock, AAX_eProperty_OutputStemFormat, out)
            && in == input && out == output)
            return c.get();
    }
    return nullptr;
}

const void* LoadedPlugin::procedure (AAX_CSelector id) const
{
    for (const auto& [selector, p] : effectDescriptor->procedures)
        if (selector == id)
            return p;
    return nullptr;
}

std::unique_ptr<HostedInstance> HostedInstance::create (const LoadedPlugin& plugin, InstanceConfig config, std::string& error,
                                                        const EarlySetup& early)
{
    auto* component = plugin.component (config.inputStemFormat, config.outputStemFormat);
    if (component == nullptr)
    {
        error = "the plug-in has no component for these stem formats";
        return nullptr;
    }
    InstanceProcedures procedures;
    procedures.createEffectParameters = plugin.procedure (0);
    procedures.process = component->nativeProcedures.back().procedure;
    procedures.sideChainField = std::find (component->fields.begin(), component->fields.end(), "7 side-chain input")
                                != component->fields.end();
    // A plug-in that makes no instance can only trace why: the host passes on what it traced meanwhile.
    const auto& traces = plugin.traces();
    // Counted before the object is made, so a trace left over from loading is not given as the
    // reason.
    const auto tracesBefore = traces.size();
    auto instance = create (procedures, std::move (config), error, early);
    if (instance == nullptr && error == noInstanceText && traces.size() > tracesBefore)
        error += " (it traced \"" + traces.back() + "\")";
    return instance;
}

std::unique_ptr<HostedInstance> HostedInstance::create (const InstanceProcedures& procedures, InstanceConfig config,
                                                        std::string& error, const EarlySetup& early)
{
    const auto* creator = procedures.createEffectParameters;
    if (creator == nullptr || procedures.process == nullptr)
    {
        error = "the plug-in gave no instance or process procedure";
        return nullptr;
    }
    std::unique_ptr<HostedInstance> instance (new HostedInstance());
    instance->processProcedure = reinterpret_cast<ProcessProcedure> (const_cast<void*> (procedures.process));
    // The low 16 bits of a stem format are its channel count: 0x00010002 gives 2.
    instance->numInputs = int (config.inputStemFormat & 0xFFFF);
    instance->numOutputs = int (config.outputStemFormat & 0xFFFF);
    instance->hasSideChainField = procedures.sideChainField;

    using CreateProcedure = AAX_IACFEffectParameters* (*) ();
    auto* object = reinterpret_cast<CreateProcedure> (const_cast<void*> (creator))();
    if (object == nullptr)
    {
        error = noInstanceText;
        return nullptr;
    }
    // The session's constructor releases one reference after its query, so one is taken here for
    // it to give up.
    object->AddRef();
    instance->effect = std::make_unique<EffectSession> (object, StandInInstanceHost::create (std::move (config)));
    // Notifications go before the chunks, so the object has received them when it applies its
    // early state.
    for (auto type : early.notifications)
        instance->effect->parameters()->hostNotification (type, nullptr, 0);
    // A record too short for a header has no id to read and is passed over without an error,
    // unlike in restoreSession.
    for (const auto& record : early.chunks)
        if (record.size() >= AAX_ChunkHeaderSize)
            if (const auto applied = instance->effect->restoreChunk (reinterpret_cast<const AAX_SPlugInChunk*> (record.data())->fChunkID, record);
                applied != AAX_SUCCESS)
            {
                error = "the instance refused a chunk (" + instanceResultText (applied) + ")";
                return nullptr;
            }
    if (const auto result = instance->effect->initialise(); result != AAX_SUCCESS)
    {
        error = "the instance did not initialise (" + instanceResultText (result) + ")";
        return nullptr;
    }
    auto* e = instance->effect->parameters();
    // The object is given the addresses of these members, which hold for the instance's life
    // because it sits on the heap and cannot be copied.
    e->resetField (instanceFieldIndex, &instance->instanceSlot, sizeof (instance->instanceSlot));
    e->resetField (preparedFieldIndex, &instance->preparedFlag, sizeof (instance->preparedFlag));
    e->resetField (meterFieldIndex, instance->meterTaps, sizeof (instance->meterTaps));

    // The extra entry is the side chain's: 2 inputs make 3 pointers, the side chain at index 2.
    // The context keeps the vectors' data pointers, so the vectors must not be resized later.
    instance->inputPointers.assign (size_t (instance->numInputs + 1), nullptr);
    instance->outputPointers.assign (size_t (instance->numOutputs), nullptr);
    instance->context[0] = instance->inputPointers.data();
    instance->context[1] = instance->outputPointers.data();
    instance->context[2] = &instance->bufferLength;
    instance->context[3] = &instance->bypass;
    instance->context[4] = &instance->instanceSlot;
    instance->context[5] = &instance->preparedFlag;
    instance->context[6] = instance->meterTaps;
    instance->context[7] = &instance->sideChainIndex;
    return instance;
}

HostedInstance::~HostedInstance()
{
    // effect is declared first and would be destroyed last; resetting it here ends the session
    // while the fields handed to the object still exist.
    effect.reset();
}

std::int32_t HostedInstance::latency() const
{
    const auto& reported = effect->host().latencies;
    return reported.empty() ? 0 : reported.back();
}

void HostedInstance::process (const float* const* inputs, float* const* outputs, int length, const float* sideChain)
{
    // The host posts the packets the instance queued; the bypass one lands in its field.
    effect->dispatchPackets();
    const auto& packets = effect->host().packets;
    // packetsSeen carries over between blocks, so each packet is looked at once and the latest
    // bypass value wins. Packets shorter than the 4-byte field are passed over.
    for (; packetsSeen < packets.size(); ++packetsSeen)
        if (packets[packetsSeen].field == bypassFieldIndex && packets[packetsSeen].data.size() >= 4)
            std::memcpy (&bypass, packets[packetsSeen].data.data(), 4);

    for (int ch = 0; ch < numInputs; ++ch)
        inputPointers[size_t (ch)] = inputs[ch];
    inputPointers[size_t (numInputs)] = sideChain;
    // With 2 inputs and a side chain this is 2, the index of the extra pointer. It is 0 when no
    // buffer was passed or the component has no such field.
    sideChainIndex = sideChain != nullptr && hasSideChainField ? numInputs : 0;
    for (int ch = 0; ch < numOutputs; ++ch)
        outputPointers[size_t (ch)] = outputs[ch];
    bufferLength = length;
    // The procedure takes a range of context pointers; with one instance, the end is one past the
    // only entry.
    void* const contexts[1] = { context };
    processProcedure (contexts, contexts + 1);
}

AAX_Result HostedInstance::notify (AAX_CTypeID type, const void* data, std::uint32_t size)
{
    return effect->parameters()->hostNotification (type, data, size);
}

bool HostedInstance::idle()
{
    if (! host().isMainThread())
        return false;
    effect->parameters()->timerWakeup();
    return true;
}

bool HostedInstance::idleUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (idle())
    {
        // Tested after a wake-up and before the deadline, so a timeout of 0 still allows one
        // wake-up and one check. Off the main thread the loop ends at once and done is not called.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

SavedSession HostedInstance::saveSession (AAX_Result& result) const
{
    SavedSession saved;
    std::int32_t count = 0;
    result = effect->parameters()->chunkCount (&count);
    // Stops at the first failure; result then holds that failure and the returned session only the
    // chunks saved before it.
    for (std::int32_t i = 0; result == AAX_SUCCESS && i < count; ++i)
    {
        AAX_CTypeID id = 0;
        result = effect->parameters()->chunkIdAt (i, &id);
        if (result == AAX_SUCCESS)
        {
            auto record = effect->saveChunk (id, result);
            if (result == AAX_SUCCESS)
                saved.chunks.push_back (std::move (record));
        }
    }
    return saved;
}

AAX_Result HostedInstance::restoreSession (const SavedSession& saved, const std::vector<AAX_CTypeID>& order)
{
    std::vector<const ChunkRecord*> sequence;
    const auto idOf = [] (const ChunkRecord& r) { return reinterpret_cast<const AAX_SPlugInChunk*> (r.data())->fChunkID; };
    // An id named twice is applied twice, an id with no chunk adds nothing, and chunks sharing an
    // id follow in saved order.
    for (auto id : order)
        for (const auto& r : saved.chunks)
            if (r.size() >= AAX_ChunkHeaderSize && idOf (r) == id)
                sequence.push_back (&r);
    // Compared by address, not by id. With chunks A, B, C and an order naming only C, the sequence
    // is C, A, B.
    for (const auto& r : saved.chunks)
        if (std::find (sequence.begin(), sequence.end(), &r) == sequence.end())
            sequence.push_back (&r);
    AAX_Result result = AAX_SUCCESS;
    for (const auto* r : sequence)
    {
        // Short records can only come from the second loop, so the chunks named in order have
        // already been applied or refused when this returns.
        if (r->size() < AAX_ChunkHeaderSize)
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        // A refusal does not stop the rest; the last one is what the caller gets.
        if (const auto applied = effect->restoreChunk (idOf (*r), *r); applied != AAX_SUCCESS)
            result = applied;
    }
    return result;
}

} // namespace aaxhost
