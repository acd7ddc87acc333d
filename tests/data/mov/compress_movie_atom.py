#!/usr/bin/env python3
"""Copies a movie whose movie atom comes last and stores that atom compressed ('cmov': a 'dcom'
naming zlib and a 'cmvd' holding the inflated size and the deflated atom), the way QuickTime's
"compressed movie header" saves it.  Usage: compress_movie_atom.py in.mov out.mov"""
import struct
import sys
import zlib

data = open(sys.argv[1], 'rb').read()
offset = 0
while offset < len(data):
    size, kind = struct.unpack('>I4s', data[offset:offset + 8])
    if kind == b'moov':
        break
    offset += size
else:
    raise SystemExit('no movie atom')
assert offset + size == len(data), 'the movie atom must come last'


def atom(kind, body):
    return struct.pack('>I4s', 8 + len(body), kind) + body


moov = data[offset:offset + size]
cmov = atom(b'cmov', atom(b'dcom', b'zlib') + atom(b'cmvd', struct.pack('>I', len(moov)) + zlib.compress(moov, 9)))
open(sys.argv[2], 'wb').write(data[:offset] + atom(b'moov', cmov))
