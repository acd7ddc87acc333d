#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "convert/YccRows.h"

namespace quillon {

struct PlaneFeedHelper;

/// Makes a picture's luma and chroma planes on a helper thread, one band of 16 rows at a time and
/// a few bands ahead, while the caller hands the finished bands to the JPEG compressor: its
/// colour conversion then costs the compressing thread almost nothing. A band the helper has not
/// taken yet when the caller needs it (the first, while the helper wakes, or every one when no
/// core is free) is made by the caller.
class PlaneFeed {
 public:
  static constexpr int kBandRows = 16;

  /// Picture row `row` (0 = top) as 3-byte pixels. `scratch` holds 3 × width bytes the source may
  /// fill and return when the row is not stored that way. Called on the feed's thread.
  using RowSource = std::function<const uint8_t*(int row, uint8_t* scratch)>;

  /// Null when the row kernel does not run here, memory or the helper thread cannot be had, or the
  /// helper is busy with another picture.
  [[nodiscard]] static std::unique_ptr<PlaneFeed> start(int width, int height, ChannelOrder order,
                                                        RowSource source);

  PlaneFeed(const PlaneFeed&) = delete;
  PlaneFeed& operator=(const PlaneFeed&) = delete;
  /// Waits until the helper has let go of this feed, whether or not every band was taken.
  ~PlaneFeed();

  [[nodiscard]] int bandCount() const { return bands_; }

  /// Makes or waits for band `band` (taken in order) and points the rows at it: 16 luma rows and
  /// 8 of each chroma plane, rows below the picture repeating its last one.
  void waitForBand(int band, uint8_t* luma[16], uint8_t* cb[8], uint8_t* cr[8]);
  /// The band's rows are no longer read; its room may take a later band.
  void releaseBand(int band);

 private:
  friend struct PlaneFeedHelper;
  // Room for this many bands; the helper is woken each time half of them have been taken, not
  // for every band, since each wake-up is a system call on the compressing thread.
  static constexpr int kSlots = 16;

  PlaneFeed(int width, int height, ChannelOrder order, RowSource source);
  void run();
  /// Band `band` into its slot, with one of the two scratch rows pairs.
  void convertBand(int band, uint8_t* scratch);
  /// Takes band `band` when it is the next untaken one.
  [[nodiscard]] bool claim(int band);
  [[nodiscard]] uint8_t* lumaRow(int band, int row) const;
  [[nodiscard]] uint8_t* chromaRow(int band, int plane, int row) const;

  const int width_, height_, bands_;
  const ChannelOrder order_;
  const RowSource source_;
  const size_t lumaStride_, chromaStride_, slotBytes_;
  std::unique_ptr<uint8_t[]> slots_;
  std::unique_ptr<uint8_t[]> scratch_;  // a row pair for each thread
  std::atomic<int> next_{0};            // the first band nobody has taken
  std::atomic<int> made_[kSlots] = {};  // 1 + the last band made in each slot
  std::atomic<int> released_{0};
  std::atomic<bool> stopping_{false};
  PlaneFeedHelper* helper_ = nullptr;
  bool helped_ = false;  // under the helper's lock: the helper is at work on this feed
};

}  // namespace quillon
