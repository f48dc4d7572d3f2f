#!/usr/bin/env python3
"""How long a real wheel notch takes to show in tirnel-host's window, with the pointer held still.

Starts a private Xvfb and tirnel-host on it (no script: as a user runs it), moves the pointer once
over the high-pass FREQ field and then, with the pointer still, turns the wheel one notch at a time
through the XTEST extension, as a mouse does (button 4 up, 5 down, alternately). After each notch it
watches the field's pixels in the window and takes the time until they change. A notch counts as
late when it takes longer than one paint tick of the editor (40 ms at its default 25 frames a
second); it never showing within the time-out counts as lost.

Usage: host-wheel-latency.py <tirnel-host> [--notches N] [--stopped] [--display :N]
Prints one line per run: notches, late, lost, median and largest delay (ms).
"""
import argparse
import ctypes
import ctypes.util
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PAINT_TICK_S = 0.040
TIME_OUT_S = 6.0
BAR_HEIGHT = 30            # the host's transport strip above the editor
FIELD = (22, 514, 50, 18)  # the high-pass FREQ field in the editor at scale 1 (x, y, w, h)
ZPixmap = 2
AllPlanes = 0xFFFFFFFF


def fail(message):
    print("host-wheel-latency: " + message, file=sys.stderr)
    sys.exit(1)


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int)]


class Display:
    """The measuring program's own connection: another client, as a mouse's events come from the server."""

    def __init__(self, name):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        t = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x, self.t = x, t
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            fail("cannot open the display " + name)

    def largest_window(self):
        """The host's window: the largest mapped child of the root (there is no window manager)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.display, self.x.XDefaultRootWindow(self.display), ctypes.byref(root),
                          ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
        best, best_area = None, 0
        for i in range(count.value):
            a = XWindowAttributes()
            if self.x.XGetWindowAttributes(self.display, children[i], ctypes.byref(a)) and a.map_state == 2:
                if a.width * a.height > best_area:
                    best, best_area = (children[i], a.x, a.y, a.width, a.height), a.width * a.height
        if children:
            self.x.XFree(children)
        return best

    def pixels(self, window, x, y, w, h):
        image = self.x.XGetImage(self.display, window, x, y, w, h, AllPlanes, ZPixmap)
        if not image:
            return None
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * h)
        self.x.XDestroyImage(image)
        return data

    def move(self, x, y):
        self.t.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x.XSync(self.display, 0)

    def notch(self, button):
        self.t.XTestFakeButtonEvent(self.display, button, 1, 0)
        self.t.XTestFakeButtonEvent(self.display, button, 0, 0)
        self.x.XSync(self.display, 0)


def start_server(name):
    """Xvfb on the display named or, with none named, on the first free one, which it picks and holds
    itself before it writes the number back: a number merely seen free could meanwhile go to another
    X server (a test's, say), which this run would then drive. Returns the server and its display."""
    read, write = os.pipe()
    where = [name] if name else ["-displayfd", str(write)]
    server = subprocess.Popen(["Xvfb", *where, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    deadline = time.monotonic() + 20
    if name:
        while not os.path.exists("/tmp/.X11-unix/X" + name[1:]):
            if time.monotonic() > deadline or server.poll() is not None:
                fail("Xvfb did not start")
            time.sleep(0.05)
    else:
        number = b""
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or server.poll() is not None:
                fail("Xvfb did not start")
            if select.select([read], [], [], 0.1)[0]:
                number += os.read(read, 16)
        name = ":" + number.decode().strip()
    os.close(read)
    return server, name


def run(host, notches, stopped, name):
    server, name = start_server(name)
    home = tempfile.mkdtemp(prefix="wheel-latency-")
    host_process = None
    try:
        env = dict(os.environ, DISPLAY=name, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        args = [host, "--no-audio-device", "--scale", "100"] + (["--stopped"] if stopped else [])
        host_process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = Display(name)
        deadline = time.monotonic() + 60
        window = None
        while window is None or window[3] < 700:
            if time.monotonic() > deadline or host_process.poll() is not None:
                fail("the host's window did not show")
            time.sleep(0.2)
            window = d.largest_window()
        time.sleep(3.0)  # past the start-up curtain
        wid, wx, wy = window[0], window[1], window[2]
        fx, fy, fw, fh = FIELD
        fy += BAR_HEIGHT
        d.move(wx + fx + fw // 2, wy + fy + fh // 2)
        time.sleep(0.5)
        rng = random.Random(7)
        delays, lost = [], 0
        for i in range(notches):
            before = d.pixels(wid, fx, fy, fw, fh)
            d.notch(4 if i % 2 == 0 else 5)
            start = time.monotonic()
            while True:
                now = time.monotonic()
                if d.pixels(wid, fx, fy, fw, fh) != before:
                    delays.append(now - start)
                    break
                if now - start > TIME_OUT_S:
                    lost += 1
                    break
                time.sleep(0.001)
            time.sleep(rng.uniform(0.15, 0.6))
        late = sum(1 for s in delays if s > PAINT_TICK_S)
        print("%s%s: %d notches, %d later than one paint tick (%d ms), %d not shown within %.0f s; median %.1f ms, "
              "largest %.1f ms" % (os.path.basename(host), " (stopped)" if stopped else " (playing)", notches, late,
                                   PAINT_TICK_S * 1000, lost, TIME_OUT_S, statistics.median(delays) * 1000 if delays else 0,
                                   max(delays) * 1000 if delays else 0))
        sys.stdout.flush()
    finally:
        if host_process is not None and host_process.poll() is None:
            host_process.terminate()
            try:
                host_process.wait(10)
            except subprocess.TimeoutExpired:
                host_process.kill()
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("--notches", type=int, default=60)
    parser.add_argument("--stopped", action="store_true")
    parser.add_argument("--display")
    a = parser.parse_args()
    run(os.path.abspath(a.host), a.notches, a.stopped, a.display)


if __name__ == "__main__":
    main()
