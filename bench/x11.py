"""5, 6 and 11: the native X11 program: its start-up and peak memory
against native_floor, and its following of a mode change."""

import contextlib
import os
import time

from measure import (
    FLOOR_TITLE,
    MEMORY_SIZE,
    PELCOR_NATIVE,
    PELCOR_TITLE,
    TWO_MONITORS,
    WORK,
    BenchError,
    FollowUp,
    alternating,
    log,
    median,
    print_table,
    report_follow_up,
    report_startup_times,
    settled_peak,
    size_name,
    spread,
    status_kb,
    terminate,
)
from procs import spawn, stop_process
from xdisplay import CHANGED, CHANGED_MODELINE, FULL, MapWatcher, set_mode, x_display, xrandr
from xwindows import pelcor_windows

# The most the median's ratio to the floor may be, and the 90th
# percentile's.
NATIVE_STARTUP_GOALS = (1.1, 1.2)
NATIVE_MEMORY_GOAL = 1.1


class Native:
    """build/host/bin/pelcor and native_floor on one X display: each started
    straight from here (no Wine in between), ended with SIGTERM and waited
    for, so that the next run finds the display empty."""

    def __init__(self, display, floor, watcher):
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.display = display
        self.watcher = watcher
        self.programs = {"pelcor": (PELCOR_NATIVE, PELCOR_TITLE), "floor": (floor, FLOOR_TITLE)}

    def launch(self, name, count, log_name):
        """Starts one program; returns the process, and the seconds from its
        start until `count` of its windows were mapped."""
        path, title = self.programs[name]
        if self.watcher.count(title) != 0:
            raise BenchError("windows titled %r are still on the display" % title)
        log_path = os.path.join(WORK, log_name)
        start = time.monotonic()
        proc = spawn([path], env=self.env, log_path=log_path)
        try:
            shown = self.watcher.wait(title, count, 60, proc)
            # What xdotool finds, as a check of the watcher.
            seen = len(pelcor_windows(self.display, title))
            if seen != count:
                raise BenchError("xdotool sees %d %r window(s), expected %d" % (seen, title, count))
        except BaseException:
            stop_process(proc, grace=5)
            raise
        return proc, shown - start

    def end(self, name, proc):
        path, title = self.programs[name]
        terminate(name, path, proc)
        self.watcher.wait(title, 0, 30, at_least=False)


def bench_native_startup(floor, repeats):
    times = {"pelcor": [], "floor": []}
    count = len(TWO_MONITORS)
    with x_display(TWO_MONITORS, "native-startup") as display:
        watcher = MapWatcher(display)
        try:
            native = Native(display, floor, watcher)
            log("native start-up on two monitors, %d of each" % repeats)
            for r, name in alternating(repeats):
                proc, seconds = native.launch(name, count, "native-startup-%s.log" % name)
                native.end(name, proc)
                if r >= 0:
                    times[name].append(seconds)
                time.sleep(0.2)
        finally:
            watcher.close()
    return times


def report_native_startup(times):
    return report_startup_times("5. Start-up of the native X11 program", ("build/host/bin/pelcor", "native_floor"),
                                times, "native start-up", NATIVE_STARTUP_GOALS)


def memory_breakdown(pid):
    """The resident memory now, by kind, in bytes: the program's own pages
    (RssAnon), mapped files (RssFile) and shared memory (RssShmem, the
    MIT-SHM segment)."""
    return {field: (status_kb(pid, field) or 0) * 1024 for field in ("VmRSS", "RssAnon", "RssFile", "RssShmem")}


def bench_native_memory(floor, repeats):
    peaks = {"pelcor": [], "floor": []}
    after = {}
    with x_display([(0, 0) + MEMORY_SIZE], "native-memory") as display:
        watcher = MapWatcher(display)
        try:
            native = Native(display, floor, watcher)
            log("native peak memory at %s, %d of each" % (size_name(MEMORY_SIZE), repeats))
            for r, name in alternating(repeats):
                proc, _ = native.launch(name, 1, "native-memory-%s.log" % name)
                try:
                    peak = settled_peak(proc)
                    now = memory_breakdown(proc.pid)
                except BaseException:
                    stop_process(proc, grace=5)
                    raise
                native.end(name, proc)
                if r >= 0:
                    peaks[name].append(peak)
                    after[name] = now
                time.sleep(0.2)
        finally:
            watcher.close()
    return {"peaks": peaks, "after": after}


def report_native_memory(data, repeats):
    peaks, after = data["peaks"], data["after"]
    image = MEMORY_SIZE[0] * MEMORY_SIZE[1] * 4
    p, f = median(peaks["pelcor"]), median(peaks["floor"])
    mib = lambda b: "%.1f" % (b / 1048576.0)
    print()
    print("6. Peak memory of the native X11 program on one %s monitor: VmHWM (median of %d, MiB)"
          % (size_name(MEMORY_SIZE), repeats))
    print("   VmHWM counts the program's own pages, its mapped files and the MIT-SHM pages it has touched;")
    print("   the columns on the right are what is resident once the windows are shown (the last run).")
    rows = []
    for name, label in (("pelcor", "build/host/bin/pelcor"), ("floor", "native_floor")):
        now = after[name]
        rows.append([label, mib(median(peaks[name])), spread(peaks[name], 1 / 1048576.0), mib(now["VmRSS"]),
                     mib(now["RssAnon"]), mib(now["RssFile"]), mib(now["RssShmem"])])
    rows += [["pelcor - floor", mib(p - f), "", "", "", "", ""],
             ["image %dx%dx4" % MEMORY_SIZE, mib(image), "", "", "", "", ""],
             ["(pelcor - floor) / image", "%.2fx" % ((p - f) / image), "", "", "", "", ""]]
    print_table(["", "VmHWM", "range", "RSS after", "anon", "file", "shmem"], rows)
    ratio = (p - f) / image
    return ("native memory above the floor <= %.1fx the image" % NATIVE_MEMORY_GOAL, ratio, "%.2fx" % ratio,
            ratio <= NATIVE_MEMORY_GOAL)


class X11Follow(FollowUp):
    """How long the X11 program takes to follow a mode change (1920x1080 to
    1280x720 on Xvfb's RandR, the xrandr command as in the tests), against
    its own start-up on the 1280x720 layout, in alternate rounds. A window
    counts as shown with its new picture when the server reports it at its
    new rectangle (ConfigureNotify) or mapped (MapNotify), as for the
    start-up figure: the program draws every picture before it resizes or
    maps a window. The change is timed from xrandr's return; the start-up
    from the launch."""

    DOING = "X11 follow-up of a mode change against a start-up, %d of each"

    @contextlib.contextmanager
    def running(self):
        with x_display([(0, 0) + FULL], "x11-follow") as display:
            self.env = dict(os.environ, DISPLAY=display)
            self.env.pop("WAYLAND_DISPLAY", None)
            xrandr(self.env, "--newmode", "%dx%d" % CHANGED, *CHANGED_MODELINE)
            xrandr(self.env, "--addmode", "screen", "%dx%d" % CHANGED)
            self.watcher = MapWatcher(display)
            try:
                yield
            finally:
                self.watcher.close()

    def launch(self, label):
        if self.watcher.count(PELCOR_TITLE) != 0:
            raise BenchError("Pelcor windows are still on the display")
        start = time.monotonic()
        proc = spawn([PELCOR_NATIVE], env=self.env, log_path=os.path.join(WORK, "x11-follow-%s.log" % label))
        try:
            shown = self.watcher.wait(PELCOR_TITLE, 1, 60, proc)
        except BaseException:
            stop_process(proc, grace=5)
            raise
        return proc, shown - start

    def end(self, proc):
        terminate("pelcor", PELCOR_NATIVE, proc)
        self.watcher.wait(PELCOR_TITLE, 0, 30, at_least=False)
        set_mode(self.env, FULL)
        time.sleep(0.2)

    def follow(self, _round):
        proc, _ = self.launch("follow-up")
        window = self.watcher.windows(PELCOR_TITLE)[0]
        # What the change does to the other clients is not timed.
        time.sleep(0.3)
        asked = time.monotonic()
        set_mode(self.env, CHANGED)
        returned = time.monotonic()
        seconds = self.watcher.wait_configured(window, CHANGED, asked, 30, proc) - returned
        self.end(proc)
        return {"follow-up": seconds}

    def start_up(self, _round):
        set_mode(self.env, CHANGED)
        time.sleep(0.3)
        proc, seconds = self.launch("start-up")
        self.end(proc)
        return {"start-up": seconds}

    @staticmethod
    def report(times, repeats):
        return report_follow_up(
            "X11", times, repeats, "build/host/bin/pelcor",
            ["from xrandr's return after a mode change (%dx%d to %dx%d) until the window is at its" % (FULL + CHANGED),
             "new size with its new picture, against the program's start-up on %dx%d" % CHANGED])
