#include "movie/MovieStream.h"

#include "base/Trace.h"
#include "swf/ControlTags.h"

namespace quillon {
namespace {

constexpr long long kDepthCount = 65536;

}  // namespace

// Among placements asking for the same depth, write() numbers them by character id (each list
// holds one placement, and lists are merged in id order), and all of a lower request come first.
// So with the count of each request known, a placement's depth is fixed the moment it is made.
void MovieStream::place(CharacterId characterId, PlaceObject2Tag& tag, Depth requestedDepth) {
  auto band = bands.find(requestedDepth);
  const int idNumber = characterId.value();
  const bool again = placed[static_cast<size_t>(idNumber)];
  if (band == bands.end() || band->second.made >= band->second.planned || again ||
      idNumber <= band->second.lastId) {
    failed = true;
    return;
  }
  placed[static_cast<size_t>(idNumber)] = true;
  Band& b = band->second;
  // The plan was checked to hold no more placements than there are depths.
  const Depth depth(static_cast<uint16_t>(b.first + b.made));
  ++b.made;
  b.lastId = idNumber;
  tag.setDepth(depth);
  open[characterId] = depth;
}

bool MovieStream::remove(CharacterId characterId, RemoveObjectTag& tag) {
  auto found = open.find(characterId);
  if (found == open.end()) return false;
  tag.setDepth(found->second);
  open.erase(found);
  return true;
}

MovieFrame& MovieStream::lateFrame() {
  failed = true;
  if (!late) late = std::make_unique<MovieFrame>(*movie);
  return *late;
}

bool Movie::beginStream(const std::string& path, const DepthPlan& plan) {
  if (stream_) return false;
  auto stream = std::make_unique<MovieStream>();
  stream->movie = this;
  long long total = 0;
  for (const auto& [depth, count] : plan) {
    if (count < 0) return false;
    stream->bands[depth] = MovieStream::Band{static_cast<int>(total), count, 0, -1};
    total += count;
  }
  trace("Depth sorting: %d shapes\n", static_cast<int>(total));
  // Depths are 16-bit: numbering more placements would put two of them on one layer.
  if (total > kDepthCount) return false;
  if (!stream->file.open(path, width, height, Fixed8_8::fromWhole(static_cast<uint32_t>(rate)), *ids_,
                         version))
    return false;
  stream_ = std::move(stream);
  return true;
}

bool Movie::forgoPlacement(Depth requestedDepth) {
  if (!stream_) return false;
  auto band = stream_->bands.find(requestedDepth);
  if (band == stream_->bands.end() || band->second.made >= band->second.planned) {
    stream_->failed = true;
    return false;
  }
  --band->second.planned;
  return true;
}

bool Movie::streamFrame(int index) {
  if (!stream_ || stream_->failed || index != stream_->written || index >= frameCount) return false;
  auto& slot = frames_[static_cast<size_t>(index)];
  bool ok = true;
  for (const auto& tag : slot->tags()) ok = ok && stream_->file.add(*tag);
  ok = ok && stream_->file.add(ShowFrameTag());
  // The frame's tags and the bytes it kept for them are in the file now, or never will be.
  slot.reset();
  ++stream_->written;
  if (!ok) stream_->failed = true;
  return ok;
}

bool Movie::endStream(std::unique_ptr<AtomicFile>* unlanded) {
  if (!stream_) return false;
  bool ok = !stream_->failed;
  while (ok && stream_->written < frameCount) ok = streamFrame(stream_->written);
  for (const auto& [depth, band] : stream_->bands) ok = ok && band.made == band.planned;
  if (ok) trace("Depth sorting: complete\n");
  ok = ok && stream_->file.finish(unlanded);
  streamTooLong_ = stream_->file.tooLong();
  frames_.clear();
  frameCount = 0;
  stream_.reset();
  return ok;
}

uint64_t Movie::streamedLength() const { return stream_ ? stream_->file.length() : 0; }

bool Movie::streamTooLong() const { return streamTooLong_ || (stream_ && stream_->file.tooLong()); }

}  // namespace quillon
