#!/usr/bin/env python3
"""Writes the WebP, TIFF and HEIF fixtures of this folder (run it here; see NOTES.md)."""
import struct, subprocess, zlib

W, H = 13, 9  # odd on both sides


def pixel(x, y):
    # A picture no turn or mirror maps onto itself: red grows to the right, green downwards.
    return (x * 255 // (W - 1), y * 255 // (H - 1), 64 + (x + y) * 8)


def alpha(x, y):
    return 255 if x < 4 else 0 if x > 8 else 128


def ppm(name, rgb=pixel):
    with open(name, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (W, H))
        f.write(bytes(c for y in range(H) for x in range(W) for c in rgb(x, y)))


def png(name, kind='rgba'):
    """RGBA (colour type 6), RGB (2) or 16-bit RGB of the picture."""
    def px(x, y):
        if kind == 'rgba':
            return pixel(x, y) + (alpha(x, y),)
        if kind == 'rgb16':
            return tuple(b for c in pixel(x, y) for b in struct.pack('>H', c * 257))
        return pixel(x, y)
    raw = b''.join(b'\0' + bytes(c for x in range(W) for c in px(x, y)) for y in range(H))
    depth, colour = (16, 2) if kind == 'rgb16' else (8, 6 if kind == 'rgba' else 2)
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    with open(name, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, depth, colour, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def tiff(name, photometric, bits, samples, data, extra=(), colormap=None):
    """An uncompressed little-endian TIFF of one strip."""
    entries = [(256, 3, 1, W), (257, 3, 1, H), (258, 3, samples, bits), (259, 3, 1, 1), (262, 3, 1, photometric),
               (273, 4, 1, 0), (277, 3, 1, samples), (278, 3, 1, H), (279, 4, 1, len(data))] + list(extra)
    if colormap:
        entries.append((320, 3, len(colormap), colormap))
    entries.sort()
    header = 8
    ifd_size = 2 + 12 * len(entries) + 4
    blobs = b''
    out = []
    offset_data = header + ifd_size
    for tag, kind, count, value in entries:
        size = {3: 2, 4: 4}[kind]
        if count * size > 4:
            values = value if isinstance(value, (list, tuple)) else [value] * count
            out.append((tag, kind, count, offset_data + len(blobs)))
            blobs += b''.join(struct.pack('<H' if kind == 3 else '<I', v) for v in values)
        else:
            out.append((tag, kind, count, value))
    strip = offset_data + len(blobs)
    ifd = struct.pack('<H', len(out))
    for tag, kind, count, value in out:
        if tag == 273:
            value = strip
        ifd += struct.pack('<HHI', tag, kind, count) + (struct.pack('<HH', value, 0) if kind == 3 and count == 1
                                                         else struct.pack('<I', value))
    ifd += b'\0\0\0\0'
    with open(name, 'wb') as f:
        f.write(b'II*\0' + struct.pack('<I', header) + ifd + blobs + data)


def samples(fn):
    return bytes(v for y in range(H) for x in range(W) for v in fn(x, y))


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


ppm('picture.ppm')
png('alpha.png')
png('picture.png', 'rgb')
png('picture16.png', 'rgb16')
run('cwebp', '-quiet', '-q', '95', 'picture.png', '-o', 'lossy.webp')
run('cwebp', '-quiet', '-lossless', 'picture.png', '-o', 'lossless.webp')
run('cwebp', '-quiet', '-lossless', '-exact', 'alpha.png', '-o', 'alpha.webp')

tiff('rgb8.tif', 2, 8, 3, samples(pixel))
tiff('rgb16.tif', 2, 16, 3, b''.join(struct.pack('<HHH', *(c * 257 for c in pixel(x, y)))
                                      for y in range(H) for x in range(W)))
tiff('gray8.tif', 1, 8, 1, samples(lambda x, y: (pixel(x, y)[0],)))
# Palette: index x + y's colour is (x + y) · 16 in red, 255 − that in blue.
cmap = [min(255, i * 16) * 257 for i in range(256)] + [0] * 256 + [(255 - min(255, i * 16)) * 257 for i in range(256)]
tiff('palette8.tif', 3, 8, 1, samples(lambda x, y: (x + y,)), colormap=cmap)
# CMYK: the picture's inks as print tools would separate it without black, plus a black column.
tiff('cmyk8.tif', 5, 8, 4, samples(lambda x, y: tuple(255 - c for c in pixel(x, y)) + ((255 if x == 0 else 0),)),
     extra=[(332, 3, 1, 1)])
# RGBA with unassociated alpha (ExtraSamples 2), as image editors save a transparent layer.
tiff('alpha.tif', 2, 8, 4, samples(lambda x, y: pixel(x, y) + (alpha(x, y),)), extra=[(338, 3, 1, 2)])
run('tiffcp', 'rgb8.tif', 'gray8.tif', 'two_pages.tif')
run('tiffcp', 'rgb8.tif', 'turned6.tif')
run('tiffset', '-s', '274', '6', 'turned6.tif')

run('heif-enc', '-L', '-o', 'lossless.heic', 'picture.png')
run('heif-enc', '-q', '95', '-o', 'alpha.heic', 'alpha.png')
run('heif-enc', '-A', '-L', '-o', 'lossless.avif', 'picture.png')
# aom aborts on a 4:4:4 picture of 10 bits; 4:2:2 it writes.
run('heif-enc', '-A', '-q', '95', '-p', 'chroma=422', '-o', 'ten_bit.avif', 'picture16.png')
run('heif-enc', '-q', '95', '-o', 'ten_bit.heic', 'picture16.png')
import os
os.remove('picture16.png')

# What the libraries' own tools decode from the lossy files, for the test to compare with.
run('dwebp', 'lossy.webp', '-o', 'lossy.webp.png')
for name in ('lossless.heic', 'alpha.heic', 'ten_bit.heic', 'lossless.avif', 'ten_bit.avif'):
    run('heif-convert', name, name + '.png')

# Damaged files for ../malformed-images: each must be refused cleanly.
M = '../malformed-images/'
for name, out in (('lossless.webp', 'webp_truncated.webp'), ('rgb8.tif', 'tiff_truncated_strip.tif'),
                  ('lossless.heic', 'heic_truncated.heic'), ('lossless.avif', 'avif_truncated.avif')):
    data = open(name, 'rb').read()
    open(M + out, 'wb').write(data[:len(data) // 2])
# A TIFF header claiming 60000 × 60000 pixels over a strip of a few bytes.
W, H = 60000, 60000
tiff(M + 'tiff_claims_60000_square.tif', 2, 8, 3, b'\0' * 16)
# One sample of 55816 bits, 44718 samples a pixel: a bit count past what an int holds.
W, H = 13, 9
with open(M + 'tiff_absurd_bits_per_pixel.tif', 'wb') as f:
    entries = [(256, 13), (257, 9), (258, 55816), (259, 1), (262, 1), (273, 98), (277, 44718)]
    f.write(b'II*\0' + struct.pack('<IH', 8, len(entries)) +
            b''.join(struct.pack('<HHIHH', tag, 3 if tag != 273 else 4, 1, value, 0) for tag, value in entries) +
            b'\0\0\0\0' + bytes(range(0, 256, 8)))
# Three strips of three rows, of which only the first is in the file: libtiff, unless told to
# stop, fills the rows of a strip it cannot read from whatever its strip buffer last held.
with open(M + 'tiff_strips_past_the_end.tif', 'wb') as f:
    rows, strip = 3, 13 * 3 * 3
    entries = [(256, 3, 1, 13), (257, 3, 1, 9), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 3, 122),
               (277, 3, 1, 3), (278, 3, 1, rows), (279, 4, 3, 134)]
    ifd = struct.pack('<H', len(entries)) + b''.join(
        struct.pack('<HHI', tag, kind, count) + (struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value))
        for tag, kind, count, value in entries) + b'\0\0\0\0'
    assert 8 + len(ifd) == 122
    offsets = struct.pack('<3I', 146, 4096, 8192)
    counts = struct.pack('<3I', strip, strip, strip)
    f.write(b'II*\0' + struct.pack('<I', 8) + ifd + offsets + counts + bytes(range(strip)))

# The turn and the mirror a phone records, added to the primary picture's properties.
run('python3', 'add_transform.py', 'lossless.heic', 'turned.heic', 'irot', '1')  # a quarter turn anticlockwise
run('python3', 'add_transform.py', 'lossless.avif', 'mirrored.avif', 'imir', '0')  # mode 0: top and bottom swapped

# A WebP whose EXIF chunk says Orientation 6: a TIFF header and one IFD entry, as cameras write.
with open('orientation6.exif', 'wb') as f:
    f.write(b'II*\0' + struct.pack('<I', 8) + struct.pack('<H', 1) + struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0) +
            b'\0\0\0\0')
run('webpmux', '-set', 'exif', 'orientation6.exif', 'lossless.webp', '-o', 'turned6.webp')
os.remove('orientation6.exif')
