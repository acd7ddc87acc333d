#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "convert/YccRows.h"

namespace quillon {

/// Makes a picture's luma and chroma planes on a thread of its own, one band of 16 rows at a
/// time and a few bands ahead, while the caller hands the finished bands to the JPEG compressor:
/// its colour conversion then costs the compressing thread nothing.
class PlaneFeed {
 public:
  static constexpr int kBandRows = 16;

  /// Picture row `row` (0 = top) as 3-byte pixels. `scratch` holds 3 × width bytes the source may
  /// fill and return when the row is not stored that way. Called on the feed's thread.
  using RowSource = std::function<const uint8_t*(int row, uint8_t* scratch)>;

  /// Null when the row kernel does not run here, or memory or a thread cannot be had.
  [[nodiscard]] static std::unique_ptr<PlaneFeed> start(int width, int height, ChannelOrder order,
                                                        RowSource source);

  PlaneFeed(const PlaneFeed&) = delete;
  PlaneFeed& operator=(const PlaneFeed&) = delete;
  /// Stops the thread, whether or not every band was taken.
  ~PlaneFeed();

  [[nodiscard]] int bandCount() const { return bands_; }

  /// Waits for band `band` (taken in order) and points the rows at it: 16 luma rows and 8 of each
  /// chroma plane, rows below the picture repeating its last one.
  void waitForBand(int band, uint8_t* luma[16], uint8_t* cb[8], uint8_t* cr[8]);
  /// The band's rows are no longer read; its room may take a later band.
  void releaseBand(int band);

 private:
  static constexpr int kSlots = 4;

  PlaneFeed(int width, int height, ChannelOrder order, RowSource source);
  void run();
  void convertBand(int band);
  [[nodiscard]] uint8_t* lumaRow(int band, int row) const;
  [[nodiscard]] uint8_t* chromaRow(int band, int plane, int row) const;

  const int width_, height_, bands_;
  const ChannelOrder order_;
  const RowSource source_;
  const size_t lumaStride_, chromaStride_, slotBytes_;
  std::unique_ptr<uint8_t[]> slots_;
  std::unique_ptr<uint8_t[]> scratch_;
  std::atomic<int> converted_{0};
  std::atomic<int> released_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quillon
