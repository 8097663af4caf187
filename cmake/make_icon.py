#!/usr/bin/env python3
"""Draws the Windows program's icon, a white waypoint pin on a teal tile, and
writes it as a multi-size .ico file (standard library only).

    make_icon.py OUTPUT.ico

Each size is drawn on its own, smoothed by sampling every pixel several
times. The 256-pixel image is stored as PNG, the smaller ones as 32-bit
bitmaps with an alpha channel, as Windows expects them.
"""

import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
TILE = (0x1F, 0x6F, 0x8B)
PIN = (0xFF, 0xFF, 0xFF)

# The pin in coordinates from 0 to 1, y downwards: a head circle, a cone
# from the head down to the tip, and a hole in the head.
HEAD_X, HEAD_Y, HEAD_RADIUS = 0.5, 0.40, 0.25
TIP_Y = 0.88
HOLE_RADIUS = 0.10
CONE_SLOPE = math.tan(math.asin(HEAD_RADIUS / (TIP_Y - HEAD_Y)))
# Where the cone's sides touch the head.
CONE_TOP = HEAD_Y + HEAD_RADIUS ** 2 / (TIP_Y - HEAD_Y)


def in_tile(x, y, margin=0.04, corner=0.2):
    """True inside the tile, a square with rounded corners."""
    low, high = margin + corner, 1 - margin - corner
    nearest_x = min(max(x, low), high)
    nearest_y = min(max(y, low), high)
    return (x - nearest_x) ** 2 + (y - nearest_y) ** 2 <= corner ** 2


def in_pin(x, y):
    distance = (x - HEAD_X) ** 2 + (y - HEAD_Y) ** 2
    if distance <= HOLE_RADIUS ** 2:
        return False
    if distance <= HEAD_RADIUS ** 2:
        return True
    return CONE_TOP <= y <= TIP_Y and abs(x - HEAD_X) <= (TIP_Y - y) * CONE_SLOPE


def draw(size):
    """The image of `size` pixels as rows of (red, green, blue, alpha)."""
    samples = 4
    rows = []
    for row in range(size):
        pixels = []
        for column in range(size):
            tile = pin = 0
            for i in range(samples):
                for j in range(samples):
                    x = (column + (i + 0.5) / samples) / size
                    y = (row + (j + 0.5) / samples) / size
                    if in_tile(x, y):
                        tile += 1
                        pin += in_pin(x, y)
            total = samples * samples
            alpha = tile / total
            share = pin / tile if tile else 0
            colour = [round(t + (p - t) * share) for t, p in zip(TILE, PIN)]
            pixels.append((*colour, round(alpha * 255)))
        rows.append(pixels)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel)
                   for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap(rows):
    """A 32-bit BGRA bitmap as an .ico holds it: the header gives twice the
    height, the rows run bottom-up, and an all-clear AND mask follows."""
    size = len(rows)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows)
                      for r, g, b, a in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def icon(sizes):
    images = [png(draw(size)) if size >= 256 else bitmap(draw(size))
              for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1,
                               32, len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(icon(SIZES))


if __name__ == "__main__":
    main()
