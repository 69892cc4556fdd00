"""Virtual X displays, Wine and screenshots for the end-to-end tests and benchmarks.

Everything started here is started by this module and stopped by its PID;
the Wine server is stopped with `wineserver -k` under our own WINEPREFIX.
Only the Python standard library is used (Debian's python3, no pip).
"""

import ctypes
import fcntl
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import time
import zlib
from collections import namedtuple

WINE64 = "/usr/lib/wine/wine64"
# Wine's 32-bit loader, for the 32-bit exe. This machine runs it under
# qemu-i386 user emulation (tools/ensure-wine32.sh sets that up).
WINE32 = "/usr/lib/wine/wine"
QEMU_I386_BINFMT = "/proc/sys/fs/binfmt_misc/qemu-i386"
# What may stand before the program in a Wine process's command line: the
# emulator and the loaders.
LAUNCHERS = {"qemu-i386-static", "qemu-i386", "wine", "wine64", "wine-preloader", "wine64-preloader"}
DISPLAY_NUMBERS = range(90, 141)
WINDOW_TITLE = "Pelcor"


class HarnessError(Exception):
    """The test machinery itself could not do its part (not a program fault)."""


def log(message):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), message), flush=True)


Rect = namedtuple("Rect", "x y width height")


def _rect_str(rect):
    return "%d,%d %dx%d" % rect


# ---------------------------------------------------------------------------
# Processes


def _die_with_parent():
    # If the driver is killed outright, its X servers and Wine go with it.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def spawn(argv, env=None, log_path=None, cwd=None, pass_fds=(), stdout=None):
    """Starts a process with its output in log_path (or nowhere); given
    `stdout` (a file), its standard output goes there and only its error
    output to log_path."""
    out = open(log_path, "ab") if log_path else subprocess.DEVNULL
    try:
        return subprocess.Popen(
            argv,
            env=env,
            cwd=cwd,
            stdin=subprocess.DEVNULL,
            stdout=stdout if stdout is not None else out,
            stderr=out if stdout is not None else subprocess.STDOUT,
            pass_fds=pass_fds,
            preexec_fn=_die_with_parent,
        )
    finally:
        if log_path:
            out.close()


def stop_process(proc, grace=10):
    """Ends one process that we started, by its PID: SIGTERM, then SIGKILL."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run(argv, env=None, timeout=60, check=True, show_output=False, cwd=None):
    """Runs a command to its end (in `cwd`, if given). With check, a non-zero exit raises
    HarnessError with the command's error output, or with show_output the
    end of both its output and its error output."""
    result = subprocess.run(
        argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout
    )
    if check and result.returncode != 0:
        if show_output:
            detail = "\n%s%s" % (result.stdout.decode(errors="replace")[-3000:],
                                 result.stderr.decode(errors="replace")[-3000:])
        else:
            detail = " " + result.stderr.decode(errors="replace").strip()
        raise HarnessError("%s failed with %d:%s" % (" ".join(argv), result.returncode, detail))
    return result


def terminate_on_sigterm():
    """Turns SIGTERM (ctest's timeout, a user's kill) into SystemExit so the
    finally blocks that clean up still run."""

    def handler(signum, _frame):
        raise SystemExit("stopped by signal %d" % signum)

    signal.signal(signal.SIGTERM, handler)


def tail(path, lines=30):
    try:
        with open(path, "rb") as f:
            text = f.read().decode(errors="replace")
    except OSError:
        return ""
    return "\n".join(text.splitlines()[-lines:])


# ---------------------------------------------------------------------------
# X servers


def _socket_path(number):
    return "/tmp/.X11-unix/X%d" % number


def _accepts_connections(number):
    """Whether a server listens on the display's socket, in the abstract
    namespace (where Xlib looks first) or as the file in /tmp/.X11-unix."""
    for address in ("\0" + _socket_path(number), _socket_path(number)):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(address)
            return True
        except OSError:
            pass
        finally:
            sock.close()
    return False


def _lock_owner(number):
    """The PID in the display's lock file, or None. Servers started with
    -displayfd, as here, write none; others may."""
    try:
        with open("/tmp/.X%d-lock" % number) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def _process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True  # another user's
    return True


def display_in_use(number):
    """Whether a live X server holds display `number`: one listens on its
    socket, or one that is still running wrote its lock file. The socket
    file a killed server leaves behind, with nobody listening, does not
    count: a new server replaces it."""
    owner = _lock_owner(number)
    return (owner is not None and _process_alive(owner)) or _accepts_connections(number)


def _file_identity(path):
    try:
        st = os.stat(path)
    except OSError:
        return None
    # The inode alone is not enough: a file made after one was removed
    # often gets the same number.
    return (st.st_dev, st.st_ino, st.st_ctime_ns)


class XServer:
    def __init__(self, proc, display, log_path):
        self.proc = proc
        self.display = display
        self.log_path = log_path
        # The socket file the server made, to know it from one that another
        # server may make on the same number once this one has gone.
        self.socket_identity = _file_identity(_socket_path(self.number))

    @property
    def number(self):
        return int(self.display.lstrip(":"))

    def stop(self):
        """Stops the server if it still runs, then removes its socket file
        if it is still there: a server that was killed cannot remove it
        itself, and a pile of them would look like displays in use."""
        stop_process(self.proc)
        path = _socket_path(self.number)
        if self.socket_identity is not None and _file_identity(path) == self.socket_identity:
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass


# What every server started here is given besides its own command line.
# -noreset: a server resets itself whenever its last client leaves, and a
# reset drops any connection still in its set-up; with the harness's short
# clients (xdotool, xprop) coming and going, a program starting at that
# moment would fail to open the display. The reset is of no use to a test.
SERVER_OPTIONS = ["-noreset"]


def start_x_server(argv_for_display, log_path, env=None, start_timeout=30, numbers=None):
    """Starts an X server on a free display in `numbers` (DISPLAY_NUMBERS
    unless given) and returns once it accepts connections.
    argv_for_display(":N") gives the command line, to which SERVER_OPTIONS
    are added. A number that another server grabs first is skipped, and the
    next tried."""
    numbers = list(DISPLAY_NUMBERS if numbers is None else numbers)
    # Start at a random place so that parallel runs rarely collide.
    first = random.randrange(len(numbers))
    numbers = numbers[first:] + numbers[:first]
    for number in numbers:
        if display_in_use(number):
            continue
        display = ":%d" % number
        ready_r, ready_w = os.pipe()
        try:
            proc = spawn(
                argv_for_display(display) + SERVER_OPTIONS + ["-displayfd", str(ready_w)],
                env=env,
                log_path=log_path,
                pass_fds=(ready_w,),
            )
            os.close(ready_w)
            ready_w = -1
            announced = _read_line(ready_r, start_timeout)
        finally:
            if ready_w >= 0:
                os.close(ready_w)
            os.close(ready_r)
        if announced.strip() == str(number):
            return XServer(proc, display, log_path)
        stop_process(proc)
        if not display_in_use(number):
            # Nobody else took the number: the server cannot start at all.
            raise HarnessError(
                "%s did not start on %s (exit %s):\n%s"
                % (argv_for_display(display)[0], display, proc.returncode, tail(log_path))
            )
    raise HarnessError("no free X display number in %d-%d" % (min(numbers), max(numbers)))


def _read_line(fd, timeout):
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        readable, _, _ = select.select([fd], [], [], left)
        if not readable:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        data += chunk
    return data.decode(errors="replace")


Monitor = namedtuple("Monitor", "x y width height")


class Arrangement:
    """A set of monitors, and how to build a display that has them."""

    def __init__(self, name, monitors, depth, server_args=()):
        """server_args: more arguments for the server the program runs on,
        such as ["-extension", "MIT-SHM"] to go without one."""
        self.name = name
        self.monitors = [Monitor(*m) for m in monitors]
        self.depth = depth
        self.server_args = list(server_args)

    @property
    def width(self):
        return max(m.x + m.width for m in self.monitors)

    @property
    def height(self):
        return max(m.y + m.height for m in self.monitors)

    def start(self, work_dir, numbers=None):
        """Returns the list of X servers started; the last one is the display
        the program runs on. `numbers`: the display numbers to pick from, as
        for start_x_server."""
        def xvfb(width, height, extra=()):
            return lambda d: ["Xvfb", d, "-screen", "0", "%dx%dx%d" % (width, height, self.depth), "-nolisten",
                              "tcp"] + list(extra)

        if len(self.monitors) == 1:
            m = self.monitors[0]
            return [start_x_server(xvfb(m.width, m.height, self.server_args), os.path.join(work_dir, "xvfb.log"),
                                   numbers=numbers)]
        # Several monitors: Xephyr with one screen per monitor, joined by
        # Xinerama, shown inside an Xvfb large enough for all of them.
        servers = [start_x_server(xvfb(self.width, self.height), os.path.join(work_dir, "xvfb-host.log"), numbers=numbers)]
        try:
            screens = []
            for m in self.monitors:
                screens += ["-screen", "%dx%d+%d+%d" % (m.width, m.height, m.x, m.y)]
            env = dict(os.environ, DISPLAY=servers[0].display)
            servers.append(
                start_x_server(
                    lambda d: ["Xephyr", d, "+xinerama", "-extension", "RANDR", "-nolisten", "tcp"] + screens
                    + self.server_args,
                    os.path.join(work_dir, "xephyr.log"),
                    env=env,
                    numbers=numbers,
                )
            )
        except BaseException:
            stop_servers(servers)
            raise
        return servers


def stop_servers(servers):
    # The nested server first, then its host.
    for server in reversed(servers):
        server.stop()


# ---------------------------------------------------------------------------
# Wine


class Wine:
    """One WINEPREFIX shared by the tests of a run. While a test holds it, it
    holds an exclusive lock on it, so tests that share it never overlap (they
    would share one Wine server, and with it the program's one-copy guard).
    `display` may be None, to leave DISPLAY as it is in our environment."""

    # Marks a prefix that wineboot made to the end.
    READY_MARK = ".pelcor-ready"

    def __init__(self, prefix, display, seed=None):
        """seed: a prefix another run made, copied rather than booting anew
        when it is complete (a new prefix with Wine's 32-bit side takes
        minutes)."""
        self.prefix = os.path.abspath(prefix)
        self.seed = os.path.abspath(seed) if seed else None
        self.display = display
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(
            WINEPREFIX=self.prefix,
            WINEARCH="win64",
            WINEDEBUG="-all",
            # No Mono or Gecko installers, and no menu entries or file
            # associations written into $HOME.
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
            # Read by qemu-i386 only, which runs Wine's 32-bit side here:
            # the guest's whole address space reserved up front. Without
            # it, qemu answers Wine's reservations of low memory that
            # collide with the libraries already loaded there with
            # addresses just under 2 GiB, where Wine's shared user data
            # (0x7ffe0000) must go, and every 32-bit process fails to
            # start. Whether they collide depends on where the loader put
            # libc, which moves with the size of /etc/ld.so.cache, so a
            # package installed for something else could break it.
            QEMU_RESERVED_VA="0xffff0000",
        )
        if display is not None:
            self.env["DISPLAY"] = display
        self._lock = None

    def acquire(self, log_path):
        self.lock()
        self.ensure_prefix(log_path)
        # Start from no Wine server of ours running.
        self.kill_server()

    def release(self):
        try:
            self.kill_server()
        finally:
            self.unlock()

    def lock(self):
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        self._lock = open(self.prefix + ".lock", "w")
        fcntl.flock(self._lock, fcntl.LOCK_EX)

    def unlock(self):
        if self._lock is not None:
            self._lock.close()
            self._lock = None

    def ensure_prefix(self, log_path):
        """Makes the prefix with wineboot unless a complete one is there. A
        prefix made while Wine had no 32-bit side is made again once it has
        one, so that it can run 32-bit programs too."""
        ready = os.path.join(self.prefix, self.READY_MARK)
        sides = "win64+win32" if os.path.exists(WINE32) else "win64"
        if self.made_for(self.prefix) != sides and self.seed and self.made_for(self.seed) == sides:
            shutil.rmtree(self.prefix, ignore_errors=True)
            log("copying Wine prefix %s to %s" % (self.seed, self.prefix))
            run(["cp", "-a", self.seed, self.prefix], timeout=300)
        if self.made_for(self.prefix) != sides:
            # Missing or left half made by a run that was stopped.
            shutil.rmtree(self.prefix, ignore_errors=True)
            log("creating Wine prefix %s" % self.prefix)
            # With a 32-bit side, wineboot sets that up too, under
            # emulation: minutes rather than seconds.
            boot = spawn(["wineboot", "-i"], env=self.env, log_path=log_path)
            if boot.wait(900) != 0:
                raise HarnessError("wineboot -i failed:\n%s" % tail(log_path))
            if not self.wait_server(300):
                raise HarnessError("the Wine server was still running 300 s after wineboot -i")
            with open(ready, "w") as mark:
                mark.write(sides + "\n")

    @classmethod
    def made_for(cls, prefix):
        """What a complete prefix was made for ("win64" or "win64+win32"), or
        None for a missing or half-made one."""
        try:
            with open(os.path.join(prefix, cls.READY_MARK)) as mark:
                return mark.read().strip()
        except OSError:
            return None

    def wait_server(self, timeout=120):
        """Waits for the prefix's Wine server to end, which it does a few
        seconds after the last program of the prefix has ended. True if it
        ended within `timeout` seconds."""
        try:
            run(["wineserver", "-w"], env=self.env, timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            return False
        return True

    def kill_server(self):
        """Stops the prefix's Wine server and waits until it is gone, so that
        nothing of a program that ran before (its one-copy mutex above all)
        outlives it into the next test."""
        if os.path.isdir(self.prefix):
            run(["wineserver", "-k"], env=self.env, timeout=60, check=False)
            if not self.wait_server(60):
                raise HarnessError("the Wine server was still running 60 s after wineserver -k")

    def start(self, exe, log_path, cwd=None, loader=WINE64, args=()):
        return spawn([loader, exe] + list(args), env=self.env, log_path=log_path, cwd=cwd)

    def processes(self, program):
        """PIDs of the running processes of this prefix whose program is
        `program` (e.g. "pelcor.exe"), whoever started them."""
        # pgrep narrows by command line; /proc then tells the program apart
        # from a mere argument (our own driver has "--exe .../pelcor.exe")
        # and the prefix apart from another one.
        found = run(["pgrep", "-f", "-i", re.escape(program)], check=False)
        pids = []
        for pid in found.stdout.split():
            try:
                with open(b"/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read()
                with open(b"/proc/%s/environ" % pid, "rb") as f:
                    environ = f.read()
            except OSError:
                continue  # gone in the meantime, or not ours to read
            if is_process_of(cmdline, environ, program, self.prefix):
                pids.append(int(pid))
        return sorted(pids)


def program_name(argv0):
    """The file name a process runs, from its argv[0]: a Unix path, or a
    Windows one as Wine shows its own programs (C:\\windows\\...\\x.exe)."""
    return re.split(r"[\\/]", argv0)[-1].lower()


def is_process_of(cmdline, environ, program, prefix):
    """Whether a process, given by its /proc cmdline and environ (NUL
    separated), runs `program` under the Wine prefix `prefix`."""
    argv = [a.decode(errors="replace") for a in cmdline.split(b"\0")]
    # An emulated 32-bit program runs as "qemu-i386-static wine PROGRAM".
    while len(argv) > 1 and program_name(argv[0]) in LAUNCHERS:
        argv = argv[1:]
    return program_name(argv[0]) == program.lower() and ("WINEPREFIX=" + prefix).encode() in environ.split(b"\0")


def check_emulated_wine():
    """Raises HarnessError, in one line, when this machine cannot run 32-bit
    Windows programs."""
    if not os.path.exists(WINE32):
        raise HarnessError("Wine's 32-bit loader %s is missing: run tools/ensure-wine32.sh" % WINE32)
    if not os.path.exists(QEMU_I386_BINFMT):
        raise HarnessError("qemu-i386 is not registered for 32-bit programs (%s): run tools/ensure-wine32.sh"
                           % QEMU_I386_BINFMT)


# ---------------------------------------------------------------------------
# Windows and input


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


_IS_VIEWABLE = 2
_ANY_PROPERTY_TYPE = 0
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class _Xlib:
    """The few Xlib calls the window lists need, through ctypes."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XGrabServer.argtypes = [ctypes.c_void_p]
        x.XUngrabServer.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        self.x = x
        self.errors = 0

        def count_error(_display, _event):
            # Xlib's own handler would end this process.
            self.errors += 1
            return 0

        self._handler = _X_ERROR_HANDLER(count_error)
        x.XSetErrorHandler(self._handler)


_xlib = None


def _open_xlib():
    global _xlib
    if _xlib is None:
        _xlib = _Xlib()
    return _xlib


def _window_name(x, dpy, window, atoms):
    """The window's _NET_WM_NAME, else its WM_NAME, as text; None if it has
    neither."""
    for atom in atoms:
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = x.XGetWindowProperty(dpy, window, atom, 0, 1024, 0, _ANY_PROPERTY_TYPE, ctypes.byref(kind),
                                      ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        try:
            if status == 0 and kind.value and fmt.value == 8:
                return ctypes.string_at(data, count.value).decode(errors="replace")
        finally:
            if data:
                x.XFree(data)
    return None


def list_windows(display, max_depth=None):
    """Every viewable window below the root (to `max_depth` levels; 1: the
    top-level ones), with its name or None, as (id, name) pairs. Taken under
    a server grab, so that the tree cannot change while it is walked:
    windows that come and go meanwhile make neither errors nor gaps."""
    lib = _open_xlib()
    x = lib.x
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise HarnessError("cannot open X display %s" % display)
    found = []
    try:
        errors_before = lib.errors
        x.XGrabServer(dpy)
        atoms = [x.XInternAtom(dpy, b"_NET_WM_NAME", 0), x.XInternAtom(dpy, b"WM_NAME", 0)]
        pending = [(x.XDefaultRootWindow(dpy), 0)]
        while pending:
            parent, depth = pending.pop()
            root, up = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if not x.XQueryTree(dpy, parent, ctypes.byref(root), ctypes.byref(up), ctypes.byref(children),
                                ctypes.byref(count)):
                raise HarnessError("XQueryTree failed for window %d on %s" % (parent, display))
            ids = [children[i] for i in range(count.value)]
            if children:
                x.XFree(children)
            for window in ids:
                attributes = _XWindowAttributes()
                if not x.XGetWindowAttributes(dpy, window, ctypes.byref(attributes)):
                    raise HarnessError("XGetWindowAttributes failed for window %d on %s" % (window, display))
                if attributes.map_state != _IS_VIEWABLE:
                    continue
                found.append((window, _window_name(x, dpy, window, atoms)))
                if max_depth is None or depth + 1 < max_depth:
                    pending.append((window, depth + 1))
        x.XUngrabServer(dpy)
        x.XSync(dpy, 0)
        if lib.errors != errors_before:
            raise HarnessError("X errors while listing the windows of %s" % display)
    finally:
        x.XCloseDisplay(dpy)
    return found


def pelcor_windows(display, title=WINDOW_TITLE):
    """The visible windows titled exactly `title` ("Pelcor" unless given),
    at any depth (a window manager puts them in frames), sorted."""
    return sorted(w for w, name in list_windows(display) if name == title)


def visible_windows(display):
    """Every mapped top-level window, whatever its title (the root left out)."""
    return sorted(w for w, _ in list_windows(display, max_depth=1))


def window_rect(display, window):
    out = run(["xwininfo", "-id", str(window)], env=dict(os.environ, DISPLAY=display)).stdout.decode()
    fields = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("width", "Width"), ("height", "Height")):
        match = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(label), out, re.M)
        if not match:
            raise HarnessError("xwininfo gave no %s for window %d" % (label, window))
        fields[key] = int(match.group(1))
    return Rect(**fields)


def wait_for_windows(display, count, program, timeout=60, title=WINDOW_TITLE):
    """Polls until at least `count` windows titled `title` (Pelcor's unless
    given) are visible. Fails early if the program exits first."""
    deadline = time.monotonic() + timeout
    while True:
        windows = pelcor_windows(display, title)
        if len(windows) >= count:
            return windows
        if program.poll() is not None:
            raise AssertionError(
                "the program exited with %d before showing %d window(s) (%d shown)"
                % (program.returncode, count, len(windows))
            )
        if time.monotonic() > deadline:
            raise AssertionError("%d of %d %s window(s) shown after %d s" % (len(windows), count, title, timeout))
        time.sleep(0.2)


def wait_for_no_windows(display, timeout=15):
    deadline = time.monotonic() + timeout
    while True:
        windows = pelcor_windows(display)
        if not windows or time.monotonic() > deadline:
            return windows
        time.sleep(0.2)


def xdotool(display, *args):
    run(["xdotool"] + [str(a) for a in args], env=dict(os.environ, DISPLAY=display))


def press_key(display, key, at):
    """Puts the pointer at `at` (so the window under it has the keyboard, with
    no window manager) and presses `key` (xdotool syntax, e.g. alt+F4)."""
    xdotool(display, "mousemove", at[0], at[1])
    xdotool(display, "key", key)


def click(display, at, button=1):
    xdotool(display, "mousemove", at[0], at[1], "click", button)


def windows_while_running(display, program, timeout, before):
    """Watches the display while `program` runs, for at most `timeout`
    seconds: its exit status (None if it was still running) and every
    visible top-level window not in `before` (taken before the program was
    started) that appeared meanwhile, even for a moment, or was there once
    it ended."""
    before = set(before)
    seen = set()
    deadline = time.monotonic() + timeout
    while program.poll() is None and time.monotonic() < deadline:
        seen |= set(visible_windows(display)) - before
        time.sleep(0.05)
    seen |= set(visible_windows(display)) - before
    return program.poll(), seen


def wait_for_exit(program, timeout=30):
    try:
        return program.wait(timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program was still running %d s later" % timeout) from None


# ---------------------------------------------------------------------------
# Images


class Image:
    """8-bit RGB pixels, row by row, top row first."""

    def __init__(self, width, height, pixels):
        if len(pixels) != width * height * 3:
            raise ValueError("%dx%d image needs %d bytes, got %d" % (width, height, width * height * 3, len(pixels)))
        self.width = width
        self.height = height
        self.pixels = bytes(pixels)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i : i + 3])

    def crop(self, rect):
        x, y, w, h = rect
        if x < 0 or y < 0 or x + w > self.width or y + h > self.height:
            raise ValueError("crop %s is outside the %dx%d image" % (_rect_str(rect), self.width, self.height))
        stride = self.width * 3
        rows = [self.pixels[(y + r) * stride + 3 * x : (y + r) * stride + 3 * (x + w)] for r in range(h)]
        return Image(w, h, b"".join(rows))

    def __eq__(self, other):
        return (self.width, self.height, self.pixels) == (other.width, other.height, other.pixels)


def _ppm_tokens(data, count):
    """The first `count` header fields of a PNM file, and where the pixels start."""
    tokens = []
    i = 0
    while len(tokens) < count:
        while i < len(data) and data[i : i + 1].isspace():
            i += 1
        if data[i : i + 1] == b"#":
            while i < len(data) and data[i : i + 1] not in (b"\n", b"\r"):
                i += 1
            continue
        start = i
        while i < len(data) and not data[i : i + 1].isspace():
            i += 1
        if start == i:
            raise ValueError("PPM header is cut short")
        tokens.append(data[start:i])
    return tokens, i + 1  # one whitespace byte ends the header


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    (magic, width, height, maxval), start = _ppm_tokens(data, 4)
    if magic != b"P6":
        raise ValueError("%s: not a binary PPM (P6)" % path)
    width, height, maxval = int(width), int(height), int(maxval)
    count = width * height * 3
    if maxval == 255:
        pixels = data[start : start + count]
    elif maxval == 65535:
        # 16 bits a sample, big-endian: keep the high byte.
        pixels = data[start : start + 2 * count : 2]
    else:
        raise ValueError("%s: unexpected maxval %d" % (path, maxval))
    if len(pixels) != count:
        raise ValueError("%s: %d pixel bytes, expected %d" % (path, len(pixels), count))
    return Image(width, height, pixels)


def write_ppm(image, path):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (image.width, image.height))
        f.write(image.pixels)


def write_png(image, path):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    stride = image.width * 3
    raw = b"".join(b"\x00" + image.pixels[y * stride : (y + 1) * stride] for y in range(image.height))
    header = struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def screenshot(display, path, window="root"):
    """What the X server shows: the whole root, or one window (which uses the
    window's own colormap, as needed on an 8-bit display)."""
    run(["import", "-display", display, "-window", str(window), "-depth", "8", path], timeout=60)
    return read_ppm(path)


def settled_screenshot(display, path, window="root", timeout=30):
    """Screenshots until two in a row agree, so a window still being painted
    is not what gets compared."""
    deadline = time.monotonic() + timeout
    previous = screenshot(display, path, window)
    while True:
        time.sleep(0.3)
        current = screenshot(display, path, window)
        if current == previous:
            return current
        if time.monotonic() > deadline:
            raise AssertionError("the screen was still changing after %d s" % timeout)
        previous = current


# ---------------------------------------------------------------------------
# Comparison

# The 16 colours that an 8-bit display always has, whatever palette a
# program asks for.
STATIC_COLOURS = frozenset(
    [
        (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
        (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
        (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
        (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
    ]
)

# A named rectangle of pixels left out of a comparison, e.g. a band where
# antialiasing may legitimately differ.
Exclusion = namedtuple("Exclusion", "name x y width height")

Comparison = namedtuple("Comparison", "compared differing skipped excluded first_differences")

# Matching pixels are drawn at a quarter of their brightness.
DIFF_DIM = bytes(i // 4 for i in range(256))
DIFF_MISMATCH = (255, 0, 0)
DIFF_NOT_COMPARED = (0, 0, 96)


def _row_spans(exclusions, y, width):
    """[start, end) x ranges that are excluded on row y."""
    spans = []
    for e in exclusions:
        if e.y <= y < e.y + e.height:
            spans.append((max(0, e.x), min(width, e.x + e.width)))
    return [s for s in spans if s[0] < s[1]]


# The approximate pixels, whose exact value Windows leaves to the platform,
# as pelcor-render --approximate draws them: a pixel is left out where that
# image is not black.
APPROXIMATE_NAME = "the platform's pixels (edges of the wide-pen band, palette shades)"


def _approximate_columns(approximate_pixels, row, width):
    """The x of every approximate pixel of a row: those not black."""
    r = approximate_pixels[row]
    brightest = bytes(map(max, r[0::3], r[1::3], r[2::3]))
    if brightest.count(0) == width:
        return []
    return [x for x, value in enumerate(brightest) if value]


def approximate_fraction(approximate):
    """The share of an image's pixels that are approximate: not black."""
    stride = approximate.width * 3
    rows = (slice(y * stride, (y + 1) * stride) for y in range(approximate.height))
    count = sum(len(_approximate_columns(approximate.pixels, row, approximate.width)) for row in rows)
    return count / float(approximate.width * approximate.height)


def compare_images(expected, actual, only_static=False, exclusions=(), keep=8, approximate=None):
    """Counts pixel differences between two images of one size. With
    only_static, pixels whose expected colour is not one of STATIC_COLOURS
    are skipped; pixels in an exclusion rectangle, or not black in the
    approximate image, are skipped and counted under their name. Returns a
    Comparison and the diff image's pixels."""
    if (expected.width, expected.height) != (actual.width, actual.height):
        raise AssertionError(
            "size differs: expected %dx%d, got %dx%d" % (expected.width, expected.height, actual.width, actual.height)
        )
    width, height = expected.width, expected.height
    stride = width * 3
    exp, act = expected.pixels, actual.pixels
    diff = bytearray(exp.translate(DIFF_DIM))
    compared = differing = skipped = 0
    excluded = {e.name: 0 for e in exclusions}
    if approximate is not None:
        if (approximate.width, approximate.height) != (width, height):
            raise AssertionError("the approximate image is %dx%d, the images %dx%d"
                                 % (approximate.width, approximate.height, width, height))
        excluded[APPROXIMATE_NAME] = 0
        approximate_pixels = approximate.pixels
    first = []
    static_cache = {}
    for y in range(height):
        row = slice(y * stride, (y + 1) * stride)
        spans = _row_spans(exclusions, y, width)
        if not spans and not only_static and exp[row] == act[row]:
            # Equal rows are compared whole, but for their approximate pixels.
            left_out = _approximate_columns(approximate_pixels, row, width) if approximate is not None else []
            for x in left_out:
                diff[y * stride + 3 * x : y * stride + 3 * x + 3] = bytes(DIFF_NOT_COMPARED)
            if left_out:
                excluded[APPROXIMATE_NAME] += len(left_out)
            compared += width - len(left_out)
            continue
        for x in range(width):
            i = y * stride + 3 * x
            want = exp[i : i + 3]
            hit = next((e for e in exclusions if e.x <= x < e.x + e.width and e.y <= y < e.y + e.height), None) if spans else None
            if hit is not None:
                excluded[hit.name] += 1
                diff[i : i + 3] = bytes(DIFF_NOT_COMPARED)
                continue
            if approximate is not None and approximate_pixels[i : i + 3] != b"\0\0\0":
                excluded[APPROXIMATE_NAME] += 1
                diff[i : i + 3] = bytes(DIFF_NOT_COMPARED)
                continue
            if only_static:
                is_static = static_cache.get(want)
                if is_static is None:
                    is_static = static_cache[want] = tuple(want) in STATIC_COLOURS
                if not is_static:
                    skipped += 1
                    diff[i : i + 3] = bytes(DIFF_NOT_COMPARED)
                    continue
            compared += 1
            got = act[i : i + 3]
            if want != got:
                differing += 1
                diff[i : i + 3] = bytes(DIFF_MISMATCH)
                if len(first) < keep:
                    first.append((x, y, tuple(want), tuple(got)))
    return Comparison(compared, differing, skipped, excluded, first), Image(width, height, diff)


def _hex(colour):
    return "#%02x%02x%02x" % colour


def assert_same_image(expected, actual, work_dir, label, only_static=False, exclusions=(), approximate=None):
    """Fails with a report of where the images differ, and leaves the
    expected, actual and diff images in work_dir as PNG. Returns the
    Comparison when they agree on every compared pixel (and at least one
    pixel was compared)."""
    paths = {kind: os.path.join(work_dir, "%s-%s.png" % (label, kind)) for kind in ("expected", "actual", "diff")}
    try:
        result, diff = compare_images(expected, actual, only_static, exclusions, approximate=approximate)
    except AssertionError as error:
        write_png(expected, paths["expected"])
        write_png(actual, paths["actual"])
        raise AssertionError("%s: %s; images in %s" % (label, error, work_dir)) from None
    if result.differing == 0 and result.compared > 0:
        return result
    for kind, image in (("expected", expected), ("actual", actual), ("diff", diff)):
        write_png(image, paths[kind])
    lines = ["%s: %d of %d compared pixels differ" % (label, result.differing, result.compared)]
    if result.compared == 0:
        lines = ["%s: no pixel was compared" % label]
    if result.skipped:
        lines.append("  %d pixels skipped: expected colour is not a static colour" % result.skipped)
    for name, count in result.excluded.items():
        lines.append("  %d pixels excluded by %s" % (count, name))
    for x, y, want, got in result.first_differences:
        lines.append("  at (%d, %d): expected %s, got %s" % (x, y, _hex(want), _hex(got)))
    lines.append("  saved %s, %s and %s (red: differs, blue: not compared)" % (paths["expected"], paths["actual"], paths["diff"]))
    raise AssertionError("\n".join(lines))
