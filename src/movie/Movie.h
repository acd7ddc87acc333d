#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movie/MovieFrame.h"
#include "swf/SwfFile.h"

namespace quillon {

class AtomicFile;
class PlaceObject2Tag;
class RemoveObjectTag;
struct MovieStream;

/// One placement of a character, for the writer's depth numbering. The tags belong to the frame
/// that holds them (they are heap objects, so the pointers stay valid until the movie is written).
struct Placement {
  PlaceObject2Tag* place = nullptr;
  RemoveObjectTag* remove = nullptr;  ///< the removal that ends this placement, once emitted
  Depth depth;                        ///< the depth requested at placement: the sort key
};

/// The movie being built: numbered frames of tags, plus every placement per character id so that
/// the writer can give each its final depth.
class Movie {
 public:
  /// A movie numbering its characters alone, from 1.
  Movie();
  /// A movie whose characters take their ids from `ids`, the counter of the run it belongs to,
  /// which outlives the movie.
  explicit Movie(CharacterIdCounter& ids);
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  /// The frame with this index (0 or more), created on demand; valid until write(). Growing the
  /// frame array leaves seven spare frames after the requested one; only frames up to the highest
  /// index ever requested are written.
  [[nodiscard]] MovieFrame& frame(int index);

  /// The counter this movie's definition tags take their ids from.
  [[nodiscard]] CharacterIdCounter& characterIds() { return *ids_; }

  /// Numbers the display depths, writes every frame's tags (each followed by a ShowFrame) with
  /// this movie's size and rate, and consumes the frames, whether or not the file could be
  /// written. Fails when the file could not be written (see SwfFile::write) or when the movie
  /// holds more placements than there are 16-bit depths; then nothing is written.
  [[nodiscard]] Status write(const std::string& path);

  /// How many placements each requested depth will get over the whole movie. A streamed movie
  /// numbers a placement as it is made, which needs these totals before the first frame.
  using DepthPlan = std::map<Depth, int>;

  /// Writes the movie frame by frame instead of all at once: from here on streamFrame() sends a
  /// finished frame to the file and frees it with everything it keeps. The bytes are those
  /// write() gives for the same movie, provided that every character is placed at most once and,
  /// among placements asking for the same depth, in ascending character id (the order write()
  /// numbers them in), and that the plan holds. A placement against these rules fails the stream,
  /// never the depths. Set `rate`, `width` and `height` first. Fails when the file cannot be
  /// created or the plan holds more placements than there are 16-bit depths.
  [[nodiscard]] Status beginStream(const std::string& path, const DepthPlan& plan);
  /// One placement the plan gave `requestedDepth` will not be made after all (a picture that
  /// turned out to be the one already shown). The depths numbered so far stay, and those of the
  /// placements still to come at that depth too, so later bands keep their numbers and the depth
  /// left unused is a gap; the bytes then differ from write()'s. False, failing the stream, when
  /// the plan has no such placement left.
  bool forgoPlacement(Depth requestedDepth);
  /// Writes frame `index`, the first one not yet written, and frees it; asking for that frame
  /// again afterwards fails the stream. Fails once the stream has failed (a write error, the
  /// 4 GiB limit, a placement against the rules).
  [[nodiscard]] Status streamFrame(int index);
  /// Writes the frames not yet written up to frameCount and completes the file. Fails, with
  /// nothing left behind, when the stream failed or the placements made differ from the plan.
  /// Given `unlanded`, the complete file waits there for its rename (SwfStream::finish).
  [[nodiscard]] Status endStream(std::unique_ptr<AtomicFile>* unlanded = nullptr);
  /// Bytes streamed so far.
  [[nodiscard]] uint64_t streamedLength() const;
  /// Whether the stream failed because the movie would not fit in the 4 GiB a SWF file holds;
  /// still known after endStream().
  [[nodiscard]] bool streamTooLong() const;

  /// Records a placement just appended to a frame.
  void recordPlacement(CharacterId characterId, PlaceObject2Tag& place, Depth requestedDepth);
  /// Links a removal to the latest open placement of the character; false when there is none.
  [[nodiscard]] bool recordRemoval(CharacterId characterId, RemoveObjectTag& remove);
  [[nodiscard]] const std::map<CharacterId, std::vector<Placement>>& placements() const {
    return placements_;
  }

  int frameCount = 0;             ///< frames that will be written: highest index requested + 1
  int rate = 12;                  ///< whole frames per second
  Twips width{11000};             ///< 550 pixels
  Twips height{8000};             ///< 400 pixels
  uint8_t version = kSwfVersion;  ///< the file version; a streamed movie only

 private:
  std::unique_ptr<CharacterIdCounter> ownIds_;
  CharacterIdCounter* ids_;
  std::vector<std::unique_ptr<MovieFrame>> frames_;
  std::map<CharacterId, std::vector<Placement>> placements_;
  std::unique_ptr<MovieStream> stream_;
  bool streamTooLong_ = false;
};

}  // namespace quillon
