#include "sources/mpeg/PictureIndex.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "base/Limits.h"
#include "sources/mpeg/MpegError.h"

namespace quillon::mpeg {
namespace {

// Frame indexes are ints; far below that, a file claiming this many pictures is refused
// before its index exhausts memory (a real picture takes at least a slice, so 2^24 pictures
// need files far larger than any clip we convert). While the index grows, the old and the new
// array live side by side: three entries per picture must fit the memory budget.
constexpr int kMaxPictures =
    static_cast<int>(std::min<size_t>(size_t{1} << 24, kMemoryBudget / (3 * sizeof(PictureIndexEntry))));

std::unordered_map<std::string, std::shared_ptr<const PictureIndex>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<const PictureIndex>> map;
  return map;
}

}  // namespace

void PictureIndexBuilder::put(int at, const PictureIndexEntry& entry) {
  size_t i = static_cast<size_t>(at);
  // The vector's own growth is geometric, which keeps building an index of n pictures linear.
  if (i >= entries_.size()) entries_.resize(i + 1);
  entries_[i] = entry;
  if (entry.pictureType == kIndexIntra) sawIntraEntry_ = true;
}

void PictureIndexBuilder::record(int codingType, const ReaderPosition& position, int sequence) {
  PictureIndexEntry e;
  e.fileOffset = position.fileOffset;
  e.packetBytesLeft = position.packetBytesLeft;
  e.skipBytes = position.skipBytes;
  e.sequence = sequence;
  if (picturesSeen_ >= kMaxPictures) damaged("too many pictures");
  const PictureIndexEntry* shown;
  if (codingType == kBidirectionalPicture) {
    // B pictures ahead of every reference picture (a stream cut in an open group) have nothing
    // to be predicted from; they are left out.
    if (!sawReference_) return;
    e.pictureType = kIndexB;
    b_ = e;
    shown = &b_;
  } else {
    e.pictureType = codingType == kIntraPicture ? kIndexIntra : kIndexReference;
    references_[0] = references_[1];
    references_[1] = e;
    shown = &references_[0];
  }
  if (picturesSeen_ > 0) put(picturesSeen_ - 1, *shown);
  sawReference_ = true;
  ++picturesSeen_;
}

void PictureIndexBuilder::endSequence() {
  if (picturesSeen_ > 0) put(picturesSeen_ - 1, references_[1]);
}

std::vector<PictureIndexEntry> PictureIndexBuilder::finish() {
  entries_.resize(static_cast<size_t>(picturesSeen_));
  entries_.shrink_to_fit();
  linkPictureIndex(entries_);
  picturesSeen_ = 0;
  sawReference_ = sawIntraEntry_ = false;
  return std::move(entries_);
}

void linkPictureIndex(std::vector<PictureIndexEntry>& entries) {
  int lastI = -1, lastRef = -1;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    PictureIndexEntry& e = entries[static_cast<size_t>(i)];
    if (e.pictureType == kIndexB) continue;
    for (int k = lastRef + 1; k < i; ++k) {
      PictureIndexEntry& b = entries[static_cast<size_t>(k)];
      b.lastIntra = lastI;
      b.forwardRef = lastRef;
      b.nextRef = i;
    }
    if (e.pictureType == kIndexIntra) {
      e.lastIntra = e.forwardRef = e.nextRef = i;
      lastI = i;
    } else {
      e.lastIntra = lastI;
      e.forwardRef = lastRef;
      e.nextRef = i;
    }
    lastRef = i;
  }
}

std::shared_ptr<const PictureIndex> cachedPictureIndex(const std::string& path) {
  auto found = cache().find(path);
  return found == cache().end() ? nullptr : found->second;
}

void forgetCachedPictureIndexes() { cache().clear(); }

std::shared_ptr<const PictureIndex> buildPictureIndex(MpegDecoder& decoder, const std::string& path) {
  std::shared_ptr<const PictureIndex> cached = cachedPictureIndex(path);
  PictureIndexBuilder builder;
  // The loop mirrors the stream: sequences, each a run of pictures up to its end code. The
  // file's end reads as end codes, so the outer loop ends when no picture follows one.
  bool stop = false;
  while (!stop && decoder.nextPictureHeader() == 1) {
    do {
      builder.record(decoder.pictureCodingType(), decoder.readerPosition(), decoder.currentSequence());
      // A second open only needs to see that the file still starts like the one indexed.
      if (cached && builder.sawIntraEntry()) stop = true;
    } while (!stop && decoder.nextPictureHeader() == 1);
    if (!stop) builder.endSequence();
  }
  if (cached) {
    decoder.adoptSequences(cached->sequences, cached->lastSequence, cached->mpeg2);
    return cached;
  }
  auto index = std::make_shared<PictureIndex>();
  index->entries = builder.finish();
  index->sequences = decoder.sequences();
  index->lastSequence = decoder.currentSequence();
  index->mpeg2 = decoder.isMpeg2();
  cache()[path] = index;
  return index;
}

std::vector<int> planDecoding(const std::vector<PictureIndexEntry>& entries, const StoreIndexes& s,
                              int target) {
  std::vector<int> steps;
  const int count = static_cast<int>(entries.size());
  if (target < 0 || target >= count) return steps;
  const PictureIndexEntry& e = entries[static_cast<size_t>(target)];
  auto holds = [](int store, int picture) { return picture >= 0 && store == picture; };
  auto valid = [&](int picture) { return picture >= 0 && picture < count; };
  const int f = e.forwardRef, n = e.nextRef;
  const int start = e.lastIntra >= 0 ? e.lastIntra : 0;
  // Decodes the reference pictures from the chain's start up to `last`. Every reference picture
  // from the chain's I picture on predicts from the one before it, so a held one further along
  // the chain is as good a start: frames taken in order at a lower rate than the clip's then
  // decode each reference picture once, instead of the whole chain again for every frame.
  auto chain = [&](int last) {
    int from = start;
    int resume = -1;
    for (int held : {s.forward, s.backward})
      if (held >= start && held < last && entries[static_cast<size_t>(held)].pictureType != kIndexB)
        resume = std::max(resume, held);
    if (resume >= 0) {
      // Decoding an I or P picture moves the backward store's picture forward.
      if (s.forward == resume) steps.push_back(kSwapReferences);
      from = resume + 1;
    }
    for (int j = from; j <= last && j < count; ++j)
      if (entries[static_cast<size_t>(j)].pictureType != kIndexB) steps.push_back(j);
  };

  if (e.pictureType != kIndexB) {
    if (holds(s.forward, target) || holds(s.backward, target)) return steps;
    if (e.pictureType == kIndexIntra) {
      steps.push_back(target);
    } else if (holds(s.backward, f)) {
      steps.push_back(target);
    } else if (holds(s.forward, f)) {
      steps = {kSwapReferences, target};
    } else {
      chain(target);
    }
    return steps;
  }

  if (holds(s.aux, target) || holds(s.forward, target) || holds(s.backward, target)) return steps;
  if (holds(s.forward, f) && holds(s.backward, n)) return {target};
  if (holds(s.backward, f) && holds(s.forward, n)) return {kSwapReferences, target};
  if (valid(n)) {
    const PictureIndexEntry& next = entries[static_cast<size_t>(n)];
    bool nextIsIntra = next.pictureType == kIndexIntra;
    if (holds(s.backward, f) && (next.forwardRef == s.backward || nextIsIntra)) return {n, target};
    if (holds(s.forward, f) && (next.forwardRef == s.forward || nextIsIntra))
      return {kSwapReferences, n, target};
    chain(n);
  }
  steps.push_back(target);
  return steps;
}

}  // namespace quillon::mpeg
