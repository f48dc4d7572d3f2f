// Xlib's declarations come only with this switch; they stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "tools/host/HostDisplay.h"
#include "tools/host/HostOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xproto.h>
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vantrel::host
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The first error about the process's own resources: written once by the handler (on whichever
// thread made the request), read and cleared by takeDisplayError. The handler runs inside Xlib,
// so it makes no request and allocates nothing.
enum : int
{
    kNoError,
    kWritingError,
    kErrorKept
};
std::atomic<int> ownErrorState { kNoError };
char ownError[320];

// The host puts images only to its own windows, and only JUCE's painting does: a BadMatch there
// comes from an image JUCE could not make whole for want of memory (its allocations leave a null
// block). Memory is the cause then, however much is free when the error arrives: the failed
// image's memory has been returned by then.
bool imageRefusedForMemory (const XErrorEvent& event)
{
    return event.error_code == BadMatch && event.request_code == X_PutImage;
}

// Errors whose resource id names a window, pixmap or other resource of some client.
bool namesAResource (unsigned char code)
{
    switch (code)
    {
        case BadWindow:
        case BadPixmap:
        case BadCursor:
        case BadFont:
        case BadDrawable:
        case BadColor:
        case BadGC:
            return true;
        default:
            return false;
    }
}

// A resource's id carries its maker's client bits: those outside the connection's resource mask.
// Xlib's public display record names the connection's base and mask private3 and private4 (its
// own macros read that record as well).
bool madeByThisProcess (::Display* display, XID resource)
{
    const auto* record = reinterpret_cast<_XPrivDisplay> (display);
    return (resource & ~record->private4) == record->private3;
}

int onDisplayError (::Display* display, XErrorEvent* event)
{
    if (display == nullptr || event == nullptr)
        return 0;
    // Another program's window may go at any moment between a question about it and the answer.
    if (namesAResource (event->error_code) && ! madeByThisProcess (display, event->resourceid))
        return 0;
    int expected = kNoError;
    if (! ownErrorState.compare_exchange_strong (expected, kWritingError))
        return 0; // the first one is what went wrong; the rest follow from it
    if (imageRefusedForMemory (*event))
    {
        std::snprintf (ownError, sizeof (ownError), "out of memory: not enough left to show the window");
        ownErrorState.store (kErrorKept, std::memory_order_release);
        return 0;
    }
    auto* x11 = juce::X11Symbols::getInstance();
    char what[128] = "", request[96] = "", number[16] = "", fallback[32] = "";
    x11->xGetErrorText (display, event->error_code, what, (int) sizeof (what));
    std::snprintf (number, sizeof (number), "%d", (int) event->request_code);
    std::snprintf (fallback, sizeof (fallback), "request %d.%d", (int) event->request_code, (int) event->minor_code);
    x11->xGetErrorDatabaseText (display, "XRequest", number, fallback, request, (int) sizeof (request));
    std::snprintf (ownError, sizeof (ownError), "the display refused a request for this host's window: %s, in %s", what, request);
    ownErrorState.store (kErrorKept, std::memory_order_release);
    return 0;
}
} // namespace
#endif

void catchUpWithDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    int fd = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSync (display, False); // every event for the requests so far is now in Xlib's queue
        fd = x11->xConnectionNumber (display);
    }
    // JUCE's own handler for the display reads the queue until it is empty.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
#endif
}

void handleEventsAlreadyRead()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    int fd = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (x11->xEventsQueued (display, QueuedAlready) == 0)
            return;
        fd = x11->xConnectionNumber (display);
    }
    // JUCE's own handler for the display reads the queue until it is empty.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
#endif
}

bool anotherProgramHasTheFocus()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    ::Window focused = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        int revert = 0;
        auto* x11 = juce::X11Symbols::getInstance();
        x11->xGetInputFocus (display, &focused, &revert);
        if (focused == None || focused == PointerRoot || focused == x11->xDefaultRootWindow (display))
            return false;
    }
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer->isFocused())
            return false;
    return true;
#else
    return false;
#endif
}

void handleDisplayErrors()
{
#if JUCE_LINUX || JUCE_BSD
    // Xlib keeps one handler for the process: setting it again changes nothing.
    auto* system = juce::XWindowSystem::getInstance();
    if (system != nullptr && system->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler (onDisplayError);
#endif
}

juce::String takeDisplayError()
{
#if JUCE_LINUX || JUCE_BSD
    if (ownErrorState.load (std::memory_order_acquire) != kErrorKept)
        return {};
    const juce::String message (ownError);
    ownErrorState.store (kNoError, std::memory_order_release);
    return message;
#else
    return {};
#endif
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// Xlib's default ends the process with exit(), whose static destructors close another connection
// to the same broken display and say "X connection ... broken" a second time. This says it once,
// in the host's words, and ends the process without touching the display again.
int onDisplayLost (::Display* display)
{
    static std::atomic<bool> said { false };
    if (said.exchange (true))
        for (;;)
            ::pause(); // another thread is saying it and ending the process
    std::fflush (stdout); // the screenshots named so far
    char message[320];
    const char* name = display != nullptr ? DisplayString (display) : nullptr;
    const int length = std::snprintf (message, sizeof (message),
                                      "tirnel-host: error: the display \"%s\" closed: the connection to its X server was lost\n",
                                      name != nullptr ? name : "");
    if (length > 0)
    {
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, (size_t) juce::jmin (length, (int) sizeof (message) - 1));
    }
    ::_exit (kExitFailure);
}
} // namespace
#endif

juce::Result openDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstance();
    if (system == nullptr || system->getDisplay() == nullptr)
    {
        const char* named = std::getenv ("DISPLAY");
        return juce::Result::fail (named != nullptr && *named != 0
                                       ? "cannot open the display \"" + juce::String (named)
                                             + "\": no X server answers there (DISPLAY names the display the window shows on)"
                                       : juce::String ("cannot open the display: DISPLAY is not set and no X server answers at \":0\""));
    }
    // Xlib keeps one handler of each kind for the process; Xlib's default one would end the process
    // at the first error about another program's window, before any run has begun.
    juce::X11Symbols::getInstance()->xSetIOErrorHandler (onDisplayLost);
    handleDisplayErrors();
#endif
    return juce::Result::ok();
}
} // namespace vantrel::host
