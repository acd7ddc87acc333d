#pragma once

#include <array>
#include <cstdint>

namespace quillon::adpcm {

/// The IMA ADPCM step sizes, shared by every SWF ADPCM code size.
inline constexpr std::array<int, 89> kStepTable = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

/// Step index adjustment by code magnitude (the code without its sign bit), one row per code
/// size from 2 to 5 bits.
inline constexpr int kAdjust2[] = {-1, 2};
inline constexpr int kAdjust3[] = {-1, -1, 2, 4};
inline constexpr int kAdjust4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
inline constexpr int kAdjust5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
inline constexpr const int* kIndexAdjustments[] = {kAdjust2, kAdjust3, kAdjust4, kAdjust5};

/// SWF ADPCM packets: one raw frame, then 4095 coded ones.
inline constexpr uint32_t kFramesPerPacket = 4096;
/// A packet's raw frame: a 16-bit sample and a 6-bit step index a channel.
inline constexpr uint64_t kPacketHeaderBits = 22;

/// The sample frames a reader that knows only a stream's size finds in `bytes` bytes, as FFmpeg's
/// does: after the 2-bit code-size field, packets of kFramesPerPacket frames, and in what is left
/// every packet header or frame of codes that fits, padding bits included.
constexpr uint64_t framesInBytes(uint64_t bytes, int channels, int codeBits) {
  if (bytes == 0) return 0;
  const auto perChannel = static_cast<uint64_t>(channels);
  const uint64_t bits = bytes * 8 - 2, header = kPacketHeaderBits * perChannel;
  const uint64_t frame = static_cast<uint64_t>(codeBits) * perChannel,
                 packet = header + (kFramesPerPacket - 1) * frame;
  const uint64_t left = bits % packet;
  return bits / packet * kFramesPerPacket + (left >= header ? 1 + (left - header) / frame : 0);
}

}  // namespace quillon::adpcm
