#pragma once

// The movie-level facts of a QuickTime file, read from its movie atom ourselves: libavformat
// reports stream time bases and durations, but not the movie header's time scale and duration,
// the track matrices that place the movie box, nor the sample descriptions as stored.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon::quicktime {

/// A four-character code as a big-endian number, the way the file stores it.
[[nodiscard]] constexpr uint32_t fourCc(const char (&code)[5]) {
  return uint32_t{static_cast<uint8_t>(code[0])} << 24 | uint32_t{static_cast<uint8_t>(code[1])} << 16 |
         uint32_t{static_cast<uint8_t>(code[2])} << 8 | uint32_t{static_cast<uint8_t>(code[3])};
}

/// A transformation matrix as stored: a b u / c d v / x y w, with a, b, c, d, x, y in 16.16 and
/// u, v, w in 2.30 fixed point. A point (px, py) maps to (a·px + c·py + x, b·px + d·py + y).
struct AtomMatrix {
  int32_t values[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
};

/// One edit list entry: `duration` in movie time units; `mediaTime` −1 for an empty edit.
struct TrackEdit {
  int64_t duration = 0;
  int64_t mediaTime = 0;
};

struct TrackAtoms {
  uint32_t trackId = 0;
  bool enabled = false;
  bool hasMedia = false;   ///< the track has a media atom
  uint32_t mediaType = 0;  ///< the media handler's component subtype: 'vide', 'soun', …
  AtomMatrix matrix;
  int32_t width = 0;             ///< 16.16
  int32_t height = 0;            ///< 16.16
  std::vector<TrackEdit> edits;  ///< empty when the track has no edit list
  /// The first sample description as stored (big-endian), from its size field on; empty when
  /// the sample table holds none.
  std::vector<uint8_t> sampleDescription;
};

struct MovieAtoms {
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  AtomMatrix matrix;
  std::vector<TrackAtoms> tracks;  ///< in file order
};

/// Parses the body of a movie ('moov') atom, inflating a compressed one. No value without a movie
/// header, nor for more tracks than any real movie has or more than the memory budget holds;
/// those two refusals are explained in `whyRefused` when it is given.
[[nodiscard]] std::optional<MovieAtoms> parseMovieAtom(std::span<const uint8_t> body,
                                                       std::string* whyRefused = nullptr);

/// What the sample tables of a movie claim, weighed against the file before a demuxer builds its
/// index from them: a demuxer believes a table's sample count and allocates an index entry for
/// every sample, so a few bytes claiming millions of samples cost gigabytes. Empty when every
/// track's samples can lie in a file of `fileLength` bytes and the index of them all fits in
/// `memoryBytes`; otherwise the reason, in a user's words. A compressed movie atom is inflated
/// and weighed the same way.
[[nodiscard]] std::string sampleTableRefusal(std::span<const uint8_t> body, uint64_t fileLength,
                                             uint64_t memoryBytes);

/// The same weighing for the movie fragments of an open file (fragmented MP4): the samples all
/// their track runs claim, each of which a demuxer indexes as it reads the fragment. Empty when
/// they fit, or when the file has none.
[[nodiscard]] std::string fragmentRefusal(std::FILE* file, uint64_t fileLength, uint64_t memoryBytes);

/// Finds the top-level movie atom of an open file and reads its body. No value when the file
/// holds none, when the atom structure is broken, or when the body is beyond what we are willing
/// to hold in memory.
[[nodiscard]] std::optional<std::vector<uint8_t>> readMovieAtom(std::FILE* file);

}  // namespace quillon::quicktime
