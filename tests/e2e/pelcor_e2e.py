#!/usr/bin/python3
"""End-to-end tests of pelcor.exe, run under Wine on virtual X displays.

  pelcor_e2e.py list
  pelcor_e2e.py run --exe EXE --render PELCOR_RENDER --work DIR [--change-display EXE] SCENARIO
  pelcor_e2e.py soak [--cycles N] --exe EXE --render PELCOR_RENDER --work DIR
  pelcor_e2e.py capture --exe EXE --work DIR --out DIR

`run` plays one scenario from SCENARIOS and exits 0 when it passes. `soak`
starts and ends the program N times on one two-monitor display, every way
it can end in turn (see SOAK_ENDINGS). `capture` (used by `make run` when
there is no display) shows the program on two virtual monitors and saves a
PNG of each. The Wine prefix is DIR/prefix, made on first use and shared by
later runs; each scenario works in DIR/<scenario> (the soak in
DIR/soak-<N>), where it leaves its logs and, on failure, the images.
"""

import argparse
import contextlib
import os
import re
import shutil
import statistics
import sys
import time
from collections import Counter, namedtuple

# The X, Wine and image helpers, shared with the benchmarks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import driver  # noqa: E402
import images  # noqa: E402
import procs  # noqa: E402
import winerig  # noqa: E402
import xservers  # noqa: E402
import xwindows  # noqa: E402
from procs import log  # noqa: E402
from xservers import Arrangement  # noqa: E402

ONE_MONITOR = Arrangement("one monitor", [(0, 0, 1920, 1080)], depth=24)
TWO_MONITORS = Arrangement("two monitors", [(0, 0, 1920, 1080), (1920, 0, 1080, 1920)], depth=24)
EIGHT_BIT = Arrangement("8-bit display", [(0, 0, 1024, 768)], depth=8)

WINDOW_TIMEOUT = 60  # s until every monitor has its window
EXIT_TIMEOUT = 30  # s until the program has ended after being told to
# The 32-bit release exe runs under qemu-i386 emulation here: its window
# takes about a minute to appear, and a second copy as long to start and end.
EMULATED_WINDOW_TIMEOUT = 420
EMULATED_EXIT_TIMEOUT = 300
PATTERN_TIMEOUT = 20  # s for the screen to come to show the expected pattern
SERVER_TIMEOUT = 60  # s for the Wine server to end after the program has ended
# What pelcor-render may leave to the platform on a monitor at 32 bits per
# pixel: the edges of the wide-pen circle's band, and nothing more; on a
# monitor 1080 pixels high. The band's edges grow with the monitor and its
# area with the square of it, so a smaller monitor may leave out a larger
# share (0.61 % at 1024x768).
APPROXIMATE_LIMIT = 0.005
APPROXIMATE_LIMIT_SIDE = 1080


def approximate_limit(monitor):
    return APPROXIMATE_LIMIT * max(1.0, APPROXIMATE_LIMIT_SIDE / min(monitor.width, monitor.height))


def bits_per_pixel(arrangement):
    # Wine reports 32 bits per pixel on a 24-bit X display.
    return 8 if arrangement.depth == 8 else 32


def centre(monitor):
    return (monitor.x + monitor.width // 2, monitor.y + monitor.height // 2)


class Session:
    """A display with the program running on it: what a scenario acts on."""

    def __init__(self, arrangement, exe, work_dir, prefix, emulated=False):
        self.arrangement = arrangement
        self.exe = exe
        self.work_dir = work_dir
        self.prefix = prefix
        self.emulated = emulated
        self.loader = winerig.WINE32 if emulated else winerig.WINE64
        self.window_timeout = EMULATED_WINDOW_TIMEOUT if emulated else WINDOW_TIMEOUT
        self.exit_timeout = EMULATED_EXIT_TIMEOUT if emulated else EXIT_TIMEOUT
        self.display = None
        self.wine = None
        self.program = None
        # Where the Windows version the program is told it runs on knows the
        # primary monitor alone, that one; otherwise every monitor of the
        # arrangement as it is now.
        self.primary_only = False

    def path(self, name):
        return os.path.join(self.work_dir, name)

    @property
    def covered(self):
        """The monitors the program is to cover."""
        monitors = self.arrangement.monitors
        return [m for m in monitors if (m.x, m.y) == (0, 0)] if self.primary_only else monitors

    def start_copy(self, log_name):
        return self.wine.start(self.exe, self.path(log_name), cwd=self.work_dir, loader=self.loader)

    def program_processes(self):
        """PIDs of the processes of the prefix that run the exe under test."""
        return self.wine.processes(os.path.basename(self.exe))


@contextlib.contextmanager
def display_with_wine(arrangement, exe, work_dir, prefix, emulated=False, seed=None):
    """The X servers of an arrangement and the Wine prefix, held until the
    block ends; the block starts the program (session.program). emulated:
    the exe is 32-bit, run by Wine's 32-bit loader under emulation."""
    if not os.path.isfile(exe):
        raise procs.HarnessError("%s does not exist: build it first (make build)" % exe)
    if emulated:
        winerig.check_emulated_wine()
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    session = Session(arrangement, os.path.abspath(exe), work_dir, prefix, emulated)
    servers = []
    try:
        servers = arrangement.start(work_dir)
        session.display = servers[-1].display
        log("%s on display %s" % (arrangement.name, session.display))
        session.wine = winerig.Wine(prefix, session.display, seed)
        session.wine.acquire(session.path("wineboot.log"))
        yield session
    finally:
        procs.stop_process(session.program)
        if session.wine is not None:
            session.wine.release()
        xservers.stop_servers(servers)


@contextlib.contextmanager
def running_program(arrangement, exe, work_dir, prefix, emulated=False, seed=None):
    with display_with_wine(arrangement, exe, work_dir, prefix, emulated, seed) as session:
        session.program = session.start_copy("program.log")
        yield session


# ---------------------------------------------------------------------------
# Checks


def poll_until(probe, done, timeout):
    """Calls probe() until done(result) or the deadline; returns the last result."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if done(result) or time.monotonic() > deadline:
            return result
        time.sleep(0.2)


def check_windows(session):
    """Exactly one Pelcor window on each monitor, covering it. Returns the
    window ids in the order of the arrangement's monitors."""
    monitors = session.covered
    xwindows.wait_for_windows(session.display, len(monitors), session.program, session.window_timeout)

    def probe():
        return {w: xwindows.window_rect(session.display, w) for w in xwindows.pelcor_windows(session.display)}

    wanted = sorted(xwindows.Rect(*m) for m in monitors)
    rects = poll_until(probe, lambda r: sorted(r.values()) == wanted, 15)
    got = sorted(rects.values())
    assert got == wanted, "Pelcor windows at %s, expected %s" % (_rects(got), _rects(wanted))
    by_rect = {rect: window for window, rect in rects.items()}
    log("windows: %s" % _rects(got))
    return [by_rect[xwindows.Rect(*m)] for m in monitors]


def _rects(rects):
    return ", ".join("%d,%d %dx%d" % r for r in rects) or "none"


def capture_monitors(session, windows):
    """One settled image per monitor. On an 8-bit display each window is
    captured alone, so that its colormap is the one applied."""
    if session.arrangement.depth == 8:
        return [
            xwindows.settled_screenshot(session.display, session.path("window-%d.ppm" % (i + 1)), window)
            for i, window in enumerate(windows)
        ]
    root = xwindows.settled_screenshot(session.display, session.path("root.ppm"))
    return [root.crop(m) for m in session.covered]


def render(render_tool, monitor, bpp, work_dir):
    """The expected picture of a monitor, and the image of its approximate
    pixels, whose exact value Windows leaves to the platform."""
    base = os.path.join(work_dir, "render-%dx%d-%d" % (monitor.width, monitor.height, bpp))
    if not os.path.exists(base + ".ppm") or not os.path.exists(base + "-approximate.ppm"):
        procs.run([render_tool, "--size", "%dx%d" % (monitor.width, monitor.height), "--bpp", str(bpp),
                   "--out", base + ".ppm", "--approximate", base + "-approximate.ppm"])
    return images.read_ppm(base + ".ppm"), images.read_ppm(base + "-approximate.ppm")


def no_exclusions(monitor):
    return ()


def check_pattern(session, windows, render_tool, exclusions_for=no_exclusions):
    """Each monitor shows pixel for pixel what pelcor-render draws for its
    size. On an 8-bit display only pixels whose expected colour is a static
    colour are compared (Wine maps every colour to the nearest of those).
    exclusions_for(monitor) names the rectangles of it left out."""
    monitors = session.covered
    bpp = bits_per_pixel(session.arrangement)
    only_static = session.arrangement.depth == 8
    expected = [render(render_tool, m, bpp, session.work_dir) for m in monitors]
    if bpp == 32:
        for m, (_, approximate) in zip(monitors, expected):
            share = images.approximate_fraction(approximate)
            assert share < approximate_limit(m), (
                "%.2f%% of the %dx%d monitor is approximate, more than %.2f%%" % (
                    100 * share, m.width, m.height, 100 * approximate_limit(m)))
    deadline = time.monotonic() + PATTERN_TIMEOUT
    while True:
        shots = capture_monitors(session, windows)
        failures, results = [], []
        for i, ((want, approximate), got) in enumerate(zip(expected, shots)):
            m = monitors[i]
            label = "monitor-%d-%dx%d" % (i + 1, m.width, m.height)
            try:
                result = images.assert_same_image(want, got, session.work_dir, label, only_static, exclusions_for(m),
                                                  approximate)
                results.append((label, result))
            except AssertionError as error:
                failures.append(str(error))
        if not failures:
            for label, r in results:
                log("%s: %d pixels equal (%d skipped, not static colours; %s)" % (
                    label, r.compared, r.skipped,
                    ", ".join("%d left out as %s" % (n, name) for name, n in r.excluded.items()) or "none left out"))
            return
        if time.monotonic() > deadline:
            raise AssertionError("\n".join(failures))
        log("the screen does not show the pattern yet; looking again")
        time.sleep(1)


def second_copy_exits_at_once(session):
    """A second copy, started while the first runs, ends with 0 by itself and
    shows no window of any kind, not even briefly; the first goes on."""
    before = set(xwindows.visible_windows(session.display))
    second = session.start_copy("second-copy.log")
    try:
        code, seen = xwindows.windows_while_running(session.display, second, session.exit_timeout, before)
    finally:
        procs.stop_process(second)
    assert code is not None, "the second copy was still running %d s after it started; windows %s appeared" % (
        session.exit_timeout,
        sorted(seen),
    )
    assert code == 0, "the second copy exited with %d" % code
    assert not seen, "windows %s appeared while the second copy ran" % sorted(seen)
    after = set(xwindows.visible_windows(session.display))
    assert after == before, "windows %s were gone after the second copy ran" % sorted(before - after)
    assert session.program.poll() is None, "the first copy ended (exit %d) when the second ran" % session.program.returncode
    log("second copy exited with 0 and showed nothing; the first is still running")


# ---------------------------------------------------------------------------
# How a scenario ends the program


def press(key, index=0):
    def close(session):
        xwindows.press_key(session.display, key, centre(session.arrangement.monitors[index]))
        return "pressed %s on monitor %d" % (key, index + 1)

    return close


def click_on_monitor(index):
    def close(session):
        xwindows.click(session.display, centre(session.arrangement.monitors[index]))
        return "left click on monitor %d" % (index + 1)

    return close


# ---------------------------------------------------------------------------
# Display changes, made by a second Wine process in the prefix the way a user
# makes them in the display settings: Wine then sends WM_DISPLAYCHANGE to
# every top-level window. A change made with xrandr outside Wine sends the
# program nothing under Wine 8, and Wine has no way to plug a monitor in or
# out, so those changes are left to the unit tests' simulated desktop.

# Xvfb lists its screen's own size only; these are added before the program
# starts, and the screen can then be set to any of them.
XVFB_MODES = {
    "1280x720": "74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync",
    "1024x768": "65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync",
}
CHANGE_TIMEOUT = 120  # s for the change tool to make its changes
STORM_CHANGES = 25  # five rounds of the cycle, ending where it starts
# Resident memory after the storm, against before it.
STORM_MEMORY_GROWTH = 0.10


class TurnableArrangement(Arrangement):
    """One monitor on a Xephyr that can change its size and turn (RandR on,
    -resizeable), inside an Xvfb as large as Xephyr lets the screen get."""

    HOST = (1600, 1200)

    def start(self, work_dir, numbers=None):
        m = self.monitors[0]
        host_w, host_h = self.HOST
        servers = [xservers.start_x_server(
            lambda d: ["Xvfb", d, "-screen", "0", "%dx%dx%d" % (host_w, host_h, self.depth), "-nolisten", "tcp"],
            os.path.join(work_dir, "xvfb-host.log"), numbers=numbers)]
        try:
            env = dict(os.environ, DISPLAY=servers[0].display)
            servers.append(xservers.start_x_server(
                lambda d: ["Xephyr", d, "-resizeable", "-screen", "%dx%d" % (m.width, m.height), "-nolisten", "tcp"],
                os.path.join(work_dir, "xephyr.log"), env=env, numbers=numbers))
        except BaseException:
            xservers.stop_servers(servers)
            raise
        return servers


TURNABLE = TurnableArrangement("turnable monitor", [(0, 0, 1024, 768)], depth=24)


def add_xvfb_modes(session):
    """Xvfb forgets the modes added to it whenever its mode is set, so they
    are added again before each change."""
    env = dict(os.environ, DISPLAY=session.display)
    listed = procs.run(["xrandr"], env=env).stdout.decode()
    for name, timings in XVFB_MODES.items():
        if re.search(r"^\s+%s\s" % re.escape(name), listed, re.M):
            continue
        procs.run(["xrandr", "--newmode", name] + timings.split(), env=env)
        procs.run(["xrandr", "--addmode", "screen", name], env=env)
    session.before_change = add_xvfb_modes


def change_displays(session, modes):
    """Makes the changes one after another from a second process, which
    ends once the last is made."""
    if not session.change_tool or not os.path.isfile(session.change_tool):
        raise procs.HarnessError("the change tool %s does not exist: build the win64 preset first" %
                                 session.change_tool)
    started = time.monotonic()
    if getattr(session, "before_change", None):
        session.before_change(session)
    changer = session.wine.start(session.change_tool, session.path("change-display.log"), cwd=session.work_dir,
                                 args=modes)
    try:
        code = procs.wait_for_exit(changer, CHANGE_TIMEOUT)
    finally:
        procs.stop_process(changer)
    assert code == 0, "changing the display to %s failed (exit %s):\n%s" % (
        " then ".join(modes), code, procs.tail(session.path("change-display.log")))
    log("display changed to %s in %.1f s" % (" then ".join(modes), time.monotonic() - started))


def one_monitor(size):
    width, height = (int(n) for n in size.split("@")[0].split("x"))
    return Arrangement("%dx%d" % (width, height), [(0, 0, width, height)], depth=24)


def follow(*modes):
    """The program follows each change to its mode: afterwards its one
    window covers the screen at its new size, showing that size's pattern,
    and it is still the same window."""

    def meanwhile(session):
        before = xwindows.pelcor_windows(session.display)
        for mode in modes:
            change_displays(session, [mode])
            session.arrangement = one_monitor(mode)
            windows = check_windows(session)
            assert sorted(windows) == before, "Pelcor windows %s after the change, %s before" % (
                sorted(windows), before)
            check_pattern(session, windows, session.render_tool)

    return meanwhile


def x_resources(display, pid):
    """The windows and pixmaps that the X server holds for the client of
    process `pid`, as the X-Resource extension counts them."""
    out = procs.run(["xrestop", "-b", "-m", "1"], env=dict(os.environ, DISPLAY=display)).stdout.decode()
    counts = None
    for block in re.split(r"\n(?=\d+ - )", out):
        if not re.search(r"\(\s*PID:\s*%d\s*\)" % pid, block.split("\n", 1)[0]):
            continue
        assert counts is None, "more than one X client of process %d:\n%s" % (pid, out)
        counts = {k: int(v) for k, v in re.findall(r"^\s*(windows|pixmaps)\s*:\s*(\d+)", block, re.M)}
    assert counts is not None, "no X client of process %d:\n%s" % (pid, out)
    return counts


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no resident size for process %d" % pid)


def storm(session):
    """Mode after mode, turns among them, as fast as the change tool makes
    them; then the same window shows the last mode's pattern exactly, and
    the program holds no more X windows or pixmaps, and little more memory,
    than before."""
    before_windows = xwindows.pelcor_windows(session.display)
    pid = session.program.pid
    # Twice around first. Wine's heap keeps part of what the largest
    # pictures took: over the first rounds the resident size rises by about
    # 4.5 MB, then stays (measured: the same to 24 KiB after each of six
    # more rounds), whereas a leak would grow with every round.
    cycle = ["1280x1024", "800x600", "768x1024@90", "1600x1200", "1024x768"]
    change_displays(session, cycle + cycle)
    check_pattern(session, check_windows(session), session.render_tool)
    resources_before = x_resources(session.display, pid)
    memory_before = resident_kib(pid)
    modes = [cycle[i % len(cycle)] for i in range(STORM_CHANGES)]
    change_displays(session, modes)
    session.arrangement = one_monitor(modes[-1])
    windows = check_windows(session)
    check_pattern(session, windows, session.render_tool)
    assert sorted(windows) == before_windows, "Pelcor windows %s after the storm, %s before" % (
        sorted(windows), before_windows)
    resources_after = x_resources(session.display, pid)
    memory_after = resident_kib(pid)
    log("after %d changes: X resources %s (before %s), resident %d KiB (before %d KiB)" % (
        len(modes), resources_after, resources_before, memory_after, memory_before))
    assert resources_after == resources_before, "X resources %s after the storm, %s before" % (
        resources_after, resources_before)
    assert memory_after <= memory_before * (1 + STORM_MEMORY_GROWTH), (
        "resident memory grew from %d KiB to %d KiB over the storm" % (memory_before, memory_after))


def as_windows(version, primary_only):
    """A copy of the exe of its own name, which Wine tells it runs on
    Windows `version` (its AppDefaults), so that scenarios side by side in
    one prefix are not told the same. Windows 95 knows one monitor: the
    program then covers the primary one alone."""
    def prepare(session):
        exe = session.path("pelcor-%s.exe" % version)
        shutil.copy(session.exe, exe)
        session.exe = exe
        key = "HKCU\\Software\\Wine\\AppDefaults\\%s" % os.path.basename(exe)
        setter = session.wine.start("reg", session.path("reg.log"), cwd=session.work_dir, loader=session.loader,
                                    args=["add", key, "/v", "Version", "/d", version, "/f"])
        code = procs.wait_for_exit(setter, 120)
        assert code == 0, "reg add exited with %s: %s" % (code, procs.tail(session.path("reg.log"), 5))
        session.primary_only = primary_only
        log("Wine tells %s it runs on %s" % (os.path.basename(exe), version))

    return prepare


# release: the 32-bit release exe, which runs emulated here; each of its
# starts costs about a minute, so its scenarios check several things a run.
Scenario = namedtuple("Scenario", "arrangement compare close meanwhile release prepare", defaults=(None,))

SCENARIOS = {
    "one-monitor": Scenario(ONE_MONITOR, True, press("Escape"), None, False),
    "two-monitors": Scenario(TWO_MONITORS, True, click_on_monitor(1), None, False),
    "alt-f4": Scenario(ONE_MONITOR, False, press("alt+F4"), None, False),
    "second-copy": Scenario(ONE_MONITOR, False, press("Escape"), second_copy_exits_at_once, False),
    "eight-bit": Scenario(EIGHT_BIT, True, press("Escape"), None, False),
    "release-one-monitor": Scenario(ONE_MONITOR, True, press("Escape"), second_copy_exits_at_once, True),
    "release-two-monitors": Scenario(TWO_MONITORS, True, click_on_monitor(1), None, True),
    "release-alt-f4": Scenario(TWO_MONITORS, False, press("alt+F4", 1), None, True),
    "mode-change": Scenario(ONE_MONITOR, True, press("Escape"), follow("1280x720", "1920x1080"), False,
                            add_xvfb_modes),
    # Xephyr crashes when a client leaves while the screen is turned: each
    # of these ends with the screen upright.
    "turned": Scenario(TURNABLE, True, click_on_monitor(0), follow("768x1024@90", "1280x1024", "1024x768"), False),
    "display-storm": Scenario(TURNABLE, True, press("Escape"), storm, False),
    # The version paths: Windows 95 covers the primary monitor only, 98, XP
    # and 10 every monitor.
    "as-windows-95": Scenario(TWO_MONITORS, True, press("Escape"), None, False, as_windows("win95", True)),
    "as-windows-98": Scenario(TWO_MONITORS, True, press("Escape"), None, False, as_windows("win98", False)),
    "as-windows-xp": Scenario(TWO_MONITORS, True, press("Escape"), None, False, as_windows("winxp", False)),
    "as-windows-10": Scenario(TWO_MONITORS, True, click_on_monitor(1), None, False, as_windows("win10", False)),
}


def check_canvas(probe, render_tool, work):
    """On an 8-bit display, the canvas the program's paint code draws, read
    back through Wine's GDI before the display dithers it, equals
    pelcor-render --bpp 8 wherever the expected colour is a static one:
    frame, grid, circles, bars and wedges. Wine's GDI does not honour the
    realised palette even there: it puts static colours, dithered, where the
    ramps and grey steps ask for palette entries (measured: not one of those
    pixels comes out exact), so those are checked on the host layer."""
    arrangement = EIGHT_BIT
    monitor = arrangement.monitors[0]
    work_dir = os.path.join(work, "eight-bit-canvas")
    with display_with_wine(arrangement, probe, work_dir, os.path.join(work, "prefix")) as session:
        out = session.path("canvas.ppm")
        session.program = session.wine.start(probe, session.path("probe.log"), cwd=work_dir,
                                             args=["%dx%d" % (monitor.width, monitor.height), out])
        code = procs.wait_for_exit(session.program, 120)
        report = procs.tail(session.path("probe.log"), 5)
        assert code == 0, "the canvas probe exited with %d:\n%s" % (code, report)
        assert "canvas %d %d 8" % (monitor.width, monitor.height) in report, (
            "the probe did not draw on an 8-bit display:\n%s" % report)
        want, approximate = render(render_tool, monitor, 8, work_dir)
        got = images.read_ppm(out)
        result = images.assert_same_image(want, got, work_dir, "canvas", only_static=True, approximate=approximate)
        palette, _ = images.compare_images(want, got, approximate=approximate)
        log("8-bit canvas: %d pixels of static colours equal, %d left out as the platform's; of the %d pixels "
            "in palette colours, %d differ" % (result.compared, sum(result.excluded.values()), result.skipped,
                                               palette.differing))


def run_scenario(name, exes, render_tool, work, change_tool=None):
    """exes: the win64 exe and the release exe. change_tool: the exe that
    changes the display mode, for the scenarios that change it."""
    scenario = SCENARIOS[name]
    if scenario.compare and not os.path.isfile(render_tool):
        raise procs.HarnessError("%s does not exist: build the host preset first (make build)" % render_tool)
    work_dir = os.path.join(work, name)
    exe = exes[1] if scenario.release else exes[0]
    with display_with_wine(scenario.arrangement, exe, work_dir, os.path.join(work, "prefix"),
                           scenario.release) as session:
        session.render_tool = render_tool
        session.change_tool = os.path.abspath(change_tool) if change_tool else None
        if scenario.prepare:
            scenario.prepare(session)
        session.program = session.start_copy("program.log")
        try:
            play(scenario, session, render_tool)
        except AssertionError:
            save_state(session)
            raise


def play(scenario, session, render_tool):
    windows = check_windows(session)
    if scenario.compare:
        check_pattern(session, windows, render_tool)
    if scenario.meanwhile:
        scenario.meanwhile(session)
    still = xwindows.pelcor_windows(session.display)
    assert still == sorted(windows), "Pelcor windows changed from %s to %s" % (sorted(windows), still)
    # Also shows that the search for left-over processes below finds the
    # program while it runs.
    running = session.program_processes()
    assert running == [session.program.pid], "processes %s run %s, expected only the program (%d)" % (
        running, os.path.basename(session.exe), session.program.pid)
    log(scenario.close(session))
    code = procs.wait_for_exit(session.program, session.exit_timeout)
    assert code == 0, "the program exited with %d" % code
    left = xwindows.wait_for_no_windows(session.display)
    assert not left, "%d Pelcor window(s) still shown after the program ended" % len(left)
    running = session.program_processes()
    assert not running, "processes %s still run %s after the program ended" % (running, os.path.basename(session.exe))
    log("exit code 0, no Pelcor window or process left")


def save_state(session):
    """What the display looked like when a scenario failed: the window tree,
    a screenshot and the processes, left in the work dir."""
    env = dict(os.environ, DISPLAY=session.display)
    for name, argv in (
        ("windows.txt", ["xwininfo", "-root", "-tree"]),
        ("processes.txt", ["ps", "-eo", "pid,ppid,stat,etime,args"]),
    ):
        result = procs.run(argv, env=env, check=False)
        with open(session.path(name), "wb") as f:
            f.write(result.stdout + result.stderr)
    try:
        images.write_png(xwindows.screenshot(session.display, session.path("failure.ppm")), session.path("failure.png"))
    except (procs.HarnessError, ValueError, OSError):
        pass
    state = "running" if session.program.poll() is None else "exited with %d" % session.program.returncode
    log("program %s; window tree, processes and a screenshot saved in %s" % (state, session.work_dir))


# ---------------------------------------------------------------------------
# Soak: one run after another on one display and one Wine prefix

Ending = namedtuple("Ending", "name close")

# The ways a run ends, in the order the soak takes them.
SOAK_ENDINGS = [
    Ending("esc-monitor-1", press("Escape", 0)),
    Ending("esc-monitor-2", press("Escape", 1)),
    Ending("click-monitor-1", click_on_monitor(0)),
    Ending("click-monitor-2", click_on_monitor(1)),
    Ending("alt-f4", press("alt+F4", 0)),
]
# A round: each ending once, then a run during which a second copy is started.
SOAK_ROUND = len(SOAK_ENDINGS) + 1


def soak_cycle(i):
    """The name and scenario of cycle i (from 0). The run with the second
    copy ends the way the round's number picks, so that over
    len(SOAK_ENDINGS) rounds every ending also follows a second copy."""
    rounds, step = divmod(i, SOAK_ROUND)
    if step < len(SOAK_ENDINGS):
        ending, meanwhile, name = SOAK_ENDINGS[step], None, SOAK_ENDINGS[step].name
    else:
        ending = SOAK_ENDINGS[rounds % len(SOAK_ENDINGS)]
        meanwhile, name = second_copy_exits_at_once, "second-copy+" + ending.name
    return name, Scenario(TWO_MONITORS, compare=True, close=ending.close, meanwhile=meanwhile, release=False)


def check_all_ended(session, windows_before):
    """After a run: the prefix's Wine server ends by itself, which it only
    does once no program of the prefix is left; no process runs the exe; the
    display has the windows it had before the first run, and no other."""
    start = time.monotonic()
    assert session.wine.wait_server(SERVER_TIMEOUT), (
        "the Wine server of the prefix was still running %d s after the program ended" % SERVER_TIMEOUT)
    waited = time.monotonic() - start
    running = session.program_processes()
    assert not running, "processes %s run %s after the Wine server ended" % (running, os.path.basename(session.exe))
    windows = poll_until(lambda: xwindows.visible_windows(session.display), lambda w: w == windows_before, 5)
    assert windows == windows_before, "windows %s on the display after the run, %s before the first" % (
        windows, windows_before)
    return waited


SoakCycle = namedtuple("SoakCycle", "name run whole")


def run_soak(cycles, exe, render_tool, work_dir, prefix):
    """Plays `cycles` runs of the program in a row; stops at the first that
    fails. Prints a line a cycle and, at the end, a summary."""
    if not os.path.isfile(render_tool):
        raise procs.HarnessError("%s does not exist: build the host preset first (make build)" % render_tool)
    done = []
    with display_with_wine(TWO_MONITORS, exe, work_dir, prefix) as session:
        windows_before = xwindows.visible_windows(session.display)
        try:
            for i in range(cycles):
                name, scenario = soak_cycle(i)
                log("cycle %d/%d: %s" % (i + 1, cycles, name))
                start = time.monotonic()
                session.program = session.start_copy("program.log")
                try:
                    play(scenario, session, render_tool)
                    ran = time.monotonic() - start
                    server = check_all_ended(session, windows_before)
                except AssertionError:
                    log("cycle %d/%d (%s) failed" % (i + 1, cycles, name))
                    save_state(session)
                    raise
                done.append(SoakCycle(name, ran, time.monotonic() - start))
                log("cycle %d/%d %s: exit 0, %.1f s from start; nothing left %.1f s later (Wine server ended)" % (
                    i + 1, cycles, name, ran, server))
        finally:
            report_soak(done, cycles)


def report_soak(done, cycles):
    print("soak: %d of %d cycles passed" % (len(done), cycles), flush=True)
    if not done:
        return
    endings = Counter(c.name for c in done)
    print("endings: %s" % ", ".join("%s %d" % item for item in endings.items()), flush=True)
    for label, values in (("start to exit", [c.run for c in done]), ("whole cycle", [c.whole for c in done])):
        print("%s: min %.1f s, median %.1f s, max %.1f s" % (
            label, min(values), statistics.median(values), max(values)), flush=True)


def capture(exe, work, out, seed=None):
    """Shows the program on the two-monitor arrangement, saves each monitor
    as out/monitor-N-WxH.png, then ends it with Esc. Returns its exit code.
    seed: a complete prefix to copy instead of making one."""
    arrangement = TWO_MONITORS
    with running_program(arrangement, exe, os.path.join(work, "capture"), os.path.join(work, "prefix"),
                         seed=seed) as session:
        check_windows(session)
        root = xwindows.settled_screenshot(session.display, session.path("root.ppm"))
        os.makedirs(out, exist_ok=True)
        for i, m in enumerate(arrangement.monitors):
            path = os.path.join(out, "monitor-%d-%dx%d.png" % (i + 1, m.width, m.height))
            images.write_png(root.crop(m), path)
            print(path, flush=True)
        log(press("Escape")(session))
        code = procs.wait_for_exit(session.program, EXIT_TIMEOUT)
        log("the program exited with %d" % code)
        return code


def report_logs(work_dir):
    for name in ("program.log", "second-copy.log", "probe.log", "wineboot.log", "xvfb.log", "xvfb-host.log", "xephyr.log"):
        text = procs.tail(os.path.join(work_dir, name), 20)
        if text.strip():
            print("--- last lines of %s ---\n%s" % (name, text), flush=True)


def run_arguments(parser):
    parser.add_argument("--exe", required=True, help="the win64 exe")
    parser.add_argument("--release-exe", required=True, help="the 32-bit release exe")
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--change-display", help="change_display.exe, for the scenarios that change the mode")


def soak_arguments(parser):
    parser.add_argument("--cycles", type=positive, default=30, help="runs of the program (default 30)")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)


def canvas_arguments(parser):
    parser.add_argument("--probe", required=True, help="canvas_probe.exe")
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)


def capture_arguments(parser):
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed-prefix", help="a complete Wine prefix to copy rather than make one")


def work_dir(args):
    """The folder of a command's logs; capture keeps none to show."""
    if args.command == "run":
        return os.path.join(args.work, args.scenario)
    if args.command == "soak":
        return os.path.join(args.work, "soak-%d" % args.cycles)
    if args.command == "canvas":
        return os.path.join(args.work, "eight-bit-canvas")
    return None


def passed(name):
    print("%s: passed" % name, flush=True)


def run_command(args):
    run_scenario(args.scenario, (args.exe, args.release_exe), args.render, args.work, args.change_display)
    passed(args.scenario)


def soak_command(args):
    run_soak(args.cycles, args.exe, args.render, work_dir(args), os.path.join(args.work, "prefix"))
    passed("soak")


def canvas_command(args):
    check_canvas(args.probe, args.render, args.work)
    passed("eight-bit-canvas")


def capture_command(args):
    return capture(args.exe, args.work, os.path.abspath(args.out), args.seed_prefix)


def failed(args, error):
    kind = "FAILED" if isinstance(error, AssertionError) else "could not run"
    print("%s: %s" % (kind, error), flush=True)
    if work_dir(args):
        report_logs(work_dir(args))


def main(argv):
    return driver.main(argv, __doc__, SCENARIOS, {
        "run": driver.Command(run_command, run_arguments, "play one scenario"),
        "soak": driver.Command(soak_command, soak_arguments,
                               "start and end the program again and again, every way in turn"),
        "canvas": driver.Command(canvas_command, canvas_arguments,
                                 "the 8-bit canvas through Wine's GDI against pelcor-render"),
        "capture": driver.Command(capture_command, capture_arguments,
                                  "screenshot each monitor of a two-monitor display"),
    }, paths=("work",), failed=failed)


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
