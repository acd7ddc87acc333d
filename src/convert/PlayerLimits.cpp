#include "convert/PlayerLimits.h"

#include <algorithm>
#include <cstdio>

#include "base/Checked.h"
#include "convert/ConversionSettings.h"

namespace quillon {
namespace {

/// 22500 as "22,500".
std::string grouped(int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0 && digits[static_cast<size_t>(at - 1)] != '-';
       at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

using Needs = PlayerNeeds;

/// The needs of the movie at `rate` when it has `frames` frames and `pictures` pictures at
/// frameRate. A lower rate shows no more pictures than it has frames: that bound is what a remedy
/// is judged by, so a rate it names does fit.
Needs needsAt(double frames, int64_t pictures, unsigned frameRate, unsigned rate, int w, int h) {
  const auto atRate = static_cast<int64_t>(frames * rate / frameRate);
  return playerNeeds(atRate, std::min(pictures, atRate), w, h);
}

}  // namespace

PlayerNeeds playerNeeds(int64_t frames, int64_t pictures, int w, int h) {
  PlayerNeeds needs;
  needs.frames = frames;
  needs.pictures = pictures;
  // The numbers may come from a movie's own header, of any size: past int64_t they are held at
  // its end, which passes the limit as surely.
  const std::optional<int64_t> perPicture = checkedMul64(int64_t{w} * int64_t{h}, 4);
  const std::optional<int64_t> bytes = perPicture ? checkedMul64(*perPicture, pictures) : std::nullopt;
  needs.pictureBytes = bytes.value_or(INT64_MAX);
  return needs;
}

std::vector<std::string> playerLimitWarnings(double frames, int64_t pictures, unsigned frameRate, int w,
                                             int h) {
  if (frameRate == 0 || !(frames >= 0)) return {};
  const Needs needs = needsAt(frames, pictures, frameRate, frameRate, w, h);
  if (needs.fits()) return {};

  unsigned fitting = 0;
  for (unsigned rate = frameRate; rate-- > ConversionSettings::kMinFrameRate;)
    if (needsAt(frames, pictures, frameRate, rate, w, h).fits()) {
      fitting = rate;
      break;
    }
  const std::string rate = (fitting ? "At " + std::to_string(fitting) + " frames per second it would fit."
                                    : "Even at " + std::to_string(ConversionSettings::kMinFrameRate) +
                                          " frames per second it would not fit.");
  const std::string shorten = "shorten the clip (--start, --duration)";

  std::vector<std::string> warnings;
  if (needs.tooManyFrames())
    warnings.push_back("Flash Player plays at most " + grouped(kMaxPlayerFrames) +
                       " frames; this movie has " + grouped(needs.frames) + ". Lower the frame rate or " +
                       shorten + ". " + rate);
  if (needs.tooManyBytes()) {
    char gib[32];
    std::snprintf(gib, sizeof gib, "%.1f",
                  static_cast<double>(needs.pictureBytes) / (1024.0 * 1024.0 * 1024.0));
    warnings.push_back("Players such as Ruffle may keep every picture decoded: this movie's " +
                       grouped(needs.pictures) + " pictures of " + std::to_string(w) + " × " +
                       std::to_string(h) + " would take " + gib +
                       " GiB, more than 2 GiB. Lower the frame rate, " + shorten +
                       " or shrink the pictures (--max-size). " + rate);
  }
  return warnings;
}

void warnAboutPlayerLimits(double frames, int64_t pictures, unsigned frameRate, int w, int h,
                           UserInterface& ui) {
  for (const std::string& text : playerLimitWarnings(frames, pictures, frameRate, w, h)) ui.warn(text);
}

}  // namespace quillon
