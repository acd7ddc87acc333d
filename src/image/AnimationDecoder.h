#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"

namespace quillon {

/// More pictures than this in one animation are refused: each must be decoded in turn to
/// composite the next.
inline constexpr size_t kMostAnimationPictures = 100000;
/// The pixels of all pictures of one pass together: decoding and compositing work grows with
/// them, not with the file's bytes, so a small file claiming large pictures is refused by this.
inline constexpr uint64_t kMostAnimationPixels = uint64_t{1} << 32;

/// Browsers show a picture whose delay is this short or shorter for kShortDelayShownMs, since
/// such files were written for players that ignored the delay.
inline constexpr int kShortestDelayMs = 10;
inline constexpr int kShortDelayShownMs = 100;

/// The pictures of an animated GIF, PNG or WebP file composited as a viewer shows them, one after
/// the other, on a canvas of B, G, R, A rows top-down (alpha 0 where nothing is drawn).
class AnimationDecoder {
 public:
  virtual ~AnimationDecoder() = default;

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  /// How long each picture is on show, in milliseconds, the short-delay rule applied.
  [[nodiscard]] const std::vector<int>& delays() const { return delays_; }
  /// How many times the animation plays; 0 for ever.
  [[nodiscard]] int plays() const { return plays_; }

  /// Draws the next picture (the first after rewind) onto the canvas; fails, saying why, when it
  /// cannot be decoded (with no words past the last picture).
  [[nodiscard]] virtual Status drawNext() = 0;
  /// Back to before the first picture, the canvas cleared; false when memory runs out.
  [[nodiscard]] virtual bool rewind() = 0;
  /// Row y of the canvas as the last drawn picture left it: width() B, G, R, A pixels.
  [[nodiscard]] virtual const uint8_t* row(int y) const = 0;

 protected:
  /// Notes a picture's delay under the short-delay rule.
  void addDelay(int64_t ms) {
    delays_.push_back(ms <= kShortestDelayMs ? kShortDelayShownMs
                                             : static_cast<int>(std::min<int64_t>(ms, 1 << 24)));
  }
  /// Refuses, with the reason, a canvas or picture sizes whose decoding passes the limits.
  [[nodiscard]] bool withinLimits(uint64_t pixelsOfAllPictures, std::string& reason) const;

  int width_ = 0, height_ = 0;
  std::vector<int> delays_;
  int plays_ = 0;
};

/// The animation the bytes hold, when they are a GIF, PNG or WebP file of more than one picture;
/// null otherwise. Fails, saying why, when they are such an animation but it cannot be read
/// within the limits. `bytes` must outlive the decoder.
[[nodiscard]] Result<std::unique_ptr<AnimationDecoder>> openAnimation(std::span<const uint8_t> bytes);

// One per format, chosen by openAnimation.
[[nodiscard]] Result<std::unique_ptr<AnimationDecoder>> openGifAnimation(std::span<const uint8_t> bytes);
[[nodiscard]] Result<std::unique_ptr<AnimationDecoder>> openPngAnimation(std::span<const uint8_t> bytes);
[[nodiscard]] Result<std::unique_ptr<AnimationDecoder>> openWebPAnimation(std::span<const uint8_t> bytes);

/// What a kind's parse gave: the animation, none when the bytes hold no animation (no reason),
/// or the failure its reason names.
[[nodiscard]] Result<std::unique_ptr<AnimationDecoder>> parsedAnimation(
    std::unique_ptr<AnimationDecoder> parsed, bool ok, std::string reason);

}  // namespace quillon
