#!/usr/bin/env python3
"""How runs of Windows builds end under Wine: interleaved runs of Quorvane2,
each build beside the others, for the time a good run takes and for what a
signal does at each moment of a run.

    bench/wine_end_of_run.py MODE LABEL=LOADER=BINDIR[=PREFIX] ...

LOADER is Wine's loader for the build (/usr/lib/wine/wine for a 32-bit
build, /usr/lib/wine/wine64 for a 64-bit one), BINDIR the folder of its
Quorvane2.exe, PREFIX its Wine prefix (default $WINEPREFIX). Start each
prefix's Wine server first (`WINEPREFIX=PREFIX wineserver -p`), so that no
run pays for its start. MODE is one of

  good          RUNS (default 20) good runs of n = N (default 3) per build,
                one at a time, builds interleaved: the medians of the wall
                time from fork to wait4.
  end SIGNAL    RUNS (default 40) runs of n = N (default 10) per build, each
                sent SIGNAL (INT, QUIT, TERM, HUP) at a moment drawn
                uniformly from the last WINDOW ms (default 30) before the
                end of the build's latest runs (the median of five), and up
                to 5 ms after it: each outcome counted by how long before
                the run's own end the signal came.
  start SIGNAL  the same at a moment drawn uniformly from the first WINDOW
                ms (default 150) after the start.
  during SIGNAL the same at a moment drawn uniformly from the whole run.
  close SIGNAL  the signal once output.txt holds the whole listing (n = 10):
                while the file is closed.
  ignored       n = N (default 10) with SIGINT ignored by the parent; SIGINT
                at a moment drawn uniformly from the first WINDOW ms (default
                400).

Runs are started JOBS (default 1, at most 4) at a time; one that has not
ended HANG s (default 20) after its start is killed and counted as hung. The runs are in
fresh directories under DIR (default /tmp), each removed after its run. An
outcome names the exit (or the signal that killed the Wine process),
whether standard output holds the error line, and what output.txt holds:
the whole listing, a prefix of it, or other bytes. Any run whose exit is
not 0, 217 or the death the signal itself gives is flagged with "!", and
so is a 217 without its line, and after SIGINT an exit 0 without the whole
listing.
"""
import collections
import os
import random
import shutil
import signal as signals
import statistics
import subprocess
import sys
import threading
import time

from wine_builds import parse_builds

MODE = sys.argv[1] if len(sys.argv) > 1 else ''
SIGNAL_ARG = sys.argv[2] if MODE in ('end', 'start', 'during', 'close') and len(sys.argv) > 2 else None
build_args = sys.argv[3:] if SIGNAL_ARG else sys.argv[2:]
JOBS = min(4, int(os.environ.get('JOBS', '1')))
BASE = os.environ.get('DIR', '/tmp')
DEFAULT_N = {'good': 3, 'end': 10, 'start': 10, 'during': 10, 'close': 10, 'ignored': 10}
DEFAULT_RUNS = {'good': 20}
DEFAULT_WINDOW = {'end': 30, 'start': 150, 'ignored': 400}
if MODE not in DEFAULT_N or not build_args:
    sys.exit(__doc__)
N = int(os.environ.get('N', DEFAULT_N[MODE]))
RUNS = int(os.environ.get('RUNS', DEFAULT_RUNS.get(MODE, 40)))
WINDOW = float(os.environ.get('WINDOW', DEFAULT_WINDOW.get(MODE, 0))) / 1000
HANG = float(os.environ.get('HANG', '20'))
SIGNAL = getattr(signals, 'SIG' + SIGNAL_ARG) if SIGNAL_ARG else signals.SIGINT

builds = parse_builds(build_args)
if not builds:
    sys.exit(__doc__)


def listing(n):
    """What Quorvane2 writes for n: every arrangement of 1..n in increasing order."""
    lines = []

    def permute(prefix, rest):
        if not rest:
            lines.append(''.join(f'{v} ' for v in prefix) + '\r\n')
            return
        for i, v in enumerate(rest):
            permute(prefix + [v], rest[:i] + rest[i + 1:])

    permute([], list(range(1, n + 1)))
    count = len(lines) if n > 0 else 1
    return (''.join(lines) + ('\r\n' if n == 0 else '') + f'{count}\r\n').encode()


WHOLE = listing(N)


def is_error_line(out, code):
    return (len(out) == 31 and out.startswith(b'Runtime error ') and out[14:17] == f'{code:3d}'.encode()
            and out[17:21] == b' at ' and out[29:] == b'\r\n')


def describe(code, out, err, output):
    """`code` as subprocess gives it: the exit status, or minus the signal
    that killed the Wine process."""
    text = f'killed by SIG{signals.Signals(-code).name[3:]}' if code < 0 else f'exit {code}'
    text += ', its line' if code > 0 and is_error_line(out, code) else (', other stdout' if out else '')
    if err:
        text += ', stderr ' + repr(err.decode(errors='replace').splitlines()[0][:50])
    if output is None:
        text += ', no output.txt'
    elif output == WHOLE:
        text += ', whole'
    elif not output:
        text += ', empty'
    elif WHOLE.startswith(output):
        text += ', a prefix' + ('' if len(output) % 128 == 0 else ' (not whole blocks)')
    else:
        text += ', other bytes'
    # Only SIGINT is a console event; what Wine's own signals do is Wine's.
    own = {0, 217, -SIGNAL}
    cut = code == 0 and output != WHOLE and SIGNAL == signals.SIGINT
    if code not in own or cut or (code == 217 and not is_error_line(out, 217)):
        text = '! ' + text
    return text


def run(build, delay=None, at_size=None, ignore=False):
    """One run, sent SIGNAL `delay` seconds after the start, or after
    output.txt first holds `at_size` bytes (never, when `delay` is None). Returns (wall seconds, seconds
    from the signal to the end or None, outcome, seconds from the moment
    output.txt held `at_size` bytes to the end or None)."""
    label, loader, exe, env = build
    directory = os.path.join(BASE, f'wine-end-{os.getpid()}-{threading.get_ident()}')
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    with open(os.path.join(directory, 'input.txt'), 'w') as file:
        file.write(f'{N}\r\n')
    start = time.monotonic()
    child = subprocess.Popen([loader, exe], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=(lambda: signals.signal(signals.SIGINT, signals.SIG_IGN))
                             if ignore else None)
    sent = None
    reached = None
    status = None
    watch_only = delay is None
    if delay is not None or at_size is not None:
        path = os.path.join(directory, 'output.txt')
        while True:
            now = time.monotonic()
            if reached is None and at_size is not None:
                try:
                    if os.path.getsize(path) >= at_size:
                        reached = now
                except OSError:
                    pass
            anchor = reached if at_size is not None else start
            if anchor is not None and not watch_only and now - anchor >= delay:
                break
            status = child.poll()
            if status is not None:
                break  # ended before the signal
            time.sleep(0.0001 if anchor is None or watch_only or anchor + delay - now < 0.002 else 0.001)
        if status is None and not watch_only:
            sent = time.monotonic()
            child.send_signal(SIGNAL)
    hung = False
    try:
        out, err = child.communicate(timeout=HANG)
    except subprocess.TimeoutExpired:
        hung = True
        child.kill()
        out, err = child.communicate()
    end = time.monotonic()
    try:
        with open(os.path.join(directory, 'output.txt'), 'rb') as file:
            output = file.read()
    except FileNotFoundError:
        output = None
    shutil.rmtree(directory, ignore_errors=True)
    outcome = '! hung, killed after %d s' % HANG if hung else describe(child.returncode, out, err, output)
    if sent is None and not watch_only:
        outcome = 'ended before the signal: ' + outcome
    return (end - start, end - sent if sent is not None else None, outcome, end - reached if reached is not None else None)


def read_all(fd):
    chunks = []
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(fd)
    return b''.join(chunks)


# The wall times of each build's good runs, latest last.
recent = {}


def in_parallel(tasks):
    """Runs the (build, kwargs) tasks JOBS at a time; results in task order."""
    results = [None] * len(tasks)
    lock = threading.Lock()
    next_task = [0]

    def worker():
        while True:
            with lock:
                i = next_task[0]
                next_task[0] += 1
            if i >= len(tasks):
                return
            build, kwargs = tasks[i]
            if callable(kwargs):
                with lock:
                    kwargs = kwargs(build)
                tasks[i] = (build, kwargs)
            results[i] = run(build, **kwargs)
            if results[i][2] == 'exit 0, whole':
                with lock:
                    recent.setdefault(build[0], []).append(results[i])

    threads = [threading.Thread(target=worker) for _ in range(JOBS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def interleaved(kwargs_of):
    tasks = [(build, kwargs_of(build)) for _ in range(RUNS) for build in builds]
    return list(zip((build[0] for build, _ in tasks), in_parallel(tasks)))


def before_end_bucket(seconds):
    if seconds is None:
        return 'after the end'
    for edge in (1, 2, 4, 6, 10, 15, 20, 30, 50, 100, 200, 400):
        if seconds * 1000 < edge:
            return f'< {edge:3d} ms'
    return '>= 400 ms'


def table(results, column_of):
    cells = collections.Counter()
    outcomes = collections.Counter()
    for label, (_, before_end, outcome, _) in results:
        cells[(label, column_of(before_end), outcome)] += 1
        outcomes[(label, outcome)] += 1
    for build in builds:
        label = build[0]
        print(f'\n{label}:')
        for (l, outcome), count in sorted(outcomes.items()):
            if l == label:
                where = ', '.join(f'{column} {c}' for (l2, column, o), c in sorted(cells.items())
                                  if l2 == label and o == outcome)
                print(f'  {count:3d}  {outcome}    [{where}]')


# A signal ignored here would stay ignored in every run (nohup ignores
# SIGHUP): each run starts with the signals' own actions.
for name in ('SIGHUP', 'SIGQUIT', 'SIGTERM'):
    signals.signal(getattr(signals, name), signals.SIG_DFL)
print('load average at start:', open('/proc/loadavg').read().strip())
print(f'mode {MODE}{" SIG" + SIGNAL_ARG if SIGNAL_ARG else ""}, n = {N}, {RUNS} runs per build, '
      f'{JOBS} at a time')
if MODE == 'good':
    results = interleaved(lambda build: {})
    for build in builds:
        walls = [r[0] * 1000 for label, r in results if label == build[0]]
        outcomes = collections.Counter(r[2] for label, r in results if label == build[0])
        print(f'{build[0]:12} median {statistics.median(walls):6.1f} ms  '
              f'(min {min(walls):6.1f}, max {max(walls):6.1f})  {dict(outcomes)}')
elif MODE == 'close':
    results = interleaved(lambda build: {'at_size': len(WHOLE), 'delay': 0.0})
    table(results, before_end_bucket)
    print('\n(in brackets: how long before the run ended the signal was sent)')
elif MODE in ('end', 'during'):
    # Anchored to the run's own progress, not to its start, which Wine's
    # start-up makes vary by tens of ms: from the moment output.txt holds
    # `anchor` bytes, the rest of a good run takes about `rest`, the median
    # of the build's last five good runs.
    anchor = len(WHOLE) * 8 // 10 if MODE == 'end' else 1
    for build in builds:
        in_parallel([(build, {'at_size': anchor, 'delay': None})] * 5)
        print(f'{build[0]}: median good run from {anchor} bytes to the end: '
              f'{statistics.median(x[3] for x in recent.get(build[0], [(0, 0, 0, 0)])) * 1000:.1f} ms')

    def rest_of(build):
        return statistics.median(x[3] for x in recent[build[0]][-5:])

    if MODE == 'end':
        pick = lambda build: {'at_size': anchor,
                              'delay': max(0.0, random.uniform(rest_of(build) - WINDOW, rest_of(build) + 0.005))}
    else:
        pick = lambda build: {'at_size': anchor, 'delay': random.uniform(0, rest_of(build))}
    tasks = [(build, pick) for _ in range(RUNS) for build in builds]
    results = list(zip((build[0] for build, _ in tasks), in_parallel(tasks)))
    table(results, before_end_bucket)
    print('\n(in brackets: how long before the run ended the signal was sent)')
else:
    tasks = [(build, {'delay': random.uniform(0, WINDOW), 'ignore': MODE == 'ignored'})
             for _ in range(RUNS) for build in builds]
    results = list(zip((build[0] for build, _ in tasks), in_parallel(tasks)))
    # Counted by the moment after the start.
    step = 10 if MODE == 'start' else 50
    results = [(label, (wall, tasks[i][1]['delay'] * 1000, outcome, None))
               for i, (label, (wall, _, outcome, _)) in enumerate(results)]
    table(results, lambda ms: f'{int(ms // step) * step:3d}-{int(ms // step) * step + step:3d} ms')
    print('\n(in brackets: how long after the start the signal was sent)')
print('load average at end:', open('/proc/loadavg').read().strip())
