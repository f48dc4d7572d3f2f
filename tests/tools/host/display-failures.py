#!/usr/bin/env python3
"""tirnel-host on a display that fails it: none answers, it freezes, it closes.

- DISPLAY names a display no X server answers: the host refuses at once, exit 1 with "cannot open
  the display", before the script's first step (a screenshot) is taken.
- The display freezes (the X server stopped with SIGSTOP) while a script runs, so the host's main
  thread waits in a request to it: SIGTERM and SIGINT still end the host, by itself, with 128 + the
  signal and a message. (Before, the host was still there 10 s after the signal in 5 of 5 runs.)
- The display closes (the X server ends): exit 1 with the host's own message, said once.

Each case starts an X server of its own (Xvfb), which only it stops or ends.

Usage: display-failures.py <tirnel-host>
"""
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FOCUS_WAIT_S = 60  # for the host's window to take the focus (a loaded machine starts slowly)
END_WAIT_S = 10  # for the host to end after what ends it; a host still there then has failed
# The host ends itself 1 s after a stop signal at the latest; what is measured here is wider by
# whatever a loaded machine adds in scheduling this process and in ending it.
SIGNAL_TO_END_S = 4.0
PointerRoot = 1

failures = []


def fail(case, message):
    failures.append(case + ": " + message)
    print("display-failures: " + case + ": " + message, file=sys.stderr)


def free_display_numbers():
    """Display numbers no X server holds here, from a range nothing else in the suite uses (JUCE
    tries :0 where DISPLAY is unset, and with-display.sh starts from 100)."""
    for n in range(6000, 7000):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            yield n


class ReservedDisplay:
    """A display number no X server answers, held with the X servers' own lock file (our pid in it):
    a number merely seen free could be taken meanwhile by an X server of another run, the next free
    one it finds, which would then answer the host."""

    def __init__(self):
        for number in free_display_numbers():
            # Written whole and then linked in place, as the servers do: one reading a lock file
            # written in place could find it short and remove it.
            fd, written = tempfile.mkstemp(prefix=".tirnel-display-", dir="/tmp")
            try:
                os.write(fd, b"%10d\n" % os.getpid())
                os.close(fd)
                self.lock = "/tmp/.X%d-lock" % number
                try:
                    os.link(written, self.lock)
                except FileExistsError:
                    continue
            finally:
                os.unlink(written)
            self.name = ":%d" % number
            return
        raise RuntimeError("no display number could be reserved")

    def release(self):
        os.unlink(self.lock)


class XServer:
    """An Xvfb of this test's own."""

    def __init__(self):
        for number in free_display_numbers():
            read, write = os.pipe()
            self.process = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write), "-screen", "0",
                                             "1280x1024x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            # It writes its number and a line's end once it takes connections (in two writes: the
            # pipe stays open while it runs, or the second would end it); it ends at once when
            # another server took the number.
            self.ready_pipe = read
            give_up = time.monotonic() + 60
            ready = b""
            while not ready.endswith(b"\n") and self.process.poll() is None and time.monotonic() < give_up:
                if select.select([read], [], [], 0.1)[0]:
                    ready += os.read(read, 16)
            if ready.endswith(b"\n"):
                self.name = ":%d" % number
                return
            self.end()
        raise RuntimeError("no Xvfb could be started")

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.ready_pipe)


def focus_is_taken(display_name):
    """Whether some window holds the display's keyboard focus (none but the host's is there)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        return False
    window, revert = ctypes.c_ulong(0), ctypes.c_int(0)
    x.XGetInputFocus(display, ctypes.byref(window), ctypes.byref(revert))
    taken = window.value not in (0, PointerRoot, x.XDefaultRootWindow(display))
    x.XCloseDisplay(display)
    return taken


class Host:
    """tirnel-host running a script in a folder of its own, its output kept."""

    def __init__(self, host, work, display_name, script):
        self.work = work
        with open(os.path.join(work, "script.txt"), "w") as f:
            f.write(script)
        env = dict(os.environ, HOME=work, DISPLAY=display_name)
        self.log = open(os.path.join(work, "out.txt"), "w+")
        self.process = subprocess.Popen([host, "--no-audio-device", "--script", "script.txt", "--quit-after-script"],
                                        env=env, cwd=work, stdout=self.log, stderr=subprocess.STDOUT)

    def wait_for_end(self, seconds):
        """The exit code, or None when the host is still there after seconds (it is then killed)."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def wait_for_window(case, host, display_name):
    give_up = time.monotonic() + FOCUS_WAIT_S
    while not focus_is_taken(display_name):
        if host.process.poll() is not None:
            fail(case, "the host ended (%d) before its window showed:\n%s" % (host.process.returncode, host.output()))
            return False
        if time.monotonic() > give_up:
            fail(case, "the host's window never took the focus")
            return False
        time.sleep(0.05)
    return True


def no_display(host, work):
    case = "no display answers"
    reserved = ReservedDisplay()
    name = reserved.name
    running = Host(host, work, name, "screenshot first.png\nwait 100\n")
    try:
        code = running.wait_for_end(END_WAIT_S * 6)
        out = running.output()
        print(out, end="")
        if code != 1:
            fail(case, "exit %s, not 1" % code)
        if 'tirnel-host: error: cannot open the display "%s"' % name not in out:
            fail(case, "no message saying the display cannot be opened")
        if os.path.exists(os.path.join(work, "first.png")):
            fail(case, "the script's first step ran")
    finally:
        running.kill()
        reserved.release()


def frozen_display(host, work, stop):
    case = "frozen display, signal %d" % stop
    server = XServer()
    running = Host(host, work, server.name, "wait 600000\n")
    try:
        if not wait_for_window(case, running, server.name):
            return
        server.process.send_signal(signal.SIGSTOP)
        time.sleep(0.5)  # the host's focus poll, every 10 ms, now waits for an answer
        sent = time.monotonic()
        running.process.send_signal(stop)
        code = running.wait_for_end(END_WAIT_S)
        took = time.monotonic() - sent
        out = running.output()
        print(out, end="")
        if code is None:
            fail(case, "the host was still there %d s after the signal" % END_WAIT_S)
            return
        print("display-failures: %s: the host ended %.2f s after the signal" % (case, took))
        if code != 128 + stop:
            fail(case, "exit %d, not %d" % (code, 128 + stop))
        if took > SIGNAL_TO_END_S:
            fail(case, "the host ended %.2f s after the signal" % took)
        if "tirnel-host: stopped by signal %d" % stop not in out:
            fail(case, "no message naming the signal")
        if "the run was held " not in out:
            fail(case, "no message saying what held the run")
    finally:
        running.kill()
        server.end()


def display_closes(host, work):
    case = "the display closes"
    server = XServer()
    running = Host(host, work, server.name, "wait 600000\n")
    try:
        if not wait_for_window(case, running, server.name):
            return
        server.end()
        code = running.wait_for_end(END_WAIT_S)
        out = running.output()
        print(out, end="")
        if code != 1:
            fail(case, "exit %s, not 1" % code)
        said = 'tirnel-host: error: the display "%s" closed' % server.name
        if out.count(said) != 1:
            fail(case, "the host's own message is there %d times, not once" % out.count(said))
        if "X connection" in out:
            fail(case, "Xlib's message instead of the host's")
    finally:
        running.kill()


def main():
    if len(sys.argv) != 2:
        print("usage: display-failures.py <tirnel-host>", file=sys.stderr)
        sys.exit(2)
    host = os.path.abspath(sys.argv[1])
    cases = [no_display, lambda h, w: frozen_display(h, w, signal.SIGTERM),
             lambda h, w: frozen_display(h, w, signal.SIGINT), display_closes]
    for run in cases:
        work = tempfile.mkdtemp(prefix="display-failures-")
        try:
            run(host, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("display-failures: every case passed")


if __name__ == "__main__":
    main()
