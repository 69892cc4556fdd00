#!/usr/bin/python3
"""Builds the Debian package of the native program as `make deb` does and
checks what a user installs: lintian passes it; it holds exactly the
program, its three front ends' modules, its manual page, desktop entry, icons, AppStream metainfo,
copyright and changelog,
owned by root with Debian's modes; each of those is well formed; the program
and its modules are hardened as Debian's own are, the program answers --help and --version with no
display; the software centres' generator finds it, with its icon; and, run from the unpacked package, it shows the pattern on two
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
import xml.etree.ElementTree as ElementTree

EXPECTED_FILES = {
    # path: mode
    "./usr/bin/pelcor": 0o755,
    "./usr/lib/x86_64-linux-gnu/pelcor/pelcor-wayland.so": 0o644,
    "./usr/lib/x86_64-linux-gnu/pelcor/pelcor-x11.so": 0o644,
    "./usr/lib/x86_64-linux-gnu/pelcor/pelcor-console.so": 0o644,
    "./usr/share/man/man1/pelcor.1.gz": 0o644,
    "./usr/share/applications/io.github.pelcor.Pelcor.desktop": 0o644,
    "./usr/share/metainfo/io.github.pelcor.Pelcor.metainfo.xml": 0o644,
    "./usr/share/icons/hicolor/scalable/apps/io.github.pelcor.Pelcor.svg": 0o644,
    "./usr/share/doc/pelcor/copyright": 0o644,
    "./usr/share/doc/pelcor/changelog.gz": 0o644,
}
APP_ID = "io.github.pelcor.Pelcor"
ICON_SIZES = (32, 48, 64, 128, 256)
for _size in ICON_SIZES:
    EXPECTED_FILES["./usr/share/icons/hicolor/%dx%d/apps/%s.png" % (_size, _size, APP_ID)] = 0o644
# The program and the modules it loads, each stripped and hardened.
BINARIES = sorted(path[2:] for path in EXPECTED_FILES if path.startswith(("./usr/bin/", "./usr/lib/")))
# The libraries the modules open the display and read its monitors with,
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
    path = os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)
    run(["desktop-file-validate", path])
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path)
    section = entry["Desktop Entry"]
    assert section["Exec"] == "pelcor" and os.access(os.path.join(root, "usr/bin/pelcor"), os.X_OK), dict(section)
    assert section["Icon"] == APP_ID, dict(section)
    # The window class and app id the program gives its windows.
    assert section["StartupWMClass"] == APP_ID, dict(section)
    assert section["Terminal"] == "false", dict(section)


def check_icon(root, source):
    """The icons are the exe's icon, pixel for pixel at 32 (transparency
    too), each of its size, and a drawing that scales."""
    def rgba(path):
        return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout

    for size in ICON_SIZES:
        png = os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
        assert run(["identify", "-format", "%w %h", png]) == "%d %d" % (size, size), png
    png = os.path.join(root, "usr/share/icons/hicolor/32x32/apps/%s.png" % APP_ID)
    assert rgba(png) == rgba(os.path.join(source, "res/pelcor.ico")), "the menu icon differs from the exe's"
    svg = os.path.join(root, "usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID)
    assert svg_pixels(svg) == rgba(png), "the scalable icon, on its 32 x 32 grid, is not the exe's icon"


def svg_pixels(path):
    """The scalable icon's RGBA bytes on its own 32 x 32 grid: it is drawn
    with opaque rectangles on whole units (ImageMagick here has no SVG
    reader, and the drawing needs none)."""
    drawing = ElementTree.parse(path).getroot()
    assert drawing.get("viewBox") == "0 0 32 32", drawing.attrib
    pixels = [[(0, 0, 0, 0)] * 32 for _ in range(32)]
    for rect in drawing.iter("{http://www.w3.org/2000/svg}rect"):
        x, y, width, height = (int(rect.get(name)) for name in ("x", "y", "width", "height"))
        colour = tuple(int(rect.get("fill")[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
        for row in range(y, y + height):
            for column in range(x, x + width):
                pixels[row][column] = colour
    return bytes(value for row in pixels for pixel in row for value in pixel)


def check_metainfo(root, version, work):
    """AppStream's own checks, offline: the metainfo validates with no
    error or warning, names the package's releases, and the generator that
    software centres' catalogues come from makes exactly one component of
    the unpacked package, with its icon."""
    path = os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)
    result = subprocess.run(["appstreamcli", "validate", "--no-net", "--explain", path], capture_output=True,
                            text=True)
    findings = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
    assert result.returncode == 0 and not findings, "appstreamcli validate: %s" % result.stdout
    with gzip.open(os.path.join(root, "usr/share/doc/pelcor/changelog.gz"), "rt") as f:
        released = re.findall(r"^pelcor \(([^)]+)\)", f.read(), re.MULTILINE)
    listed = re.findall(r'<release version="([^"]+)"', open(path).read())
    assert listed == released and version in listed, "metainfo releases %s, changelog %s" % (listed, released)
    out = os.path.join(work, "appstream")
    shutil.rmtree(out, ignore_errors=True)
    result = subprocess.run(["appstreamcli", "compose", "--no-net", "--result-root=" + out, "--origin=pelcor",
                             "--prefix=/usr", root], capture_output=True, text=True)
    assert result.returncode == 0, "appstreamcli compose: %s %s" % (result.stdout, result.stderr)
    with gzip.open(os.path.join(out, "usr/share/swcatalog/xml/pelcor.xml.gz"), "rt") as f:
        catalogue = f.read()
    components = re.findall(r"<component[ >]", catalogue)
    assert len(components) == 1 and "<id>%s</id>" % APP_ID in catalogue, catalogue
    assert re.search(r'<icon type="cached"[^>]*>%s\.png</icon>' % re.escape(APP_ID), catalogue), catalogue
    assert "<issues>" not in catalogue, catalogue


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
    """Nothing in the program or its modules points back at the tree they
    were built in: they carry their resources, their debugging information
    stays behind, and the program finds its modules from its own file,
    with no run path."""
    for binary in BINARIES:
        with open(os.path.join(root, binary), "rb") as f:
            contents = f.read()
        for path in (source, build):
            assert os.fsencode(path) not in contents, "%s names %s" % (binary, path)
        sections = run(["readelf", "--section-headers", "--wide", os.path.join(root, binary)])
        assert ".debug_" not in sections and ".comment" not in sections, "%s is not stripped" % binary
    dynamic = run(["readelf", "--dynamic", os.path.join(root, "usr/bin/pelcor")])
    assert "RUNPATH" not in dynamic and "RPATH" not in dynamic, "usr/bin/pelcor has a run path:\n%s" % dynamic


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
    for binary in BINARIES:
        result = subprocess.run(["hardening-check", os.path.join(root, binary)], capture_output=True, text=True)
        found = {}
        for line in result.stdout.splitlines()[1:]:
            item, _, verdict = line.strip().partition(":")
            found[item] = verdict.strip()
        # A shared object is position-independent by its nature; the tool
        # says so as "no, regular shared library (ignored)".
        items = HARDENING_ITEMS if binary.startswith("usr/bin/") else HARDENING_ITEMS[1:]
        weak = {item: found.get(item) for item in items if not (found.get(item) or "").startswith("yes")}
        assert not weak, "%s is not hardened: %s\n%s" % (binary, weak, result.stdout)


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
    check_metainfo(root, args.version, args.work)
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
