// Any bytes as a WAVE file: the reader must refuse or read them without touching memory it does
// not own, and whatever it accepts must go through resampling and encoding as well.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/DefineSoundTag.h"
#include "swf/SwfBuffer.h"

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen wants writable storage and refuses a zero size.
  std::vector<uint8_t> bytes(data, data + size);
  bytes.push_back(0);
  std::unique_ptr<std::FILE, FileCloser> file(fmemopen(bytes.data(), size ? size : 1, "rb"));
  if (!file) return 0;
  quillon::DefineSoundTag tag(file.get(), 5);
  quillon::SwfBuffer out;
  tag.write(out);
  quillon::resetCharacterIds();
  return 0;
}
