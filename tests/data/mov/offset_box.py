#!/usr/bin/env python3
"""Copies a movie and moves its first track by (16, 8) pixels through the track header's matrix,
so that the movie box starts at 16,8 instead of 0,0.  Usage: offset_box.py in.mov out.mov"""
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())


def find(start, end, path):
    while start + 8 <= end:
        size, kind = struct.unpack('>I4s', data[start:start + 8])
        if kind == path[0].encode():
            return start + 8 if len(path) == 1 else find(start + 8, start + size, path[1:])
        start += size
    raise SystemExit('no ' + '/'.join(path))


tkhd = find(0, len(data), ['moov', 'trak', 'tkhd'])
assert data[tkhd] == 0, 'version 0 track header expected'
matrix = tkhd + 40
struct.pack_into('>ii', data, matrix + 24, 16 << 16, 8 << 16)
open(sys.argv[2], 'wb').write(data)
