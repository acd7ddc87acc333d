#include "support/FfmpegPictures.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quillon::test {

namespace {

struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};

}  // namespace

std::vector<RgbImage> rawPicturesFrom(const std::string& command, int width, int height) {
  std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  std::vector<RgbImage> pictures;
  if (!pipe) return pictures;
  for (;;) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    if (std::fread(image.rgb.data(), 1, image.rgb.size(), pipe.get()) != image.rgb.size()) break;
    pictures.push_back(std::move(image));
  }
  return pictures;
}

bool runQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace quillon::test
