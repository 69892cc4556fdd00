"""What every benchmark shares: where the builds are, the figures (median,
90th percentile, ratio to the floor) and their tables, the peak memory of a
process, and the loop of the follow-up benchmarks, whose platform parts are
in the platforms' modules."""

import contextlib
import os
import signal
import statistics
import subprocess
import time

from procs import stop_process

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BUILD = os.path.join(ROOT, "build")
WORK = os.path.join(BUILD, "bench")

PELCOR_RENDER = os.path.join(BUILD, "host", "pelcor-render")
PELCOR_NATIVE = os.path.join(BUILD, "host", "bin", "pelcor")

TWO_MONITORS = [(0, 0, 1920, 1080), (1920, 0, 1080, 1920)]
MEMORY_SIZE = (3840, 2160)

PELCOR_TITLE = "Pelcor"
FLOOR_TITLE = "Pelcor floor"


def log(message):
    print("[bench %s] %s" % (time.strftime("%H:%M:%S"), message), flush=True)


class BenchError(Exception):
    """A benchmark could not run (as opposed to a goal not met)."""


def bench_program(preset, name):
    """The path of one of bench/'s programs in a preset's build (make bench
    builds the presets first)."""
    return require(os.path.join(BUILD, preset, "bench", name), "build the %s preset first (make bench)" % preset)


def require(path, how):
    if not os.path.isfile(path):
        raise BenchError("%s is missing: %s" % (path, how))
    return path


def alternating(repeats):
    """(round, name) in the order the runs go: a first, untimed round, then
    pelcor and the floor in turns, each going first every other round."""
    for r in range(-1, repeats):
        for name in (("pelcor", "floor") if r % 2 == 0 else ("floor", "pelcor")):
            yield r, name


def median(values):
    return statistics.median(values)


def ms(us):
    return us / 1000.0


def p90(values):
    return statistics.quantiles(values, n=10, method="inclusive")[-1]


def verdict(ok):
    return "met" if ok else "NOT met"


def print_table(headers, rows, indent="  "):
    widths = [max(len(str(h)), *(len(str(r[i])) for r in rows)) for i, h in enumerate(headers)]
    line = lambda cells: indent + "  ".join(
        (str(c).ljust(w) if i == 0 else str(c).rjust(w)) for i, (c, w) in enumerate(zip(cells, widths))
    )
    print(line(headers))
    print(indent + "  ".join("-" * w for w in widths))
    for row in rows:
        print(line(row))


def size_name(size):
    return "%dx%d" % size


def spread(values, scale=1.0, fmt="%.1f"):
    return (fmt + "-" + fmt) % (min(values) * scale, max(values) * scale)


def parse_lines(text, tag):
    rows = []
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 5 and fields[0] == tag:
            rows.append((int(fields[1]), int(fields[2]), fields[3], float(fields[4])))
    return rows


def report_startup_times(heading, labels, times, goal_name, goals):
    """A start-up table, pelcor's and the floor's times under `labels`: the
    median and the 90th percentile of each, and the ratio of each; and the
    goal lines, `goals` being the most each ratio may be (the 90th
    percentile's None where there is no goal for it)."""
    print()
    print("%s on two monitors (%s), from launch until every window is mapped"
          % (heading, " + ".join("%dx%d" % (w, h) for _, _, w, h in TWO_MONITORS)))
    print("   (%d of each, alternating; ms)" % len(times["pelcor"]))
    p, f = median(times["pelcor"]), median(times["floor"])
    p_tail, f_tail = p90(times["pelcor"]), p90(times["floor"])
    print_table(["program", "median", "90th percentile", "range"],
                [[labels[0], "%.0f" % (p * 1e3), "%.0f" % (p_tail * 1e3), spread(times["pelcor"], 1e3, "%.0f")],
                 [labels[1], "%.0f" % (f * 1e3), "%.0f" % (f_tail * 1e3), spread(times["floor"], 1e3, "%.0f")],
                 ["ratio", "%.2fx" % (p / f), "%.2fx" % (p_tail / f_tail), ""]])
    median_goal, tail_goal = goals
    lines = [("%s, median <= %.1fx the floor" % (goal_name, median_goal), p / f, "%.2fx" % (p / f),
              p / f <= median_goal)]
    if tail_goal is not None:
        ratio = p_tail / f_tail
        lines.append(("%s, 90th percentile <= %.1fx the floor's" % (goal_name, tail_goal), ratio,
                      "%.2fx" % ratio, ratio <= tail_goal))
    return lines


def status_kb(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def settled_peak(proc, settle=1.0, timeout=30):
    """VmHWM once it has not grown for `settle` seconds, in bytes."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise BenchError("the program exited with %s before its memory was read" % proc.returncode)
        peak = status_kb(proc.pid, "VmHWM")
        if peak != last:
            last, since = peak, time.monotonic()
        elif time.monotonic() - since >= settle:
            return peak * 1024
        time.sleep(0.1)
    raise BenchError("VmHWM was still growing after %d s" % timeout)


def report_peak_memory(heading, labels, peaks, what, goal_name, goal):
    """A peak-memory table, pelcor's and the floor's VmHWM under `labels`,
    their difference against `what` (a name for the picture's WxHx4
    bytes, at MEMORY_SIZE), and its goal line."""
    picture = MEMORY_SIZE[0] * MEMORY_SIZE[1] * 4
    p, f = median(peaks["pelcor"]), median(peaks["floor"])
    mib = lambda b: "%.1f" % (b / 1048576.0)
    print()
    print(heading)
    print_table(["", "MiB", "range"],
                [[labels[0], mib(p), spread(peaks["pelcor"], 1 / 1048576.0)],
                 [labels[1], mib(f), spread(peaks["floor"], 1 / 1048576.0)],
                 ["pelcor - floor", mib(p - f), ""],
                 ["%s %dx%dx4" % ((what,) + MEMORY_SIZE), mib(picture), ""],
                 ["(pelcor - floor) / %s" % what, "%.2fx" % ((p - f) / picture), ""]])
    ratio = (p - f) / picture
    return ("%s above the floor <= %.1fx the %s" % (goal_name, goal, what), ratio, "%.2fx" % ratio, ratio <= goal)


def terminate(name, path, proc):
    """SIGTERM, which pelcor answers by closing its windows and exiting 0,
    and which ends a floor by its default action; waits for the exit."""
    proc.terminate()
    try:
        code = proc.wait(10)
    except subprocess.TimeoutExpired:
        stop_process(proc, grace=1)
        raise BenchError("%s was still running 10 s after SIGTERM" % path) from None
    if code not in ((0,) if name == "pelcor" else (0, -signal.SIGTERM)):
        raise BenchError("%s ended with %s after SIGTERM" % (path, code))


def report_follow_up(platform, times, repeats, program, description):
    """The table of a follow-up figure (times["follow-up"] against
    times["start-up"], in seconds) and its goal line: at most 1.0x."""
    f, s = median(times["follow-up"]), median(times["start-up"])
    print()
    print("%s follow-up: %s" % (platform, description[0]))
    for line in description[1:-1]:
        print("   " + line)
    print("   %s (%d of each; ms)" % (description[-1], repeats))
    print_table([program, "median", "90th percentile", "range"],
                [[kind, "%.1f" % (median(v) * 1e3), "%.1f" % (p90(v) * 1e3), spread(v, 1e3)]
                 for kind, v in times.items()] + [["ratio of medians", "%.2fx" % (f / s), "", ""]])
    return ("%s follow-up <= 1.0x its start-up" % platform, f / s, "%.2fx" % (f / s), f / s <= 1.0)


class FollowUp:
    """A platform's part of a follow-up benchmark: how long the program
    takes to follow a change of its displays, against its own start-up on
    the new layout. running() holds what every round needs; follow(r) and
    start_up(r) measure one round's program each and give their figures by
    kind (KINDS); report(result, repeats) prints the table and gives the
    goal line."""

    KINDS = ("follow-up", "start-up")

    def running(self):
        return contextlib.nullcontext()

    def steps(self, repeats):
        """(round, step) in the order they run: a follow-up and a start-up
        in turns, each going first every other round, as the floors go."""
        for r, name in alternating(repeats):
            yield r, self.follow if name == "pelcor" else self.start_up

    def result(self, times):
        """What results.json keeps of the run."""
        return times


def follow_up(platform, repeats):
    """Runs a follow-up benchmark, a first untimed round and `repeats`
    timed ones; returns platform.result() of the figures."""
    times = {kind: [] for kind in platform.KINDS}
    log(platform.DOING % repeats)
    with platform.running():
        for r, step in platform.steps(repeats):
            figures = step(r)
            if r >= 0:
                for kind, value in figures.items():
                    times[kind].append(value)
    return platform.result(times)
