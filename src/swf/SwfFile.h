#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "swf/SwfTag.h"
#include "swf/SwfValues.h"

namespace quillon {

/// The file version of every movie but a video stream's, which needs 6 for its video tags.
inline constexpr uint8_t kSwfVersion = 4;
inline constexpr uint8_t kVideoSwfVersion = 6;

/// An uncompressed SWF file of version 4: the header, the tags in the order added, the End tag.
class SwfFile {
 public:
  /// The most frames the header's 16-bit frame count can hold.
  static constexpr uint32_t kMaxFrames = 65535;

  SwfFile() = default;
  SwfFile(const SwfFile&) = delete;
  SwfFile& operator=(const SwfFile&) = delete;

  /// Takes the tag; a ShowFrame tag counts one frame.
  void add(std::unique_ptr<SwfTag> tag);
  [[nodiscard]] uint32_t frameCount() const { return frameCount_; }

  /// Writes the file at `path`. The bytes go to a temporary file beside `path` that replaces it
  /// only once complete; on any failure nothing is left behind, an existing file at `path` is
  /// untouched, and the result says why (with the system's error number where it refused a call). A movie of
  /// more than kMaxFrames frames, one of 4 GiB or more, or one built after the character ids ran out, is
  /// refused before anything is written. `ids`, the counter the tags took their ids from, is reset once the
  /// temporary file could be created, even if a later step fails; when it could not be created the counter
  /// goes on.
  [[nodiscard]] Status write(const std::string& path, Twips frameWidth, Twips frameHeight, Fixed8_8 frameRate,
                             CharacterIdCounter& ids);

 private:
  std::vector<std::unique_ptr<SwfTag>> tags_;
  uint32_t frameCount_ = 0;
};

/// The file header for a file of `fileLength` bytes: 21 bytes for frames below 16384 twips, more
/// when the frame RECT needs wider fields. Exposed for tests of the widening.
[[nodiscard]] SwfBuffer swfHeader(uint32_t fileLength, Twips frameWidth, Twips frameHeight,
                                  Fixed8_8 frameRate, uint16_t frameCount, uint8_t version = kSwfVersion);
/// The size swfHeader() will take for this frame size.
[[nodiscard]] size_t swfHeaderLength(Twips frameWidth, Twips frameHeight);

}  // namespace quillon
