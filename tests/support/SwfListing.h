#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

/// One tag of a written SWF file.
struct SwfTagView {
  uint16_t code = 0;
  std::vector<uint8_t> body;
  bool longHeader = false;
};

/// A written SWF file taken apart: the header fields and the tags, End tag included.
struct SwfView {
  bool valid = false;  ///< signature, lengths and tag framing all consistent
  std::string error;   ///< what was wrong when not valid
  uint8_t version = 0;
  uint32_t fileLength = 0;  ///< as the header states it
  unsigned rectBits = 0;
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  unsigned frameRate = 0;  ///< integer part
  unsigned frameCount = 0;
  size_t headerLength = 0;
  std::vector<SwfTagView> tags;
};

[[nodiscard]] SwfView parseSwf(std::span<const uint8_t> file);

/// The picture's own JPEG stream in a DefineBitsJPEG2 body: after the character id and the
/// FF D9 FF D8 prefix, before the closing FF D9 our movies add.
[[nodiscard]] inline std::vector<uint8_t> jpegOf(const SwfTagView& tag) {
  return {tag.body.begin() + 6, tag.body.end() - 2};
}

/// One line for the header, then one per tag: its name and code, body length, and the body bytes
/// in hex for bodies up to 32 bytes, otherwise an FNV-1a checksum of the body. A failing
/// comparison of two listings names the tag that changed.
[[nodiscard]] std::vector<std::string> listSwf(std::span<const uint8_t> file);

/// Bytes as "1B 08 01 00"; and back (spaces and line breaks ignored).
[[nodiscard]] std::string toHex(std::span<const uint8_t> bytes);
[[nodiscard]] std::vector<uint8_t> fromHex(std::string_view hex);

/// The whole file; empty when it cannot be read.
[[nodiscard]] std::vector<uint8_t> readFileBytes(const std::string& path);

}  // namespace quillon::test
