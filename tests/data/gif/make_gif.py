#!/usr/bin/env python3
"""Writes the GIF fixtures with our own small LZW encoder and, for each, the picture it must
decode to as a P6 PPM (top row first). Malformed variants go to ../malformed-images/."""
import random
import struct

def ppm(name, rows):
    with open(name, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (len(rows[0]), len(rows)))
        for r in rows:
            for c in r:
                f.write(bytes(c))

def lzw(indices, m, clear_when_full=True):
    clear, end = 1 << m, (1 << m) + 1
    out, acc, nbits = bytearray(), 0, 0
    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 255); acc >>= 8; nbits -= 8
    def reset():
        return {(i,): i for i in range(clear)}, end + 1, m + 1
    table, nxt, width = reset()
    emit(clear, width)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w], width)
        if nxt < 4096:
            table[wk] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        elif clear_when_full:
            emit(clear, width)
            table, nxt, width = reset()
        w = (k,)
    if w:
        emit(table[w], width)
    emit(end, width)
    if nbits:
        out.append(acc & 255)
    return bytes(out)

def sub_blocks(data):
    return b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b'\0'

def table_bytes(colours, size_bits):
    entries = 2 << size_bits
    flat = b''.join(bytes(c) for c in colours)
    return flat + b'\0' * (3 * entries - len(flat))

def interlace_order(h):
    return [r for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for r in range(start, h, step)]

def image(rows, m, local=None, local_bits=0, interlaced=False, left=0, top=0, clear_when_full=True):
    h, w = len(rows), len(rows[0])
    order = interlace_order(h) if interlaced else range(h)
    packed = (0x80 | local_bits if local else 0) | (0x40 if interlaced else 0)
    out = b',' + struct.pack('<HHHHB', left, top, w, h, packed)
    if local:
        out += table_bytes(local, local_bits)
    data = lzw([i for r in order for i in rows[r]], m, clear_when_full)
    return out + bytes([m]) + sub_blocks(data)

def gif(name, screen, glob=None, glob_bits=0, blocks=(), signature=b'GIF89a'):
    packed = (0x80 | glob_bits) if glob else 0
    body = signature + struct.pack('<HHBBB', screen[0], screen[1], packed, 0, 0)
    if glob:
        body += table_bytes(glob, glob_bits)
    body += b''.join(blocks) + b';'
    with open(name, 'wb') as f:
        f.write(body)
    return body

def gce(index):
    return b'\x21\xf9\x04' + bytes([1]) + struct.pack('<H', 0) + bytes([index, 0])

def colours(rows, table):
    return [[table[i] if i < len(table) else (0, 0, 0) for i in r] for r in rows]

PAL4 = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
PAL16 = [(i * 16, 255 - i * 16, (i * 53) & 255) for i in range(16)]
IDX = [[0, 1, 2, 3, 0], [3, 3, 3, 1, 1], [2, 0, 2, 0, 2]]

gif('basic87a.gif', (5, 3), PAL4, 1, [image(IDX, 2)], b'GIF87a')
ppm('basic87a.ppm', colours(IDX, PAL4))

# Lower-case signature; transparent index 2 (pure blue, unique in the table).
gif('transparent_lower.gif', (5, 3), PAL4, 1, [gce(2), image(IDX, 2)], b'gif89a')
ppm('transparent_lower.ppm', colours(IDX, PAL4))

# A transparent index not below the table's entry count is no transparency.
gif('transparent_beyond_table.gif', (5, 3), PAL4, 1, [gce(7), image(IDX, 2)])

# The local table wins over the global one.
LOCAL = [(1, 2, 3), (40, 50, 60), (70, 80, 90), (200, 100, 0), (9, 9, 9), (8, 8, 8), (7, 7, 7), (6, 6, 6)]
gif('local_table.gif', (5, 3), PAL4, 1, [image(IDX, 3, LOCAL, 2)])
ppm('local_table.ppm', colours(IDX, LOCAL))

# Interlaced images of 1 to 4 rows and of 10: each row its own colours.
for h in (1, 2, 3, 4, 10):
    rows = [[(r * 3 + x) % 16 for x in range(3)] for r in range(h)]
    gif('interlaced_h%d.gif' % h, (3, h), PAL16, 3, [image(rows, 4, interlaced=True)])
    ppm('interlaced_h%d.ppm' % h, colours(rows, PAL16))

# An animation: only the first image counts, at its own size, wherever it lies on the screen.
first = [[1, 2, 3], [3, 2, 1]]
second = [[0] * 8 for _ in range(8)]
gif('animation.gif', (8, 8), PAL4, 1,
    [b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00', b'\x21\xfe\x05hello\x00',
     gce(0), image(first, 2, left=2, top=3), gce(1), image(second, 2)])
ppm('animation.ppm', colours(first, PAL4))
gif('beyond_screen.gif', (2, 2), PAL4, 1, [image(first, 2, left=1000, top=1000)])
ppm('beyond_screen.ppm', colours(first, PAL4))

# Noise over 256 colours fills the code table: once with clear codes, once without (the table
# then stays full at 12 bits).
rng = random.Random(7)
PAL256 = [(i, (i * 7) & 255, 255 - i) for i in range(256)]
noise = [[rng.randrange(256) if rng.random() < 0.7 else 5 for _ in range(64)] for _ in range(64)]
gif('noise_clear.gif', (64, 64), PAL256, 7, [image(noise, 8)])
ppm('noise_clear.ppm', colours(noise, PAL256))
gif('noise_full_table.gif', (64, 64), PAL256, 7, [image(noise, 8, clear_when_full=False)])
ppm('noise_full_table.ppm', colours(noise, PAL256))

# A file that ends inside the image data: the rows before the cut load, the rest is black.
cut_rows = [[rng.randrange(4) for x in range(16)] for y in range(16)]
body = gif('truncated_data.gif', (16, 16), PAL4, 1, [image(cut_rows, 2)])
data_start = body.index(b',') + 10
with open('truncated_data.gif', 'wb') as f:
    f.write(body[:data_start + (len(body) - data_start) // 2])
ppm('truncated_data_full.ppm', colours(cut_rows, PAL4))

# Malformed: every one must fail to load cleanly.
M = '../malformed-images/'
def malformed(name, data):
    with open(M + name, 'wb') as f:
        f.write(data)
good = open('basic87a.gif', 'rb').read()
malformed('gif_version_88a.gif', good.replace(b'GIF87a', b'GIF88a'))
malformed('gif_truncated_header.gif', good[:10])
malformed('gif_truncated_descriptor.gif', good[:13 + 12 + 5])
malformed('gif_extension_label_02.gif', gif(M + 'x.gif', (5, 3), PAL4, 1, [b'\x21\x02\x00', image(IDX, 2)]))
malformed('gif_trailer_before_image.gif', gif(M + 'x.gif', (5, 3), PAL4, 1, [b';', image(IDX, 2)]))
for m in (1, 10, 12):
    data = bytearray(good)
    data[13 + 12 + 10] = m  # the minimum code size byte after the descriptor
    malformed('gif_code_size_%d.gif' % m, bytes(data))
zero = bytearray(good)
zero[13 + 12 + 5:13 + 12 + 7] = b'\0\0'  # image width 0
malformed('gif_zero_width.gif', bytes(zero))
import os
os.remove(M + 'x.gif')
