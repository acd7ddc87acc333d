#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/FinishAhead.h"
#include "base/VideoFrame.h"
#include "convert/ConversionSettings.h"
#include "convert/FittedScratch.h"
#include "convert/JpegOptions.h"
#include "convert/PictureResize.h"

namespace quillon {

/// A picture's JPEG stream, shared by every output frame that shows the same picture and held by
/// each frame until that frame is in the file.
using JpegBytes = std::shared_ptr<const std::vector<uint8_t>>;

/// One picture back from the pool: its stream and size, or the encoder's reason.
struct CompressedPicture {
  JpegBytes jpeg;
  int width = 0;
  int height = 0;
  std::string error;
  int sourceStatus = 0;  ///< the source's answer when the picture's conversion failed, else 0
  /// The very picture taken before this one: the frame that shows it again needs no new bitmap.
  bool repeat = false;
  [[nodiscard]] bool ok() const { return jpeg != nullptr; }
};

/// Compresses the pictures of one conversion on worker threads and gives them back in the order
/// they were handed in, whatever order they finish in. With one worker or none, a picture is
/// compressed on the caller's thread when it is handed in, which is the one-thread conversion.
/// Destroying the pool drops what has not started and waits for what has.
class CompressionPool {
 public:
  /// `mostInFlight` bounds the pictures in flight (at least one per worker); 0 leaves the bound at
  /// kInFlightPerWorker per worker.
  /// A `size` other than 0 × 0 is the movie's picture size: every picture of another size is
  /// scaled to it on the worker that compresses it.
  CompressionPool(unsigned workers, const JpegOptions& options, size_t mostInFlight = 0,
                  PictureSize size = {});
  ~CompressionPool();
  CompressionPool(const CompressionPool&) = delete;
  CompressionPool& operator=(const CompressionPool&) = delete;

  /// Hands in the next picture; the pool owns its pixels until they are compressed. A pending
  /// picture is converted into them first, on the worker that compresses it; one that holds no
  /// picture (kAviNoPicture) comes back as a repeat of the picture before it. A TicketFrame of
  /// this pool's finishAhead takes its turn here with the work already under way.
  void submit(VideoFrame picture, std::unique_ptr<PendingFrame> pending = nullptr);
  /// For a source that decodes pictures ahead of their turn: hands them to the workers as they are
  /// decoded, in any order, to be compressed exactly as submit would, so that they wait as JPEG
  /// streams. At most one per worker waits to be started; the caller waits for room. Empty
  /// without worker threads. It outlives the pool harmlessly, answering null once it is gone.
  [[nodiscard]] FinishAhead finishAhead();
  /// Hands in a repeat of the picture handed in before: it costs no compression and comes back
  /// with that picture's very bytes. The first picture cannot be a repeat.
  void submitRepeat();
  /// The oldest picture not taken yet, waiting until it is compressed. Only while inFlight() > 0.
  [[nodiscard]] CompressedPicture take();
  /// Whether take() would answer at once.
  [[nodiscard]] bool ready();
  /// Pictures handed in and not taken.
  [[nodiscard]] size_t inFlight() const { return inFlight_.size(); }
  /// How many pictures may be in flight before the caller should take one: enough to keep every
  /// worker busy while the next picture is fetched, few enough that pictures cannot pile up, and
  /// no more than the caller's bound.
  [[nodiscard]] size_t capacity() const { return capacity_; }

 private:
  struct Job final : AheadTicket {
    VideoFrame picture;
    std::unique_ptr<PendingFrame> pending;
    bool repeat = false;
    bool done = false;
    CompressedPicture result;
    std::atomic<uint64_t> bytes{0};  ///< for a job handed in ahead
    [[nodiscard]] uint64_t heldBytes() const override { return bytes.load(std::memory_order_relaxed); }
  };
  /// What the workers and the hands of finishAhead share; the latter may outlive the pool.
  struct Shared {
    std::mutex mutex;
    std::condition_variable work, done, space;
    std::deque<std::shared_ptr<Job>> queue;  ///< handed in in turn, waiting for a worker
    std::deque<std::shared_ptr<Job>> ahead;  ///< handed in ahead, started after those in turn
    size_t aheadRoom = 1;
    bool stopping = false;
  };
  /// What a thread keeps between the pictures it compresses.
  struct Tools {
    PictureResizer resizer;
    FittedScratch fitted;
    FinishTools finishing;
  };
  void work();
  void compress(Job& job, Tools& tools) const;

  const JpegOptions options_;
  const PictureSize size_;
  std::unique_ptr<Tools> callerTools_;  // for pictures compressed on the caller's thread
  size_t capacity_ = 1;
  std::deque<std::shared_ptr<Job>> inFlight_;  // in hand-in order; touched by the caller only
  CompressedPicture last_;                     // the latest taken, for repeats
  const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::vector<std::thread> threads_;
};

/// Twice the workers: each has one picture at work and one waiting, so a worker never idles while
/// the next picture is fetched, and memory holds a handful of pictures per worker at most.
inline constexpr size_t kInFlightPerWorker = 2;

/// The workers for `jobs`: 0 means one per hardware thread.
[[nodiscard]] unsigned workerCount(unsigned jobs);

}  // namespace quillon
