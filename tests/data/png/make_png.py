#!/usr/bin/env python3
"""Writes the PNG fixtures (chunks, filters and Adam7 passes packed here with zlib) and, for each,
the picture it must decode to with alpha dropped, as a P6 PPM (top row first). Compositing over
the background uses t = f*a + b*(255-a) + 128, (t + (t >> 8)) >> 8. Malformed variants go to
../malformed-images/."""
import struct
import zlib

def ppm(name, rows):
    with open(name, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (len(rows[0]), len(rows)))
        for r in rows:
            for c in r:
                f.write(bytes(c))

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        n += depth
        if n == 8:
            out.append(acc); acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

def png(name, pixels, depth, colour_type, extra=b'', interlaced=False, before_idat=b''):
    """pixels: rows of pixels, each pixel a tuple of samples."""
    h, w = len(pixels), len(pixels[0])
    raw = bytearray()
    if interlaced:
        for x0, y0, dx, dy in ADAM7:
            for y in range(y0, h, dy):
                xs = range(x0, w, dx)
                if len(xs):
                    raw += b'\0' + pack_row([s for x in xs for s in pixels[y][x]], depth)
    else:
        for r in pixels:
            raw += b'\0' + pack_row([s for p in r for s in p], depth)
    ihdr = struct.pack('>IIBBBBB', w, h, depth, colour_type, 0, 0, 1 if interlaced else 0)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + extra + before_idat +
            chunk(b'IDAT', zlib.compress(bytes(raw))) + chunk(b'IEND', b''))
    with open(name, 'wb') as f:
        f.write(data)
    return data

def over(f, a, b):
    t = f * a + b * (255 - a) + 128
    return (t + (t >> 8)) >> 8

def composite(rgba, bg):
    return [[tuple(over(p[i], p[3], bg[i]) for i in range(3)) for p in r] for r in rgba]

RGB = [[(10, 20, 30), (40, 50, 60), (70, 80, 90), (255, 0, 128)],
       [(1, 2, 3), (250, 251, 252), (0, 255, 0), (128, 64, 32)],
       [(9, 8, 7), (6, 5, 4), (3, 2, 1), (16, 32, 64)]]
png('rgb8.png', RGB, 8, 2)
ppm('rgb8.ppm', RGB)

# 16 bits: the high byte is the 8-bit sample; the low byte must not matter.
png('rgb16.png', [[tuple(s << 8 | 0xA5 for s in p) for p in r] for r in RGB], 16, 2)
ppm('rgb16.ppm', RGB)

ALPHA = [[255, 0, 128, 64], [1, 254, 128, 0], [255, 255, 0, 200]]
RGBA = [[p + (a,) for p, a in zip(r, ar)] for r, ar in zip(RGB, ALPHA)]
RGBA[0][2] = (255, 255, 255, 128)  # 255 over 0 at alpha 128 gives 128
png('rgba8.png', RGBA, 8, 6)
ppm('rgba8.ppm', composite(RGBA, (0, 0, 0)))
png('rgba8_bkgd.png', RGBA, 8, 6, chunk(b'bKGD', struct.pack('>HHH', 0, 0, 255)))
ppm('rgba8_bkgd.ppm', composite(RGBA, (0, 0, 255)))

# 9 x 9 so that every Adam7 pass holds pixels; interlaced twins decode like the plain files.
BIG = [[((x * 29) & 255, (y * 31) & 255, (x * y * 7) & 255) for x in range(9)] for y in range(9)]
png('rgb8_9x9.png', BIG, 8, 2)
png('rgb8_9x9_interlaced.png', BIG, 8, 2, interlaced=True)
ppm('rgb8_9x9.ppm', BIG)
BIGA = [[p + ((p[0] + p[1]) & 255,) for p in r] for r in BIG]
png('rgba8_9x9_interlaced.png', BIGA, 8, 6, chunk(b'bKGD', struct.pack('>HHH', 10, 200, 30)),
    interlaced=True)
ppm('rgba8_9x9_interlaced.ppm', composite(BIGA, (10, 200, 30)))

# Grayscale at every depth: samples scaled to 8 bits by bit replication.
GRAY_SRC = [[0, 1, 2, 3, 0], [3, 2, 1, 0, 1], [1, 1, 3, 3, 2]]
for depth in (1, 2, 4, 8, 16):
    top = (1 << depth) - 1
    src = [[(v * top // 3,) for v in r] for r in GRAY_SRC]
    if depth == 1:
        src = [[(v % 2,) for v in r] for r in GRAY_SRC]
    png('gray%d.png' % depth, src, depth, 0)
    ppm('gray%d.ppm' % depth, [[(p[0] * 255 // top,) * 3 for p in r] for r in src])

# Gray with alpha over a gray bKGD.
GA = [[(0, 255), (100, 128), (200, 0)], [(255, 64), (50, 255), (128, 200)]]
png('graya8.png', GA, 8, 4, chunk(b'bKGD', struct.pack('>H', 90)))
ppm('graya8.ppm', [[(over(g, a, 90),) * 3 for g, a in r] for r in GA])

# Gray with a tRNS value: that gray becomes transparent, shown as black.
GT = [[(0,), (77,), (255,)], [(77,), (77,), (10,)]]
png('gray8_trns.png', GT, 8, 0, chunk(b'tRNS', struct.pack('>H', 77)))
ppm('gray8_trns.ppm', [[(0, 0, 0) if g == 77 else (g, g, g) for (g,) in r] for r in GT])

# Palettes: 2 bits without transparency; 8 bits with tRNS, over black and over bKGD entry 3.
PAL = [(200, 10, 10), (10, 200, 10), (10, 10, 200), (250, 250, 0)]
plte = chunk(b'PLTE', b''.join(bytes(c) for c in PAL))
PIDX = [[0, 1, 2, 3], [3, 2, 1, 0], [0, 0, 3, 3]]
png('palette2.png', [[(i,) for i in r] for r in PIDX], 2, 3, plte)
ppm('palette2.ppm', [[PAL[i] for i in r] for r in PIDX])
TRNS = [0, 128]  # entries 2 and 3 stay opaque
trns = chunk(b'tRNS', bytes(TRNS))
def pal_rgba(i):
    return PAL[i] + ((TRNS + [255, 255])[i],)
png('palette8_trns.png', [[(i,) for i in r] for r in PIDX], 8, 3, plte + trns)
ppm('palette8_trns.ppm', composite([[pal_rgba(i) for i in r] for r in PIDX], (0, 0, 0)))
png('palette8_trns_bkgd.png', [[(i,) for i in r] for r in PIDX], 8, 3, plte + trns + chunk(b'bKGD', b'\x03'))
ppm('palette8_trns_bkgd.ppm', composite([[pal_rgba(i) for i in r] for r in PIDX], PAL[3]))

# gAMA 1.0 with the screen at 2.2: out = 255 * (in / 255) ^ (1 / 2.2), within one step.
GG = [[(0,), (64,), (128,), (255,)]]
png('gray8_gama.png', GG, 8, 0, chunk(b'gAMA', struct.pack('>I', 100000)))
ppm('gray8_gama.ppm', [[(round(255 * (g / 255) ** (1 / 2.2)),) * 3 for (g,) in r] for r in GG])

# Malformed.
M = '../malformed-images/'
good = open('rgb8.png', 'rb').read()
def malformed(name, data):
    with open(M + name, 'wb') as f:
        f.write(data)
malformed('png_bad_signature.png', b'\x89PNG\r\n\x1a\x0b' + good[8:])
malformed('png_signature_only.png', good[:8])
malformed('png_truncated_idat.png', good[:len(good) - 20])
bad_crc = bytearray(good)
bad_crc[29] ^= 0xFF  # the IHDR CRC
malformed('png_bad_ihdr_crc.png', bytes(bad_crc))
lying = bytearray(good)
lying[8:12] = struct.pack('>I', 0x7FFFFF00)  # IHDR claims almost 2 GiB
malformed('png_lying_chunk_length.png', bytes(lying))
huge = good[:8] + chunk(b'IHDR', struct.pack('>IIBBBBB', 70000, 70000, 8, 2, 0, 0, 0)) + good[33:]
malformed('png_too_wide.png', huge)
malformed('png_bad_depth.png', good[:8] + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 3, 5, 2, 0, 0, 0)) + good[33:])
