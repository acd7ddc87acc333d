/*
 * Picks an animation decoder by the first bytes of the data, and holds the limits and result
 * handling that do not depend on the format. Opening ends in one of three ways: a decoder, a null
 * pointer for data that is no animation, or a failure with its reason. withinLimits reads width_,
 * height_ and delays_, so these must be filled in before it is called.
 */
#include "image/AnimationDecoder.h"

#include "base/Limits.h"
#include "image/PictureKind.h"

namespace quillon {

bool AnimationDecoder::withinLimits(uint64_t pixelsOfAllPictures, std::string& reason) const {
  // The sides are checked first, since a negative one would become a huge unsigned number in the
  // product below.
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxPictureSide || height_ > kMaxPictureSide) {
    reason = pictureSizeReason(width_, height_);
    return false;
  }
  // The canvas, its saved part for disposal, one decoded picture and the frames in flight.
  const uint64_t canvas = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  // At 16 bytes for each canvas pixel, 1000 × 1000 counts as 16,000,000 bytes.
  if (canvas * 16 > kMemoryBudget) {
    reason = "its " + std::to_string(width_) + " \u00d7 " + std::to_string(height_) +
             " canvas needs more memory for an animation than the budget of " +
             std::to_string(kMemoryBudget >> 20) + " MiB";
    return false;
  }
  if (delays_.size() > kMostAnimationPictures) {
    reason = "it is an animation of more than " + std::to_string(kMostAnimationPictures) + " pictures";
    return false;
  }
  if (pixelsOfAllPictures > kMostAnimationPixels) {
    reason = "its pictures together claim more than " + std::to_string(kMostAnimationPixels / 1'000'000) +
             " million pixels (" + std::to_string(pixelsOfAllPictures / 1'000'000) + " million)";
    return false;
  }
  return true;
}

Result<std::unique_ptr<AnimationDecoder>> openAnimation(std::span<const uint8_t> bytes) {
  // first() must not be asked for more bytes than the span has, hence the min for short data.
  switch (pictureKindOf(bytes.first(std::min(bytes.size(), kSniffBytes)))) {
    case PictureKind::Gif:
      return openGifAnimation(bytes);
    case PictureKind::Png:
      return openPngAnimation(bytes);
    case PictureKind::WebP:
      return openWebPAnimation(bytes);
    default:
      return std::unique_ptr<AnimationDecoder>();
  }
}

// The decoder is passed on only when ok is true; on the other paths it is destroyed here.
Result<std::unique_ptr<AnimationDecoder>> parsedAnimation(std::unique_ptr<AnimationDecoder> parsed, bool ok,
                                                          std::string reason) {
  if (ok) return parsed;
  // A file of one picture is no animation, which is no failure: it says nothing.
  if (reason.empty()) return std::unique_ptr<AnimationDecoder>();
  return fail(std::move(reason));
}

}  // namespace quillon
