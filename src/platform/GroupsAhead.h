#pragma once

// Shared by the platform layer's picture decoders; never included above src/platform/.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/FinishAhead.h"
#include "base/MemoryBudget.h"
#include "platform/FfmpegHandles.h"

namespace quillon::ffmpeg {

/// One thread's decoder of whole keyframe groups: each thread of a GroupsAhead has its own.
class GroupDecoder {
 public:
  virtual ~GroupDecoder() = default;
  /// Hands a picture on: its item number, and the picture, or null for an item nobody will ask
  /// for. False when the group is no longer wanted: decoding it stops there.
  using Deliver = std::function<bool(int64_t item, FramePtr picture)>;
  /// Decodes group `group` from its keyframe on, delivering its items in ascending order. False
  /// when the group cannot give the very pictures that decoding in order gives.
  [[nodiscard]] virtual bool decode(size_t group, const Deliver& deliver) = 0;
};

/// Decodes keyframe groups ahead of a reader whose requests never go back, each group on a
/// decoder of its own. Frame threads wait on each other, since every picture refers to the one
/// before it; groups do not, so they keep all their threads busy. The pictures held, finished
/// or still to be asked for, are bounded: a thread ahead of the reader waits for room. Room for
/// a few is the owner's, reserved with its decoders; each picture past those is admitted against
/// the run's memory budget as far as it has room now, and given back when the reader takes it.
class GroupsAhead {
 public:
  enum class Answer { Picture, Outside, Failed };

  struct Plan {
    std::vector<int64_t> starts;  ///< each group's first item, ascending
    int64_t end = 0;              ///< one past the last group's last item
    size_t window = 2;            ///< groups at most at work or waiting, from the reader's on
    size_t mostHeld = 1;          ///< pictures delivered and not yet taken, beyond the reader's group
    size_t ownHeld = 1;           ///< of those, the ones the owner reserved room for
    uint64_t pictureBytes = 0;    ///< what each further one is admitted for
    /// Where set, each picture is handed on here as it is decoded, and its ticket held instead
    /// of it: pictures are then held by what their tickets hold, within mostHeldBytes, the first
    /// ownHeldBytes of it the owner's and the rest admitted against the budget as it shrinks
    /// and grows.
    std::function<std::shared_ptr<AheadTicket>(int64_t item, FramePtr picture)> finish = nullptr;
    uint64_t mostHeldBytes = 0;
    uint64_t ownHeldBytes = 0;
  };

  GroupsAhead(Plan plan, int threads, const std::function<std::unique_ptr<GroupDecoder>()>& makeDecoder);
  ~GroupsAhead();
  GroupsAhead(const GroupsAhead&) = delete;
  GroupsAhead& operator=(const GroupsAhead&) = delete;

  [[nodiscard]] bool running() const { return !threads_.empty(); }
  /// The first item the groups cover.
  [[nodiscard]] int64_t first() const { return plan_.starts.front(); }

  /// Item `item`'s picture, waiting until its group has decoded it; the items before it are let
  /// go. Outside when no group covers it (or it went by unasked), Failed when its group could
  /// not decode it. With a plan that finishes its pictures the picture comes as its ticket.
  [[nodiscard]] Answer take(int64_t item, FramePtr& picture, std::shared_ptr<AheadTicket>* ticket = nullptr);

 private:
  struct Held {
    FramePtr frame;
    std::shared_ptr<AheadTicket> ticket;
    explicit operator bool() const { return frame || ticket; }
    void reset() {
      frame.reset();
      ticket.reset();
    }
  };
  struct Group {
    std::vector<std::pair<int64_t, Held>> pictures;  ///< as delivered, taken ones empty
    size_t firstKept = 0;                            ///< pictures before it are let go
    int64_t reached = -1;                            ///< the last item decoded
    bool failed = false;
    bool finished = false;
  };

  void work(GroupDecoder& decoder);
  /// Drops group g's pictures before `index` into its list; under mutex_.
  void letGo(Group& group, size_t index);
  /// Whether one more picture may be held now; under mutex_.
  bool roomForOneMore();
  /// What the pictures held ahead hold now, for a plan that finishes them; under mutex_.
  [[nodiscard]] uint64_t heldBytes() const;
  /// Gives back to the budget what the pictures held no longer need; under mutex_.
  void releaseUnneeded();

  const Plan plan_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_; a group is shared with the thread that decodes it, which may still be at it
  // when the reader lets it go.
  std::vector<std::shared_ptr<Group>> groups_;
  size_t current_ = 0;          ///< the group of the latest request
  size_t next_ = 0;             ///< the next group to decode
  size_t held_ = 0;             ///< pictures delivered and not let go, in every group
  size_t admitted_ = 0;         ///< pictures past ownHeld admitted against the budget
  size_t finishing_ = 0;        ///< pictures being handed to plan_.finish, counted in held_
  uint64_t admittedBytes_ = 0;  ///< for a plan that finishes: bytes past ownHeldBytes admitted
  MemoryBudget& budget_ = runMemoryBudget();
  bool readerWaiting_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillon::ffmpeg
