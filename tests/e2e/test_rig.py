#!/usr/bin/python3
"""Checks of the image code that the end-to-end tests rely on: if the
comparison could miss a wrong pixel, every pattern test would pass."""

import os
import socket
import struct
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import procs  # noqa: E402
import xservers  # noqa: E402
import xwindows  # noqa: E402

from images import (  # noqa: E402
    APPROXIMATE_NAME,
    DIFF_NOT_COMPARED,
    Exclusion,
    Image,
    approximate_fraction,
    assert_same_image,
    compare_images,
    read_ppm,
    write_png,
    write_ppm,
)
from winerig import is_process_of  # noqa: E402

BLACK, WHITE, RED = (0, 0, 0), (255, 255, 255), (255, 0, 0)
MAROON, SILVER = (128, 0, 0), (192, 192, 192)
ODD_GREY = (100, 100, 100)  # not one of the 16 static colours


def image(width, height, colour=BLACK, spots=()):
    """A plain image with some pixels, given as ((x, y), colour), set."""
    pixels = bytearray(bytes(colour) * (width * height))
    for (x, y), c in spots:
        i = 3 * (y * width + x)
        pixels[i : i + 3] = bytes(c)
    return Image(width, height, pixels)


class CompareTest(unittest.TestCase):
    # name, expected, actual, only_static, exclusions,
    # (compared, differing, skipped, excluded by name), first differences
    CASES = [
        ("identical", image(7, 5), image(7, 5), False, (), (35, 0, 0, {}), []),
        (
            "one pixel off",
            image(7, 5),
            image(7, 5, spots=[((6, 4), WHITE)]),
            False,
            (),
            (35, 1, 0, {}),
            [(6, 4, BLACK, WHITE)],
        ),
        (
            "differences listed in reading order",
            image(7, 5, WHITE),
            image(7, 5, WHITE, spots=[((3, 2), RED), ((1, 0), BLACK), ((0, 2), MAROON)]),
            False,
            (),
            (35, 3, 0, {}),
            [(1, 0, WHITE, BLACK), (0, 2, WHITE, MAROON), (3, 2, WHITE, RED)],
        ),
        (
            "static colours only: other expected colours skipped",
            image(4, 4, spots=[((0, 0), ODD_GREY), ((1, 0), ODD_GREY)]),
            image(4, 4, spots=[((0, 0), SILVER), ((2, 0), SILVER)]),
            True,
            (),
            (14, 1, 2, {}),
            [(2, 0, BLACK, SILVER)],
        ),
        (
            "exclusion hides a difference inside it only",
            image(6, 6),
            image(6, 6, spots=[((2, 2), WHITE), ((4, 4), WHITE)]),
            False,
            (Exclusion("band", 1, 1, 2, 3),),
            (30, 1, 0, {"band": 6}),
            [(4, 4, BLACK, WHITE)],
        ),
        (
            "exclusion reaching past the edge is clipped",
            image(4, 3),
            image(4, 3, spots=[((3, 2), WHITE)]),
            False,
            (Exclusion("corner", 2, 1, 10, 10),),
            (8, 0, 0, {"corner": 4}),
            [],
        ),
        (
            "two exclusions counted apart",
            image(5, 1),
            image(5, 1, WHITE),
            False,
            (Exclusion("left", 0, 0, 1, 1), Exclusion("right", 4, 0, 1, 1)),
            (3, 3, 0, {"left": 1, "right": 1}),
            [(1, 0, BLACK, WHITE), (2, 0, BLACK, WHITE), (3, 0, BLACK, WHITE)],
        ),
    ]

    def test_cases(self):
        for name, expected, actual, only_static, exclusions, counts, first in self.CASES:
            with self.subTest(name):
                result, diff = compare_images(expected, actual, only_static, exclusions)
                self.assertEqual((result.compared, result.differing, result.skipped, result.excluded), counts)
                self.assertEqual(result.first_differences, first)
                for x, y, _, _ in first:
                    self.assertEqual(diff.pixel(x, y), RED)

    def test_approximate_pixels_are_left_out_not_compared(self):
        # Equal rows and unequal ones alike: an approximate pixel is never
        # counted as compared, and a difference there is not seen.
        approximate = image(6, 3, spots=[((1, 0), WHITE), ((4, 0), WHITE), ((2, 1), WHITE), ((5, 2), SILVER)])
        left_out = {APPROXIMATE_NAME: 4}
        cases = [
            ("equal images", image(6, 3), (14, 0, left_out), []),
            ("difference at an approximate pixel only", image(6, 3, spots=[((2, 1), WHITE)]), (14, 0, left_out), []),
            ("difference beside one", image(6, 3, spots=[((3, 1), WHITE)]), (14, 1, left_out),
             [(3, 1, BLACK, WHITE)]),
        ]
        for name, actual, counts, first in cases:
            with self.subTest(name):
                result, diff = compare_images(image(6, 3), actual, approximate=approximate)
                self.assertEqual((result.compared, result.differing, result.excluded), counts)
                self.assertEqual(result.first_differences, first)
                self.assertEqual(diff.pixel(1, 0), DIFF_NOT_COMPARED)
                self.assertEqual(diff.pixel(5, 2), DIFF_NOT_COMPARED)

    def test_approximate_fraction(self):
        self.assertEqual(approximate_fraction(image(4, 5)), 0.0)
        self.assertEqual(approximate_fraction(image(4, 5, spots=[((0, 0), WHITE), ((3, 4), RED)])), 0.1)

    def test_first_differences_are_capped(self):
        result, _ = compare_images(image(20, 2), image(20, 2, WHITE), keep=5)
        self.assertEqual(result.differing, 40)
        self.assertEqual([(x, y) for x, y, _, _ in result.first_differences], [(x, 0) for x in range(5)])

    def test_size_mismatch_fails(self):
        with self.assertRaisesRegex(AssertionError, "expected 4x3, got 3x4"):
            compare_images(image(4, 3), image(3, 4))


class AssertSameImageTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def saved(self):
        return sorted(os.listdir(self.dir.name))

    def test_equal_images_pass_and_save_nothing(self):
        result = assert_same_image(image(3, 3), image(3, 3), self.dir.name, "m")
        self.assertEqual(result.compared, 9)
        self.assertEqual(self.saved(), [])

    def test_failure_reports_and_saves_three_images(self):
        actual = image(3, 3, spots=[((1, 2), WHITE)])
        with self.assertRaises(AssertionError) as caught:
            assert_same_image(image(3, 3), actual, self.dir.name, "m", exclusions=(Exclusion("ring", 0, 0, 1, 1),))
        message = str(caught.exception)
        self.assertIn("1 of 8 compared pixels differ", message)
        self.assertIn("at (1, 2): expected #000000, got #ffffff", message)
        self.assertIn("1 pixels excluded by ring", message)
        self.assertEqual(self.saved(), ["m-actual.png", "m-diff.png", "m-expected.png"])

    def test_nothing_compared_is_a_failure(self):
        odd = image(2, 2, ODD_GREY)
        with self.assertRaisesRegex(AssertionError, "no pixel was compared"):
            assert_same_image(odd, odd, self.dir.name, "m", only_static=True)


class ImageFilesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_ppm_round_trip(self):
        original = image(5, 3, spots=[((4, 2), RED), ((0, 1), SILVER)])
        write_ppm(original, self.path("a.ppm"))
        self.assertEqual(read_ppm(self.path("a.ppm")), original)

    def test_ppm_with_comment_and_16_bit_samples(self):
        samples = [0x12FF, 0x3400, 0xFFFF, 0x0001, 0x8080, 0x7F00]
        data = b"P6\n# made by hand\n2 1\n65535\n" + struct.pack(">6H", *samples)
        self.assertEqual(read_ppm(self.write("b.ppm", data)).pixels, bytes([0x12, 0x34, 0xFF, 0x00, 0x80, 0x7F]))

    def test_short_or_foreign_files_are_refused(self):
        for name, data in (("short.ppm", b"P6\n2 2\n255\n" + bytes(5)), ("ascii.ppm", b"P3\n1 1\n255\n0 0 0\n")):
            with self.subTest(name), self.assertRaises(ValueError):
                read_ppm(self.write(name, data))

    def test_crop(self):
        source = image(4, 4, spots=[((2, 1), RED), ((3, 3), WHITE)])
        cropped = source.crop((2, 1, 2, 3))
        self.assertEqual((cropped.width, cropped.height), (2, 3))
        self.assertEqual(cropped.pixel(0, 0), RED)
        self.assertEqual(cropped.pixel(1, 2), WHITE)
        self.assertEqual(cropped.pixel(1, 0), BLACK)
        with self.assertRaises(ValueError):
            source.crop((3, 0, 2, 1))

    def test_png_holds_the_pixels(self):
        original = image(3, 2, spots=[((2, 1), RED), ((0, 0), SILVER)])
        write_png(original, self.path("c.png"))
        with open(self.path("c.png"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        chunks, at = {}, 8
        while at < len(data):
            length, kind = struct.unpack(">I4s", data[at : at + 8])
            body = data[at + 8 : at + 8 + length]
            (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
            self.assertEqual(crc, zlib.crc32(kind + body))
            chunks[kind] = body
            at += 12 + length
        self.assertEqual(struct.unpack(">II", chunks[b"IHDR"][:8]), (3, 2))
        raw = zlib.decompress(chunks[b"IDAT"])
        rows = [raw[r * 10 + 1 : r * 10 + 10] for r in range(2)]  # each row: filter byte + 9
        self.assertEqual(b"".join(rows), original.pixels)


class ProcessOfPrefixTest(unittest.TestCase):
    """The search for left-over processes: if it missed the program, every
    check that nothing is left would pass."""

    PREFIX = "/build/e2e/prefix"

    @staticmethod
    def proc(argv, env):
        return b"\0".join(a.encode() for a in argv) + b"\0", b"\0".join(e.encode() for e in env) + b"\0"

    # name, argv, environment, whether it is pelcor.exe of PREFIX
    CASES = [
        ("Unix path", ["/work/build/win64/pelcor.exe"], ["WINEPREFIX=/build/e2e/prefix"], True),
        ("Windows path, other case", ["Z:\\work\\my dir\\PELCOR.EXE"], ["A=1", "WINEPREFIX=/build/e2e/prefix"], True),
        ("bare name, with arguments", ["pelcor.exe", "/x"], ["WINEPREFIX=/build/e2e/prefix", "B=2"], True),
        ("exe only named as an argument", ["/usr/bin/python3", "e2e.py", "--exe", "/w/pelcor.exe"],
         ["WINEPREFIX=/build/e2e/prefix"], False),
        ("another Wine program", ["C:\\windows\\system32\\services.exe"], ["WINEPREFIX=/build/e2e/prefix"], False),
        ("name only ends the same", ["/w/notpelcor.exe"], ["WINEPREFIX=/build/e2e/prefix"], False),
        ("another prefix", ["/w/pelcor.exe"], ["WINEPREFIX=/build/e2e/prefix2"], False),
        ("prefix inside another variable", ["/w/pelcor.exe"], ["OLD_WINEPREFIX=/build/e2e/prefix"], False),
        ("no prefix", ["/w/pelcor.exe"], ["HOME=/root"], False),
        ("emulated 32-bit", ["/usr/bin/qemu-i386-static", "/usr/lib/wine/wine", "/w/win32/pelcor.exe"],
         ["WINEPREFIX=/build/e2e/prefix"], True),
        ("emulated loader alone", ["/usr/bin/qemu-i386-static", "/usr/lib/wine/wine"],
         ["WINEPREFIX=/build/e2e/prefix"], False),
        ("emulated other program", ["/usr/bin/qemu-i386-static", "/usr/lib/wine/wine", "C:\\x\\services.exe"],
         ["WINEPREFIX=/build/e2e/prefix"], False),
    ]

    def test_cases(self):
        for name, argv, env, expected in self.CASES:
            with self.subTest(name):
                cmdline, environ = self.proc(argv, env)
                self.assertEqual(is_process_of(cmdline, environ, "pelcor.exe", self.PREFIX), expected)


class DisplayNumbersTest(unittest.TestCase):
    """The harness tells a live server from the socket file a killed one
    leaves, and leaves no such file behind itself."""

    NUMBERS = range(500, 540)  # apart from the scenarios' ranges

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.servers = []

    def tearDown(self):
        xservers.stop_servers(self.servers)
        self.work.cleanup()

    def start(self):
        server = xservers.start_x_server(lambda d: ["Xvfb", d, "-screen", "0", "64x64x24", "-nolisten", "tcp"],
                                         os.path.join(self.work.name, "xvfb.log"), numbers=self.NUMBERS)
        self.servers.append(server)
        return server

    def test_a_connection_in_set_up_outlives_the_last_client(self):
        """A server resets when its last client leaves, unless told not to,
        and the reset drops every connection still in its set-up: a program
        starting just then cannot open the display. The servers started
        here must keep such a connection."""
        server = self.start()
        lib = xwindows._open_xlib()
        last = lib.x.XOpenDisplay(server.display.encode())
        self.assertTrue(last)
        starting = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            starting.connect("\0/tmp/.X11-unix/X%d" % server.number)
            time.sleep(0.3)  # the server accepts it, and waits for its set-up
            lib.x.XCloseDisplay(last)
            time.sleep(0.5)  # time enough for a reset
            # The set-up request: little-endian, protocol 11.0, no
            # authorisation. The first byte of the answer is 1 for success.
            try:
                starting.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
                starting.settimeout(10)
                answer = starting.recv(8)
            except (BrokenPipeError, ConnectionResetError):
                answer = b""
        finally:
            starting.close()
        self.assertTrue(answer, "the server dropped the connection in its set-up")
        self.assertEqual(answer[0], 1, "the server refused the connection: %r" % answer)

    def test_a_killed_server_leaves_a_free_number_and_no_file(self):
        server = self.start()
        socket_file = "/tmp/.X11-unix/X%d" % server.number
        self.assertTrue(xservers.display_in_use(server.number))
        server.proc.kill()
        server.proc.wait()
        self.assertTrue(os.path.exists(socket_file), "a killed server was expected to leave its socket file")
        self.assertFalse(xservers.display_in_use(server.number))
        server.stop()
        self.assertFalse(os.path.exists(socket_file))

    def test_a_server_that_ends_normally_leaves_nothing(self):
        server = self.start()
        server.stop()
        self.assertFalse(os.path.exists("/tmp/.X11-unix/X%d" % server.number))
        self.assertFalse(xservers.display_in_use(server.number))

    def test_a_listening_socket_is_in_use_without_a_server(self):
        number = next(n for n in self.NUMBERS if not xservers.display_in_use(n))
        path = "/tmp/.X11-unix/X%d" % number
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind(path)
            listener.listen(1)
            self.assertTrue(xservers.display_in_use(number))
        finally:
            listener.close()
            os.unlink(path)

    def test_a_new_server_on_a_stale_number_is_not_removed_by_the_old_ones_stop(self):
        old = self.start()
        old.proc.kill()
        old.proc.wait()
        new = xservers.start_x_server(lambda d: ["Xvfb", d, "-screen", "0", "64x64x24", "-nolisten", "tcp"],
                                      os.path.join(self.work.name, "xvfb-new.log"), numbers=[old.number])
        self.servers.append(new)
        old.stop()
        self.assertTrue(os.path.exists("/tmp/.X11-unix/X%d" % new.number))
        self.assertEqual(xwindows.list_windows(new.display), [])


class WindowListTest(unittest.TestCase):
    """The window lists answer for a display that is there, and fail, rather
    than answer "no windows", for one that is not."""

    def test_a_missing_display_is_an_error(self):
        free = next(n for n in range(540, 560) if not xservers.display_in_use(n))
        with self.assertRaises(procs.HarnessError):
            xwindows.pelcor_windows(":%d" % free)

    def test_windows_are_found_by_exact_title(self):
        with tempfile.TemporaryDirectory() as work:
            server = xservers.start_x_server(lambda d: ["Xvfb", d, "-screen", "0", "320x240x24", "-nolisten", "tcp"],
                                             os.path.join(work, "xvfb.log"), numbers=range(540, 560))
            client = None
            try:
                self.assertEqual(xwindows.pelcor_windows(server.display), [])
                client = procs.spawn(["xmessage", "-name", "Pelcor", "-title", "Pelcor", "x"],
                                     env=dict(os.environ, DISPLAY=server.display))
                windows = xwindows.wait_for_windows(server.display, 1, client)
                self.assertEqual(len(windows), 1)
                self.assertEqual(xwindows.visible_windows(server.display), windows)
                self.assertEqual(xwindows.pelcor_windows(server.display, "Pelco"), [])
            finally:
                procs.stop_process(client)
                server.stop()


if __name__ == "__main__":
    unittest.main()
