#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sources/mpeg/PictureIndex.h"

namespace quillon::mpeg {

class MpegDecoder;

/// A display picture decoded ahead: its planes as a frame store lays them out (luma of the coded
/// size, then the two chroma planes), the earliest picture it repeats pixel for pixel, and how
/// many pictures were decoded to bring it.
struct PictureAhead {
  std::shared_ptr<uint8_t[]> planes;
  int sameAs = -1;
  int decoded = 0;
};

/// Decodes the pictures a conversion will ask for ahead of it, on threads. Each group of pictures
/// (an I picture up to the next, in display order) has its reference pictures decoded in order
/// on a decoder of its own: each predicts from the one before it, back to the group's I picture,
/// and a B picture shown before the next group's I picture needs that I picture, which depends on
/// nothing before it (decoded by that group's thread, when it already has, and else again).
/// Every B picture asked for is then decoded by whichever thread is free,
/// between copies of its two references, which nothing writes: the group's own thread, whose
/// caches hold them, or else a thread with nothing else to do. So each picture is decoded just
/// as one decoder taking the same frames in order would decode it, and comes out the same as long
/// as every picture decoded writes all of its macroblocks (otherwise what a store held before
/// shows through). A group that meets one that does not, or a damaged picture, or runs out of
/// memory, vouches for nothing from that frame on, and the caller decodes from there itself.
class GroupsAhead {
 public:
  /// `frames` ascend, each a display index of `index`. Pictures waiting for the caller or for
  /// their B picture's decode are at most `mostHeld`, beside what the caller waits on.
  GroupsAhead(std::string path, std::shared_ptr<const PictureIndex> index, std::vector<int> frames,
              int threads, size_t mostHeld);
  ~GroupsAhead();
  GroupsAhead(const GroupsAhead&) = delete;
  GroupsAhead& operator=(const GroupsAhead&) = delete;

  [[nodiscard]] bool running() const { return !threads_.empty(); }

  /// frames[k]'s picture, waiting until it is decoded. k only goes forward: the pictures before
  /// it are let go. False when its group could not vouch for it.
  [[nodiscard]] bool take(size_t k, PictureAhead& picture);

  /// What `mostHeld` should be for pictures of `planeBytes`.
  [[nodiscard]] static size_t mostHeldFor(uint64_t planeBytes);
  /// What decoding ahead may hold at most for pictures of `planeBytes` on `threads`: the
  /// waiting pictures (half as many again for the caller's group), the references their B
  /// pictures share, two copied out by each group, and two decoders of four frame stores a thread.
  [[nodiscard]] static uint64_t heldBytes(uint64_t planeBytes, unsigned threads) {
    return (3 * (mostHeldFor(planeBytes) + 2) + 2 * uint64_t{threads} + 8 * uint64_t{threads}) * planeBytes;
  }

 private:
  /// A reference picture copied out of its group's decoder.
  struct Reference {
    std::shared_ptr<uint8_t[]> planes;
    int index = -1;
    int sameAs = -1;
  };
  struct Slot {
    PictureAhead picture;
    bool ready = false;
  };
  struct Job {
    size_t begin = 0, end = 0;  ///< the frames its group holds
    std::vector<Slot> slots;
    size_t taken = 0;              ///< slots the caller took or passed over
    size_t held = 0;               ///< its share of held_
    size_t unsureFrom = SIZE_MAX;  ///< the first frame it cannot vouch for
    int intra = -1;                ///< its group's I picture, −1 for the pictures before the first
    Reference intraCopy;           ///< that picture once decoded, for the B pictures before it
  };
  /// A B picture to decode between two references.
  struct BTask {
    size_t job = 0;
    Reference forward, backward;
    int decoded = 0;  ///< pictures the group's decoder decoded for it
  };

  class Buffers;

  /// A thread's decoder, with what it knows of the pictures it decoded.
  struct Decoding {
    std::unique_ptr<MpegDecoder> decoder;
    std::vector<int> sameAs;
    bool failed = false;
  };

  void work();
  /// Sets up `d` when it is not yet (letting go of the lock meanwhile); false when it cannot be.
  bool prepare(std::unique_lock<std::mutex>& lock, Decoding& d);
  /// Decodes the pictures of job j in order on `group`; with a thread idle, a B picture goes to
  /// it as a task, which this one runs itself (on `between`) before the stores move on unless
  /// another took it.
  void runGroup(std::unique_lock<std::mutex>& lock, size_t j, Decoding& group, Decoding& between);
  /// Runs the earliest B task waiting for a frame in [from, before) on `between` (set up), when
  /// there is one; under the lock, which it lets go meanwhile.
  bool runTask(std::unique_lock<std::mutex>& lock, Decoding& between, size_t from = 0,
               size_t before = SIZE_MAX);
  /// A slot of job `job` is ready, or the job vouches for nothing from some frame on.
  void slotDone(size_t job);
  /// A thread with nothing to do waits for a task; one holding back for room waits for room, or
  /// a task before its own frame. Each is woken only for what it waits for: waking every thread
  /// for every picture costs more than the decoding they share.
  void idleSleep(std::unique_lock<std::mutex>& lock);
  void roomSleep(std::unique_lock<std::mutex>& lock);
  void wakeRoomWaiters() {
    if (roomWaiters_ > 0) roomChanged_.notify_all();
  }
  void taskAdded() {
    if (idle_ > 0)
      workChanged_.notify_one();
    else
      wakeRoomWaiters();
  }
  /// Lets go of the pictures of jobs before `job`; under mutex_.
  void passTo(size_t job);
  void markUnsure(Job& job, size_t k);
  [[nodiscard]] bool room(size_t j) const;

  const std::string path_;
  const std::shared_ptr<const PictureIndex> index_;
  const std::vector<int> frames_;
  const size_t mostHeld_;
  uint64_t planeBytes_ = 0;
  std::shared_ptr<Buffers> buffers_;
  std::mutex mutex_;
  std::condition_variable pictureDone_;  ///< for the caller
  std::condition_variable workChanged_;  ///< for the threads with nothing to do
  std::condition_variable roomChanged_;  ///< for the threads holding back for room
  // Under mutex_.
  std::vector<Job> jobs_;
  std::map<size_t, BTask> tasks_;  ///< by frame
  size_t current_ = 0;             ///< the job of the latest take
  size_t next_ = 0;                ///< the next job a thread starts
  size_t held_ = 0;                ///< pictures ready and not yet taken, and B tasks waiting or running
  bool waiting_ = false;           ///< whether the caller waits on a picture of job current_
  int idle_ = 0;                   ///< threads waiting on workChanged_
  int roomWaiters_ = 0;            ///< threads waiting on roomChanged_
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillon::mpeg
