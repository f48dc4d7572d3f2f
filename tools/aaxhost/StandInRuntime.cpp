/*
 * Plays the host for a running plug-in instance: a QueryInterface call reaches interfaceFor, which
 * offers only what config switches on, and calls through those interfaces are answered from
 * config, with posts recorded in public members. Automation posts and registrations pass through
 * recordAutomation, which checks the id and the calling thread and supplies the answer; the
 * registered and touched sets and the echo follow only when that answer is success. Page tables
 * come from CreateComponent and are labelled by the fill queries. Only the off-thread record is
 * guarded by a lock.
 */
#include "tools/aaxhost/StandInRuntime.h"

#include <new>

namespace aaxhost
{
void* StandInPageTable::interfaceFor (const acfIID& iid)
{
    // The first version has no switch here, because CreateComponent makes no table at all below
    // version 1. The cast matters: the caller gets a void pointer and uses it as exactly the
    // interface it asked for.
    if (iid == IID_AAX_IACFPageTable)
        return static_cast<AAX_IACFPageTable*> (this);
    if (iid == IID_AAX_IACFPageTable_V2 && versions >= 2)
        return static_cast<AAX_IACFPageTable_V2*> (this);
    return nullptr;
}

HostRef<StandInInstanceHost> StandInInstanceHost::create (InstanceConfig config)
{
    // HostRef adopts the reference the object starts with, so the count stays at 1. The calling
    // thread becomes the main thread that later calls are checked against.
    return HostRef<StandInInstanceHost> (new StandInInstanceHost (std::move (config)));
}

void* StandInInstanceHost::interfaceFor (const acfIID& iid)
{
    // Controller versions are a set, so each is switched alone: { 1, 3 } offers V1 and V3 but not
    // V2. The transport uses a threshold instead: 2 offers both versions, 1 only the first, 0
    // neither.
    const auto has = [this] (int v) { return config.controllerVersions.count (v) != 0; };
    if (iid == IID_AAX_IACFController && has (1))
        return static_cast<AAX_IACFController*> (this);
    if (iid == IID_AAX_IACFController_V2 && has (2))
        return static_cast<AAX_IACFController_V2*> (this);
    if (iid == IID_AAX_IACFController_V3 && has (3))
        return static_cast<AAX_IACFController_V3*> (this);
    if (iid == IID_AAX_IACFController_V4 && has (4))
        return static_cast<AAX_IACFController_V4*> (this);
    if (iid == IID_AAX_IACFController_V5 && has (5))
        return static_cast<AAX_IACFController_V5*> (this);
    if (iid == IID_AAX_IACFAutomationDelegate && config.offerAutomation)
        return static_cast<AAX_IACFAutomationDelegate*> (this);
    if (iid == IID_AAX_IACFTransport && config.transportVersions >= 1)
        return static_cast<AAX_IACFTransport*> (this);
    if (iid == IID_AAX_IACFTransport_V2 && config.transportVersions >= 2)
        return static_cast<AAX_IACFTransport_V2*> (this);
    if (iid == IID_IACFComponentFactory && config.offerComponentFactory)
        return static_cast<IACFComponentFactory*> (this);
    return nullptr;
}

//==============================================================================
AAX_Result StandInInstanceHost::sampleRate (float* out) const
{
    // The queries read config at each call, so a changed setting shows in the next answer.
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = config.sampleRate;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::inputStemFormat (AAX_EStemFormat* out) const
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = config.inputStemFormat;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::outputStemFormat (AAX_EStemFormat* out) const
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = config.outputStemFormat;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::setSignalLatency (std::int32_t samples)
{
    // A refused call leaves latencies untouched and is recorded as "latency " with an empty id.
    if (! onMainThread ("latency", ""))
        return AAX_ERROR_INVALID_ARGUMENT;
    latencies.push_back (samples);
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::postPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size)
{
    // Null data is accepted with size 0 and gives a packet with no bytes.
    if (data == nullptr && size != 0)
        return AAX_ERROR_NULL_ARGUMENT;
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // The bytes are copied, so the plug-in may reuse its buffer once the call returns.
    packets.push_back ({ field, std::vector<std::uint8_t> (bytes, bytes + size) });
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::operation22 (std::int32_t* out)
{
    if (out != nullptr)
        *out = 1;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::isAudioSuite (AAX_CBoolean* out) const
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = config.audioSuite ? 1 : 0;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::fillPageTable (const char* which, AAX_CTypeID, std::uint32_t type, std::int32_t size,
                                               IACFUnknown* table)
{
    // The configured failure comes first, so even a valid table is refused and keeps its earlier
    // label.
    if (config.pageTableQueriesFail || table == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // Only a StandInPageTable can carry the label; another table object still gets success but no
    // record. A later fill replaces the label, for example "operation 4 type 7 size 16".
    if (auto* recorded = dynamic_cast<StandInPageTable*> (table))
        recorded->filledFor = std::string (which) + " type " + std::to_string (type) + " size " + std::to_string (size);
    return AAX_SUCCESS;
}

// The four fill queries differ only in the label they pass on, which lets a test tell which one
// the plug-in used.
AAX_Result StandInInstanceHost::operation3 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table)
{
    return fillPageTable ("operation 3", id, type, size, table);
}
AAX_Result StandInInstanceHost::operation4 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table)
{
    return fillPageTable ("operation 4", id, type, size, table);
}
AAX_Result StandInInstanceHost::operation5 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table)
{
    return fillPageTable ("operation 5", id, type, size, table);
}
AAX_Result StandInInstanceHost::operation6 (AAX_CTypeID id, std::uint32_t type, std::int32_t size, IACFUnknown* table)
{
    return fillPageTable ("operation 6", id, type, size, table);
}

ACFRESULT StandInInstanceHost::CreateComponent (IACFUnknown*, const acfCLSID& classId, const acfIID& iid, void** out)
{
    if (out == nullptr)
        return ACF_E_NOINTERFACE;
    *out = nullptr;
    // The out pointer is already null here, so a refusal never leaves a stale value with the
    // caller.
    if (classId != AAXCompatibleClassID_PageTable || config.pageTableVersions < 1)
        return ACF_E_NOINTERFACE;
    auto* table = new StandInPageTable (config.pageTableVersions);
    // A new table holds one reference. If the query succeeds the count goes to 2 and the Release
    // below leaves 1, owned by the caller; if it fails, that Release deletes the table.
    const auto result = table->QueryInterface (iid, out);
    table->Release();
    return result;
}

//==============================================================================
bool StandInInstanceHost::onMainThread (const char* kind, AAX_CParamID id)
{
    if (std::this_thread::get_id() == mainThread)
        return true;
    // Several threads may be refused at once while a test reads the list, so both sides take this
    // lock.
    const std::lock_guard<std::mutex> lock (offThreadLock);
    // The id must not be null, since it is appended as text: recordAutomation checks it first and
    // the latency call passes an empty string.
    offThread.push_back (std::string (kind) + " " + id);
    return false;
}

std::vector<std::string> StandInInstanceHost::offThreadCalls() const
{
    // The copy is made under the lock, so the caller can walk it while other threads add entries.
    const std::lock_guard<std::mutex> lock (offThreadLock);
    return offThread;
}

AAX_Result StandInInstanceHost::recordAutomation (const char* kind, AAX_CParamID id, double value)
{
    if (id == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // The plug-in calls in across its boundary, often from destructors: nothing may be thrown back.
    // Short of memory the call is still answered; only the record of it is lost.
    try
    {
        if (! onMainThread (kind, id))
            return AAX_ERROR_INVALID_ARGUMENT;
        // Switching the record off drops only the event; the thread check, the answer, the sets
        // and the echoes work as before.
        if (config.recordAutomation)
            automation.push_back ({ kind, id, value });
    }
    catch (const std::bad_alloc&)
    {
    }
    // A configured error is returned after the event is recorded, so a test sees the attempt
    // although the caller changes no further state.
    return config.automationAnswer;
}

AAX_Result StandInInstanceHost::registerParameter (AAX_CParamID id)
{
    const auto result = recordAutomation ("register", id);
    if (result != AAX_SUCCESS)
        return result;
    try
    {
        // This is a set, not a count: registering an id twice leaves two events but one entry, and
        // a single unregister removes it.
        registeredParameters.insert (id);
    }
    catch (const std::bad_alloc&)
    {
        // A missing entry would make the set wrong, so here the plug-in is told of the failure.
        return AAX_ERROR_UNKNOWN_EXCEPTION;
    }
    return result;
}

AAX_Result StandInInstanceHost::unregisterParameter (AAX_CParamID id)
{
    const auto result = recordAutomation ("unregister", id);
    // Erasing an id that was never registered does nothing and still answers success.
    if (result == AAX_SUCCESS)
        registeredParameters.erase (id);
    return result;
}

AAX_Result StandInInstanceHost::postSetValue (AAX_CParamID id, double value)
{
    const auto result = recordAutomation ("set", id, value);
    // The host answers an automation write by setting the value on the instance.
    if (result == AAX_SUCCESS && echo)
    {
        // Without deferral the echo runs inside the plug-in's own call, which it re-enters before
        // postSetValue returns. A deferred echo keeps its own copy of the id.
        if (deferEchoes)
            pendingEchoes.emplace_back (id, value);
        else
            echo (id, value);
    }
    return result;
}

void StandInInstanceHost::deliverEchoes()
{
    // The queue is taken over before any echo runs, because an echo may make the plug-in post
    // again and grow pendingEchoes during the loop. Such a value waits for the next delivery.
    auto due = std::move (pendingEchoes);
    pendingEchoes.clear();
    // Values go out in posting order, repeats included. If echo has been emptied since they were
    // queued, they are dropped.
    for (const auto& [id, value] : due)
        if (echo)
            echo (id, value);
}

// Unlike postSetValue, this is recorded without an echo.
AAX_Result StandInInstanceHost::postCurrentValue (AAX_CParamID id, double value) { return recordAutomation ("current", id, value); }

AAX_Result StandInInstanceHost::postTouch (AAX_CParamID id)
{
    const auto result = recordAutomation ("touch", id);
    // Touches do not nest: after two touches, one release leaves the parameter untouched.
    if (result == AAX_SUCCESS)
        touchedParameters.insert (id);
    return result;
}

AAX_Result StandInInstanceHost::postRelease (AAX_CParamID id)
{
    const auto result = recordAutomation ("release", id);
    if (result == AAX_SUCCESS)
        touchedParameters.erase (id);
    return result;
}

AAX_Result StandInInstanceHost::touchState (AAX_CParamID id, AAX_CBoolean* out)
{
    if (id == nullptr || out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = touchedParameters.count (id) != 0 ? 1 : 0;
    return AAX_SUCCESS;
}

//==============================================================================
AAX_Result StandInInstanceHost::tempo (double* out) const
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = config.tempo;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::meter (std::int32_t* numerator, std::int32_t* denominator) const
{
    // Both pointers are checked before either is written, so a refused call changes nothing.
    if (numerator == nullptr || denominator == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *numerator = config.meterNumerator;
    *denominator = config.meterDenominator;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::isPlaying (bool* out) const
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = config.playing;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::tickPosition (std::int64_t* out) const
{
    return tickPositionAt (out, config.samplePosition);
}

AAX_Result StandInInstanceHost::loopPosition (bool* looping, std::int64_t* start, std::int64_t* end) const
{
    // The transport never loops: it reports false with an empty range from 0 to 0.
    if (looping == nullptr || start == nullptr || end == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *looping = false;
    *start = *end = 0;
    return AAX_SUCCESS;
}

AAX_Result StandInInstanceHost::samplePosition (std::int64_t* out) const
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *out = config.samplePosition;
    return AAX_SUCCESS;
}

// Converts samples to seconds, then to quarter notes, then to ticks, dropping any fraction of a
// tick. At 48000 Hz and tempo 120, sample 24000 is 0.5 seconds, one quarter, 960000 ticks; sample
// 1 is 40 ticks. The configured rate must not be zero.
AAX_Result StandInInstanceHost::tickPositionAt (std::int64_t* out, std::int64_t sample) const
{
    if (out == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // 960000 ticks per quarter note at the configured tempo and rate.
    const double quarters = double (sample) / double (config.sampleRate) * config.tempo / 60.0;
    *out = std::int64_t (quarters * 960000.0);
    return AAX_SUCCESS;
}

// There is one configured position, so the stopped position equals the current one even while
// playing.
AAX_Result StandInInstanceHost::stoppedSamplePosition (std::int64_t* out) const { return samplePosition (out); }

AAX_Result StandInInstanceHost::timeCodeInfo (std::int32_t* rate, std::int32_t* offset) const
{
    if (rate == nullptr || offset == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    *rate = config.timeCodeRate;
    *offset = config.timeCodeOffset;
    return AAX_SUCCESS;
}
} // namespace aaxhost
