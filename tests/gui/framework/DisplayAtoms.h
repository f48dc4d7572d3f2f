// A bare virtual display (Xvfb without a window manager) has not yet interned the window-manager
// atoms that JUCE looks up "if they exist"; JUCE then hands X an atom of 0 and Xlib ends the
// program. Interning them once, before JUCE opens the display, gives every window test the atoms a
// desktop session would have.
#pragma once

#include <X11/Xlib.h>
#undef Bool
#undef None
#undef Status
#undef Success
#undef KeyPress
#undef KeyRelease
#undef Always

#include <cstdlib>

namespace vantrel::test
{
inline bool internWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const char* const names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                  "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_STATE_ABOVE",
                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_ACTIVE_WINDOW" };
    for (const auto* n : names)
        XInternAtom (display, n, 0);
    XSync (display, 0);
    // Kept open: a virtual server that loses its last client resets and forgets its atoms. Held by
    // a static so that the leak checker sees it as still in use.
    static Display* const kept = display;
    return kept != nullptr;
}

inline const bool windowManagerAtomsInterned = internWindowManagerAtoms();
} // namespace vantrel::test
