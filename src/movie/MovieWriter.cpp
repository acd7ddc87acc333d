#include <vector>

#include "base/Trace.h"
#include "movie/DepthOrder.h"
#include "movie/Movie.h"
#include "swf/ControlTags.h"
#include "swf/SwfFile.h"

namespace quillon {
namespace {

constexpr size_t kDepthCount = 65536;
constexpr const char* kTooManyPlacements = "the movie places more pictures than there are depths";

}  // namespace

Status Movie::write(const std::string& path) {
  if (stream_) return fail("it is being written already");  // a streamed movie ends with endStream()
  const std::vector<Placement> sorted = orderByDepth(placements_);
  const size_t total = sorted.size();
  trace("Depth sorting: %d shapes\n", static_cast<int>(total));
  if (total > kDepthCount) {
    // Depths are 16-bit: numbering more placements would put two of them on one layer.
    frames_.clear();
    frameCount = 0;
    return fail(kTooManyPlacements);
  }

  // Every placement of the movie gets a depth of its own, from 0 upward; a removal takes the depth
  // of the placement it ends.
  uint16_t next = 0;
  for (const Placement& record : sorted) {
    const Depth depth(next++);
    record.place->setDepth(depth);
    if (record.remove) record.remove->setDepth(depth);
  }
  trace("Depth sorting: complete\n");

  SwfFile file;
  for (int i = 0; i < frameCount; ++i) {
    for (auto& tag : frames_[static_cast<size_t>(i)]->takeTags()) file.add(std::move(tag));
    file.add(std::make_unique<ShowFrameTag>());
  }
  Status written = file.write(path, width, height, Fixed8_8::fromWhole(static_cast<uint32_t>(rate)), *ids_);

  frames_.clear();
  frameCount = 0;
  return written;
}

}  // namespace quillon
