"""1-3 and 13: pelcor.exe under Wine: its first paint, start-up and peak
memory against a floor, and its following of a mode change."""

import contextlib
import ctypes
import os
import subprocess
import time

import images
import winerig
import xwindows
from measure import (
    BUILD,
    FLOOR_TITLE,
    MEMORY_SIZE,
    PELCOR_RENDER,
    PELCOR_TITLE,
    TWO_MONITORS,
    WORK,
    BenchError,
    FollowUp,
    alternating,
    log,
    median,
    ms,
    parse_lines,
    print_table,
    report_follow_up,
    report_peak_memory,
    report_startup_times,
    settled_peak,
    size_name,
    spread,
)
from procs import run, spawn, stop_process, tail
from winerig import WINE64
from xdisplay import CHANGED, CHANGED_MODELINE, FULL, MapWatcher, set_mode, x_display, xrandr
from xwindows import pelcor_windows

PREFIX = os.path.join(WORK, "prefix")

PELCOR_EXE = os.path.join(BUILD, "win64", "pelcor.exe")
CHANGE_TOOL = os.path.join(BUILD, "win64", "change_display.exe")

PAINT_SIZES = [(1920, 1080), (3840, 2160), (7680, 4320)]
PAINT_GOAL_SIZE = (3840, 2160)
PAINT_GOAL = 2.0
STARTUP_GOAL = 1.1
MEMORY_GOAL = 1.1


class Wine(winerig.Wine):
    """Our prefix, kept from run to run, and a Wine server that stays up for
    each display; the lock on the prefix is held for the whole run."""

    READY_MARK = ".pelcor-bench-ready"

    def __init__(self):
        super().__init__(PREFIX, None)

    @contextlib.contextmanager
    def server(self, display):
        """A persistent Wine server for the display, so that launches that
        are timed do not also start one; stopped with wineserver -k."""
        self.display = display
        self.env["DISPLAY"] = display
        self.ensure_prefix(os.path.join(WORK, "wineboot.log"))
        self.kill_server()
        try:
            # It goes into the background; its output goes to a file, as a
            # pipe would stay open as long as it runs.
            with open(os.path.join(WORK, "wineserver.log"), "ab") as out:
                subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.STDOUT, timeout=60, check=True)
            yield
        finally:
            self.kill_server()

    def kill_server(self):
        super().kill_server()
        if os.path.isdir(self.prefix):
            self.wait_server(60)

    def version(self):
        result = run([WINE64, "--version"], env=self.env, timeout=120, check=False)
        return result.stdout.decode(errors="replace").strip() or "wine64"


def bench_paint(wine, harness, repeats, step_repeats):
    results = {size_name(s): {"pattern": [], "floor": []} for s in PAINT_SIZES}
    steps = {}
    biggest = (max(w for w, _ in PAINT_SIZES), max(h for _, h in PAINT_SIZES))
    with x_display([(0, 0) + biggest], "paint") as display, wine.server(display):
        env = wine.env

        out_path = os.path.join(WORK, "paint.out")

        def paint(kind, size):
            # Into a file rather than a pipe: Wine's own processes, started
            # by the first program, inherit its output and would hold a pipe
            # open long after the program has ended.
            with open(out_path, "wb") as out:
                proc = spawn([WINE64, harness, kind, size_name(size)], env=env, stdout=out,
                             log_path=os.path.join(WORK, "paint.log"))
                try:
                    code = proc.wait(120)
                finally:
                    stop_process(proc, grace=5)
            if code != 0:
                raise BenchError("first_paint_bench %s %s failed with %d:\n%s"
                                 % (kind, size_name(size), code, tail(os.path.join(WORK, "paint.log"))))
            with open(out_path, "rb") as f:
                return f.read().decode(errors="replace")

        # Untimed: Wine's own start-up work settles before the first figure.
        paint("floor", (640, 480))
        paint("pattern", (640, 480))
        for size in PAINT_SIZES:
            log("first paint at %s, %d of each" % (size_name(size), repeats))
            for r in range(repeats):
                for kind in (("pattern", "floor") if r % 2 == 0 else ("floor", "pattern")):
                    rows = parse_lines(paint(kind, size), "paint")
                    if len(rows) != 1:
                        raise BenchError("first_paint_bench %s %s printed no figure" % (kind, size_name(size)))
                    results[size_name(size)][kind].append(rows[0][3])
        log("the pattern's first paint step by step at %s, %d times" % (size_name(PAINT_GOAL_SIZE), step_repeats))
        for _ in range(step_repeats):
            for _w, _h, name, us in parse_lines(paint("steps", PAINT_GOAL_SIZE), "step"):
                steps.setdefault(name, []).append(us)
    return {"paint": results, "steps": steps}


def report_paint(data, repeats):
    print()
    print("1. First paint under Wine's GDI, one new process a paint (median of %d, ms)" % repeats)
    print("   pattern: PatternWindow::Paint (layout, memory DC and bitmap, drawing, BitBlt to the window)")
    print("   floor:   the same memory DC and bitmap, one FillRect of the canvas, one BitBlt")
    rows = []
    for size in PAINT_SIZES:
        r = data["paint"][size_name(size)]
        p, f = median(r["pattern"]), median(r["floor"])
        rows.append([size_name(size), "%.1f" % ms(p), "%.1f" % ms(f), "%.2fx" % (p / f),
                     spread(r["pattern"], 1e-3), spread(r["floor"], 1e-3)])
    print_table(["size", "pattern", "floor", "ratio", "pattern range", "floor range"], rows)
    steps = data["steps"]
    if steps:
        total = sum(median(v) for v in steps.values())
        print("  The pattern's first paint step by step at %s (median, ms):" % size_name(PAINT_GOAL_SIZE))
        print_table(["step", "ms", "share"],
                    [[name, "%.1f" % ms(median(v)), "%.0f%%" % (100.0 * median(v) / total)] for name, v in steps.items()],
                    indent="    ")
    r = data["paint"][size_name(PAINT_GOAL_SIZE)]
    ratio = median(r["pattern"]) / median(r["floor"])
    return ("first paint at %s <= %.1fx the floor" % (size_name(PAINT_GOAL_SIZE), PAINT_GOAL), ratio,
            "%.2fx" % ratio, ratio <= PAINT_GOAL)


def launch(wine, display, exe, title, count, watcher, log_name):
    """Starts the exe; returns the process, and the seconds from the launch
    until `count` windows titled `title` were mapped."""
    if watcher.count(title) != 0:
        raise BenchError("windows titled %r are still on the display" % title)
    start = time.monotonic()
    proc = wine.start(exe, os.path.join(WORK, log_name))
    try:
        shown = watcher.wait(title, count, 60, proc)
    except BaseException:
        stop_process(proc, grace=5)
        raise
    return proc, shown - start


def end_program(proc, watcher, title):
    # Killed rather than told to close: closing shown windows makes Wine
    # wait two seconds a window for a window manager, which these displays
    # do not have.
    stop_process(proc, grace=5)
    watcher.wait(title, 0, 30, at_least=False)


def bench_startup(wine, floor_exe, repeats):
    programs = {"pelcor": (PELCOR_EXE, PELCOR_TITLE), "floor": (floor_exe, FLOOR_TITLE)}
    times = {"pelcor": [], "floor": []}
    count = len(TWO_MONITORS)
    with x_display(TWO_MONITORS, "startup") as display, wine.server(display):
        watcher = MapWatcher(display)
        try:
            log("start-up on two monitors, %d of each" % repeats)
            for r, name in alternating(repeats):
                exe, title = programs[name]
                proc, seconds = launch(wine, display, exe, title, count, watcher, "startup-%s.log" % name)
                try:
                    # What xdotool finds, as a check of the watcher.
                    seen = len(pelcor_windows(display, title))
                    if seen != count:
                        raise BenchError("xdotool sees %d %r window(s), expected %d" % (seen, title, count))
                finally:
                    end_program(proc, watcher, title)
                if r >= 0:
                    times[name].append(seconds)
                time.sleep(0.2)
        finally:
            watcher.close()
    return times


def report_startup(times):
    return report_startup_times("2. Start-up under Wine", ("pelcor.exe", "floor_app.exe"), times, "start-up",
                                (STARTUP_GOAL, None))


def bench_memory(wine, floor_exe, repeats):
    programs = {"pelcor": (PELCOR_EXE, PELCOR_TITLE), "floor": (floor_exe, FLOOR_TITLE)}
    peaks = {"pelcor": [], "floor": []}
    with x_display([(0, 0) + MEMORY_SIZE], "memory") as display, wine.server(display):
        watcher = MapWatcher(display)
        try:
            log("peak memory at %s, %d of each" % (size_name(MEMORY_SIZE), repeats))
            for r, name in alternating(repeats):
                exe, title = programs[name]
                proc, _ = launch(wine, display, exe, title, 1, watcher, "memory-%s.log" % name)
                try:
                    # The process started is the one running the exe.
                    with open("/proc/%d/cmdline" % proc.pid, "rb") as f:
                        if os.path.basename(exe).encode() not in f.read():
                            raise BenchError("process %d is not running %s" % (proc.pid, exe))
                    peak = settled_peak(proc)
                finally:
                    end_program(proc, watcher, title)
                if r >= 0:
                    peaks[name].append(peak)
                time.sleep(0.2)
        finally:
            watcher.close()
    return peaks


def report_memory(peaks, repeats):
    return report_peak_memory(
        "3. Peak memory on one %s monitor: VmHWM of the process running the exe (median of %d, MiB)"
        % (size_name(MEMORY_SIZE), repeats), ("pelcor.exe", "floor_app.exe"), peaks, "canvas", "memory", MEMORY_GOAL)


class PictureProbe:
    """Tells, by reading a few pixels of the screen through Xlib, when it
    shows a given picture: the pixels where that picture differs from black
    and from the picture shown before. Reading them takes well under a
    millisecond, so the moment is known to within the polling."""

    POINTS = 24

    class _Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p)]

    def __init__(self, display):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(self._Image)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.POINTER(self._Image), ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(self._Image)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        # A point outside a screen that has just shrunk is an error, not an end.
        self._handler = handler_type(lambda _display, _error: 0)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self._handler)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise BenchError("cannot open X display %s" % display)
        self.root = x.XDefaultRootWindow(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def pixel(self, px, py):
        image = self.x.XGetImage(self.dpy, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        try:
            value = self.x.XGetPixel(image, 0, 0)
        finally:
            self.x.XDestroyImage(image)
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)

    @classmethod
    def points(cls, picture, before):
        """Points spread over `picture` (an images.Image) where it is neither
        black nor what `before` shows there."""
        chosen = []
        step = max(1, picture.width * picture.height // (cls.POINTS * 40))
        for i in range(0, picture.width * picture.height, step):
            px, py = i % picture.width, i // picture.width
            want = picture.pixel(px, py)
            if want == (0, 0, 0):
                continue
            if before is not None and px < before.width and py < before.height and before.pixel(px, py) == want:
                continue
            chosen.append((px, py, want))
        if len(chosen) < cls.POINTS:
            raise BenchError("too few telling pixels in the %dx%d picture" % (picture.width, picture.height))
        return chosen[:: len(chosen) // cls.POINTS][: cls.POINTS]

    def wait(self, points, timeout, proc=None):
        """The time.monotonic() at which every point first showed its
        colour."""
        deadline = time.monotonic() + timeout
        while True:
            if all(self.pixel(px, py) == want for px, py, want in points):
                return time.monotonic()
            if proc is not None and proc.poll() is not None:
                raise BenchError("the program exited with %s before showing its picture" % proc.returncode)
            if time.monotonic() > deadline:
                raise BenchError("the picture did not show within %d s" % timeout)
            time.sleep(0.001)


class WineFollow(FollowUp):
    """How long pelcor.exe under Wine takes to show its new picture after a
    mode change (1920x1080 to 1280x720 on Xvfb, made by change_display.exe
    in the same prefix, as in the tests), against its own start-up on
    1280x720, in alternate rounds; both until the screen shows the new
    picture (PictureProbe). The follow-up is timed from the change tool's
    exit, the start-up from the launch. The first round checks the followed
    picture pixel for pixel."""

    DOING = "Wine follow-up of a mode change against a start-up, %d of each"

    def __init__(self, wine):
        self.wine = wine

    @contextlib.contextmanager
    def running(self):
        self.work_dir = os.path.join(WORK, "wine-follow")
        os.makedirs(self.work_dir, exist_ok=True)
        self.pictures = {}
        for size in (FULL, CHANGED):
            base = os.path.join(self.work_dir, "render-%dx%d" % size)
            run([PELCOR_RENDER, "--size", "%dx%d" % size, "--out", base + ".ppm",
                 "--approximate", base + "-approximate.ppm"])
            self.pictures[size] = (images.read_ppm(base + ".ppm"), images.read_ppm(base + "-approximate.ppm"))
        self.follow_points = PictureProbe.points(self.pictures[CHANGED][0], self.pictures[FULL][0])
        self.start_points = PictureProbe.points(self.pictures[CHANGED][0], None)
        self.full_points = PictureProbe.points(self.pictures[FULL][0], None)
        with x_display([(0, 0) + FULL], "wine-follow") as display, self.wine.server(display):
            self.display = display
            self.env = dict(os.environ, DISPLAY=display)
            self.probe = PictureProbe(display)
            try:
                yield
            finally:
                self.probe.close()

    def add_mode(self):
        # Xvfb forgets a mode it was given once its mode is set again.
        if ("%dx%d" % CHANGED) not in run(["xrandr"], env=self.env, timeout=30).stdout.decode():
            xrandr(self.env, "--newmode", "%dx%d" % CHANGED, *CHANGED_MODELINE)
            xrandr(self.env, "--addmode", "screen", "%dx%d" % CHANGED)

    def start(self):
        return self.wine.start(PELCOR_EXE, os.path.join(WORK, "wine-follow-program.log"))

    def end(self, proc):
        stop_process(proc, grace=5)
        set_mode(self.env, FULL)
        time.sleep(0.3)

    def follow(self, r):
        self.add_mode()
        proc = self.start()
        self.probe.wait(self.full_points, 60, proc)
        time.sleep(0.3)
        changer = self.wine.start(CHANGE_TOOL, os.path.join(WORK, "wine-follow-change.log"), args=["%dx%d" % CHANGED])
        if changer.wait(60) != 0:
            raise BenchError("change_display.exe failed:\n%s" % tail(os.path.join(WORK, "wine-follow-change.log")))
        returned = time.monotonic()
        seconds = self.probe.wait(self.follow_points, 30, proc) - returned
        if r < 0:
            shot = xwindows.settled_screenshot(self.display, os.path.join(self.work_dir, "followed.ppm"))
            want, approximate = self.pictures[CHANGED]
            images.assert_same_image(want, shot, self.work_dir, "followed", approximate=approximate)
        self.end(proc)
        return {"follow-up": seconds}

    def start_up(self, _round):
        self.add_mode()
        set_mode(self.env, CHANGED)
        time.sleep(0.3)
        started = time.monotonic()
        proc = self.start()
        seconds = self.probe.wait(self.start_points, 60, proc) - started
        self.end(proc)
        return {"start-up": seconds}

    @staticmethod
    def report(times, repeats):
        return report_follow_up(
            "Wine", times, repeats, "build/win64/pelcor.exe",
            ["from the change tool's exit after a mode change (%dx%d to %dx%d) until the screen" % (FULL + CHANGED),
             "shows the new picture, against pelcor.exe's start-up on %dx%d" % CHANGED])
