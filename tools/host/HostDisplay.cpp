// Xlib's declarations come only with this switch; they stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "tools/host/HostDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace vantrel::host
{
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
} // namespace vantrel::host
