"""7, 8 and 12: the Wayland front end on a headless sway: its start-up
and peak memory against wayland_floor, and its following of a mode
change."""

import contextlib
import os
import time

import images
import wlrig
from measure import (
    MEMORY_SIZE,
    PELCOR_NATIVE,
    PELCOR_RENDER,
    WORK,
    BenchError,
    FollowUp,
    alternating,
    log,
    median,
    print_table,
    report_peak_memory,
    report_startup_times,
    settled_peak,
    size_name,
    spread,
    terminate,
)
from procs import run, spawn, stop_process

WAYLAND_OUTPUTS = [wlrig.output("HEADLESS-1", 1920, 1080), wlrig.output("HEADLESS-2", 1920, 1080, 1920, 0, transform="90")]
WAYLAND_STARTUP_GOALS = (1.1, 1.2)
WAYLAND_MEMORY_GOAL = 1.1


class OnSway:
    """build/host/bin/pelcor and wayland_floor on one headless sway: each
    started straight from here, ended with SIGTERM and waited for, so that
    the next run finds no window of it."""

    def __init__(self, sway, floor):
        self.sway = sway
        self.env = sway.client_env()
        self.programs = {"pelcor": (PELCOR_NATIVE, wlrig.APP_ID), "floor": (floor, "pelcor-floor")}

    def launch(self, name, count, log_name):
        """Starts one program; returns the process, and the seconds from its
        start until the last of its `count` windows was mapped."""
        path, app_id = self.programs[name]
        if self.sway.windows(app_id):
            raise BenchError("windows of %s are still on the compositor" % app_id)
        events = self.sway.watch_windows()
        start = time.monotonic()
        # In a folder of the benchmark's, never the source tree.
        proc = spawn([path], env=self.env, log_path=os.path.join(WORK, log_name), cwd=WORK)
        try:
            deadline = start + 60
            while True:
                mapped = [e.at for e in events() if e.change == "new" and e.pid == proc.pid]
                if len(mapped) >= count:
                    break
                if proc.poll() is not None:
                    raise BenchError("%s exited with %s with %d of %d window(s) shown" % (
                        path, proc.returncode, len(mapped), count))
                if time.monotonic() > deadline:
                    raise BenchError("%d of %d windows of %s after 60 s" % (len(mapped), count, path))
                time.sleep(0.005)
            # What the tree says, as a check of the events.
            seen = len(self.sway.windows(app_id))
            if seen != count:
                raise BenchError("sway lists %d window(s) of %s, expected %d" % (seen, app_id, count))
        except BaseException:
            stop_process(proc, grace=5)
            raise
        return proc, max(mapped) - start

    def end(self, name, proc):
        path, app_id = self.programs[name]
        terminate(name, path, proc)
        deadline = time.monotonic() + 30
        while self.sway.windows(app_id):
            if time.monotonic() > deadline:
                raise BenchError("windows of %s still there 30 s after it ended" % path)
            time.sleep(0.05)


@contextlib.contextmanager
def on_sway(outputs, name, floor):
    work_dir = os.path.join(WORK, name)
    os.makedirs(work_dir, exist_ok=True)
    sway = wlrig.Sway(work_dir, outputs)
    try:
        yield OnSway(sway, floor)
    finally:
        sway.stop()


def bench_wayland_startup(floor, repeats):
    times = {"pelcor": [], "floor": []}
    with on_sway(WAYLAND_OUTPUTS, "wayland-startup", floor) as programs:
        log("Wayland start-up on two outputs, %d of each" % repeats)
        for r, name in alternating(repeats):
            proc, seconds = programs.launch(name, len(WAYLAND_OUTPUTS), "wayland-startup-%s.log" % name)
            programs.end(name, proc)
            if r >= 0:
                times[name].append(seconds)
            time.sleep(0.2)
    return times


def report_wayland_startup(times):
    return report_startup_times("7. Start-up of the Wayland front end (headless sway)",
                                ("build/host/bin/pelcor", "wayland_floor"), times, "Wayland start-up",
                                WAYLAND_STARTUP_GOALS)


def bench_wayland_memory(floor, repeats):
    peaks = {"pelcor": [], "floor": []}
    with on_sway([wlrig.output("HEADLESS-1", *MEMORY_SIZE)], "wayland-memory", floor) as programs:
        log("Wayland peak memory at %s, %d of each" % (size_name(MEMORY_SIZE), repeats))
        for r, name in alternating(repeats):
            proc, _ = programs.launch(name, 1, "wayland-memory-%s.log" % name)
            try:
                peak = settled_peak(proc)
            except BaseException:
                stop_process(proc, grace=5)
                raise
            programs.end(name, proc)
            if r >= 0:
                peaks[name].append(peak)
            time.sleep(0.2)
    return peaks


def report_wayland_memory(peaks, repeats):
    return report_peak_memory(
        "8. Peak memory of the Wayland front end on one %s output: VmHWM (median of %d, MiB)"
        % (size_name(MEMORY_SIZE), repeats), ("build/host/bin/pelcor", "wayland_floor"), peaks, "buffer",
        "Wayland memory", WAYLAND_MEMORY_GOAL)


# Both outputs' modes, switched between in turns, and the device sizes of
# the pictures on them: the second output is turned a quarter.
FOLLOW_MODES = {"big": (1920, 1080), "small": (1280, 720)}
FOLLOW_SIZES = {name: sorted([(w, h), (h, w)]) for name, (w, h) in FOLLOW_MODES.items()}
FOLLOW_GOAL = 1.0
STAMP_MOD = 1 << 32


def now_stamp():
    # libwayland stamps its log in microseconds of the real-time clock,
    # modulo 2^32.
    return (time.time_ns() // 1000) % STAMP_MOD


def seconds(later, earlier):
    return ((later - earlier + STAMP_MOD // 2) % STAMP_MOD - STAMP_MOD // 2) / 1e6


def log_lines(log_path):
    with open(log_path, errors="replace") as f:
        return f.readlines()


def shown_at(log_path, wanted, first_line=0, timeout=30):
    """The stamp of the first commit after the log's `first_line` from
    which the live surfaces show pictures of exactly the `wanted` sizes,
    and that of the last wl_output event before it (the compositor's
    last word of the change)."""
    deadline = time.monotonic() + timeout
    while True:
        buffers, pending, shown = {}, {}, {}
        told = None
        for number, line in enumerate(log_lines(log_path)):
            if not line.startswith("["):
                continue
            stamp = int(round(float(line[1:line.index("]")]) * 1000))
            if " -> " not in line:
                if number >= first_line and "wl_output@" in line:
                    told = stamp
                continue
            call = line.split(" -> ", 1)[1].strip()
            target, _, rest = call.partition(".")
            request, _, arguments = rest.partition("(")
            arguments = [a.strip() for a in arguments.rstrip(")").split(",")]
            if request == "create_buffer":
                buffers[arguments[0].split()[-1]] = (int(arguments[2]), int(arguments[3]))
            elif request == "attach" and target.startswith("wl_surface@"):
                pending[target] = buffers.get(arguments[0])
            elif request == "commit" and target in pending:
                shown[target] = pending[target]
                if number >= first_line and sorted(shown.values()) == wanted:
                    return stamp, told
            elif request == "destroy" and target.startswith("wl_surface@"):
                pending.pop(target, None)
                shown.pop(target, None)
        if time.monotonic() > deadline:
            raise BenchError("no pictures of %s in %s after %d s" % (wanted, log_path, timeout))
        time.sleep(0.005)


class WaylandFollow(FollowUp):
    """Both outputs of a headless sway (those of wayland-startup) switch
    mode, 1920x1080 to 1280x720 and back in turns, by one swaymsg command.
    The follow-up: from the command's return until every window of the
    running program has committed the picture of its output's new size.
    Against it, the program's own start-up on the same new layout: from its
    launch until the same. sway says nothing when a mapped window takes a
    new buffer (its view geometry stays as it was), so both are read from
    the program's own protocol log (WAYLAND_DEBUG, the same few lines in
    both). sway may answer the command only after the pictures are shown
    (it sets the outputs' modes one after the other), which counts as no
    time; the time from its last event of the change to the pictures is
    shown too. The first timed round also checks the followed pictures
    against pelcor-render. Goal: the follow-up at most 1.0x the start-up,
    median and 90th percentile."""

    KINDS = ("follow", "told", "startup")
    DOING = "Wayland follow-up of a mode change on two outputs, %d of each"

    @contextlib.contextmanager
    def running(self):
        self.work_dir = os.path.join(WORK, "wayland-follow")
        os.makedirs(self.work_dir, exist_ok=True)
        self.sway = wlrig.Sway(self.work_dir, WAYLAND_OUTPUTS)
        self.env = dict(self.sway.client_env(), WAYLAND_DEBUG="client")
        self.logs = []
        self.proc = None
        try:
            self.layout = "big"
            self.proc, _ = self.launch(self.layout)
            yield
        finally:
            if self.proc is not None:
                stop_process(self.proc, grace=5)
            self.sway.stop()

    def steps(self, repeats):
        """Each round: the running program follows a change of the layout,
        then it is ended and started anew on that layout."""
        for r in range(-1, repeats):
            yield r, self.follow
            yield r, self.start_up

    def launch(self, layout):
        self.logs.append(os.path.join(self.work_dir, "pelcor-%d.log" % len(self.logs)))
        # A log of an earlier run would be appended to.
        if os.path.exists(self.logs[-1]):
            os.remove(self.logs[-1])
        since = now_stamp()
        proc = spawn([PELCOR_NATIVE], env=self.env, log_path=self.logs[-1], cwd=WORK)
        try:
            return proc, seconds(shown_at(self.logs[-1], FOLLOW_SIZES[layout])[0], since)
        except BaseException:
            stop_process(proc, grace=5)
            raise

    def end(self, proc):
        terminate("pelcor", PELCOR_NATIVE, proc)
        deadline = time.monotonic() + 30
        while self.sway.windows():
            if time.monotonic() > deadline:
                raise BenchError("windows of pelcor still there 30 s after it ended")
            time.sleep(0.05)

    def check_exact(self, layout):
        for name, o in self.sway.outputs().items():
            render_path = os.path.join(self.work_dir, "render-%dx%d.ppm" % (o.device_width, o.device_height))
            run([PELCOR_RENDER, "--size", "%dx%d" % (o.device_width, o.device_height), "--out", render_path])
            capture = self.sway.settled_capture(name, os.path.join(self.work_dir, "capture.ppm"))
            if capture != images.read_ppm(render_path):
                raise BenchError("%s does not show the pattern for its %s layout" % (name, layout))

    def follow(self, r):
        self.layout = "small" if self.layout == "big" else "big"
        first_line = len(log_lines(self.logs[-1]))
        self.sway.command(", ".join("output %s mode %dx%d" % ((o.name,) + FOLLOW_MODES[self.layout])
                                    for o in WAYLAND_OUTPUTS))
        returned = now_stamp()
        shown, told = shown_at(self.logs[-1], FOLLOW_SIZES[self.layout], first_line)
        # sway may answer only after the program has shown both
        # pictures: no time after the return, then.
        follow = max(0.0, seconds(shown, returned))
        if r == 0:
            self.check_exact(self.layout)
        return {"follow": follow, "told": seconds(shown, told)}

    def start_up(self, _round):
        self.end(self.proc)
        self.proc = None
        time.sleep(0.2)
        self.proc, startup = self.launch(self.layout)
        return {"startup": startup}

    @staticmethod
    def report(times, repeats):
        print()
        print("10. The Wayland front end following a mode change of both outputs (headless sway), against its")
        print("    start-up on the new layout, until every new picture is committed (%d of each, ms)" % repeats)
        rows, figures = [], []
        for label, key in (("follow-up after the command", "follow"), ("start-up", "startup"),
                           ("follow-up after sway's last event", "told")):
            values = sorted(times[key])
            p90 = values[min(len(values) - 1, int(0.9 * len(values)))]
            rows.append([label, "%.0f" % (median(values) * 1e3), "%.0f" % (p90 * 1e3),
                         spread(values, 1e3, "%.0f")])
            figures.append((median(values), p90))
        median_ratio, p90_ratio = figures[0][0] / figures[1][0], figures[0][1] / figures[1][1]
        rows.append(["ratio after the command", "%.2fx" % median_ratio, "%.2fx" % p90_ratio, ""])
        rows.append(["ratio after the last event", "%.2fx" % (figures[2][0] / figures[1][0]),
                     "%.2fx" % (figures[2][1] / figures[1][1]), ""])
        print_table(["", "median", "p90", "range"], rows)
        worse = max(median_ratio, p90_ratio)
        return ("Wayland follow-up <= %.1fx the start-up (median, p90)" % FOLLOW_GOAL, worse,
                "%.2fx, %.2fx" % (median_ratio, p90_ratio), worse <= FOLLOW_GOAL)
