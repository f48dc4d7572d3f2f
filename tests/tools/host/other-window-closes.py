#!/usr/bin/env python3
"""Another program's focused window closes, again and again, while tirnel-host polls the focus.

tirnel-host runs a script on the display; from its start on, another program (a small Xlib client
here, through ctypes) opens a window of its own, gives it the focus and destroys it, again and again
until tirnel-host's window shows, then CLOSINGS times more. tirnel-host asks X about the focused
window while it makes its window (JUCE maps it already when the editor's resizability is set) and on
every tick of its script, so some of its questions name a window that is gone by the time X answers:
X answers with an error about the other program's window, which must not end tirnel-host. Once the
other program has stopped, tirnel-host takes the focus back; it must finish its script and exit
with 0. (Without a handler of its own, Xlib's default one ended it within the first thousand
closings in each of ten runs; with one set only just before the window was shown, it ended it in
runs where the window showed before that.)

Usage (on a display of its own): with-display.sh python3 other-window-closes.py <tirnel-host>
"""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCRIPT = "wait 500\n"
CLOSINGS = 20000  # some 250 of tirnel-host's 10 ms ticks at this machine's pace
FOCUS_WAIT_S = 60  # for tirnel-host's window to show (a loaded machine starts slowly)
HOST_WAIT_S = 120  # for tirnel-host to end after the closings

RevertToParent = 2
IsViewable = 2
MAP_STATE_OFFSET = 92  # of map_state in XWindowAttributes (x86-64 LP64)
CurrentTime = 0
PointerRoot = 1


def fail(message):
    print("other-window-closes: " + message, file=sys.stderr)
    sys.exit(1)


class OtherProgram:
    """A display connection of its own: the other program's windows."""

    def __init__(self):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        x = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for f in (x.XMapWindow, x.XDestroyWindow):
            f.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            fail("cannot open the display")
        self.root = x.XDefaultRootWindow(self.display)
        # Its own requests cannot fail, but Xlib's default handler would end this program if one did.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self.handler)

    def focus(self):
        window = ctypes.c_ulong(0)
        revert = ctypes.c_int(0)
        self.x.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def a_window_shows(self):
        """Whether a top-level window is mapped: this program's own are gone between its closings."""
        x = self.x
        root, parent = ctypes.c_ulong(0), ctypes.c_ulong(0)
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint(0)
        if not x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count)):
            return False
        shown = False
        attributes = ctypes.create_string_buffer(256)  # XWindowAttributes is 136 bytes on x86-64
        for i in range(count.value):
            if x.XGetWindowAttributes(self.display, children[i], attributes):
                if ctypes.c_int.from_buffer(attributes, MAP_STATE_OFFSET).value == IsViewable:
                    shown = True
                    break
        if children:
            x.XFree(children)
        return shown

    def open_focus_and_close(self):
        x = self.x
        w = x.XCreateSimpleWindow(self.display, self.root, 900, 600, 120, 80, 0, 0, 0)
        x.XMapWindow(self.display, w)  # no window manager: mapped at once, so it can take the focus
        x.XSetInputFocus(self.display, w, RevertToParent, CurrentTime)
        x.XSync(self.display, 0)
        x.XDestroyWindow(self.display, w)
        x.XSync(self.display, 0)

    def close(self):
        self.x.XCloseDisplay(self.display)


def main():
    if len(sys.argv) != 2:
        fail("usage: other-window-closes.py <tirnel-host>")
    host = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="other-window-closes-")
    try:
        script = os.path.join(work, "script.txt")
        with open(script, "w") as f:
            f.write(SCRIPT)
        env = dict(os.environ, HOME=work)
        other = OtherProgram()
        with open(os.path.join(work, "out.txt"), "w+") as log:
            running = subprocess.Popen([host, "--no-audio-device", "--script", script, "--quit-after-script"],
                                       env=env, cwd=work, stdout=log, stderr=subprocess.STDOUT)
            try:
                # From the host's start: it asks about the focus while it makes its window, too.
                give_up = time.monotonic() + FOCUS_WAIT_S
                closed = 0
                while not other.a_window_shows() and running.poll() is None:
                    if time.monotonic() > give_up:
                        fail("tirnel-host's window never showed")
                    other.open_focus_and_close()
                    closed += 1
                shown_at = closed
                while closed < shown_at + CLOSINGS and running.poll() is None:
                    other.open_focus_and_close()
                    closed += 1
                try:
                    running.wait(timeout=HOST_WAIT_S)
                except subprocess.TimeoutExpired:
                    pass
            finally:
                if running.poll() is None:
                    running.kill()
                code = running.wait()
            other.close()
            log.seek(0)
            print(log.read(), end="")
        print("other-window-closes: the other program closed %d focused windows while tirnel-host ran (%d before its "
              "window showed)" % (closed, shown_at))
        if code != 0:
            fail("tirnel-host ended with %d" % code)
        if closed == 0:
            fail("the other program closed no window while tirnel-host ran")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
