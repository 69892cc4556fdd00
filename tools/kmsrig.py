"""The console rig: Debian's own kernel under qemu (TCG), with a virtio-gpu
of up to 16 heads, for the console front end's end-to-end tests and
benchmarks. The machine here has no /dev/dri, no /dev/kvm and no loadable
modules; the guest has all three of a real system that matter: the kernel's
DRM driver, its virtual terminals and fbcon on tty1, and udevd for libinput.

  initramfs(...)   builds (and caches, keyed by everything in it) the guest:
                   busybox, the modules of virtio-gpu and virtio input,
                   systemd-udevd and its rules, the programs under test with
                   their libraries, and an init that gives the host a root
                   shell on the second serial port.
  Guest(...)       boots it with its heads sized, and drives it: shell
                   commands, programs in the background, keys and clicks
                   (QMP input-send-event), head changes (RFB SetDesktopSize
                   over each head's VNC socket), screen dumps of each head
                   (QMP screendump), VT switches, the programs' DRM
                   framebuffers and memory.

Everything started here is started by this module and stopped by its PID,
through tools/procs.py. Only the Python standard library is used.
"""

import hashlib
import json
import lzma
import os
import re
import shutil
import socket
import struct
import tempfile
import threading
import time

import images
import procs
from procs import HarnessError, log

KERNEL_VERSION_DIR = "/lib/modules"
QBOOT = "/usr/share/qemu/qboot.rom"
# Debian's ovmf: UEFI firmware, for efifb.
OVMF = "/usr/share/ovmf/OVMF.fd"
BUSYBOX = "/bin/busybox"
UDEVD = "/lib/systemd/systemd-udevd"
UDEVADM = "/bin/udevadm"
# virtio-gpu's heads, and the kernel's DRM limit the guest driver keeps to.
MAX_HEADS = 16
MAX_SIDE = 8192
# Boot to the shell is 4-8 s on a quiet machine; two VMs side by side on
# two busy cores take several times that.
BOOT_LIMIT = 120.0
COMMAND_LIMIT = 60.0
# The modules, each with those it needs before it (modprobe's order).
MODULES = ["virtio_pci", "virtio-gpu", "bochs", "virtio_input", "evdev"]
# Whatever the rig's guest is made of besides the files it copies: a new
# value builds every cached guest anew.
GUEST_FORMAT = "kmsrig-1"
# The guest's unprivileged user, in no group that may open the monitors.
USER_UID = 1000
USER_NAME = "tester"
# What tty1 shows before any program runs: the console that must come back.
CONSOLE_BANNER = "Pelcor console rig: tty1"

PASSWD = """root:x:0:0:root:/root:/bin/sh
%s:x:%d:%d::/home/%s:/bin/sh
""" % (USER_NAME, USER_UID, USER_UID, USER_NAME)
# The groups Debian's udev rules name, so that udevd sets them as a real
# system would (the monitors root:video 0660, the input devices root:input).
GROUP = """root:x:0:
tty:x:5:
disk:x:6:
kmem:x:15:
dialout:x:20:
cdrom:x:24:
tape:x:26:
audio:x:29:
video:x:44:
input:x:101:
sgx:x:102:
kvm:x:103:
render:x:104:
%s:x:%d:
""" % (USER_NAME, USER_UID)

# The guest's /init. The kernel console is on tty1 (fbcon, once virtio-gpu
# is loaded) and on the first serial port, the log; the root shell for the
# host is on the second. tty1 gets a known text with its cursor hidden, so
# that a dump of it is the same every time it is shown.
INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin:/sbin:/usr/sbin
mkdir -p /proc /sys /dev /run /tmp /root /var
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t debugfs debugfs /sys/kernel/debug
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
chmod 1777 /tmp /dev/shm
for n in 0 1 2 3 4 5 6; do [ -e /dev/tty$n ] || mknod -m 620 /dev/tty$n c 4 $n; done
# Modules named by rig.later= on the kernel's command line are left for a
# scenario to load (Guest.load_later).
later=" $(sed -n 's/.*rig\.later=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' ') "
while read -r module; do
  name=${module##*/}
  case "$later" in *" ${name%.ko} "*) continue;; esac
  insmod "$module" || echo "rig: insmod $module failed"
done < /etc/rig-modules
/lib/systemd/systemd-udevd --daemon
udevadm trigger --type=subsystems --action=add
udevadm trigger --type=devices --action=add
udevadm settle --timeout=60
echo 0 > /sys/class/graphics/fbcon/cursor_blink 2>/dev/null
printf '\033[H\033[2J\033[?25l%s\n' "@BANNER@" > /dev/tty1
printf '\033[H\033[2J\033[?25l%s\n' "@BANNER@" > /etc/rig-console
echo "rig: up"
stty -F /dev/ttyS1 raw -echo
# Its output through a pipe, so that the shell is not an interactive one:
# no prompt, no line editing, no job messages in what the commands print.
while true; do
  setsid sh </dev/ttyS1 2>&1 | cat >/dev/ttyS1
done
""".replace("@BANNER@", CONSOLE_BANNER)


# ---------------------------------------------------------------------------
# The guest's kernel and initramfs


def kernel_version():
    """The one kernel linux-image-amd64 installed (its modules' folder)."""
    versions = sorted(v for v in os.listdir(KERNEL_VERSION_DIR)
                      if os.path.exists(os.path.join("/boot", "vmlinuz-" + v)))
    if not versions:
        raise HarnessError("no kernel in /boot with modules in %s: install linux-image-amd64" % KERNEL_VERSION_DIR)
    return versions[-1]


def _atomic_write(path, data):
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".partial-")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.chmod(temporary, 0o644)
    os.replace(temporary, path)


def vmlinux(cache_dir, version):
    """The kernel unpacked to its ELF image, which qboot starts directly
    (PVH): about half the CPU time of booting the compressed one. Debian's
    is compressed with xz."""
    os.makedirs(cache_dir, exist_ok=True)
    path = os.path.join(cache_dir, "vmlinux-" + version)
    if os.path.exists(path):
        return path
    with open(os.path.join("/boot", "vmlinuz-" + version), "rb") as f:
        packed = f.read()
    start = packed.find(b"\xfd7zXZ\x00")
    while start >= 0:
        decompressor = lzma.LZMADecompressor(format=lzma.FORMAT_XZ)
        try:
            elf = decompressor.decompress(packed[start:])
        except lzma.LZMAError:
            elf = b""
        if elf.startswith(b"\x7fELF"):
            _atomic_write(path, elf)
            return path
        start = packed.find(b"\xfd7zXZ\x00", start + 1)
    raise HarnessError("found no xz-packed ELF kernel in /boot/vmlinuz-%s" % version)


def module_files(version):
    """The .ko files of MODULES, in the order they must be loaded."""
    ordered = []
    for name in MODULES:
        out = procs.run(["modprobe", "-S", version, "--show-depends", name]).stdout.decode()
        for line in out.splitlines():
            words = line.split()
            if len(words) >= 2 and words[0] == "insmod" and words[1] not in ordered:
                ordered.append(words[1])
    return ordered


def shared_libraries(path):
    """The libraries and loader that ldd lists for a program."""
    result = procs.run(["ldd", path], check=False)
    text = result.stdout.decode()
    if result.returncode != 0 and "not a dynamic executable" in text + result.stderr.decode():
        return []
    found = []
    for line in text.splitlines():
        if "not found" in line:
            raise HarnessError("%s: a library is missing: %s" % (path, line.strip()))
        match = re.search(r"(/\S+)\s+\(0x", line)
        if match:
            found.append(match.group(1))
    return found


def program_modules(path, guest_path):
    """The modules a program in a bin/ folder loads itself from the lib/
    folder beside it (the native program's front ends), as (host path,
    guest path) pairs, at the same place relative to the program put at
    guest_path."""
    host_dir = os.path.dirname(os.path.realpath(path))
    lib_dir = os.path.join(os.path.dirname(host_dir), "lib")
    if os.path.basename(host_dir) != "bin" or not os.path.isdir(lib_dir):
        return []
    found = []
    for folder, _, names in sorted(os.walk(lib_dir)):
        for name in sorted(names):
            if name.endswith(".so"):
                host = os.path.join(folder, name)
                found.append((host, os.path.normpath(os.path.join(os.path.dirname(guest_path),
                                                                  os.path.relpath(host, host_dir)))))
    return found


class _Cpio:
    """An uncompressed newc archive, written in memory: the kernel unpacks
    it faster than a packed one under emulation."""

    def __init__(self):
        self.parts = []
        self.inode = 1
        self.names = set()

    def _entry(self, name, mode, data=b"", uid=0, gid=0, rdev=(0, 0)):
        self.names.add(name)
        self.inode += 1
        encoded = name.encode() + b"\0"
        header = "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X" % (
            self.inode, mode, uid, gid, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(encoded), 0)
        self.parts.append(header.encode() + encoded)
        self.parts.append(b"\0" * ((4 - (110 + len(encoded)) % 4) % 4))
        self.parts.append(data)
        self.parts.append(b"\0" * ((4 - len(data) % 4) % 4))

    def directory(self, name, mode=0o755, uid=0, gid=0):
        parent = os.path.dirname(name)
        if parent and parent not in self.names:
            self.directory(parent)
        if name not in self.names:
            self._entry(name, 0o040000 | mode, uid=uid, gid=gid)

    def file(self, name, data, mode=0o644):
        self.directory(os.path.dirname(name))
        if name not in self.names:
            self._entry(name, 0o100000 | mode, data)

    def symlink(self, name, target):
        self.directory(os.path.dirname(name))
        if name not in self.names:
            self._entry(name, 0o120777, target.encode())

    def node(self, name, major, minor, mode=0o600):
        self.directory(os.path.dirname(name))
        self._entry(name, 0o020000 | mode, rdev=(major, minor))

    def copy(self, host_path, name=None):
        """A host file at its own path (or `name`), keeping its mode; a
        folder with everything in it."""
        name = (name or host_path).lstrip("/")
        if os.path.isdir(host_path):
            self.directory(name)
            for entry in sorted(os.listdir(host_path)):
                self.copy(os.path.join(host_path, entry), os.path.join(name, entry))
            return
        with open(host_path, "rb") as f:
            self.file(name, f.read(), os.stat(host_path).st_mode & 0o7777)

    def data(self):
        self._entry("TRAILER!!!", 0)
        return b"".join(self.parts)


# A cached guest not used for this long is removed: each build of a program
# under test makes a new one.
CACHE_KEEP = 2 * 3600


def _prune(cache_dir, keep):
    """Removes the guests of cache_dir that have not been used for
    CACHE_KEEP seconds (their times are refreshed at each use), but `keep`.
    One in use by a running qemu is not among them: qemu reads the whole
    archive at its start."""
    now = time.time()
    for name in os.listdir(cache_dir):
        path = os.path.join(cache_dir, name)
        if name.startswith("initramfs-") and path != keep:
            try:
                if now - os.stat(path).st_mtime > CACHE_KEEP:
                    os.remove(path)
            except FileNotFoundError:
                pass


def initramfs(cache_dir, programs, extra_files=()):
    """The guest's initramfs, cached in cache_dir under a name made of
    everything in it. programs: {guest name: host path}, each put in /bin
    with the libraries ldd lists and the modules it loads from beside it, at
    the same place relative to it; extra_files: (host path, guest path)
    pairs. Gives the path of the archive and the kernel's version."""
    version = kernel_version()
    modules = module_files(version)
    executables = dict(programs, **{"@udevd": UDEVD, "@udevadm": UDEVADM})
    modules_loaded = []
    for name, host_path in sorted(programs.items()):
        modules_loaded.extend(program_modules(host_path, "/bin/" + name))
    libraries = set()
    for path in list(executables.values()) + [host for host, _ in modules_loaded]:
        libraries.update(shared_libraries(path))
    # libinput's quirks and the tablets' data it reads; xkbcommon's keymaps
    # for a program that uses it.
    data_dirs = ["/lib/udev/rules.d", "/etc/udev/udev.conf", "/usr/share/libinput"]
    if any("libwacom" in lib for lib in libraries):
        data_dirs.append("/usr/share/libwacom")
    if any("libxkbcommon" in lib for lib in libraries):
        data_dirs.append("/usr/share/X11/xkb")
    extra_files = list(extra_files) + modules_loaded
    inputs = sorted(set(executables.values()) | libraries | set(modules) | {BUSYBOX}) + \
        sorted(host for host, _ in extra_files)
    key = hashlib.sha256()
    key.update(GUEST_FORMAT.encode() + INIT.encode() + PASSWD.encode() + GROUP.encode())
    key.update(repr(sorted(programs.items())).encode() + repr(sorted(extra_files)).encode())
    key.update(repr(data_dirs).encode())
    for path in inputs:
        st = os.stat(path)
        key.update(("%s %d %d\n" % (path, st.st_size, st.st_mtime_ns)).encode())
        with open(path, "rb") as f:
            key.update(hashlib.sha256(f.read()).digest())
    os.makedirs(cache_dir, exist_ok=True)
    path = os.path.join(cache_dir, "initramfs-%s.cpio" % key.hexdigest()[:20])
    _prune(cache_dir, path)
    if os.path.exists(path):
        os.utime(path)
        return path, version

    archive = _Cpio()
    for name in ("dev", "proc", "sys", "run", "tmp", "var", "etc", "usr/bin", "sbin", "usr/sbin"):
        archive.directory(name)
    archive.directory("root", 0o700)
    archive.directory("home/" + USER_NAME, 0o755, USER_UID, USER_UID)
    archive.node("dev/console", 5, 1)
    archive.node("dev/ttyS0", 4, 64)
    archive.node("dev/ttyS1", 4, 65)
    archive.copy(BUSYBOX, "bin/busybox")
    archive.file("init", INIT.encode(), 0o755)
    archive.file("etc/passwd", PASSWD.encode())
    archive.file("etc/group", GROUP.encode())
    archive.file("etc/rig-modules", "".join(m + "\n" for m in modules).encode())
    for module in modules:
        archive.copy(module)
    archive.copy(UDEVD)
    archive.copy(UDEVADM)
    for library in sorted(libraries):
        archive.copy(library)
    for name, host_path in sorted(programs.items()):
        archive.copy(host_path, "bin/" + name)
    for item in data_dirs:
        if os.path.exists(item):
            archive.copy(item)
    for host_path, guest_path in extra_files:
        archive.copy(host_path, guest_path)
    _atomic_write(path, archive.data())
    return path, version


# ---------------------------------------------------------------------------
# QMP and RFB


class Qmp:
    """A QMP connection: one command at a time, events set aside."""

    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise HarnessError("qemu's QMP socket did not come up")
                time.sleep(0.05)
        self.sock.settimeout(COMMAND_LIMIT)
        self.buffer = b""
        self._read()  # the greeting
        self.command("qmp_capabilities")

    def _read(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise HarnessError("qemu closed its QMP socket")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line.decode())

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._read()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise HarnessError("QMP %s: %s" % (name, reply["error"].get("desc", reply["error"])))

    def close(self):
        self.sock.close()


def _read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise HarnessError("qemu's VNC server closed the connection")
        data += chunk
    return data


# RFB's ExtendedDesktopSize pseudo-encoding and SetDesktopSize message.
RFB_EXTENDED_DESKTOP_SIZE = -308
RFB_SET_DESKTOP_SIZE = 251


def rfb_set_desktop_size(path, width, height):
    """Asks qemu's VNC server on one head's socket for a new size of that
    head, as a VNC client's window resize does: qemu passes it to
    virtio-gpu as the head's preferred size (0x0 unplugs the head), and the
    guest gets a hotplug event. Waits for the server's answer."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(COMMAND_LIMIT)
        sock.connect(path)
        version = _read_exactly(sock, 12)
        if not version.startswith(b"RFB 003."):
            raise HarnessError("not an RFB server on %s: %r" % (path, version))
        sock.sendall(b"RFB 003.008\n")
        count, = struct.unpack("B", _read_exactly(sock, 1))
        types = _read_exactly(sock, count)
        if 1 not in types:
            raise HarnessError("qemu's VNC server offers no security type None: %r" % types)
        sock.sendall(b"\x01")
        result, = struct.unpack(">I", _read_exactly(sock, 4))
        if result != 0:
            raise HarnessError("qemu's VNC server refused the connection")
        sock.sendall(b"\x01")  # ClientInit, shared
        header = _read_exactly(sock, 24)
        _read_exactly(sock, struct.unpack(">I", header[20:24])[0])
        # SetEncodings: raw, and the extended desktop size, which makes
        # the server answer a SetDesktopSize.
        sock.sendall(struct.pack(">BxHii", 2, 2, 0, RFB_EXTENDED_DESKTOP_SIZE))
        screen = struct.pack(">IHHHHI", 0, 0, 0, width, height, 0)
        sock.sendall(struct.pack(">BxHHBx", RFB_SET_DESKTOP_SIZE, width, height, 1) + screen)
        # The answer is a FramebufferUpdate with an ExtendedDesktopSize
        # rectangle whose y is the request's status: 4, passed on to the
        # display (qemu may first send one of status 0, the size as it
        # was, for the SetEncodings).
        deadline = time.monotonic() + COMMAND_LIMIT
        data = b""
        marker = struct.pack(">i", RFB_EXTENDED_DESKTOP_SIZE)
        while True:
            statuses = [struct.unpack(">H", data[at - 6 : at - 4])[0]
                        for at in (m.start() for m in re.finditer(re.escape(marker), data)) if at >= 8]
            answered = [status for status in statuses if status != 0]
            if answered:
                if answered[0] != 4:
                    raise HarnessError("qemu refused the size %dx%d (status %d)" % (width, height, answered[0]))
                return
            if time.monotonic() > deadline:
                raise HarnessError("qemu's VNC server did not answer a SetDesktopSize")
            chunk = sock.recv(65536)
            if not chunk:
                raise HarnessError("qemu's VNC server closed the connection before answering a SetDesktopSize")
            data += chunk


# The lit pixels of the rig's line of text in the console's first line of
# the 8x16 font: the line draws several hundred, the bare cursor 16.
CONSOLE_TEXT_LIT = 100


def _text_line_lit(image):
    """How many pixels of the first 16 rows are not black."""
    rows = image.pixels[:16 * image.width * 3]
    return sum(1 for i in range(0, len(rows), 3) if rows[i:i + 3] != b"\0\0\0")


def read_screendump(path):
    """A PPM that qemu's screendump wrote. qemu 7.2 pads each row of a
    head whose width is not a multiple of 4 with a byte or two, which the
    header does not count: they are dropped here."""
    with open(path, "rb") as f:
        data = f.read()
    (magic, width, height, maxval), start = images._ppm_tokens(data, 4)
    width, height = int(width), int(height)
    if magic != b"P6" or int(maxval) != 255:
        raise HarnessError("%s: not an 8-bit binary PPM" % path)
    body = data[start:]
    if height == 0 or len(body) % height:
        raise HarnessError("%s: %d pixel bytes for %d rows" % (path, len(body), height))
    stride = len(body) // height
    if stride == width * 3:
        return images.Image(width, height, body)
    if not 0 < stride - width * 3 < 4:
        raise HarnessError("%s: rows of %d bytes for %d pixels" % (path, stride, width))
    return images.Image(width, height, b"".join(body[y * stride : y * stride + width * 3] for y in range(height)))


# ---------------------------------------------------------------------------
# The guest


class GuestProgram:
    """A program started in the background in the guest: its PID there, and
    the files its error output and exit status go to."""

    def __init__(self, guest, tag, pid):
        self.guest = guest
        self.tag = tag
        self.pid = pid

    @property
    def stderr_path(self):
        return "/tmp/%s.err" % self.tag

    def status(self):
        """Its exit status, or None while it runs."""
        out = self.guest.shell("cat /tmp/%s.status 2>/dev/null || true" % self.tag).strip()
        return int(out) if out else None

    def wait(self, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            status = self.status()
            if status is not None:
                return status
            if time.monotonic() > deadline:
                raise AssertionError("%s was still running in the guest %d s later" % (self.tag, timeout))
            time.sleep(0.1)

    def error_lines(self):
        return self.guest.shell("cat %s" % self.stderr_path).splitlines()

    def open_devices(self):
        """The device nodes it has open (or was handed by its seat)."""
        out = self.guest.run("ls -l /proc/%d/fd" % self.pid)[1]
        # A node that went (a framebuffer a driver took over) still counts.
        return set(re.findall(r" (/dev/\S+)(?: \(deleted\))?$", out, re.M))

    def wait_until_open(self, path, timeout=COMMAND_LIMIT):
        """Waits until the program has `path` open (a terminal it reads,
        before anything is typed there)."""
        deadline = time.monotonic() + timeout
        while self.guest.run("ls -l /proc/%d/fd | grep -q ' %s$'" % (self.pid, path))[0] != 0:
            if self.status() is not None:
                raise HarnessError("%s exited with %s before it opened %s: %s"
                                   % (self.tag, self.status(), path, self.error_lines()))
            if time.monotonic() > deadline:
                raise HarnessError("%s did not open %s in %.0f s" % (self.tag, path, timeout))
            time.sleep(0.05)

    def signal(self, name):
        self.guest.shell("kill -%s %d" % (name, self.pid))

    def status_lines(self):
        """Its /proc/PID/status, as a dict of the lines' values."""
        found = {}
        for line in self.guest.shell("cat /proc/%d/status" % self.pid).splitlines():
            name, _, value = line.partition(":")
            found[name] = value.strip()
        return found

    def memory_kib(self):
        """Its peak and current resident memory (VmHWM, VmRSS), in KiB."""
        lines = self.status_lines()
        return int(lines["VmHWM"].split()[0]), int(lines["VmRSS"].split()[0])


class Guest:
    """One VM: qemu with a virtio-gpu of len(heads) heads, each of the size
    given (width, height), and virtio keyboard and tablet; booted from the
    initramfs to the rig's root shell. Its logs are in work_dir: the
    kernel's serial console, qemu's own output and the shell's dialogue."""

    def __init__(self, work_dir, cache_dir, programs, heads, extra_files=(), memory_mib=1024, kernel_args=(),
                 second_card=None, vesa_mode=None, driver_later=False, efi=False, cpus=1):
        if not 1 <= len(heads) <= MAX_HEADS:
            raise HarnessError("virtio-gpu has 1 to %d heads, not %d" % (MAX_HEADS, len(heads)))
        self.work_dir = work_dir
        self.heads = [tuple(h) for h in heads]
        # A bochs-display of this (width, height) as a second card, card1.
        self.second_card = tuple(second_card) if second_card else None
        # A VESA mode number ("0x318"): no DRM driver at all (nomodeset), qemu's
        # standard VGA, and the firmware's framebuffer, vesafb, set up by the
        # kernel's real-mode start, which needs the packed kernel and SeaBIOS.
        # heads then gives the mode's one size, and the head is device "vga0".
        self.vesa_mode = vesa_mode
        # With driver_later, the VGA's DRM driver (bochs) is in the guest
        # but not loaded, and the kernel may use it (no nomodeset): vesafb
        # until load_later(). With efi, OVMF boots the kernel's EFI stub, and
        # efifb shows heads[0]'s size.
        self.driver_later = driver_later
        self.efi = efi
        self.firmware_fb = bool(vesa_mode or efi)
        # vCPUs: with more than one the program draws its monitors side by
        # side.
        self.cpus = cpus
        self.display_device = "vga0" if self.firmware_fb else "gpu0"
        self.proc = None
        self.qmp = None
        self.shell_sock = None
        self.reader = None
        self.output = b""
        self.closed = False
        self.output_lock = threading.Condition()
        self.serial = 0
        self.started = 0
        self.dumps = 0
        # Sockets live in a short folder of their own (a socket path is at
        # most 107 bytes).
        self.sockets = tempfile.mkdtemp(prefix="pelcor-kms-")
        try:
            archive, version = initramfs(cache_dir, programs, extra_files)
            kernel = "/boot/vmlinuz-" + version if self.firmware_fb else vmlinux(cache_dir, version)
            self._boot(kernel, archive, memory_mib, " ".join(kernel_args))
        except BaseException:
            self.stop()
            raise

    def path(self, name):
        return os.path.join(self.work_dir, name)

    def vnc_socket(self, head):
        return os.path.join(self.sockets, "vnc%d" % head)

    def _boot(self, kernel, archive, memory_mib, kernel_args):
        width, height = self.heads[0]
        if self.efi:
            kernel_args = "nomodeset " + kernel_args
            display = ["-device", "VGA,id=vga0,xres=%d,yres=%d" % (width, height)]
            firmware = ["-bios", OVMF]
        elif self.vesa_mode:
            kernel_args = ("rig.later=bochs vga=%s " if self.driver_later else "nomodeset vga=%s ") % self.vesa_mode \
                + kernel_args
            # The size the DRM driver's connector prefers, once it is loaded.
            display = ["-device", "VGA,id=vga0,xres=%d,yres=%d" % (width, height)]
            firmware = []
        else:
            display = ["-device", "virtio-gpu-pci,id=gpu0,max_outputs=%d,xres=%d,yres=%d,edid=on"
                       % (len(self.heads), width, height)]
            firmware = ["-bios", QBOOT]
        argv = ["qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", str(memory_mib), "-smp", str(self.cpus),
                "-nodefaults", "-no-user-config", "-display", "none", "-S"] + firmware + [
                "-kernel", kernel, "-initrd", archive,
                "-append", ("console=tty1 console=ttyS0 loglevel=4 consoleblank=0 panic=-1 mitigations=off "
                            + kernel_args).strip()] + display + [
                "-device", "virtio-keyboard-pci", "-device", "virtio-tablet-pci",
                ] + (["-device", "bochs-display,id=gpu1,xres=%d,yres=%d" % self.second_card]
                     if self.second_card else []) + [
                "-serial", "file:" + self.path("serial.log"),
                "-chardev", "socket,id=shell,path=%s,server=on,wait=off" % os.path.join(self.sockets, "shell"),
                "-serial", "chardev:shell",
                "-qmp", "unix:%s,server=on,wait=off" % os.path.join(self.sockets, "qmp"),
                "-no-reboot"]
        for head in range(0 if self.firmware_fb else len(self.heads)):
            argv += ["-vnc", "unix:%s,id=vnc%d,display=gpu0,head=%d" % (self.vnc_socket(head), head, head)]
        began = time.monotonic()
        deadline = began + BOOT_LIMIT
        self.proc = procs.spawn(argv, log_path=self.path("qemu.log"))
        self.qmp = Qmp(os.path.join(self.sockets, "qmp"), deadline)
        # Every head's size before the guest starts: only head 0 has one
        # from the device's properties.
        for head, (w, h) in enumerate([] if self.firmware_fb else self.heads):
            rfb_set_desktop_size(self.vnc_socket(head), w, h)
        self._connect_shell(deadline)
        self.qmp.command("cont")
        self._wait_for_shell(deadline)
        log("guest up in %.1f s: %d head(s) %s" % (time.monotonic() - began, len(self.heads),
                                                 " ".join("%dx%d" % h for h in self.heads)))

    def _connect_shell(self, deadline):
        path = os.path.join(self.sockets, "shell")
        while True:
            try:
                self.shell_sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.shell_sock.connect(path)
                break
            except OSError:
                self.shell_sock.close()
                if time.monotonic() > deadline:
                    raise HarnessError("qemu's shell socket did not come up")
                time.sleep(0.05)
        transcript = open(self.path("shell.log"), "ab")

        def read():
            while True:
                try:
                    chunk = self.shell_sock.recv(65536)
                except OSError:
                    chunk = b""
                with self.output_lock:
                    if not chunk:
                        self.closed = True
                        self.output_lock.notify_all()
                        transcript.close()
                        return
                    self.output += chunk
                    transcript.write(chunk)
                    transcript.flush()
                    self.output_lock.notify_all()

        self.reader = threading.Thread(target=read, daemon=True)
        self.reader.start()

    def _wait_for_shell(self, deadline):
        # The shell's first line can lose its first bytes, and a line cut
        # short inside quotes would leave the shell waiting for their end
        # forever: lines without quotes are sent until one is answered.
        # Each prints a number it computes, so that an echo of the line as
        # typed (before the terminal's echo is off) is not taken for it.
        attempt = 0
        while True:
            attempt += 1
            answer = ("rig-ready-%d" % (attempt + 1000)).encode()
            with self.output_lock:
                self.output = b""
            self.shell_sock.sendall(b"echo rig-ready-$((%d+1000))\n" % attempt)
            wait_until = time.monotonic() + 1.0
            with self.output_lock:
                while answer not in self.output and time.monotonic() < wait_until and not self.closed:
                    self.output_lock.wait(0.1)
                if answer in self.output:
                    return
            if self.proc.poll() is not None or self.closed:
                raise HarnessError("qemu exited with %s while booting:\n%s\n%s" % (
                    self.proc.poll(), procs.tail(self.path("qemu.log")), procs.tail(self.path("serial.log"))))
            if time.monotonic() > deadline:
                raise HarnessError("the guest's shell did not answer in %.0f s:\n%s" % (
                    BOOT_LIMIT, procs.tail(self.path("serial.log"))))

    def run(self, command, timeout=COMMAND_LIMIT):
        """Runs a shell command in the guest (as root, in /); gives its
        status and its output (standard output and error together)."""
        self.serial += 1
        n = self.serial
        # The markers are printed from pieces, so that the command's own
        # text, were it ever echoed, never matches them.
        begin, end = "<<rig-begin-%d>>" % n, "<<rig-end-%d " % n
        line = "printf '<<%%s>>\\n' rig-begin-%d; { %s\n} </dev/null 2>&1; printf '<<%%s %%d>>\\n' rig-end-%d $?\n" % (
            n, command, n)
        with self.output_lock:
            self.output = b""
        self.shell_sock.sendall(line.encode())
        deadline = time.monotonic() + timeout
        pattern = re.compile(re.escape(begin.encode()) + rb"\r?\n(.*?)" + re.escape(end.encode()) + rb"(\d+)>>",
                             re.S)
        with self.output_lock:
            while True:
                match = pattern.search(self.output)
                if match:
                    return int(match.group(2)), match.group(1).decode(errors="replace")
                if self.closed:
                    raise HarnessError("the guest's shell closed (qemu %s)" % self.proc.poll())
                left = deadline - time.monotonic()
                if left <= 0:
                    raise HarnessError("the guest did not finish %r in %.0f s" % (command, timeout))
                self.output_lock.wait(min(left, 0.5))

    def shell(self, command, timeout=COMMAND_LIMIT):
        """Runs a command that must succeed; gives its output."""
        status, out = self.run(command, timeout)
        if status != 0:
            raise HarnessError("in the guest, %r failed with %d: %s" % (command, status, out.strip()[-2000:]))
        return out

    def start(self, argv, env=None, user=None, tag=None):
        """Starts a program in the background, as a terminal that is not a
        VT would: its standard input /dev/null, its output in files of its
        own, a clean environment with no display variables. user: a user
        to run it as instead of root (USER_NAME has no privilege)."""
        self.started += 1
        tag = tag or "program-%d" % self.started
        variables = {"PATH": "/bin:/usr/bin", "HOME": "/root" if user is None else "/home/" + USER_NAME}
        variables.update(env or {})
        words = ["env", "-i"] + ["%s=%s" % item for item in sorted(variables.items())]
        if user is not None:
            # busybox's su as root asks for no password, and execs the
            # shell, which execs the program: the PID stays the program's.
            words = ["su", "-s", "/bin/sh", "-c", 'exec "$0" "$@"', "--", user] + words
        command = " ".join(_quote(w) for w in words + list(argv))
        # The program itself gets the PID written (exec), so that signals
        # reach it and not a shell around it.
        # Its own output files are opened by the exec, so that what the
        # shells around it say (a death by a signal) is not in them.
        self.shell("rm -f /tmp/%s.*; ( sh -c 'echo $$ > /tmp/%s.pid; exec \"$@\" </dev/null >/tmp/%s.out "
                   "2>/tmp/%s.err' %s %s; echo $? > /tmp/%s.status ) </dev/null >/dev/null 2>&1 &"
                   % (tag, tag, tag, tag, tag, command, tag))
        deadline = time.monotonic() + COMMAND_LIMIT
        while True:
            out = self.shell("cat /tmp/%s.pid 2>/dev/null || true" % tag).strip()
            if out:
                return GuestProgram(self, tag, int(out))
            if time.monotonic() > deadline:
                raise HarnessError("%s did not start in the guest" % tag)
            time.sleep(0.05)

    def fetch(self, guest_path):
        """A small text file of the guest's (a log), or "" if it is not there."""
        return self.shell("cat %s 2>/dev/null || true" % _quote(guest_path))

    # -- input

    def key(self, qcode):
        """A key pressed and released on the virtio keyboard."""
        for down in (True, False):
            self.key_half(qcode, down)

    def key_half(self, qcode, down):
        """A key only pressed (down) or only released on the virtio keyboard."""
        self.qmp.command("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": qcode}}}])

    def click(self, fraction=(0.5, 0.5), button="left"):
        """The tablet's pointer placed at a fraction of the screen, then a
        button pressed and released there."""
        self.qmp.command("input-send-event", events=[
            {"type": "abs", "data": {"axis": "x", "value": int(32767 * fraction[0])}},
            {"type": "abs", "data": {"axis": "y", "value": int(32767 * fraction[1])}}])
        for down in (True, False):
            self.qmp.command("input-send-event", events=[{"type": "btn", "data": {"down": down, "button": button}}])

    # -- heads

    def set_head(self, head, width, height):
        """Resizes a head (the guest sees a hotplug and a new preferred
        mode), unplugs it with 0x0 and plugs it back with a size."""
        rfb_set_desktop_size(self.vnc_socket(head), width, height)
        self.heads[head] = (width, height)

    def dump(self, head, device=None):
        """What a head shows now, as qemu scans it out; the second card's
        one head is device "gpu1"'s head 0."""
        self.dumps += 1
        path = self.path("dump-%d.ppm" % (self.dumps % 4))
        self.qmp.command("screendump", filename=path, device=device or self.display_device, head=head)
        return read_screendump(path)

    # -- the guest's state

    def input_devices(self):
        """The guest's evdev nodes: the virtio keyboard and tablet, and the
        PS/2 keyboard."""
        return set(self.shell("ls /dev/input/event*").split())

    def chvt(self, number):
        self.shell("timeout 20 chvt %d" % number, timeout=30)

    def reset_console(self, vt=1, stale=None):
        """A VT (tty1) cleared and given the rig's text, as tty1 at boot, once
        head 0 shows it (see wait_for_console_text)."""
        self.shell("sed 's/tty1$/tty%d/' /etc/rig-console > /dev/tty%d" % (vt, vt))
        self.wait_for_console_text(stale)

    def wait_for_console_text(self, stale=None, timeout=30):
        """Waits until head 0 shows the rig's line of text, the same in two
        dumps in a row. The kernel's console reaches the screen through a
        deferred flush, which a loaded host holds back: until then the head
        may show a bare cursor, or `stale`, what it showed before."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            shown = self.dump(0)
            if last is not None and shown == last and (stale is None or shown != stale) and \
                    _text_line_lit(shown) >= CONSOLE_TEXT_LIT:
                return shown
            if time.monotonic() > deadline:
                raise HarnessError("head 0 did not show the console's text within %d s" % timeout)
            last = shown
            time.sleep(0.25)

    def active_vt(self):
        return self.shell("cat /sys/class/tty/tty0/active").strip()

    def framebuffers(self):
        """The DRM framebuffers of card0, as debugfs lists them: a list of
        (id, the name of the program that made it, WxH); none where the
        guest has no DRM driver."""
        text = self.shell("cat /sys/kernel/debug/dri/0/framebuffer 2>/dev/null || true")
        found = []
        for block in re.split(r"(?m)^framebuffer\[", text)[1:]:
            fb_id = int(block.split("]", 1)[0])
            owner = re.search(r"allocated by = (.*)", block)
            size = re.search(r"size=(\d+x\d+)", block)
            found.append((fb_id, owner.group(1).strip() if owner else "", size.group(1) if size else ""))
        return found

    def crtc_states(self, card=0):
        """Each CRTC of /dev/dri/card<card> as the kernel holds it (what
        drmModeGetCrtc reads), from debugfs: {CRTC name: (enabled, the mode
        line, the id of the framebuffer its primary plane shows, the plane's
        place, the connectors it drives)}."""
        text = self.shell("cat /sys/kernel/debug/dri/%d/state" % card)
        blocks = re.split(r"(?m)^(?=(?:plane|crtc|connector)\[)", text)
        crtcs, planes, connectors = {}, {}, {}
        for block in blocks:
            head = re.match(r"(plane|crtc|connector)\[\d+\]: (\S+)", block)
            if not head:
                continue
            kind, name = head.groups()
            fields = dict(re.findall(r"(?m)^\t([a-z_-]+)[=:] ?(.*)$", block))
            if kind == "crtc":
                crtcs[name] = (fields.get("enable") == "1", fields.get("mode", ""))
            elif kind == "plane" and fields.get("crtc", "(null)") != "(null)":
                planes[fields["crtc"]] = (int(fields.get("fb", "0")), fields.get("crtc-pos", ""))
            elif kind == "connector":
                connectors.setdefault(fields.get("crtc", "(null)"), []).append(name)
        return {name: (enabled, mode) + planes.get(name, (0, "")) + (tuple(sorted(connectors.get(name, []))),)
                for name, (enabled, mode) in crtcs.items()}

    def load_later(self):
        """Loads the modules left by driver_later (the VGA's DRM driver)."""
        self.shell("insmod $(grep '/bochs.ko' /etc/rig-modules)")

    def connectors(self):
        """Each connector of card0 as sysfs has it: {name: (status, first mode)}."""
        text = self.shell("for c in /sys/class/drm/card0-*; do echo \"$c $(cat $c/status) $(head -n1 $c/modes)\"; done")
        found = {}
        for line in text.splitlines():
            words = line.split()
            if len(words) >= 2:
                found[os.path.basename(words[0])[len("card0-"):]] = (words[1], words[2] if len(words) > 2 else "")
        return found

    def probed_heads(self):
        """Each head as the guest's kernel knows it after probing its
        connector afresh (not as the program last probed it): its preferred
        mode's (width, height), which the kernel lists first, or (0, 0)
        when it is not connected."""
        text = self.shell("for k in $(seq 1 %d); do c=/sys/class/drm/card0-Virtual-$k; echo detect > $c/status; "
                          "echo \"$(cat $c/status) $(head -n1 $c/modes)\"; done" % len(self.heads))
        found = []
        for line in text.splitlines():
            words = line.split()
            if len(words) == 2 and words[0] == "connected":
                width, height = words[1].split("x")
                found.append((int(width), int(height)))
            else:
                found.append((0, 0))
        return found

    def save_logs(self):
        """The guest's kernel log, into the work folder."""
        try:
            with open(self.path("dmesg.log"), "w") as f:
                f.write(self.shell("dmesg", timeout=20))
        except (HarnessError, OSError):
            pass

    def stop(self):
        if self.qmp is not None:
            try:
                self.qmp.command("quit")
            except (HarnessError, OSError):
                pass
            self.qmp.close()
        procs.stop_process(self.proc, grace=10)
        if self.shell_sock is not None:
            self.shell_sock.close()
        if self.reader is not None:
            self.reader.join(5)
        shutil.rmtree(self.sockets, ignore_errors=True)
        # The raw dumps (up to 25 MB a 4K head); what a failed comparison
        # showed is kept as PNG by the check itself.
        for n in range(4):
            try:
                os.remove(self.path("dump-%d.ppm" % n))
            except FileNotFoundError:
                pass


def _quote(word):
    if re.fullmatch(r"[A-Za-z0-9_./=:,+-]+", word):
        return word
    return "'" + word.replace("'", "'\\''") + "'"
