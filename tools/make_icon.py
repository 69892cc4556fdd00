#!/usr/bin/env python3
"""Draws the program icon (res/pelcor.ico): one 32 x 32 image, 16 colours,
with a transparency mask. The picture is described here in code, so running
the script again gives the same bytes."""
import struct
import sys

SIZE = 32
# The 16 standard VGA colours, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, SILVER, RED, GREEN, BLUE, WHITE = 0, 8, 7, 9, 10, 12, 15
TRANSPARENT = None


def draw():
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]

    def fill(left, top, right, bottom, colour):
        for y in range(top, bottom):
            for x in range(left, right):
                pixels[y][x] = colour

    fill(1, 3, 31, 25, SILVER)      # bezel
    fill(1, 24, 31, 25, GREY)       # bezel shadow
    fill(3, 5, 29, 22, BLACK)       # screen
    fill(26, 22, 28, 24, GREEN)     # power light
    fill(13, 25, 19, 28, GREY)      # neck
    fill(8, 28, 24, 30, SILVER)     # foot
    # The screen shows a miniature of the pattern.
    for (x, y) in ((4, 6), (26, 6), (4, 19), (26, 19)):
        fill(x, y, x + 2, y + 2, WHITE)
    fill(10, 8, 13, 12, RED)
    fill(14, 8, 17, 12, GREEN)
    fill(18, 8, 21, 12, BLUE)
    fill(9, 15, 13, 18, GREY)
    fill(14, 15, 18, 18, SILVER)
    fill(19, 15, 23, 18, WHITE)
    return pixels


def icon_bytes(pixels):
    colour_rows = []
    mask_rows = []
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = pixels[y]
        packed = bytearray()
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            packed.append((hi << 4) | lo)
        colour_rows.append(bytes(packed))
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask_rows.append(struct.pack(">I", bits))
    xor = b"".join(colour_rows)
    and_mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor) + len(and_mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "res/pelcor.ico"
    with open(out, "wb") as f:
        f.write(icon_bytes(draw()))


if __name__ == "__main__":
    main()
