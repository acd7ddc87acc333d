#include <algorithm>
#include <list>
#include <vector>

#include "base/Trace.h"
#include "movie/Movie.h"
#include "swf/ControlTags.h"
#include "swf/SwfFile.h"

namespace quillon {
namespace {

constexpr size_t kDepthCount = 65536;

/// Merges one character's placements into the working sequence: each incoming record goes
/// before the first remaining record that asked for a strictly greater depth, so on equal depths
/// the records already there stay first. The sequence position only moves forward, which keeps
/// the incoming list's own order.
void mergeInto(std::list<Placement>& sequence, std::vector<Placement>& incoming) {
  auto position = sequence.begin();
  for (const Placement& record : incoming) {
    while (position != sequence.end() && position->depth <= record.depth) ++position;
    sequence.insert(position, record);
  }
  incoming.clear();
}

}  // namespace

bool Movie::write(const std::string& path) {
  std::list<Placement> gathered;
  size_t total = 0;
  for (auto& [characterId, list] : placements_) {
    total += list.size();
    mergeInto(gathered, list);
  }
  trace("Depth sorting: %d shapes\n", static_cast<int>(total));
  if (total > kDepthCount) {
    // Depths are 16-bit: numbering more placements would put two of them on one layer.
    frames_.clear();
    frameCount = 0;
    return false;
  }

  std::vector<Placement> sorted(gathered.begin(), gathered.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Placement& a, const Placement& b) { return a.depth < b.depth; });

  // Every placement of the movie gets a depth of its own, from 0 upward; a removal takes the depth
  // of the placement it ends.
  uint16_t next = 0;
  for (const Placement& record : sorted) {
    record.place->setDepth(next);
    if (record.remove) record.remove->setDepth(next);
    ++next;
  }
  trace("Depth sorting: complete\n");

  SwfFile file;
  for (int i = 0; i < frameCount; ++i) {
    for (auto& tag : frames_[static_cast<size_t>(i)]->takeTags()) file.add(std::move(tag));
    file.add(std::make_unique<ShowFrameTag>());
  }
  const bool written = file.write(path, width, height, static_cast<uint32_t>(rate));

  frames_.clear();
  frameCount = 0;
  return written;
}

}  // namespace quillon
