#!/usr/bin/python3
"""The screen comparison sees the centre circle: leaving out the approximate
pixels pelcor-render names, a screen whose circle is missing, drawn with
another pen, shifted or of another radius fails the comparison the
end-to-end tests make.

usage: test_circle_comparison.py PELCOR_RENDER
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from images import Image, compare_images, read_ppm  # noqa: E402

RENDER = None
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
PEN_REACH = 2.7  # half the 5-pixel pen, and the weight wide pens are drawn with
# How far from the ideal curve the approximate pixels may lie, in and out:
# they are only the band's edges, measured at 2.2-3.45 px.
APPROXIMATE_NEAREST, APPROXIMATE_FARTHEST = 2.2, 3.45
# The fewest compared pixels a wrong circle changes here (a 2-px shift along
# the field's short way shows least: 47 at 1920x1080, 56 at 1080x1920).
MIN_CAUGHT = 40


class Screen:
    """A rendered monitor, its approximate pixels and its grid, and the centre circle's
    geometry: the box of Ellipse runs through the centres of its first and
    last pixels."""

    def __init__(self, width, height, work):
        base = os.path.join(work, "%dx%d" % (width, height))
        layout = subprocess.run([RENDER, "--size", "%dx%d" % (width, height), "--out", base + ".ppm",
                                 "--approximate", base + "-approximate.ppm", "--layout"],
                                check=True, capture_output=True, text=True).stdout
        self.grid = json.loads(layout)
        self.image = read_ppm(base + ".ppm")
        self.approximate = read_ppm(base + "-approximate.ppm")
        cells = self.grid["rows"] if self.grid["landscape"] else self.grid["columns"]
        self.radius_x = self.grid["cellWidth"] * cells // 2 - 0.5
        self.radius_y = self.grid["cellHeight"] * cells // 2 - 0.5
        self.centre = (width // 2 - 0.5, height // 2 - 0.5)

    def distance(self, x, y, centre=None, grow=0.0):
        """How far the pixel lies outside the circle (negative: inside)."""
        cx, cy = centre or self.centre
        ax, ay = self.radius_x + grow, self.radius_y + grow
        dx, dy = (x - cx) / ax, (y - cy) / ay
        reach = math.hypot(dx, dy)
        slope = math.hypot(dx / ax, dy / ay) / reach
        return (reach - 1) / slope

    def near_circle(self, margin):
        """The pixels within `margin` of the circle's curve."""
        cx, cy = self.centre
        for y in range(max(0, int(cy - self.radius_y - margin)), min(self.image.height, int(cy + self.radius_y + margin) + 2)):
            for x in range(max(0, int(cx - self.radius_x - margin)), min(self.image.width, int(cx + self.radius_x + margin) + 2)):
                if abs(self.distance(x, y)) <= margin:
                    yield x, y

    def in_open_field(self, x, y):
        """Whether the pixel lies where, on the circle's way, nothing but the
        frame and the grid is drawn: between the ramps and the step wedges
        (landscape: rows; portrait: columns, turned)."""
        g = self.grid
        cells = g["rows"] if g["landscape"] else g["columns"]
        line_field = (6 * cells + 5) // 10
        first_ramp = 3 if cells >= 14 else 2
        if g["landscape"]:
            top = g["marginTop"] + (first_ramp + 2) * g["cellHeight"]
            bottom = g["marginTop"] + (line_field - 1) * g["cellHeight"]
            return top < y < bottom
        left = g["marginLeft"] + (g["columns"] - line_field + 1) * g["cellWidth"]
        right = self.image.width - g["marginRight"] - (first_ramp + 2) * g["cellWidth"]
        return left < x < right

    def background(self, x, y):
        """What the canvas shows where no circle is: black, or a grid line."""
        g = self.grid
        on_column = x >= g["marginLeft"] and (x - g["marginLeft"]) % g["cellWidth"] == 0
        on_row = y >= g["marginTop"] and (y - g["marginTop"]) % g["cellHeight"] == 0
        return WHITE if on_column or on_row else BLACK


def approximate_pixels(screen):
    """The (x, y) of every approximate pixel, which the comparison leaves out."""
    approximate, width = screen.approximate.pixels, screen.approximate.width
    return [(i // 3 % width, i // 3 // width) for i in range(0, len(approximate), 3)
            if approximate[i : i + 3] != b"\0\0\0"]


def changed_where_compared(screen, wrong):
    """How many pixels that are not approximate differ between the screen
    and `wrong`."""
    approximate, right, other = screen.approximate.pixels, screen.image.pixels, wrong.pixels
    return sum(1 for i in range(0, len(approximate), 3)
               if other[i : i + 3] != right[i : i + 3] and approximate[i : i + 3] == b"\0\0\0")


def visible_band(screen):
    """The circle's pixels in the open field, where nothing covers it."""
    return {(x, y) for x, y in screen.near_circle(PEN_REACH)
            if screen.in_open_field(x, y) and screen.image.pixel(x, y) == WHITE}


def with_circle(screen, keep_within=None, centre=None, grow=0.0, reach=PEN_REACH):
    """The screen with its circle taken off where it shows, and, unless
    keep_within is given, a circle of `reach` about `centre` and radius
    +`grow` drawn where the old one showed or the canvas around it is
    black. keep_within keeps the old circle's pixels that close to its curve."""
    pixels = bytearray(screen.image.pixels)
    width = screen.image.width

    def put(x, y, colour):
        i = 3 * (y * width + x)
        pixels[i : i + 3] = bytes(colour)

    shown = visible_band(screen)
    for x, y in shown:
        if keep_within is None or abs(screen.distance(x, y)) > keep_within:
            put(x, y, screen.background(x, y))
    if keep_within is None and reach > 0:
        for x, y in screen.near_circle(PEN_REACH + abs(grow) + 3):
            if abs(screen.distance(x, y, centre, grow)) <= reach and screen.in_open_field(x, y) and (
                (x, y) in shown or screen.image.pixel(x, y) == BLACK
            ):
                put(x, y, WHITE)
    return Image(width, screen.image.height, bytes(pixels))


class CircleComparisonTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.screens = [Screen(1920, 1080, cls.work.name), Screen(1080, 1920, cls.work.name)]

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_the_true_circle_passes(self):
        for screen in self.screens:
            result, _ = compare_images(screen.image, screen.image, approximate=screen.approximate)
            self.assertEqual(result.differing, 0)
            self.assertEqual(result.compared + len(approximate_pixels(screen)),
                             screen.image.width * screen.image.height)

    def test_only_the_edges_of_the_band_are_approximate(self):
        """The approximate pixels lie 2.2-3.45 px from the curve (the band
        reaches 2.7 px; Wine and the host part ways only from 2.5 px out):
        the band's core is always compared, and nothing off the circle is
        left out. That is 6,026 pixels, 0.29 %, at these sizes."""
        for screen in self.screens:
            approximate = approximate_pixels(screen)
            with self.subTest("%dx%d" % (screen.image.width, screen.image.height)):
                self.assertGreater(len(approximate), 0)
                reach = [abs(screen.distance(x, y)) for x, y in approximate]
                self.assertGreaterEqual(min(reach), APPROXIMATE_NEAREST)
                self.assertLessEqual(max(reach), APPROXIMATE_FARTHEST)
                self.assertLess(len(approximate), 0.003 * screen.image.width * screen.image.height)

    def test_a_wrong_circle_fails(self):
        faults = [
            ("no circle", lambda s: with_circle(s, reach=0)),
            ("a 1-pixel pen", lambda s: with_circle(s, keep_within=0.5)),
            ("a 3-pixel pen", lambda s: with_circle(s, keep_within=1.7)),
            ("a 7-pixel pen", lambda s: with_circle(s, reach=3.7)),
            ("shifted 2 px right", lambda s: with_circle(s, centre=(s.centre[0] + 2, s.centre[1]))),
            ("shifted 2 px down", lambda s: with_circle(s, centre=(s.centre[0], s.centre[1] + 2))),
            ("radius 2 px larger", lambda s: with_circle(s, grow=2)),
            ("radius 2 px smaller", lambda s: with_circle(s, grow=-2)),
        ]
        for screen in self.screens:
            for name, fault in faults:
                with self.subTest("%dx%d: %s" % (screen.image.width, screen.image.height, name)):
                    wrong = fault(screen)
                    # Every pixel the fault changed that is not approximate
                    # is counted, and there are enough of them that the
                    # fault is not caught by a pixel that happened to slip
                    # past.
                    changed = changed_where_compared(screen, wrong)
                    self.assertGreaterEqual(changed, MIN_CAUGHT)
                    result, _ = compare_images(screen.image, wrong, approximate=screen.approximate)
                    self.assertEqual(result.differing, changed)


if __name__ == "__main__":
    RENDER = sys.argv.pop(1)
    unittest.main()
