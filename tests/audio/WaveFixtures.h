#pragma once

// The WAVE fixtures, opened as the sound readers take them: as C streams.

#include <cstdio>
#include <filesystem>
#include <memory>

namespace quillon::test {

inline const std::filesystem::path kWaveDir = std::filesystem::path(QUILLON_TEST_DATA_DIR) / "wave";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
/// A C stream, closed when it goes.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// The file opened for reading; null when it cannot be.
inline FilePtr openForReading(const std::filesystem::path& path) {
  return FilePtr(std::fopen(path.c_str(), "rb"));
}

}  // namespace quillon::test
