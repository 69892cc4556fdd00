"""Wayland compositors for the end-to-end tests, `make run-native` and the
benchmarks: sway 1.7 headless (several outputs, keys, clicks, screen
captures), a sway nested in another (whose outputs can also be removed),
and weston 10 headless (one output, no input).

Everything started here is started by this module and stopped by its PID,
through tools/procs.py. Each compositor gets runtime folders of its own,
so its socket name is always free. Only the Python standard library is
used.
"""

import json
import os
import shutil
import socket
import struct
import sys
import tempfile
import threading
import time
from collections import namedtuple

import images
import procs
from procs import HarnessError, run, spawn, stop_process

# sway refuses to run as root: it runs as nobody, in folders of nobody's.
COMPOSITOR_UID = 65534
READY_LIMIT = 30.0
# How soon sway hides a cursor that has stopped moving.
CURSOR_HIDE_MS = 100
# The app_id of the program's windows, as the compositor lists it.
APP_ID = "io.github.pelcor.Pelcor"
WINDOW_TITLE = "Pelcor"


class OutputSpec(namedtuple("OutputSpec", "name width height x y scale transform")):
    """One output of a sway configuration: its mode, its place in the
    layout (logical pixels), its scale and its transform ("normal", "90",
    ...)."""

    def config_line(self):
        return "output %s mode %dx%d position %d %d scale %g transform %s" % (
            self.name, self.width, self.height, self.x, self.y, self.scale, self.transform)


def output(name, width, height, x=0, y=0, scale=1, transform="normal"):
    return OutputSpec(name, width, height, x, y, scale, transform)


# An output as the compositor reports it: its name, its device size (mode
# after transform), its logical rectangle in the layout and its scale.
Output = namedtuple("Output", "name device_width device_height x y width height scale")
# One of sway's window events ("new" when a window maps, at its first
# buffer; "close", "focus" ...), and when it arrived (time.monotonic()).
WindowEvent = namedtuple("WindowEvent", "change app_id pid at")
# A window of a client, as sway's tree has it.
Window = namedtuple("Window", "id pid app_id title output fullscreen visible x y width height")


def _make_private_dir(parent, name, uid):
    path = os.path.join(parent, name)
    os.mkdir(path, 0o700)
    os.chmod(path, 0o700)
    os.chown(path, uid, uid)
    return path


def dir_entries(path):
    return sorted(os.listdir(path))


class RuntimeDirs:
    """A folder for one compositor's run: the compositor's own 0700
    XDG_RUNTIME_DIR (owned by the user it runs as), and another, root's, for
    the clients that are not to share it."""

    def __init__(self, label, uid):
        # /tmp rather than the build tree: the compositor's user must be
        # able to reach its folders, and socket paths are short.
        self.base = tempfile.mkdtemp(prefix="pelcor-%s-" % label)
        os.chmod(self.base, 0o755)
        self.compositor = _make_private_dir(self.base, "compositor", uid)
        self.client = _make_private_dir(self.base, "client", os.getuid())

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


class Compositor:
    """What sway and weston share: the process, the runtime folders and
    how a client reaches it."""

    def __init__(self, work_dir, label, uid):
        self.work_dir = work_dir
        self.label = label
        self.dirs = RuntimeDirs(label, uid)
        self.proc = None
        self.socket_name = None
        self._compositor_files = None

    @property
    def log_path(self):
        return os.path.join(self.work_dir, self.label + ".log")

    @property
    def socket_path(self):
        return os.path.join(self.dirs.compositor, self.socket_name)

    def client_env(self, by_name=False):
        """The environment of a client of this compositor: WAYLAND_DISPLAY
        the socket's absolute path and XDG_RUNTIME_DIR the clients' own
        folder, or with by_name the socket's name within the compositor's
        XDG_RUNTIME_DIR. No DISPLAY, so that an X11 fallback cannot pass
        unseen."""
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "WAYLAND_SOCKET"):
            env.pop(name, None)
        if by_name:
            env.update(XDG_RUNTIME_DIR=self.dirs.compositor, WAYLAND_DISPLAY=self.socket_name)
        else:
            env.update(XDG_RUNTIME_DIR=self.dirs.client, WAYLAND_DISPLAY=self.socket_path)
        return env

    def wait_for_socket(self, deadline):
        """The name of the socket the compositor made in its runtime folder."""
        while True:
            if self.proc.poll() is not None:
                raise HarnessError("%s exited with %d while starting:\n%s"
                                   % (self.label, self.proc.returncode, procs.tail(self.log_path)))
            sockets = [n for n in dir_entries(self.dirs.compositor)
                       if n.startswith(self.socket_prefix) and not n.endswith(".lock")
                       and os.path.exists(os.path.join(self.dirs.compositor, n + ".lock"))]
            if sockets:
                return sockets[0]
            if time.monotonic() > deadline:
                raise HarnessError("%s made no Wayland socket in %.0f s:\n%s"
                                   % (self.label, READY_LIMIT, procs.tail(self.log_path)))
            time.sleep(0.02)

    def note_own_files(self):
        """Takes the list of the compositor's own files in its runtime
        folder, before any client of the test starts."""
        self._compositor_files = dir_entries(self.dirs.compositor)

    def leftovers(self):
        """What clients left in the runtime folders: files in the
        compositor's that it did not have before they started, and anything
        in the clients' own."""
        left = [os.path.join(self.dirs.client, n) for n in dir_entries(self.dirs.client)]
        if self._compositor_files is not None:
            left += [os.path.join(self.dirs.compositor, n) for n in dir_entries(self.dirs.compositor)
                     if n not in self._compositor_files]
        return left

    def kill(self):
        """SIGKILL, as when a compositor crashes."""
        self.proc.kill()
        self.proc.wait()

    def stop(self):
        stop_process(self.proc)
        self.dirs.remove()


class SwayIpc:
    """A connection to sway's IPC socket, for its event stream (swaymsg's
    own would sit in its output buffer, and says nothing once subscribed)."""

    MAGIC = b"i3-ipc"
    SUBSCRIBE = 2
    SEND_TICK = 10
    # Event messages have the top bit set; 7 is the tick event.
    TICK_EVENT = 0x80000007
    HEADER = struct.Struct("=6sII")

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.path = path
        self.events = []
        self.ticks = []
        self.ticks_sent = 0
        self.thread = None
        self.closing = False
        self.stopped = None  # why the event reader ended before close()

    def _read_exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise EOFError("sway closed the connection")
            data += chunk
        return data

    def _read_message(self):
        magic, length, kind = self.HEADER.unpack(self._read_exactly(self.HEADER.size))
        if magic != self.MAGIC:
            raise HarnessError("sway IPC: bad reply header")
        return kind, json.loads(self._read_exactly(length).decode())

    def subscribe_windows(self):
        # Ticks too: one this harness sends comes after every window event
        # sway had sent before it, which is how events_so_far catches up.
        payload = b'["window", "tick"]'
        self.sock.sendall(self.HEADER.pack(self.MAGIC, len(payload), self.SUBSCRIBE) + payload)
        _, reply = self._read_message()
        if not reply.get("success"):
            raise HarnessError("sway refused the window subscription: %s" % reply)

        def read_events():
            try:
                while True:
                    kind, event = self._read_message()
                    if kind == self.TICK_EVENT:
                        self.ticks.append(event.get("payload"))
                        continue
                    container = event.get("container", {})
                    self.events.append(WindowEvent(event.get("change"), container.get("app_id"), container.get("pid"),
                                                   time.monotonic()))
            except (EOFError, OSError, ValueError) as error:
                if not self.closing:
                    # A check reading no events must not pass for want of
                    # a reader: the next look at the events fails.
                    self.stopped = "%s: %s" % (type(error).__name__, error)
                    print("wlrig: sway's window events stopped: %s" % self.stopped, file=sys.stderr, flush=True)

        self.thread = threading.Thread(target=read_events, daemon=True)
        self.thread.start()
        return self.events_so_far

    def events_so_far(self, caught_up=False):
        """The window events read so far; with caught_up, every one that sway
        had sent when this was called, however far behind the reader was
        (a window already in sway's tree may not be in its events yet)."""
        if caught_up:
            self._catch_up()
        if self.stopped is not None:
            raise HarnessError("sway's window events stopped coming (%s): nothing after that was seen" % self.stopped)
        return list(self.events)

    def _catch_up(self, timeout=10):
        """Sends a tick of its own on another connection and waits until the
        event reader has read it, and so everything sway sent before it."""
        self.ticks_sent += 1
        payload = ("pelcor-harness-%d-%d" % (os.getpid(), self.ticks_sent)).encode()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sender:
            sender.connect(self.path)
            sender.sendall(self.HEADER.pack(self.MAGIC, len(payload), self.SEND_TICK) + payload)
            sender.settimeout(timeout)
            header = b""
            while len(header) < self.HEADER.size:
                chunk = sender.recv(self.HEADER.size - len(header))
                if not chunk:
                    raise HarnessError("sway closed the connection before answering a tick")
                header += chunk
        deadline = time.monotonic() + timeout
        while payload.decode() not in self.ticks:
            if self.stopped is not None or time.monotonic() > deadline:
                raise HarnessError("sway's window events did not catch up with a tick within %d s (%s)"
                                   % (timeout, self.stopped or "the reader is still running"))
            time.sleep(0.01)

    def close(self):
        self.closing = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        if self.thread is not None:
            self.thread.join(5)


class Sway(Compositor):
    """sway 1.7 as nobody, on the headless backend (or, given `parent`, in
    windows of another compositor: its outputs are then WL-1, WL-2, ...,
    and closing one's window in the parent removes that output). Started
    with -D noscanout, so that screen captures always show what it
    composited, and without Xwayland. A keyboard is kept on the seat, so
    that the clients have one to bind from their start and no key sent
    later is lost; given the click tool (tests/wayland/wayland_click), so
    is a pointer, for clicks."""

    socket_prefix = "wayland-"

    def __init__(self, work_dir, outputs, label="sway", parent=None, nested_outputs=0, extra_config=(),
                 click_tool=None):
        super().__init__(work_dir, label, COMPOSITOR_UID)
        self.outputs_wanted = list(outputs)
        self.parent = parent
        self.click_tool = click_tool
        self.ipc_socket = None
        self.keyboard = None
        self.pointer = None
        config = os.path.join(self.dirs.base, "config")
        with open(config, "w") as f:
            f.write("xwayland disable\n")
            # The kept pointer puts a cursor on an output, drawn into what
            # it shows: hidden soon after the pointer last moved, so that
            # captures show only the clients.
            f.write("seat * hide_cursor %d\n" % CURSOR_HIDE_MS)
            for wanted in self.outputs_wanted:
                f.write(wanted.config_line() + "\n")
            for line in extra_config:
                f.write(line + "\n")
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dirs.base,
               "XDG_RUNTIME_DIR": self.dirs.compositor, "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        if parent is None:
            env.update(WLR_BACKENDS="headless", WLR_HEADLESS_OUTPUTS=str(len(self.outputs_wanted)))
        else:
            env.update(WLR_BACKENDS="wayland", WLR_WL_OUTPUTS=str(nested_outputs), WAYLAND_DISPLAY=parent.socket_path)
        argv = ["setpriv", "--reuid=%d" % COMPOSITOR_UID, "--regid=%d" % COMPOSITOR_UID, "--clear-groups",
                # The death signal set by spawn does not outlive the change
                # of user; setpriv sets it again after.
                "--pdeathsig", "TERM", "sway", "-D", "noscanout", "-c", config]
        expected = len(self.outputs_wanted) if parent is None else nested_outputs
        try:
            self.proc = spawn(argv, env=env, log_path=self.log_path)
            deadline = time.monotonic() + READY_LIMIT
            self.socket_name = self.wait_for_socket(deadline)
            self.ipc_socket = self._wait_for_ipc(deadline)
            self._wait_for_outputs(expected, deadline)
            self.keyboard = spawn(["wtype", "-s", "3600000", "-k", "F13"], env=self.client_env(),
                                  log_path=os.path.join(work_dir, label + "-keyboard.log"))
            self._wait_for_device("keyboard", self.keyboard, deadline)
            if click_tool is not None:
                self.pointer = spawn([click_tool, "--hold"], env=self.client_env(),
                                     log_path=os.path.join(work_dir, label + "-pointer.log"))
                self._wait_for_device("pointer", self.pointer, deadline)
        except BaseException:
            self.stop()
            raise
        self.note_own_files()

    def _wait_for_ipc(self, deadline):
        while True:
            found = [n for n in dir_entries(self.dirs.compositor) if n.startswith("sway-ipc.")]
            if found:
                path = os.path.join(self.dirs.compositor, found[0])
                if run(["swaymsg", "-s", path, "-t", "get_version"], check=False).returncode == 0:
                    return path
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise HarnessError("sway's IPC did not come up:\n%s" % procs.tail(self.log_path))
            time.sleep(0.02)

    def _wait_for_outputs(self, count, deadline):
        while len(self.outputs()) < count:
            if time.monotonic() > deadline:
                raise HarnessError("sway has %d of %d outputs" % (len(self.outputs()), count))
            time.sleep(0.05)

    def _wait_for_device(self, kind, keeper, deadline):
        while not any(i.get("type") == kind for i in self.message("get_inputs")):
            if keeper.poll() is not None or time.monotonic() > deadline:
                raise HarnessError("the kept %s did not come up on the seat" % kind)
            time.sleep(0.02)

    def message(self, kind, *command):
        """One IPC message (get_outputs, get_tree, command ...), its JSON."""
        argv = ["swaymsg", "-s", self.ipc_socket, "-r", "-t", kind] + list(command)
        return json.loads(run(argv, timeout=30).stdout.decode())

    def command(self, text):
        """A sway command; fails unless sway says it succeeded."""
        replies = self.message("command", text)
        if not all(r.get("success") for r in replies):
            raise HarnessError("sway command %r: %s" % (text, replies))
        return replies

    def outputs(self):
        """The active outputs, by name, as sway reports them now."""
        found = {}
        for o in self.message("get_outputs"):
            if not o.get("active"):
                continue
            mode, rect = o["current_mode"], o["rect"]
            width, height = mode["width"], mode["height"]
            if o.get("transform") in ("90", "270", "flipped-90", "flipped-270"):
                width, height = height, width
            found[o["name"]] = Output(o["name"], width, height, rect["x"], rect["y"], rect["width"],
                                      rect["height"], o["scale"])
        return found

    def windows(self, app_id=APP_ID):
        """Every window of `app_id` in the tree, with the output it is on."""
        found = []

        def walk(node, output_name):
            if node.get("type") == "output":
                output_name = node["name"]
            if node.get("app_id") == app_id:
                rect = node["rect"]
                found.append(Window(node["id"], node.get("pid"), node["app_id"], node.get("name"), output_name,
                                    node.get("fullscreen_mode"), node.get("visible"), rect["x"], rect["y"],
                                    rect["width"], rect["height"]))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, output_name)

        walk(self.message("get_tree"), None)
        return found

    def watch_windows(self):
        """Starts recording sway's window events; returns a function that
        gives the WindowEvents so far, so that even a window shown for a
        moment is known. The subscription is in place when this returns."""
        subscription = SwayIpc(self.ipc_socket)
        self._watchers = getattr(self, "_watchers", []) + [subscription]
        return subscription.subscribe_windows()

    def capture(self, output_name, path):
        """What the output shows, at its device size, as grim copies it."""
        run(["grim", "-t", "ppm", "-o", output_name, path], env=self.client_env(), timeout=60)
        return images.read_ppm(path)

    def settled_capture(self, output_name, path, timeout=30):
        """Captures until two in a row agree, so that a frame still being
        drawn is not what gets compared."""
        deadline = time.monotonic() + timeout
        previous = self.capture(output_name, path)
        while True:
            time.sleep(0.1)
            current = self.capture(output_name, path)
            if current == previous:
                return current
            if time.monotonic() > deadline:
                raise AssertionError("output %s was still changing after %d s" % (output_name, timeout))
            previous = current

    def key(self, *names):
        """Presses and releases keys (xkb names, e.g. Escape), one after
        another, on a virtual keyboard of the seat. Its keymap holds just
        these keys, the first at evdev code 1, where Esc usually is."""
        argv = ["wtype"]
        for name in names:
            argv += ["-k", name]
        run(argv, env=self.client_env(), timeout=30)

    def click(self, output_name, fraction=(0.5, 0.5)):
        """A left click at a point of an output, given as a fraction of its
        size, through the test tool of the virtual pointer protocol. Its
        coordinates are logical ones, across the whole layout."""
        outputs = list(self.outputs().values())
        left, top = min(o.x for o in outputs), min(o.y for o in outputs)
        right = max(o.x + o.width for o in outputs)
        bottom = max(o.y + o.height for o in outputs)
        o = self.outputs()[output_name]
        x = o.x + int(o.width * fraction[0]) - left
        y = o.y + int(o.height * fraction[1]) - top
        run([self.click_tool, str(x), str(y), str(right - left), str(bottom - top)], env=self.client_env(),
            timeout=30)

    def stop(self):
        for watcher in getattr(self, "_watchers", []):
            watcher.close()
        stop_process(self.pointer)
        stop_process(self.keyboard)
        super().stop()


# No fade at start-up or when a window comes (a capture during one is
# neither picture), no panel, and no idle blanking or lock screen.
WESTON_CONFIG = """[core]
idle-time=0

[shell]
startup-animation=none
animation=none
close-animation=none
focus-animation=none
panel-position=none
locking=false
"""


class Weston(Compositor):
    """weston 10 on its headless backend as root (it runs as root), one
    output of `width`x`height` logical pixels at an integer `scale`. It has
    no seat, so only signals end its clients; captures need its --debug
    screenshooter."""

    socket_prefix = "pelcor-weston-"

    def __init__(self, work_dir, width, height, scale, label="weston"):
        super().__init__(work_dir, label, os.getuid())
        self.scale = scale
        self.width, self.height = width, height
        self.socket_name = "%s%d" % (self.socket_prefix, os.getpid())
        env = dict(os.environ, XDG_RUNTIME_DIR=self.dirs.compositor)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"):
            env.pop(name, None)
        config = os.path.join(self.dirs.base, "weston.ini")
        with open(config, "w") as f:
            f.write(WESTON_CONFIG)
        argv = ["weston", "--backend=headless-backend.so", "--use-pixman", "--width=%d" % width,
                "--height=%d" % height, "--scale=%d" % scale, "--socket=" + self.socket_name, "--debug",
                "--config=" + config]
        try:
            self.proc = spawn(argv, env=env, log_path=self.log_path)
            deadline = time.monotonic() + READY_LIMIT
            self.wait_for_socket(deadline)
            while run(["wayland-info"], env=self.client_env(), check=False).returncode != 0:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise HarnessError("weston does not answer:\n%s" % procs.tail(self.log_path))
                time.sleep(0.05)
        except BaseException:
            self.stop()
            raise
        self.note_own_files()

    @property
    def device_size(self):
        return self.width * self.scale, self.height * self.scale

    def capture(self, path):
        """The whole desktop (its one output) at its device size, as
        weston-screenshooter writes it (a PNG in its working folder, made
        into a PPM here)."""
        # It names its file by the time, in its working folder: it runs in
        # a folder of its own.
        shots = tempfile.mkdtemp(dir=self.work_dir)
        try:
            run(["weston-screenshooter"], env=self.client_env(), timeout=60, cwd=shots)
            pictures = [n for n in os.listdir(shots) if n.endswith(".png")]
            if len(pictures) != 1:
                raise HarnessError("weston-screenshooter wrote %s" % pictures)
            run(["convert", os.path.join(shots, pictures[0]), "-depth", "8", path], timeout=60)
        finally:
            shutil.rmtree(shots, ignore_errors=True)
        return images.read_ppm(path)


def wait_until(condition, what, timeout=30, program=None, interval=0.05):
    """Polls `condition` until it gives something true, and returns that.
    Fails when `timeout` passes, or early when `program` exits meanwhile."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if program is not None and program.poll() is not None:
            raise AssertionError("the program exited with %d while waiting for %s" % (program.returncode, what))
        if time.monotonic() > deadline:
            raise AssertionError("no %s after %.0f s" % (what, timeout))
        time.sleep(interval)
