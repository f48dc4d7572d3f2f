// REAPER's extension API, reached when the host is REAPER: the host resolves each API function by
// name, once per process, and the processor calls a handful of them (whether audio runs, transport,
// the take or track name). The host side sits behind `ReaperExtensions::HostResolver`, so tests can
// stand in for REAPER with recording fakes.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace juce
{
class ReaperExtensions
{
public:
    //==============================================================================
    // What one processor asks of its host: an API function by name, and the REAPER object that holds
    // the plug-in (kind 1 = its track, 2 = its take). Either may answer null.
    class HostResolver
    {
    public:
        virtual ~HostResolver() = default;
        virtual void* getFunction (const char* name) = 0;
        virtual void* getParent (int kind) = 0;
    };

    // The VST2 host callback as JUCE hands it over (the effect handle is already bound).
    using VstHostCallback = std::function<pointer_sized_int (int32 opcode, int32 index, pointer_sized_int value,
                                                             void* ptr, float opt)>;

    // REAPER's VST3 host-application interface, laid out like the COM-style original so that the
    // object returned by the host's interface query can be used through it.
    struct HostApplication
    {
        virtual int32 queryInterface (const int8* interfaceId, void** object) = 0;
        virtual uint32 addRef() = 0;
        virtual uint32 release() = 0;
        virtual void* getReaperApi (const char* name) = 0;
        virtual void* getReaperParent (uint32 kind) = 0;

    protected:
        ~HostApplication() = default; // reference counted: released, never deleted through this
    };

    // 79655E36-77EE4267-A573FEF7-4912C27C, bytes as VST3 lays out an id outside Windows.
    static const int8 hostApplicationInterfaceId[16];

    // The host resolvers for the two plug-in formats.
    static std::unique_ptr<HostResolver> makeVstResolver (VstHostCallback callback);
    // Takes over one reference to application (the one its interface query handed out).
    static std::unique_ptr<HostResolver> makeVst3Resolver (HostApplication* application);

    //==============================================================================
    // The REAPER functions this framework calls, with the SDK's signatures (object types untyped).
    struct Api
    {
        double (*GetCursorPosition)() = nullptr;
        int (*Audio_IsRunning)() = nullptr;
        void (*OnPlayButton)() = nullptr;
        void (*OnStopButton)() = nullptr;
        void (*CSurf_OnRecord)() = nullptr;
        void (*CSurf_OnStop)() = nullptr;
        void (*CSurf_GoStart)() = nullptr;
        void (*SetEditCurPos) (double time, bool moveView, bool seekPlay) = nullptr;
        const char* (*GetTakeName) (void* take) = nullptr;
        bool (*GetSetMediaTrackInfo_String) (void* track, const char* parameterName, char* buffer,
                                             bool setNewValue) = nullptr;

        // Sets every pointer from resolve(name). An empty resolve throws std::bad_function_call
        // before the first name.
        void resolveAll (const std::function<void* (const char* name)>& resolve);
    };

    // One process's resolved table. The pointers are written once, before `isResolved` turns true,
    // and read from any thread afterwards.
    class ApiTable
    {
    public:
        const Api& api() const noexcept { return functions; }
        bool isResolved() const noexcept { return resolved.load (std::memory_order_acquire); }

        // Resolves through host unless this table was resolved before.
        void resolveOnce (HostResolver& host);

        // The table of this process.
        static ApiTable& process();

    private:
        Api functions;
        std::atomic<bool> resolved { false };
        std::mutex resolveMutex;
    };

    //==============================================================================
    struct Native
    {
        // Resolves the table (first time only) and keeps the record when "GetCursorPosition" is
        // known; otherwise the record is discarded (its host resolver released) and null returned.
        static std::unique_ptr<ReaperExtensions> performInit (std::unique_ptr<HostResolver> host,
                                                              ApiTable& table = ApiTable::process());
    };

    //==============================================================================
    // Whether audio runs: REAPER's answer when Audio_IsRunning resolved, otherwise the caller's
    // own prepared flag. Without an extension the prepared flag decides as well.
    static bool isAudioRunning (const ReaperExtensions* extension, bool audioPrepared) noexcept;

    // Transport; each does nothing unless the functions it needs resolved.
    void transportPlay (bool start) const;
    void transportRecord (bool start) const;
    void transportRewind() const;
    void setTransportPosition (double seconds) const;

    // The name of the take holding the plug-in, else of its track; empty when neither is known.
    String getTakeOrTrackName() const;

    // Vendor request "text to normalised position": buffer holds a zero-terminated text of at most
    // bufferSize bytes; it receives the parsed position printed with "%f", or becomes empty when
    // parse fails. Answers kVendorRequestSupported, or 0 without writing for a null buffer.
    static constexpr pointer_sized_int kVendorRequestSupported = 0xBEEF;
    static pointer_sized_int answerTextToPositionRequest (void* buffer, size_t bufferSize,
                                                          const std::function<bool (const String&, double&)>& parse);

    const Api& api() const noexcept { return table->api(); }
    HostResolver& host() const noexcept { return *hostResolver; }

private:
    ReaperExtensions (std::unique_ptr<HostResolver>, const ApiTable&);

    std::unique_ptr<HostResolver> hostResolver;
    const ApiTable* table;
};
} // namespace juce
