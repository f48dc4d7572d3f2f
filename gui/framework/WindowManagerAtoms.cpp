/*
 * Opens an X connection of its own, creates a fixed list of atoms on the server and keeps the
 * connection until the program exits. With no DISPLAY set, or no server answering, it does nothing
 * and reports nothing.
 */
#include "gui/framework/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace vantrel
{
namespace
{
struct Connection
{
    Display* display = nullptr;
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};
} // namespace

void internWindowManagerAtoms()
{
    static Connection connection;
    // Once connected, later calls end here. After a failed open the pointer is still null, so the
    // next call tries again.
    if (connection.display != nullptr || std::getenv ("DISPLAY") == nullptr)
        return;
    connection.display = XOpenDisplay (nullptr);
    if (connection.display == nullptr)
        return;
    const char* const names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                  "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_STATE_ABOVE",
                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_ACTIVE_WINDOW" };
    // False creates an atom that is missing; True would only look it up.
    for (const auto* n : names)
        XInternAtom (connection.display, n, False);
    XSync (connection.display, False);
}
} // namespace vantrel
