/*
 * Keeps a mutex-guarded count of reserved bytes against a total. Callers either try for bytes and
 * go without, or block until releases make room. A MemoryReservation sums what it took from one
 * budget and hands that sum back in a single release.
 */
#include "base/MemoryBudget.h"

#include "base/Limits.h"

namespace quillon {

uint64_t MemoryBudget::total() const {
  std::lock_guard lock(mutex_);
  return total_;
}

void MemoryBudget::setTotal(uint64_t total) {
  std::lock_guard lock(mutex_);
  total_ = total;
}

uint64_t MemoryBudget::reserved() const {
  std::lock_guard lock(mutex_);
  return reserved_;
}

bool MemoryBudget::tryReserve(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  // A conversion waiting to be admitted goes first: else the running ones, each adding a picture
  // whenever another is freed, could keep it waiting for ever.
  if (waiting_ > 0 || bytes > total_ - reserved_) return false;
  reserved_ += bytes;
  return true;
}

bool MemoryBudget::reserve(uint64_t bytes) {
  std::unique_lock lock(mutex_);
  if (bytes > total_) return false;
  ++waiting_;
  // With 70 of 100 bytes reserved, a request for 40 sleeps until reserved_ falls to 60.
  // Subtracting from total_ avoids the overflow that adding a huge request could cause.
  freed_.wait(lock, [&] { return bytes <= total_ - reserved_; });
  --waiting_;
  reserved_ += bytes;
  return true;
}

void MemoryBudget::release(uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    reserved_ -= bytes;
  }
  freed_.notify_all();
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    // The bytes held so far must go back before budget_ is replaced, as they belong to the old
    // budget.
    reset();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

bool MemoryReservation::tryGrow(uint64_t bytes) {
  if (!budget_->tryReserve(bytes)) return false;
  bytes_ += bytes;
  return true;
}

bool MemoryReservation::grow(uint64_t bytes) {
  if (!budget_->reserve(bytes)) return false;
  bytes_ += bytes;
  return true;
}

void MemoryReservation::reset() {
  if (bytes_ > 0) budget_->release(bytes_);
  bytes_ = 0;
}

MemoryBudget& runMemoryBudget() {
  static MemoryBudget budget(kMemoryBudget);
  return budget;
}

}  // namespace quillon
