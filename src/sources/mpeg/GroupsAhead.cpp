#include "sources/mpeg/GroupsAhead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "sources/mpeg/MpegDecoder.h"
#include "sources/mpeg/MpegError.h"
#include "sources/mpeg/RandomAccess.h"

namespace quillon::mpeg {
namespace {

// What the waiting pictures may take: enough for eight threads' groups of twelve at 720 × 480,
// fewer pictures of larger sizes, never fewer than keep two groups going.
constexpr uint64_t kHeldBytes = uint64_t{16} << 20;
constexpr size_t kMostHeld = 96;
constexpr size_t kLeastHeld = 8;

/// A decoder of its own for a thread, set up as the source's is after its index was built.
bool openDecoder(MpegDecoder& decoder, const std::string& path, const PictureIndex& index) {
  if (decoder.openStream(path.c_str()) != 0) return false;
  decoder.adoptSequences(index.sequences, index.lastSequence, index.mpeg2);
  return decoder.initializeSequence() == 0;
}

}  // namespace

/// Plane buffers given back by the pictures that held them, for the next copies: fresh memory
/// for every picture costs more in page faults than the copy itself. Shared with the pictures,
/// which may outlive the groups.
class GroupsAhead::Buffers {
 public:
  Buffers(uint64_t bytes, size_t keep) : bytes_(bytes), keep_(keep) {}

  /// A copy of a store's planes, which are contiguous from y; throws std::bad_alloc.
  static std::shared_ptr<uint8_t[]> copy(const std::shared_ptr<Buffers>& self, const FrameStore& store) {
    std::unique_ptr<uint8_t[]> buffer;
    {
      std::lock_guard lock(self->mutex_);
      if (!self->free_.empty()) {
        buffer = std::move(self->free_.back());
        self->free_.pop_back();
      }
    }
    if (!buffer) buffer.reset(new uint8_t[self->bytes_]);
    std::memcpy(buffer.get(), store.y, self->bytes_);
    uint8_t* raw = buffer.release();
    try {
      return std::shared_ptr<uint8_t[]>(raw, [self](uint8_t* planes) { self->giveBack(planes); });
    } catch (...) {
      delete[] raw;
      throw;
    }
  }

 private:
  void giveBack(uint8_t* planes) {
    std::unique_ptr<uint8_t[]> buffer(planes);
    std::lock_guard lock(mutex_);
    if (free_.size() < keep_) free_.push_back(std::move(buffer));  // else freed here
  }

  const uint64_t bytes_;
  const size_t keep_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<uint8_t[]>> free_;
};

size_t GroupsAhead::mostHeldFor(uint64_t planeBytes) {
  if (planeBytes == 0) return kMostHeld;
  return std::clamp<size_t>(static_cast<size_t>(kHeldBytes / planeBytes), kLeastHeld, kMostHeld);
}

GroupsAhead::GroupsAhead(std::string path, std::shared_ptr<const PictureIndex> index, std::vector<int> frames,
                         int threads, size_t mostHeld)
    : path_(std::move(path)),
      index_(std::move(index)),
      frames_(std::move(frames)),
      mostHeld_(std::max<size_t>(mostHeld, 2)) {
  if (index_->lastSequence >= 0 && static_cast<size_t>(index_->lastSequence) < index_->sequences.size()) {
    const SequenceHeader& h = index_->sequences[static_cast<size_t>(index_->lastSequence)];
    const uint64_t luma = uint64_t{static_cast<unsigned>((h.horizontalSize + 15) & ~15)} *
                          static_cast<unsigned>((h.verticalSize + 15) & ~15);
    planeBytes_ = luma + luma / 2;
  }
  // As many as may be held at once; the pictures beyond are rare.
  buffers_ =
      std::make_shared<Buffers>(planeBytes_, mostHeld_ + 4 * static_cast<size_t>(std::max(threads, 1)));
  // A group starts at each I picture; pictures before the first one form a group of their own,
  // decoded from the stores as they are when the stream opens, as in order.
  std::vector<int> starts;
  const auto& entries = index_->entries;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].pictureType == kIndexIntra || i == 0) starts.push_back(static_cast<int>(i));
  size_t group = SIZE_MAX;
  for (size_t k = 0; k < frames_.size(); ++k) {
    const size_t g =
        static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), frames_[k]) - starts.begin());
    if (g != group || jobs_.empty()) {
      jobs_.emplace_back();
      jobs_.back().begin = k;
      const int start = starts[g - 1];
      if (entries[static_cast<size_t>(start)].pictureType == kIndexIntra) jobs_.back().intra = start;
      group = g;
    }
    jobs_.back().end = k + 1;
  }
  for (Job& job : jobs_) job.slots.resize(job.end - job.begin);
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads still decode every group
    }
  }
}

GroupsAhead::~GroupsAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workChanged_.notify_all();
  roomChanged_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool GroupsAhead::room(size_t j) const {
  if (j != current_) return held_ < mostHeld_;
  // The caller's own group has half the allowance to itself, and goes on whenever the caller
  // waits: pictures held for later groups never keep it from the one it needs.
  return waiting_ || jobs_[j].held < mostHeld_ / 2 || held_ < mostHeld_;
}

void GroupsAhead::idleSleep(std::unique_lock<std::mutex>& lock) {
  ++idle_;
  workChanged_.wait(lock);
  --idle_;
}

void GroupsAhead::roomSleep(std::unique_lock<std::mutex>& lock) {
  ++roomWaiters_;
  roomChanged_.wait(lock);
  --roomWaiters_;
}

void GroupsAhead::slotDone(size_t job) {
  if (job == current_ && waiting_) pictureDone_.notify_one();
}

void GroupsAhead::markUnsure(Job& job, size_t k) {
  job.unsureFrom = std::min(job.unsureFrom, k);
  slotDone(static_cast<size_t>(&job - jobs_.data()));
}

void GroupsAhead::passTo(size_t job) {
  for (size_t j = current_; j < job && j < jobs_.size(); ++j) {
    Job& passed = jobs_[j];
    for (size_t p = passed.taken; p < passed.slots.size(); ++p)
      if (passed.slots[p].ready) {
        passed.slots[p].picture.planes.reset();
        passed.slots[p].ready = false;
        --held_;
        --passed.held;
      }
    passed.taken = passed.slots.size();
    // Only the group before a group's I picture looks at its copy.
    if (j + 1 < jobs_.size()) jobs_[j + 1].intraCopy = Reference();
    for (size_t k = passed.begin; k < passed.end; ++k)
      if (tasks_.erase(k) > 0) {
        --held_;
        --passed.held;
      }
  }
  current_ = job;
}

bool GroupsAhead::take(size_t k, PictureAhead& picture) {
  if (k >= frames_.size()) return false;
  std::unique_lock lock(mutex_);
  const auto found =
      std::upper_bound(jobs_.begin(), jobs_.end(), k, [](size_t at, const Job& job) { return at < job.end; });
  const size_t j = static_cast<size_t>(found - jobs_.begin());
  if (j < current_ || j >= jobs_.size()) return false;
  if (j > current_) {
    passTo(j);
    wakeRoomWaiters();
  }
  Job& job = jobs_[j];
  const size_t at = k - job.begin;
  if (at < job.taken) return false;
  for (size_t p = job.taken; p < at; ++p)
    if (job.slots[p].ready) {
      job.slots[p].picture.planes.reset();
      job.slots[p].ready = false;
      --held_;
      --job.held;
    }
  job.taken = at;
  if (!job.slots[at].ready && k < job.unsureFrom) {
    // The group's thread may be holding back for room, which the caller's wait gives it.
    waiting_ = true;
    wakeRoomWaiters();
    // Decoding in order gives the same picture: a wait far longer than any picture decodes in
    // ends in that rather than in a conversion that never finishes.
    const bool done = pictureDone_.wait_for(lock, std::chrono::seconds(20),
                                            [&] { return job.slots[at].ready || k >= job.unsureFrom; });
    waiting_ = false;
    if (!done) return false;
  }
  job.taken = at + 1;
  if (!job.slots[at].ready) return false;
  picture = std::move(job.slots[at].picture);
  job.slots[at].ready = false;
  --held_;
  --job.held;
  wakeRoomWaiters();  // room for one more
  return true;
}

bool GroupsAhead::prepare(std::unique_lock<std::mutex>& lock, Decoding& d) {
  if (d.decoder || d.failed) return !d.failed;
  lock.unlock();
  try {
    d.decoder = std::make_unique<MpegDecoder>();
    d.failed = !openDecoder(*d.decoder, path_, *index_) ||
               uint64_t{static_cast<unsigned>(d.decoder->codedWidth())} *
                       static_cast<unsigned>(d.decoder->codedHeight()) * 3 / 2 !=
                   planeBytes_;
    if (!d.failed) d.sameAs.assign(index_->entries.size(), -1);
  } catch (const std::exception&) {
    d.failed = true;
  }
  lock.lock();
  return !d.failed;
}

void GroupsAhead::work() {
  // One decoder for a group's pictures, one for B pictures between copies of references; each
  // set up when first needed, so that a thread finding nothing to do costs nothing.
  Decoding group, between;
  bool used = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    // A group of its own first, whose pictures it decodes with its caches warm; else B pictures
    // of another's.
    if (next_ < jobs_.size()) {
      const size_t j = next_++;
      if (j < current_) continue;  // passed over by the caller
      Job& job = jobs_[j];
      // A group before the stream's first I picture decodes from the stores as they are when the
      // stream opens; only a decoder that has decoded nothing yet holds them so.
      const bool fromOpening = index_->entries[static_cast<size_t>(frames_[job.begin])].lastIntra < 0;
      if (!prepare(lock, group) || (fromOpening && used)) {
        markUnsure(job, job.begin);
        continue;
      }
      used = true;
      runGroup(lock, j, group, between);
      continue;
    }
    if (!tasks_.empty()) {
      if (prepare(lock, between)) {
        (void)runTask(lock, between);
      } else if (!tasks_.empty()) {
        // Without a decoder of its own a thread can only say so.
        auto it = tasks_.begin();
        Job& job = jobs_[it->second.job];
        markUnsure(job, it->first);
        tasks_.erase(it);
        --held_;
        --job.held;
      }
      continue;
    }
    idleSleep(lock);
  }
}

void GroupsAhead::runGroup(std::unique_lock<std::mutex>& lock, size_t j, Decoding& group, Decoding& between) {
  Job& job = jobs_[j];
  MpegDecoder& decoder = *group.decoder;
  std::vector<int>& sameAs = group.sameAs;
  // Runs a B task when a decoder for them can be had.
  const auto runTaskIn = [&](size_t from, size_t before) {
    const auto next = tasks_.lower_bound(from);
    if (next == tasks_.end() || next->first >= before || !prepare(lock, between)) return false;
    return runTask(lock, between, from, before);
  };
  // Nothing a picture of another group left in the stores is looked at again.
  decoder.storeIndexes() = {};
  // The latest references copied out, shared by the B pictures between them.
  Reference copies[2];
  const auto referenceFor = [&](int index) -> Reference {
    for (const Reference& r : copies)
      if (r.planes && r.index == index) return r;
    const StoreIndexes& s = decoder.storeIndexes();
    const FrameStore* store = s.forward == index    ? &decoder.forwardStore()
                              : s.backward == index ? &decoder.backwardStore()
                                                    : nullptr;
    if (!store || index < 0) return {};
    Reference r{Buffers::copy(buffers_, *store), index, sameAs[static_cast<size_t>(index)]};
    copies[0] = std::move(copies[1]);
    copies[1] = r;
    return r;
  };
  const auto& entries = index_->entries;
  int decodedBefore = 0;  // pictures decoded for the next slot's picture before it
  if (job.intra >= 0) {
    // The group's I picture first, shared with the group before, whose last B pictures need it.
    lock.unlock();
    Reference intra;
    try {
      bool whole = true;
      if (decodeDisplayPicture(decoder, *index_, job.intra, decodedBefore, &sameAs, &whole) && whole)
        intra = referenceFor(job.intra);
    } catch (const MpegError&) {
    } catch (const std::bad_alloc&) {
    }
    lock.lock();
    if (!intra.planes) return markUnsure(job, job.begin);
    if (j > current_) job.intraCopy = intra;
  }
  for (size_t k = job.begin; k < job.end; ++k) {
    const int frame = frames_[k];
    const PictureIndexEntry& e = entries[static_cast<size_t>(frame)];
    const bool isB = e.pictureType == kIndexB;
    // Running a task lets go of the lock: the room may have come meanwhile, with no one to say.
    while (!(stopping_ || j < current_ || room(j)))
      if (!runTaskIn(0, k) && !(stopping_ || j < current_ || room(j))) roomSleep(lock);
    if (stopping_ || j < current_) return;
    // A B picture goes to a thread with nothing to do, between copies of its references; with
    // every thread busy it is decoded here, from the stores as they are, like the rest.
    const bool delegate = isB && idle_ > 0;
    // The next group's I picture, when its thread decoded it already.
    Reference nextIntra;
    if (isB && e.nextRef >= 0 && e.nextRef != job.intra && j + 1 < jobs_.size() &&
        jobs_[j + 1].intra == e.nextRef)
      nextIntra = jobs_[j + 1].intraCopy;
    lock.unlock();
    bool ok = true;
    PictureAhead picture;
    picture.decoded = std::exchange(decodedBefore, 0);
    BTask task;
    try {
      // A B picture without both references decodes from whatever the stores hold.
      ok = !isB || (e.forwardRef >= 0 && e.nextRef >= 0);
      bool whole = true;
      // A B picture's references, the forward one first: decoding in order brings every
      // reference picture up to the next one, even where that is an I picture.
      const FrameStore* shown = nullptr;
      if (ok && isB)
        ok =
            decodeDisplayPicture(decoder, *index_, e.forwardRef, picture.decoded, &sameAs, &whole) != nullptr;
      const StoreIndexes& held = decoder.storeIndexes();
      if (ok && whole && nextIntra.planes && held.forward != e.nextRef && held.backward != e.nextRef) {
        // The stores as decoding that I picture here would leave them, without decoding it.
        Reference forward = referenceFor(e.forwardRef);
        ok = forward.planes != nullptr;
        if (ok) {
          decoder.useReferences(forward.planes, forward.index, nextIntra.planes, nextIntra.index);
          sameAs[static_cast<size_t>(nextIntra.index)] = nextIntra.sameAs;
          copies[0] = forward;
          copies[1] = nextIntra;
        }
      }
      if (ok)
        shown =
            decodeDisplayPicture(decoder, *index_, isB ? e.nextRef : frame, picture.decoded, &sameAs, &whole);
      ok = shown && whole;
      if (ok && isB && !delegate) {
        shown = decodeDisplayPicture(decoder, *index_, frame, picture.decoded, &sameAs, &whole);
        ok = shown && whole;
        if (ok) {
          picture.planes = Buffers::copy(buffers_, *shown);
          picture.sameAs = sameAs[static_cast<size_t>(frame)];
        }
      } else if (ok && isB) {
        task.job = j;
        task.forward = referenceFor(e.forwardRef);
        task.backward = referenceFor(e.nextRef);
        task.decoded = picture.decoded;
        ok = task.forward.planes && task.backward.planes;
      } else if (ok) {
        Reference r = referenceFor(frame);
        picture.planes = r.planes;
        picture.sameAs = r.sameAs;
        ok = picture.planes != nullptr;
      }
    } catch (const MpegError&) {
      ok = false;
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    lock.lock();
    if (!ok) return markUnsure(job, k);
    if (j < current_) return;  // passed over while it was decoded
    if (delegate) {
      try {
        tasks_.emplace(k, std::move(task));
      } catch (const std::bad_alloc&) {
        return markUnsure(job, k);
      }
      taskAdded();
    } else {
      Slot& slot = job.slots[k - job.begin];
      slot.picture = std::move(picture);
      slot.ready = true;
      slotDone(j);
    }
    ++held_;
    ++job.held;
  }
  // What is left of its B pictures, unless other threads took them.
  while (!stopping_ && j >= current_ && runTaskIn(job.begin, job.end)) {
  }
}

bool GroupsAhead::runTask(std::unique_lock<std::mutex>& lock, Decoding& between, size_t from, size_t before) {
  MpegDecoder& decoder = *between.decoder;
  std::vector<int>& sameAs = between.sameAs;
  const auto next = tasks_.lower_bound(from);
  if (next == tasks_.end() || next->first >= before) return false;
  const size_t k = next->first;
  BTask task = std::move(next->second);
  tasks_.erase(next);
  lock.unlock();
  const int frame = frames_[k];
  PictureAhead picture;
  picture.decoded = task.decoded;
  bool ok = false;
  try {
    sameAs[static_cast<size_t>(task.forward.index)] = task.forward.sameAs;
    sameAs[static_cast<size_t>(task.backward.index)] = task.backward.sameAs;
    decoder.useReferences(task.forward.planes, task.forward.index, task.backward.planes, task.backward.index);
    bool whole = true;
    const FrameStore* shown = decodeDisplayPicture(decoder, *index_, frame, picture.decoded, &sameAs, &whole);
    if (shown && whole) {
      picture.planes = Buffers::copy(buffers_, *shown);
      picture.sameAs = sameAs[static_cast<size_t>(frame)];
      ok = true;
    }
  } catch (const MpegError&) {
  } catch (const std::bad_alloc&) {
  }
  // The references go with the task, before the lock is taken again (the decoder's stores keep
  // them until its next task).
  const size_t j = task.job;
  task = BTask();
  lock.lock();
  Job& job = jobs_[j];
  if (j < current_) {
    --held_;
    --job.held;
    return true;
  }
  if (!ok) {
    --held_;
    --job.held;
    markUnsure(job, k);
    return true;
  }
  Slot& slot = job.slots[k - job.begin];
  slot.picture = std::move(picture);
  slot.ready = true;
  slotDone(j);
  return true;
}

}  // namespace quillon::mpeg
