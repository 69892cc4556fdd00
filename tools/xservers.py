"""Virtual X displays for the end-to-end tests and benchmarks: Xvfb, and
Xephyr with one screen a monitor inside an Xvfb, each on a display number
that no live server holds, stopped by its PID.
"""

import os
import random
import select
import socket
import time
from collections import namedtuple

from procs import HarnessError, spawn, stop_process, tail

DISPLAY_NUMBERS = range(90, 141)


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

