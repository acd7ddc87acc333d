/*
 * Drives a budget of 100 through reservations that grow, move and give back, first on one thread,
 * then with a second thread held up in grow until room comes free.
 */
#include "base/MemoryBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillon {
namespace {

TEST(MemoryBudget, ReservationsFitTheTotalAndComeBack) {
  MemoryBudget budget(100);
  MemoryReservation a(budget), b(budget);
  EXPECT_TRUE(a.tryGrow(60));
  // 60 are held, so 41 more would make 101; the refused try takes nothing, as the 40 that fits
  // next shows.
  EXPECT_FALSE(b.tryGrow(41)) << "past the total";
  EXPECT_TRUE(b.tryGrow(40));
  EXPECT_FALSE(b.grow(101)) << "more than the whole budget never fits, and is not waited for";
  EXPECT_EQ(budget.reserved(), 100u);
  MemoryReservation moved = std::move(a);
  EXPECT_EQ(budget.reserved(), 100u);
  moved.reset();
  b.reset();
  EXPECT_EQ(budget.reserved(), 0u);
}

TEST(MemoryBudget, AWaitingReservationGoesBeforeNewOnes) {
  MemoryBudget budget(100);
  MemoryReservation running(budget);
  ASSERT_TRUE(running.tryGrow(80));
  std::atomic<bool> admitted{false};
  std::thread waiter([&] {
    MemoryReservation mine(budget);
    EXPECT_TRUE(mine.grow(50));
    admitted = true;
  });
  // While it waits, what a running conversion frees is not taken by another try.
  while (budget.tryReserve(0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  MemoryReservation other(budget);
  // 20 are still free, yet 10 are refused, because the waiting 50 has the first claim.
  EXPECT_FALSE(other.tryGrow(10));
  EXPECT_FALSE(admitted);
  running.reset();
  waiter.join();
  EXPECT_TRUE(admitted);
  EXPECT_EQ(budget.reserved(), 0u);
}

}  // namespace
}  // namespace quillon
