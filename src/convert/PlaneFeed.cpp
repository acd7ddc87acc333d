#include "convert/PlaneFeed.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace quillon {

/// One thread serves the feeds in turn: starting one per picture costs about as much as the
/// first few bands. It lives as long as the process and is never joined, so neither it nor what
/// it waits on is ever destroyed under it.
struct PlaneFeedHelper {
  std::mutex mutex;
  std::condition_variable work, done;
  PlaneFeed* job = nullptr;
  bool busy = false;

  /// Null when the thread cannot be started.
  static PlaneFeedHelper* get() {
    static PlaneFeedHelper* const helper = [] {
      auto h = std::unique_ptr<PlaneFeedHelper>(new (std::nothrow) PlaneFeedHelper);
      if (!h) return static_cast<PlaneFeedHelper*>(nullptr);
      try {
        std::thread([helper = h.get()] { helper->serve(); }).detach();
      } catch (const std::system_error&) {
        return static_cast<PlaneFeedHelper*>(nullptr);
      }
      return h.release();
    }();
    return helper;
  }

  [[nodiscard]] bool post(PlaneFeed* feed) {
    std::lock_guard lock(mutex);
    if (busy) return false;
    busy = true;
    feed->helped_ = true;
    job = feed;
    work.notify_one();
    return true;
  }

  void finish(PlaneFeed* feed) {
    std::unique_lock lock(mutex);
    done.wait(lock, [feed] { return !feed->helped_; });
  }

  [[noreturn]] void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [this] { return job != nullptr; });
      PlaneFeed* feed = job;
      job = nullptr;
      lock.unlock();
      feed->run();
      lock.lock();
      // The feed may be gone as soon as the lock is let go.
      feed->helped_ = false;
      busy = false;
      done.notify_all();
    }
  }
};

std::unique_ptr<PlaneFeed> PlaneFeed::start(int width, int height, ChannelOrder order, RowSource source) {
  if (!yccRowsAvailable() || width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<PlaneFeed> feed(new (std::nothrow) PlaneFeed(width, height, order, std::move(source)));
  if (!feed) return nullptr;
  feed->slots_.reset(new (std::nothrow) uint8_t[kSlots * feed->slotBytes_]);
  feed->scratch_.reset(new (std::nothrow) uint8_t[2 * 2 * 3 * static_cast<size_t>(width)]);
  if (!feed->slots_ || !feed->scratch_) return nullptr;
  PlaneFeedHelper* helper = PlaneFeedHelper::get();
  if (!helper || !helper->post(feed.get())) return nullptr;
  feed->helper_ = helper;
  return feed;
}

PlaneFeed::PlaneFeed(int width, int height, ChannelOrder order, RowSource source)
    : width_(width),
      height_(height),
      bands_((height + kBandRows - 1) / kBandRows),
      order_(order),
      source_(std::move(source)),
      lumaStride_(2 * static_cast<size_t>(chromaPlaneWidth(width))),
      chromaStride_(static_cast<size_t>(chromaPlaneWidth(width))),
      slotBytes_(kBandRows * lumaStride_ + kBandRows * chromaStride_) {}

PlaneFeed::~PlaneFeed() {
  if (!helper_) return;
  stopping_.store(true);
  released_.store(INT_MAX);
  released_.notify_one();
  helper_->finish(this);
}

uint8_t* PlaneFeed::lumaRow(int band, int row) const {
  return slots_.get() + static_cast<size_t>(band % kSlots) * slotBytes_ +
         static_cast<size_t>(row) * lumaStride_;
}

// The two chroma planes follow the luma rows of the slot, eight rows each.
uint8_t* PlaneFeed::chromaRow(int band, int plane, int row) const {
  return lumaRow(band, kBandRows) + static_cast<size_t>(plane * kBandRows / 2 + row) * chromaStride_;
}

bool PlaneFeed::claim(int band) {
  int expected = band;
  return next_.compare_exchange_strong(expected, band + 1, std::memory_order_acq_rel);
}

void PlaneFeed::run() {
  uint8_t* scratch = scratch_.get() + 2 * 3 * static_cast<size_t>(width_);
  for (;;) {
    const int band = next_.load(std::memory_order_acquire);
    if (band >= bands_) return;
    // A band may only go into a slot whose previous band the compressor has finished with.
    const int taken = released_.load(std::memory_order_acquire);
    if (band - taken >= kSlots) {
      released_.wait(taken);
      continue;
    }
    if (stopping_.load()) return;
    if (!claim(band)) continue;
    convertBand(band, scratch);
    made_[band % kSlots].store(band + 1, std::memory_order_release);
    made_[band % kSlots].notify_one();
  }
}

void PlaneFeed::convertBand(int band, uint8_t* scratch) {
  uint8_t* top = scratch;
  uint8_t* bottom = top + 3 * static_cast<size_t>(width_);
  for (int pair = 0; pair < kBandRows / 2; ++pair) {
    const int row = band * kBandRows + 2 * pair;
    // Rows below the picture are not made: waitForBand points them at the last one made.
    if (row >= height_) break;
    const uint8_t* upper = source_(row, top);
    const uint8_t* lower = row + 1 < height_ ? source_(row + 1, bottom) : upper;
    yccRowPair(order_, width_, upper, lower, lumaRow(band, 2 * pair), lumaRow(band, 2 * pair + 1),
               chromaRow(band, 0, pair), chromaRow(band, 1, pair));
  }
}

void PlaneFeed::waitForBand(int band, uint8_t* luma[16], uint8_t* cb[8], uint8_t* cr[8]) {
  std::atomic<int>& made = made_[band % kSlots];
  for (int last = made.load(std::memory_order_acquire); last != band + 1;
       last = made.load(std::memory_order_acquire)) {
    if (claim(band)) {
      convertBand(band, scratch_.get());
      made.store(band + 1, std::memory_order_release);
      break;
    }
    made.wait(last);
  }
  // An odd last row was paired with itself, so its luma already fills both rows of the pair.
  const int lastLuma = std::min(kBandRows, height_ - band * kBandRows) - 1;
  const int lastChroma = std::min(kBandRows / 2, (height_ + 1) / 2 - band * kBandRows / 2) - 1;
  for (int r = 0; r < kBandRows; ++r) luma[r] = lumaRow(band, std::min(r, lastLuma));
  for (int r = 0; r < kBandRows / 2; ++r) {
    cb[r] = chromaRow(band, 0, std::min(r, lastChroma));
    cr[r] = chromaRow(band, 1, std::min(r, lastChroma));
  }
}

void PlaneFeed::releaseBand(int band) {
  released_.store(band + 1, std::memory_order_release);
  if ((band + 1) % (kSlots / 2) == 0) released_.notify_one();
}

}  // namespace quillon
