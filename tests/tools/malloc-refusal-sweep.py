#!/usr/bin/env python3
"""Refuses one allocation at a time in the programs' roads that register the AAX module, learn, run
a smart operation and render through the AAX host (tirnel-aaxhost's registration; tirnel-render
--learn, --reference with --smart, --host aax), with tests/support/RefuseNthMalloc.c preloaded: the
Nth call of malloc and its kin returns null, as an allocator under pressure answers. Every run must
end by exit 0 with the output of the run without a refusal, or by exit 1 with a message that names
memory: never a signal, a hang, or another output.

Usage: malloc-refusal-sweep.py <shim.so> <tirnel-render> <tirnel-aaxhost> <module> <work folder>

Each road's run without a refusal counts its calls (T); the sweep refuses a number of them fixed per
road (ROADS), spread evenly over 1..T from an offset fixed by the road's name. SWEEP_SAMPLE=N (CI sets 4) runs
every Nth of those, the same ones on every run; SWEEP_ROADS=learn,aax sweeps only those roads;
SWEEP_JOBS runs as many at once (2); REFUSE_AT=road:N,N.. runs only those refusals (to look at one).

A death by a signal is the project's fault unless the refused call was asked for inside a call of
JUCE's that the project cannot make otherwise (UNAVOIDABLE: JUCE's own code writes through the
null it got there); those are counted and listed apart, by the call, and do not fail the sweep.
The refused call's stack is written by the shim and named with addr2line."""
import concurrent.futures
import importlib.util
import os
import shutil
import subprocess
import sys

RUN_SECONDS = 120

# The calls of JUCE's (and FFTW's) that the project makes and has no other way to make: where the
# refused allocation was asked for inside one of them, JUCE's code writes through the null it gets.
UNAVOIDABLE = (
    'juce::AudioProcessor::setBusesLayout(',        # every way to set buses copies layouts inside JUCE
    'juce::AudioProcessor::AudioProcessor(',        # the processor's base builds its buses
    'juce::AudioFormat::AudioFormat(',              # every audio format lists its extensions
    'juce::AudioProcessor::addParameter(',          # the only way to give the processor its parameters
    'juce::StringPool::getPooledString(',           # every Identifier: XML names, ValueTree properties
    'juce::WavAudioFormatWriter::writeHeader(',     # JUCE's WAV writer lists the layout's channels for every header
    '__static_initialization_and_destruction',      # statics (JUCE's, CLI11's validators) made before main,
    '_GLOBAL__sub_I_',                              # where nothing can catch: by either name of the initialiser
    'fftw_plan',                                    # FFTW's planner aborts on a refused allocation
    'fftwf_plan',
)


def _memory_sweep():
    # The address-space sweep beside this script: its test signal and its settings are this sweep's too.
    sys.dont_write_bytecode = True  # nothing of a run is written into the source tree
    spec = importlib.util.spec_from_file_location(
        'render_memory_sweep', os.path.join(os.path.dirname(os.path.abspath(__file__)), 'render-memory-sweep.py'))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_sweep = _memory_sweep()
write_wav, COMMON = _sweep.write_wav, _sweep.COMMON
# name: (program: 'render' or 'aaxhost', arguments, refusals of the whole sweep); a registration
# takes a twentieth of a second, a render about a second.
ROADS = {
    'aax-registration': ('aaxhost', ['{module}'], 1200),
    'learn': ('render', ['in.wav', 'out.wav', '--learn'] + COMMON, 400),
    'smart': ('render', ['in.wav', 'out.wav', '--reference', 'ref.wav', '--smart', 'Static Match'] + COMMON, 400),
    'aax': ('render', ['in.wav', 'out.wav', '--host', 'aax'] + COMMON, 400),
}


class Sweep:
    def __init__(self, shim, programs, module, work):
        self.shim, self.programs, self.module, self.work = shim, programs, module, work

    def run(self, road, refuse, folder):
        """(code, stdout, stderr, out.wav or None, the refused call's trace or None, calls made)."""
        program, arguments, _ = ROADS[road]
        os.makedirs(folder, exist_ok=True)
        home = os.path.join(folder, 'home')
        os.makedirs(home, exist_ok=True)
        count, trace = os.path.join(folder, 'count'), os.path.join(folder, 'trace')
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                   XDG_DATA_HOME=os.path.join(home, '.local', 'share'), LD_PRELOAD=self.shim,
                   REFUSE_MALLOC_AT=str(refuse), REFUSE_MALLOC_COUNT=count, REFUSE_MALLOC_TRACE=trace)
        args = [self.programs[program]] + [
            a.format(module=self.module) if '{' in a else os.path.join(self.work, a) if a.endswith('.wav') and a != 'out.wav' else a
            for a in arguments]
        try:
            done = subprocess.run(args, cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=RUN_SECONDS, preexec_fn=no_core)
            code, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired:
            code, out, err = None, b'', b''
        wav = os.path.join(folder, 'out.wav')
        produced = open(wav, 'rb').read() if os.path.exists(wav) else None
        traced = open(trace).read() if os.path.exists(trace) else None
        calls = int(open(count).read().split()[0]) if os.path.exists(count) else None
        return code, out, err, produced, traced, calls


def no_core():
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def judge(code, out, err, produced, expected):
    if code is None:
        return 'hang'
    if code < 0 or code > 128:
        return 'signal'
    if code == 0:
        return None if (out, produced) == expected else 'exit 0 with another output'
    # The loader's own words for a refusal while it maps the module's libraries (before the
    # module's code runs): it names no memory, but it is the system's answer, passed on as it came.
    if code == 1 and b'cannot create shared object descriptor' in err:
        return None
    errors = [l for l in err.lower().splitlines() if b': error:' in l]
    said = errors or [l for l in (out + err).lower().splitlines() if b'memory' in l]
    if code == 1 and said and all(b'memory' in l for l in said):
        return None
    return 'exit %d without naming memory' % code


def symbolise(trace):
    """The refused call's stack, innermost first: (function, file) pairs."""
    if not trace:
        return []
    lines = trace.splitlines()
    split = lines.index('maps') if 'maps' in lines else len(lines)
    addresses = [int(a, 16) for a in lines[:split] if a]
    maps = []
    for line in lines[split + 1:]:
        parts = line.split(None, 5)  # the path may hold spaces
        if len(parts) == 6 and parts[5].startswith('/'):
            start, end = (int(x, 16) for x in parts[0].split('-'))
            maps.append((start, end, int(parts[2], 16), parts[5]))
    located = []
    for a in addresses:
        where = next(((path, a - 1 - start + offset) for start, end, offset, path in maps if start <= a < end), None)
        located.append(where)
    names = {}
    for path in set(w[0] for w in located if w):
        wanted = [w[1] for w in located if w and w[0] == path]
        try:
            done = subprocess.run(['addr2line', '-f', '-C', '-e', path] + ['%x' % o for o in wanted],
                                  capture_output=True, text=True, timeout=60)
            found = done.stdout.splitlines()[0::2]
        except (OSError, subprocess.TimeoutExpired):
            found = []
        for offset, name in zip(wanted, found):
            names[(path, offset)] = name
    return [(names.get(w, '??') if w else '??', w[0] if w else '') for w in located]


def project_frame(name, path):
    return name.startswith(('vantrel::', 'aaxhost::', 'JuceAAX_', 'AAX', 'main', 'run('))


def unavoidable(stack):
    """The call of JUCE's or FFTW's that the project made and inside which the refused allocation was
    asked for, when it is one the project cannot make otherwise; None otherwise."""
    for i, (name, path) in enumerate(stack):
        if project_frame(name, path):
            inside = [n for n, _ in stack[:i]]
            for mark in UNAVOIDABLE:
                if any(mark in n for n in inside):
                    return mark.rstrip('(')
            return None
    # No frame of the project's: the loader's static initialisers, before main.
    for mark in UNAVOIDABLE:
        if any(mark in n for n, _ in stack):
            return mark.rstrip('(')
    return None


def main():
    if len(sys.argv) < 6:
        print(__doc__)
        return 2
    shim, render, aaxhost, module, work = (os.path.abspath(a) for a in sys.argv[1:6])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    write_wav(os.path.join(work, 'in.wav'), 48000, 1.0, seed=1)
    write_wav(os.path.join(work, 'ref.wav'), 48000, 2.0, channels=1, seed=3)
    sweep = Sweep(shim, {'render': render, 'aaxhost': aaxhost}, module, work)
    jobs = int(os.environ.get('SWEEP_JOBS', '2'))
    every = int(os.environ.get('SWEEP_SAMPLE', '1') or '1')
    chosen = os.environ.get('SWEEP_ROADS', '').split(',') if os.environ.get('SWEEP_ROADS') else list(ROADS)
    only = {}
    for item in filter(None, os.environ.get('REFUSE_AT', '').split(';')):
        road, numbers = item.split(':')
        only[road] = [int(n) for n in numbers.split(',')]
        chosen = list(only)

    failures, runs, summary, excused = 0, 0, [], {}
    for road in chosen:
        folder = os.path.join(work, road)
        code, out, err, produced, _, calls = sweep.run(road, 0, os.path.join(folder, 'whole'))
        if code != 0 or not calls:
            print('%s: the run without a refusal failed (%s):\n%s' % (road, code, err.decode(errors='replace')))
            return 1
        expected = (out, produced)
        step = max(1, calls // ROADS[road][2])
        offset = sum(road.encode()) % step
        refusals = only.get(road) or list(range(1 + offset, calls + 1, step))[sum(road.encode()) % every::every]

        def one(refuse):
            place = os.path.join(folder, str(refuse))
            shutil.rmtree(place, ignore_errors=True)
            code, out, err, produced, trace, _ = sweep.run(road, refuse, place)
            fault = judge(code, out, err, produced, expected)
            why = None
            if fault == 'signal':
                why = unavoidable(symbolise(trace))
            last = err.decode(errors='replace').strip().splitlines()[-1:] if err else []
            stack = symbolise(trace) if fault and why is None and refuse in (only.get(road) or []) else []
            shutil.rmtree(place, ignore_errors=True)
            return refuse, code, fault, why, (last[0] if last else ''), stack

        counts = {}
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for refuse, code, fault, why, last, stack in pool.map(one, refusals):
                runs += 1
                if fault is None:
                    continue
                if why is not None:
                    excused.setdefault('%s inside %s' % (road, why), []).append(refuse)
                    continue
                counts[fault] = counts.get(fault, 0) + 1
                print('  %s refusing call %d: %s (exit %s) %s' % (road, refuse, fault, code, last), flush=True)
                for name, path in stack:
                    print('      %s  [%s]' % (name, os.path.basename(path)))
        failures += sum(counts.values())
        line = '%-17s %7d calls, %4d runs: %d signal deaths, %d hangs, %d exit 0 with another output, %d exit without naming memory' % (
            road, calls, len(refusals), counts.get('signal', 0), counts.get('hang', 0),
            counts.get('exit 0 with another output', 0),
            sum(v for k, v in counts.items() if k.startswith('exit ') and not k.startswith('exit 0')))
        print(line, flush=True)
        summary.append(line)
    print('\n'.join(['', 'runs: %d' % runs] + summary))
    for where, refusals in sorted(excused.items()):
        print('signal deaths in JUCE\'s or FFTW\'s own code, %s: %d (refusing %s)' % (
            where, len(refusals), ', '.join(str(r) for r in refusals[:12])))
    if failures == 0:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
