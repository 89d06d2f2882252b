#!/usr/bin/env python3
"""Times the tool against `wc -l` over the same page-cached log set.

Runs wc and the tool interleaved (wc, tool, wc, tool, ...) RUNS times each
in the set's directory and prints the median wall time of each, the median
of the pairwise ratios, and the ratio of the medians; then, in one more run
under GNU time (Debian package "time"), the tool's peak resident memory.
That run is separate because the peak that wait4 reports for a forked
child still counts this Python process's pages from before the exec.

wc always runs pinned to one processor. The tool runs on --cpus N
processors (default 1): a fixed set of N, the same for every run, which
the tool sees as its affinity and so as the processors it may use; "all"
gives it every processor this script may use.

With --between, it times the tool instead over two sets, interleaved
(A, B, A, B, ...), and prints the ratio of B's median to A's: how much
dearer one kind of log is than another, measured under the same load.

With --against-one, it times the tool on --cpus N against the tool pinned
to one processor, interleaved, over the same set: whether a log reads
slower on several processors than on one.

With --target X, each mode prints its target beside the ratio (the tool
at most X times wc -l, set B at most X times set A, N processors at most
X times one) and whether the median of pairs meets it; that median is
printed to three places, so that one that rounds to its target shows
which side of it it lies. --peak-target M prints a target in MiB beside
the peak resident memory, and whether the peak meets it.

usage: compare.py [--cpus N|all] [--target X] [--peak-target M] TOOL DATA_DIR [RUNS]
       compare.py --between [--cpus N|all] [--target X] TOOL DATA_DIR_A DATA_DIR_B [RUNS]
       compare.py --against-one [--cpus N|all] [--target X] TOOL DATA_DIR [RUNS]
"""
import argparse
import os
import statistics
import time


# Commands run pinned, each to its own fixed set of processors, so that the
# scheduler moving a run between processors does not add to the noise of a
# shared machine.
USABLE_CPUS = sorted(os.sched_getaffinity(0))
ONE_CPU = {USABLE_CPUS[-1]}


def cpus_for(count):
    if count == "all":
        return set(USABLE_CPUS)
    count = int(count)
    if count > len(USABLE_CPUS):
        raise SystemExit(f"--cpus {count}: only {len(USABLE_CPUS)} processors are usable")
    return set(USABLE_CPUS[-count:])


def run(argv, cwd, cpus=None):
    started = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.sched_setaffinity(0, cpus or ONE_CPU)
        os.chdir(cwd)
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 1)
        os.execv(argv[0], argv)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv[0]} failed with status {status}")
    run.cpu_seconds = usage.ru_utime + usage.ru_stime
    return elapsed


def peak_resident_kib(tool, cwd, cpus):
    gnu_time = "/usr/bin/time"
    if not os.access(gnu_time, os.X_OK):
        return None
    report = os.path.join(os.path.abspath(cwd), ".peak-memory")
    run([gnu_time, "-f", "%M", "-o", report, tool], cwd, cpus)
    with open(report) as lines:
        peak = int(lines.read().split()[-1])
    os.remove(report)
    return peak


def verdict(ratio, target):
    if target is None:
        return ""
    return f"  [target at most {target:g}: {'met' if ratio <= target else 'NOT met'}]"


def against_one(tool, data, runs, cpus, target):
    run([tool], data, cpus)  # bring the set into the page cache
    many, one = [], []
    for _ in range(runs):
        many.append(run([tool], data, cpus))
        one.append(run([tool], data))
    pairs = statistics.median(m / o for m, o in zip(many, one))
    print(f"set {data}: the tool on {len(cpus)} processor(s) against the tool on one, "
          f"interleaved, {runs} runs each")
    print(f"  wall    median {statistics.median(many):.3f} s against {statistics.median(one):.3f} s,"
          f" median of pairs {pairs:.3f}{verdict(pairs, target)}")


def between(tool, first, second, runs, cpus, target=None):
    times = {first: [], second: []}
    cpu = {first: [], second: []}
    for data in (first, second):
        run([tool], data, cpus)  # bring both sets into the page cache
    for _ in range(runs):
        for data in (first, second):
            times[data].append(run([tool], data, cpus))
            cpu[data].append(run.cpu_seconds)
    print(f"set {second} against set {first}: the tool on {len(cpus)} processor(s) on each, "
          f"interleaved, {runs} runs each")
    wall = [statistics.median(times[data]) for data in (second, first)]
    used = [statistics.median(cpu[data]) for data in (second, first)]
    pairs = statistics.median(b / a for a, b in zip(times[first], times[second]))
    print(f"  wall    median {wall[0]:.3f} s against {wall[1]:.3f} s, ratio {wall[0] / wall[1]:.2f}"
          f" (median of pairs {pairs:.3f}){verdict(pairs, target)}")
    print(f"  cpu     median {used[0]:.3f} s against {used[1]:.3f} s, ratio {used[0] / used[1]:.2f}")


def against_wc(tool, data, runs, cpus, target=None, peak_target=None):
    with open(os.path.join(data, "loglist.txt")) as listing:
        logs = listing.read().split()
    wc = ["/usr/bin/wc", "-l"] + logs
    run(wc, data)  # bring the set into the page cache
    wc_times, tool_times, wc_cpu, tool_cpu = [], [], [], []
    for _ in range(runs):
        wc_times.append(run(wc, data))
        wc_cpu.append(run.cpu_seconds)
        tool_times.append(run([tool], data, cpus))
        tool_cpu.append(run.cpu_seconds)
    peak = peak_resident_kib(tool, data, cpus)
    size = sum(os.path.getsize(os.path.join(data, log)) for log in logs)
    wc_median = statistics.median(wc_times)
    tool_median = statistics.median(tool_times)
    pairs = statistics.median(t / w for w, t in zip(wc_times, tool_times))
    print(f"set {data}: {size / 2**20:.1f} MiB in {len(logs)} logs, the tool on {len(cpus)} "
          f"processor(s), wc -l on one, {runs} runs each")
    print(f"  wc -l   median {wc_median:.3f} s")
    print(f"  tool    median {tool_median:.3f} s  ({size / 2**30 / tool_median:.2f} GiB/s)")
    print(f"  ratio   {pairs:.3f} x wc -l (median of pairs; of medians {tool_median / wc_median:.2f})"
          f"{verdict(pairs, target)}")
    # CPU time (user + system) suffers less than wall time from other load
    # on a shared machine.
    wc_cpu_median = statistics.median(wc_cpu)
    tool_cpu_median = statistics.median(tool_cpu)
    print(f"  cpu     wc -l {wc_cpu_median:.3f} s, tool {tool_cpu_median:.3f} s, "
          f"ratio {tool_cpu_median / wc_cpu_median:.2f}")
    shown = "not measured (no /usr/bin/time)" if peak is None else f"{peak / 1024:.2f} MiB"
    met = "" if peak is None else verdict(peak / 1024, peak_target)
    print(f"  peak resident memory of the tool: {shown}{met}")


def main():
    parser = argparse.ArgumentParser(description="time the tool against wc -l or between sets")
    parser.add_argument("--between", action="store_true")
    parser.add_argument("--against-one", action="store_true")
    parser.add_argument("--cpus", default="1")
    parser.add_argument("--target", type=float)
    parser.add_argument("--peak-target", type=float)
    parser.add_argument("paths", nargs="+")
    arguments = parser.parse_args()
    cpus = cpus_for(arguments.cpus)
    paths = arguments.paths
    if arguments.between:
        tool, first, second = (os.path.abspath(path) for path in paths[:3])
        runs = int(paths[3]) if len(paths) > 3 else 5
        between(tool, first, second, runs, cpus, arguments.target)
        return
    tool, data = os.path.abspath(paths[0]), os.path.abspath(paths[1])
    runs = int(paths[2]) if len(paths) > 2 else 5
    if arguments.against_one:
        against_one(tool, data, runs, cpus, arguments.target)
        return
    against_wc(tool, data, runs, cpus, arguments.target, arguments.peak_target)


if __name__ == "__main__":
    main()
