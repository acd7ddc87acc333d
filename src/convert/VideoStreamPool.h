#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/VideoFrame.h"
#include "convert/PictureResize.h"

namespace quillon {

class SorensonConverter;
class SorensonEncoder;
class SorensonPicture;

/// One frame of a video stream back from the pool: its coded picture, or why there is none.
struct CodedFrame {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::string error;
  int sourceStatus = 0;  ///< the source's answer when the picture's conversion failed, else 0
  [[nodiscard]] bool ok() const { return bytes != nullptr; }
};

/// Codes the frames of a movie's video stream (or of several movies', one after another) on
/// worker threads and gives them back in the order they were handed in. Each picture is turned
/// into the codec's colours on any worker; each keyframe interval (a keyframe every
/// SorensonEncoder::keyframeInterval frames of a movie) is coded in order by an encoder of its
/// own, so intervals are coded side by side as far as the pictures in flight reach, and the bytes
/// are those of one thread whatever the number of workers. With one worker or none a frame is
/// coded on the caller's thread when it is handed in. Destroying the pool drops what has not
/// started and waits for what has.
class VideoStreamPool {
 public:
  /// Pictures of width × height, the movies at frameRate; pictures of another size are scaled to
  /// `resizeTo` (none when its width is 0). `mostInFlight` bounds the frames in flight (at least
  /// one per worker), `mostUnconverted` those of them whose pictures are not yet in the codec's
  /// colours.
  VideoStreamPool(unsigned workers, int width, int height, unsigned frameRate, unsigned quality,
                  size_t mostInFlight, size_t mostUnconverted, PictureSize resizeTo = {});
  ~VideoStreamPool();
  VideoStreamPool(const VideoStreamPool&) = delete;
  VideoStreamPool& operator=(const VideoStreamPool&) = delete;

  /// Hands in frame `number` of its movie (0 starts a movie's stream) with a new picture, which
  /// the pool owns until it is coded; a pending picture is converted into it on a worker first.
  void submit(uint32_t number, VideoFrame picture, std::unique_ptr<PendingFrame> pending);
  /// Hands in frame `number` showing the picture handed in before it: a skipped picture, or at
  /// the start of an interval that picture coded again as the keyframe. Not the first frame.
  void submitRepeat(uint32_t number);
  /// The oldest frame not taken yet, waiting until it is coded. Only while inFlight() > 0.
  [[nodiscard]] CodedFrame take();
  /// Whether take() would answer at once.
  [[nodiscard]] bool ready();
  /// Whether another frame may be handed in: frames and unconverted pictures both below their
  /// bounds. When not, take() makes room.
  [[nodiscard]] bool hasRoom();

 private:
  /// A picture handed in, converted once by whichever worker first needs it.
  struct Picture {
    VideoFrame frame;
    std::unique_ptr<PendingFrame> pending;
    std::unique_ptr<SorensonPicture> coded;
    bool claimed = false, converted = false;
    std::string error;
    int sourceStatus = 0;
  };
  /// A keyframe interval's encoder, used by one worker at a time.
  struct Interval {
    std::unique_ptr<SorensonEncoder> encoder;
    bool busy = false;
  };
  struct Job {
    uint32_t number = 0;
    std::shared_ptr<Picture> picture;    ///< null for a skipped picture
    std::shared_ptr<Interval> interval;  ///< the interval it is coded in
    bool claimed = false, done = false;
    CodedFrame result;
  };

  /// What a thread keeps between the pictures it converts.
  struct Tools {
    std::unique_ptr<SorensonConverter> converter;
    PictureResizer resizer;
    FinishTools finishing;
  };

  void add(std::shared_ptr<Job> job);
  /// Claims and does one piece of work, under `lock`, which it lets go while it works; false
  /// when none can start now.
  bool runOne(std::unique_lock<std::mutex>& lock, Tools& tools);
  void convert(Picture& picture, Tools& tools) const;
  void code(Job& job);
  void work();

  const int width_, height_;
  const PictureSize resizeTo_;
  const unsigned frameRate_, quality_, interval_;
  size_t capacity_ = 1, mostUnconverted_ = 1;
  size_t unconverted_ = 0;         ///< pictures handed in and not yet converted, under mutex_
  std::shared_ptr<Picture> last_;  ///< the latest picture handed in, for repeats
  std::shared_ptr<Interval> current_;
  std::deque<std::shared_ptr<Job>> inFlight_;  // in hand-in order, under mutex_
  std::unique_ptr<Tools> callerTools_;         // for frames coded on the caller's thread
  std::mutex mutex_;
  std::condition_variable work_, done_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quillon
