#!/usr/bin/env python3
"""A second Ctrl-C into a run whose end waits: runs of Windows builds of
Quorvane2 under Wine whose standard output is a pipe filled before the start
and never read, so that the error line's write waits for ever, each sent
SIGINT (Wine's Ctrl-C) twice.

    bench/wine_second_request.py LABEL=LOADER=BINDIR[=PREFIX] ...

LOADER, BINDIR and PREFIX as for bench/wine_end_of_run.py (start each
prefix's Wine server first). RUNS (default 10) runs of n = N (default 11)
per build, builds interleaved, one at a time, in fresh directories under DIR
(default /tmp; output.txt is a disk file there): the first SIGINT once
output.txt holds AT bytes (default 1), the second GAP s (default 1.0) later.
A run that has not ended HANG s (default 20) after the second is killed.
Each run's line: the exit (or the signal that ended the Wine process), the
seconds from the second SIGINT to the end, and what output.txt holds: its
size, and whether it is the listing's start in whole 128-byte blocks.
"""
import itertools
import os
import shutil
import signal as signals
import subprocess
import sys
import time

from wine_builds import parse_builds

RUNS = int(os.environ.get('RUNS', '10'))
N = int(os.environ.get('N', '11'))
AT = int(os.environ.get('AT', '1'))
GAP = float(os.environ.get('GAP', '1.0'))
HANG = float(os.environ.get('HANG', '20'))
BASE = os.environ.get('DIR', '/tmp')

builds = parse_builds(sys.argv[1:])
if not builds:
    sys.exit(__doc__)


def is_listing_start(path, n):
    """Whether the file holds the first lines of Quorvane2's listing for n,
    in whole 128-byte blocks, read and compared piece by piece."""
    size = os.path.getsize(path)
    if size % 128 != 0:
        return False
    lines = (''.join(f'{v} ' for v in p).encode() + b'\r\n'
             for p in itertools.permutations(range(1, n + 1)))
    with open(path, 'rb') as file:
        expected = b''
        while True:
            got = file.read(1 << 20)
            if not got:
                return True
            while len(expected) < len(got):
                expected += b''.join(itertools.islice(lines, 4096))
            if expected[:len(got)] != got:
                return False
            expected = expected[len(got):]


def full_pipe():
    """A pipe whose writing end takes no more bytes: its reader never reads."""
    reader, writer = os.pipe()
    os.set_blocking(writer, False)
    try:
        while True:
            os.write(writer, b'x' * 65536)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(writer, b'x')
    except BlockingIOError:
        pass
    os.set_blocking(writer, True)
    return reader, writer


def run(build):
    label, loader, exe, env = build
    directory = os.path.join(BASE, f'wine-second-{os.getpid()}')
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    with open(os.path.join(directory, 'input.txt'), 'w') as file:
        file.write(f'{N}\r\n')
    reader, writer = full_pipe()
    child = subprocess.Popen([loader, exe], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                             stdout=writer, stderr=subprocess.DEVNULL)
    os.close(writer)
    path = os.path.join(directory, 'output.txt')
    outcome = None
    while child.poll() is None:
        try:
            if os.path.getsize(path) >= AT:
                break
        except OSError:
            pass
        time.sleep(0.0002)
    if child.poll() is not None:
        outcome = f'ended before the first SIGINT: exit {child.returncode}'
    else:
        child.send_signal(signals.SIGINT)
        time.sleep(GAP)
        if child.poll() is not None:
            outcome = f'ended before the second SIGINT: exit {child.returncode}'
        else:
            second = time.monotonic()
            child.send_signal(signals.SIGINT)
            try:
                child.wait(timeout=HANG)
                code = child.returncode
                took = time.monotonic() - second
                how = f'killed by {signals.Signals(-code).name}' if code < 0 else f'exit {code}'
                outcome = f'{how}, {took:5.2f} s after the second'
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
                outcome = f'! hung, killed {HANG:.0f} s after the second'
    os.close(reader)
    try:
        size = os.path.getsize(path)
        outcome += f', output.txt {size} bytes, ' + (
            'the listing\'s start' if is_listing_start(path, N) else '! not the listing\'s start')
    except OSError:
        outcome += ', no output.txt'
    shutil.rmtree(directory, ignore_errors=True)
    return outcome


print('load average at start:', open('/proc/loadavg').read().strip())
print(f'n = {N}, SIGINT once output.txt holds {AT} bytes, a second {GAP} s later, {RUNS} runs per build')
for i in range(RUNS):
    for build in builds:
        print(f'{build[0]:8} {i + 1:3d}  {run(build)}', flush=True)
print('load average at end:', open('/proc/loadavg').read().strip())
