// Opens arbitrary bytes as an AVI clip and asks for what a conversion asks: the size, a few
// frames in and out of order, and the sound track as PCM.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/AviSource.h"

#include "FfmpegAllocationCap.h"

namespace {

// The bytes live in an anonymous memory file, reached by path like any file on disk.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("avi", 0)) {
    if (fd_ >= 0 && write(fd_, data, size) != static_cast<ssize_t>(size)) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  [[nodiscard]] std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quillon::fuzz::capFfmpegAllocations();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  if (!file.ok()) return 0;
  quillon::AviSource source;
  if (source.open(file.path().c_str()) != 0) return 0;
  int width = 0, height = 0;
  float rate = 0;
  std::string text;
  (void)source.getFrameRate(rate);
  (void)source.describeVideo(text);
  (void)source.describeAudio(text);
  // Pictures a real clip could have; larger ones are refused by the limits, only slowly.
  if (source.getFrameSize(width, height) == 0 && int64_t{width} * height <= (1 << 20)) {
    int count = source.getFrameCount();
    for (int index : {0, 1, count / 2, count - 1, 1, -1, count}) {
      quillon::VideoFrame frame;
      (void)source.getFrame(frame, index);
    }
    // The conversion's own way: pictures fetched in order and converted after the reader moved on.
    std::vector<std::unique_ptr<quillon::PendingFrame>> pending;
    std::vector<quillon::VideoFrame> frames(3);
    for (int index = 0; index < 3; ++index) {
      pending.emplace_back();
      (void)source.fetchFrame(frames[static_cast<size_t>(index)], pending.back(), index);
    }
    for (size_t i = 0; i < pending.size(); ++i)
      if (pending[i]) (void)pending[i]->finish(frames[i]);
  }
  int samples = 0, channels = 0, bits = 0, samplesPerSecond = 0;
  if (source.getAudioFormat(samples, channels, bits, samplesPerSecond, 1) == 0 && samples > 0 &&
      channels > 0 && bits > 0) {
    int want = samples < 200000 ? samples : 200000;
    std::vector<uint8_t> buffer(static_cast<size_t>(want) * channels * ((bits + 7) / 8));
    int bytesRead = 0, samplesRead = 0;
    (void)source.readAudio(0, want, buffer.data(), static_cast<int>(buffer.size()), bytesRead, samplesRead,
                           1);
    (void)source.readAudio(want / 2, 10, buffer.data(), static_cast<int>(buffer.size()), bytesRead,
                           samplesRead, 1);
  }
  return 0;
}
