#pragma once

// Decodes the video track of a movie file in presentation order and renders the picture shown at
// a movie time into the movie box. Pictures come from libavformat and libavcodec, so every codec
// they decode plays in a .mov; no FFmpeg type shows through this header.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/PackedDib.h"
#include "base/Result.h"
#include "containers/QuickTimeMovie.h"

namespace quillon::quicktime {

class PictureDecoder {
  struct State;
  struct Key {
    explicit Key() = default;
  };

 public:
  /// Opens the track with that id; fails, saying why, when the file cannot be demuxed or the
  /// track has no decoder.
  [[nodiscard]] static Result<std::unique_ptr<PictureDecoder>> open(const std::string& path, uint32_t trackId,
                                                                    uint32_t movieTimeScale,
                                                                    const PicturePlacement& placement);
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  /// The picture shown at `movieTime`: the last one presented at or before it (or the first one
  /// when none is), as a bottom-up 24-bit DIB of the box's size, valid until the next call.
  /// Fails, saying why, when no picture can be decoded.
  [[nodiscard]] Result<const PackedDib*> pictureAt(int64_t movieTime);
  /// The samples the track's sample table lists.
  [[nodiscard]] int64_t sampleCount() const;

  PictureDecoder(Key, std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

/// The pictures a movie shows, decoded on first use. Holds the movie by reference: it must
/// outlive them.
class MoviePictures {
 public:
  explicit MoviePictures(const Movie& movie);
  ~MoviePictures();
  MoviePictures(const MoviePictures&) = delete;
  MoviePictures& operator=(const MoviePictures&) = delete;

  /// The picture the movie shows at `time` (movie time units): a bottom-up 24-bit packed DIB of
  /// the box's size, valid until the next call or the pictures' end. Inside an empty edit the
  /// box is black. Fails, saying why, when the picture cannot be decoded. Requests at
  /// increasing times decode forward without seeking.
  [[nodiscard]] Result<const PackedDib*> pictureAt(int64_t time);
  /// Whether the enabled video track holds any sample to decode: a movie whose edits only point
  /// at nothing has no picture to show. Fails, saying why, otherwise.
  [[nodiscard]] Status hasVideoSamples();

 private:
  [[nodiscard]] Status openDecoder();
  [[nodiscard]] Result<const PackedDib*> blankPicture();

  const Movie& movie_;
  std::unique_ptr<PictureDecoder> decoder_;
  /// Why the decoder could not be opened: asked once, the answer stands for every picture.
  std::optional<Failure> decoderFailure_;
  std::unique_ptr<PackedDib> blank_;
};

}  // namespace quillon::quicktime
