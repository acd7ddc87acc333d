#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"

namespace quillon {

/// A picture in the colours a Sorenson H.263 stream codes (studio-range 4:2:0), ready for any
/// encoder of its size. It is not changed once made, so encoders on several threads may share it.
class SorensonPicture {
 public:
  ~SorensonPicture();
  SorensonPicture(const SorensonPicture&) = delete;
  SorensonPicture& operator=(const SorensonPicture&) = delete;

 private:
  friend class SorensonConverter;
  friend class SorensonEncoder;
  struct State;
  explicit SorensonPicture(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

/// Turns 24-bit pictures of one size into SorensonPictures; one per thread.
class SorensonConverter {
 public:
  ~SorensonConverter();
  SorensonConverter(const SorensonConverter&) = delete;
  SorensonConverter& operator=(const SorensonConverter&) = delete;

  /// Fails, saying why, when libswscale has no such conversion.
  [[nodiscard]] static Result<std::unique_ptr<SorensonConverter>> open(int width, int height);
  /// Blue-green-red rows, bottom-up, `stride` bytes apart, of the converter's size; fails,
  /// saying why, when there is no memory for the picture.
  [[nodiscard]] Result<std::unique_ptr<SorensonPicture>> convert(const uint8_t* pixels, int stride);

 private:
  struct State;
  explicit SorensonConverter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

/// Compresses a run of a clip's pictures, in order, into Sorenson H.263, each picture the bytes
/// of one SWF VideoFrame. The first picture an encoder codes is a keyframe and every later one an
/// inter picture: a stream is cut into keyframe intervals, each coded by an encoder of its own,
/// so that the intervals can be coded side by side and the bytes never depend on how many are.
/// The pictures keep their own size; the codec's 16-pixel macroblocks are padded inside the
/// encoder and cut off again by every decoder.
class SorensonEncoder {
 public:
  /// The longest run of pictures without a keyframe: 1 s at the movie's rate, so a player that
  /// loops or seeks decodes at most that much to reach any picture, and a conversion whose
  /// memory holds a hundred HD pictures in flight still codes four intervals side by side. A
  /// keyframe a second costs some 6 % more bytes than one every 3 s.
  static constexpr unsigned kKeyframeSeconds = 1;
  [[nodiscard]] static unsigned keyframeInterval(unsigned frameRate) { return frameRate * kKeyframeSeconds; }
  /// Quality 25 gives the coarsest quantiser (31), 100 the finest (1).
  [[nodiscard]] static int quantiserFor(unsigned quality);

  ~SorensonEncoder();
  SorensonEncoder(const SorensonEncoder&) = delete;
  SorensonEncoder& operator=(const SorensonEncoder&) = delete;

  /// An encoder for pictures of width × height (1 to 65535 each) at `frameRate` pictures per
  /// second; fails, saying why, when libavcodec cannot make one.
  [[nodiscard]] static Result<std::unique_ptr<SorensonEncoder>> open(int width, int height,
                                                                     unsigned frameRate, unsigned quality);

  /// Encodes the next picture, number `number` of the stream (its temporal reference). Fails,
  /// saying why, when it does not.
  [[nodiscard]] Status encode(const SorensonPicture& picture, uint32_t number, std::vector<uint8_t>& out);
  /// Picture `number` as the picture before it again: an inter picture whose every macroblock is
  /// marked not coded, a few bytes that every decoder turns back into the picture it holds.
  [[nodiscard]] static std::vector<uint8_t> repeat(int width, int height, unsigned frameRate,
                                                   unsigned quality, uint32_t number);

 private:
  struct State;
  explicit SorensonEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillon
