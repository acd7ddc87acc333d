#!/usr/bin/env python3
"""Writes the WAVE fixtures of this folder (see NOTES.md). Deterministic: run again to rebuild."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(cid, body, pad=True):
    out = cid + struct.pack('<I', len(body)) + body
    if pad and len(body) % 2:
        out += b'\0'
    return out


def fmt(tag=1, channels=1, rate=44100, bits=16, extra=None):
    align = channels * bits // 8
    body = struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits)
    if extra is not None:
        body += struct.pack('<H', len(extra)) + extra
    return chunk(b'fmt ', body)


def riff(*chunks, riff_size=None):
    body = b'WAVE' + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body) if riff_size is None else riff_size) + body


def pcm16(frames, channels, rate, freq=440.0):
    out = bytearray()
    for i in range(frames):
        v = int(12000 * math.sin(2 * math.pi * freq * i / rate))
        for c in range(channels):
            out += struct.pack('<h', v if c == 0 else -v)
    return bytes(out)


def pcm8(frames, rate, freq=440.0):
    return bytes(128 + int(100 * math.sin(2 * math.pi * freq * i / rate)) for i in range(frames))


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


info = chunk(b'LIST', b'INFO' + chunk(b'INAM', b'tone\0'))  # INAM body 5 bytes: padded

# Files the reader accepts.
write('pcm16_stereo_44100.wav', riff(fmt(channels=2, rate=44100), chunk(b'data', pcm16(1000, 2, 44100))))
write('pcm8_mono_11025.wav', riff(fmt(rate=11025, bits=8), chunk(b'data', pcm8(1000, 11025))))
write('pcm16_mono_8000.wav', riff(fmt(rate=8000), chunk(b'data', pcm16(800, 1, 8000))))
write('pcm16_stereo_48000.wav', riff(fmt(channels=2, rate=48000), chunk(b'data', pcm16(960, 2, 48000))))
write('pcm16_mono_22000.wav', riff(fmt(rate=22000), chunk(b'data', pcm16(500, 1, 22000))))
write('list_before_data.wav',
      riff(fmt(rate=22050), info, chunk(b'bext', b'\1\2\3'), chunk(b'data', pcm16(300, 1, 22050))))
write('fact_and_trailing_chunks.wav',
      riff(fmt(rate=22050), chunk(b'fact', struct.pack('<I', 300)), chunk(b'data', pcm16(300, 1, 22050)),
           chunk(b'id3 ', b'ID3\3\0\0\0\0\0\0'), chunk(b'cue ', struct.pack('<I', 0))))
# An odd chunk whose writer left out the pad byte is read as written.
write('odd_chunk_unpadded.wav',
      riff(fmt(rate=22050), chunk(b'junk', b'\1\2\3', pad=False), chunk(b'data', pcm16(300, 1, 22050))))
# Odd-sized data of 16-bit stereo: the last, partial frame is not a sample.
write('odd_data_size.wav', riff(fmt(channels=2, rate=44100), chunk(b'data', pcm16(100, 2, 44100) + b'\7')))
ksdataformat_pcm = bytes.fromhex('0100000000001000800000aa00389b71')
write('extensible_pcm16.wav',
      riff(fmt(tag=0xFFFE, channels=2, rate=44100, extra=struct.pack('<HI', 16, 3) + ksdataformat_pcm),
           chunk(b'data', pcm16(200, 2, 44100))))

# Files the reader rejects, each for one reason.
M = 'malformed/'
ok_data = chunk(b'data', pcm16(100, 1, 22050))
write(M + 'empty.wav', b'')
write(M + 'truncated_riff_header.wav', b'RIFF\x10\0')
write(M + 'not_riff.wav', b'RIFX' + riff(fmt(), ok_data)[4:])
write(M + 'not_wave.wav', riff(fmt(), ok_data).replace(b'WAVE', b'AVI ', 1))
write(M + 'data_before_fmt.wav', riff(ok_data, fmt()))
write(M + 'fmt_is_last_chunk.wav', riff(fmt()))
write(M + 'no_data_chunk.wav', riff(fmt(), info))
write(M + 'data_claims_more_than_file.wav', riff(fmt(), b'data' + struct.pack('<I', 1 << 20) + pcm16(50, 1, 22050)))
write(M + 'chunk_size_past_end.wav', riff(fmt(), b'LIST' + struct.pack('<I', 0xFFFFFFF0) + b'INFO', ok_data))
write(M + 'truncated_chunk_header.wav', riff(fmt(), b'da'))
write(M + 'fmt_too_short.wav', riff(chunk(b'fmt ', struct.pack('<HHI', 1, 1, 22050)), ok_data))
write(M + 'fmt_claims_more_than_file.wav', riff(b'fmt ' + struct.pack('<I', 100) + struct.pack('<HHIIH', 1, 1, 22050, 44100, 2)))
write(M + 'pcm24.wav', riff(fmt(bits=24, rate=44100), chunk(b'data', b'\0' * 300)))
write(M + 'pcm12.wav', riff(fmt(bits=12, rate=44100), ok_data))
write(M + 'three_channels.wav', riff(fmt(channels=3), chunk(b'data', pcm16(100, 3, 44100))))
write(M + 'zero_channels.wav', riff(fmt(channels=0), ok_data))
write(M + 'float32.wav', riff(fmt(tag=3, bits=32, extra=b''), chunk(b'data', struct.pack('<100f', *([0.25] * 100)))))
write(M + 'ima_adpcm.wav', riff(fmt(tag=0x11, bits=4, extra=struct.pack('<H', 505)), ok_data))
write(M + 'extensible_float.wav',
      riff(fmt(tag=0xFFFE, channels=1, rate=44100, bits=32,
               extra=struct.pack('<HI', 32, 4) + bytes.fromhex('0300000000001000800000aa00389b71')),
           chunk(b'data', b'\0' * 400)))
write(M + 'rate_zero.wav', riff(fmt(rate=0), ok_data))
write(M + 'rate_800000.wav', riff(fmt(rate=800000), ok_data))
write(M + 'riff_size_ends_before_chunks.wav', riff(fmt(), ok_data, riff_size=4))
