#!/usr/bin/env python3
"""Draws examples/sample.bmp: a 320 x 240, 24-bit picture of hills under an evening sky."""
import math
import struct

W, H = 320, 240


def pixel(x, y):
    # Sky: deep blue at the top warming to orange at the horizon.
    t = y / H
    r, g, b = 40 + 200 * t, 60 + 110 * t, 140 - 60 * t
    # The sun, with a soft glow.
    d = math.hypot(x - 220, y - 120)
    if d < 28:
        r, g, b = 255, 230, 150
    elif d < 70:
        k = (70 - d) / 42 * 0.6
        r, g, b = r + (255 - r) * k, g + (200 - g) * k, b + (120 - b) * k
    # Two rows of hills, the nearer one darker.
    far = 150 + 18 * math.sin(x / 37.0) + 9 * math.sin(x / 13.0 + 1)
    near = 185 + 22 * math.sin(x / 53.0 + 2) + 6 * math.sin(x / 9.0)
    if y > near:
        s = (y - near) / (H - near + 1)
        r, g, b = 30 + 20 * s, 90 - 40 * s, 40 + 10 * s
    elif y > far:
        r, g, b = 70, 120, 90
    return int(min(255, r)), int(min(255, g)), int(min(255, b))


def main():
    stride = (W * 3 + 3) // 4 * 4
    rows = []
    for y in range(H - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(W):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - W * 3)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open("sample.bmp", "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main()
