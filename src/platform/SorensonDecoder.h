#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/Result.h"

namespace quillon {

/// Decodes a Sorenson H.263 stream, one SWF VideoFrame's bytes at a time, into 32-bit pictures
/// (blue, green, red, 255 in memory order: what a little-endian 0xffRRGGBB word holds). Each
/// picture after a keyframe is coded against the one before, so the frames must come in order
/// from a keyframe; restart() forgets the picture held, for a jump back.
class SorensonDecoder {
 public:
  /// The largest picture decoded, in pixels: a damaged header cannot make it allocate more.
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;

  ~SorensonDecoder();
  SorensonDecoder(const SorensonDecoder&) = delete;
  SorensonDecoder& operator=(const SorensonDecoder&) = delete;

  /// Fails, saying why, when libavcodec has no decoder for the stream.
  [[nodiscard]] static Result<std::unique_ptr<SorensonDecoder>> open();

  /// Whether a frame's bytes start a keyframe, which decodes without the pictures before it.
  /// False for bytes too short or damaged to tell.
  [[nodiscard]] static bool isKeyframe(std::span<const uint8_t> data);

  /// Decodes the next frame of the stream. Fails, saying why, for bytes that do not decode; the
  /// picture held before is then kept.
  [[nodiscard]] Status decode(std::span<const uint8_t> data);
  void restart();

  /// The latest picture decoded: 0 × 0 before the first.
  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  /// Its rows, top first, stride() bytes apart (a multiple of 64); valid until the next decode.
  [[nodiscard]] const uint8_t* pixels() const;
  [[nodiscard]] int stride() const;

 private:
  struct State;
  explicit SorensonDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillon
