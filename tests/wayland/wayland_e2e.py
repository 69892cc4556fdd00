#!/usr/bin/python3
"""End-to-end tests of the native program's Wayland front end on headless
compositors that the tests start themselves (tools/wlrig.py).

  wayland_e2e.py list
  wayland_e2e.py run --pelcor PELCOR --render PELCOR_RENDER --click TOOL
                     --floor FLOOR --work DIR SCENARIO
  wayland_e2e.py capture --pelcor PELCOR --out DIR

`run` plays one scenario from SCENARIOS and exits 0 when it passes; it works
in DIR/<scenario>, where it leaves the compositors' and the program's logs
and, on failure, the images. `capture` (used by `make run-native` where
there is no display) shows the program on a headless sway with two outputs,
one of them scaled, saves a PNG of each and ends it with Esc.
"""

import os
import shutil
import signal
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import driver  # noqa: E402
import images  # noqa: E402
import procs  # noqa: E402
import wlrig  # noqa: E402
import xservers  # noqa: E402
import xwindows  # noqa: E402
from procs import log  # noqa: E402
from wlrig import output, wait_until  # noqa: E402

# How long the program may take to go once its compositor has gone, and a
# second copy to give way.
GONE_LIMIT = 5.0
# How long a key that must not end the program is given to end it all the
# same: it reaches the program within milliseconds.
KEY_SETTLE = 1.0
# X displays for the fallback scenarios, apart from the other tests' ranges.
X_NUMBERS = range(560, 600)
LOST_LINE = "pelcor: lost the connection to the Wayland display"
UNREACHABLE_LINE = 'pelcor: cannot reach the Wayland display "%s"; trying X11'
UNGUARDED_LINE = "pelcor: cannot tell whether another copy runs on this Wayland display; going on"
# Two copies started together, this many times in a row: each round is a
# fresh chance for both to find the guard free.
TOGETHER_ROUNDS = 5

# Layouts (positions are logical: a 2560x1600 output at scale 2 is 1280
# wide in the layout). Every scale the tests show exactly: 1, 2, 1.5 and
# 1.25 (fractional ones whose logical size divides evenly), and rotations.
SCALES = [
    output("HEADLESS-1", 1920, 1080),
    output("HEADLESS-2", 2560, 1600, 1920, 0, scale=2),
    output("HEADLESS-3", 2400, 1500, 3200, 0, scale=1.5),
    output("HEADLESS-4", 1920, 1080, 4800, 0, transform="90"),
]
FRACTIONAL = [output("HEADLESS-1", 1920, 1200, scale=1.25), output("HEADLESS-2", 1280, 1024, 1536, 0)]
SMALL_SCALED = [output("HEADLESS-1", 1280, 720, scale=2)]
ROTATED = [output("HEADLESS-1", 1024, 768), output("HEADLESS-2", 1600, 900, 1024, 0, transform="270")]
ONE = [output("HEADLESS-1", 1024, 768)]
TWO = [output("HEADLESS-1", 1024, 768), output("HEADLESS-2", 800, 600, 1024, 0)]
# 2560x1600 at 1.5 is 1706x1066 logical pixels on sway 1.7: no buffer of
# the output's own size can cover it exactly.
INEXACT = [output("HEADLESS-1", 1024, 768), output("HEADLESS-2", 2560, 1600, 1024, 0, scale=1.5)]
RUN_NATIVE = [output("HEADLESS-1", 1920, 1080), output("HEADLESS-2", 2560, 1600, 1920, 0, scale=2)]


class Session:
    def __init__(self, args, name):
        self.args = args
        self.work_dir = os.path.join(args.work, name)
        shutil.rmtree(self.work_dir, ignore_errors=True)
        os.makedirs(self.work_dir)
        # Everything started for the scenario, stopped with it in reverse
        # order: compositors, X servers and programs.
        self.compositors = []
        self.x_servers = []
        self.programs = []
        # The programs' working folder, which they must leave as empty as
        # the runtime folders.
        self.cwd = self.path("cwd")
        os.makedirs(self.cwd)

    def path(self, name):
        return os.path.join(self.work_dir, name)

    def sway(self, outputs, **kwargs):
        sway = wlrig.Sway(self.work_dir, outputs, click_tool=getattr(self.args, "click", None), **kwargs)
        self.compositors.append(sway)
        return sway

    def weston(self, width, height, scale):
        weston = wlrig.Weston(self.work_dir, width, height, scale)
        self.compositors.append(weston)
        return weston

    def x_display(self, width, height):
        servers = xservers.Arrangement("X display", [(0, 0, width, height)], 24).start(self.work_dir, X_NUMBERS)
        self.x_servers += servers
        return servers[-1].display

    def start(self, env, label="pelcor", argv=None, pass_fds=()):
        """The program (or argv), its error output in LABEL.log."""
        program = procs.spawn(argv or [self.args.pelcor], env=env, log_path=self.path(label + ".log"), cwd=self.cwd,
                              pass_fds=pass_fds)
        self.programs.append(program)
        return program

    def leftovers(self, compositor=None):
        """What the programs left in their working folder and, given a
        compositor, in its runtime folders."""
        left = [os.path.join(self.cwd, n) for n in sorted(os.listdir(self.cwd))]
        return left + (compositor.leftovers() if compositor is not None else [])

    def error_lines(self, label="pelcor"):
        with open(self.path(label + ".log"), "rb") as f:
            return f.read().decode(errors="replace").splitlines()

    def close(self):
        for program in self.programs:
            procs.stop_process(program)
        for compositor in reversed(self.compositors):
            compositor.stop()
        xservers.stop_servers(self.x_servers)


# ---------------------------------------------------------------------------
# Checks


def render(session, width, height):
    path = session.path("render-%dx%d.ppm" % (width, height))
    if not os.path.exists(path):
        procs.run([session.args.render, "--size", "%dx%d" % (width, height), "--out", path])
    return images.read_ppm(path)


def wait_for_windows(sway, program, outputs, timeout=30):
    """One window of the program on each of `outputs` (names), and none
    elsewhere: on a workspace the output shows, titled "Pelcor", fullscreen
    on its output and covering its whole logical rectangle. Returns them by
    output."""
    def placed():
        windows = sway.windows()
        by_output = {w.output: w for w in windows if w.visible}
        if len(windows) == len(outputs) and set(by_output) == set(outputs):
            return by_output
        return None

    try:
        by_output = wait_until(placed, "windows on %s" % sorted(outputs), timeout, program)
    except AssertionError as error:
        raise AssertionError("%s; windows now: %s" % (error, sway.windows())) from None
    now = sway.outputs()
    for name, window in by_output.items():
        o = now[name]
        assert window.title == wlrig.WINDOW_TITLE, "window on %s titled %r" % (name, window.title)
        assert window.fullscreen == 1, "window on %s is not fullscreen: %s" % (name, window)
        assert (window.x, window.y, window.width, window.height) == (o.x, o.y, o.width, o.height), \
            "window on %s at %s, the output at %s" % (name, window, o)
        assert window.pid == program.pid, "window on %s belongs to %s, not %d" % (name, window.pid, program.pid)
    return by_output


def wait_for_capture(capture, wanted, timeout):
    """Captures (capture() gives the picture) until it is `wanted`, or
    `timeout` seconds have passed; returns the last capture. A frame drawn
    before the last is waited out; what shows then is what gets judged."""
    deadline = time.monotonic() + timeout
    got = capture()
    while got != wanted and time.monotonic() < deadline:
        time.sleep(0.2)
        got = capture()
    return got


def check_pattern(session, sway, names):
    """Each output shows exactly pelcor-render's picture for its device
    size, every pixel compared."""
    outputs = sway.outputs()
    for name in names:
        o = outputs[name]
        expected = render(session, o.device_width, o.device_height)
        path = session.path("capture-%s.ppm" % name)
        got = wait_for_capture(lambda: sway.capture(name, path), expected, 30)
        result = images.assert_same_image(expected, got, session.work_dir, name)
        assert result.compared == o.device_width * o.device_height, result
        log("%s (%dx%d at scale %g): all %d pixels as pelcor-render draws them"
            % (name, o.device_width, o.device_height, o.scale, result.compared))


def check_clean_end(session, compositor, program, status=0, label="pelcor", said=()):
    """The program exits with `status`, its windows gone and nothing of it
    left in the runtime folders, having said `said` and nothing else: where
    nothing alters the pixels, nothing at all."""
    code = procs.wait_for_exit(program)
    assert code == status, "exit status %d, expected %d: %s" % (code, status, session.error_lines(label))
    assert session.error_lines(label) == list(said), "error output: %r, not %r" % (
        session.error_lines(label), list(said))
    if isinstance(compositor, wlrig.Sway):
        wait_until(lambda: not compositor.windows(), "the windows gone", 10)
    leftovers = session.leftovers(compositor)
    assert not leftovers, "left behind: %s" % leftovers


def started(session, sway, by_name=False):
    """The program on every output of `sway`, each window placed."""
    program = session.start(sway.client_env(by_name))
    windows = wait_for_windows(sway, program, list(sway.outputs()))
    return program, windows


# ---------------------------------------------------------------------------
# Endings


def end_with_escape(session, sway, program):
    sway.key("Escape")


def end_with_escape_by_keymap(session, sway, program):
    """Esc as the keymap has it. Each press comes from a virtual keyboard
    with a keymap of its own, which puts its first key where Esc usually
    is: an "a" there must not end the program, and an Esc elsewhere must."""
    sway.key("a")
    time.sleep(KEY_SETTLE)
    assert program.poll() is None, "an \"a\" in Esc's usual place ended the program"
    sway.key("a", "Escape")


def end_with_click(session, sway, program):
    # On the first output, which in the fractional layout is the scaled one.
    sway.click(sorted(sway.outputs())[0], (0.3, 0.6))


def end_with_close(session, sway, program):
    # The compositor asks every one of the program's windows to close.
    sway.command('[app_id="%s"] kill' % wlrig.APP_ID)


def end_with_sigint(session, sway, program):
    program.send_signal(signal.SIGINT)


def end_with_sigterm(session, sway, program):
    program.send_signal(signal.SIGTERM)


def pattern_then(outputs, ending, by_name):
    """Every output exact, then `ending` ends the program with 0. by_name:
    WAYLAND_DISPLAY is the socket's name in XDG_RUNTIME_DIR, else its
    absolute path (with the program's own XDG_RUNTIME_DIR)."""
    def scenario(session):
        sway = session.sway(outputs)
        program, windows = started(session, sway, by_name)
        check_pattern(session, sway, sorted(windows))
        ending(session, sway, program)
        check_clean_end(session, sway, program)

    return scenario


# ---------------------------------------------------------------------------
# Scenarios


def compositor_killed(session):
    sway = session.sway(TWO)
    program, _ = started(session, sway)
    sway.kill()
    gone = time.monotonic()
    code = procs.wait_for_exit(program, GONE_LIMIT)
    log("exited with %d %.2f s after sway was killed" % (code, time.monotonic() - gone))
    assert code == 1, "exit status %d" % code
    assert session.error_lines() == [LOST_LINE], "error output: %r" % session.error_lines()
    assert not session.leftovers(sway), "left behind: %s" % session.leftovers(sway)


def second_copy(session):
    """A second copy exits 0 at once and shows no window, not even for a
    moment (sway's window events are watched while it runs); the first
    goes on, its windows as they were."""
    sway = session.sway(TWO)
    program, windows = started(session, sway)
    events = sway.watch_windows()
    second = session.start(sway.client_env(by_name=True), label="second")
    code = procs.wait_for_exit(second, GONE_LIMIT)
    assert code == 0, "the second copy exited with %d" % code
    shown = [e for e in events(caught_up=True) if e.change == "new"]
    assert not shown, "windows shown while the second copy ran: %s" % shown
    assert program.poll() is None, "the first copy ended"
    assert {w.id for w in sway.windows()} == {w.id for w in windows.values()}, "the first copy's windows changed"
    end_with_sigterm(session, sway, program)
    check_clean_end(session, sway, program)


def copies_started_together(session):
    """Two copies started at once, again and again: each time exactly one
    exits 0 without ever showing a window, and the other covers the
    outputs."""
    sway = session.sway(TWO)
    for round_number in range(1, TOGETHER_ROUNDS + 1):
        events = sway.watch_windows()
        copies = [session.start(sway.client_env(by_name=i == 1), label="round-%d-copy-%d" % (round_number, i))
                  for i in (1, 2)]
        ended = wait_until(lambda: next((p for p in copies if p.poll() is not None), None), "a copy ending", 30)
        assert ended.returncode == 0, "round %d: the copy that ended exited with %d" % (round_number, ended.returncode)
        running = copies[1 - copies.index(ended)]
        wait_for_windows(sway, running, list(sway.outputs()))
        shown_by = {e.pid for e in events(caught_up=True) if e.change == "new"}
        assert shown_by == {running.pid}, "round %d: windows shown by %s, the copy that stayed is %d" % (
            round_number, shown_by, running.pid)
        end_with_sigterm(session, sway, running)
        check_clean_end(session, sway, running, label="round-%d-copy-%d" % (round_number, copies.index(running) + 1))
        log("round %d: the copy %d stayed, the other gave way" % (round_number, copies.index(running) + 1))


def unguarded(session):
    """Handed its connection (WAYLAND_SOCKET), with WAYLAND_DISPLAY a bare
    name and no XDG_RUNTIME_DIR, the program cannot find the display's
    socket to name its single-copy guard after: it says so on one line and
    covers the output all the same."""
    sway = session.sway(ONE)
    env = sway.client_env(by_name=True)
    env.pop("XDG_RUNTIME_DIR")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.connect(sway.socket_path)
        env["WAYLAND_SOCKET"] = str(connection.fileno())
        program = session.start(env, pass_fds=(connection.fileno(),))
    # The compositor takes the window for this driver's (it made the
    # connection), so the window is known by its count, not its process.
    wait_until(lambda: len(sway.windows()) == 1, "the program's window", 30, program)
    check_pattern(session, sway, ["HEADLESS-1"])
    end_with_sigterm(session, sway, program)
    check_clean_end(session, sway, program, said=[UNGUARDED_LINE])


def copies_on_two_displays(session):
    """The guard is one copy a display, not one a machine: a copy on each of
    two compositors, both shown, both ending with 0."""
    sways = [session.sway(ONE, label="sway-%d" % i) for i in (1, 2)]
    programs = [started(session, sway)[0] for sway in sways]
    for sway, program in zip(sways, programs):
        check_pattern(session, sway, ["HEADLESS-1"])
        end_with_escape(session, sway, program)
        check_clean_end(session, sway, program)


def killed_leaves_nothing(session):
    """SIGKILL leaves nothing in either runtime folder, however the program
    was told of the display, and the next copy starts as if none had run."""
    sway = session.sway(ONE)
    for by_name in (True, False):
        program, _ = started(session, sway, by_name)
        program.kill()
        program.wait()
        wait_until(lambda: not sway.windows(), "the killed copy's windows gone", 10)
        assert not session.leftovers(sway), "left after SIGKILL: %s" % session.leftovers(sway)
    program, _ = started(session, sway)
    check_pattern(session, sway, ["HEADLESS-1"])
    end_with_sigterm(session, sway, program)
    check_clean_end(session, sway, program)


def check_x11_pattern(session, display, program, size):
    window, = xwindows.wait_for_windows(display, 1, program)
    got = xwindows.settled_screenshot(display, session.path("x-root.ppm"))
    result = images.assert_same_image(render(session, *size), got, session.work_dir, "x11")
    log("X11: all %d pixels as pelcor-render draws them" % result.compared)
    return window


X_SIZE = (1280, 1024)


def fallback_unset(session):
    """No WAYLAND_DISPLAY: the X11 program, even though a compositor listens
    at libwayland's default name (wayland-0) in XDG_RUNTIME_DIR; nothing
    is said, and no window appears on the compositor."""
    sway = session.sway(ONE)
    display = session.x_display(*X_SIZE)
    env = sway.client_env()
    default_socket = os.path.join(sway.dirs.client, "wayland-0")
    os.symlink(sway.socket_path, default_socket)
    env.pop("WAYLAND_DISPLAY")
    env["DISPLAY"] = display
    program = session.start(env)
    check_x11_pattern(session, display, program, X_SIZE)
    assert not sway.windows(), "windows on the compositor: %s" % sway.windows()
    program.send_signal(signal.SIGTERM)
    assert procs.wait_for_exit(program) == 0
    assert session.error_lines() == [], "error output: %r" % session.error_lines()
    os.unlink(default_socket)
    assert not session.leftovers(sway), "left behind: %s" % session.leftovers(sway)


def fallback_unreachable(session):
    """WAYLAND_DISPLAY names a socket that is not there, as a name in
    XDG_RUNTIME_DIR and as an absolute path: one line that says so, then
    the X11 program."""
    display = session.x_display(*X_SIZE)
    runtime = procs.run(["mktemp", "-d", "/tmp/pelcor-no-wayland-XXXXXX"]).stdout.decode().strip()
    try:
        for label, name in (("name", "pelcor-no-such-display"), ("path", os.path.join(runtime, "gone", "wayland-9"))):
            env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=name)
            program = session.start(env, label=label)
            check_x11_pattern(session, display, program, X_SIZE)
            program.send_signal(signal.SIGTERM)
            assert procs.wait_for_exit(program) == 0
            lines = session.error_lines(label)
            assert lines == [UNREACHABLE_LINE % name], "%s: error output %r" % (label, lines)
            assert not xwindows.wait_for_no_windows(display), "X windows left"
            assert os.listdir(runtime) == [], "left in XDG_RUNTIME_DIR: %s" % os.listdir(runtime)
            assert not session.leftovers(), "left behind: %s" % session.leftovers()
            log("%s: %s" % (label, lines[0]))
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def inexact_output(session):
    """An output no buffer can cover exactly gets one line that names it,
    and a window all the same; the other output stays exact."""
    sway = session.sway(INEXACT)
    program, _ = started(session, sway)
    check_pattern(session, sway, ["HEADLESS-1"])
    lines = session.error_lines()
    prefix = "pelcor: output HEADLESS-2 cannot be shown exactly:"
    assert len(lines) == 1 and lines[0].startswith(prefix), "error output: %r" % lines
    log(lines[0])
    end_with_escape(session, sway, program)
    check_clean_end(session, sway, program, said=lines)


# The nested compositor's outputs are windows of its parent, floating there
# so that each keeps its size (1280x720); closing one in the parent removes
# the output.
NESTED_PARENT = [output("HEADLESS-1", 3840, 2160)]
NESTED_PARENT_CONFIG = ['for_window [app_id="wlroots"] floating enable']


def output_added(session):
    """An output added while the program runs gets a window with its
    pattern; the others stay exact."""
    sway = session.sway(TWO)
    program, windows = started(session, sway)
    sway.command("create_output")
    added = wait_until(lambda: sorted(set(sway.outputs()) - set(windows)), "the added output", 10)
    log("added %s" % added)
    windows = wait_for_windows(sway, program, list(sway.outputs()))
    check_pattern(session, sway, sorted(windows))
    end_with_escape(session, sway, program)
    check_clean_end(session, sway, program)


def output_removed(session):
    """A removed output's window goes; the others stay exact and the
    program runs on. sway 1.7 cannot remove a headless output, so the
    outputs are those of a sway nested in another."""
    parent = session.sway(NESTED_PARENT, label="parent", extra_config=NESTED_PARENT_CONFIG)
    sway = session.sway([], label="nested", parent=parent, nested_outputs=3)
    program, windows = started(session, sway)
    check_pattern(session, sway, sorted(windows))
    # The output that goes has the focus, as the one a user works on would:
    # sway then moves its workspace, focused, to another output, over
    # what that one showed.
    removed = sorted(windows)[0]
    sway.command("focus output %s" % removed)
    parent.command('[title="wlroots - %s"] kill' % removed)
    wait_until(lambda: removed not in sway.outputs(), "%s removed" % removed, 10)
    log("removed %s" % removed)
    windows = wait_for_windows(sway, program, list(sway.outputs()))
    check_pattern(session, sway, sorted(windows))
    assert program.poll() is None, "the program ended with %s" % program.returncode
    end_with_escape(session, sway, program)
    check_clean_end(session, sway, program)


# Changes made while the program runs, each followed by every output
# exact: (outputs, sway commands one after another).
FOLLOWED = {
    "follow-mode": (TWO, ["output HEADLESS-1 mode 800x600", "output HEADLESS-2 mode 1280x1024"]),
    # 2400x1500 divides evenly at 2 and at 1.5, so both are shown exactly.
    "follow-scale": ([output("HEADLESS-1", 2400, 1500), output("HEADLESS-2", 1024, 768, 2400, 0)],
                     ["output HEADLESS-1 scale 2", "output HEADLESS-1 scale 1.5", "output HEADLESS-1 scale 1"]),
    "follow-transform": (TWO, ["output HEADLESS-2 transform 90", "output HEADLESS-1 transform 270"]),
    # Every output at once: the windows wait for their pictures together,
    # drawn one a pass. The first change keeps the windows' logical sizes,
    # so no configure comes from the compositor to wake a program that
    # waited for news before drawing the next picture.
    "follow-every-output": (TWO, ["output HEADLESS-1 mode 2048x1536 scale 2; output HEADLESS-2 mode 1600x1200 scale 2",
                                  "output * transform 90"]),
}


def followed(outputs, commands):
    """After each change, one window on each output, at its new rectangle,
    showing the pattern for its new device size, and nothing said."""
    def scenario(session):
        sway = session.sway(outputs)
        program, windows = started(session, sway)
        check_pattern(session, sway, sorted(windows))
        for command in commands:
            sway.command(command)
            log(command)
            windows = wait_for_windows(sway, program, list(sway.outputs()))
            check_pattern(session, sway, sorted(windows))
        assert session.error_lines() == [], "error output: %r" % session.error_lines()
        end_with_escape(session, sway, program)
        check_clean_end(session, sway, program)

    return scenario


def no_output_for_a_while(session):
    """The compositor lists no output at all for a while (its only one
    removed): the program runs on with no window, covers the output that
    comes next, and SIGINT still ends it with 0."""
    parent = session.sway(NESTED_PARENT, label="parent", extra_config=NESTED_PARENT_CONFIG)
    sway = session.sway([], label="nested", parent=parent, nested_outputs=1)
    program, windows = started(session, sway)
    only, = windows
    parent.command('[title="wlroots - %s"] kill' % only)
    wait_until(lambda: not sway.outputs(), "no output", 10)
    wait_until(lambda: not sway.windows(), "the window gone with its output", 10, program)
    # A while with nothing to cover, then an output again.
    time.sleep(1)
    assert program.poll() is None, "the program ended with %s" % program.returncode
    sway.command("create_output")
    windows = wait_for_windows(sway, program, list(wait_until(sway.outputs, "an output again", 10)))
    log("no output for a while, then %s" % sorted(windows))
    check_pattern(session, sway, sorted(windows))
    assert session.error_lines() == [], "error output: %r" % session.error_lines()
    end_with_sigint(session, sway, program)
    check_clean_end(session, sway, program)


STORM_CHANGES = 50
# The nested outputs' own mode, and another.
STORM_MODES = ("1024x768", "1280x720")


def shared_pictures(pid):
    """The program's shared-memory pictures: its mappings of memfd memory
    (the descriptors are closed once the compositor has them)."""
    with open("/proc/%d/maps" % pid) as f:
        return sum(1 for line in f if "/memfd:pelcor" in line)


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def storm(session):
    """50 changes in a row as fast as sway makes them (outputs added and
    removed, modes flipped), on a nested sway so that outputs can go. Then
    the layout is the one before: no crash, one window an output and no
    other, as many shared pictures and about as much resident memory as
    before, and every output exact."""
    parent = session.sway(NESTED_PARENT, label="parent", extra_config=NESTED_PARENT_CONFIG)
    sway = session.sway([], label="nested", parent=parent, nested_outputs=2)
    program, windows = started(session, sway)
    check_pattern(session, sway, sorted(windows))
    pictures, resident = shared_pictures(program.pid), resident_kib(program.pid)
    log("before: %d windows, %d shared pictures, VmRSS %d KiB" % (len(windows), pictures, resident))
    # Cycles of an output added, a mode flipped, that output removed and
    # the mode flipped back; the last cycle cut short after the removal,
    # so that the storm ends with the layout it began with.
    cycles, rest = divmod(STORM_CHANGES, 4)
    assert rest == 2, "the storm would not end where it began"
    changes = ["add", "flip", "remove", "flip"] * cycles + ["add", "remove"]
    flipped = sorted(windows)[0]
    mode = STORM_MODES[1]
    added = None
    for change in changes:
        if change == "add":
            before = set(sway.outputs())
            sway.command("create_output")
            added, = wait_until(lambda: set(sway.outputs()) - before, "the added output", 10)
        elif change == "remove":
            # The parent lists the output's window once the nested sway has
            # drawn into it.
            title = "wlroots - %s" % added
            wait_until(lambda: any(w.title == title for w in parent.windows("wlroots")), title, 10)
            parent.command('[title="%s"] kill' % title)
        else:
            mode = STORM_MODES[STORM_MODES.index(mode) ^ 1]
            sway.command("output %s mode %s" % (flipped, mode))
    wait_until(lambda: set(sway.outputs()) == set(windows), "the first outputs alone", 10)
    assert program.poll() is None, "the program ended with %s" % program.returncode
    windows = wait_for_windows(sway, program, list(sway.outputs()))
    check_pattern(session, sway, sorted(windows))
    after_pictures, after_resident = shared_pictures(program.pid), resident_kib(program.pid)
    log("after %d changes: %d windows, %d shared pictures, VmRSS %d KiB"
        % (len(changes), len(windows), after_pictures, after_resident))
    assert after_pictures == pictures, "%d shared pictures after the storm, %d before" % (after_pictures, pictures)
    assert abs(after_resident - resident) <= resident // 10, \
        "VmRSS %d KiB after the storm, %d KiB before" % (after_resident, resident)
    assert session.error_lines() == [], "error output: %r" % session.error_lines()
    end_with_escape(session, sway, program)
    check_clean_end(session, sway, program)


def weston_scale_2(session):
    """weston 10 headless, a second compositor: its one output at scale 2
    exact; it has no seat, so SIGTERM ends the program. Its one mode is
    flagged current and preferred, the native mode: nothing is said."""
    weston = session.weston(1280, 800, 2)
    program = session.start(weston.client_env())
    width, height = weston.device_size
    expected = render(session, width, height)
    path = session.path("capture.ppm")
    got = wait_for_capture(lambda: weston.capture(path), expected, 30)
    result = images.assert_same_image(expected, got, session.work_dir, "weston")
    log("weston %dx%d at scale 2: all %d pixels as pelcor-render draws them" % (width, height, result.compared))
    program.send_signal(signal.SIGTERM)
    check_clean_end(session, weston, program)
    assert session.error_lines() == [], "error output: %r" % session.error_lines()


def rig_catches_faults(session):
    """The rig itself, with the floor client as a stand-in that shows a
    given picture: an exact picture passes on a scaled and on a rotated
    output; a picture one pixel off, or a capture of another size, fails."""
    sway = session.sway([output("HEADLESS-1", 2400, 1500, scale=1.5),
                         output("HEADLESS-2", 1024, 768, 1600, 0, transform="90")])
    for name in ("HEADLESS-1", "HEADLESS-2"):
        o = sway.outputs()[name]
        expected = render(session, o.device_width, o.device_height)
        shifted = images.Image(o.device_width, o.device_height, expected.pixels[3:] + expected.pixels[:3])
        for label, picture, exact in (("exact", expected, True), ("shifted", shifted, False)):
            path = session.path("%s-%s.ppm" % (name, label))
            images.write_ppm(picture, path)
            floor = session.start(sway.client_env(), label="floor", argv=[session.args.floor, "--picture", path])
            wait_until(lambda: len(sway.windows("pelcor-floor")) == 2, "the floor's windows", 30, floor)
            # The floor shows the picture first; only then is the
            # comparison with the pattern judged.
            capture_path = session.path("capture-%s.ppm" % name)
            shown = wait_for_capture(lambda: sway.capture(name, capture_path), picture, 30)
            assert shown == picture, "%s: the floor's %s picture did not show" % (name, label)
            try:
                images.assert_same_image(expected, shown, session.work_dir, "%s-%s" % (name, label))
                caught = None
            except AssertionError as error:
                caught = str(error)
            if exact:
                assert caught is None, "%s: an exact picture failed: %s" % (name, caught)
            else:
                assert caught and "pixels differ" in caught, "%s: a 1-px shift passed: %s" % (name, caught)
            floor.send_signal(signal.SIGTERM)
            floor.wait(10)
            wait_until(lambda: not sway.windows("pelcor-floor"), "the floor's windows gone", 10)
            log("%s: %s picture %s" % (name, label, "passed" if exact else "caught"))
    # A capture of the wrong size never compares equal to a picture.
    capture = sway.capture("HEADLESS-2", session.path("rotated.ppm"))
    assert (capture.width, capture.height) == (768, 1024), "rotated capture %dx%d" % (capture.width, capture.height)
    try:
        images.assert_same_image(render(session, 1024, 768), capture, session.work_dir, "wrong-size")
    except AssertionError as error:
        assert "size differs" in str(error), error
    else:
        raise AssertionError("a capture of another size compared equal")


# What the X11 program says of a monitor of Xwayland's.
XWAYLAND_SAID = ("pelcor: monitor XWAYLAND0 is shown through Xwayland: the compositor may resample the picture; the "
                 "Wayland program is exact there (run pelcor with WAYLAND_DISPLAY set)")
# A gamma ramp that Xwayland keeps and reads back, and never applies.
XWAYLAND_GAMMA = "1.0:0.8:0.6"
IDENTITY_GAMMA = "Gamma:      1.0:1.0:1.0"


def under_xwayland(session):
    """The X11 program on Xwayland, a client of weston: one line says that
    the compositor may resample the picture and that the Wayland program is
    exact there. Of the gamma ramp loaded on Xwayland's output, which it
    keeps and reads back but never applies, nothing is said. The window
    holds the exact pattern."""
    weston = session.weston(1280, 800, 1)
    server = xservers.start_x_server(lambda d: ["Xwayland", d, "-nolisten", "tcp"], session.path("xwayland.log"),
                                     env=weston.client_env(), numbers=X_NUMBERS)
    session.x_servers.append(server)
    env = weston.client_env()
    env.pop("WAYLAND_DISPLAY")
    env["DISPLAY"] = server.display
    procs.run(["xrandr", "--output", "XWAYLAND0", "--gamma", XWAYLAND_GAMMA], env=env)
    verbose = procs.run(["xrandr", "--verbose"], env=env).stdout.decode()
    assert "Gamma:" in verbose and IDENTITY_GAMMA not in verbose, "the ramp did not read back:\n%s" % verbose
    program = session.start(env)
    window, = xwindows.wait_for_windows(server.display, 1, program)
    got = xwindows.settled_screenshot(server.display, session.path("x-window.ppm"), window)
    result = images.assert_same_image(render(session, 1280, 800), got, session.work_dir, "xwayland")
    log("Xwayland: all %d pixels of the window as pelcor-render draws them" % result.compared)
    wait_until(lambda: session.error_lines() == [XWAYLAND_SAID], "the line of Xwayland", 10, program)
    program.send_signal(signal.SIGTERM)
    assert procs.wait_for_exit(program) == 0
    assert session.error_lines() == [XWAYLAND_SAID], "error output: %r" % session.error_lines()
    log(XWAYLAND_SAID)


ENDINGS = {
    # name: (outputs, ending, WAYLAND_DISPLAY by name)
    "scales-escape": (SCALES, end_with_escape, True),
    "keymap-escape": (ONE, end_with_escape_by_keymap, False),
    "fractional-click": (FRACTIONAL, end_with_click, False),
    "compositor-close": (SMALL_SCALED, end_with_close, True),
    "rotated-sigint": (ROTATED, end_with_sigint, False),
    "sigterm": (ONE, end_with_sigterm, True),
}

SCENARIOS = dict({name: pattern_then(*case) for name, case in ENDINGS.items()},
                 **{name: followed(*case) for name, case in FOLLOWED.items()}, **{
    "compositor-killed": compositor_killed,
    "second-copy": second_copy,
    "copies-started-together": copies_started_together,
    "copies-on-two-displays": copies_on_two_displays,
    "unguarded": unguarded,
    "killed-leaves-nothing": killed_leaves_nothing,
    "fallback-unset": fallback_unset,
    "fallback-unreachable": fallback_unreachable,
    "inexact-output": inexact_output,
    "output-added": output_added,
    "output-removed": output_removed,
    "no-output-for-a-while": no_output_for_a_while,
    "storm": storm,
    "weston-scale-2": weston_scale_2,
    "x11-under-xwayland": under_xwayland,
    "rig-catches-faults": rig_catches_faults,
})


def run_scenario(args):
    driver.play(Session(args, args.scenario), SCENARIOS[args.scenario], args.scenario)


def capture(args):
    """Two outputs, one scaled; a PNG of each, then Esc."""
    os.makedirs(args.out, exist_ok=True)
    args.work = os.path.join(args.out, "wayland-run")
    session = Session(args, "run")
    try:
        sway = session.sway(RUN_NATIVE)
        program, windows = started(session, sway)
        for name in sorted(windows):
            o = sway.outputs()[name]
            shot = sway.settled_capture(name, session.path("%s.ppm" % name))
            path = os.path.join(args.out, "wayland-%s-%dx%d.png" % (name, o.device_width, o.device_height))
            images.write_png(shot, path)
            print(path)
        end_with_escape(session, sway, program)
        status = procs.wait_for_exit(program)
        if status != 0:
            raise procs.HarnessError("pelcor exited with %d" % status)
    finally:
        session.close()
        shutil.rmtree(args.work, ignore_errors=True)


def run_arguments(parser):
    parser.add_argument("--pelcor", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--click", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--work", required=True)


def capture_arguments(parser):
    parser.add_argument("--pelcor", required=True)
    parser.add_argument("--out", required=True)


def main(argv):
    # The programs run in a working folder of their own.
    return driver.main(argv, __doc__, SCENARIOS, {"run": driver.Command(run_scenario, run_arguments),
                                                  "capture": driver.Command(capture, capture_arguments)},
                       paths=("pelcor", "render", "click", "floor"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
