#include "movie/Movie.h"

#include <cassert>

#include "movie/MovieStream.h"

namespace quillon {
namespace {

// Requests beyond the allocated frames add a few spare ones, so that a clip built frame by frame
// does not grow the array every time.
constexpr size_t kSpareFrames = 7;

}  // namespace

Movie::Movie() : ownIds_(std::make_unique<CharacterIdCounter>()), ids_(ownIds_.get()) {}
Movie::Movie(CharacterIdCounter& ids) : ids_(&ids) {}
Movie::~Movie() {
  // The frames go first: their tags reference what the stream does not own.
  frames_.clear();
  stream_.reset();
}

MovieFrame& Movie::frame(int index) {
  assert(index >= 0);
  if (index < 0) index = 0;
  if (stream_ && index < stream_->written) return stream_->lateFrame();
  if (index + 1 > frameCount) frameCount = index + 1;
  const auto slot = static_cast<size_t>(index);
  if (slot >= frames_.size()) {
    const size_t newSize = slot + 1 + kSpareFrames;
    frames_.reserve(newSize);
    while (frames_.size() < newSize) frames_.push_back(std::make_unique<MovieFrame>(*this));
  }
  return *frames_[slot];
}

void Movie::recordPlacement(CharacterId characterId, PlaceObject2Tag& place, Depth requestedDepth) {
  if (stream_) {
    stream_->place(characterId, place, requestedDepth);
    return;
  }
  placements_[characterId].push_back(Placement{&place, nullptr, requestedDepth});
}

bool Movie::recordRemoval(CharacterId characterId, RemoveObjectTag& remove) {
  if (stream_) return stream_->remove(characterId, remove);
  std::vector<Placement>& list = placements_[characterId];
  if (list.empty() || list.back().remove) return false;
  list.back().remove = &remove;
  return true;
}

}  // namespace quillon
