// REAPER API resolution by name and the few calls the processor makes into it.
#include "framework/processor/ReaperExtensions.h"

#include "framework/processor/GuardedXml.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace juce
{
namespace
{
// REAPER's private opcodes on the VST2 host callback: a function by name, and the parent object.
constexpr int32 kReaperOpcode = (int32) 0xdeadbeefu;
constexpr int32 kReaperGetFunction = (int32) 0xdeadf00du;
constexpr int32 kReaperGetParent = (int32) 0xdeadf00eu;

constexpr int kParentTrack = 1;
constexpr int kParentTake = 2;

// REAPER's texts may be long; the SDK asks for a big buffer when a name is copied out.
constexpr size_t kTrackNameBufferSize = 4096;

// A text from the host, or none when it is not valid UTF-8 (JUCE's conversion would run past it).
String hostText (const char* bytes, size_t length)
{
    String text;
    return vantrel::stringFromUtf8 (bytes, length, text) ? text : String();
}

// Both lookups travel through the one host callback; the index argument tells them apart. The
// callback is held by value, so the resolver keeps its own copy for as long as it lives.
class VstResolver final : public ReaperExtensions::HostResolver
{
public:
    explicit VstResolver (ReaperExtensions::VstHostCallback cb) : callback (std::move (cb)) {}

    void* getFunction (const char* name) override
    {
        if (name == nullptr || ! callback)
            return nullptr;
        // The name goes in the pointer slot, which is not const, hence the const_cast. The integer
        // that comes back is the function's address itself, and 0 becomes null.
        return (void*) callback (kReaperOpcode, kReaperGetFunction, 0, const_cast<char*> (name), 0.0f);
    }

    void* getParent (int kind) override
    {
        if (! callback)
            return nullptr;
        // Here the kind goes in the value slot and the pointer slot stays null, the reverse of
        // getFunction.
        return (void*) callback (kReaperOpcode, kReaperGetParent, (pointer_sized_int) kind, nullptr, 0.0f);
    }

private:
    ReaperExtensions::VstHostCallback callback;
};

// Owns one reference without calling addRef, so the destructor's single release balances the one
// handed in. Whoever passes the interface in must not release that reference as well. A null
// application is accepted, and both lookups then answer null.
class Vst3Resolver final : public ReaperExtensions::HostResolver
{
public:
    explicit Vst3Resolver (ReaperExtensions::HostApplication* app) : application (app) {}
    ~Vst3Resolver() override
    {
        if (application != nullptr)
            application->release();
    }

    void* getFunction (const char* name) override
    {
        return name != nullptr && application != nullptr ? application->getReaperApi (name) : nullptr;
    }

    void* getParent (int kind) override
    {
        return application != nullptr ? application->getReaperParent ((uint32) kind) : nullptr;
    }

private:
    ReaperExtensions::HostApplication* application;
};

// The pointer type is deduced from the Api member, so the cast follows whatever signature is
// declared there. Nothing checks it against the host's function: a wrong declaration compiles and
// goes wrong only at the call.
template <typename FunctionPointer>
void resolveInto (FunctionPointer& target, const std::function<void* (const char*)>& resolve, const char* name)
{
    target = reinterpret_cast<FunctionPointer> (resolve (name));
}
} // namespace

// The casts are needed because values such as 0xEE do not fit a signed byte, and brace
// initialisation rejects the narrowing.
const int8 ReaperExtensions::hostApplicationInterfaceId[16] = {
    (int8) 0x79, (int8) 0x65, (int8) 0x5E, (int8) 0x36, (int8) 0x77, (int8) 0xEE, (int8) 0x42, (int8) 0x67,
    (int8) 0xA5, (int8) 0x73, (int8) 0xFE, (int8) 0xF7, (int8) 0x49, (int8) 0x12, (int8) 0xC2, (int8) 0x7C
};

std::unique_ptr<ReaperExtensions::HostResolver> ReaperExtensions::makeVstResolver (VstHostCallback callback)
{
    return std::make_unique<VstResolver> (std::move (callback));
}

std::unique_ptr<ReaperExtensions::HostResolver> ReaperExtensions::makeVst3Resolver (HostApplication* application)
{
    return std::make_unique<Vst3Resolver> (application);
}

void ReaperExtensions::Api::resolveAll (const std::function<void* (const char*)>& resolve)
{
    if (! resolve)
        throw std::bad_function_call();

    // The host looks up the quoted text, not the member's name. A misspelt string still compiles
    // and just leaves the pointer null, which is why callers test a pointer before using it.
    resolveInto (GetCursorPosition, resolve, "GetCursorPosition");
    resolveInto (Audio_IsRunning, resolve, "Audio_IsRunning");
    resolveInto (OnPlayButton, resolve, "OnPlayButton");
    resolveInto (OnStopButton, resolve, "OnStopButton");
    resolveInto (CSurf_OnRecord, resolve, "CSurf_OnRecord");
    resolveInto (CSurf_OnStop, resolve, "CSurf_OnStop");
    resolveInto (CSurf_GoStart, resolve, "CSurf_GoStart");
    resolveInto (SetEditCurPos, resolve, "SetEditCurPos");
    resolveInto (GetTakeName, resolve, "GetTakeName");
    resolveInto (GetSetMediaTrackInfo_String, resolve, "GetSetMediaTrackInfo_String");
}

// Threads that arrive together queue on the mutex; the first resolves and the others find the flag
// set. The flag is set even when the host knew none of the names, so a table is not tried again
// with another host.
void ReaperExtensions::ApiTable::resolveOnce (HostResolver& host)
{
    const std::lock_guard<std::mutex> lock (resolveMutex);
    if (resolved.load (std::memory_order_relaxed))
        return;
    functions.resolveAll ([&host] (const char* name) { return host.getFunction (name); });
    // Set last, with release order, so a thread that sees true through isResolved also sees the
    // finished pointers. If resolving throws, the flag stays false and a later call starts over.
    resolved.store (true, std::memory_order_release);
}

ReaperExtensions::ApiTable& ReaperExtensions::ApiTable::process()
{
    static ApiTable table;
    return table;
}

// Only the table's address is kept, so the table must outlive this object. The process-wide one
// does, being a function-level static.
ReaperExtensions::ReaperExtensions (std::unique_ptr<HostResolver> host, const ApiTable& apiTable)
    : hostResolver (std::move (host)), table (&apiTable)
{
}

std::unique_ptr<ReaperExtensions> ReaperExtensions::Native::performInit (std::unique_ptr<HostResolver> host,
                                                                         ApiTable& table)
{
    if (host == nullptr)
        return nullptr;

    // With a table already resolved, this host is asked for no functions; its resolver is still
    // kept for getParent, which differs from one plug-in instance to the next.
    table.resolveOnce (*host);
    if (table.api().GetCursorPosition == nullptr)
        return nullptr; // the host resolver (and a VST3 reference it holds) goes with it

    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<ReaperExtensions> (new ReaperExtensions (std::move (host), table));
}

bool ReaperExtensions::isAudioRunning (const ReaperExtensions* extension, bool audioPrepared) noexcept
{
    if (extension != nullptr && extension->api().Audio_IsRunning != nullptr)
        return extension->api().Audio_IsRunning() != 0;
    return audioPrepared;
}

void ReaperExtensions::transportPlay (bool start) const
{
    const auto& f = api();
    // Both functions must be present before either is called, so playback is not started where it
    // could not be stopped.
    if (f.OnPlayButton == nullptr || f.OnStopButton == nullptr)
        return;
    start ? f.OnPlayButton() : f.OnStopButton();
}

void ReaperExtensions::transportRecord (bool start) const
{
    const auto& f = api();
    if (f.CSurf_OnRecord == nullptr || f.CSurf_OnStop == nullptr)
        return;
    start ? f.CSurf_OnRecord() : f.CSurf_OnStop();
}

void ReaperExtensions::transportRewind() const
{
    if (api().CSurf_GoStart != nullptr)
        api().CSurf_GoStart();
}

void ReaperExtensions::setTransportPosition (double seconds) const
{
    if (api().SetEditCurPos != nullptr && std::isfinite (seconds))
        api().SetEditCurPos (seconds, true, true);
}

String ReaperExtensions::getTakeOrTrackName() const
{
    const auto& f = api();

    // A null or empty take name falls through to the track below.
    if (f.GetTakeName != nullptr)
        if (auto* take = hostResolver->getParent (kParentTake))
            if (const char* name = f.GetTakeName (take); name != nullptr && *name != 0)
                return hostText (name, std::strlen (name));

    if (f.GetSetMediaTrackInfo_String != nullptr)
    {
        if (auto* track = hostResolver->getParent (kParentTrack))
        {
            // Zeroed first, so a host that reports success without writing anything yields an
            // empty name.
            char buffer[kTrackNameBufferSize] = {};
            if (f.GetSetMediaTrackInfo_String (track, "P_NAME", buffer, false))
            {
                buffer[kTrackNameBufferSize - 1] = 0; // never trust the host to terminate it
                return hostText (buffer, std::strlen (buffer));
            }
        }
    }
    return {};
}

pointer_sized_int ReaperExtensions::answerTextToPositionRequest (void* buffer, size_t bufferSize,
                                                                 const std::function<bool (const String&, double&)>& parse)
{
    if (buffer == nullptr || bufferSize == 0)
        return 0;

    auto* text = static_cast<char*> (buffer);
    // The search ends at bufferSize, so text without a terminator is not read past the buffer.
    const auto length = strnlen (text, bufferSize);
    const auto input = hostText (text, length);

    double position = 0.0;
    // The same buffer is input and output; input already holds its own copy of the text. A
    // position of 0.5 is written as "0.500000"; with a bufferSize of 4 it is cut to "0.5" plus the
    // terminator.
    if (input.isNotEmpty() && parse && parse (input, position))
        std::snprintf (text, bufferSize, "%f", position);
    else
        text[0] = 0;
    // Returned after a failed parse too: the caller recognises failure by the emptied text, not by
    // this value.
    return kVendorRequestSupported;
}
} // namespace juce
