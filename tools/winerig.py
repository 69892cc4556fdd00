"""Wine for the end-to-end tests and benchmarks: a WINEPREFIX of our own,
locked while a test holds it, its Wine server stopped with `wineserver -k`
under that prefix only, and the processes that run a program in it.
"""

import fcntl
import os
import re
import shutil
import subprocess

from procs import HarnessError, log, run, spawn, tail

WINE64 = "/usr/lib/wine/wine64"
# Wine's 32-bit loader, for the 32-bit exe. This machine runs it under
# qemu-i386 user emulation (tools/ensure-wine32.sh sets that up).
WINE32 = "/usr/lib/wine/wine"
QEMU_I386_BINFMT = "/proc/sys/fs/binfmt_misc/qemu-i386"
# What may stand before the program in a Wine process's command line: the
# emulator and the loaders.
LAUNCHERS = {"qemu-i386-static", "qemu-i386", "wine", "wine64", "wine-preloader", "wine64-preloader"}


class Wine:
    """One WINEPREFIX shared by the tests of a run. While a test holds it, it
    holds an exclusive lock on it, so tests that share it never overlap (they
    would share one Wine server, and with it the program's one-copy guard).
    `display` may be None, to leave DISPLAY as it is in our environment."""

    # Marks a prefix that wineboot made to the end.
    READY_MARK = ".pelcor-ready"

    def __init__(self, prefix, display, seed=None, boot_timeout=900):
        """seed: a prefix another run made, copied rather than booting anew
        when it is complete (a new prefix with Wine's 32-bit side takes
        minutes). boot_timeout: how long wineboot may take to make it."""
        self.prefix = os.path.abspath(prefix)
        self.seed = os.path.abspath(seed) if seed else None
        self.display = display
        self.boot_timeout = boot_timeout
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
            try:
                status = boot.wait(self.boot_timeout)
            except subprocess.TimeoutExpired:
                boot.kill()
                boot.wait()
                raise HarnessError("wineboot -i took more than %d s:\n%s" % (self.boot_timeout, tail(log_path)))
            if status != 0:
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

