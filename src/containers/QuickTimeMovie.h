#pragma once

// Our stand-in for the Movie Toolbox calls the QuickTime source makes: open a movie file, read
// the movie's box, time scale, duration, tracks and sample descriptions, and where the video
// track's picture lands in the box. Rendering the picture the movie shows at a movie time needs
// a decoder, which the platform layer adds on top (platform/QuickTimePicture.h).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "containers/QuickTimeAtoms.h"

namespace quillon::quicktime {

inline constexpr uint32_t kVideoMedia = fourCc("vide");
inline constexpr uint32_t kSoundMedia = fourCc("soun");

/// Starts the toolbox (the InitializeQTML and EnterMovies pair): 0 when it can be used.
[[nodiscard]] int startMovieToolbox();

/// Makes the next `count` calls of startMovieToolbox fail, so that callers' retry rule can be
/// exercised; there is no other way for it to fail on this platform.
void failMovieToolboxStarts(int count);

/// Where the video track's picture lands: the box's size, and the track's rectangle inside it.
struct PicturePlacement {
  int boxWidth = 0;
  int boxHeight = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

/// A QuickDraw-style rectangle.
struct MovieBox {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

struct ImageDescription {
  int width = 0;
  int height = 0;
  int depth = 0;
  std::string compressorName;
};

struct SoundDescription {
  uint32_t dataFormat = 0;  ///< four-character code, big-endian like fourCc()
  int numChannels = 0;
  int sampleSize = 0;
  uint32_t sampleRate = 0;  ///< 16.16 fixed point
};

/// A movie file opened for reading (OpenMovieFile). Destroying it closes the file; a movie made
/// from it stays usable.
class MovieFile {
  struct Key {
    explicit Key() = default;
  };
  struct Closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
  };

 public:
  /// 0 and the open file, or errno.
  [[nodiscard]] static int open(const std::string& path, std::unique_ptr<MovieFile>& file);
  MovieFile(Key, std::string path, std::FILE* stream) : path_(std::move(path)), stream_(stream) {}

 private:
  friend class Movie;
  std::string path_;
  std::unique_ptr<std::FILE, Closer> stream_;
};

using Track = TrackAtoms;

class Movie {
  struct Impl;
  struct Key {
    explicit Key() = default;
  };

 public:
  /// NewMovieFromFile: 0 and the movie, or nonzero when the file holds no readable movie;
  /// `whyNot`, when given, then says why if more can be said than that.
  [[nodiscard]] static int newFromFile(MovieFile& file, std::unique_ptr<Movie>& movie,
                                       std::string* whyNot = nullptr);
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  /// The rectangle the movie displays in: the bounding box of its enabled visual tracks after
  /// their matrices and the movie's.
  [[nodiscard]] MovieBox box() const;
  [[nodiscard]] uint32_t timeScale() const;
  [[nodiscard]] uint64_t duration() const;

  /// The index-th (from 1) track of that media type, enabled tracks only when asked; null
  /// when there is none.
  [[nodiscard]] const Track* indTrackType(int index, uint32_t mediaType, bool enabledOnly) const;

  /// The first sample description of a track; false when it is missing or too short to hold
  /// the fields.
  [[nodiscard]] static bool imageDescription(const Track& track, ImageDescription& description);
  [[nodiscard]] static bool soundDescription(const Track& track, SoundDescription& description);

  /// The enabled video track pictures come from (the first one); null when there is none.
  [[nodiscard]] const Track* videoTrack() const;
  /// Where that track's picture lands in the box.
  [[nodiscard]] const PicturePlacement& placement() const;
  /// Whether `time` (movie time units) falls in an empty edit of the video track, where the
  /// box shows black.
  [[nodiscard]] bool inEmptyEdit(int64_t time) const;
  [[nodiscard]] const std::string& path() const;

  Movie(Key, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon::quicktime
