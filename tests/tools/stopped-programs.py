#!/usr/bin/env python3
"""The programs stopped by a signal, and given a module by its bare name.

- A stop signal while the standard output waits for a reader that reads nothing (a full pipe): the
  write is interrupted and the program says that its printed result was not taken whole, with
  128 + the signal (before, tirnel-render said "every output was written").
- tirnel-soak stopped by a signal removes its temporary settings folder.
- tirnel-aaxhost given the module's file name without a folder, in the module's folder, loads that
  file (the loader would search its library path for the name).

Usage: stopped-programs.py <tirnel-render> <tirnel-soak> <tirnel-aaxhost> <AAX module>
"""
import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import time

failures = []


def full_pipe():
    """A pipe whose buffer is full and whose reader reads nothing: (read end, blocking write end)."""
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b'x' * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end


def waits_in_write(pid):
    """Whether the process's main thread waits in write(2)."""
    try:
        with open('/proc/%d/syscall' % pid) as f:
            return f.read().split()[0] == '1'
    except (OSError, IndexError):
        return False


def until(condition, seconds=120):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def blocked_output_case(case, command, work):
    read_end, write_end = full_pipe()
    process = subprocess.Popen(command, cwd=work, env=dict(os.environ, HOME=work), stdout=write_end,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    os.close(write_end)
    try:
        if not until(lambda: waits_in_write(process.pid)):
            failures.append('%s: never waited for its standard output' % case)
        process.send_signal(signal.SIGTERM)
        _, err = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(read_end)
    said = err.decode(errors='replace')
    print('stopped-programs: %s: exit %d\n%s' % (case, process.returncode, said), end='')
    if process.returncode != 128 + signal.SIGTERM:
        failures.append('%s: exit %d, not %d' % (case, process.returncode, 128 + signal.SIGTERM))
    if 'the standard output did not take all of it' not in said or 'every output was written' in said:
        failures.append('%s: the lost result was not said' % case)


def stopped_soak(soak, work):
    temporary = os.path.join(work, 'tmp')
    os.makedirs(temporary)
    process = subprocess.Popen([soak, '--seed', '1', '--blocks', '10000000'], cwd=work,
                               env=dict(os.environ, HOME=work, TMPDIR=temporary), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    try:
        if not until(lambda: os.listdir(temporary)):
            failures.append('tirnel-soak: no settings folder appeared')
        time.sleep(0.5)  # into its blocks
        process.send_signal(signal.SIGTERM)
        _, err = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    print('stopped-programs: tirnel-soak: exit %d\n%s' % (process.returncode, err.decode(errors='replace')), end='')
    if process.returncode != 128 + signal.SIGTERM:
        failures.append('tirnel-soak: exit %d, not %d' % (process.returncode, 128 + signal.SIGTERM))
    if os.listdir(temporary):
        failures.append('tirnel-soak: left %s' % os.listdir(temporary))


def module_by_bare_name(aaxhost, module, work):
    # The plug-in's instance writes its settings: into the run's own home, never the user's (runs
    # side by side would share it).
    env = {k: v for k, v in os.environ.items() if k != 'LD_LIBRARY_PATH'}
    env['HOME'] = work
    done = subprocess.run([aaxhost, os.path.basename(module)], cwd=os.path.dirname(module), env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    said = done.stderr.decode(errors='replace')
    print('stopped-programs: tirnel-aaxhost by bare name: exit %d\n%s' % (done.returncode, said), end='')
    if done.returncode != 0:
        failures.append('tirnel-aaxhost by bare name: exit %d' % done.returncode)


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    render, soak, aaxhost, module = [os.path.abspath(a) for a in sys.argv[1:]]
    with tempfile.TemporaryDirectory(prefix='stopped-programs-') as work:
        blocked_output_case('tirnel-render --learn', [render, '--demo', '1', 'out.wav', '--learn'], work)
        if not os.path.isfile(os.path.join(work, 'out.wav')):
            failures.append('tirnel-render --learn: the WAV was not kept')
        blocked_output_case('tirnel-render --list-parameters', [render, '--list-parameters'], work)
        stopped_soak(soak, work)
        module_by_bare_name(aaxhost, module, work)
    for failure in failures:
        print('stopped-programs: ' + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print('stopped-programs: every case passed')


if __name__ == '__main__':
    main()
