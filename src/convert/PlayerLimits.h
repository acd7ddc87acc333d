#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/UserInterface.h"

namespace quillon {

/// Flash Player plays no more frames than this.
inline constexpr int64_t kMaxPlayerFrames = 16000;
/// Players such as Ruffle may keep every picture of a movie decoded, 4 bytes a pixel; past this
/// many bytes they run out of memory.
inline constexpr int64_t kMaxDecodedPictureBytes = int64_t{1} << 31;

/// What a movie asks of players: its frames, and the bytes its pictures take decoded.
struct PlayerNeeds {
  int64_t frames = 0;
  int64_t pictures = 0;
  int64_t pictureBytes = 0;
  [[nodiscard]] bool tooManyFrames() const { return frames > kMaxPlayerFrames; }
  [[nodiscard]] bool tooManyBytes() const { return pictureBytes > kMaxDecodedPictureBytes; }
  [[nodiscard]] bool fits() const { return !tooManyFrames() && !tooManyBytes(); }
};

/// The needs of a movie of `frames` frames that shows `pictures` different pictures of w × h.
[[nodiscard]] PlayerNeeds playerNeeds(int64_t frames, int64_t pictures, int w, int h);

/// What players would make of a movie of `frames` frames (before truncation) at frameRate that
/// shows `pictures` different pictures of w × h (a frame that shows its predecessor's picture
/// again adds none): one warning for each limit it passes, each naming the frame rate at which
/// the movie, as long as it is, would fit. Empty when it fits.
[[nodiscard]] std::vector<std::string> playerLimitWarnings(double frames, int64_t pictures,
                                                           unsigned frameRate, int w, int h);

/// Shows those warnings; the movie is made all the same.
void warnAboutPlayerLimits(double frames, int64_t pictures, unsigned frameRate, int w, int h,
                           UserInterface& ui);

}  // namespace quillon
