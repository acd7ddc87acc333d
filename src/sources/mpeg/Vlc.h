#pragma once

#include <cstdint>

#include "sources/mpeg/BitReader.h"
#include "sources/mpeg/MpegError.h"

namespace quillon::mpeg {

/// One slot of a lookup table indexed by the next `bits` bits: the decoded value and the code
/// length; length 0 marks bits that start no code.
struct VlcEntry {
  int8_t value;
  uint8_t length;
};

/// A DCT coefficient code (run, level) without its sign bit; run kEob and kEscape mark those.
struct DctEntry {
  uint8_t run;
  uint8_t level;
  uint8_t length;
};

/// macroblock_type flags.
namespace mb {
inline constexpr int kQuant = 1;
inline constexpr int kForward = 2;
inline constexpr int kBackward = 4;
inline constexpr int kPattern = 8;
inline constexpr int kIntra = 16;
}  // namespace mb

inline constexpr int kMbaStuffing = 34;
inline constexpr int kMbaEscape = 35;

/// The variable-length code tables of ISO/IEC 11172-2 annex B, as lookup tables sized so that
/// every index a peek can produce lies inside them.
struct VlcTables {
  static constexpr int kMbaBits = 11;
  static constexpr int kMbTypeBits = 6;
  static constexpr int kCbpBits = 9;
  static constexpr int kMotionBits = 11;
  static constexpr int kDcLumaBits = 7;
  static constexpr int kDcChromaBits = 8;
  static constexpr uint8_t kEob = 64;
  static constexpr uint8_t kEscape = 65;

  VlcEntry mba[1 << kMbaBits];
  VlcEntry mbTypeI[1 << kMbTypeBits];
  VlcEntry mbTypeP[1 << kMbTypeBits];
  VlcEntry mbTypeB[1 << kMbTypeBits];
  VlcEntry mbTypeD[1 << kMbTypeBits];
  VlcEntry cbp[1 << kCbpBits];
  VlcEntry motion[1 << kMotionBits];
  VlcEntry dcLuma[1 << kDcLumaBits];
  VlcEntry dcChroma[1 << kDcChromaBits];
  /// dct_coeff_next, for codes of at most five leading zeros, by the first 8 bits.
  DctEntry dctShort[256];
  /// dct_coeff_next, for codes of six or more leading zeros, by the 10 bits after those six.
  DctEntry dctLong[1024];
};

[[nodiscard]] const VlcTables& vlcTables();

inline int decodeVlc(BitReader& r, const VlcEntry* table, int bits) {
  VlcEntry e = table[r.peek(bits)];
  if (e.length == 0) damaged("invalid variable-length code");
  r.skip(e.length);
  return e.value;
}

}  // namespace quillon::mpeg
