#!/usr/bin/env python3
"""Replays the fake-tool calls of one `velk snapshot` without velk.

Usage: replay_capture.py LOG    (in the environment velk ran in)

LOG is the fakes' log of a capture (bench/make_capture_fakes.py): one line per
call, "group seconds tool<TAB>arg<TAB>...", written when the call ends. The
calls of a concurrent group (versions, toolchains, listers) end before the
next step of the capture starts, so each run of lines with one group label is
one group; "seq" lines are calls made one after the other. The replay starts
the same commands in the same order, each group together, and waits for them
as velk does: the time it takes is what the fakes alone cost, their start-up
included, and the floor velk's capture is measured against.
"""
import subprocess
import sys
import time


def steps(log):
    """The calls as a list of steps, each a list of argument vectors run together."""
    out, last = [], None
    with open(log) as f:
        for line in f:
            group, _, command = line.rstrip("\n").split(" ", 2)
            argv = command.split("\t")
            if group != "seq" and group == last:
                out[-1].append(argv)
            else:
                out.append([argv])
            last = group
    return out


def replay(log, env=None):
    """Runs the calls of `log` as velk ran them; returns the seconds taken."""
    plan = steps(log)
    start = time.perf_counter()
    for step in plan:
        running = [subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE) for argv in step]
        # The answers are small enough for the pipes; read them as velk does.
        for p in running:
            p.communicate()
    return time.perf_counter() - start


if __name__ == "__main__":
    print(f"{replay(sys.argv[1]) * 1000:.0f} ms")
