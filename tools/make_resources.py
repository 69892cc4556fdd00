#!/usr/bin/python3
"""Draws Pelcor's own pictures and writes them into res/:

  logo_small.bmp  66 x 36, 8 bits per pixel, five colours
  logo_large.bmp 134 x 67, the same logo drawn for the larger size
  pelcor.ico      one 32 x 32 image, 16 colours, with a transparency mask

The logos are run-length encoded (BI_RLE8), which keeps the exe small.

The logo is the word "LCD" in bold capitals, a thin rule across the whole
width, and the word "monitor" in bold lower case, red on silver. Each letter
is described below as a handful of rectangles and elliptical rings, measured
in pixels of the finished bitmap. The shapes are filled on a grid SUPERSAMPLE
times finer than the bitmap, and each bitmap pixel then takes the colour whose
share of red is nearest to the share of its fine cells that the shapes cover.

The icon is drawn pixel by pixel in draw_icon().

Only the standard library is used and nothing depends on the clock, on
chance or on the order of a dict, so every run writes the same bytes.

  make_resources.py            write the three files into res/
  make_resources.py --out DIR  write them into DIR instead
  make_resources.py --plain    write the bitmaps uncompressed (BI_RGB), for
                               comparing their pixels with other tools
  make_resources.py --check    draw into a temporary folder and compare with
                               the files in res/; exit status 1 on any change
"""
import argparse
import math
import os
import struct
import sys
import tempfile
import zlib

SUPERSAMPLE = 8

# ---------------------------------------------------------------------------
# Logo colours. The index of each colour in the table is its level of red:
# 0 is the silver background, 4 is full red, 1..3 are the edge shades.

SILVER = (192, 192, 192)
RED = (255, 0, 0)
LOGO_COLOURS = (
    SILVER,
    (212, 164, 164),
    (231, 99, 99),
    (239, 49, 49),
    RED,
)


def red_share(colour):
    """How far along the straight line from silver to red a colour lies
    (0.0 is silver, 1.0 is red): the nearest point on that line."""
    direction = [r - s for r, s in zip(RED, SILVER)]
    offset = [c - s for c, s in zip(colour, SILVER)]
    return sum(d * o for d, o in zip(direction, offset)) / sum(d * d for d in direction)


LEVELS = tuple(red_share(c) for c in LOGO_COLOURS)


def level_for_coverage(coverage):
    """The index of the colour whose share of red is nearest to coverage."""
    best = 0
    for index, level in enumerate(LEVELS):
        if abs(coverage - level) < abs(coverage - LEVELS[best]):
            best = index
    return best


# ---------------------------------------------------------------------------
# Shapes. Coordinates are in bitmap pixels, x to the right and y downwards;
# a rectangle covers left <= x < right, top <= y < bottom.

class Rect:
    def __init__(self, left, top, right, bottom):
        self.left, self.top, self.right, self.bottom = left, top, right, bottom

    def spans(self, y):
        if self.top <= y < self.bottom:
            return [(self.left, self.right)]
        return []


class Ring:
    """The band between two concentric ellipses: outer radii rx, ry and a
    band wx wide at the sides and wy thick at the top and bottom. A band at
    least as wide as the radius gives a solid ellipse. The ring can be cut
    down to a clip rectangle, and an opening can be cut into its right-hand
    side: the wedge of points right of the centre where the rise over run
    from the centre is less than open_slope."""

    def __init__(self, cx, cy, rx, ry, wx, wy, clip=None, open_slope=None):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.ix, self.iy = rx - wx, ry - wy
        self.clip = clip
        self.open_slope = open_slope

    @staticmethod
    def _half_width(rx, ry, dy):
        if rx <= 0 or ry <= 0 or abs(dy) >= ry:
            return None
        t = dy / ry
        return rx * math.sqrt(1.0 - t * t)

    def spans(self, y):
        if self.clip is not None and not (self.clip.top <= y < self.clip.bottom):
            return []
        dy = y - self.cy
        outer = self._half_width(self.rx, self.ry, dy)
        if outer is None:
            return []
        inner = self._half_width(self.ix, self.iy, dy)
        if inner is None:
            pieces = [(self.cx - outer, self.cx + outer)]
        else:
            pieces = [(self.cx - outer, self.cx - inner), (self.cx + inner, self.cx + outer)]
        if self.open_slope is not None:
            limit = self.cx + abs(dy) / self.open_slope
            pieces = [(a, min(b, limit)) for a, b in pieces]
        if self.clip is not None:
            pieces = [(max(a, self.clip.left), min(b, self.clip.right)) for a, b in pieces]
        return [(a, b) for a, b in pieces if a < b]


# ---------------------------------------------------------------------------
# Letters. Each takes the left edge x and returns (shapes, advance width).
# Capitals stand on `base` and reach up to `top`. Lower-case letters share
# the x-height band top..base; `t` reaches higher and the dot of `i` sits
# above the band.

class Caps:
    def __init__(self, top, height, stem, bar, gap):
        self.top, self.height = top, height
        self.base = top + height
        self.stem, self.bar, self.gap = stem, bar, gap


class Lower:
    def __init__(self, top, height, stem, bar, gap, ascender, dot):
        self.top, self.height = top, height
        self.base = top + height
        self.stem, self.bar, self.gap = stem, bar, gap
        self.ascender = ascender  # how far `t` rises above the x-height
        self.dot = dot  # size of the dot of `i`; it keeps one stem's gap clear


def letter_L(m, x):
    width = round(m.height * 0.62)
    return [Rect(x, m.top, x + m.stem, m.base),
            Rect(x, m.base - m.bar, x + width, m.base)], width


def letter_C(m, x):
    width = round(m.height * 0.92)
    rx, ry = width / 2, m.height / 2
    # Optical overshoot: the round letter reaches a little past the flat ones.
    over = m.height / 60
    return [Ring(x + rx, m.top + ry, rx, ry + over, m.stem, m.bar + over,
                 open_slope=0.75)], width


def letter_D(m, x):
    width = round(m.height * 0.86)
    ry = m.height / 2
    rx = width - m.stem - m.height * 0.06
    cx = x + width - rx
    cy = m.top + ry
    return [Rect(x, m.top, x + m.stem, m.base),
            Rect(x, m.top, cx, m.top + m.bar),
            Rect(x, m.base - m.bar, cx, m.base),
            Ring(cx, cy, rx, ry, m.stem, m.bar, clip=Rect(cx, m.top, x + width, m.base))], width


def arch(m, left, right):
    """The top of n and m: a half ring from left to right, then a stem down
    its right-hand side to the base line."""
    rx = (right - left) / 2
    ry = min(m.height * 0.55, rx * 1.1)
    cy = m.top + ry
    return [Ring(left + rx, cy, rx, ry, m.stem, m.bar, clip=Rect(left, m.top, right, cy)),
            Rect(right - m.stem, cy, right, m.base)]


def letter_n(m, x):
    width = 2 * m.stem + round(m.height * 0.42)
    return [Rect(x, m.top, x + m.stem, m.base)] + arch(m, x, x + width), width


def letter_m(m, x):
    counter = round(m.height * 0.3)
    half = 2 * m.stem + counter
    width = 2 * half - m.stem
    return ([Rect(x, m.top, x + m.stem, m.base)] + arch(m, x, x + half)
            + arch(m, x + half - m.stem, x + width)), width


def letter_o(m, x):
    width = 2 * m.stem + round(m.height * 0.5)
    over = m.height / 40
    rx, ry = width / 2, m.height / 2 + over
    return [Ring(x + rx, m.top + m.height / 2, rx, ry, m.stem, m.bar + over)], width


def letter_i(m, x):
    return [Rect(x, m.top, x + m.stem, m.base),
            Rect(x, m.top - m.stem - m.dot, x + m.stem, m.top - m.stem)], m.stem


def letter_t(m, x):
    left = round(m.stem * 0.45)  # the cross bar reaches this far left of the stem
    width = left + m.stem + round(m.stem * 0.9)
    sx = x + left
    # The foot: a quarter ring turning from the stem out to the right.
    r = m.stem * 1.3
    cx, cy = sx + r, m.base - r
    return [Rect(sx, m.top - m.ascender, sx + m.stem, cy),
            Rect(x, m.top, x + width, m.top + m.bar),
            Ring(cx, cy, r, r, m.stem, m.bar, clip=Rect(sx, cy, cx, m.base)),
            Rect(cx, m.base - m.bar, x + width, m.base)], width


def letter_r(m, x):
    width = m.stem + round(m.height * 0.5)
    # The shoulder is the left part of an n's arch, cut off before it turns down.
    full = 2 * m.stem + round(m.height * 0.5)
    rx = full / 2
    ry = min(m.height * 0.55, rx * 1.1)
    cy = m.top + ry
    return [Rect(x, m.top, x + m.stem, m.base),
            Ring(x + rx, cy, rx, ry, m.stem, m.bar,
                 clip=Rect(x, m.top, x + width, cy - ry * 0.25))], width


LETTERS = {
    "L": letter_L, "C": letter_C, "D": letter_D,
    "m": letter_m, "o": letter_o, "n": letter_n, "i": letter_i, "t": letter_t, "r": letter_r,
}


def set_word(metrics, word, canvas_width, shift=0):
    """The shapes of a word, centred on the canvas with its left edge on a
    whole pixel so that straight stems stay sharp; shift nudges it sideways."""
    width = 0
    for i, ch in enumerate(word):
        width += LETTERS[ch](metrics, 0)[1] + (metrics.gap if i else 0)
    x = (canvas_width - width) // 2 + shift
    shapes = []
    for ch in word:
        letter, advance = LETTERS[ch](metrics, x)
        shapes += letter
        x += advance + metrics.gap
    return shapes


# ---------------------------------------------------------------------------
# The logo at its two sizes. All measures are whole pixels.

class LogoLayout:
    def __init__(self, name, width, height, caps, rule_top, rule_height, lower):
        self.name, self.width, self.height = name, width, height
        self.caps, self.lower = caps, lower
        self.rule_top, self.rule_height = rule_top, rule_height


LOGOS = (
    LogoLayout("logo_small.bmp", 66, 36,
               caps=Caps(top=2, height=15, stem=3, bar=3, gap=3),
               rule_top=19, rule_height=1,
               lower=Lower(top=25, height=9, stem=2, bar=2, gap=1, ascender=3, dot=2)),
    LogoLayout("logo_large.bmp", 134, 67,
               caps=Caps(top=4, height=29, stem=6, bar=5, gap=6),
               rule_top=37, rule_height=2,
               lower=Lower(top=47, height=16, stem=4, bar=3, gap=2, ascender=5, dot=3)),
)


def logo_shapes(layout):
    return (set_word(layout.caps, "LCD", layout.width)
            + [Rect(0, layout.rule_top, layout.width, layout.rule_top + layout.rule_height)]
            + set_word(layout.lower, "monitor", layout.width))


def rasterise(shapes, width, height):
    """Colour indices, top row first: each pixel's coverage by the shapes,
    measured on a SUPERSAMPLE x SUPERSAMPLE grid and quantised."""
    n = SUPERSAMPLE
    rows = []
    for py in range(height):
        counts = [0] * width
        for sy in range(n):
            y = py + (sy + 0.5) / n
            cells = bytearray(width * n)
            for shape in shapes:
                for a, b in shape.spans(y):
                    # Fine cell i is covered when its centre (i + 0.5) / n lies in [a, b).
                    first = max(0, math.ceil(a * n - 0.5))
                    last = min(width * n, math.ceil(b * n - 0.5))
                    if first < last:
                        cells[first:last] = b"\x01" * (last - first)
            for px in range(width):
                counts[px] += cells[px * n:(px + 1) * n].count(1)
        rows.append([level_for_coverage(c / (n * n)) for c in counts])
    return rows


def draw_logo(layout):
    return rasterise(logo_shapes(layout), layout.width, layout.height)


# ---------------------------------------------------------------------------
# Windows bitmap files.

def rle8_row(row):
    """The shortest BI_RLE8 codes for one row, end of line not included.
    Two kinds of code cover pixels: an encoded run, (count, colour), two
    bytes for 1..255 pixels of one colour; and an absolute run, (0, count)
    and that many colours padded to an even length, for 3..255 pixels of
    any colours (counts 1 and 2 would read as end of bitmap and delta).
    The fewest bytes for each prefix of the row follow from those of the
    shorter prefixes."""
    width = len(row)
    cost = [0] + [None] * width  # bytes that code row[:x]
    came_from = [None] * (width + 1)  # (start, absolute?) of the last code

    def offer(end, total, start, absolute):
        if cost[end] is None or total < cost[end]:
            cost[end], came_from[end] = total, (start, absolute)

    for x in range(width):
        run = 1
        while x + run <= width and run <= 255 and row[x + run - 1] == row[x]:
            offer(x + run, cost[x] + 2, x, False)
            run += 1
        for count in range(3, min(255, width - x) + 1):
            offer(x + count, cost[x] + 2 + count + count % 2, x, True)

    codes = []
    end = width
    while end > 0:
        start, absolute = came_from[end]
        count = end - start
        if absolute:
            codes.append(bytes((0, count)) + bytes(row[start:end]) + bytes(count % 2))
        else:
            codes.append(bytes((count, row[start])))
        end = start
    return b"".join(reversed(codes))


def rle8_rows(rows):
    """BI_RLE8 data: rows bottom row first, each ended by an end of line,
    except the last, which the end of bitmap ends."""
    out = b"".join(rle8_row(row) + b"\x00\x00" for row in reversed(rows))
    return out[:-2] + b"\x00\x01"


def bitmap_file(rows, colours, plain=False):
    height, width = len(rows), len(rows[0])
    if plain:
        stride = (width + 3) // 4 * 4
        compression = 0
        data = b"".join(bytes(row) + bytes(stride - width) for row in reversed(rows))
    else:
        compression, data = 1, rle8_rows(rows)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, compression, len(data),
                       2835, 2835, len(colours), len(colours))
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + table + data


# ---------------------------------------------------------------------------
# The icon: a light grey monitor on a stand, seen from the front, with a
# green light on its bezel. The dark screen shows the test pattern in
# miniature: white circles in the corners, red, green and blue bars, and
# grey patches.

ICON_SIZE = 32
VGA_PALETTE = (
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
)
I_BLACK, I_DARK_GREEN, I_GREY, I_LIGHT, I_RED, I_GREEN, I_BLUE, I_WHITE = 0, 2, 8, 7, 9, 10, 12, 15
CLEAR = None

# A circle five pixels across, as drawn in the corners of the screen.
SMALL_CIRCLE = (
    ".###.",
    "#...#",
    "#...#",
    "#...#",
    ".###.",
)


def draw_icon():
    px = [[CLEAR] * ICON_SIZE for _ in range(ICON_SIZE)]

    def fill(left, top, right, bottom, colour):  # right and bottom exclusive
        for y in range(top, bottom):
            for x in range(left, right):
                px[y][x] = colour

    def box(left, top, right, bottom, fill_colour, light, shade, outline):
        """A raised panel: outline, a light top-left edge, a shaded
        bottom-right edge; its outline corners are left off to round it."""
        fill(left, top, right, bottom, outline)
        fill(left + 1, top + 1, right - 1, bottom - 1, fill_colour)
        fill(left + 1, top + 1, right - 1, top + 2, light)
        fill(left + 1, top + 1, left + 2, bottom - 1, light)
        fill(left + 1, bottom - 2, right - 1, bottom - 1, shade)
        fill(right - 2, top + 2, right - 1, bottom - 1, shade)
        for x, y in ((left, top), (right - 1, top), (left, bottom - 1), (right - 1, bottom - 1)):
            px[y][x] = CLEAR

    # The stand: a neck and a foot under the cabinet.
    box(12, 23, 20, 29, I_LIGHT, I_WHITE, I_GREY, I_BLACK)
    box(6, 27, 26, 31, I_LIGHT, I_WHITE, I_GREY, I_BLACK)
    fill(13, 27, 19, 28, I_GREY)  # where the neck meets the foot
    # The cabinet and its bezel.
    box(0, 1, 32, 25, I_LIGHT, I_WHITE, I_GREY, I_BLACK)
    # The screen, set into the bezel: a grey inner edge at its top and left.
    fill(3, 4, 29, 21, I_GREY)
    fill(4, 5, 29, 21, I_BLACK)
    # The power light, lower right on the bezel, with a darker rim below.
    fill(25, 22, 28, 23, I_GREEN)
    fill(25, 23, 28, 24, I_DARK_GREEN)

    # The pattern on the screen.
    for left, top in ((5, 6), (23, 6), (5, 15), (23, 15)):
        for dy, line in enumerate(SMALL_CIRCLE):
            for dx, ch in enumerate(line):
                if ch == "#":
                    px[top + dy][left + dx] = I_WHITE
    fill(11, 7, 14, 13, I_RED)
    fill(14, 7, 18, 13, I_GREEN)
    fill(18, 7, 21, 13, I_BLUE)
    fill(11, 15, 14, 19, I_GREY)
    fill(14, 15, 18, 19, I_LIGHT)
    fill(18, 15, 21, 19, I_GREY)
    return px


def icon_file(pixels):
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):  # rows are stored bottom row first
        packed = bytearray()
        for x in range(0, ICON_SIZE, 2):
            hi = row[x] if row[x] is not CLEAR else 0
            lo = row[x + 1] if row[x + 1] is not CLEAR else 0
            packed.append((hi << 4) | lo)
        colour_rows.append(bytes(packed))
        bits = 0
        for value in row:
            bits = (bits << 1) | (1 if value is CLEAR else 0)
        mask_rows.append(struct.pack(">I", bits))  # 32 pixels: exactly one 4-byte row
    colours = b"".join(colour_rows)
    mask = b"".join(mask_rows)
    info = struct.pack("<IiiHHIIiiII", 40, ICON_SIZE, ICON_SIZE * 2, 1, 4, 0,
                       len(colours) + len(mask), 0, 0, 0, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in VGA_PALETTE)
    image = info + table + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", ICON_SIZE, ICON_SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def icon_rgba(pixels, size=ICON_SIZE):
    """The icon's rows of (r, g, b, a) at `size` pixels a side. Each pixel
    is the share of the icon's own pixels it covers, averaged (with their
    alpha): a whole multiple of 32 is the icon's pixels made larger, and
    48 blends where a pixel falls between two."""
    scale = ICON_SIZE / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            top, left = y * scale, x * scale
            for sy in range(int(top), min(ICON_SIZE, int(-(-(top + scale) // 1)))):
                wy = min(sy + 1, top + scale) - max(sy, top)
                for sx in range(int(left), min(ICON_SIZE, int(-(-(left + scale) // 1)))):
                    w = wy * (min(sx + 1, left + scale) - max(sx, left))
                    value = pixels[sy][sx]
                    if value is CLEAR or w <= 0:
                        continue
                    r, g, b = VGA_PALETTE[value]
                    total[0] += r * w
                    total[1] += g * w
                    total[2] += b * w
                    total[3] += w
            area = scale * scale
            alpha = total[3] / area
            if total[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(c / total[3])) for c in total[:3]) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def icon_png(pixels, size=ICON_SIZE):
    """The same icon as an RGBA PNG of `size` pixels a side, for the desktops
    that show a program's icon from a file (the Linux package's application
    menu and software centres)."""
    raw = bytearray()
    for row in icon_rgba(pixels, size):
        raw.append(0)  # no filter
        for rgba in row:
            raw += bytes(rgba)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def icon_svg(pixels):
    """The icon as a scalable drawing: each run of one colour in a row of its
    pixels a rectangle, on a 32 x 32 grid, so that it scales to any size
    with the icon's own edges."""
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
             'shape-rendering="crispEdges">' % ((ICON_SIZE,) * 4), "<title>Pelcor</title>"]
    for y, row in enumerate(pixels):
        x = 0
        while x < ICON_SIZE:
            value = row[x]
            end = x + 1
            while end < ICON_SIZE and row[end] == value:
                end += 1
            if value is not CLEAR:
                parts.append('<rect x="%d" y="%d" width="%d" height="1" fill="#%02x%02x%02x"/>'
                             % ((x, y, end - x) + VGA_PALETTE[value]))
            x = end
    parts.append("</svg>")
    return ("\n".join(parts) + "\n").encode("ascii")


# ---------------------------------------------------------------------------

def all_files(plain=False):
    files = [(layout.name, bitmap_file(draw_logo(layout), LOGO_COLOURS, plain))
             for layout in LOGOS]
    files.append(("pelcor.ico", icon_file(draw_icon())))
    return files


def write_files(folder, plain=False):
    os.makedirs(folder, exist_ok=True)
    for name, data in all_files(plain):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def check(res_dir):
    with tempfile.TemporaryDirectory() as scratch:
        write_files(scratch)
        changed = []
        for name in sorted(os.listdir(scratch)):
            with open(os.path.join(scratch, name), "rb") as f:
                fresh = f.read()
            try:
                with open(os.path.join(res_dir, name), "rb") as f:
                    committed = f.read()
            except OSError:
                committed = None
            if committed != fresh:
                changed.append(name)
    for name in changed:
        print("res/%s differs from what tools/make_resources.py draws" % name, file=sys.stderr)
    return 1 if changed else 0


def main():
    res_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "res")
    parser = argparse.ArgumentParser(description="Draw the logo bitmaps and the icon.")
    parser.add_argument("--check", action="store_true",
                        help="compare freshly drawn files with those in res/")
    parser.add_argument("--plain", action="store_true",
                        help="write the bitmaps uncompressed (BI_RGB)")
    parser.add_argument("--out", help="folder to write into (default: res/)")
    parser.add_argument("--icon-png", metavar="FILE",
                        help="write only the icon, as an RGBA PNG, to FILE")
    parser.add_argument("--icon-size", type=int, default=ICON_SIZE,
                        help="the PNG's side in pixels (default: %d)" % ICON_SIZE)
    parser.add_argument("--icon-svg", metavar="FILE", help="write only the icon, as an SVG drawing, to FILE")
    args = parser.parse_args()
    if args.icon_png or args.icon_svg:
        if args.check or args.plain or args.out:
            parser.error("--icon-png and --icon-svg take no other option")
        if args.icon_png:
            with open(args.icon_png, "wb") as f:
                f.write(icon_png(draw_icon(), args.icon_size))
        if args.icon_svg:
            with open(args.icon_svg, "wb") as f:
                f.write(icon_svg(draw_icon()))
        return 0
    if args.check:
        if args.plain or args.out:
            parser.error("--check compares the files in res/; it takes no other option")
        return check(os.path.normpath(res_dir))
    write_files(args.out or os.path.normpath(res_dir), args.plain)
    return 0


if __name__ == "__main__":
    sys.exit(main())
