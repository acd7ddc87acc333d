// Any bytes as a QuickTime file's atoms: finding the movie atom, inflating a compressed one and
// parsing tracks, edits, sample descriptions, sample tables and movie fragments must answer a value or
// nothing, within the memory budget, without reading outside the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "containers/QuickTimeAtoms.h"

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillon::quicktime;
  // The body alone, as the movie would hand it over...
  (void)parseMovieAtom(std::span<const uint8_t>(data, size));
  (void)sampleTableRefusal(std::span<const uint8_t>(data, size), size, uint64_t{1} << 30);

  // ...and the whole file, through the top-level walk. fmemopen wants writable storage and
  // refuses a zero size.
  std::vector<uint8_t> bytes(data, data + size);
  bytes.push_back(0);
  std::unique_ptr<std::FILE, FileCloser> file(fmemopen(bytes.data(), size ? size : 1, "rb"));
  if (!file) return 0;
  (void)fragmentRefusal(file.get(), size, uint64_t{1} << 30);
  const std::optional<std::vector<uint8_t>> body = readMovieAtom(file.get());
  if (body) (void)parseMovieAtom(*body);
  return 0;
}
