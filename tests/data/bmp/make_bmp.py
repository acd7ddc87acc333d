#!/usr/bin/env python3
"""Writes the BMP fixtures and, for each, the picture it must decode to as a P6 PPM (top row
first). The BMP bytes are packed here by hand from a logical picture, never by another tool."""
import struct

def ppm(name, rows):
    h, w = len(rows), len(rows[0])
    with open(name, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        for r in rows:
            for (red, g, b) in r:
                f.write(bytes([red, g, b]))

def bmp(name, width, height, bits, pixel_rows, table=b'', compression=0, clr_used=0,
        header_size=40, masks=b'', extra_after_header=b'', pixels=None):
    """pixel_rows: stored rows (already in file order); each is bytes without padding."""
    if pixels is None:
        stride = (bits * width + 31) // 32 * 4
        pixels = b''.join(r + b'\0' * (stride - len(r)) for r in pixel_rows)
    if header_size == 12:
        info = struct.pack('<IHHHH', 12, width, height, 1, bits)
    else:
        info = struct.pack('<IiiHHIIiiII', header_size, width, height, 1, bits, compression,
                           len(pixels), 2835, 2835, clr_used, 0)
        info += masks
        info += b'\0' * (header_size - len(info))
    body = info + extra_after_header + table + pixels
    off = 14 + len(info) + len(extra_after_header) + len(table)
    with open(name, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 14 + len(body), 0, 0, off) + body)

# A 16-entry palette (R, G, B) and a 5 x 3 index picture, top row first.
PAL = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0),
       (0, 255, 255), (255, 0, 255), (128, 0, 0), (0, 128, 0), (0, 0, 128), (128, 128, 0),
       (0, 128, 128), (128, 0, 128), (192, 192, 192), (64, 64, 64)]
IDX = [[1, 2, 3, 4, 5], [6, 7, 8, 9, 10], [11, 12, 13, 14, 15]]

def quad(pal):
    return b''.join(bytes([b, g, r, 0]) for (r, g, b) in pal)

def pack(indices, bits):
    out, acc, n = bytearray(), 0, 0
    for i in indices:
        acc = (acc << bits) | i
        n += bits
        if n == 8:
            out.append(acc); acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)

def bottom_up(rows):
    return list(reversed(rows))

# 1 bit, 10 x 2: source stride 4, output stride 32.
one = [[0, 1, 1, 0, 1, 0, 0, 1, 1, 1], [1, 0, 0, 1, 0, 1, 1, 0, 0, 0]]
bmp('bits1.bmp', 10, 2, 1, [pack(r, 1) for r in bottom_up(one)], quad([(10, 20, 30), (200, 100, 50)]))
ppm('bits1.ppm', [[[(10, 20, 30), (200, 100, 50)][i] for i in r] for r in one])

# 4 bits: the byte 0x1F-style nibble order, high nibble first.
bmp('bits4.bmp', 5, 3, 4, [pack(r, 4) for r in bottom_up(IDX)], quad(PAL))
ppm('bits4.ppm', [[PAL[i] for i in r] for r in IDX])

# 8 bits with biClrUsed 3: the table is 12 bytes and indices 3 and above read as black.
idx8 = [[0, 1, 2, 3, 200], [2, 1, 0, 255, 1], [1, 1, 2, 2, 0]]
bmp('bits8_short_table.bmp', 5, 3, 8, [bytes(r) for r in bottom_up(idx8)], quad(PAL[:3]), clr_used=3)
ppm('bits8_short_table.ppm', [[PAL[i] if i < 3 else (0, 0, 0) for i in r] for r in idx8])

# Core header (12 bytes) with an RGBTRIPLE table.
bmp('core8.bmp', 5, 3, 8, [bytes(r) for r in bottom_up(IDX)],
    b''.join(bytes([b, g, r]) for (r, g, b) in PAL) + b'\0' * 3 * 240, header_size=12)
ppm('core8.ppm', [[PAL[i] for i in r] for r in IDX])

# 16 bits 5-5-5: 0x7FFF is white minus the low bits, 0x8000 black.
words = [[0x7FFF, 0x8000, 0x7C00, 0x03E0, 0x001F], [0x0421, 0x4210, 0xFFFF, 0x1234, 0x0000],
         [0x001F, 0x03E0, 0x7C00, 0x8000, 0x7FFF]]
def c555(w):
    return (((w >> 10) & 31) << 3, ((w >> 5) & 31) << 3, (w & 31) << 3)
bmp('bits16.bmp', 5, 3, 16, [b''.join(struct.pack('<H', w) for w in r) for r in bottom_up(words)])
ppm('bits16.ppm', [[c555(w) for w in r] for r in words])

# 16 bits 5-6-5 bit fields, masks behind a 40-byte header.
def c565(w):
    return (((w >> 11) & 31) << 3, ((w >> 5) & 63) << 2, (w & 31) << 3)
w565 = [[0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0000], [0x8410, 0x1234, 0xABCD, 0x0821, 0x7BEF],
        [0x0001, 0x0020, 0x0800, 0xFFDF, 0x5555]]
bmp('bitfields565.bmp', 5, 3, 16, [b''.join(struct.pack('<H', w) for w in r) for r in bottom_up(w565)],
    compression=3, extra_after_header=struct.pack('<III', 0xF800, 0x07E0, 0x001F))
ppm('bitfields565.ppm', [[c565(w) for w in r] for r in w565])

RGB = [[(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120), (130, 140, 150)],
       [(255, 0, 0), (0, 255, 0), (0, 0, 255), (1, 2, 3), (250, 251, 252)],
       [(9, 8, 7), (6, 5, 4), (3, 2, 1), (128, 64, 32), (16, 32, 64)]]
def bgr_row(r):
    return b''.join(bytes([b, g, red]) for (red, g, b) in r)
bmp('bits24.bmp', 5, 3, 24, [bgr_row(r) for r in bottom_up(RGB)])
ppm('bits24.ppm', RGB)

# Top-down: a negative biHeight and the rows stored top row first.
bmp('bits24_topdown.bmp', 5, -3, 24, [bgr_row(r) for r in RGB])
ppm('bits24_topdown.ppm', RGB)

# Plain 32 bits: B, G, R, unused byte.
bmp('bits32.bmp', 5, 3, 32, [b''.join(bytes([b, g, red, 0x77]) for (red, g, b) in r) for r in bottom_up(RGB)])
ppm('bits32.ppm', RGB)

# Version 5 header (124 bytes) with bit-field masks inside it, in R, G, B, X byte order.
bmp('v5_bitfields32.bmp', 5, 3, 32,
    [b''.join(bytes([red, g, b, 0xFF]) for (red, g, b) in r) for r in bottom_up(RGB)],
    compression=3, header_size=124,
    masks=struct.pack('<IIII', 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000))
ppm('v5_bitfields32.ppm', RGB)

# RLE8, 6 x 4: encoded runs, an odd absolute run (padded), a delta, a short line, end of bitmap.
# Rows bottom-up; skipped pixels are black.
rle8 = bytes([
    3, 1, 3, 2, 0, 0,                 # bottom row: 1 1 1 2 2 2
    0, 3, 4, 5, 6, 0, 2, 7, 0, 0,     # row 1: absolute 4 5 6 (pad), run 7 7, then black
    0, 2, 2, 1,                       # delta right 2, up 1: row 2 stays black
    2, 3,                             # row 3 from x 2: 3 3
    0, 1])                            # end of bitmap
bmp('rle8.bmp', 6, 4, 8, None, quad(PAL), compression=1, clr_used=16, pixels=rle8)
K = 0  # black, also palette entry 0
rle8_rows = bottom_up([[1, 1, 1, 2, 2, 2], [4, 5, 6, 7, 7, K], [K] * 6, [K, K, 3, 3, K, K]])
ppm('rle8.ppm', [[PAL[i] for i in r] for r in rle8_rows])

# RLE4, 5 x 2: a run alternating two nibbles, an absolute run of 3 nibbles.
rle4 = bytes([5, 0x12, 0, 0,          # bottom row: 1 2 1 2 1
              0, 3, 0x34, 0x50, 2, 0xFF, 0, 1])  # top: 3 4 5, then 15 15, end
bmp('rle4.bmp', 5, 2, 4, None, quad(PAL), compression=2, clr_used=16, pixels=rle4)
ppm('rle4.ppm', [[PAL[i] for i in [3, 4, 5, 15, 15]], [PAL[i] for i in [1, 2, 1, 2, 1]]])

# Malformed: every one must fail to load cleanly.
M = '../malformed-images/'
good = open('bits24.bmp', 'rb').read()
def malformed(name, data):
    with open(M + name, 'wb') as f:
        f.write(data)
def with_field(data, offset, fmt, value):
    d = bytearray(data)
    struct.pack_into(fmt, d, offset, value)
    return bytes(d)
malformed('bmp_bad_signature.bmp', b'BX' + good[2:])
malformed('bmp_short_header.bmp', good[:14 + 20])
malformed('bmp_header_size_64.bmp', with_field(good, 14, '<I', 64))
malformed('bmp_truncated_pixels.bmp', good[:-10])
malformed('bmp_size_overflow.bmp', with_field(with_field(with_field(good, 18, '<i', 0x40000000), 22, '<i', 0x40000000), 28, '<H', 32))
malformed('bmp_height_int_min.bmp', with_field(good, 22, '<i', -0x80000000))
malformed('bmp_zero_width.bmp', with_field(good, 18, '<i', 0))
malformed('bmp_table_beyond_file.bmp', with_field(open('bits4.bmp', 'rb').read(), 46, '<I', 0xFFFFFFFF))
malformed('bmp_rle_top_down.bmp', with_field(open('rle8.bmp', 'rb').read(), 22, '<i', -4))
malformed('bmp_two_bits.bmp', with_field(open('bits4.bmp', 'rb').read(), 28, '<H', 2))
malformed('bmp_compression_jpeg.bmp', with_field(good, 30, '<I', 4))
malformed('bmp_masks_missing.bmp', with_field(open('bits16.bmp', 'rb').read(), 30, '<I', 3)[:14 + 40 + 8])
