#pragma once

// Decodes one video track of a movie file in presentation order and renders the picture shown at
// a movie time into the movie box. Only QuickTimeMovie.cpp uses it.

#include <cstdint>
#include <memory>
#include <string>

#include "base/PackedDib.h"

namespace quillon::quicktime {

/// Where the track's picture lands: the box's size, and the track's rectangle inside it.
struct PicturePlacement {
  int boxWidth = 0;
  int boxHeight = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class PictureDecoder {
  struct State;
  struct Key {
    explicit Key() = default;
  };

 public:
  /// Opens the track with that id; null, with the reason in `error`, when the file cannot be
  /// demuxed or the track has no decoder.
  [[nodiscard]] static std::unique_ptr<PictureDecoder> open(const std::string& path, uint32_t trackId,
                                                            uint32_t movieTimeScale,
                                                            const PicturePlacement& placement,
                                                            std::string& error);
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  /// The picture shown at `movieTime`: the last one presented at or before it (or the first one
  /// when none is), as a bottom-up 24-bit DIB of the box's size, valid until the next call.
  /// Null, with the reason in `error`, when no picture can be decoded.
  [[nodiscard]] const PackedDib* pictureAt(int64_t movieTime, std::string& error);
  /// The samples the track's sample table lists.
  [[nodiscard]] int64_t sampleCount() const;

  PictureDecoder(Key, std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quillon::quicktime
