"""Timing helpers shared by the side-by-side bench scripts (imported from
their Python parts, with bench/ on the path)."""
import os
import resource
import subprocess
import time


def best(fn, runs=None):
    """Best wall time and the CPU time (all threads, children included) of that run, in ms,
    over RUNS runs (the environment's) unless runs is given."""
    runs = runs if runs is not None else int(os.environ.get("RUNS", "5"))
    results = []
    for _ in range(runs):
        c0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        s0 = resource.getrusage(resource.RUSAGE_SELF)
        t0 = time.perf_counter()
        fn()
        wall = time.perf_counter() - t0
        c1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        s1 = resource.getrusage(resource.RUSAGE_SELF)
        cpu = sum(b.ru_utime + b.ru_stime - a.ru_utime - a.ru_stime for a, b in ((c0, c1), (s0, s1)))
        results.append((wall * 1e3, cpu * 1e3))
    return min(results)


def command(*args, env=None):
    """A callable that runs the command, its output thrown away, with env added to the environment."""
    e = dict(os.environ, **(env or {}))
    return lambda: subprocess.run(args, check=True, env=e, stdout=subprocess.DEVNULL)
