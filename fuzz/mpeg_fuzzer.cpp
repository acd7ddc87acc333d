// MpegSource::open and getFrame over arbitrary bytes: every answer must be a status code, never
// a crash, a read outside a buffer or undefined behaviour.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sources/MpegSource.h"
#include "sources/mpeg/PictureIndex.h"

namespace {

const std::string& inputPath() {
  static const std::string path = "/tmp/quillon-mpeg-fuzz-" + std::to_string(getpid()) + ".mpg";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = inputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  quillon::mpeg::forgetCachedPictureIndexes();
  // Twice: the second open takes the index from the cache.
  for (int pass = 0; pass < 2; ++pass) {
    quillon::MpegSource source;
    if (source.open(path.c_str()) != 0) break;
    int count = source.getFrameCount();
    // A few frames, last first, so that chains and store reuse are both exercised. Pictures
    // near the 4095 × 4095 limit take seconds each under the sanitizers: one frame is enough.
    int width = 0, height = 0;
    (void)source.getFrameSize(width, height);
    const bool huge = static_cast<int64_t>(width) * height > (1 << 20);
    int requests[] = {count - 1, 0, count / 2, count / 2 + 1, 1};
    for (int index : requests) {
      if (huge && index != requests[0]) break;
      quillon::VideoFrame frame;
      (void)source.getFrame(frame, index);
    }
    if (huge) break;
  }
  return 0;
}
