#include "convert/CompressionPool.h"

#include <algorithm>
#include <system_error>

#include "convert/FrameEncoder.h"
#include "sources/SourceStatus.h"

namespace quillon {
namespace {

/// Keeps a stream close to its real size: a frame's bytes stay in memory until it is written.
void trim(std::vector<uint8_t>& jpeg) {
  if (jpeg.capacity() > jpeg.size() + jpeg.size() / 4) jpeg.shrink_to_fit();
}

}  // namespace

unsigned workerCount(unsigned jobs) {
  if (jobs > 0) return jobs;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

CompressionPool::CompressionPool(unsigned workers, const JpegOptions& options, size_t mostInFlight,
                                 PictureSize size)
    : options_(options), size_(size), callerTools_(std::make_unique<Tools>()) {
  if (workers <= 1) return;
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for still convert; none at all falls back to the caller's thread.
  }
  shared_->aheadRoom = std::max<size_t>(threads_.size(), 1);
  const size_t most = kInFlightPerWorker * threads_.size();
  capacity_ =
      threads_.empty() ? 1 : std::clamp(mostInFlight > 0 ? mostInFlight : most, threads_.size(), most);
}

CompressionPool::~CompressionPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->queue.clear();
    shared_->ahead.clear();
  }
  shared_->work.notify_all();
  shared_->space.notify_all();
  for (std::thread& t : threads_) t.join();
}

void CompressionPool::compress(Job& job, Tools& tools) const {
  if (job.pending) {
    const int status = job.pending->finish(job.picture, tools.finishing);
    job.pending.reset();
    if (status != 0) {
      job.result.sourceStatus = status;
      job.picture = VideoFrame();
      return;
    }
  }
  auto jpeg = std::make_shared<std::vector<uint8_t>>();
  if (size_.width > 0 && job.picture.pixels) {
    if (Status resized = tools.resizer.resize(job.picture, size_); !resized) {
      job.result.error = resized.reason();
      job.picture = VideoFrame();
      return;
    }
  }
  // The frame's rows are compressed where they lie: wrapping them in a DIB first would copy every
  // picture once more.
  if (Status encoded = encodeJpegFrame(job.picture, options_, *jpeg, &tools.fitted); encoded) {
    trim(*jpeg);
    job.result.jpeg = std::move(jpeg);
  } else {
    job.result.error = encoded.reason();
  }
  job.result.width = job.picture.width;
  job.result.height = job.picture.height;
  job.picture = VideoFrame();  // the pixels are not needed once compressed
  job.bytes.store(job.result.jpeg ? job.result.jpeg->size() : 0, std::memory_order_relaxed);
}

void CompressionPool::submit(VideoFrame picture, std::unique_ptr<PendingFrame> pending) {
  if (const auto* handed = dynamic_cast<const TicketFrame*>(pending.get())) {
    std::shared_ptr<Job> ahead = std::dynamic_pointer_cast<Job>(handed->ticket());
    if (!ahead) {  // another pool's: nothing here will compress it
      ahead = std::make_shared<Job>();
      ahead->result.error = "a picture decoded ahead was lost";
      ahead->done = true;
    }
    inFlight_.push_back(std::move(ahead));
    return;
  }
  auto job = std::make_shared<Job>();
  job->picture = std::move(picture);
  job->pending = std::move(pending);
  inFlight_.push_back(job);
  if (threads_.empty()) {
    compress(*job, *callerTools_);
    job->done = true;
    return;
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(job));
  }
  shared_->work.notify_one();
}

FinishAhead CompressionPool::finishAhead() {
  if (threads_.empty()) return {};
  return [shared = shared_](std::unique_ptr<PendingFrame> pending,
                            uint64_t bytes) -> std::shared_ptr<AheadTicket> {
    auto job = std::make_shared<Job>();
    job->pending = std::move(pending);
    job->bytes.store(bytes, std::memory_order_relaxed);
    {
      std::unique_lock lock(shared->mutex);
      shared->space.wait(lock, [&] { return shared->stopping || shared->ahead.size() < shared->aheadRoom; });
      if (shared->stopping) return nullptr;
      shared->ahead.push_back(job);
    }
    shared->work.notify_one();
    return job;
  };
}

void CompressionPool::submitRepeat() {
  auto job = std::make_shared<Job>();
  job->repeat = true;
  job->done = true;
  inFlight_.push_back(std::move(job));
}

bool CompressionPool::ready() {
  if (inFlight_.empty()) return false;
  std::lock_guard lock(shared_->mutex);
  return inFlight_.front()->done;
}

CompressedPicture CompressionPool::take() {
  std::shared_ptr<Job> job = std::move(inFlight_.front());
  inFlight_.pop_front();
  const auto again = [this] {
    CompressedPicture same = last_;
    same.repeat = true;
    return same;
  };
  if (job->repeat) return again();
  {
    std::unique_lock lock(shared_->mutex);
    shared_->done.wait(lock, [&] { return job->done; });
  }
  // A picture that turned out to hold none shows the one before it, as the source's getFrame
  // would; known only here, in order, since the one before may have finished after it.
  if (job->result.sourceStatus == source_status::kAviNoPicture) {
    if (last_.ok()) return again();
    job->result.sourceStatus = source_status::kAviFrameFailed;
  }
  last_ = job->result;
  return std::move(job->result);
}

void CompressionPool::work() {
  Tools tools;  // this thread's own scaler and coding buffers
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.work.wait(lock, [&] { return s.stopping || !s.queue.empty() || !s.ahead.empty(); });
    if (s.stopping) return;
    // Pictures in turn first: the movie waits for them, while those ahead have time.
    std::deque<std::shared_ptr<Job>>& from = s.queue.empty() ? s.ahead : s.queue;
    std::shared_ptr<Job> job = std::move(from.front());
    from.pop_front();
    if (&from == &s.ahead) s.space.notify_one();
    // A picture ahead whose ticket everyone let go (its group was given up) is not worth compressing.
    if (job.use_count() == 1) continue;
    lock.unlock();
    compress(*job, tools);
    lock.lock();
    job->done = true;
    s.done.notify_all();
  }
}

}  // namespace quillon
