#pragma once

// The RIFF AVI header list read by our own code: the streams' headers and format records, in
// file order. The chunks themselves are demultiplexed on the platform layer (platform/AviFile.h).

#include <cstdint>
#include <string>
#include <vector>

#include "base/Result.h"

namespace quillon {

[[nodiscard]] constexpr uint32_t fourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
inline constexpr uint32_t kAviStreamVideo = fourCc('v', 'i', 'd', 's');
inline constexpr uint32_t kAviStreamAudio = fourCc('a', 'u', 'd', 's');

/// A stream's header as the file stores it (the RIFF AVI 'strh' chunk).
struct AviStreamInfo {
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  /// Samples of the stream: frames for video; blocks of sampleSize bytes, or chunks when
  /// sampleSize is 0, for audio. Never more than the file could hold.
  uint32_t length = 0;
  uint32_t sampleSize = 0;
  int32_t frameRect[4] = {0, 0, 0, 0};  ///< left, top, right, bottom
};

/// One stream of the header list: its header, with `length` already cut to what the file could
/// hold, and its stored format record ('strf').
struct AviStreamHeader {
  AviStreamInfo info;
  std::vector<uint8_t> format;
};

struct AviHeader {
  uint64_t fileSize = 0;
  std::vector<AviStreamHeader> streams;  ///< never empty once read
};

/// Reads the header list of the AVI file at `path`; fails, with a reason naming the path, when the
/// file cannot be opened, is no RIFF AVI, or lists no streams.
[[nodiscard]] Result<AviHeader> readAviHeader(const std::string& path);

}  // namespace quillon
