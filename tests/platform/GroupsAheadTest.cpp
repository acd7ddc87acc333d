// The scheduler of keyframe groups decoded ahead, with decoders that make numbered pictures out
// of nothing: the reader gets each picture it asks for, the pictures held ahead stay within
// their bound and what the run's budget admits, and a failed group says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "base/MemoryBudget.h"
#include "platform/GroupsAhead.h"

namespace quillon::ffmpeg {
namespace {

struct Shared {
  std::vector<int64_t> starts;
  int64_t end = 0;
  int64_t failAt = -1;  ///< the item whose group fails there
  std::atomic<int> alive{0};
  std::atomic<int> mostAlive{0};
};

/// A picture whose number is its pts; the count of pictures alive is kept.
class CountingDecoder final : public GroupDecoder {
 public:
  explicit CountingDecoder(Shared& shared) : shared_(shared) {}
  bool decode(size_t group, const Deliver& deliver) override {
    const int64_t from = shared_.starts[group];
    const int64_t to = group + 1 < shared_.starts.size() ? shared_.starts[group + 1] : shared_.end;
    for (int64_t i = from; i < to; ++i) {
      if (i == shared_.failAt) return false;
      FramePtr frame = makeFrame();
      frame->pts = i;
      // Odd pictures are nobody's: only the even ones are asked for.
      if (i % 2) frame.reset();
      if (!deliver(i, std::move(frame))) return true;
    }
    return true;
  }

 private:
  Shared& shared_;
};

GroupsAhead::Plan planOf(const Shared& s, size_t window, size_t mostHeld, size_t ownHeld) {
  return {.starts = s.starts,
          .end = s.end,
          .window = window,
          .mostHeld = mostHeld,
          .ownHeld = ownHeld,
          .pictureBytes = 1 << 20};
}

TEST(GroupsAhead, TheReaderGetsEveryPictureItAsksForAndTheBudgetGetsItsRoomBack) {
  Shared s{.starts = {0, 10, 20, 30, 40}, .end = 48};
  const uint64_t before = runMemoryBudget().reserved();
  {
    GroupsAhead groups(planOf(s, 4, 6, 2), 4, [&] { return std::make_unique<CountingDecoder>(s); });
    ASSERT_TRUE(groups.running());
    for (int64_t i = 0; i < s.end; i += 2) {
      FramePtr picture;
      ASSERT_EQ(groups.take(i, picture), GroupsAhead::Answer::Picture) << i;
      EXPECT_EQ(picture->pts, i);
      // Past the two reserved with the decoders, each picture held is admitted: never more than
      // the bound beside the one just taken.
      EXPECT_LE(runMemoryBudget().reserved() - before, uint64_t{4} << 20);
    }
    FramePtr picture;
    EXPECT_EQ(groups.take(48, picture), GroupsAhead::Answer::Outside);
    EXPECT_EQ(groups.take(10, picture), GroupsAhead::Answer::Outside) << "its group went by";
  }
  EXPECT_EQ(runMemoryBudget().reserved(), before);
}

TEST(GroupsAhead, AReaderThatSkipsGroupsAndAFailedGroupAreAnswered) {
  Shared s{.starts = {0, 8, 16, 24}, .end = 32, .failAt = 20};
  // One picture of room: the groups ahead wait while the reader's own always delivers.
  GroupsAhead groups(planOf(s, 3, 1, 1), 3, [&] { return std::make_unique<CountingDecoder>(s); });
  FramePtr picture;
  EXPECT_EQ(groups.take(2, picture), GroupsAhead::Answer::Picture);
  EXPECT_EQ(groups.take(3, picture), GroupsAhead::Answer::Outside) << "decoded, kept for nobody";
  EXPECT_EQ(groups.take(14, picture), GroupsAhead::Answer::Picture);
  EXPECT_EQ(groups.take(18, picture), GroupsAhead::Answer::Picture);
  EXPECT_EQ(groups.take(22, picture), GroupsAhead::Answer::Failed);
}

/// A picture handed on as it is decoded, held as what it has become: a sixteenth of its size.
struct ShrunkTicket final : AheadTicket {
  int64_t item = -1;
  [[nodiscard]] uint64_t heldBytes() const override { return uint64_t{64} << 10; }
};

TEST(GroupsAhead, PicturesHandedOnAsDecodedAreHeldAsTheirTicketsWithinTheirBytes) {
  Shared s{.starts = {0, 10, 20, 30, 40}, .end = 48};
  const uint64_t before = runMemoryBudget().reserved();
  std::atomic<int> handed = 0;
  {
    GroupsAhead::Plan plan = planOf(s, 5, 1000, 0);
    plan.ownHeldBytes = uint64_t{2} << 20;
    plan.mostHeldBytes = uint64_t{6} << 20;
    // The fourth group's finisher is gone halfway: that group stops there, and says so.
    plan.finish = [&](int64_t item, FramePtr picture) -> std::shared_ptr<AheadTicket> {
      if (item >= 34 && item < 40) return nullptr;
      auto ticket = std::make_shared<ShrunkTicket>();
      ticket->item = picture->pts;
      ++handed;
      return ticket;
    };
    GroupsAhead groups(std::move(plan), 4, [&] { return std::make_unique<CountingDecoder>(s); });
    for (int64_t i = 0; i < 34; i += 2) {
      FramePtr picture;
      std::shared_ptr<AheadTicket> ticket;
      ASSERT_EQ(groups.take(i, picture, &ticket), GroupsAhead::Answer::Picture) << i;
      EXPECT_FALSE(picture);
      ASSERT_TRUE(ticket) << i;
      EXPECT_EQ(dynamic_cast<ShrunkTicket&>(*ticket).item, i);
      // What is admitted past the owner's room never passes the bound.
      EXPECT_LE(runMemoryBudget().reserved() - before, uint64_t{4} << 20);
      // Held as tickets, the groups run on far past the six decoded pictures the bytes would hold.
      for (int wait = 0; i == 0 && handed < 20 && wait < 500; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (i == 0) {
        EXPECT_GE(handed.load(), 20);
      }
    }
    FramePtr picture;
    std::shared_ptr<AheadTicket> ticket;
    EXPECT_EQ(groups.take(34, picture, &ticket), GroupsAhead::Answer::Failed);
    EXPECT_GE(handed.load(), 17);
  }
  EXPECT_EQ(runMemoryBudget().reserved(), before);
}

}  // namespace
}  // namespace quillon::ffmpeg
