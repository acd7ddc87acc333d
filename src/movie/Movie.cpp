#include "movie/Movie.h"

#include <cassert>

namespace quillon {
namespace {

// Requests beyond the allocated frames add a few spare ones, so that a clip built frame by frame
// does not grow the array every time.
constexpr size_t kSpareFrames = 7;

}  // namespace

Movie::Movie() = default;
Movie::~Movie() = default;

MovieFrame& Movie::frame(int index) {
  assert(index >= 0);
  if (index < 0) index = 0;
  if (index + 1 > frameCount) frameCount = index + 1;
  const auto slot = static_cast<size_t>(index);
  if (slot >= frames_.size()) {
    const size_t newSize = slot + 1 + kSpareFrames;
    frames_.reserve(newSize);
    while (frames_.size() < newSize) frames_.push_back(std::make_unique<MovieFrame>(*this));
  }
  return *frames_[slot];
}

void Movie::recordPlacement(int characterId, PlaceObject2Tag& place, int requestedDepth) {
  placements_[characterId].push_back(Placement{&place, nullptr, requestedDepth});
}

bool Movie::recordRemoval(int characterId, RemoveObjectTag& remove) {
  std::vector<Placement>& list = placements_[characterId];
  if (list.empty() || list.back().remove) return false;
  list.back().remove = &remove;
  return true;
}

}  // namespace quillon
