#!/usr/bin/env python3
"""Makes the damaged fixtures from the good ones (run in this folder)."""
import struct

def video_strh(b):
    at = b.index(b'strh')
    while b[at + 8:at + 12] != b'vids':
        at = b.index(b'strh', at + 1)
    return at + 8  # start of the strh body

def video_strf(b):
    at = b.index(b'strf', video_strh(b))
    return at + 8

def patch(src, dst, edit):
    b = bytearray(open(src, 'rb').read())
    edit(b)
    open(dst, 'wb').write(b)

def lie_length(b):  # dwLength claims 5000 frames; the file holds 10
    struct.pack_into('<I', b, video_strh(b) + 32, 5000)

def lie_index(b):  # every idx1 offset of the video chunks points 3 bytes off
    at = b.index(b'idx1') + 8
    n = struct.unpack_from('<I', b, at - 4)[0] // 16
    for i in range(n):
        e = at + 16 * i
        if b[e + 2:e + 4] in (b'db', b'dc'):
            struct.pack_into('<I', b, e + 8, struct.unpack_from('<I', b, e + 8)[0] + 3)

def zero_frames(b):
    struct.pack_into('<I', b, video_strh(b) + 32, 0)

def zero_rate(b):
    struct.pack_into('<I', b, video_strh(b) + 24, 0)

def tiny_rate(b):  # dwRate 1, dwScale 2^32 - 1
    struct.pack_into('<II', b, video_strh(b) + 20, 0xFFFFFFFF, 1)

def huge_size(b):  # biWidth 70000
    struct.pack_into('<i', b, video_strf(b) + 4, 70000)

patch('raw_pcm.avi', 'lying_length.avi', lie_length)
patch('raw_pcm.avi', 'lying_index.avi', lie_index)
patch('raw_pcm.avi', 'zero_frames.avi', zero_frames)
patch('raw_pcm.avi', 'zero_rate.avi', zero_rate)
patch('raw_pcm.avi', 'huge_size.avi', huge_size)
patch('raw_pcm.avi', 'tiny_rate.avi', tiny_rate)
data = open('mjpeg_ima.avi', 'rb').read()
open('truncated.avi', 'wb').write(data[:len(data) * 55 // 100])
open('header_only.avi', 'wb').write(data[:300])

def unknown_sound(b):  # wFormatTag 0x1234, which no decoder knows
    at = b.index(b'auds')
    at = b.index(b'strf', at) + 8
    struct.pack_into('<H', b, at, 0x1234)

patch('raw_pcm.avi', 'unknown_sound.avi', unknown_sound)

def audio_strh(b):
    at = b.index(b'strh')
    while b[at + 8:at + 12] != b'auds':
        at = b.index(b'strh', at + 1)
    return at + 8

def gigabyte_sound(b):  # dwScale 1193, dwRate 1: a second of MP3 chunks claims 12 hours (2 GB) of sound
    struct.pack_into('<II', b, audio_strh(b) + 20, 1193, 1)

patch('mp3.avi', 'gigabyte_sound.avi', gigabyte_sound)

def audio_strf(b):
    return b.index(b'strf', audio_strh(b)) + 8

def mp3_align1(b):  # nBlockAlign 1, as some writers leave constant-rate MP3
    struct.pack_into('<H', b, audio_strf(b) + 12, 1)

def mp3_nominal_rate(b):  # nAvgBytesPerSec 1: a nominal figure, nothing like the stream's 4000
    struct.pack_into('<I', b, audio_strf(b) + 8, 1)

patch('mp3.avi', 'mp3_align1.avi', mp3_align1)
patch('mp3.avi', 'mp3_nominal_rate.avi', mp3_nominal_rate)

def video_chunks(b):
    """Offsets of the bodies of the video chunks in the movi list, in file order."""
    at = b.index(b'movi') + 4
    end = len(b)
    while at + 8 <= end:
        tag, size = b[at:at + 4], struct.unpack_from('<I', b, at + 4)[0]
        if tag == b'idx1':
            break
        if tag == b'LIST':
            at += 12
            continue
        if tag[2:4] in (b'dc', b'db'):
            yield at + 8, size
        at += 8 + size + (size & 1)

def hide_huffman_tables(b, first):
    """Turns the DHT segments of the pictures from number `first` on into comments of the same length."""
    for n, (body, size) in enumerate(video_chunks(b)):
        if n < first:
            continue
        at = body
        while at + 4 <= body + size and b[at:at + 2] != b'\xff\xda':
            if b[at:at + 2] == b'\xff\xc4':
                b[at + 1] = 0xFE
            at += 2 if b[at + 1] in (0xD8, 0xFF) else 2 + struct.unpack_from('>H', b, at + 2)[0]

patch('mjpeg_std_tables.avi', 'mjpeg_no_dht.avi', lambda b: hide_huffman_tables(b, 0))
patch('mjpeg_ima.avi', 'mjpeg_first_dht.avi', lambda b: hide_huffman_tables(b, 1))

def claim_720p(b):
    """The pictures stay 32 x 24; the format claims 1280 x 720, large enough for keyframe groups on threads."""
    struct.pack_into('<ii', b, video_strf(b) + 4, 1280, 720)

def idx1_entry(b, n):
    return b.index(b'idx1') + 8 + 16 * n

def false_key(b):  # idx1 flags P picture 6 a keyframe
    claim_720p(b)
    struct.pack_into('<I', b, idx1_entry(b, 6) + 4, 0x10)

def damaged_key(b):  # the second half of keyframe 12 zeroed
    claim_720p(b)
    body, size = list(video_chunks(b))[12]
    b[body + size // 2:body + size] = bytes(size - size // 2)

def unlisted_chunk(b):  # video chunk 1 renamed JUNK, which idx1 still lists as frame 1
    claim_720p(b)
    body, _ = list(video_chunks(b))[1]
    b[body - 8:body - 4] = b'JUNK'

patch('mpeg4_tiny.avi', 'groups_claimed_720p.avi', claim_720p)
patch('mpeg4_tiny.avi', 'groups_false_key.avi', false_key)
patch('mpeg4_tiny.avi', 'groups_damaged_key.avi', damaged_key)
patch('mpeg4_tiny.avi', 'groups_unlisted_chunk.avi', unlisted_chunk)

def short_chunks(b):  # video chunks 3 and 4 keep 16 of their bytes; a JUNK chunk fills the rest
    video_entries = [e for e in range(b.index(b'idx1') + 8, len(b) - 15, 16) if b[e + 2:e + 4] in (b'dc', b'db')]
    for n in (3, 4):
        body, size = list(video_chunks(b))[n]
        struct.pack_into('<I', b, body - 4, 16)
        b[body + 16:body + 24] = b'JUNK' + struct.pack('<I', size - 24)
        struct.pack_into('<I', b, video_entries[n] + 12, 16)

patch('pal8_u8.avi', 'pal8_short_chunks.avi', short_chunks)

def first_chunk(payload):
    """A video chunk holding payload (b'' for an empty one) put before the first picture, listed in
    idx1, as some writers begin: every picture's chunk number is one more than in the good file."""
    def edit(b):
        padded = payload + b'\0' * (len(payload) & 1)
        grown = 8 + len(padded)
        movi = b.index(b'movi')
        b[movi + 4:movi + 4] = b'00dc' + struct.pack('<I', len(payload)) + padded
        idx1 = b.index(b'idx1')
        count = struct.unpack_from('<I', b, idx1 + 4)[0] // 16
        for e in range(idx1 + 8, idx1 + 8 + 16 * count, 16):
            struct.pack_into('<I', b, e + 8, struct.unpack_from('<I', b, e + 8)[0] + grown)
        b[idx1 + 8:idx1 + 8] = b'00dc' + struct.pack('<III', 0x10, 4, len(payload))
        struct.pack_into('<I', b, idx1 + 4, 16 * (count + 1))
        struct.pack_into('<I', b, movi - 4, struct.unpack_from('<I', b, movi - 4)[0] + grown)
        struct.pack_into('<I', b, 4, struct.unpack_from('<I', b, 4)[0] + 16 + grown)
        # One frame more in the main header, the stream header and the extended header.
        for at in (b.index(b'avih') + 8 + 16, video_strh(b) + 32, b.index(b'dmlh') + 8):
            struct.pack_into('<I', b, at, struct.unpack_from('<I', b, at)[0] + 1)
    return edit

empty_first_chunk = first_chunk(b'')

def first_headers():
    """The headers that begin mpeg4_long.avi's first picture, up to its first picture start code."""
    b = open('mpeg4_long.avi', 'rb').read()
    body, size = next(video_chunks(b))
    return b[body:b.index(b'\x00\x00\x01\xb6', body)]

patch('colour_count.avi', 'empty_first_mjpeg.avi', empty_first_chunk)
patch('mpeg4_long.avi', 'empty_first_mpeg4.avi', empty_first_chunk)
patch('mpeg4_long.avi', 'header_first_mpeg4.avi', first_chunk(first_headers()))

def unreadable_pictures(b):  # Motion JPEG chunks 30 to 33 filled with bytes no decoder takes for a picture
    for body, size in list(video_chunks(b))[30:34]:
        b[body:body + size] = b'\x55' * size

patch('colour_count.avi', 'mjpeg_unreadable_run.avi', unreadable_pictures)
