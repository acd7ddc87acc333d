#pragma once

#include <map>
#include <memory>
#include <vector>

#include "movie/Movie.h"
#include "swf/SwfStream.h"

namespace quillon {

/// What a streamed movie needs beside its frames: the file being written and the depth
/// numbering that would otherwise wait for the last frame. Private to the movie.
struct MovieStream {
  SwfStream file;
  int written = 0;  ///< frames already in the file
  bool failed = false;

  /// Per requested depth: the final depth of its first placement and how many the plan gives it.
  struct Band {
    int first = 0;
    int planned = 0;
    int made = 0;
    int lastId = -1;
  };
  std::map<Depth, Band> bands;
  /// The final depth of each character's placement still shown; a removal takes it.
  std::map<CharacterId, Depth> open;
  std::vector<bool> placed = std::vector<bool>(65536);
  /// Where frames asked for after they were written go, so that nothing reaches the file.
  std::unique_ptr<MovieFrame> late;

  void place(CharacterId characterId, PlaceObject2Tag& tag, Depth requestedDepth);
  [[nodiscard]] bool remove(CharacterId characterId, RemoveObjectTag& tag);
  [[nodiscard]] MovieFrame& lateFrame();
  Movie* movie = nullptr;
};

}  // namespace quillon
