#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "swf/SwfTag.h"

namespace quillon {

class Character;
class Movie;

/// One frame: the tags it will write, in emission order; a ShowFrame follows them in the file.
/// Frames are created by Movie::frame and owned by their movie.
class MovieFrame {
 public:
  explicit MovieFrame(Movie& movie) : movie_(movie) {}
  MovieFrame(const MovieFrame&) = delete;
  MovieFrame& operator=(const MovieFrame&) = delete;

  void add(Character& character);
  void remove(Character& character);
  /// Appends a SetBackgroundColor from a Windows colour reference (red in the low byte, top byte
  /// ignored).
  void setBackground(uint32_t colour);

  /// Appends a tag and answers it; the tag stays at this address until the frame is written.
  template <class Tag>
  Tag& append(std::unique_ptr<Tag> tag) {
    Tag& added = *tag;
    tags_.push_back(std::move(tag));
    return added;
  }

  /// Holds `bytes` for as long as the frame lives, which is until its tags are in the file: the
  /// bitmap tag that references a picture's JPEG stream is written with the frame that keeps it.
  /// Answers the bytes.
  std::span<const uint8_t> keep(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    kept_.push_back(std::move(bytes));
    return *kept_.back();
  }

  [[nodiscard]] const std::vector<std::unique_ptr<SwfTag>>& tags() const { return tags_; }
  /// Hands the frame's tags over, in order, and leaves the frame empty.
  [[nodiscard]] std::vector<std::unique_ptr<SwfTag>> takeTags() { return std::move(tags_); }
  [[nodiscard]] Movie& movie() { return movie_; }

 private:
  Movie& movie_;
  std::vector<std::unique_ptr<SwfTag>> tags_;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> kept_;
};

}  // namespace quillon
