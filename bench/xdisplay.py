"""The benchmarks' X displays, and what the X server says of the windows
on them."""

import contextlib
import ctypes
import os
import select
import threading
import time

from measure import WORK, BenchError
from procs import run
from xservers import Arrangement, stop_servers

DISPLAY_NUMBERS = range(200, 250)
# The mode change that the follow-up benchmarks make on Xvfb's RandR, as
# the tests do, and the mode line of the smaller mode.
FULL, CHANGED = (1920, 1080), (1280, 720)
CHANGED_MODELINE = "74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync".split()


def xrandr(env, *args):
    run(["xrandr"] + list(args), env=env, timeout=30)


def set_mode(env, size):
    xrandr(env, "--output", "screen", "--mode", "%dx%d" % size)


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
