#!/usr/bin/python3
"""`make bench`: Pelcor's speed and memory, each against a floor measured
side by side in the same run, printed as tables.

  bench/run.py [--only paint,startup,memory,host,native-startup,native-memory,wayland-startup,wayland-memory,web,
                      x11-follow,wayland-follow,web-follow,wine-follow]
               [--quick]

1. paint    The first paint of a pattern window under Wine's GDI against the
            floor (one FillRect of the whole canvas and one BitBlt, the
            canvas made the same way), at 1920x1080, 3840x2160 and 7680x4320,
            one process a paint (bench/first_paint_bench.cpp says why).
            The X display is 7680x4320, so every window is whole on it and
            the BitBlt goes to a real window of the full size.
            Goal: at most 2x the floor at 3840x2160.
2. startup  From launch until every window is mapped on a two-monitor display
            (1920x1080 and 1080x1920 beside it), pelcor.exe against
            floor_app.exe, which opens the same windows and paints them black.
            Goal: a median at most 1.1x the floor's.
3. memory   Peak resident memory (VmHWM in /proc/PID/status) of the process
            that runs each exe on one 3840x2160 monitor; pelcor.exe minus the
            floor, against the canvas (3840*2160*4 bytes).
            Goal: at most 1.1x the canvas.
4. host     The drawing core's picture (pelcor::RenderPattern, what
            pelcor-render and the native program draw) against a plain fill
            of the same canvas on the software GDI, per megapixel, one
            process a run; also the pelcor-render command writing a PPM.
5. native-startup
            From launch until every window is mapped on the same two-monitor
            display, the native build/host/pelcor against native_floor
            (bench/native_floor.cpp), which finds the monitors the same way,
            fills one image of each monitor's size and shows it with one
            XPutImage. Each run is ended with SIGTERM and waited for.
            Goal: a median at most 1.1x the floor's, a 90th percentile at
            most 1.2x the floor's.
6. native-memory
            Peak resident memory (VmHWM) of build/host/pelcor on one
            3840x2160 monitor (24-bit Xvfb) minus native_floor's, against
            the image (3840*2160*4 bytes). VmHWM counts the pages of the
            MIT-SHM segment that the program has touched as well as its own
            heap; the floor's image is ordinary heap.
            Goal: at most 1.1x the image.
7. wayland-startup
            From launch until every window shows its first picture on a
            headless sway with two outputs of the same sizes (the second
            one rotated), build/host/pelcor against wayland_floor
            (bench/wayland_floor.cpp: one wl_shm buffer an output, one
            fill, the same fullscreen toplevels). sway maps a window at its
            first buffer and says so at once ("new" window event); the last
            of those is the end of the start-up.
            Goal: a median at most 1.2x the floor's, a 90th percentile at
            most 1.3x the floor's.
8. wayland-memory
            Peak resident memory (VmHWM) of build/host/pelcor on one
            3840x2160 output of a headless sway minus wayland_floor's,
            against the buffer (3840*2160*4 bytes); the wl_shm pages count
            once written.
            Goal: at most 1.1x the buffer.
9. web     From navigation until the first frame that shows the whole
            picture, the web page (build/web/pelcor.html) against
            web_floor.html (bench/web_floor.html), which fills a canvas of
            the same size from WebAssembly, in headless Chromium on one
            screen, the page's viewport filling it: 3840x2160 at device
            pixel ratio 2, then 1920x1080 at ratio 1, each in a new tab of
            its own browser, page and floor in turns. The first round also
            checks that the page shows the pattern exactly.
            Goals: median at most 1.2x the floor's, 90th percentile at most
            1.3x the floor's, at each size.
10. web-follow
            The web page covering every screen when a screen is added,
            against covering every screen of the new layout afresh
            (bench_web_follow says how). Goal: at most 1.0x.
11. x11-follow
            The native program on X11 following a mode change, against its
            own start-up on the new layout (bench_x11_follow says how).
            Goal: at most 1.0x.
12. wayland-follow
            The native program on Wayland following a mode change of both
            outputs, against its own start-up on the new layout
            (bench_wayland_follow says how). Goal: at most 1.0x.
13. wine-follow
            pelcor.exe under Wine following a mode change, against its own
            start-up on the new layout, both until the screen shows the new
            picture (bench_wine_follow says how). Goal: at most 1.0x.
The native sections need only the host build (make build-host), and no
Wine; the Wayland ones also sway (tools/wlrig.py starts it); the web
section needs the web preset and Chromium.

Every start-up figure is the median and the 90th percentile of 21 runs of
each program, the program and its floor in turns, and the ratio of each.
The figures are only printed (and kept in build/bench/results.json); a goal
that is not met does not make the run fail. The exit status is non-zero only
when a benchmark could not run.

Everything started here is stopped again by its PID; the Wine server is
stopped with `wineserver -k` under our own WINEPREFIX, build/bench/prefix,
which a lock keeps to one run at a time. The X displays are numbered 200-249.
Only the Python standard library is used.
"""

import argparse
import contextlib
import ctypes
import json
import os
import select
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The helpers that start X servers, processes and Wine, shared with the
# end-to-end tests.
sys.path.insert(0, os.path.join(ROOT, "tools"))

import chromium  # noqa: E402
import wlrig  # noqa: E402
import images  # noqa: E402
import winerig  # noqa: E402
import xwindows  # noqa: E402
from procs import HarnessError, run, spawn, stop_process, tail  # noqa: E402
from winerig import WINE64  # noqa: E402
from xservers import Arrangement, stop_servers  # noqa: E402
from xwindows import pelcor_windows  # noqa: E402

BUILD = os.path.join(ROOT, "build")
WORK = os.path.join(BUILD, "bench")
PREFIX = os.path.join(WORK, "prefix")
DISPLAY_NUMBERS = range(200, 250)

PELCOR_EXE = os.path.join(BUILD, "win64", "pelcor.exe")
PELCOR_RENDER = os.path.join(BUILD, "host", "pelcor-render")
PELCOR_NATIVE = os.path.join(BUILD, "host", "pelcor")

PAINT_SIZES = [(1920, 1080), (3840, 2160), (7680, 4320)]
PAINT_GOAL_SIZE = (3840, 2160)
PAINT_GOAL = 2.0
TWO_MONITORS = [(0, 0, 1920, 1080), (1920, 0, 1080, 1920)]
STARTUP_GOAL = 1.1
MEMORY_SIZE = (3840, 2160)
MEMORY_GOAL = 1.1
HOST_SIZES = [(1920, 1080), (3840, 2160), (7680, 4320)]
# The most the median's ratio to the floor may be, and the 90th
# percentile's.
NATIVE_STARTUP_GOALS = (1.1, 1.2)
NATIVE_MEMORY_GOAL = 1.1
# The monitors of TWO_MONITORS as sway outputs: the portrait one is a
# 1920x1080 mode turned by 90 degrees.
WAYLAND_OUTPUTS = [wlrig.output("HEADLESS-1", 1920, 1080), wlrig.output("HEADLESS-2", 1920, 1080, 1920, 0, transform="90")]
WAYLAND_STARTUP_GOALS = (1.2, 1.3)
WAYLAND_MEMORY_GOAL = 1.1
PELCOR_PAGE = os.path.join(BUILD, "web", "pelcor.html")
WEB_FLOOR = os.path.join(BUILD, "web", "bench", "web_floor.html")
# The screens of the web page's first picture: size in device pixels, and
# device pixel ratio.
WEB_SCREENS = [((3840, 2160), 2), ((1920, 1080), 1)]
# Headless Chromium's window has this many CSS pixels above its viewport;
# its outer window is made that much taller than the screen, so that the
# viewport is the whole screen.
WEB_WINDOW_TOP = 87
WEB_GOAL = 1.2
WEB_TAIL_GOAL = 1.3

PELCOR_TITLE = "Pelcor"
FLOOR_TITLE = "Pelcor floor"


def log(message):
    print("[bench %s] %s" % (time.strftime("%H:%M:%S"), message), flush=True)


class BenchError(Exception):
    """A benchmark could not run (as opposed to a goal not met)."""


# ---------------------------------------------------------------------------
# Building the benchmark programs


def bench_program(preset, name):
    """The path of one of bench/'s programs in a preset's build (make bench
    builds the presets first)."""
    return require(os.path.join(BUILD, preset, "bench", name), "build the %s preset first (make bench)" % preset)


def require(path, how):
    if not os.path.isfile(path):
        raise BenchError("%s is missing: %s" % (path, how))
    return path


# ---------------------------------------------------------------------------
# X servers


@contextlib.contextmanager
def x_display(monitors, name):
    """An X display with the given monitors: Xvfb for one, Xephyr with one
    screen a monitor joined by Xinerama (inside an Xvfb) for several. The
    servers' logs go to build/bench/<name>/."""
    work_dir = os.path.join(WORK, name)
    os.makedirs(work_dir, exist_ok=True)
    servers = Arrangement(name, monitors, 24).start(work_dir, numbers=DISPLAY_NUMBERS)
    try:
        yield servers[-1].display
    finally:
        stop_servers(servers)


class MapWatcher:
    """Follows, through Xlib, which top-level windows of a display are mapped
    and what they are called, from the X server's own events: no polling.
    The events come in on a connection of their own, read by a thread of
    their own that notes the moment each one arrives; the titles are asked
    for on a second connection. Asking on the watched connection would be
    wrong twice over: the reply waits behind whatever the server does for
    the program meanwhile (a nested Xephyr took 80 ms to answer while it
    put the program's two first pictures), and Xlib takes the events that
    arrive meanwhile into its queue, where no select() on the socket sees
    them. Both once made start-ups look 50 to 130 ms slower than the server
    had shown them, at random."""

    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
    DESTROY_NOTIFY, UNMAP_NOTIFY, MAP_NOTIFY, CONFIGURE_NOTIFY = 17, 18, 19, 22

    class _Event(ctypes.Structure):
        _fields_ = [("longs", ctypes.c_long * 24)]

    def __init__(self, display):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window can go away between its event and our question about it;
        # the error that brings must not end this process.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda _display, _error: 0)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self._handler)
        # Each connection is used by one thread only.
        self.dpy = x.XOpenDisplay(display.encode())
        self.ask = x.XOpenDisplay(display.encode())
        if not self.dpy or not self.ask:
            raise BenchError("cannot open X display %s" % display)
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), self.SUBSTRUCTURE_NOTIFY_MASK)
        # Selected before anything is timed.
        x.XSync(self.dpy, 0)
        self.lock = threading.Condition()
        self.mapped = {}  # window -> title, or None until known
        self.mapped_at = {}  # window -> time.monotonic() of its MapNotify
        self.configured = []  # (time.monotonic(), window, (width, height)) of every ConfigureNotify
        self.events = 0  # how many have been read
        self._stop_read, self._stop_write = os.pipe()
        self._reader = threading.Thread(target=self._read_events, name="map-watcher", daemon=True)
        self._reader.start()

    def close(self):
        os.write(self._stop_write, b"x")
        self._reader.join()
        os.close(self._stop_read)
        os.close(self._stop_write)
        self.x.XCloseDisplay(self.dpy)
        self.x.XCloseDisplay(self.ask)

    def _read_events(self):
        """The reading thread: notes every event the moment it is read."""
        event = self._Event()
        ints = ctypes.cast(ctypes.byref(event), ctypes.POINTER(ctypes.c_int))
        fd = self.x.XConnectionNumber(self.dpy)
        while True:
            # XPending reads what the socket holds; the queue is then
            # emptied before the next select(), so none is left unseen.
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                now = time.monotonic()
                kind = event.longs[0] & 0xFFFFFFFF
                window = event.longs[5] & 0xFFFFFFFFFFFFFFFF
                with self.lock:
                    if kind == self.MAP_NOTIFY:
                        self.mapped[window] = None
                        self.mapped_at[window] = now
                    elif kind in (self.UNMAP_NOTIFY, self.DESTROY_NOTIFY):
                        self.mapped.pop(window, None)
                        self.mapped_at.pop(window, None)
                    elif kind == self.CONFIGURE_NOTIFY:
                        # XConfigureEvent: its width and height at the
                        # 15th and 16th ints.
                        self.configured.append((now, window, (ints[14], ints[15])))
                    self.events += 1
                    self.lock.notify_all()
            if self._stop_read in select.select([fd, self._stop_read], [], [])[0]:
                return

    def _title(self, window):
        name = ctypes.c_void_p()
        if not self.x.XFetchName(self.ask, window, ctypes.byref(name)) or not name.value:
            return None
        try:
            return ctypes.string_at(name.value).decode(errors="replace")
        finally:
            self.x.XFree(name)

    def count(self, title):
        with self.lock:
            unknown = [w for w, known in self.mapped.items() if known is None]
        titles = {w: self._title(w) for w in unknown}
        with self.lock:
            for window, name in titles.items():
                if window in self.mapped:
                    self.mapped[window] = name
            return sum(1 for t in self.mapped.values() if t == title)

    def windows(self, title):
        with self.lock:
            return [w for w, t in self.mapped.items() if t == title]

    def _until(self, ready, timeout, proc, failure):
        """Waits until ready() gives a value other than None, and returns
        it; failure() says why not when the program ends or time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                seen = self.events
            value = ready()
            if value is not None:
                return value
            if proc is not None and proc.poll() is not None:
                raise BenchError("the program exited with %s with %s" % (proc.returncode, failure()))
            now = time.monotonic()
            if now > deadline:
                raise BenchError("%s after %d s" % (failure(), timeout))
            with self.lock:
                # Woken by the next event; the program's exit is looked
                # at every 50 ms.
                if self.events == seen:
                    self.lock.wait(min(0.05, deadline - now))

    def wait(self, title, count, timeout, proc=None, at_least=True):
        """Waits until `count` windows titled `title` are mapped (or, with
        at_least=False, until no more than `count` are); returns the
        time.monotonic() at which that happened: the arrival of the last of
        their MapNotify events, or the moment no more than `count` were
        seen."""
        def ready():
            n = self.count(title)
            if at_least and n >= count:
                with self.lock:
                    return max(self.mapped_at[w] for w, t in self.mapped.items() if t == title)
            if not at_least and n <= count:
                return time.monotonic()
            return None

        return self._until(ready, timeout, proc,
                           lambda: "%d window(s) titled %r, waiting for %d" % (self.count(title), title, count))

    def wait_configured(self, window, size, since, timeout, proc=None):
        """The time.monotonic() of the first ConfigureNotify after `since`
        that gives `window` the size `size`."""
        def ready():
            with self.lock:
                return next((at for at, w, s in self.configured if at >= since and w == window and s == size), None)

        return self._until(ready, timeout, proc, lambda: "the window was not resized to %dx%d" % size)


# ---------------------------------------------------------------------------
# Wine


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


# ---------------------------------------------------------------------------
# Figures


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


# ---------------------------------------------------------------------------
# 1. First paint


def parse_lines(text, tag):
    rows = []
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 5 and fields[0] == tag:
            rows.append((int(fields[1]), int(fields[2]), fields[3], float(fields[4])))
    return rows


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


# ---------------------------------------------------------------------------
# 2. Start-up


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


def report_startup(times):
    return report_startup_times("2. Start-up under Wine", ("pelcor.exe", "floor_app.exe"), times, "start-up",
                                (STARTUP_GOAL, None))


# ---------------------------------------------------------------------------
# 3. Memory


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


def report_memory(peaks, repeats):
    return report_peak_memory(
        "3. Peak memory on one %s monitor: VmHWM of the process running the exe (median of %d, MiB)"
        % (size_name(MEMORY_SIZE), repeats), ("pelcor.exe", "floor_app.exe"), peaks, "canvas", "memory", MEMORY_GOAL)


# ---------------------------------------------------------------------------
# 4. Host renderer


def host_repeats(size, quick):
    megapixels = size[0] * size[1] / 1e6
    if quick:
        return 2
    return 9 if megapixels < 4 else 5 if megapixels < 16 else 3


def bench_host(host_bench, quick):
    results = {}
    ppm = os.path.join(WORK, "render.ppm")
    try:
        # Untimed: the programs are read in once before the first figure.
        for kind in ("pattern", "floor"):
            run([host_bench, kind, "640x480"], timeout=300, show_output=True)
        run([PELCOR_RENDER, "--size", "640x480", "--out", ppm], timeout=300, show_output=True)
        for size in HOST_SIZES:
            repeats = host_repeats(size, quick)
            log("host renderer at %s, %d of each" % (size_name(size), repeats))
            entry = {"pattern": [], "floor": [], "command": []}
            for r in range(repeats):
                for kind in (("pattern", "floor", "command") if r % 2 == 0 else ("command", "floor", "pattern")):
                    if kind == "command":
                        start = time.monotonic()
                        run([PELCOR_RENDER, "--size", size_name(size), "--out", ppm], timeout=300, show_output=True)
                        us = (time.monotonic() - start) * 1e6
                    else:
                        out = run([host_bench, kind, size_name(size)], timeout=300, show_output=True).stdout.decode()
                        rows = parse_lines(out, "render")
                        if len(rows) != 1:
                            raise BenchError("host_render_bench %s %s printed no figure" % (kind, size_name(size)))
                        us = rows[0][3]
                    entry[kind].append(us)
            results[size_name(size)] = entry
    finally:
        if os.path.exists(ppm):
            os.remove(ppm)
    return results


def report_host(results, quick):
    print()
    print("4. Drawing core (our software GDI, no Wine), one process a run: median ms, and ms per megapixel")
    print("   pattern: RenderPattern, the picture pelcor-render and the native program draw")
    print("   floor:   the same canvas, only filled black with one FillRect")
    print("   command: the pelcor-render process, writing a PPM")
    rows = []
    for size in HOST_SIZES:
        r = results[size_name(size)]
        mp = size[0] * size[1] / 1e6
        p, f, c = median(r["pattern"]), median(r["floor"]), median(r["command"])
        rows.append([size_name(size), str(host_repeats(size, quick)), "%.1f" % ms(p), "%.1f" % (ms(p) / mp),
                     "%.1f" % ms(f), "%.1f" % (ms(f) / mp), "%.2fx" % (p / f), "%.1f" % ms(c), "%.1f" % (ms(c) / mp),
                     spread(r["pattern"], 1e-3, "%.0f"), spread(r["floor"], 1e-3, "%.0f")])
    print_table(["size", "runs", "pattern", "ms/MP", "floor", "ms/MP", "ratio", "command", "ms/MP",
                 "pattern range", "floor range"], rows)


# ---------------------------------------------------------------------------
# 5 and 6. The native X11 program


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


class Native:
    """build/host/pelcor and native_floor on one X display: each started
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
    return report_startup_times("5. Start-up of the native X11 program", ("build/host/pelcor", "native_floor"),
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
    for name, label in (("pelcor", "build/host/pelcor"), ("floor", "native_floor")):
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


# ---------------------------------------------------------------------------
# 7 and 8. The Wayland front end


class OnSway:
    """build/host/pelcor and wayland_floor on one headless sway: each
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
                                ("build/host/pelcor", "wayland_floor"), times, "Wayland start-up",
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
        % (size_name(MEMORY_SIZE), repeats), ("build/host/pelcor", "wayland_floor"), peaks, "buffer",
        "Wayland memory", WAYLAND_MEMORY_GOAL)
# 9. The web page


def first_picture_script(screen):
    """Run in each page before its own script: sets window.firstPicture to
    the time, from navigation, of the first frame after the first picture
    of the screen's size was put on a canvas."""
    return """(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (image.width === %d && image.height === %d && window.firstPicture === undefined) {
      window.firstPicture = null;
      requestAnimationFrame(() => { window.firstPicture = performance.now(); });
    }
  };
})();""" % screen


def first_picture(browser, url, screen, timeout=60):
    """A new tab navigated to url: its page and the ms until its first
    picture of the screen's size was on the screen."""
    page = browser.new_page()
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": first_picture_script(screen)})
    page.navigate(url)
    deadline = time.monotonic() + timeout
    while True:
        shown = page.evaluate("window.firstPicture")
        if isinstance(shown, (int, float)):
            return page, shown
        if time.monotonic() > deadline:
            raise BenchError("%s showed no %s picture in %d s" % (url, size_name(screen), timeout))
        time.sleep(0.02)


def check_web_pattern(page, screen):
    """The page's picture is the pattern, pixel for pixel."""
    page.settle()
    shot = page.screenshot(os.path.join(WORK, "web-page.png"))
    expected_path = os.path.join(WORK, "web-expected.ppm")
    run([PELCOR_RENDER, "--size", size_name(screen), "--out", expected_path])
    comparison, _ = images.compare_images(images.read_ppm(expected_path), shot)
    if comparison.differing or comparison.compared != screen[0] * screen[1]:
        raise BenchError("the page's %dx%d picture is not the %s pattern: %d pixels differ"
                         % (shot.width, shot.height, size_name(screen), comparison.differing))


def bench_web(repeats):
    """The first picture of the page and of the floor, in turns, on each of
    WEB_SCREENS: one browser a screen, one new tab a load."""
    urls = {"pelcor": "file://" + PELCOR_PAGE, "floor": "file://" + WEB_FLOOR}
    screens = []
    for screen, ratio in WEB_SCREENS:
        times = {"pelcor": [], "floor": []}
        window = (round(screen[0] / ratio), round(screen[1] / ratio) + WEB_WINDOW_TOP)
        flags = ["--screen-info={0,0 %dx%d devicePixelRatio=%s}" % (screen + (ratio,)),
                 "--window-size=%d,%d" % window]
        log("web page on one %s screen at ratio %s, %d of each" % (size_name(screen), ratio, repeats))
        with chromium.Chromium(WORK, flags) as browser:
            for r, name in alternating(repeats):
                page, shown = first_picture(browser, urls[name], screen)
                if r < 0 and name == "pelcor":
                    check_web_pattern(page, screen)
                if r >= 0:
                    times[name].append(shown)
                browser.send("Target.closeTarget", {"targetId": page.target})
        screens.append({"screen": size_name(screen), "ratio": ratio, "times": times})
    return {"screens": screens, "browser": chromium.browser_version(), "page_bytes": os.path.getsize(PELCOR_PAGE)}


def report_web(data, repeats):
    """The table of each screen, and its goal line: the median and the 90th
    percentile each against the floor's."""
    print()
    print("9. The web page's first picture, from navigation to the first frame of the whole picture")
    print("   (%s, headless; %d of each, alternating; ms; the page is %d bytes, %.1f KiB)"
          % (data["browser"], repeats, data["page_bytes"], data["page_bytes"] / 1024.0))
    goals = []
    for figure in data["screens"]:
        times = figure["times"]
        p, f = median(times["pelcor"]), median(times["floor"])
        p_tail, f_tail = p90(times["pelcor"]), p90(times["floor"])
        print()
        print("   One %s screen at ratio %s" % (figure["screen"], figure["ratio"]))
        print_table(["page", "median", "90th percentile", "range"],
                    [["pelcor.html", "%.0f" % p, "%.0f" % p_tail, spread(times["pelcor"], 1, "%.0f")],
                     ["web_floor.html", "%.0f" % f, "%.0f" % f_tail, spread(times["floor"], 1, "%.0f")],
                     ["ratio", "%.2fx" % (p / f), "%.2fx" % (p_tail / f_tail), ""]], indent="     ")
        ok = p / f <= WEB_GOAL and p_tail / f_tail <= WEB_TAIL_GOAL
        goals.append(("web first picture at %s@%s: median <= %.1fx, 90th percentile <= %.1fx the floor"
                      % (figure["screen"], figure["ratio"], WEB_GOAL, WEB_TAIL_GOAL),
                      [p / f, p_tail / f_tail], "%.2fx, %.2fx" % (p / f, p_tail / f_tail), ok))
    return goals


# 10. The web page following a change of the screens


def bench_web_follow(repeats):
    """The web page covering every screen of headless Chromium (1600x900 at
    ratio 1 and 1200x1920 at 2) when a 1920x1080 screen at 1.25 is added
    through Emulation.addScreen: the ms from the call's return until every
    window shows its exact picture (the new window's first frame of the new
    screen's size), against the page's own covering of every screen on that
    same three-screen layout, from its A key until the last window's first
    frame. A new browser each run: headless Chromium lets a window opened
    for a second added screen of one page go full screen only every other
    time. The first round also checks the new window's picture exactly.
    Goal: at most 1.0x."""
    before = [(0, 0, 1600, 900, 1), (1600, 0, 1200, 1920, 2)]
    added = (0, 900, 1920, 1080, 1.25)
    # Each window's frames after a picture was put on its canvas, by the
    # picture's size, on this page's clock; windows the page opens too.
    hook = """(() => {
  window.shownAt = {};
  const watch = (win) => {
    const proto = win.CanvasRenderingContext2D.prototype, put = proto.putImageData;
    proto.putImageData = function (image, ...rest) {
      put.call(this, image, ...rest);
      const key = image.width + "x" + image.height;
      win.requestAnimationFrame(() => { window.shownAt[key] = performance.now(); });
    };
  };
  watch(window);
  const open = window.open;
  window.open = function (...args) { const win = open.apply(this, args); if (win) watch(win); return win; };
})();"""

    def cover(screens):
        info = "--screen-info=" + "".join("{%d,%d %dx%d devicePixelRatio=%s}" % s for s in screens)
        browser = chromium.Chromium(WORK, [info, "--window-size=800,600", "--disable-popup-blocking"])
        browser.grant(["windowManagement", "automaticFullscreen"])
        page = browser.new_page()
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": hook})
        page.navigate("file://" + PELCOR_PAGE)
        wait_shown(page, [], time.monotonic())
        return browser, page

    def page_clock(page):
        # monotonic() minus the page's performance.now(), in seconds.
        start = time.monotonic()
        now = page.evaluate("performance.now()")
        return (start + time.monotonic()) / 2 - now / 1000.0

    def wait_shown(page, sizes, since, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            shown = page.evaluate("window.shownAt")
            if shown and all(size in shown for size in sizes):
                return max(shown[size] for size in sizes or shown)
            if time.monotonic() > deadline:
                raise BenchError("the web page showed %s, not %s, in %d s" % (sorted(shown), sizes, timeout))
            time.sleep(0.01)

    sizes = ["%dx%d" % s[2:4] for s in before + [added]]
    times = {"follow": [], "start": []}
    log("web page following an added screen, %d of each" % repeats)
    for r, name in alternating(repeats):
        browser, page = cover(before + [added] if name == "floor" else before)
        try:
            if name == "pelcor":
                chromium.press(page, "a")
                wait_shown(page, sizes[:2], time.monotonic())
                page.settle()
                page.evaluate("window.shownAt = {}")
                clock = page_clock(page)
                browser.send("Emulation.addScreen", {"left": added[0], "top": added[1], "width": added[2],
                                                     "height": added[3], "devicePixelRatio": added[4]})
                begun = (time.monotonic() - clock) * 1000.0
                took = wait_shown(page, sizes[2:], begun) - begun
                if r < 0:
                    new = [t for t in browser.pages() if t["url"] == "about:blank"
                           and browser.attach(t["targetId"]).evaluate("innerWidth") == 1536]
                    if len(new) != 1:
                        raise BenchError("the added screen has %d windows" % len(new))
                    view = browser.attach(new[0]["targetId"])
                    view.settle()
                    shot = view.screenshot(os.path.join(WORK, "web-follow.png"))
                    expected_path = os.path.join(WORK, "web-follow-expected.ppm")
                    run([PELCOR_RENDER, "--size", "%dx%d" % added[2:4], "--out", expected_path])
                    comparison, _ = images.compare_images(images.read_ppm(expected_path), shot)
                    if comparison.differing:
                        raise BenchError("the added screen's picture is not the pattern: %d pixels differ"
                                         % comparison.differing)
            else:
                page.evaluate("window.shownAt = {}")
                clock = page_clock(page)
                chromium.press(page, "a")
                begun = (time.monotonic() - clock) * 1000.0
                took = wait_shown(page, sizes, begun) - begun
        finally:
            browser.close()
        if r >= 0:
            times["follow" if name == "pelcor" else "start"].append(took)
    return {"times": times, "browser": chromium.browser_version()}


def report_web_follow(data, repeats):
    times = data["times"]
    f, s = median(times["follow"]), median(times["start"])
    print()
    print("10. The web page on every screen (1600x900@1, 1200x1920@2), a 1920x1080@1.25 screen added, until every")
    print("    window shows its exact picture, against covering every screen of that layout afresh from the A key")
    print("   (%s, headless; %d of each, alternating; ms)" % (data["browser"], repeats))
    print_table(["run", "median", "90th percentile", "range"],
                [["follow the added screen", "%.0f" % f, "%.0f" % p90(times["follow"]),
                  spread(times["follow"], 1, "%.0f")],
                 ["cover every screen afresh", "%.0f" % s, "%.0f" % p90(times["start"]),
                  spread(times["start"], 1, "%.0f")],
                 ["ratio", "%.2fx" % (f / s), "%.2fx" % (p90(times["follow"]) / p90(times["start"])), ""]])
    return ("web page following a screen <= 1.0x covering afresh", f / s, "%.2fx" % (f / s), f / s <= 1.0)


# ---------------------------------------------------------------------------
# 11. The native X11 program following a change of its display


def bench_x11_follow(repeats):
    """How long the X11 program takes to follow a mode change (1920x1080 to
    1280x720 on Xvfb's RandR, the xrandr command as in the tests), against
    its own start-up on the 1280x720 layout, in alternate rounds. A window
    counts as shown with its new picture when the server reports it at its
    new rectangle (ConfigureNotify) or mapped (MapNotify), as for the
    start-up figure: the program draws every picture before it resizes or
    maps a window. The change is timed from xrandr's return; the start-up
    from the launch. Returns the times, and a function that prints their
    table and gives the goal line."""
    require(PELCOR_NATIVE, "build it with 'make build-host'")
    full, changed = (1920, 1080), (1280, 720)
    modeline = "74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync".split()
    times = {"follow-up": [], "start-up": []}
    with x_display([(0, 0) + full], "x11-follow") as display:
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)

        def xrandr(*args):
            run(["xrandr"] + list(args), env=env, timeout=30)

        def set_mode(size):
            xrandr("--output", "screen", "--mode", "%dx%d" % size)

        xrandr("--newmode", "%dx%d" % changed, *modeline)
        xrandr("--addmode", "screen", "%dx%d" % changed)
        watcher = MapWatcher(display)

        def launch(label):
            if watcher.count(PELCOR_TITLE) != 0:
                raise BenchError("Pelcor windows are still on the display")
            start = time.monotonic()
            proc = spawn([PELCOR_NATIVE], env=env, log_path=os.path.join(WORK, "x11-follow-%s.log" % label))
            try:
                shown = watcher.wait(PELCOR_TITLE, 1, 60, proc)
            except BaseException:
                stop_process(proc, grace=5)
                raise
            return proc, shown - start

        def end(proc):
            terminate("pelcor", PELCOR_NATIVE, proc)
            watcher.wait(PELCOR_TITLE, 0, 30, at_least=False)

        try:
            log("X11 follow-up of a mode change against a start-up, %d of each" % repeats)
            for r, name in alternating(repeats):
                if name == "pelcor":
                    proc, _ = launch("follow-up")
                    window = watcher.windows(PELCOR_TITLE)[0]
                    # What the change does to the other clients is not timed.
                    time.sleep(0.3)
                    asked = time.monotonic()
                    set_mode(changed)
                    returned = time.monotonic()
                    seconds = watcher.wait_configured(window, changed, asked, 30, proc) - returned
                    kind = "follow-up"
                else:
                    set_mode(changed)
                    time.sleep(0.3)
                    proc, seconds = launch("start-up")
                    kind = "start-up"
                end(proc)
                set_mode(full)
                if r >= 0:
                    times[kind].append(seconds)
                time.sleep(0.2)
        finally:
            watcher.close()

    def report():
        return report_follow_up(
            "X11", times, repeats, "build/host/pelcor",
            ["from xrandr's return after a mode change (%dx%d to %dx%d) until the window is at its" % (full + changed),
             "new size with its new picture, against the program's start-up on %dx%d" % changed])

    return times, report


# ---------------------------------------------------------------------------
# 12. The Wayland front end following a change


def bench_wayland_follow(repeats):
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
    median and 90th percentile. Returns the times, and what prints their
    table and gives the goal line."""
    goal = 1.0
    modes = {"big": (1920, 1080), "small": (1280, 720)}
    # Device sizes: the second output is turned a quarter.
    sizes = {name: sorted([(w, h), (h, w)]) for name, (w, h) in modes.items()}
    stamp_mod = 1 << 32

    def now_stamp():
        # libwayland stamps its log in microseconds of the real-time clock,
        # modulo 2^32.
        return (time.time_ns() // 1000) % stamp_mod

    def seconds(later, earlier):
        return ((later - earlier + stamp_mod // 2) % stamp_mod - stamp_mod // 2) / 1e6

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

    work_dir = os.path.join(WORK, "wayland-follow")
    os.makedirs(work_dir, exist_ok=True)
    sway = wlrig.Sway(work_dir, WAYLAND_OUTPUTS)
    env = dict(sway.client_env(), WAYLAND_DEBUG="client")
    times = {"follow": [], "told": [], "startup": []}
    logs = []

    def launch(layout):
        logs.append(os.path.join(work_dir, "pelcor-%d.log" % len(logs)))
        # A log of an earlier run would be appended to.
        if os.path.exists(logs[-1]):
            os.remove(logs[-1])
        since = now_stamp()
        proc = spawn([PELCOR_NATIVE], env=env, log_path=logs[-1], cwd=WORK)
        try:
            return proc, seconds(shown_at(logs[-1], sizes[layout])[0], since)
        except BaseException:
            stop_process(proc, grace=5)
            raise

    def end(proc):
        terminate("pelcor", PELCOR_NATIVE, proc)
        deadline = time.monotonic() + 30
        while sway.windows():
            if time.monotonic() > deadline:
                raise BenchError("windows of pelcor still there 30 s after it ended")
            time.sleep(0.05)

    def check_exact(layout):
        for name, o in sway.outputs().items():
            render_path = os.path.join(work_dir, "render-%dx%d.ppm" % (o.device_width, o.device_height))
            run([PELCOR_RENDER, "--size", "%dx%d" % (o.device_width, o.device_height), "--out", render_path])
            if sway.settled_capture(name, os.path.join(work_dir, "capture.ppm")) != images.read_ppm(render_path):
                raise BenchError("%s does not show the pattern for its %s layout" % (name, layout))

    proc = None
    try:
        log("Wayland follow-up of a mode change on two outputs, %d of each" % repeats)
        layout = "big"
        proc, _ = launch(layout)
        for r in range(-1, repeats):
            layout = "small" if layout == "big" else "big"
            first_line = len(log_lines(logs[-1]))
            sway.command(", ".join("output %s mode %dx%d" % ((o.name,) + modes[layout]) for o in WAYLAND_OUTPUTS))
            returned = now_stamp()
            shown, told = shown_at(logs[-1], sizes[layout], first_line)
            # sway may answer only after the program has shown both
            # pictures: no time after the return, then.
            follow = max(0.0, seconds(shown, returned))
            if r == 0:
                check_exact(layout)
            end(proc)
            proc = None
            time.sleep(0.2)
            proc, startup = launch(layout)
            if r >= 0:
                times["follow"].append(follow)
                times["told"].append(seconds(shown, told))
                times["startup"].append(startup)
    finally:
        if proc is not None:
            stop_process(proc, grace=5)
        sway.stop()

    def report():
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
        return ("Wayland follow-up <= %.1fx the start-up (median, p90)" % goal, worse,
                "%.2fx, %.2fx" % (median_ratio, p90_ratio), worse <= goal)

    return times, report


# ---------------------------------------------------------------------------
# 13. The Windows program following a mode change under Wine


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


def bench_wine_follow(wine, repeats):
    """How long pelcor.exe under Wine takes to show its new picture after a
    mode change (1920x1080 to 1280x720 on Xvfb, made by change_display.exe
    in the same prefix, as in the tests), against its own start-up on
    1280x720, in alternate rounds; both until the screen shows the new
    picture (PictureProbe). The follow-up is timed from the change tool's
    exit, the start-up from the launch. The first round checks the followed
    picture pixel for pixel. Returns the times, and a function that prints
    their table and gives the goal line."""
    require(PELCOR_EXE, "build it with 'make build-win64'")
    require(PELCOR_RENDER, "build it with 'make build-host'")
    change_tool = require(os.path.join(BUILD, "win64", "change_display.exe"), "build it with 'make build-win64'")
    full, changed = (1920, 1080), (1280, 720)
    modeline = "74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync".split()
    work_dir = os.path.join(WORK, "wine-follow")
    os.makedirs(work_dir, exist_ok=True)
    pictures = {}
    for size in (full, changed):
        base = os.path.join(work_dir, "render-%dx%d" % size)
        run([PELCOR_RENDER, "--size", "%dx%d" % size, "--out", base + ".ppm",
             "--approximate", base + "-approximate.ppm"])
        pictures[size] = (images.read_ppm(base + ".ppm"), images.read_ppm(base + "-approximate.ppm"))
    follow_points = PictureProbe.points(pictures[changed][0], pictures[full][0])
    start_points = PictureProbe.points(pictures[changed][0], None)
    full_points = PictureProbe.points(pictures[full][0], None)
    times = {"follow-up": [], "start-up": []}
    with x_display([(0, 0) + full], "wine-follow") as display, wine.server(display):
        env = dict(os.environ, DISPLAY=display)

        def xrandr(*args):
            run(["xrandr"] + list(args), env=env, timeout=30)

        def add_mode():
            # Xvfb forgets a mode it was given once its mode is set again.
            if ("%dx%d" % changed) not in run(["xrandr"], env=env, timeout=30).stdout.decode():
                xrandr("--newmode", "%dx%d" % changed, *modeline)
                xrandr("--addmode", "screen", "%dx%d" % changed)

        probe = PictureProbe(display)
        try:
            log("Wine follow-up of a mode change against a start-up, %d of each" % repeats)
            for r, name in alternating(repeats):
                add_mode()
                if name == "pelcor":
                    kind = "follow-up"
                    proc = wine.start(PELCOR_EXE, os.path.join(WORK, "wine-follow-program.log"))
                    probe.wait(full_points, 60, proc)
                    time.sleep(0.3)
                    changer = wine.start(change_tool, os.path.join(WORK, "wine-follow-change.log"),
                                         args=["%dx%d" % changed])
                    if changer.wait(60) != 0:
                        raise BenchError("change_display.exe failed:\n%s"
                                         % tail(os.path.join(WORK, "wine-follow-change.log")))
                    returned = time.monotonic()
                    seconds = probe.wait(follow_points, 30, proc) - returned
                    if r < 0:
                        shot = xwindows.settled_screenshot(display, os.path.join(work_dir, "followed.ppm"))
                        want, approximate = pictures[changed]
                        images.assert_same_image(want, shot, work_dir, "followed", approximate=approximate)
                else:
                    kind = "start-up"
                    xrandr("--output", "screen", "--mode", "%dx%d" % changed)
                    time.sleep(0.3)
                    started = time.monotonic()
                    proc = wine.start(PELCOR_EXE, os.path.join(WORK, "wine-follow-program.log"))
                    seconds = probe.wait(start_points, 60, proc) - started
                stop_process(proc, grace=5)
                xrandr("--output", "screen", "--mode", "%dx%d" % full)
                if r >= 0:
                    times[kind].append(seconds)
                time.sleep(0.3)
        finally:
            probe.close()

    def report():
        return report_follow_up(
            "Wine", times, repeats, "build/win64/pelcor.exe",
            ["from the change tool's exit after a mode change (%dx%d to %dx%d) until the screen" % (full + changed),
             "shows the new picture, against pelcor.exe's start-up on %dx%d" % changed])

    return times, report


# ---------------------------------------------------------------------------


BENCHMARKS = ["paint", "startup", "memory", "host", "native-startup", "native-memory", "wayland-startup",
              "wayland-memory", "web", "x11-follow", "wayland-follow",
              "web-follow", "wine-follow"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", default=",".join(BENCHMARKS),
                        help="comma-separated benchmarks to run (default: all)")
    parser.add_argument("--quick", action="store_true", help="few repetitions, to try the machinery out")
    args = parser.parse_args()
    only = set(args.only.split(","))
    unknown = only - set(BENCHMARKS)
    if unknown:
        parser.error("unknown benchmark(s): %s" % ", ".join(sorted(unknown)))
    paint_repeats, step_repeats = (3, 2) if args.quick else (15, 5)
    # Every start-up figure gives its 90th percentile too: enough runs
    # that it is not just the slowest but one.
    startup_repeats = 3 if args.quick else 21
    memory_repeats = 1 if args.quick else 3
    # A native run takes a fraction of a second, and what its first writes
    # to fresh memory cost varies from run to run on a virtual machine: more
    # runs steady the median.
    native_startup_repeats = 3 if args.quick else 11
    web_repeats = 3 if args.quick else 9
    # The first picture's tail is a goal of its own: enough runs for a 90th
    # percentile.
    web_first_repeats = 3 if args.quick else 21

    def on_sigterm(signum, _frame):
        raise SystemExit("stopped by signal %d" % signum)

    signal.signal(signal.SIGTERM, on_sigterm)
    os.makedirs(WORK, exist_ok=True)
    began = time.monotonic()
    wine = Wine()
    goals = []
    results = {}
    try:
        windows_side = only & {"paint", "startup", "memory"}
        if windows_side:
            require(PELCOR_EXE, "build it with 'make build-win64'")
            floor_exe = bench_program("win64", "floor_app.exe")
            harness = bench_program("win64", "first_paint_bench.exe")
        if "host" in only:
            require(PELCOR_RENDER, "build it with 'make build-host'")
            host_bench = bench_program("host", "host_render_bench")
        if only & {"native-startup", "native-memory"}:
            require(PELCOR_NATIVE, "build it with 'make build-host'")
            native_floor = bench_program("host", "native_floor")
        if only & {"wayland-startup", "wayland-memory"}:
            require(PELCOR_NATIVE, "build it with 'make build-host'")
            wayland_floor = bench_program("host", "wayland_floor")
        if only & {"web", "web-follow"}:
            require(PELCOR_PAGE, "build it with 'make web'")
            require(WEB_FLOOR, "build it with 'make web'")
            require(PELCOR_RENDER, "build it with 'make build-host'")
        if windows_side or "wine-follow" in only:
            wine.lock()
            results["wine"] = wine.version()
        if "paint" in only:
            results["paint"] = bench_paint(wine, harness, paint_repeats, step_repeats)
        if "startup" in only:
            results["startup"] = bench_startup(wine, floor_exe, startup_repeats)
        if "memory" in only:
            results["memory"] = bench_memory(wine, floor_exe, memory_repeats)
        if "host" in only:
            results["host"] = bench_host(host_bench, args.quick)
        if "native-startup" in only:
            results["native-startup"] = bench_native_startup(native_floor, startup_repeats)
        if "native-memory" in only:
            results["native-memory"] = bench_native_memory(native_floor, memory_repeats)
        if "wayland-startup" in only:
            results["wayland-startup"] = bench_wayland_startup(wayland_floor, startup_repeats)
        if "wayland-memory" in only:
            results["wayland-memory"] = bench_wayland_memory(wayland_floor, memory_repeats)
        if "web" in only:
            results["web"] = bench_web(web_first_repeats)
        if "x11-follow" in only:
            results["x11-follow"], x11_follow_report = bench_x11_follow(native_startup_repeats)
        if "wayland-follow" in only:
            require(PELCOR_NATIVE, "build it with 'make build-host'")
            require(PELCOR_RENDER, "build it with 'make build-host'")
            results["wayland-follow"], report_wayland_follow = bench_wayland_follow(native_startup_repeats)
        if "web-follow" in only:
            results["web-follow"] = bench_web_follow(web_repeats)
        if "wine-follow" in only:
            results["wine-follow"], wine_follow_report = bench_wine_follow(wine, native_startup_repeats)
    except (BenchError, HarnessError, subprocess.SubprocessError) as error:
        print("bench: %s" % error, file=sys.stderr)
        return 1
    finally:
        wine.unlock()

    print()
    print("Pelcor benchmarks, %s; %s; %d CPUs, load average %.2f at the end; %.0f s"
          % (time.strftime("%Y-%m-%d %H:%M"), results.get("wine", "no Wine"), os.cpu_count(), os.getloadavg()[0],
             time.monotonic() - began))
    if "paint" in results:
        goals.append(report_paint(results["paint"], paint_repeats))
    if "startup" in results:
        goals.extend(report_startup(results["startup"]))
    if "memory" in results:
        goals.append(report_memory(results["memory"], memory_repeats))
    if "host" in results:
        report_host(results["host"], args.quick)
    if "native-startup" in results:
        goals.extend(report_native_startup(results["native-startup"]))
    if "native-memory" in results:
        goals.append(report_native_memory(results["native-memory"], memory_repeats))
    if "wayland-startup" in results:
        goals.extend(report_wayland_startup(results["wayland-startup"]))
    if "wayland-memory" in results:
        goals.append(report_wayland_memory(results["wayland-memory"], memory_repeats))
    if "web" in results:
        goals.extend(report_web(results["web"], web_first_repeats))
    if "x11-follow" in only:
        goals.append(x11_follow_report())
    if "wayland-follow" in results:
        goals.append(report_wayland_follow())
    if "web-follow" in results:
        goals.append(report_web_follow(results["web-follow"], web_repeats))
    if "wine-follow" in results:
        goals.append(wine_follow_report())
    if goals:
        print()
        print("Goals")
        print_table(["goal", "measured", "result"], [[name, shown, verdict(ok)] for name, _, shown, ok in goals])
    results["goals"] = [{"goal": name, "measured": value, "met": ok} for name, value, _, ok in goals]
    with open(os.path.join(WORK, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    print()
    print("Raw figures: %s" % os.path.relpath(os.path.join(WORK, "results.json"), ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
