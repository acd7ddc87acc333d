#!/usr/bin/env python3
"""Writes the times_*.mkv clips of this folder: Matroska files of 16x16 Motion JPEG pictures whose
clusters carry chosen times, out to the ends of what a signed 64-bit number holds. The time scale
is 1 ms, so a cluster's time is its picture's presentation time in ms; a time below zero is
written as the unsigned number of the same 64 bits, as a mutated file holds it."""
import os
import struct

# One grey 16x16 baseline JPEG, as ffmpeg's mjpeg encoder makes it at -q:v 5.
PICTURE = bytes.fromhex(
    "ffd8ffe000104a46494600010200000100010000fffe00104c61766335392e33372e31303000ffdb004300080a0a0b0a0b0d0d0d0d0d0d100f101010101010101010101012121215151512121210101212141415151717171515151517171919191e1e1c1c2323242b2b33ffc4004a000100000000000000000000000000000000010100000000000000000000000000000000100100000000000000000000000000000000110100000000000000000000000000000000ffc00011080010001003012200021100031100ffda000c03010002110311003f00000fffd9")


def element(ident, body):
    # Sizes are always written in 8 bytes (0x01 and seven bytes), so no size depends on another.
    return ident + bytes([0x01]) + len(body).to_bytes(7, "big") + body


def uint(ident, value, width=None):
    width = width or max(1, (value.bit_length() + 7) // 8)
    return element(ident, value.to_bytes(width, "big"))


def clip(times):
    header = element(b"\x1a\x45\xdf\xa3", uint(b"\x42\x86", 1) + uint(b"\x42\xf7", 1) + uint(b"\x42\xf2", 4)
                     + uint(b"\x42\xf3", 8) + element(b"\x42\x82", b"matroska") + uint(b"\x42\x87", 4)
                     + uint(b"\x42\x85", 2))
    info = element(b"\x15\x49\xa9\x66", uint(b"\x2a\xd7\xb1", 1000000) + element(b"\x4d\x80", b"q")
                   + element(b"\x57\x41", b"q"))
    video = element(b"\xe0", uint(b"\xb0", 16) + uint(b"\xba", 16))
    track = element(b"\xae", uint(b"\xd7", 1) + uint(b"\x73\xc5", 1) + uint(b"\x83", 1)
                    + element(b"\x86", b"V_MJPEG") + video)
    tracks = element(b"\x16\x54\xae\x6b", track)
    clusters = b""
    for t in times:
        # Track 1, no offset from the cluster's time, a key frame.
        block = element(b"\xa3", b"\x81" + struct.pack(">h", 0) + b"\x80" + PICTURE)
        clusters += element(b"\x1f\x43\xb6\x75", uint(b"\xe7", t & (2**64 - 1), 8) + block)
    return header + element(b"\x18\x53\x80\x67", info + tracks + clusters)


CLIPS = {
    # The first picture a whole range of int64 before the last: their distance overflows.
    "times_both_ends.mkv": [-2**62, 0, 2**62],
    # The same from the bottom of the range, and out of order.
    "times_from_the_bottom.mkv": [-2**63 + 2**11, 2**62],
    "times_backwards.mkv": [2**62, -2**62],
    # Far from zero, each way, but 4.096 s apart: an ordinary clip of two pictures.
    "times_far_ahead.mkv": [2**62, 2**62 + 2**12],
    "times_far_behind.mkv": [-2**63 + 2**11, -2**63 + 2**11 + 2**12],
    # Clips that claim 146 million and 37 million years.
    "times_forever.mkv": [0, 40, 2**62],
    "times_near_the_top.mkv": [6 * 2**60, 7 * 2**60],
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, times in CLIPS.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(clip(times))
