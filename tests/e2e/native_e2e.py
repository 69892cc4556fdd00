#!/usr/bin/python3
"""End-to-end tests of the native X11 program on virtual X displays.

  native_e2e.py list
  native_e2e.py run --pelcor PELCOR --render PELCOR_RENDER --close-request TOOL
                    [--root-messages TOOL] [--delays LIBRARY] [--change-stream TOOL]
                    [--resizing-wm TOOL] --work DIR SCENARIO
  native_e2e.py capture --pelcor PELCOR --out DIR

`run` plays one scenario from SCENARIOS and exits 0 when it passes; it works
in DIR/<scenario>, where it leaves its logs and, on failure, the images.
The scenarios that watch what the program asks of a window manager need
--root-messages, those that widen a race on purpose or make a drawing
fail --delays (the test-only preload x_delays), the one that never lets
the server go quiet --change-stream, the one whose window manager acts
first --resizing-wm.
`capture` (used by `make run-native` where there is no display) shows the
program on two virtual monitors, saves a PNG of each and ends it with Esc.
"""

import glob
import os
import re
import shutil
import signal
import sys
import time
from collections import namedtuple
from functools import partial

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import driver  # noqa: E402
import images  # noqa: E402
import procs  # noqa: E402
import xservers  # noqa: E402
import xwindows  # noqa: E402
from procs import log  # noqa: E402
from xservers import Arrangement  # noqa: E402

ONE_MONITOR = Arrangement("one monitor", [(0, 0, 1920, 1080)], depth=24)
TWO_MONITORS = Arrangement("two monitors", [(0, 0, 1920, 1080), (1920, 0, 1080, 1920)], depth=24)
EIGHT_BIT = Arrangement("8-bit display", [(0, 0, 1024, 768)], depth=8)
SIXTEEN_BIT = Arrangement("16-bit display", [(0, 0, 1024, 768)], depth=16)
# A monitor whose picture (100 MB at 4 bytes a pixel, drawn in its image)
# cannot be had under MEMORY_LIMIT, beside one whose picture can.
HUGE_MONITOR = Arrangement("a 5000x5000 monitor", [(0, 0, 640, 480), (640, 0, 5000, 5000)], depth=24)
MEMORY_LIMIT = 100 * 1024 * 1024
# The same without shared memory, so that the picture is an X image in the
# program's own heap: for the sanitizer build, whose allocator stands in for
# prlimit (which AddressSanitizer's shadow memory cannot run under) and
# whose leak checker then sees what the way out of memory gives back.
# One screen, on Xvfb: Xephyr is told to go without RandR, and libXrandr then
# keeps 32 bytes that no client can give back.
HUGE_SCREEN_WITHOUT_SHM = Arrangement("a 5000x5000 screen without MIT-SHM", [(0, 0, 5000, 5000)], depth=24,
                                      server_args=["-extension", "MIT-SHM"])
SANITIZED_MEMORY_LIMIT = "detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=64"
# A monitor too small for the pattern, which shows black, beside a usual one.
TINY_MONITOR = Arrangement("a 9x9 monitor", [(0, 0, 640, 480), (640, 0, 9, 9)], depth=24)
# On a 16-bit display the pattern is drawn on a canvas of its own, four
# bytes a pixel, and put into the X image after: x_delays holds back the
# large monitor's canvas (8 MiB), not the small one's (1.2 MiB).
SMALL_BESIDE_LARGE = Arrangement("a small monitor beside a large one", [(0, 0, 640, 480), (640, 0, 1920, 1080)],
                                 depth=16)
LIGHTS_FIRST_HOLD_MB = 4
# Display numbers of our own, apart from the Wine tests' 90-140.
NUMBERS = range(400, 500)
# Where no X display answers, the program goes on to the console.
CONSOLE_NEXT_LINE = 'pelcor: cannot open X display "%s"; trying the console'
NO_DISPLAY_LINE = ("pelcor: no display: neither WAYLAND_DISPLAY nor DISPLAY names one that answers, and there is "
                   "no DRM card to show the pattern on")
# How long the program may take to go once its server has gone.
SERVER_GONE_LIMIT = 5.0
# How long a window manager may take to come up.
WINDOW_MANAGER_LIMIT = 30.0
# Small EWMH window managers from Debian, each run with a configuration file
# of our own (`config`, its text; `argv` gives the command line for its
# path): their defaults, and Alt+F4 closing the window that has the
# keyboard, as desktops usually bind it. Openbox does not list
# _NET_WM_FULLSCREEN_MONITORS, so there a window's own position picks its
# monitor; IceWM lists it and acts on it. IceWM's task bar stays off: as
# EWMH has it, a panel stays above every fullscreen window but the focused
# one, and only one of the program's windows can be focused.
WindowManager = namedtuple("WindowManager", "name config argv")
OPENBOX = WindowManager("openbox", """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
</openbox_config>
""", lambda config: ["openbox", "--sm-disable", "--config-file", config])
ICEWM = WindowManager("icewm", 'ShowTaskBar=0\nKeyWinClose="Alt+F4"\n',
                      lambda config: ["icewm", "--config=" + config])
# Another client's window, astride the two monitors, that the program's
# windows must cover: xmessage's -geometry.
OTHER_WINDOW_GEOMETRY = "400x300+1700+300"
# The pauses x_delays puts in, in ms. Two copies started together: each
# pauses after its first look at the one-copy selection, the first copy
# for less time than the second, so that without the server grab both
# would look, find it free and take it in turn. A copy that ends pauses
# before it closes the display, so that any window it had shown is there
# to be seen.
SELECTION_DELAYS = (500, 1500)
CLOSE_DELAY = 1000
# A picture whose drawing fails once its memory is taken. On a 16-bit
# display the X image takes two bytes a pixel (malloc), the canvas the
# pattern is drawn on four (operator new, which x_delays limits): the left
# monitor's canvas fits under the limit, the right one's does not, though
# its image does. The thread that asks for the pictures' pages ahead of the
# drawing is held in the left picture's pages until the drawing has
# overtaken it, so that a failed picture freed too early is one the thread
# still goes on to. Without MIT-SHM, so that the images are in the
# program's heap, where the sanitizers see them.
SIXTEEN_BIT_WITHOUT_SHM = Arrangement("a 16-bit display without MIT-SHM", [(0, 0, 1920, 1080)], depth=16,
                                      server_args=["-extension", "MIT-SHM"])
DRAWING_FAILS_MONITORS = [(0, 0, 640, 1080), (640, 0, 1280, 1080)]
# What the program says of a 16-bit display.
SIXTEEN_BITS_SAID = "pelcor: the screen has 16 bits a pixel: the ramps show its steps, not the panel's"


def bits_said(bits):
    return SIXTEEN_BITS_SAID.replace("16 bits", "%d bits" % bits)
DRAWING_NEW_LIMIT_MB = 4
PREFETCH_DELAY = 2000
# The sanitizer build with x_delays preloaded ahead of its runtime.
SANITIZED_WITH_PRELOAD = "detect_leaks=1:verify_asan_link_order=0"


class Session:
    def __init__(self, args, name, arrangement):
        self.args = args
        self.arrangement = arrangement
        self.work_dir = os.path.join(args.work, name)
        shutil.rmtree(self.work_dir, ignore_errors=True)
        os.makedirs(self.work_dir)
        self.servers = arrangement.start(self.work_dir, numbers=NUMBERS) if arrangement else []
        self.display = self.servers[-1].display if self.servers else None
        # Every process started on the display, the program's copies and
        # the clients around them; all stopped with the session.
        self.programs = []
        # Whether a window manager manages the program's windows.
        self.managed = False

    def path(self, name):
        return os.path.join(self.work_dir, name)

    def env(self, display="inherit"):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        display = self.display if display == "inherit" else display
        if display is not None:
            env["DISPLAY"] = display
        return env

    def spawn(self, argv, label, env=None):
        """A process stopped with the session, its output in LABEL.log."""
        process = procs.spawn(argv, env=env if env is not None else self.env(), log_path=self.path(label + ".log"))
        self.programs.append(process)
        return process

    def start(self, display="inherit", label="pelcor", wrapper=(), delays=None, environment=None):
        """The program, with its error output in LABEL.log. `delays`: the
        x_delays pauses to preload it with, as {variable: ms}; `environment`:
        more variables for it."""
        env = self.env(display)
        env.update(environment or {})
        if delays:
            if not self.args.delays:
                raise procs.HarnessError("this scenario needs --delays")
            env["LD_PRELOAD"] = self.args.delays
            env.update((name, str(ms)) for name, ms in delays.items())
        return self.spawn(list(wrapper) + [self.args.pelcor], label, env)

    def record_root_messages(self):
        """Starts recording the client messages sent to the root window;
        returns a function that reads them so far, as (window, type, data)."""
        if not self.args.root_messages:
            raise procs.HarnessError("this scenario needs --root-messages")
        path = self.path("root-messages.txt")
        with open(path, "wb") as out:
            process = procs.spawn([self.args.root_messages], env=self.env(), log_path=self.path("root-messages.log"),
                                  stdout=out)
        self.programs.append(process)

        def lines():
            with open(path) as f:
                return f.read().splitlines()

        deadline = time.monotonic() + 10
        while "ready" not in lines():
            if process.poll() is not None or time.monotonic() > deadline:
                raise procs.HarnessError("root_messages did not start: %s" % procs.tail(self.path("root-messages.log")))
            time.sleep(0.05)

        def messages():
            found = []
            for line in lines()[1:]:
                fields = line.split()
                if len(fields) == 8:
                    found.append((int(fields[0]), fields[1], [int(v) for v in fields[3:]]))
            return found

        return messages

    def start_window_manager(self, wm):
        """A WindowManager, reading only our configuration: its home and XDG
        folders are in the work dir. Returns once it has taken the display
        (its _NET_SUPPORTING_WM_CHECK window names itself), with the list of
        hints it supports."""
        config = self.path(wm.name + ".conf")
        with open(config, "w") as f:
            f.write(wm.config)
        env = self.env()
        env.update(HOME=self.work_dir, XDG_CONFIG_HOME=self.path("config"), XDG_CONFIG_DIRS=self.path("config"),
                   XDG_DATA_HOME=self.path("data"), XDG_CACHE_HOME=self.path("cache"),
                   ICEWM_PRIVCFG=self.path("icewm"))
        process = self.spawn(wm.argv(config), wm.name, env)
        deadline = time.monotonic() + WINDOW_MANAGER_LIMIT
        while True:
            supported = property_atoms(self, "root", "_NET_SUPPORTED") if window_manager_check(self) else []
            if supported:
                break
            if process.poll() is not None:
                raise procs.HarnessError("%s exited with %d:\n%s"
                                         % (wm.name, process.returncode, procs.tail(self.path(wm.name + ".log"))))
            if time.monotonic() > deadline:
                raise procs.HarnessError("%s had not taken the display after %.0f s"
                                         % (wm.name, WINDOW_MANAGER_LIMIT))
            time.sleep(0.2)
        self.managed = True
        return supported

    def close(self):
        for program in self.programs:
            procs.stop_process(program)
        xservers.stop_servers(self.servers)


def bits_per_pixel(arrangement):
    return {8: 8, 16: 16}.get(arrangement.depth, 32)


def render(session, monitor):
    bpp = bits_per_pixel(session.arrangement)
    out = session.path("render-%dx%d-%d.ppm" % (monitor.width, monitor.height, bpp))
    procs.run([session.args.render, "--size", "%dx%d" % (monitor.width, monitor.height), "--bpp", str(bpp),
               "--out", out])
    return images.read_ppm(out)


def shm_segments(pid):
    """The shared memory segments that process `pid` made."""
    out = procs.run(["ipcs", "-m", "-p"]).stdout.decode()
    return [int(f[0]) for f in (line.split() for line in out.splitlines()) if len(f) >= 4 and f[0].isdigit()
            and f[2] == str(pid)]


def check_windows(session, program, monitors=None):
    """One window a monitor, each at exactly its monitor's rectangle
    (the arrangement's monitors unless given)."""
    monitors = [xservers.Monitor(*m) for m in (session.arrangement.monitors if monitors is None else monitors)]
    windows = xwindows.wait_for_windows(session.display, len(monitors), program)
    rects = sorted(tuple(xwindows.window_rect(session.display, w)) for w in windows)
    assert rects == sorted(tuple(m) for m in monitors), "windows at %s, monitors at %s" % (rects, monitors)
    for window in windows:
        check_window_properties(session, window)
    by_monitor = {tuple(xwindows.window_rect(session.display, w)): w for w in windows}
    return [by_monitor[tuple(m)] for m in monitors]


# What every window says of itself, as xprop prints it.
WINDOW_PROPERTIES = {
    "WM_NAME": 'WM_NAME(STRING) = "Pelcor"',
    "_NET_WM_NAME": '_NET_WM_NAME(UTF8_STRING) = "Pelcor"',
    "WM_CLASS": 'WM_CLASS(STRING) = "pelcor", "io.github.pelcor.Pelcor"',
    "WM_PROTOCOLS": "WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW",
}


# What a window manager is to say of each of the program's windows.
MANAGED_STATES = {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"}


def check_window_properties(session, window):
    """Its title, class and close protocol. With no window manager it places
    itself (override-redirect); under one it leaves that to the manager,
    which then says it holds the window full screen and above the others."""
    env = session.env()
    out = procs.run(["xprop", "-id", str(window)] + list(WINDOW_PROPERTIES), env=env).stdout.decode()
    assert out.splitlines() == list(WINDOW_PROPERTIES.values()), "window %d: %s" % (window, out)
    info = procs.run(["xwininfo", "-id", str(window)], env=env).stdout.decode()
    redirect = "no" if session.managed else "yes"
    assert re.search(r"Override Redirect State: %s" % redirect, info), \
        "window %d: override-redirect should be %s" % (window, redirect)
    if session.managed:
        assert window in property_windows(session, "root", "_NET_CLIENT_LIST"), "window %d is not managed" % window
        states = property_atoms(session, window, "_NET_WM_STATE")
        assert MANAGED_STATES <= set(states), "window %d: _NET_WM_STATE %s" % (window, states)


def xprop(session, window, name):
    """One property as xprop prints it, of a window or of the root."""
    target = ["-root"] if window == "root" else ["-id", str(window)]
    return procs.run(["xprop"] + target + [name], env=session.env()).stdout.decode()


def property_windows(session, window, name):
    """The windows a WINDOW property lists, in its order; [] when unset."""
    value = xprop(session, window, name).partition(":")[2]
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", value)]


def property_atoms(session, window, name):
    """The names an ATOM property lists; [] when unset."""
    out = xprop(session, window, name)
    if "=" not in out:
        return []
    return [atom.strip() for atom in out.partition("=")[2].split(",")]


def window_manager_check(session):
    """Whether a window manager holds the display: the root's
    _NET_SUPPORTING_WM_CHECK names a window whose own names itself."""
    check = property_windows(session, "root", "_NET_SUPPORTING_WM_CHECK")
    return bool(check) and property_windows(session, check[0], "_NET_SUPPORTING_WM_CHECK") == check


def overlaps(a, b):
    return a.x < b.x + b.width and b.x < a.x + a.width and a.y < b.y + b.height and b.y < a.y + a.height


def start_other_window(session):
    """Another client's window, managed and shown on every monitor before
    the program starts; its id."""
    program = session.spawn(["xmessage", "-geometry", OTHER_WINDOW_GEOMETRY, "another window"], "xmessage")
    window, = xwindows.wait_for_windows(session.display, 1, program, title="xmessage")
    rect = xwindows.window_rect(session.display, window)
    for i, m in enumerate(session.arrangement.monitors):
        assert overlaps(rect, m), "the other window (%s) is not on monitor %d" % (rect, i + 1)
    return window


def activate(session, window):
    """Asks the window manager to activate `window` and waits until it says
    it has."""
    xwindows.xdotool(session.display, "windowactivate", window)
    deadline = time.monotonic() + WINDOW_MANAGER_LIMIT
    while True:
        active = property_windows(session, "root", "_NET_ACTIVE_WINDOW")
        if active == [window]:
            return
        assert time.monotonic() < deadline, "window %d asked to be active, %s is" % (window, active)
        time.sleep(0.2)


def check_above(session, other, windows):
    """The window manager stacks every window of the program above `other`
    (its list runs from the bottom up); check_pattern then shows that
    nothing of it is seen."""
    stacking = property_windows(session, "root", "_NET_CLIENT_LIST_STACKING")
    assert other in stacking and set(windows) <= set(stacking), "stacking list %s" % stacking
    below = [w for w in windows if stacking.index(w) < stacking.index(other)]
    assert not below, "windows %s are below the other window: %s" % (below, stacking)


def at_display_precision(image, depth):
    """The image with each channel cut to the bits a 16-bit (5-6-5) display
    holds. The screenshot tool widens them to 8 by scaling, pelcor-render by
    repeating the top bits; both keep those bits as they are, so comparing
    them compares exactly what the display shows."""
    if depth != 16:
        return image
    pixels = bytearray(image.pixels)
    for channel, bits in enumerate((5, 6, 5)):
        keep = bytes(v & (0xFF << (8 - bits)) & 0xFF for v in range(256))
        pixels[channel::3] = pixels[channel::3].translate(keep)
    return images.Image(image.width, image.height, pixels)


def check_pattern(session, windows, monitors=None):
    """Each monitor (the arrangement's unless given) shows exactly
    pelcor-render's picture for its size and depth, with nothing left out.
    On an 8-bit display each window is taken alone, so that its colormap is
    applied."""
    monitors = [xservers.Monitor(*m) for m in (session.arrangement.monitors if monitors is None else monitors)]
    for i, (monitor, window) in enumerate(zip(monitors, windows)):
        if session.arrangement.depth == 8:
            got = xwindows.settled_screenshot(session.display, session.path("window-%d.ppm" % (i + 1)), window)
        else:
            got = xwindows.settled_screenshot(session.display, session.path("root.ppm")).crop(monitor)
        depth = session.arrangement.depth
        result = images.assert_same_image(at_display_precision(render(session, monitor), depth),
                                          at_display_precision(got, depth), session.work_dir, "monitor-%d" % (i + 1))
        assert result.compared == monitor.width * monitor.height, result
        log("monitor %d (%dx%d): all %d pixels as pelcor-render draws them"
            % (i + 1, monitor.width, monitor.height, result.compared))


def check_colormap_installed(session, windows):
    """On an 8-bit display with no window manager the program installs its
    own colormap, or the screen shows its windows in another's colours (a
    screenshot of one window alone applies the window's colormap, and
    cannot tell)."""
    for window in windows:
        info = procs.run(["xwininfo", "-id", str(window)], env=session.env()).stdout.decode()
        match = re.search(r"^\s*Colormap: (0x[0-9a-f]+) \((not )?installed\)", info, re.M)
        assert match, "xwininfo gave no colormap for window %d:\n%s" % (window, info)
        assert not match.group(2), "window %d: its colormap %s is not installed" % (window, match.group(1))
    log("the windows' colormap is installed")


def check_clean_exit(session, program):
    status = procs.wait_for_exit(program)
    assert status == 0, "exit status %d: %s" % (status, procs.tail(session.path("pelcor.log")))
    left = xwindows.wait_for_no_windows(session.display)
    assert not left, "windows left: %s" % left
    assert not shm_segments(program.pid), "shared memory left: %s" % shm_segments(program.pid)


def check_nothing_altered(session):
    """The program has said nothing of what the display does to the picture,
    as nothing alters it here, but that the display has fewer than 24 bits
    where it has: Xvfb's and Xephyr's gamma ramps tell nothing, and their
    modes have no preferred one to be compared with."""
    depth = session.arrangement.depth
    check_said(session, [bits_said(depth)] if depth < 24 else [])


def check_front_end_alone(program):
    """On X11 the program has loaded its X11 front end, and neither the
    Wayland nor the console one, nor their libraries."""
    with open("/proc/%d/maps" % program.pid) as f:
        mapped = {os.path.basename(line.split()[-1]) for line in f if "/" in line}

    def among(names):
        return sorted(name for name in names if any(path.startswith(name) for path in mapped))

    expected = ["libX11.so", "pelcor-x11.so"]
    unexpected = ["pelcor-wayland.so", "pelcor-console.so", "libwayland-client.so", "libinput.so", "libudev.so",
                  "libseat.so", "libdrm.so"]
    assert among(expected) == expected and among(unexpected) == [], \
        "loaded %s, and of %s only %s" % (among(unexpected), expected, among(expected))


def started(session, monitors=None):
    program = session.start()
    windows = check_windows(session, program, monitors)
    return program, windows


def end_with_escape(session, program, windows):
    m = session.arrangement.monitors[0]
    xwindows.press_key(session.display, "Escape", (m.x + m.width // 2, m.y + m.height // 2))


def end_with_click(session, program, windows):
    m = session.arrangement.monitors[-1]
    xwindows.click(session.display, (m.x + m.width // 3, m.y + m.height // 3))


def end_with_close_request(session, program, windows):
    procs.run([session.args.close_request, str(windows[-1])], env=session.env())


def end_with_sigterm(session, program, windows):
    program.send_signal(signal.SIGTERM)


def end_with_sigint(session, program, windows):
    program.send_signal(signal.SIGINT)


def end_with_window_manager_close(session, program, windows):
    # Alt+F4, as the window managers' configurations bind it: the manager
    # asks the window that has the keyboard to close, and the program is to
    # end with all its windows.
    m = session.arrangement.monitors[0]
    xwindows.press_key(session.display, "alt+F4", (m.x + m.width // 2, m.y + m.height // 2))


def pattern_then(arrangement, ending):
    """The pattern, then `ending`. Of the display the program says only
    that it has fewer than 24 bits, where it has: Xvfb's gamma ramp, never
    set, is all zeros, which tells nothing, and its mode has no preferred
    one to be compared with; Xephyr has no RandR."""
    def scenario(session):
        program, windows = started(session)
        check_pattern(session, windows)
        if arrangement.depth == 8:
            check_colormap_installed(session, windows)
        # Shared memory, where the server has it, which the exit must free.
        assert len(shm_segments(program.pid)) == len(windows), shm_segments(program.pid)
        check_front_end_alone(program)
        ending(session, program, windows)
        check_clean_exit(session, program)
        check_nothing_altered(session)

    return arrangement, scenario


def under_window_manager(wm, ending, other_activated):
    """The window manager `wm` and another client's window, across both
    monitors, are there before the program starts. The program's windows
    are full screen on their own monitors and above the other window. With
    other_activated, that window is activated once the program's show, as
    when picked from a task list: it then rises above every window not kept
    above, so the program's stay on top only for being kept so; the
    program's window is activated again for `ending`'s keys. Without, the
    keys reach the program only because the manager gave its new window the
    keyboard."""
    def scenario(session):
        supported = session.start_window_manager(wm)
        log("%s lists _NET_WM_FULLSCREEN_MONITORS: %s" % (wm.name, "_NET_WM_FULLSCREEN_MONITORS" in supported))
        other = start_other_window(session)
        root_messages = session.record_root_messages()
        program, windows = started(session)
        if other_activated:
            activate(session, other)
        check_above(session, other, windows)
        check_pattern(session, windows)
        check_fullscreen_monitors(windows, root_messages, "_NET_WM_FULLSCREEN_MONITORS" in supported)
        if other_activated:
            activate(session, windows[-1])
        ending(session, program, windows)
        check_clean_exit(session, program)
        check_nothing_altered(session)

    return TWO_MONITORS, scenario


def check_fullscreen_monitors(windows, root_messages, listed):
    """Where the window manager lists _NET_WM_FULLSCREEN_MONITORS, each
    window asks it to be fullscreen on its own monitor: the monitor's place
    in Xinerama's list (here the order of the arrangement) for all four
    edges, as a normal application (source 1). Where it does not, nothing
    is asked."""
    def asked():
        found = {}
        for window, kind, data in root_messages():
            if kind == "_NET_WM_FULLSCREEN_MONITORS" and window in windows:
                found.setdefault(window, []).append(data)
        return found

    if not listed:
        assert not asked(), "_NET_WM_FULLSCREEN_MONITORS sent to a manager that does not list it: %s" % asked()
        log("nothing asked of _NET_WM_FULLSCREEN_MONITORS, which the manager does not list")
        return
    deadline = time.monotonic() + 10
    while len(asked()) < len(windows) and time.monotonic() < deadline:
        time.sleep(0.1)
    found = asked()
    for index, window in enumerate(windows):
        assert found.get(window) == [[index] * 4 + [1]], "window %d on monitor %d asked %s" % (
            window, index + 1, found.get(window))
    log("each window asked for its own monitor: %s" % [found[w][0][:4] for w in windows])


def picture_too_large(session):
    """The monitor whose picture does not fit stays black; the other shows
    the pattern, and the program still ends as usual. With --sanitized the
    program is the sanitizer build, and its exit status 0 also says that
    nothing leaked."""
    if session.args.sanitized:
        program = session.start(environment={"ASAN_OPTIONS": SANITIZED_MEMORY_LIMIT})
    else:
        program = session.start(wrapper=["prlimit", "--as=%d" % MEMORY_LIMIT])
    windows = check_windows(session, program)
    root = xwindows.settled_screenshot(session.display, session.path("root.ppm"))
    for i, m in enumerate(session.arrangement.monitors):
        if (m.width, m.height) == (5000, 5000):
            want = images.Image(m.width, m.height, bytes(3 * m.width * m.height))
        else:
            want = render(session, m)
        images.assert_same_image(want, root.crop(m), session.work_dir, "monitor-%d" % (i + 1))
    assert "5000x5000" in error_line(session, "pelcor")
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)


def picture_drawing_fails(session):
    """Two monitors; the right one's picture fails in its drawing, once its
    image is had, while the thread that asks for the pages ahead of the
    drawing is held in the left one's. The right monitor stays black and
    the program says so; the left one shows the pattern, and Esc ends the
    program with 0. Under the sanitizers that also says that no freed
    picture was touched and nothing leaked."""
    left, right = DRAWING_FAILS_MONITORS
    set_monitor(session, "left", left, "screen")
    set_monitor(session, "right", right)
    program = session.start(
        delays={"PELCOR_TEST_NEW_LIMIT_MB": DRAWING_NEW_LIMIT_MB, "PELCOR_TEST_PREFETCH_DELAY_MS": PREFETCH_DELAY},
        environment={"ASAN_OPTIONS": SANITIZED_WITH_PRELOAD} if session.args.sanitized else None)
    windows = check_windows(session, program, DRAWING_FAILS_MONITORS)
    check_pattern(session, windows[:1], [left])
    black = xservers.Monitor(*right)
    root = xwindows.settled_screenshot(session.display, session.path("root.ppm"))
    images.assert_same_image(images.Image(black.width, black.height, bytes(3 * black.width * black.height)),
                            root.crop(black), session.work_dir, "monitor-2")
    assert "1280x1080" in error_line(session, "pelcor", [SIXTEEN_BITS_SAID])
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)


def small_monitor_lights_first(wm=None):
    """The small monitor, listed first, shows its pattern, exact, while the
    large one's picture is still being drawn: x_delays holds that picture's
    canvas back until told, and the large monitor has no window of the
    program yet. Let go, it shows its pattern too, and Esc ends the
    program. Under the window manager `wm` the small window is painted when
    the manager has mapped it, while the program still waits for the large
    picture."""
    def scenario(session):
        if wm is not None:
            session.start_window_manager(wm)
        lights_first(session)

    return SMALL_BESIDE_LARGE, scenario


def lights_first(session):
    release = session.path("release")
    program = session.start(delays={"PELCOR_TEST_HOLD_NEW_MB": LIGHTS_FIRST_HOLD_MB},
                            environment={"PELCOR_TEST_HOLD_UNTIL": release})
    small = session.arrangement.monitors[:1]
    windows = check_windows(session, program, small)
    check_pattern(session, windows, small)
    assert xwindows.pelcor_windows(session.display) == windows, "the large monitor's window came before its picture"
    with open(release, "w"):
        pass
    windows = check_windows(session, program)
    check_pattern(session, windows)
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)


class XvfbTwoScreens(Arrangement):
    """One display of two screens, each a root window of its own: the
    program's monitors are the first screen's."""

    def __init__(self):
        super().__init__("a display of two screens", [(0, 0, 1024, 768)], depth=24)

    def start(self, work_dir, numbers=None):
        return [xservers.start_x_server(
            lambda d: ["Xvfb", d, "-screen", "0", "1024x768x24", "-screen", "1", "800x600x24", "-nolisten", "tcp"],
            os.path.join(work_dir, "xvfb.log"), numbers=numbers)]


TWO_SCREENS = XvfbTwoScreens()


def second_copy(session, screen=None):
    """A second copy ends with 0 and shows no window, not even for a moment:
    it is watched while it runs, held open a second before it closes the
    display; the first goes on. `screen`: the display's screen the second
    copy is started on, where not the first copy's: the guard is one copy a
    display, whatever its screen."""
    program, windows = started(session)
    display = session.display if screen is None else "%s.%d" % (session.display, screen)
    before = xwindows.visible_windows(display)
    second = session.start(display=display, label="second", delays={"PELCOR_TEST_CLOSE_DELAY_MS": CLOSE_DELAY})
    status, seen = xwindows.windows_while_running(display, second, 30, before)
    assert status == 0, "the second copy on %s exited with %s" % (display, status)
    assert not seen, "windows %s appeared on %s while the second copy ran" % (sorted(seen), display)
    assert xwindows.pelcor_windows(session.display) == sorted(windows), "the first copy's windows changed"
    assert program.poll() is None, "the first copy ended"
    end_with_sigint(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def copies_started_together(session, delays=None):
    """However two copies interleave, one shows the windows and the other
    exits 0 without any. `delays`, one for each copy: the x_delays pauses."""
    programs = [session.start(label="copy-%d" % i, delays=delays[i - 1] if delays else None) for i in (1, 2)]
    deadline = time.monotonic() + 30
    ended = None
    while ended is None:
        ended = next((p for p in programs if p.poll() is not None), None)
        if ended is None:
            assert time.monotonic() < deadline, "both copies still running after 30 s"
            time.sleep(0.1)
    assert ended.returncode == 0, "the copy that ended exited with %d" % ended.returncode
    running = programs[1 - programs.index(ended)]
    windows = xwindows.wait_for_windows(session.display, 1, running)
    assert len(windows) == 1, "windows shown: %s" % windows
    end_with_sigterm(session, running, windows)
    status = procs.wait_for_exit(running)
    assert status == 0, "exit status %d" % status
    assert not xwindows.wait_for_no_windows(session.display)


def copies_started_together_slowed(session):
    """The same, with both copies pausing after their first look at the
    one-copy selection: each would find it free unless the look and the
    taking are one step under the server grab."""
    copies_started_together(session, [{"PELCOR_TEST_SELECTION_DELAY_MS": ms} for ms in SELECTION_DELAYS])


def focus_taken_escape(session):
    """Another client's window has the keyboard when the program starts; the
    program takes it, so Esc ends it with the pointer left where it is."""
    other = start_other_window(session)
    xwindows.xdotool(session.display, "windowfocus", "--sync", other)
    focused = procs.run(["xdotool", "getwindowfocus"], env=session.env()).stdout.decode().split()
    assert focused == [str(other)], "the other window did not get the keyboard: %s" % focused
    program, windows = started(session)
    xwindows.xdotool(session.display, "key", "Escape")
    check_clean_exit(session, program)
    check_nothing_altered(session)


# What the sanitizer's allocator says when it answers null, as it is told to
# in place of prlimit.
SANITIZER_REFUSAL = re.compile(r"^==\d+==WARNING: AddressSanitizer failed to allocate ")


def error_lines(session, label):
    with open(session.path(label + ".log"), "rb") as f:
        lines = f.read().decode(errors="replace").splitlines()
    if session.args.sanitized:
        lines = [line for line in lines if not SANITIZER_REFUSAL.match(line)]
    return lines


def error_line(session, label, notices=()):
    """The one line of error output besides `notices`, the lines that say
    what the display does to the picture, each said once."""
    lines = error_lines(session, label)
    for notice in notices:
        assert lines.count(notice) == 1, "error output: %r, not once %r" % (lines, notice)
        lines.remove(notice)
    assert len(lines) == 1 and lines[0].startswith("pelcor: "), "error output: %r" % lines
    return lines[0]


def no_display(session):
    # No DISPLAY at all, then one where no server listens: either way the
    # program goes on to the console, which has no DRM card here either
    # (the console itself is tested under qemu, in tests/console/).
    if glob.glob("/dev/dri/card[0-9]*"):
        raise procs.HarnessError("this machine has DRM cards, which the program would take with no X display")
    free = next(n for n in NUMBERS if not xservers.display_in_use(n))
    for label, display, said in (("unset", None, []),
                                 ("no-server", ":%d" % free, [CONSOLE_NEXT_LINE % (":%d" % free)])):
        program = session.start(display=display, label=label)
        status = procs.wait_for_exit(program)
        assert status == 1, "%s: exit status %d" % (label, status)
        lines = error_lines(session, label)
        assert lines == said + [NO_DISPLAY_LINE], "%s: error output %r" % (label, lines)
        log("%s: %s" % (label, " / ".join(lines)))


def server_killed(session):
    program, windows = started(session)
    for server in session.servers:
        server.proc.kill()
    gone = time.monotonic()
    try:
        status = program.wait(SERVER_GONE_LIMIT)
    except Exception:
        raise AssertionError("still running %.0f s after its X server was killed" % SERVER_GONE_LIMIT)
    log("exited with %d %.2f s after its server was killed" % (status, time.monotonic() - gone))
    assert status == 1, "exit status %d" % status
    error_line(session, "pelcor")
    assert not shm_segments(program.pid), "shared memory left: %s" % shm_segments(program.pid)


class XvfbApartFromSharedMemory(Arrangement):
    """One monitor on an Xvfb in an IPC namespace of its own (and a user
    namespace, which lets a user without privileges make one): it lists
    MIT-SHM but cannot reach the program's segments, and refuses to attach
    them, as a server on another machine does."""

    def __init__(self):
        super().__init__("an Xvfb that cannot reach the program's shared memory", [(0, 0, 1024, 768)], depth=24)

    def start(self, work_dir, numbers=None):
        m = self.monitors[0]
        return [xservers.start_x_server(
            lambda d: ["unshare", "--map-root-user", "--ipc", "Xvfb", d, "-screen", "0",
                       "%dx%dx%d" % (m.width, m.height, self.depth), "-nolisten", "tcp"],
            os.path.join(work_dir, "xvfb.log"), numbers=numbers)]


SHARED_MEMORY_APART = XvfbApartFromSharedMemory()


def shared_memory_refused(session):
    """The server refuses to attach the picture's segment: the program puts
    the picture over the connection instead, exactly, and says nothing of
    the refusal, which it expects of such a server."""
    program, windows = started(session)
    check_pattern(session, windows)
    assert not shm_segments(program.pid), "shared memory kept: %s" % shm_segments(program.pid)
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    with open(session.path("pelcor.log"), "rb") as f:
        said = f.read().decode(errors="replace")
    assert not said, "error output: %r" % said


def window_manager_gone(session):
    """A window manager killed leaves its _NET_SUPPORTING_WM_CHECK on the
    root, naming a window that went with it. The program takes it that no
    manager runs, says nothing of the error that asking the gone window
    gives, and places its windows itself."""
    session.start_window_manager(OPENBOX)
    manager = session.programs[-1]
    check, = property_windows(session, "root", "_NET_SUPPORTING_WM_CHECK")
    manager.kill()
    manager.wait()
    deadline = time.monotonic() + WINDOW_MANAGER_LIMIT
    while procs.run(["xwininfo", "-id", str(check)], env=session.env(), check=False).returncode == 0:
        assert time.monotonic() < deadline, "window %d still there %.0f s after its manager was killed" % (
            check, WINDOW_MANAGER_LIMIT)
        time.sleep(0.2)
    assert property_windows(session, "root", "_NET_SUPPORTING_WM_CHECK") == [check]
    session.managed = False
    program, windows = started(session)
    check_pattern(session, windows)
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    with open(session.path("pelcor.log"), "rb") as f:
        said = f.read().decode(errors="replace")
    assert not said, "error output: %r" % said


# How long a stray error may take to be reported once its request is made.
STRAY_ERROR_LIMIT = 10.0


def wait_for_error_line(session, label):
    """The one line the program has written to LABEL.log, once it has."""
    deadline = time.monotonic() + STRAY_ERROR_LIMIT
    while os.path.getsize(session.path(label + ".log")) == 0:
        assert time.monotonic() < deadline, "nothing reported in %.0f s" % STRAY_ERROR_LIMIT
        time.sleep(0.1)
    return error_line(session, label)


def stray_error_reported(session):
    """Another client destroys the window of one of two monitors, which X
    lets any client do; the program's own request on it then fails. It says
    so on one line that names the error, the request and the window, and
    goes on: the other monitor keeps the pattern, and Esc ends it with 0."""
    full = session.arrangement.monitors[0]
    left = (0, 0, full.width // 2, full.height)
    right = (full.width // 2, 0, full.width - full.width // 2, full.height)
    program, windows = started(session)
    set_monitor(session, "left", left, "screen")
    set_monitor(session, "right", right)
    _, right_window = follows(session, program, [left, right])
    xwindows.xdotool(session.display, "windowclose", right_window)
    xrandr(session, "--delmonitor", "right")
    windows = follows(session, program, [left])
    line = wait_for_error_line(session, "pelcor")
    log("reported: %s" % line)
    assert line == "pelcor: X error BadWindow (invalid Window parameter) in X_DestroyWindow on 0x%x" % right_window, \
        line
    assert program.poll() is None, "the program ended with %s" % program.returncode
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)


# ---------------------------------------------------------------------------
# Following changes of the displays while the program runs. Xvfb has RandR
# with one output, "screen", whose largest mode is the one it starts with.

# Modes to switch to, as `xrandr --newmode` takes them (Xvfb heeds only the
# size): 1280x720 as measured on Xvfb, and VESA's 800x600 at 60 Hz.
MODELINES = {
    (1280, 720): "74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync",
    (800, 600): "40.00 800 840 968 1056 600 601 605 628 +hsync +vsync",
}
# How long the program may take to follow a change, a bound for the test to
# give up by (the benchmark measures how long it takes).
FOLLOW_LIMIT = 30.0
# The rotation: Xephyr that lets RandR resize its screen up to its size at
# start-up, inside an Xvfb of that size.
RESIZEABLE_SIZE = (1600, 1200)
# The storm: its number of changes, and how far resident memory may end
# from where it was before it.
STORM_CHANGES = 50
STORM_MEMORY_SLACK = 0.10
# The pause at each change that lets the window manager act on it first.
CHANGE_DELAY = 500
# How long the stream of changes that never goes quiet lasts, in ms: many
# times the longest the program waits before it follows changes.
STREAM_MS = 5000
# The program's quiet time (kDisplayChangeBurst, x11/x11_program.cpp): a
# pause of the stream as long lets it follow by that rule alone.
STREAM_QUIET_MS = 20
# How far into a stream that does not pause the program has followed: its
# longest wait (a quarter of a second), with the drawing and the mapping of
# a window, many times over on a busy machine, and far short of the stream.
STREAM_FOLLOW_LIMIT_MS = 2000


class ResizeableXephyr(Arrangement):
    """One monitor that RandR can resize and rotate: Xephyr -resizeable,
    which Xvfb cannot do."""

    def __init__(self):
        super().__init__("a resizeable Xephyr", [(0, 0) + RESIZEABLE_SIZE], depth=24)

    def start(self, work_dir, numbers=None):
        width, height = RESIZEABLE_SIZE
        host = xservers.start_x_server(
            lambda d: ["Xvfb", d, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            os.path.join(work_dir, "xvfb-host.log"), numbers=numbers)
        servers = [host]
        try:
            servers.append(xservers.start_x_server(
                lambda d: ["Xephyr", d, "-resizeable", "-screen", "%dx%d" % (width, height), "-nolisten", "tcp"],
                os.path.join(work_dir, "xephyr.log"), env=dict(os.environ, DISPLAY=host.display), numbers=numbers))
        except BaseException:
            xservers.stop_servers(servers)
            raise
        return servers


RESIZEABLE = ResizeableXephyr()


def xrandr(session, *args, check=True):
    return procs.run(["xrandr"] + list(args), env=session.env(), check=check)


def add_mode(session, width, height, output="screen"):
    name = "%dx%d" % (width, height)
    xrandr(session, "--newmode", name, *MODELINES[(width, height)].split())
    xrandr(session, "--addmode", output, name)


def set_monitor(session, name, rect, output="none"):
    """A RandR monitor by hand; on `output` it stands for that output's own."""
    x, y, width, height = rect
    # A size in mm that gives about 96 dpi; the program heeds only pixels.
    xrandr(session, "--setmonitor", name, "%d/%dx%d/%d+%d+%d" % (width, width * 254 // 960, height,
                                                                height * 254 // 960, x, y), output)


def listed_monitors(session):
    out = xrandr(session, "--listmonitors").stdout.decode()
    return out.splitlines()[1:]


def shown_now(session):
    """The rectangles of the program's windows, sorted (None while one is
    going), and the other top-level windows shown."""
    windows = xwindows.pelcor_windows(session.display)
    try:
        rects = sorted(tuple(xwindows.window_rect(session.display, w)) for w in windows)
    except procs.HarnessError:
        # A window the program destroyed after it was listed.
        rects = None
    # A window manager's frames are the top-level windows it shows.
    stray = set() if session.managed else set(xwindows.visible_windows(session.display)) - set(windows)
    return rects, stray


def follows(session, program, monitors, timeout=FOLLOW_LIMIT):
    """Waits until the program's windows are exactly one a monitor, at its
    rectangle, and no other window shows; then checks each window's
    properties and each monitor's picture. Returns the windows, in the
    monitors' order."""
    monitors = [xservers.Monitor(*m) for m in monitors]
    wanted = sorted(tuple(m) for m in monitors)
    deadline = time.monotonic() + timeout
    while True:
        assert program.poll() is None, "the program ended with %s: %s" % (
            program.returncode, procs.tail(session.path("pelcor.log")))
        rects, stray = shown_now(session)
        if rects == wanted and not stray:
            break
        assert time.monotonic() < deadline, "windows at %s and others %s after %.0f s; monitors at %s" % (
            rects, sorted(stray), timeout, wanted)
        time.sleep(0.2)
    windows = check_windows(session, program, monitors)
    check_pattern(session, windows, monitors)
    if session.arrangement.depth == 8:
        check_colormap_installed(session, windows)
    log("followed: %s" % ", ".join("%dx%d+%d+%d" % (m.width, m.height, m.x, m.y) for m in monitors))
    return windows


def mode_change(session):
    """A mode change and back: the window follows the monitor's size each
    time, with the picture for it."""
    full = session.arrangement.monitors[0]
    add_mode(session, 1280, 720)
    program, windows = started(session)
    check_pattern(session, windows)
    xrandr(session, "--output", "screen", "--mode", "1280x720")
    follows(session, program, [(0, 0, 1280, 720)])
    xrandr(session, "--output", "screen", "--mode", "%dx%d" % (full.width, full.height))
    windows = follows(session, program, [full])
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def resized_by_window_manager_first(session):
    """Under a window manager that resizes its windows to the screen as soon
    as RandR says the screen changed (resizing_wm; openbox and IceWM hold
    the program's windows to their size hints until it asks anew), while
    the program pauses at the first change the server tells it of
    (x_delays): the server exposes the resized window while the program
    still holds the old picture. When the program follows, the window has
    its size already and nothing resizes it: the program's own redraw must
    bring the new picture."""
    if not session.args.resizing_wm:
        raise procs.HarnessError("this scenario needs --resizing-wm")
    add_mode(session, 1280, 720)
    session.start_window_manager(WindowManager("resizing-wm", "", lambda config: [session.args.resizing_wm]))
    program = session.start(delays={"PELCOR_TEST_CHANGE_DELAY_MS": CHANGE_DELAY})
    window, = check_windows(session, program)
    check_pattern(session, [window])
    xrandr(session, "--output", "screen", "--mode", "1280x720")
    followed_by_program(session, program, window, (1280, 720))
    windows = follows(session, program, [(0, 0, 1280, 720)])
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def followed_by_program(session, program, window, size):
    """Waits until the program has followed the change itself, which it
    says by asking the window manager for the new size in the window's
    size hints: the manager alone gives the window that size earlier."""
    wanted = "program specified minimum size: %d by %d" % size
    deadline = time.monotonic() + FOLLOW_LIMIT
    while wanted not in xprop(session, window, "WM_NORMAL_HINTS"):
        assert program.poll() is None, "the program ended with %s" % program.returncode
        assert time.monotonic() < deadline, "the program had not followed to %dx%d after %.0f s" % (
            size + (FOLLOW_LIMIT,))
        time.sleep(0.1)


def stream_never_quiet(session):
    """A stream of changes that never goes quiet for STREAM_MS
    (change_stream, about one a millisecond, each leaving a monitor beside
    the left half): the program follows it while it lasts, not only once it
    stops (its windows are those of the monitors as the stream ends), and
    shows it exactly. When it followed is judged against the times the
    stream sent its changes, which it records, and not against the wall
    clock: a pause of the stream as long as the program's quiet time lets
    the program follow by that rule, and then it is held to its longest
    wait only for as long as the stream went on unbroken."""
    if not session.args.change_stream:
        raise procs.HarnessError("this scenario needs --change-stream")
    full = session.arrangement.monitors[0]
    left = (0, 0, full.width // 2, full.height)
    right = (full.width // 2, 0, full.width - full.width // 2, full.height)
    program, windows = started(session)
    set_monitor(session, "left", left, "screen")
    follows(session, program, [left])
    said = session.path("change-stream.txt")
    # The server and the stream run before every other process (a real-time
    # policy), so that other work on the machine seldom makes the stream
    # pause.
    server = session.servers[-1].proc.pid
    procs.run(["chrt", "--fifo", "--pid", "1", str(server)])
    try:
        with open(said, "wb") as out:
            stream = procs.spawn(["chrt", "--fifo", "1", session.args.change_stream, str(STREAM_MS), "right",
                                  "%dx%d+%d+%d" % (right[2], right[3], right[0], right[1])], env=session.env(),
                                 log_path=session.path("change-stream.log"), stdout=out)
        session.programs.append(stream)
        # Nothing is asked of the server meanwhile: listing the windows
        # grabs it, and the pause would let the changes go quiet.
        status = procs.wait_for_exit(stream, timeout=STREAM_MS / 1000 + 30)
    finally:
        procs.run(["chrt", "--other", "--pid", "0", str(server)])
    assert status == 0, procs.tail(session.path("change-stream.log"))
    with open(said) as f:
        lines = f.read().splitlines()
    assert lines[:1] == ["streaming"], lines
    window_lines = [line for line in lines[1:] if re.fullmatch(r"\d+x\d+\+-?\d+\+-?\d+", line)]
    pauses = [tuple(map(int, line.split()[1:])) for line in lines if line.startswith("pause-ms ")]
    first_map = [line.split()[1] for line in lines if line.startswith("first-map-ms ")]
    assert len(first_map) == 1, lines
    assert first_map[0] != "none", "no window was mapped while the changes came for %.0f s" % (STREAM_MS / 1000)
    mapped_ms = int(first_map[0])
    quiet = [(start, length) for start, length in pauses if length >= STREAM_QUIET_MS]
    if not quiet:
        assert mapped_ms <= STREAM_FOLLOW_LIMIT_MS, \
            "the program followed %d ms into a stream of changes that never paused" % mapped_ms
        log("followed %d ms into a stream of changes that never paused" % mapped_ms)
    else:
        start, length = quiet[0]
        assert start <= STREAM_FOLLOW_LIMIT_MS, \
            "the stream went on unbroken for %d ms and the program followed only %d ms in" % (start, mapped_ms)
        log("the stream paused %d ms at %d ms, before the program's longest wait could be held to; "
            "it followed at %d ms" % (length, start, mapped_ms))
    shown = sorted(tuple(xservers.Monitor(x, y, width, height)) for width, height, x, y in (
        map(int, re.split(r"[x+]", line)) for line in window_lines))
    wanted = sorted([left, right])
    assert shown == wanted, "as a stream of changes of %.0f s ended, windows at %s; monitors at %s" % (
        STREAM_MS / 1000, shown, wanted)
    log("followed while the changes still came")
    windows = follows(session, program, [left, right])
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def eight_bit_mode_change(session):
    """The same on an 8-bit display, then the monitor split in two and
    whole again: every picture shown has its colours in the one colormap,
    which stays installed."""
    full = session.arrangement.monitors[0]
    add_mode(session, 800, 600)
    program, windows = started(session)
    check_pattern(session, windows)
    xrandr(session, "--output", "screen", "--mode", "800x600")
    follows(session, program, [(0, 0, 800, 600)])
    set_monitor(session, "left", (0, 0, 400, 600), "screen")
    set_monitor(session, "right", (400, 0, 400, 600))
    follows(session, program, [(0, 0, 400, 600), (400, 0, 400, 600)])
    xrandr(session, "--delmonitor", "right")
    xrandr(session, "--delmonitor", "left")
    xrandr(session, "--output", "screen", "--mode", "%dx%d" % (full.width, full.height))
    windows = follows(session, program, [full])
    end_with_close_request(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def monitors_added_and_removed(session):
    """Monitors set and deleted by hand, which the server tells only by a
    ConfigureNotify of the root: the output's monitor made the left half,
    one added beside it, that one deleted, then the output's own again.
    Closing the window of a monitor that went does not end the program."""
    full = session.arrangement.monitors[0]
    left = (0, 0, full.width // 2, full.height)
    right = (full.width // 2, 0, full.width - full.width // 2, full.height)
    program, windows = started(session)
    check_pattern(session, windows)
    set_monitor(session, "left", left, "screen")
    follows(session, program, [left])
    set_monitor(session, "right", right)
    follows(session, program, [left, right])
    xrandr(session, "--delmonitor", "right")
    follows(session, program, [left])
    xrandr(session, "--delmonitor", "left")
    windows = follows(session, program, [full])
    end_with_click(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def rotation(session):
    """Xephyr's screen made smaller, then turned a quarter to portrait."""
    program, windows = started(session)
    check_pattern(session, windows)
    xrandr(session, "-s", "1024x768")
    follows(session, program, [(0, 0, 1024, 768)])
    xrandr(session, "--output", "default", "--rotate", "left")
    windows = follows(session, program, [(0, 0, 768, 1024)])
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def no_monitor_for_a_while(session):
    """The output turned off leaves RandR with no monitor and Xinerama
    inactive: the program covers the whole screen, and the output's monitor
    again once it is back on. SIGINT still ends it with 0."""
    full = session.arrangement.monitors[0]
    add_mode(session, 1280, 720)
    xrandr(session, "--output", "screen", "--mode", "1280x720")
    program, windows = started(session, [(0, 0, 1280, 720)])
    check_pattern(session, windows, [(0, 0, 1280, 720)])
    # Without --fb xrandr would ask for a screen of no size, which fails.
    xrandr(session, "--output", "screen", "--off", "--fb", "%dx%d" % (full.width, full.height))
    assert not listed_monitors(session), "RandR still lists %s" % listed_monitors(session)
    follows(session, program, [full])
    xrandr(session, "--output", "screen", "--mode", "1280x720")
    windows = follows(session, program, [(0, 0, 1280, 720)])
    end_with_sigint(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def monitors_added_under_window_manager(session):
    """Under IceWM, which lists _NET_WM_FULLSCREEN_MONITORS: a mode change,
    the output's monitor split in two halves, the halves gone, the mode
    back. Each window is fullscreen at its monitor, and the last monitor it
    asked for is its monitor's place in Xinerama's list as it is now. IceWM
    reads the monitors again on a mode change, or when a window is mapped,
    but not on a monitor set by hand alone: the halves come in one step."""
    full = session.arrangement.monitors[0]
    mode = (0, 0, 1280, 720)
    left, right = (0, 0, 640, 720), (640, 0, 640, 720)
    add_mode(session, 1280, 720)
    supported = session.start_window_manager(ICEWM)
    assert "_NET_WM_FULLSCREEN_MONITORS" in supported, supported
    root_messages = session.record_root_messages()
    program, windows = started(session)
    check_pattern(session, windows)
    steps = [
        ([mode], [["--output", "screen", "--mode", "1280x720"]]),
        ([left, right], [["--setmonitor", "left", "640/170x720/190+0+0", "screen"],
                         ["--setmonitor", "right", "640/170x720/190+640+0", "none"]]),
        ([mode], [["--delmonitor", "right"], ["--delmonitor", "left"]]),
        ([full], [["--output", "screen", "--mode", "%dx%d" % (full.width, full.height)]]),
    ]
    for monitors, commands in steps:
        for command in commands:
            xrandr(session, *command)
        windows = follows(session, program, monitors)
        check_last_fullscreen_monitors(windows, root_messages)
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


def check_last_fullscreen_monitors(windows, root_messages):
    """The last _NET_WM_FULLSCREEN_MONITORS each window asked for names, on
    all four edges, its monitor's place in Xinerama's list, which here is
    the order `windows` come in."""
    asked = {}
    for window, kind, data in root_messages():
        if kind == "_NET_WM_FULLSCREEN_MONITORS":
            asked[window] = data
    for index, window in enumerate(windows):
        assert asked.get(window) == [index] * 4 + [1], "window %d on monitor %d last asked %s" % (
            window, index + 1, asked.get(window))


def storm_changes(full):
    """STORM_CHANGES xrandr command lines, monitors set and deleted, mode
    flips and the output turned off and on, ending where they began."""
    half = full.width // 2
    cycle = [
        ["--output", "screen", "--mode", "1280x720"],
        ["--output", "screen", "--mode", "%dx%d" % (full.width, full.height)],
        ["--setmonitor", "left", "%d/250x%d/280+0+0" % (half, full.height), "screen"],
        ["--setmonitor", "right", "%d/250x%d/280+%d+0" % (full.width - half, full.height, half), "none"],
        ["--delmonitor", "left"],
        ["--delmonitor", "right"],
        ["--setmonitor", "top", "%d/500x%d/140+0+0" % (full.width, full.height // 2), "none"],
        ["--delmonitor", "top"],
        ["--output", "screen", "--off", "--fb", "%dx%d" % (full.width, full.height)],
        ["--output", "screen", "--mode", "%dx%d" % (full.width, full.height)],
    ]
    assert STORM_CHANGES % len(cycle) == 0
    return cycle * (STORM_CHANGES // len(cycle))


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1))


def server_resources(session, window):
    """What the server holds for the connection that made `window`, as the
    X-Resource extension counts it (xrestop), by name. The connection is
    known by its resource ids, as the server may not know its PID."""
    out = procs.run(["xrestop", "-b", "-m", "1"], env=session.env()).stdout.decode()
    for block in re.split(r"\n(?=\d+ - )", out):
        fields = {name: value for name, value in re.findall(r"^\s+([A-Za-z][A-Za-z_ ]*?)\s*:\s*(\S+)", block, re.M)}
        if "res_base" in fields and window & ~int(fields["res_mask"], 16) == int(fields["res_base"], 16):
            return fields
    raise AssertionError("xrestop lists no client that owns window %d:\n%s" % (window, out))


def settled_resident_kb(pid, settle=1.0, timeout=30):
    """VmRSS once it has stayed the same for `settle` seconds."""
    deadline = time.monotonic() + timeout
    last = resident_kb(pid)
    while True:
        time.sleep(settle)
        now = resident_kb(pid)
        if now == last or time.monotonic() > deadline:
            return now
        last = now


def storm(session):
    """STORM_CHANGES changes as fast as xrandr makes them: the program
    survives, shows the last layout exactly, and holds no window, pixmap or
    shared memory more than before, nor much more memory."""
    full = session.arrangement.monitors[0]
    add_mode(session, 1280, 720)
    program, windows = started(session)
    check_pattern(session, windows)
    resources = server_resources(session, windows[0])
    segments = shm_segments(program.pid)
    resident = settled_resident_kb(program.pid)
    log("before the storm: %s windows, %s pixmaps, %d shm segment(s), VmRSS %d kB"
        % (resources["windows"], resources["pixmaps"], len(segments), resident))
    began = time.monotonic()
    for change in storm_changes(full):
        xrandr(session, *change)
    log("%d changes in %.1f s" % (STORM_CHANGES, time.monotonic() - began))
    # The storm passes through its last layout many times. A layout it never
    # shows, once followed, says that the program has caught up with it;
    # then the last layout again.
    split = full.width // 2 + 40
    caught_up = [(0, 0, split, full.height), (split, 0, full.width - split, full.height)]
    set_monitor(session, "left", caught_up[0], "screen")
    set_monitor(session, "right", caught_up[1])
    follows(session, program, caught_up)
    xrandr(session, "--delmonitor", "left")
    xrandr(session, "--delmonitor", "right")
    windows = follows(session, program, [full])
    after = server_resources(session, windows[0])
    left_segments = shm_segments(program.pid)
    resident_after = settled_resident_kb(program.pid)
    log("after the storm: %s windows, %s pixmaps, %d shm segment(s), VmRSS %d kB"
        % (after["windows"], after["pixmaps"], len(left_segments), resident_after))
    for name in ("windows", "pixmaps", "GCs", "colormaps"):
        assert after[name] == resources[name], "%s: %s before the storm, %s after" % (
            name, resources[name], after[name])
    assert len(left_segments) == len(segments) == len(windows), "shm segments %s before, %s after" % (
        segments, left_segments)
    assert abs(resident_after - resident) <= STORM_MEMORY_SLACK * resident, \
        "VmRSS %d kB before the storm, %d kB after" % (resident, resident_after)
    end_with_sigterm(session, program, windows)
    check_clean_exit(session, program)
    check_nothing_altered(session)


# ---------------------------------------------------------------------------
# What the program says when the display alters what a monitor shows. Xorg
# with the dummy video driver keeps a RandR gamma ramp that reads back what
# is loaded into it, and a separate XF86VidMode one, and its output lists a
# preferred mode; it runs as root, with a configuration of its own and no
# input devices (XTEST's are enough for the keys).

XORG_CONFIG = """Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Option "PreferredMode" "1920x1080"
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080" "1600x900"
  EndSubSection
EndSection
"""
# How long the program may take to say that a gamma ramp was loaded or
# unloaded while it runs: no event tells of it, and it reads the ramps
# again every second.
RAMP_LIMIT = 2.0
# How long it may take to say what a change of mode does, which it reads
# when it follows the change.
MODE_SAID_LIMIT = FOLLOW_LIMIT
NIGHT_LIGHT = ["gammastep", "-m", "randr", "-O", "3500", "-P"]
NIGHT_LIGHT_OFF = ["gammastep", "-m", "randr", "-x"]
VIDMODE_NIGHT_LIGHT = ["redshift", "-m", "vidmode", "-O", "3500", "-P"]
VIDMODE_NIGHT_LIGHT_OFF = ["redshift", "-m", "vidmode", "-x"]
RAMP_SAID = ("pelcor: monitor DUMMY0: a gamma ramp is loaded (a night light or a calibration): it tints the whites "
             "and bends the grey steps")
RAMP_ENDED = "pelcor: monitor DUMMY0: the gamma ramp is linear again"
VIDMODE_SAID = ("pelcor: screen 0: an XF86VidMode gamma ramp is loaded (a night light or a calibration): it tints "
                "the whites and bends the grey steps")
VIDMODE_ENDED = "pelcor: screen 0: the XF86VidMode gamma ramp is linear again"
MODE_SAID = ("pelcor: monitor DUMMY0: the mode is 1600x900, not the native 1920x1080: the monitor scales the pattern "
             "and smears its one-pixel lines")
MODE_ENDED = "pelcor: monitor DUMMY0: back at the native mode 1920x1080"


class XorgDummy(Arrangement):
    """One 1920x1080 monitor, DUMMY0, on Xorg's dummy driver."""

    def __init__(self):
        super().__init__("Xorg's dummy driver", [(0, 0, 1920, 1080)], depth=24)

    def start(self, work_dir, numbers=None):
        config = os.path.join(work_dir, "xorg.conf")
        with open(config, "w") as f:
            f.write(XORG_CONFIG)
        # An empty folder in place of the system's xorg.conf.d.
        config_dir = os.path.join(work_dir, "xorg.conf.d")
        os.makedirs(config_dir, exist_ok=True)
        return [xservers.start_x_server(
            lambda d: ["Xorg", d, "-config", config, "-configdir", config_dir, "-logfile",
                       os.path.join(work_dir, "Xorg.log"), "-nolisten", "tcp", "-novtswitch"],
            os.path.join(work_dir, "xorg.out"), numbers=numbers)]


XORG_DUMMY = XorgDummy()
SMALLER_MODE = (0, 0, 1600, 900)


def said(session):
    with open(session.path("pelcor.log"), "rb") as f:
        return f.read().decode(errors="replace").splitlines()


def check_said(session, lines):
    """All that the program has said, in its order."""
    assert said(session) == lines, "error output: %r, not %r" % (said(session), lines)
    log("said: %r" % lines)


def wait_until_said(session, program, lines, limit):
    """Waits at most `limit` seconds for the program's error output to be
    `lines`, and no more."""
    deadline = time.monotonic() + limit
    while said(session) != lines:
        assert program.poll() is None, "the program ended with %s" % program.returncode
        assert len(said(session)) <= len(lines) and time.monotonic() < deadline, \
            "error output %r after %.1f s, not %r" % (said(session), limit, lines)
        time.sleep(0.05)
    log("said within %.1f s: %r" % (limit, lines[-1]))


def tool(session, argv):
    procs.run(argv, env=session.env())


def ramp_before_start(session):
    """Night lights loaded before the program starts, into RandR's ramp and
    into XF86VidMode's, are each said once, at the start; the pattern is as
    drawn (a screenshot reads the pixels before the ramps). Unloaded while
    it runs, each ramp is said to be linear again."""
    tool(session, NIGHT_LIGHT)
    tool(session, VIDMODE_NIGHT_LIGHT)
    program, windows = started(session)
    check_pattern(session, windows)
    expected = [RAMP_SAID, VIDMODE_SAID]
    wait_until_said(session, program, expected, RAMP_LIMIT)
    for command, line in ((NIGHT_LIGHT_OFF, RAMP_ENDED), (VIDMODE_NIGHT_LIGHT_OFF, VIDMODE_ENDED)):
        tool(session, command)
        expected.append(line)
        wait_until_said(session, program, expected, RAMP_LIMIT)
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_said(session, expected)


def altered_while_running(session):
    """Nothing to say at the start; then each alteration made while the
    program runs is said when it comes and again when it ends: the RandR
    ramp, the mode, the XF86VidMode ramp. The pattern stays exact at the
    smaller mode."""
    program, windows = started(session)
    check_pattern(session, windows)
    expected = []
    steps = [
        ([NIGHT_LIGHT], RAMP_SAID, RAMP_LIMIT, None),
        ([NIGHT_LIGHT_OFF], RAMP_ENDED, RAMP_LIMIT, None),
        ([["xrandr", "--output", "DUMMY0", "--mode", "1600x900"]], MODE_SAID, MODE_SAID_LIMIT, SMALLER_MODE),
        ([["xrandr", "--output", "DUMMY0", "--mode", "1920x1080"]], MODE_ENDED, MODE_SAID_LIMIT,
         session.arrangement.monitors[0]),
        ([VIDMODE_NIGHT_LIGHT], VIDMODE_SAID, RAMP_LIMIT, None),
        ([VIDMODE_NIGHT_LIGHT_OFF], VIDMODE_ENDED, RAMP_LIMIT, None),
    ]
    for commands, line, limit, monitor in steps:
        assert said(session) == expected, "error output %r before %s, not %r" % (said(session), commands, expected)
        for command in commands:
            tool(session, command)
        expected.append(line)
        wait_until_said(session, program, expected, limit)
        if monitor is not None:
            windows = follows(session, program, [monitor])
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_said(session, expected)


def mode_before_start(session):
    """Started at 1600x900 while the monitor prefers 1920x1080: said once,
    and the pattern exact for 1600x900."""
    xrandr(session, "--output", "DUMMY0", "--mode", "1600x900")
    program, windows = started(session, [SMALLER_MODE])
    check_pattern(session, windows, [SMALLER_MODE])
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_said(session, [MODE_SAID])


def nothing_altered(session):
    """An identity ramp set by hand (xrandr's gamma 1:1:1), the native mode
    and 24 bits: the pattern, and not a word. The program reads all it
    says of the display once before it takes any event, so Esc comes
    after that reading."""
    xrandr(session, "--output", "DUMMY0", "--gamma", "1:1:1")
    program, windows = started(session)
    check_pattern(session, windows)
    end_with_escape(session, program, windows)
    check_clean_exit(session, program)
    check_said(session, [])


SCENARIOS = {
    "one-monitor-escape": pattern_then(ONE_MONITOR, end_with_escape),
    "two-monitors-click": pattern_then(TWO_MONITORS, end_with_click),
    "eight-bit-close-request": pattern_then(EIGHT_BIT, end_with_close_request),
    "sixteen-bit-sigterm": pattern_then(SIXTEEN_BIT, end_with_sigterm),
    "tiny-monitor-escape": pattern_then(TINY_MONITOR, end_with_escape),
    "picture-too-large": (HUGE_MONITOR, picture_too_large),
    "small-monitor-lights-first": small_monitor_lights_first(),
    "small-monitor-lights-first-openbox": small_monitor_lights_first(OPENBOX),
    "picture-too-large-without-shm": (HUGE_SCREEN_WITHOUT_SHM, picture_too_large),
    "picture-drawing-fails": (SIXTEEN_BIT_WITHOUT_SHM, picture_drawing_fails),
    "second-copy": (ONE_MONITOR, second_copy),
    "one-copy-a-display": (TWO_SCREENS, partial(second_copy, screen=1)),
    "copies-started-together": (ONE_MONITOR, copies_started_together),
    "copies-started-together-slowed": (ONE_MONITOR, copies_started_together_slowed),
    "focus-taken-escape": (ONE_MONITOR, focus_taken_escape),
    "no-display": (None, no_display),
    "server-killed": (ONE_MONITOR, server_killed),
    "shared-memory-refused": (SHARED_MEMORY_APART, shared_memory_refused),
    "stray-error-reported": (ONE_MONITOR, stray_error_reported),
    "window-manager-gone": (ONE_MONITOR, window_manager_gone),
    "openbox-escape": under_window_manager(OPENBOX, end_with_escape, other_activated=False),
    "openbox-close": under_window_manager(OPENBOX, end_with_window_manager_close, other_activated=True),
    "icewm-escape": under_window_manager(ICEWM, end_with_escape, other_activated=False),
    "icewm-close": under_window_manager(ICEWM, end_with_window_manager_close, other_activated=True),
    "follow-mode-change": (ONE_MONITOR, mode_change),
    "follow-resized-by-window-manager-first": (ONE_MONITOR, resized_by_window_manager_first),
    "follow-stream-never-quiet": (ONE_MONITOR, stream_never_quiet),
    "follow-eight-bit-mode-change": (EIGHT_BIT, eight_bit_mode_change),
    "follow-monitors-added-removed": (ONE_MONITOR, monitors_added_and_removed),
    "follow-rotation": (RESIZEABLE, rotation),
    "follow-no-monitor": (ONE_MONITOR, no_monitor_for_a_while),
    "follow-storm": (ONE_MONITOR, storm),
    "follow-icewm-monitors-added": (ONE_MONITOR, monitors_added_under_window_manager),
    "altered-ramp-before-start": (XORG_DUMMY, ramp_before_start),
    "altered-while-running": (XORG_DUMMY, altered_while_running),
    "altered-mode-before-start": (XORG_DUMMY, mode_before_start),
    "altered-nothing-on-xorg": (XORG_DUMMY, nothing_altered),
}


def run_scenario(args):
    arrangement, play = SCENARIOS[args.scenario]
    driver.play(Session(args, args.scenario, arrangement), play, args.scenario)


def capture(args):
    """Two virtual monitors, one PNG of each, then Esc."""
    os.makedirs(args.out, exist_ok=True)
    args.work = args.out
    session = Session(args, "native-run", TWO_MONITORS)
    try:
        program, windows = started(session)
        root = xwindows.settled_screenshot(session.display, session.path("root.ppm"))
        for i, m in enumerate(session.arrangement.monitors):
            path = os.path.join(args.out, "native-monitor-%d-%dx%d.png" % (i + 1, m.width, m.height))
            images.write_png(root.crop(m), path)
            print(path)
        end_with_escape(session, program, windows)
        status = procs.wait_for_exit(program)
        if status != 0:
            raise procs.HarnessError("pelcor exited with %d" % status)
    finally:
        session.close()
        shutil.rmtree(session.work_dir, ignore_errors=True)


def run_arguments(parser):
    parser.add_argument("--pelcor", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--close-request", required=True)
    parser.add_argument("--root-messages")
    parser.add_argument("--delays")
    parser.add_argument("--change-stream")
    parser.add_argument("--resizing-wm")
    parser.add_argument("--sanitized", action="store_true",
                        help="PELCOR is the sanitizer build: its allocator limits the memory instead of prlimit")
    parser.add_argument("--work", required=True)


def capture_arguments(parser):
    parser.add_argument("--pelcor", required=True)
    parser.add_argument("--out", required=True)


def main(argv):
    return driver.main(argv, __doc__, SCENARIOS, {"run": driver.Command(run_scenario, run_arguments),
                                                  "capture": driver.Command(capture, capture_arguments)})


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
