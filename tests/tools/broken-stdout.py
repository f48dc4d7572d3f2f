#!/usr/bin/env python3
"""The programs with a standard output no one reads (its reader gone, as after `| head`).

Each run writes to its standard output; the write fails instead of ending the program by SIGPIPE:
the run finishes what it writes to files and exits 1 with a message saying the output could not be
written. (Before, tirnel-render died of SIGPIPE after its WAV, and tirnel-host on its usage text.)

Usage: broken-stdout.py <tirnel-render> [<tirnel-host>]
"""
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def run_without_reader(case, command, work):
    """Runs command in work with a standard output whose reader is closed; its exit and errors."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    env = dict(os.environ, HOME=work)
    try:
        # subprocess gives the child SIGPIPE's default back, as a shell does.
        done = subprocess.run(command, cwd=work, env=env, stdout=write_end, stderr=subprocess.PIPE, timeout=300)
    finally:
        os.close(write_end)
    said = done.stderr.decode(errors="replace")
    print("broken-stdout: %s: exit %d\n%s" % (case, done.returncode, said), end="")
    if done.returncode != 1:
        failures.append("%s: exit %d, not 1" % (case, done.returncode))
    if "the standard output could not be written" not in said:
        failures.append("%s: no message saying the standard output could not be written" % case)


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: broken-stdout.py <tirnel-render> [<tirnel-host>]", file=sys.stderr)
        sys.exit(2)
    work = tempfile.mkdtemp(prefix="broken-stdout-")
    try:
        run_without_reader("tirnel-render --learn", [os.path.abspath(sys.argv[1]), "--demo", "1", "out.wav", "--learn"],
                           work)
        if not os.path.isfile(os.path.join(work, "out.wav")):
            failures.append("tirnel-render --learn: the WAV was not kept")
        if len(sys.argv) == 3:
            run_without_reader("tirnel-host --help", [os.path.abspath(sys.argv[2]), "--help"], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("broken-stdout: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("broken-stdout: every case passed")


if __name__ == "__main__":
    main()
