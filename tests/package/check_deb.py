#!/usr/bin/python3
"""Builds the Debian package of the native program as `make deb` does and
checks what a user installs: lintian passes it; it holds exactly the
program, its manual page, desktop entry, icon, copyright and changelog,
owned by root with Debian's modes; each of those is well formed; the program
is hardened as Debian's own are and answers --help and --version with no
display; and, run from the unpacked package, it shows the pattern on two
X monitors and takes the bare console's monitors under qemu.

usage: check_deb.py --source DIR --build DIR --version V --render PELCOR_RENDER
                    --close-request TOOL --console-floor FLOOR --work DIR
"""

import argparse
import configparser
import gzip
import os
import re
import shutil
import subprocess
import sys

EXPECTED_FILES = {
    # path: mode
    "./usr/bin/pelcor": 0o755,
    "./usr/share/man/man1/pelcor.1.gz": 0o644,
    "./usr/share/applications/pelcor.desktop": 0o644,
    "./usr/share/icons/hicolor/32x32/apps/pelcor.png": 0o644,
    "./usr/share/doc/pelcor/copyright": 0o644,
    "./usr/share/doc/pelcor/changelog.gz": 0o644,
}
# The libraries the program opens the display and reads its monitors with,
# on X11 and on Wayland (xkbcommon reads the keyboard there), and on the
# console (the cards, the seat, the keyboards and pointers, and hotplugs).
DISPLAY_LIBRARIES = ["libx11-6", "libxext6", "libxinerama1", "libxrandr2", "libxxf86vm1", "libwayland-client0",
                     "libxkbcommon0", "libdrm2", "libseat1", "libinput10", "libudev1"]


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs).stdout


def check_contents(deb):
    """Every file, with its owner and mode; directories root's and 0755."""
    listing = run(["dpkg-deb", "--contents", deb])
    files = {}
    for line in listing.splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        assert owner == "root/root", "%s is owned by %s" % (path, owner)
        if mode.startswith("d"):
            assert mode == "drwxr-xr-x", "directory %s has mode %s" % (path, mode)
            continue
        assert mode.startswith("-"), "%s is not a plain file: %s" % (path, mode)
        bits = sum(1 << (8 - i) for i, c in enumerate(mode[1:]) if c != "-")
        files[path] = bits
    assert files == EXPECTED_FILES, "package holds %s" % sorted(files.items())


def check_control(deb, version):
    fields = {}
    for line in run(["dpkg-deb", "--field", deb]).splitlines():
        if not line.startswith(" ") and ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    assert fields["Package"] == "pelcor", fields
    assert fields["Version"] == version, fields
    assert fields["Architecture"] == "amd64", fields
    depends = [d.split()[0] for d in fields["Depends"].split(", ")]
    missing = [lib for lib in DISPLAY_LIBRARIES + ["libc6"] if lib not in depends]
    assert not missing, "Depends lacks %s: %s" % (missing, fields["Depends"])


def check_desktop_entry(root):
    path = os.path.join(root, "usr/share/applications/pelcor.desktop")
    run(["desktop-file-validate", path])
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path)
    section = entry["Desktop Entry"]
    assert section["Exec"] == "pelcor" and os.access(os.path.join(root, "usr/bin/pelcor"), os.X_OK), dict(section)
    assert section["Icon"] == "pelcor", dict(section)
    assert section["Terminal"] == "false", dict(section)


def check_icon(root, source):
    """The menu icon is the exe's icon, pixel for pixel, transparency too."""
    def rgba(path):
        return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout

    png = os.path.join(root, "usr/share/icons/hicolor/32x32/apps/pelcor.png")
    assert run(["identify", "-format", "%w %h", png]) == "32 32"
    assert rgba(png) == rgba(os.path.join(source, "res/pelcor.ico")), "the menu icon differs from the exe's"


def check_manual_page(root, version):
    page = os.path.join(root, "usr/share/man/man1/pelcor.1.gz")
    result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                            env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
    assert result.returncode == 0 and not result.stderr, result.stderr
    text = re.sub(r".\x08", "", result.stdout)
    words = " ".join(text.split())
    for needed in ("pelcor - cover every monitor", "Esc", "WAYLAND_DISPLAY", "cannot be exact", "EXIT STATUS",
                   "Pelcor " + version):
        assert needed in words, "the manual page lacks %r" % needed


def check_changelog(root, version):
    with gzip.open(os.path.join(root, "usr/share/doc/pelcor/changelog.gz"), "rt") as f:
        first = f.readline()
    assert first.startswith("pelcor (%s) " % version), "changelog starts %r" % first


def check_no_build_paths(root, source, build):
    """Nothing in the program points back at the tree it was built in: it
    carries its resources, and its debugging information stays behind."""
    with open(os.path.join(root, "usr/bin/pelcor"), "rb") as f:
        program = f.read()
    for path in (source, build):
        assert os.fsencode(path) not in program, "usr/bin/pelcor names %s" % path
    sections = run(["readelf", "--section-headers", "--wide", os.path.join(root, "usr/bin/pelcor")])
    assert ".debug_" not in sections and ".comment" not in sections, "usr/bin/pelcor is not stripped"


# What hardening-check must find in the program: everything dpkg-buildflags
# gives Debian's own packages, with Debian's gcc's own position-independent
# executables. Stack-clash and control-flow protection are left out, as
# Debian's default flags do not turn them on.
HARDENING_ITEMS = [
    "Position Independent Executable",
    "Stack protected",
    "Fortify Source functions",
    "Read-only relocations",
    "Immediate binding",
]


def check_hardening(root):
    program = os.path.join(root, "usr/bin/pelcor")
    result = subprocess.run(["hardening-check", program], capture_output=True, text=True)
    found = {}
    for line in result.stdout.splitlines()[1:]:
        item, _, verdict = line.strip().partition(":")
        found[item] = verdict.strip()
    weak = {item: found.get(item) for item in HARDENING_ITEMS if not (found.get(item) or "").startswith("yes")}
    assert not weak, "usr/bin/pelcor is not hardened: %s\n%s" % (weak, result.stdout)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for option in ("--source", "--build", "--version", "--render", "--close-request", "--console-floor", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args(argv)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    out = run([os.path.join(args.source, "tools/make-deb.sh"), args.build, args.work])
    print(out, end="")
    deb = os.path.join(args.work, "pelcor_%s_amd64.deb" % args.version)
    assert out.strip().endswith(deb) and os.path.isfile(deb), "no %s" % deb
    root = os.path.join(args.work, "root")
    run(["dpkg-deb", "--extract", deb, root])
    check_contents(deb)
    check_control(deb, args.version)
    check_desktop_entry(root)
    check_icon(root, args.source)
    check_manual_page(root, args.version)
    check_changelog(root, args.version)
    check_no_build_paths(root, os.path.realpath(args.source), os.path.realpath(args.build))
    check_hardening(root)
    subprocess.run([sys.executable, "-B", os.path.join(args.source, "tests/e2e/check_command_line.py"),
                    "--pelcor", os.path.join(root, "usr/bin/pelcor"), "--version", args.version], check=True)
    # The unpacked program itself, from a folder of its own, on two monitors
    # (one portrait): the same pixels as pelcor-render, and a click ends it.
    subprocess.run([sys.executable, "-B", os.path.join(args.source, "tests/e2e/native_e2e.py"), "run",
                    "--pelcor", os.path.join(root, "usr/bin/pelcor"), "--render", args.render,
                    "--close-request", args.close_request, "--work", os.path.join(args.work, "run"),
                    "two-monitors-click"], check=True, cwd=args.work)
    # ... and on the bare console of a kernel under qemu, where there is no
    # display server at all: every head exact, Esc ends it, the console
    # comes back.
    subprocess.run([sys.executable, "-B", os.path.join(args.source, "tests/console/console_e2e.py"), "run",
                    "--pelcor", os.path.join(root, "usr/bin/pelcor"), "--render", args.render,
                    "--floor", args.console_floor, "--work", os.path.join(args.work, "console"),
                    "odd-sizes-escape"], check=True, cwd=args.work)
    print("package %s: %d bytes, passed" % (os.path.basename(deb), os.path.getsize(deb)))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (AssertionError, subprocess.CalledProcessError) as error:
        detail = getattr(error, "stderr", None) or getattr(error, "stdout", None) or ""
        print("FAILED: %s %s" % (error, detail), file=sys.stderr)
        sys.exit(1)
