#!/usr/bin/env python3
"""Runs tirnel-render (and tirnel-soak, built beside it) short of memory on each of its roads, under
address-space limits (RLIMIT_AS, as `ulimit -v` sets it) from where the program first starts to above
the road's own peak, and checks every run: no death by a signal, no hang, an exit 0 only with the
output of a run without a limit, and any other end an exit 1 whose message says that memory ran
short.

Usage: render-memory-sweep.py <tirnel-render> <work folder> [--fine]

Each road's limits are found from the build itself: the lowest limit at which `--help` runs (below
it the loader fails before the program has any say), and the lowest at which the road gives its
full output (its peak). Between them the list is fixed by those two numbers: fine steps where the
program starts, even steps across, and fine steps around the peak; roads named in FINE_WINDOWS add
fine steps over their narrow bands, and the thread-start roads sweep every 1 KB around the limit at
which their thread first starts. --fine sweeps every 8 KB near the
bottom and every 80 KB above, up to 60 MB or above the peak, instead (thousands of runs; for
measuring by hand). SWEEP_ROADS=plot,aax sweeps only those roads; SWEEP_JOBS runs as many at once
(2).

SWEEP_SAMPLE=N (CI sets 4) keeps each road's threshold bands whole, where the program first gets
past its start, where it first gives its full output, and where its module or thread first starts,
and takes every Nth of its other limits, the same ones on every run; unset, the whole sweep runs.
Run it whole after changing anything a road goes through."""
import concurrent.futures
import math
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import wave

RUN_SECONDS = 60  # far above any run here (about a second); past it a run counts as hung


def write_wav(path, rate, seconds, channels=2, seed=1):
    # A -10 dBFS tone over a low noise bed: loud enough to learn, the same bytes on every run.
    rng = random.Random(seed)
    frames = int(rate * seconds)
    amplitude = 10 ** (-10 / 20)
    data = bytearray()
    for i in range(frames):
        tone = amplitude * math.sin(2 * math.pi * 997.0 * i / rate)
        for _ in range(channels):
            data += struct.pack('<h', int(32767 * max(-1.0, min(1.0, tone + rng.uniform(-0.03, 0.03)))))
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


COMMON = ['--preset', 'Vocals I', '--set', 'bandGain_2=-6.0']
# name: (input, extra arguments, files the road writes besides out.wav)
ROADS = {
    'plain': ('in.wav', [], []),
    '384kHz': ('in384.wav', [], []),
    'plot': ('in.wav', ['--plot', 'p.png'], ['p.png']),
    'reference-smart': ('in.wav', ['--reference', 'ref.wav', '--smart', 'Static Match'], []),
    'learn': ('in.wav', ['--learn'], []),
    'aax': ('in.wav', ['--host', 'aax'], []),
    'save-reference': ('in.wav', ['--save-reference', 'saved.tirnelxeref'], ['saved.tirnelxeref']),
}

# --- The AAX module with a reference, at 48 kHz and at Insane with 768 kHz input ---------------
# After the reference analysis and the smart operation the module registers (JUCE's scope, a
# processor and the description) and makes its instance. Refused memory, JUCE's containers write
# through a null block: deaths in bands a few KB wide, where the module registers and just under
# the peak, which these roads also sweep in fine steps.
ROADS['aax-reference'] = ('in.wav', ['--host', 'aax', '--reference', 'ref.wav', '--smart', 'Static Match'], [])
ROADS['aax-insane-768kHz'] = ('in768.wav', ['--host', 'aax', '--set', 'qualityParam=Insane', '--reference', 'ref.wav',
                                            '--smart', 'Static Match'], [])
# road: [(anchor, from, to, step)] in KB from the anchor: 'module', the lowest limit at which the
# module is mapped (the registration follows), or 'peak'.
FINE_WINDOWS = {
    'aax-reference': [('module', 0, 1280, 8), ('peak', -256, 0, 8)],
    'aax-insane-768kHz': [('peak', -256, 0, 8)],
}


def past_module_load(code, last_line):
    """Whether a run got as far as the module's registration: it ended well, or on an error of the
    AAX road that is not the loader's."""
    return code == 0 or ('AAX' in last_line and 'failed to map segment' not in last_line)


def fine_window_limits(road, peak, find_module, floor=0):
    limits = []
    for anchor, start, end, step in FINE_WINDOWS.get(road, []):
        base = peak if anchor == 'peak' else floor if anchor == 'floor' else find_module()
        limits += list(range(base + start, base + end, step))
    return limits
# --- end of the AAX module with a reference -----------------------------------------------------


# --- Automation and the learning pass at 768 kHz ----------------------------------------------------
# A large automation file (its lines parsed, then turned into host values, then played as gestures
# through the AAX host), and the learning pass of a smart operation at 768 kHz at Insane, direct
# and through the AAX host: their parser, changes and pass buffers once ended in an uncaught
# bad_alloc. Fine steps over the band above the floor where the file is read and the processor made.
AUTOMATION_LINES = 50000
ROADS['automation'] = ('in.wav', ['--automation', 'auto.txt'], [])
ROADS['aax-automation'] = ('in.wav', ['--host', 'aax', '--automation', 'auto.txt'], [])
ROADS['learn-768kHz'] = ('in768.wav', ['--set', 'qualityParam=Insane-', '--smart', 'Auto HP/LP'], [])
ROADS['aax-learn-768kHz'] = ('in768.wav', ['--host', 'aax', '--set', 'qualityParam=Insane-', '--smart', 'Auto HP/LP'], [])
for _road in ('automation', 'aax-automation'):
    FINE_WINDOWS[_road] = [('floor', 256, 2048, 32)]


def write_automation(path, frames):
    # Changes of two parameters spread over the input, as a long session's lane gives them.
    with open(path, 'w') as f:
        for i in range(AUTOMATION_LINES):
            if i % 2:
                f.write('%d bandGain_2 %.1f\n' % (i * frames // AUTOMATION_LINES, -12 + (i % 240) / 10))
            else:
                f.write('%d bandGain_wide %.1f\n' % (i * frames // AUTOMATION_LINES, -6 + (i % 120) / 10))
# --- end of automation and the learning pass at 768 kHz ---------------------------------------------


# --- Thread starts --------------------------------------------------------------------------------
# A thread that starts short of memory fails saying so. These roads repeat another road's run, at the
# limits around the lowest one at which its thread starts (its stack fits): every 1 KB from 16 KB
# below it to 112 KB above, where which runs die varies from run to run.
THREAD_START_ROADS = {
    'analysis-start': 'reference-smart',  # the reference's analysis thread
}
for _road, _base in THREAD_START_ROADS.items():
    ROADS[_road] = ROADS[_base]


def before_thread_start(code, stderr):
    """Whether a run ended before its thread started (its loading, or the analysis's preparation)."""
    if code == 127:
        return True
    errors = [l for l in stderr.lower().splitlines() if l.startswith(b'tirnel-render: error: reference:')]
    return any(b'could not be started' in l or b'cannot be analysed' in l
               or (b'to analyse the file' in l and b'gives no reference' not in l) for l in errors)


def thread_start_limits(runner, arguments, folder, floor, peak):
    def started(limit):
        code, _, err = runner.run(arguments, limit, os.path.join(folder, 'start'))
        return not before_thread_start(code, err)
    start = lowest(runner, floor, peak, started)
    print('  the thread starts from %d KB' % start, flush=True)
    return [l for l in range(start - 16, start + 112) if l >= floor]
# --- end of thread starts -------------------------------------------------------------------------


# --- The soak ----------------------------------------------------------------------------------------
# tirnel-soak, built beside tirnel-render, under the same limits: a seeded run of four sessions
# (rates from 12 kHz to 768 kHz, blocks up to 65536 frames). Its floor is its own (its usage
# message), its output its report; fine steps over the band above the floor where a session's
# processor is made, where an uncaught bad_alloc ended it.
OTHER_PROGRAMS = {
    'soak': ('soak', 'tirnel-soak', ['--seed', '1', '--blocks', '2000']),
}
for _road in OTHER_PROGRAMS:
    ROADS[_road] = ('', [], [])
FINE_WINDOWS['soak'] = [('floor', 0, 256, 8)]


def program_of(road, render):
    """The program a road runs and the arguments it runs with, or None for tirnel-render's."""
    if road not in OTHER_PROGRAMS:
        return None
    folder, name, arguments = OTHER_PROGRAMS[road]
    return os.path.join(os.path.dirname(os.path.dirname(render)), folder, name), arguments


def program_floor(runner, program):
    """The lowest limit at which the program gets as far as its usage message (exit 2)."""
    def starts(limit):
        code, _, _ = runner.run(['--help'], limit, os.path.join(runner.work, 'floor-' + os.path.basename(program)),
                                program)
        return code == 2
    return lowest(runner, 1024, 1024 * 1024, starts)
# --- end of the soak ------------------------------------------------------------------------------


class Runner:
    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.count = 0

    def run(self, arguments, limit_kb, folder, program=None):
        """Runs the program (tirnel-render unless named) in `folder` under the limit (None: none);
        returns (code, stdout, stderr), code None for a hang."""
        os.makedirs(folder, exist_ok=True)
        home = os.path.join(folder, 'home')
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                   XDG_DATA_HOME=os.path.join(home, '.local', 'share'))

        def limit():
            if limit_kb is not None:
                resource.setrlimit(resource.RLIMIT_AS, (limit_kb * 1024, limit_kb * 1024))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        self.count += 1
        try:
            done = subprocess.run([program or self.program] + arguments, cwd=folder, env=env, preexec_fn=limit,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            return None, b'', b''
        return done.returncode, done.stdout, done.stderr


def road_arguments(work, road):
    source, extra, _ = ROADS[road]
    return [os.path.join(work, source), 'out.wav'] + COMMON + [
        os.path.join(work, a) if a in ('ref.wav', 'auto.txt') else a for a in extra]


def outputs(folder, road):
    result = {}
    for name in ['out.wav'] + ROADS[road][2]:
        path = os.path.join(folder, name)
        result[name] = open(path, 'rb').read() if os.path.exists(path) else None
    return result


def judge(code, stdout, stderr, produced, expected):
    """The fault of one run, or None when it ended as it may."""
    if code is None:
        return 'hang'
    if code < 0 or code > 128:
        return 'signal'
    if code == 0:
        return None if (stdout, produced) == expected else 'exit 0 with another output'
    # The program's own error must say it; the processor's notes on the log do not count.
    errors = [l for l in stderr.lower().splitlines()
              if l.startswith(b'tirnel-render: error:') or l.startswith(b'tirnel-soak: error:')]
    if code == 1 and errors and all(b'memory' in l for l in errors):
        return None
    return 'exit %d without naming memory' % code


def lowest(runner, low, high, succeeds):
    """The lowest limit in [low, high] (KB, 4 KB apart) at which succeeds(limit) holds, assuming it
    holds from there up."""
    low, high = low // 4, high // 4
    while low < high:
        middle = (low + high) // 2
        if succeeds(middle * 4):
            high = middle
        else:
            low = middle + 1
    return low * 4


def sample_limits(road, limits, thresholds, every):
    """The limits a sampled sweep runs: those within a threshold band ([from, to) in KB) and every
    `every`th of the others, from an offset fixed by the road's name."""
    if every <= 1:
        return limits
    rest = [l for l in limits if not any(low <= l < high for low, high in thresholds)]
    offset = sum(road.encode()) % every
    kept = set(rest[offset::every])
    return [l for l in limits if l in kept or l not in rest]


def sweep_limits(floor, peak, fine):
    if fine:
        limits = list(range(floor, floor + 2048, 8)) + list(range(floor + 2048, max(peak + 2048, 60000), 80))
    else:
        bottom = list(range(floor, floor + 256, 16))               # the program's first steps
        across = [floor + 256 + (peak - floor - 256) * i // 24 for i in range(24)]
        top = list(range(peak - 96, peak + 160, 32))               # around the road's peak
        limits = bottom + across + top
    return sorted(set(l for l in limits if l >= floor))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    program, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    fine = '--fine' in sys.argv[3:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    write_wav(os.path.join(work, 'in.wav'), 48000, 3.0, seed=1)
    write_wav(os.path.join(work, 'in384.wav'), 384000, 0.5, seed=2)
    write_wav(os.path.join(work, 'ref.wav'), 48000, 5.0, channels=1, seed=3)
    write_wav(os.path.join(work, 'in768.wav'), 768000, 0.5, seed=4)
    write_automation(os.path.join(work, 'auto.txt'), 48000 * 3)
    runner = Runner(program, work)
    jobs = int(os.environ.get('SWEEP_JOBS', '2'))
    every = int(os.environ.get('SWEEP_SAMPLE', '1') or '1')

    def starts(limit):
        code, _, _ = runner.run(['--help'], limit, os.path.join(work, 'floor'))
        return code == 0
    floor = lowest(runner, 1024, 1024 * 1024, starts)
    print('the program starts from %d KB' % floor, flush=True)

    failures = 0
    summary = []
    chosen = os.environ.get('SWEEP_ROADS', '').split(',') if os.environ.get('SWEEP_ROADS') else list(ROADS)
    render_floor = floor
    for road in chosen:
        arguments = road_arguments(work, road)
        other = program_of(road, program)
        road_program, floor = None, render_floor
        if other is not None:
            road_program, arguments = other
            floor = program_floor(runner, road_program)
            print('%s starts from %d KB' % (os.path.basename(road_program), floor), flush=True)
        folder = os.path.join(work, road)
        code, stdout, stderr = runner.run(arguments, None, os.path.join(folder, 'unlimited'), road_program)
        if code != 0:
            print('%s: the run without a limit failed (%s):\n%s' % (road, code, stderr.decode(errors='replace')))
            return 1
        expected = (stdout, outputs(os.path.join(folder, 'unlimited'), road))

        def one(limit):
            place = os.path.join(folder, str(limit))
            shutil.rmtree(place, ignore_errors=True)
            code, out, err = runner.run(arguments, limit, place, road_program)
            fault = judge(code, out, err, outputs(place, road), expected)
            last = err.decode(errors='replace').strip().splitlines()[-1:] if err else []
            shutil.rmtree(place, ignore_errors=True)
            return limit, code, fault, (last[0] if last else '')

        def whole(limit):
            _, code, fault, _ = one(limit)
            return code == 0 and fault is None
        peak = lowest(runner, floor, 1024 * 1024, whole)
        limits = sweep_limits(floor, peak, fine)
        # The bands where the program first gets past its start and first gives its whole output.
        thresholds = [(floor, floor + 256), (peak - 96, peak + 160)]
        if road in THREAD_START_ROADS:
            limits = thread_start_limits(runner, arguments, folder, floor, peak)
            thresholds = [(limits[0], limits[0] + 48)]

        module = []

        def module_loaded(limit):
            _, code, _, last = one(limit)
            return past_module_load(code, last)

        def find_module():
            module.append(lowest(runner, floor, peak, module_loaded))
            return module[-1]
        limits = sorted(set(limits + [l for l in fine_window_limits(road, peak, find_module, floor) if l >= floor]))
        thresholds += [(m, m + 256) for m in module]
        swept = len(limits)
        limits = sample_limits(road, limits, thresholds, every)
        if len(limits) < swept:
            print('  %s: %d of %d limits (the threshold bands and every %dth of the rest)' % (road, len(limits), swept, every), flush=True)
        counts = {}
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for limit, code, fault, last in pool.map(one, limits):
                if fault is not None:
                    kind = fault if not fault.startswith('exit ') or fault.startswith('exit 0') else 'exit without naming memory'
                    counts[kind] = counts.get(kind, 0) + 1
                    print('  %s at %d KB: %s (exit %s) %s' % (road, limit, fault, code, last), flush=True)
        failures += sum(counts.values())
        line = '%-16s peak %6d KB, %4d runs: %d signal deaths, %d hangs, %d exit 0 with another output, %d exit without naming memory' % (
            road, peak, len(limits), counts.get('signal', 0), counts.get('hang', 0),
            counts.get('exit 0 with another output', 0), counts.get('exit without naming memory', 0))
        print(line, flush=True)
        summary.append(line)
    print('\n'.join(['', 'runs: %d' % runner.count] + summary))
    shutil.rmtree(work, ignore_errors=True) if failures == 0 else None
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
