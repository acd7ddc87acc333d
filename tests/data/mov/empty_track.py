#!/usr/bin/env python3
"""Copies a movie and empties its first track's sample table (every table's entry count set to
0) and turns its edit list into one empty edit: the movie still claims its duration, but holds no
sample to show.  Usage: empty_track.py in.mov out.mov"""
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())


def find(start, end, path):
    while start + 8 <= end:
        size, kind = struct.unpack('>I4s', data[start:start + 8])
        if kind == path[0].encode():
            return start + 8 if len(path) == 1 else find(start + 8, start + size, path[1:])
        start += size
    return None


stbl = ['moov', 'trak', 'mdia', 'minf', 'stbl']
for table, count_at in (('stts', 4), ('stss', 4), ('ctts', 4), ('stsc', 4), ('stsz', 8), ('stco', 4)):
    body = find(0, len(data), stbl + [table])
    if body is not None:
        struct.pack_into('>I', data, body + count_at, 0)
elst = find(0, len(data), ['moov', 'trak', 'edts', 'elst'])
if elst is not None:
    # version 0: entry count, then (segment duration, media time, rate) per entry
    struct.pack_into('>I', data, elst + 4, 1)
    struct.pack_into('>i', data, elst + 12, -1)
open(sys.argv[2], 'wb').write(data)
