#!/usr/bin/env python3
"""Writes resources/icon.ico (the window's icon: 48, 32, 24 and 16 px, 32-bit colour) from
resources/icon.svg, the one drawing of the icon; the installed PNG sizes are made from the same
file at build time.

    make-icon.py [--check]     --check: exit 1 when icon.ico differs from what the drawing gives
"""

import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SVG = os.path.join(ROOT, "resources", "icon.svg")
ICO = os.path.join(ROOT, "resources", "icon.ico")
SIZES = (48, 32, 24, 16)


def render(size):
    """The drawing at size x size as rows of RGBA bytes."""
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png", SVG],
                         check=True, capture_output=True).stdout
    pos, idat, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (width, height, depth, colour, interlace) != (size, size, 8, 6, 0):
        sys.exit("make-icon.py: rsvg-convert gave an unexpected PNG layout %r" % (header,))
    raw, stride, rows, prev = zlib.decompress(idat), size * 4, [], bytearray(size * 4)
    for y in range(size):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return rows


def dib(size, rows):
    """One icon image: a BITMAPINFOHEADER of double height, BGRA rows bottom-up, the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(row[i + j] for i in range(0, len(row), 4) for j in (2, 1, 0, 3))
                      for row in reversed(rows))
    mask_stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def icon():
    images = [dib(size, render(size)) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    data = icon()
    if sys.argv[1:] == ["--check"]:
        with open(ICO, "rb") as f:
            if f.read() != data:
                sys.exit("resources/icon.ico is not the drawing in resources/icon.svg: run scripts/make-icon.py")
        return
    with open(ICO, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
