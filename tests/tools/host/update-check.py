#!/usr/bin/env python3
"""The update check as a user's machine runs it, through tirnel-host on a display of its own.

A first run turns the check on in the settings (it finds the check off, so it asks nothing); the
next run checks at its start and reaches the product's own server address through the proxy named
in https_proxy. The proxy (tests/support/url_servers.py) tunnels the CONNECT to a local HTTPS server
whose certificate for that name comes from an authority made for this run, which tirnel-host trusts
through --test-ca. The banner must show the answer; its screenshot is kept with the artefacts.

Usage: update-check.py <tirnel-host> <with-display.sh> <url_servers.py> <screenshot folder>
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading

ANSWER = "2.1.7"
BANNER = "Version %s now available! Click here to open the product page." % ANSWER
QUERY = "/api/version.php?p=ZEL%20Tirnel%20XE"

TURN_ON = """\
click settingsButton
click Updates
click "Check for updates (once per day)"
screenshot update-check-01-turned-on.png
quit
"""
# The check runs on the editor's 30th tick and the banner shows on a later one: the script waits for
# the check to end and its banner to show, however long a loaded machine takes (no fixed time).
BANNER_SHOWS = """\
wait-update-check
hover "%s"
screenshot update-check-02-banner.png
quit
""" % BANNER


def fail(message):
    print("update-check: " + message, file=sys.stderr)
    sys.exit(1)


def start_servers(script, workdir):
    servers = subprocess.Popen([sys.executable, "-B", script, "--workdir", workdir, "--version", ANSWER],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([servers.stdout], [], [], 60)
    line = servers.stdout.readline() if ready else ""
    if not line.startswith("ready "):
        servers.kill()
        fail("the local servers did not start")
    fields = dict(f.split("=", 1) for f in line.split()[1:])
    events = []
    threading.Thread(target=lambda: events.extend(iter(servers.stdout.readline, "")), daemon=True).start()
    return servers, fields, events


def run_host(host, display, script_text, shots, home, env, authorities):
    script = os.path.join(home, "script.txt")
    with open(script, "w") as f:
        f.write(script_text)
    result = subprocess.run([display, host, "--no-audio-device", "--script", script, "--screenshot-dir", shots,
                             "--quit-after-script", "--test-ca", authorities],
                            env=env, cwd=home, timeout=240, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(result.stdout, end="")
    if result.returncode != 0:
        fail("tirnel-host ended with %d" % result.returncode)


def main():
    if len(sys.argv) != 5:
        fail("usage: update-check.py <tirnel-host> <with-display.sh> <url_servers.py> <screenshot folder>")
    host, display, server_script, shots = sys.argv[1:]
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    work = tempfile.mkdtemp(prefix="update-check-")
    servers = None
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        servers, fields, events = start_servers(server_script, work)
        env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        env.update(HOME=home, https_proxy="http://127.0.0.1:" + fields["proxy"])

        run_host(host, display, TURN_ON, shots, home, env, fields["ca"])
        asked = [e for e in events if e.startswith(("connect", "request"))]
        if asked:
            fail("the check was off, yet the first run asked: %s" % asked)

        run_host(host, display, BANNER_SHOWS, shots, home, env, fields["ca"])
        for expected in ("connect updates.vantrel.example:443\n", "request https GET %s\n" % QUERY):
            if expected not in events:
                fail("the servers never saw %r; they saw %s" % (expected.strip(), events))
        for name in ("update-check-01-turned-on.png", "update-check-02-banner.png"):
            path = os.path.join(shots, name)
            if not os.path.isfile(path) or os.path.getsize(path) == 0:
                fail(name + " was not written")
        print("update-check: the banner showed %s, fetched through the proxy" % ANSWER)
    finally:
        if servers is not None:
            servers.stdin.close()
            servers.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
