#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon::test {

/// A fresh directory under the system's temporary directory, removed with everything in it when
/// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }
  /// Names of the entries in the directory, sorted.
  [[nodiscard]] std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

/// Names of the entries in a folder, sorted.
[[nodiscard]] std::vector<std::string> folderEntries(const std::string& folder);

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

/// A 24-bit BMP file of the given size whose pixel (x, y) (y = 0 the top row) is
/// pixel(x, y) as 0xRRGGBB.
template <class PixelFn>
std::vector<uint8_t> makeBmp24(int width, int height, PixelFn pixel) {
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  const uint32_t imageSize = stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> file(54 + imageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, imageSize);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = pixel(x, y);
      uint8_t* q = &file[54 + static_cast<size_t>(height - 1 - y) * stride + 3 * static_cast<size_t>(x)];
      q[0] = static_cast<uint8_t>(rgb);
      q[1] = static_cast<uint8_t>(rgb >> 8);
      q[2] = static_cast<uint8_t>(rgb >> 16);
    }
  return file;
}

}  // namespace quillon::test
