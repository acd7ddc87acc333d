#include "movie/MovieStream.h"

#include "base/Trace.h"
#include "swf/ControlTags.h"

namespace quillon {
namespace {

constexpr long long kDepthCount = 65536;
constexpr const char* kBeingWritten = "it is being written already";
constexpr const char* kNotBegun = "its stream was not begun";
constexpr const char* kAgainstThePlan = "the movie's placements differ from its plan";
constexpr const char* kTooManyPlacements = "the movie places more pictures than there are depths";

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

Status Movie::beginStream(const std::string& path, const DepthPlan& plan) {
  if (stream_) return fail(kBeingWritten);
  auto stream = std::make_unique<MovieStream>();
  stream->movie = this;
  long long total = 0;
  for (const auto& [depth, count] : plan) {
    if (count < 0) return fail(kAgainstThePlan);
    stream->bands[depth] = MovieStream::Band{static_cast<int>(total), count, 0, -1};
    total += count;
  }
  trace("Depth sorting: %d shapes\n", static_cast<int>(total));
  // Depths are 16-bit: numbering more placements would put two of them on one layer.
  if (total > kDepthCount) return fail(kTooManyPlacements);
  if (Status opened = stream->file.open(path, width, height, Fixed8_8::fromWhole(static_cast<uint32_t>(rate)),
                                        *ids_, version);
      !opened)
    return opened;
  stream_ = std::move(stream);
  return {};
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

Status Movie::streamFrame(int index) {
  if (!stream_) return fail(kNotBegun);
  if (stream_->failed || index != stream_->written || index >= frameCount) return fail(kAgainstThePlan);
  auto& slot = frames_[static_cast<size_t>(index)];
  Status written;
  for (const auto& tag : slot->tags())
    if (written) written = stream_->file.add(*tag);
  if (written) written = stream_->file.add(ShowFrameTag());
  // The frame's tags and the bytes it kept for them are in the file now, or never will be.
  slot.reset();
  ++stream_->written;
  if (!written) stream_->failed = true;
  return written;
}

Status Movie::endStream(std::unique_ptr<AtomicFile>* unlanded) {
  if (!stream_) return fail(kNotBegun);
  Status ended;
  if (stream_->failed) ended = fail(kAgainstThePlan);
  while (ended && stream_->written < frameCount) ended = streamFrame(stream_->written);
  for (const auto& [depth, band] : stream_->bands)
    if (ended && band.made != band.planned) ended = fail(kAgainstThePlan);
  if (ended) trace("Depth sorting: complete\n");
  if (ended) ended = stream_->file.finish(unlanded);
  streamTooLong_ = stream_->file.tooLong();
  frames_.clear();
  frameCount = 0;
  stream_.reset();
  return ended;
}

uint64_t Movie::streamedLength() const { return stream_ ? stream_->file.length() : 0; }

bool Movie::streamTooLong() const { return streamTooLong_ || (stream_ && stream_->file.tooLong()); }

}  // namespace quillon
