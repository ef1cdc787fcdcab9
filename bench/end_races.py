#!/usr/bin/env python3
"""Random pairs of signals at the end of a run, run by hand (not a test).

Each race starts Quorvane2 in a fresh directory on DIR (a small tmpfs of
your own: a run of 10 is stopped after at most a few tens of MB), sends the
signals at random moments, and tallies what the run showed: the exit
status, how many error lines it wrote, and whether a signal ended it
(a death without status). A right run writes at most one line and always
exits with a status. A run that a signal killed before it had created
"output.txt" is counted apart: a signal in the first milliseconds, before
the program has taken its signals over, ends the process as the signal
would (under load a start can take that long).

    bench/end_races.py --program build/test/ordered/Quorvane2 --dir /mnt/small --runs 300

The races:
  term-sys     n = 10, SIGTERM at 10-60 ms, SIGSYS 0-2 ms later
  usr1-abrt    n = 10, SIGUSR1 at 10-60 ms, SIGABRT 0-2 ms later
  good-abrt    n = 9, one SIGABRT at a random moment near the run's end
  good-segv    n = 9, one SIGSEGV at a random moment near the run's end
"""
import argparse
import collections
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

RACES = {
    "term-sys": (10, [(signal.SIGTERM, 0.010, 0.060), (signal.SIGSYS, 0.000, 0.002)]),
    "usr1-abrt": (10, [(signal.SIGUSR1, 0.010, 0.060), (signal.SIGABRT, 0.000, 0.002)]),
    "good-abrt": (9, [(signal.SIGABRT, None, None)]),
    "good-segv": (9, [(signal.SIGSEGV, None, None)]),
}


def good_run_seconds(program, directory, n):
    """The median time of a few good runs: where "near its end" lies."""
    times = []
    for _ in range(5):
        with open(os.path.join(directory, "input.txt"), "w") as f:
            f.write("%d\r\n" % n)
        start = time.monotonic()
        subprocess.run([program], cwd=directory, stdout=subprocess.DEVNULL, check=True)
        times.append(time.monotonic() - start)
    return sorted(times)[len(times) // 2]


def one_run(program, directory, n, signals, end_seconds):
    with open(os.path.join(directory, "input.txt"), "w") as f:
        f.write("%d\r\n" % n)
    output = os.path.join(directory, "output.txt")
    if os.path.exists(output):
        os.remove(output)
    child = subprocess.Popen([program], cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for sent, low, high in signals:
        if low is None:  # near the end of a good run
            low, high = 0.7 * end_seconds, 1.1 * end_seconds
        time.sleep(random.uniform(low, high))
        try:
            child.send_signal(sent)
        except ProcessLookupError:
            pass
    out, err = child.communicate(timeout=60)
    return child.returncode, out.count(b"Runtime error"), err, os.path.exists(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--dir", required=True, help="a directory on a small tmpfs")
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--race", action="append", choices=sorted(RACES), help="default: every race")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    print("| race | runs | exit statuses | two lines | killed by a signal | of those, before output.txt |")
    print("|---|---|---|---|---|---|")
    for name in options.race or list(RACES):
        n, signals = RACES[name]
        with tempfile.TemporaryDirectory(dir=options.dir) as directory:
            end = good_run_seconds(program, directory, n) if any(s[1] is None for s in signals) else 0
            statuses = collections.Counter()
            two_lines = killed = killed_at_start = 0
            for _ in range(options.runs):
                status, lines, err, started = one_run(program, directory, n, signals, end)
                statuses[status] += 1
                two_lines += lines > 1
                killed += status < 0
                killed_at_start += status < 0 and not started
                if err:
                    print("stderr: %r" % err[:200], file=sys.stderr)
        shown = ", ".join("%s: %d" % (s if s >= 0 else "sig%d" % -s, c) for s, c in sorted(statuses.items()))
        print("| %s | %d | %s | %d | %d | %d |" % (name, options.runs, shown, two_lines, killed, killed_at_start))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
