#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

/// Compresses a clip's pictures, in order, into one Sorenson H.263 stream, each picture the
/// bytes of one SWF VideoFrame. The pictures keep their own size; the codec's 16-pixel
/// macroblocks are padded inside the encoder and cut off again by every decoder.
class SorensonEncoder {
 public:
  /// The longest run of pictures without a keyframe: 3 s at the movie's rate, so a player that
  /// loops or seeks decodes at most that much to reach any picture.
  static constexpr unsigned kKeyframeSeconds = 3;
  /// Quality 25 gives the coarsest quantiser (31), 100 the finest (1).
  [[nodiscard]] static int quantiserFor(unsigned quality);

  ~SorensonEncoder();
  SorensonEncoder(const SorensonEncoder&) = delete;
  SorensonEncoder& operator=(const SorensonEncoder&) = delete;

  /// An encoder for pictures of width × height (1 to 65535 each) at `frameRate` pictures per
  /// second; null, with the reason in `error`, when libavcodec cannot make one.
  [[nodiscard]] static std::unique_ptr<SorensonEncoder> open(int width, int height, unsigned frameRate,
                                                             unsigned quality, std::string& error);

  /// Encodes the next picture: 24-bit blue-green-red rows, bottom-up, `stride` bytes apart, of
  /// the size the encoder was opened for. False, with the reason in `error`, when it fails.
  [[nodiscard]] bool encode(const uint8_t* pixels, int stride, std::vector<uint8_t>& out, std::string& error);
  /// The picture before again: an inter picture whose every macroblock is marked not coded, a
  /// few bytes that every decoder turns back into the picture it holds.
  [[nodiscard]] std::vector<uint8_t> repeat();

 private:
  struct State;
  explicit SorensonEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillon
