#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillon {

/// The memory one run may hold for its pictures, decoders and buffers, shared by every
/// conversion of the run (inputs converted side by side, each conversion's threads). What a
/// conversion is about to hold is reserved first; what does not fit waits, or is done without.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t total) : total_(total) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  [[nodiscard]] uint64_t total() const;
  /// Sets the size; only while nothing is reserved (before a run starts).
  void setTotal(uint64_t total);
  /// Bytes reserved now.
  [[nodiscard]] uint64_t reserved() const;

  /// Takes `bytes` when they are free now and nobody is waiting for memory; false otherwise.
  [[nodiscard]] bool tryReserve(uint64_t bytes);
  /// Takes `bytes`, waiting until other reservations free them; false at once when they are more
  /// than the whole budget. Only one caller may wait at a time (see admission()): the others
  /// then hold nothing they wait on, so whatever is reserved is freed in time.
  [[nodiscard]] bool reserve(uint64_t bytes);
  void release(uint64_t bytes);

  /// Held by a conversion from before it opens its input until its own reservation is made:
  /// conversions are admitted one at a time, so none waits for memory while another waiting
  /// conversion holds some.
  [[nodiscard]] std::unique_lock<std::mutex> admission() { return std::unique_lock(admission_); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  uint64_t total_;
  uint64_t reserved_ = 0;
  int waiting_ = 0;
  std::mutex admission_;
};

/// Bytes of a MemoryBudget held for as long as this lives, and given back when it goes.
class MemoryReservation {
 public:
  explicit MemoryReservation(MemoryBudget& budget) : budget_(&budget) {}
  ~MemoryReservation() { reset(); }
  MemoryReservation(MemoryReservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
    other.bytes_ = 0;
  }
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  /// Holds `bytes` more if they are free now (MemoryBudget::tryReserve).
  [[nodiscard]] bool tryGrow(uint64_t bytes);
  /// Holds `bytes` more, waiting for them (MemoryBudget::reserve).
  [[nodiscard]] bool grow(uint64_t bytes);
  void reset();
  [[nodiscard]] uint64_t bytes() const { return bytes_; }

 private:
  MemoryBudget* budget_;
  uint64_t bytes_ = 0;
};

/// The budget of this process's run: kMemoryBudget unless the person asked for another size.
[[nodiscard]] MemoryBudget& runMemoryBudget();

}  // namespace quillon
