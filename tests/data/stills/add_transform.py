#!/usr/bin/env python3
"""Gives a HEIF file's primary picture one more transformative property (irot or imir), as a
phone records how it was held: add_transform.py IN OUT irot|imir VALUE."""
import struct, sys

data = bytearray(open(sys.argv[1], 'rb').read())
kind, value = sys.argv[3].encode(), int(sys.argv[4])


def boxes(start, end):
    at = start
    while at + 8 <= end:
        size, name = struct.unpack('>I4s', data[at:at + 8])
        yield name, at, size
        at += size


def child(start, end, name):
    return next((a, s) for n, a, s in boxes(start, end) if n == name)


meta_at, meta_size = child(0, len(data), b'meta')
meta_body = meta_at + 12  # a full box
pitm_at, _ = child(meta_body, meta_at + meta_size, b'pitm')
primary = struct.unpack('>H', data[pitm_at + 12:pitm_at + 14])[0]
iprp_at, iprp_size = child(meta_body, meta_at + meta_size, b'iprp')
ipco_at, ipco_size = child(iprp_at + 8, iprp_at + iprp_size, b'ipco')
properties = sum(1 for _ in boxes(ipco_at + 8, ipco_at + ipco_size))
ipma_at, ipma_size = child(iprp_at + 8, iprp_at + iprp_size, b'ipma')
iloc_at, _ = child(meta_body, meta_at + meta_size, b'iloc')
assert data[ipma_at + 8] == 0 and not (data[ipma_at + 11] & 1), 'ipma version 0 with 7-bit indices expected'

# The primary item's association list gains the new property, marked essential.
at = ipma_at + 16
for _ in range(struct.unpack('>I', data[ipma_at + 12:ipma_at + 16])[0]):
    item, count = struct.unpack('>HB', data[at:at + 3])
    if item == primary:
        data[at + 2] = count + 1
        data[at + 3 + count:at + 3 + count] = bytes([0x80 | (properties + 1)])
        break
    at += 3 + count
grown = 1
new_box = struct.pack('>I4sB', 9, kind, value)
data[ipco_at + ipco_size:ipco_at + ipco_size] = new_box
grown += len(new_box)
for box_at in (ipco_at,):
    struct.pack_into('>I', data, box_at, struct.unpack('>I', data[box_at:box_at + 4])[0] + len(new_box))
for box_at, extra in ((ipma_at + (len(new_box) if ipma_at > ipco_at else 0), 1), (iprp_at, grown), (meta_at, grown)):
    struct.pack_into('>I', data, box_at, struct.unpack('>I', data[box_at:box_at + 4])[0] + extra)

# The data lies after the meta box, at absolute offsets that have moved by what was added.
version = data[iloc_at + 8]
sizes = data[iloc_at + 12], data[iloc_at + 13]
offset_size, length_size, base_size = sizes[0] >> 4, sizes[0] & 15, sizes[1] >> 4
index_size = sizes[1] & 15 if version else 0
at = iloc_at + 14
count = struct.unpack('>H' if version < 2 else '>I', data[at:at + (2 if version < 2 else 4)])[0]
at += 2 if version < 2 else 4


def read(n):
    return int.from_bytes(data[at:at + n], 'big') if n else 0


def shift(n):
    if n:
        data[at:at + n] = (read(n) + grown).to_bytes(n, 'big')


for _ in range(count):
    at += 2 if version < 2 else 4
    method = 0
    if version:
        method = struct.unpack('>H', data[at:at + 2])[0] & 15
        at += 2
    at += 2
    base = read(base_size)
    if method == 0 and base:
        shift(base_size)
    at += base_size
    extents = struct.unpack('>H', data[at:at + 2])[0]
    at += 2
    for _ in range(extents):
        at += index_size
        if method == 0 and not base:
            shift(offset_size)
        at += offset_size + length_size
open(sys.argv[2], 'wb').write(data)
