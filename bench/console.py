"""14 and 15: the console front end in the console rig (tools/kmsrig.py,
Debian's kernel under qemu): its start-up and peak memory against
console_floor, both run alternately in one guest through console_watch."""

import os
import time

import images
import kmsrig
from measure import (
    PELCOR_NATIVE,
    PELCOR_RENDER,
    WORK,
    BenchError,
    alternating,
    log,
    median,
    p90,
    print_table,
    spread,
)
from procs import HarnessError, run

CONSOLE_HEADS = [(1920, 1080), (1080, 1920)]
# Start-up goals by the guest's vCPUs: (median, 90th percentile). With two
# the program draws its heads side by side.
CONSOLE_CPUS = (1, 2)
CONSOLE_STARTUP_GOALS = {1: (2.0, 2.0), 2: (1.5, 1.6)}
CONSOLE_MEMORY_GOAL = 1.1
# VmHWM is read once it has stayed the same this long after every monitor
# was set.
SETTLE = 0.5
RUN_LIMIT = 60.0


class InGuest:
    """One guest with both programs and the stopwatch: each run starts
    `console_watch PROGRAM` from the guest's shell, reads the program's
    start-up from it and its VmHWM from /proc, ends it with SIGTERM and
    waits until the stopwatch has seen it exit with 0."""

    def __init__(self, guest, programs):
        self.guest = guest
        self.programs = programs
        self.runs = 0

    def run(self, name, check=False):
        """One run of a program; its start-up in seconds and its peak
        memory in bytes. With check, every head is first compared with
        pelcor-render's picture, so that what is timed is the pattern."""
        self.runs += 1
        tag = "%s-%d" % (name, self.runs)
        watch = self.guest.start(["/bin/console_watch", self.programs[name]], tag=tag)
        deadline = time.monotonic() + RUN_LIMIT
        while True:
            out = self.guest.fetch("/tmp/%s.out" % tag).split()
            if "startup_us" in out or "timeout" in out or "exited" in out or watch.status() is not None:
                break
            if time.monotonic() > deadline:
                raise BenchError("%s: no word from console_watch after %.0f s" % (name, RUN_LIMIT))
            time.sleep(0.05)
        if "startup_us" not in out:
            raise BenchError("%s did not set every monitor: %s %s" % (name, " ".join(out), watch.error_lines()))
        pid, startup = int(out[out.index("pid") + 1]), int(out[out.index("startup_us") + 1]) / 1e6
        program = kmsrig.GuestProgram(self.guest, tag, pid)
        if check:
            self.check_pattern()
        last, since = None, time.monotonic()
        while time.monotonic() - since < SETTLE:
            peak, _ = program.memory_kib()
            if peak != last:
                last, since = peak, time.monotonic()
            time.sleep(0.1)
        program.signal("TERM")
        watch.wait(RUN_LIMIT)
        words = self.guest.fetch("/tmp/%s.out" % tag).split()
        if words[-2:] != ["status", "0"]:
            raise BenchError("%s ended with %s after SIGTERM" % (name, " ".join(words[-2:])))
        return startup, last * 1024


    def check_pattern(self):
        for head, (width, height) in enumerate(self.guest.heads):
            path = os.path.join(self.guest.work_dir, "render-%dx%d.ppm" % (width, height))
            run_render(width, height, path)
            expected = images.read_ppm(path)
            deadline = time.monotonic() + RUN_LIMIT
            got = self.guest.dump(head)
            while got != expected and time.monotonic() < deadline:
                time.sleep(0.2)
                got = self.guest.dump(head)
            if got != expected:
                images.write_png(got, os.path.join(self.guest.work_dir, "head-%d-actual.png" % head))
                raise BenchError("head %d does not show the pattern (%dx%d); saved in %s"
                                 % (head, width, height, self.guest.work_dir))


def run_render(width, height, path):
    # Drawn anew each time: the picture of the pelcor-render built now.
    run([PELCOR_RENDER, "--size", "%dx%d" % (width, height), "--out", path])


def bench_console(floor, watch, repeats):
    """Start-up and peak memory of each program, `repeats` runs of each,
    alternating, after an untimed round, in a guest of one vCPU and in one
    of two."""
    return {cpus: bench_console_on(floor, watch, repeats, cpus) for cpus in CONSOLE_CPUS}


def bench_console_on(floor, watch, repeats, cpus):
    figures = {"startup": {"pelcor": [], "floor": []}, "memory": {"pelcor": [], "floor": []}}
    work_dir = os.path.join(WORK, "console-%d-cpus" % cpus)
    os.makedirs(work_dir, exist_ok=True)
    try:
        guest = kmsrig.Guest(work_dir, os.path.join(work_dir, "cache"),
                             {"pelcor": PELCOR_NATIVE, "console_floor": floor, "console_watch": watch},
                             CONSOLE_HEADS, cpus=cpus)
    except HarnessError as error:
        raise BenchError("the console rig did not boot: %s" % error) from None
    try:
        programs = InGuest(guest, {"pelcor": "/bin/pelcor", "floor": "/bin/console_floor"})
        log("console start-up and memory on %d heads with %d vCPU(s), %d of each"
            % (len(CONSOLE_HEADS), cpus, repeats))
        for r, name in alternating(repeats):
            # The first, untimed round also checks that the program's
            # pictures are exact.
            startup, peak = programs.run(name, check=r < 0 and name == "pelcor")
            if r >= 0:
                figures["startup"][name].append(startup)
                figures["memory"][name].append(peak)
    except HarnessError as error:
        raise BenchError("the console rig: %s" % error) from None
    finally:
        guest.stop()
    return figures


def report_console(by_cpus):
    goals = []
    for cpus, figures in sorted(by_cpus.items()):
        goals.extend(report_console_on(figures, cpus))
    return goals


def report_console_on(figures, cpus):
    heads = " + ".join("%dx%d" % h for h in CONSOLE_HEADS)
    times = figures["startup"]
    print()
    print("14. Start-up of the console front end (Debian's kernel under qemu, virtio-gpu, %s, %d vCPU(s))," % (heads, cpus))
    print("    from the program's exec until the last CRTC shows its framebuffer")
    print("   (%d of each, alternating in one guest; ms)" % len(times["pelcor"]))
    p, f = median(times["pelcor"]), median(times["floor"])
    p_tail, f_tail = p90(times["pelcor"]), p90(times["floor"])
    print_table(["program", "median", "90th percentile", "range"],
                [["build/host/bin/pelcor", "%.0f" % (p * 1e3), "%.0f" % (p_tail * 1e3), spread(times["pelcor"], 1e3, "%.0f")],
                 ["console_floor", "%.0f" % (f * 1e3), "%.0f" % (f_tail * 1e3), spread(times["floor"], 1e3, "%.0f")],
                 ["ratio", "%.2fx" % (p / f), "%.2fx" % (p_tail / f_tail), ""]])
    median_goal, tail_goal = CONSOLE_STARTUP_GOALS[cpus]
    goals = [("Console start-up, %d vCPU(s), median <= %.1fx the floor" % (cpus, median_goal), p / f,
              "%.2fx" % (p / f), p / f <= median_goal),
             ("Console start-up, %d vCPU(s), 90th percentile <= %.1fx the floor's" % (cpus, tail_goal),
              p_tail / f_tail,
              "%.2fx" % (p_tail / f_tail), p_tail / f_tail <= tail_goal)]

    peaks = figures["memory"]
    pictures = sum(w * h * 4 for w, h in CONSOLE_HEADS)
    pm, fm = median(peaks["pelcor"]), median(peaks["floor"])
    mib = lambda b: "%.1f" % (b / 1048576.0)
    ratio = pm / (fm + pictures)
    print()
    print("15. Peak memory of the console front end on the same heads, %d vCPU(s): VmHWM (median of %d, MiB)"
          % (cpus, len(peaks["pelcor"])))
    print_table(["", "MiB", "range"],
                [["build/host/bin/pelcor", mib(pm), spread(peaks["pelcor"], 1 / 1048576.0)],
                 ["console_floor", mib(fm), spread(peaks["floor"], 1 / 1048576.0)],
                 ["the pictures (W*H*4 a head)", mib(pictures), ""],
                 ["pelcor / (floor + pictures)", "%.2fx" % ratio, ""]])
    goals.append(("Console memory, %d vCPU(s), <= %.1fx the floor plus the pictures" % (cpus, CONSOLE_MEMORY_GOAL),
                  ratio,
                  "%.2fx" % ratio, ratio <= CONSOLE_MEMORY_GOAL))
    return goals
