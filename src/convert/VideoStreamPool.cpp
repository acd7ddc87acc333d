/*
 * Turns pictures into coded video frames on worker threads, or on the caller's own, and returns
 * them in hand-in order. A submitted frame becomes a job at the back of inFlight_; runOne converts
 * its picture, then codes it with its interval's encoder, and take removes it from the front.
 * mutex_ guards the queue and its marks, while the slow work runs unlocked. last_ and current_ are
 * used without the lock, so frames must be handed in from one thread at a time.
 */
#include "convert/VideoStreamPool.h"

#include <algorithm>
#include <system_error>

#include "platform/SorensonEncoder.h"
#include "sources/SourceStatus.h"

namespace quillon {

VideoStreamPool::VideoStreamPool(unsigned workers, int width, int height, unsigned frameRate,
                                 unsigned quality, size_t mostInFlight, size_t mostUnconverted,
                                 PictureSize resizeTo)
    : width_(width),
      height_(height),
      resizeTo_(resizeTo),
      frameRate_(frameRate),
      quality_(quality),
      interval_(std::max(SorensonEncoder::keyframeInterval(frameRate), 1u)) {
  if (workers <= 1) {
    callerTools_ = std::make_unique<Tools>();
    return;
  }
  // The threads start running before the constructor ends. That works because threads_ is the last
  // member, so what work reads is already initialised, and the two bounds set below are read only
  // by hasRoom.
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for still code; none at all falls back to the caller's thread.
  }
  if (threads_.empty()) callerTools_ = std::make_unique<Tools>();
  capacity_ = threads_.empty() ? 1 : std::max(mostInFlight, threads_.size());
  // capacity_ is at least the thread count, as clamp requires of its upper bound. With 4 threads,
  // 2 frames in flight and 10 unconverted pictures asked for, both bounds become 4.
  mostUnconverted_ = threads_.empty() ? 1 : std::clamp(mostUnconverted, threads_.size(), capacity_);
}

VideoStreamPool::~VideoStreamPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void VideoStreamPool::submit(uint32_t number, VideoFrame picture, std::unique_ptr<PendingFrame> pending) {
  auto shown = std::make_shared<Picture>();
  shown->frame = std::move(picture);
  shown->pending = std::move(pending);
  last_ = shown;
  auto job = std::make_shared<Job>();
  job->number = number;
  job->picture = std::move(shown);
  {
    // Counted before the job is queued: a worker could otherwise convert the picture first and
    // take the unsigned count below zero.
    std::lock_guard lock(mutex_);
    ++unconverted_;
  }
  add(std::move(job));
}

// A repeat leaves unconverted_ alone, since its picture was counted when it was submitted. With an
// interval of 12, frame 24 shares last_ and is coded as a keyframe, while frame 25 gets no
// picture.
void VideoStreamPool::submitRepeat(uint32_t number) {
  auto job = std::make_shared<Job>();
  job->number = number;
  // Inside an interval the decoder holds the picture already; an interval's first frame is a
  // keyframe, which codes the picture anew.
  if (number % interval_ == 0) job->picture = last_;
  add(std::move(job));
}

void VideoStreamPool::add(std::shared_ptr<Job> job) {
  // Frame 0 meets the first test whatever the interval, so a new movie does not continue the
  // previous one's encoder.
  if (job->number % interval_ == 0 || !current_) current_ = std::make_shared<Interval>();
  job->interval = current_;
  std::unique_lock lock(mutex_);
  inFlight_.push_back(std::move(job));
  if (threads_.empty()) {
    while (runOne(lock, *callerTools_)) {
    }
    return;
  }
  lock.unlock();
  work_.notify_all();
}

bool VideoStreamPool::hasRoom() {
  std::lock_guard lock(mutex_);
  return inFlight_.size() < capacity_ && unconverted_ < mostUnconverted_;
}

bool VideoStreamPool::ready() {
  std::lock_guard lock(mutex_);
  return !inFlight_.empty() && inFlight_.front()->done;
}

CodedFrame VideoStreamPool::take() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return inFlight_.front()->done; });
  std::shared_ptr<Job> job = std::move(inFlight_.front());
  inFlight_.pop_front();
  lock.unlock();
  // The room it held may let a waiting picture in.
  work_.notify_all();
  return std::move(job->result);
}

// Runs without the lock: the claimed mark reserves the picture for this thread until converted is
// set. A failure is stored in the picture, so that each frame coded from it reports the same one.
void VideoStreamPool::convert(Picture& picture, Tools& tools) const {
  if (picture.pending) {
    const int status = picture.pending->finish(picture.frame, tools.finishing);
    picture.pending.reset();
    if (status != source_status::kOk) {
      picture.sourceStatus = status;
      picture.frame = VideoFrame();
      return;
    }
  }
  VideoFrame& f = picture.frame;
  std::unique_ptr<SorensonConverter>& converter = tools.converter;
  Status resized;
  if (resizeTo_.width > 0 && f.pixels) resized = tools.resizer.resize(f, resizeTo_);
  if (!resized) {
    picture.error = resized.reason();
  } else if (!f.pixels || f.width != width_ || f.height != height_) {
    picture.error = "frame " + std::to_string(f.frameIndex) + " of the clip gives no picture of its size";
  } else {
    // Opened once per thread and reused, as every picture that gets this far has the same size.
    // After a failed open the next picture tries again.
    if (!converter) {
      Result<std::unique_ptr<SorensonConverter>> opened = SorensonConverter::open(width_, height_);
      if (opened)
        converter = std::move(opened).value();
      else
        picture.error = opened.reason();
    }
    if (converter) {
      Result<std::unique_ptr<SorensonPicture>> coded = converter->convert(f.pixels.get(), f.stride);
      if (coded)
        picture.coded = std::move(coded).value();
      else
        picture.error = coded.reason();
    }
  }
  picture.frame = VideoFrame();  // the rows are not needed once converted
}

void VideoStreamPool::code(Job& job) {
  CodedFrame& result = job.result;
  if (!job.picture) {
    result.bytes = std::make_shared<const std::vector<uint8_t>>(
        SorensonEncoder::repeat(width_, height_, frameRate_, quality_, job.number));
    return;
  }
  const Picture& picture = *job.picture;
  if (!picture.coded) {
    result.error = picture.error;
    result.sourceStatus = picture.sourceStatus;
    if (result.error.empty() && result.sourceStatus == 0) result.error = "a picture of the clip was lost";
    return;
  }
  Interval& interval = *job.interval;
  if (!interval.encoder) {
    Result<std::unique_ptr<SorensonEncoder>> opened =
        SorensonEncoder::open(width_, height_, frameRate_, quality_);
    if (!opened) {
      result.error = opened.reason();
      return;
    }
    interval.encoder = std::move(opened).value();
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  // The bytes are handed over only on success, because ok() tests nothing but whether they exist.
  if (Status encoded = interval.encoder->encode(*picture.coded, job.number, *bytes); encoded)
    result.bytes = std::move(bytes);
  else
    result.error = encoded.reason();
}

bool VideoStreamPool::runOne(std::unique_lock<std::mutex>& lock, Tools& tools) {
  // Coding first, oldest interval first: it is what the caller waits for. An interval's frames
  // are coded one after another, each once its picture is converted.
  const Interval* blocked = nullptr;
  // One pointer is enough for blocked, since an interval's jobs stand together in the queue. The
  // job reference stays valid while the lock is released: only take removes entries, and only done
  // ones from the front.
  for (const std::shared_ptr<Job>& job : inFlight_) {
    if (job->claimed || job->interval.get() == blocked) continue;
    Interval& interval = *job->interval;
    if (interval.busy || (job->picture && !job->picture->converted)) {
      blocked = &interval;
      continue;
    }
    job->claimed = true;
    interval.busy = true;
    lock.unlock();
    code(*job);
    lock.lock();
    // The picture stays only as long as a later frame may still code it (last_ keeps it then).
    job->picture.reset();
    interval.busy = false;
    job->done = true;
    done_.notify_all();
    work_.notify_all();
    return true;
  }
  // The claim is on the picture, not the job, so a repeated keyframe sharing it does not convert
  // it twice.
  for (const std::shared_ptr<Job>& job : inFlight_) {
    const std::shared_ptr<Picture>& picture = job->picture;
    if (!picture || picture->claimed) continue;
    picture->claimed = true;
    lock.unlock();
    convert(*picture, tools);
    lock.lock();
    picture->converted = true;
    --unconverted_;
    work_.notify_all();
    return true;
  }
  return false;
}

void VideoStreamPool::work() {
  Tools tools;  // this thread's own
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // When runOne returns false it has not released the lock, so no job can be added unnoticed
    // between its search and the wait.
    if (!runOne(lock, tools)) work_.wait(lock);
  }
}

}  // namespace quillon
