#!/usr/bin/env python3
"""Writes the animation fixtures of this folder (run it here; see NOTES.md)."""
import os, struct, subprocess, zlib


def lzw(indices, m):
    clear, end = 1 << m, (1 << m) + 1
    out, acc, nbits = bytearray(), 0, 0
    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 255); acc >>= 8; nbits -= 8
    table, nxt, width = {(i,): i for i in range(clear)}, end + 1, m + 1
    emit(clear, width)
    w = ()
    for k in indices:
        if w + (k,) in table:
            w += (k,)
            continue
        emit(table[w], width)
        if nxt < 4096:
            table[w + (k,)] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        w = (k,)
    if w:
        emit(table[w], width)
    emit(end, width)
    if nbits:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data):
    return b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b'\0'


PALETTE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (255, 255, 0), (0, 255, 255), (255, 0, 255)]


def gif_picture(rect, pixels, delay, disposal, transparent=None, interlaced=False):
    """A GCE and an image of `pixels` (rows of palette indices) at rect (left, top)."""
    gce = b'\x21\xF9\x04' + bytes([disposal << 2 | (1 if transparent is not None else 0)]) + \
        struct.pack('<H', delay) + bytes([transparent or 0, 0])
    h, w = len(pixels), len(pixels[0])
    order = [r for s, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for r in range(s, h, step)] if interlaced else range(h)
    image = b',' + struct.pack('<HHHHB', rect[0], rect[1], w, h, 0x40 if interlaced else 0)
    return gce + image + bytes([3]) + sub_blocks(lzw([i for r in order for i in pixels[r]], 3))


def gif(name, screen, pictures, loop=None):
    body = b'GIF89a' + struct.pack('<HHBBB', screen[0], screen[1], 0x82, 0, 0)
    body += b''.join(bytes(c) for c in PALETTE)
    if loop is not None:
        body += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01' + struct.pack('<H', loop) + b'\0'
    with open(name, 'wb') as f:
        f.write(body + b''.join(pictures) + b';')


def fill(w, h, index):
    return [[index] * w for _ in range(h)]


# Every disposal method, transparency, and the delays browsers lengthen (0 and 1 hundredth).
checker = [[3 if (x + y) % 2 else 1 for x in range(5)] for y in range(4)]  # green, 3 transparent
gif('disposal.gif', (9, 7), [
    gif_picture((0, 0), fill(9, 7, 0), 15, 1),                      # red screen, kept
    gif_picture((2, 1), checker, 25, 2, transparent=3),             # green checker, then cleared
    gif_picture((1, 2), fill(4, 3, 2), 0, 3),                       # blue, then the canvas before it
    gif_picture((5, 3), fill(3, 3, 5), 1, 1),                       # yellow
], loop=0)
# Played three times (a loop count of 2), one picture interlaced; no transparency.
gif('loop_twice.gif', (6, 5), [
    gif_picture((0, 0), [[(x + y) % 8 for x in range(6)] for y in range(5)], 20, 1),
    gif_picture((0, 0), [[(x * y) % 8 for x in range(6)] for y in range(5)], 20, 1, interlaced=True),
], loop=2)
# Pictures that draw nothing: one wholly off the screen (disposed of as "previous"), one of no
# pixels (as "background"); then a yellow corner.
gif('off_screen.gif', (4, 4), [
    gif_picture((0, 0), fill(4, 4, 0), 10, 1),
    gif_picture((10, 10), fill(2, 2, 1), 10, 3),
    gif_picture((1, 1), [[]] * 3, 10, 2),
    gif_picture((3, 3), fill(1, 1, 5), 10, 1),
])
# One picture: a still, whatever its extensions say.
gif('one_picture.gif', (4, 3), [gif_picture((0, 0), fill(4, 3, 6), 50, 1)], loop=0)


def png(name, w, h, pixel):
    raw = b''.join(b'\0' + bytes(c for x in range(w) for c in pixel(x, y)) for y in range(h))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    with open(name, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


# Four RGBA pictures of 11 × 7 that change in part, with half-transparent pixels, so that the
# encoders use sub-rectangles, blending and disposal.
def frame(k):
    def pixel(x, y):
        inside = k <= x < k + 4 and 1 <= y < 5
        if inside:
            return (40 * k, 200, 255 - 40 * k, 255)
        return (200, 100, 50, 255 if y < 3 else 128 if y < 5 else 0)
    return pixel


names = []
for k in range(4):
    names.append('frame%d.png' % k)
    png(names[-1], 11, 7, frame(k))
with open('frames.txt', 'w') as f:
    for n, d in zip(names, (0.15, 0.25, 0.1, 0.3)):
        f.write("file '%s'\nduration %s\n" % (n, d))
    f.write("file '%s'\n" % names[-1])


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


run('ffmpeg', '-y', '-v', 'error', '-f', 'concat', '-i', 'frames.txt', '-plays', '0', '-f', 'apng', 'moving.png')
run('img2webp', '-loop', '0', '-lossless', '-d', '150', names[0], '-d', '250', names[1], '-d', '100',
    names[2], '-d', '300', names[3], '-o', 'moving.webp')
# What FFmpeg's decoders show after each picture: R, G, B, A, one picture after the other.
for name in ('disposal.gif', 'loop_twice.gif', 'moving.png'):
    run('ffmpeg', '-y', '-v', 'error', '-i', name, '-fps_mode', 'passthrough', '-pix_fmt', 'rgba', '-f', 'rawvideo',
        name + '.rgba')
# The WebP animation's pictures are the frames themselves, each covering the canvas.
with open('moving.webp.rgba', 'wb') as out:
    for n in names:
        run('ffmpeg', '-y', '-v', 'error', '-i', n, '-pix_fmt', 'rgba', '-f', 'rawvideo', 'one.rgba')
        out.write(open('one.rgba', 'rb').read())
for n in names + ['frames.txt', 'one.rgba']:
    os.remove(n)
