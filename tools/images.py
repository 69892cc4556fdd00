"""Images for the end-to-end tests and benchmarks: 8-bit RGB pixels read
from and written to PPM and PNG files, and compared pixel for pixel with a
report of where they differ.
"""

import os
import struct
import zlib
from collections import namedtuple


def _rect_str(rect):
    return "%d,%d %dx%d" % rect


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
