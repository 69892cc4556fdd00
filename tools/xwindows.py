"""The windows of an X display, through Xlib: which are shown and what
they are called, where they are; input through xdotool, and screenshots.
"""

import ctypes
import os
import re
import time
from collections import namedtuple

from images import read_ppm
from procs import HarnessError, run

WINDOW_TITLE = "Pelcor"

Rect = namedtuple("Rect", "x y width height")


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
