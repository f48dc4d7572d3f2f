#!/usr/bin/env python3
"""The programs with a standard output no one reads (its reader gone, as after `| head`).

Each run writes to its standard output; the write fails instead of ending the program by SIGPIPE:
the run finishes what it writes to files and exits 1 with a message saying the output could not be
written, naming what it did write. (Before, tirnel-render died of SIGPIPE after its WAV, tirnel-host
on its usage text and tirnel-soak on its first line; tirnel-render then named no file it wrote.)

Usage: broken-stdout.py <tirnel-render> <tirnel-soak> [<tirnel-host>]
"""
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def run_without_reader(case, command, work, naming=None):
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
    if naming is not None and naming not in said:
        failures.append("%s: the message does not say \"%s\"" % (case, naming))


def main():
    if len(sys.argv) not in (3, 4):
        print("usage: broken-stdout.py <tirnel-render> <tirnel-soak> [<tirnel-host>]", file=sys.stderr)
        sys.exit(2)
    work = tempfile.mkdtemp(prefix="broken-stdout-")
    try:
        run_without_reader("tirnel-render --learn", [os.path.abspath(sys.argv[1]), "--demo", "1", "out.wav", "--learn"],
                           work, naming="out.wav was written")
        if not os.path.isfile(os.path.join(work, "out.wav")):
            failures.append("tirnel-render --learn: the WAV was not kept")
        run_without_reader("tirnel-soak", [os.path.abspath(sys.argv[2]), "--seed", "1", "--blocks", "20"], work)
        if len(sys.argv) == 4:
            run_without_reader("tirnel-host --help", [os.path.abspath(sys.argv[3]), "--help"], work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("broken-stdout: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("broken-stdout: every case passed")


if __name__ == "__main__":
    main()
