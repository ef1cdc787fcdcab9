#!/usr/bin/env python3
"""Interleaved runs of Windows builds under Wine, for their user and system time.

    bench/wine_user_time.py LABEL=LOADER=BINDIR ...

For instance, the two builds of the windows presets:

    bench/wine_user_time.py \\
        x64=/usr/lib/wine/wine64=build/windows-x64/bin \\
        x86=/usr/lib/wine/wine=build/windows-x86/bin

Each round runs both programs with n (N, default 11) in every build, each
measured right after an unmeasured run of the same command, in a fresh
directory under DIR (default /tmp) that is removed after the run. The times
are the Wine process's own (wait4); medians over ROUNDS rounds (default 7),
and for each build after the first the median of the per-round ratios of
its user time to the first build's. Start a Wine server first
(`wineserver -p`) and make the prefix (WINEPREFIX, default ~/.wine), so that
neither is timed. Needs about 1.1 GB free at n = 11.
"""
import os
import shutil
import statistics
import sys
import time

N = int(os.environ.get('N', '11'))
ROUNDS = int(os.environ.get('ROUNDS', '7'))
BASE = os.environ.get('DIR', '/tmp')
env = dict(os.environ, WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')
builds = [argument.split('=') for argument in sys.argv[1:]]
if not builds or any(len(build) != 3 for build in builds):
    sys.exit(__doc__)
programs = [('Quorvane2', f'{N}\n'),
            ('Quorvane', f'{N}\n' + ' '.join(str(i) for i in range(1, N + 1)) + '\n')]


def run(label, loader, bindir, program, text):
    directory = os.path.join(BASE, f'wine-user-time-{os.getpid()}-{label}')
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    with open(os.path.join(directory, 'input.txt'), 'w') as file:
        file.write(text)
    exe = os.path.abspath(os.path.join(bindir, program + '.exe'))
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.chdir(directory)
        null = os.open('/dev/null', os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.execve(loader, [loader, exe], env)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    size = os.path.getsize(os.path.join(directory, 'output.txt'))
    shutil.rmtree(directory)
    return wall, usage.ru_utime, usage.ru_stime, os.waitstatus_to_exitcode(status), size


print('load average at start:', open('/proc/loadavg').read().strip())
results = {}
for _ in range(ROUNDS):
    for program, text in programs:
        for label, loader, bindir in builds:
            run(label, loader, bindir, program, text)
            results.setdefault((program, label), []).append(run(label, loader, bindir, program, text))
print('load average at end:', open('/proc/loadavg').read().strip())
print(f'n = {N}, {ROUNDS} rounds, medians')
print('program   build       wall s  user s   sys s  exit  bytes')
for (program, label), values in results.items():
    wall, user, system = (statistics.median(v[i] for v in values) for i in range(3))
    print(f'{program:9} {label:10} {wall:7.3f} {user:7.3f} {system:7.3f}  '
          f'{sorted(set(v[3] for v in values))} {sorted(set(v[4] for v in values))}')
first = builds[0][0]
for program, _ in programs:
    for label, _, _ in builds[1:]:
        ratios = [a[1] / b[1] for a, b in zip(results[(program, label)], results[(program, first)]) if b[1] > 0]
        if ratios:
            print(f'{program}: user time {label} / {first}, median of per-round ratios: '
                  f'{statistics.median(ratios):.2f}')
