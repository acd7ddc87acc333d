// Decoded pictures become the colours ITU-R BT.601 gives them: studio-range luma and chroma
// (16..235, 16..240), the matrix MPEG-1 pictures are coded with. The reference here is the
// standard's formula in floating point, so a wrong coefficient, swapped chroma planes or a
// full-range reading shows up as a colour several levels off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sources/mpeg/ColourRows.h"

namespace quillon::mpeg::colour_rows {
namespace {

int reference(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Blue, green, red of one studio-range sample.
void bt601(int y, int cb, int cr, int out[3]) {
  const double l = 255.0 / 219.0 * (y - 16), c = 255.0 / 224.0;
  const double u = c * (cb - 128), v = c * (cr - 128);
  out[0] = reference(l + 1.772 * u);
  out[1] = reference(l - 1.772 * 0.114 / 0.587 * u - 1.402 * 0.299 / 0.587 * v);
  out[2] = reference(l + 1.402 * v);
}

// Each colour fills a whole picture, so the chroma filters see one value and only the matrix
// decides the result; the odd display size leaves coded samples past the edge unused.
TEST(ColourConversion, FlatPicturesTakeTheirBt601Colours) {
  constexpr int kCoded = 16, kWidth = 15, kHeight = 13;
  const int levels[] = {16, 60, 126, 200, 235};
  const int chroma[] = {16, 90, 128, 166, 240};
  std::shared_ptr<uint8_t[]> memory(new uint8_t[kCoded * kCoded * 3 / 2]);
  FrameStore picture{memory, memory.get(), memory.get() + kCoded * kCoded,
                     memory.get() + kCoded * kCoded * 5 / 4};
  for (Path path : {Path::kPortable, bestPath()}) {
    for (int y : levels)
      for (int cb : chroma)
        for (int cr : chroma) {
          SCOPED_TRACE("path " + std::to_string(static_cast<int>(path)) + ", YCbCr " + std::to_string(y) +
                       " " + std::to_string(cb) + " " + std::to_string(cr));
          std::memset(picture.y, y, kCoded * kCoded);
          std::memset(picture.cb, cb, kCoded * kCoded / 4);
          std::memset(picture.cr, cr, kCoded * kCoded / 4);
          VideoFrame frame;
          ASSERT_EQ(convertPictureUsing(path, picture, kCoded, kCoded, kWidth, kHeight, 5, frame), 0);
          int want[3];
          bt601(y, cb, cr, want);
          int worst = 0;
          for (int r = 0; r < kHeight; ++r)
            for (int x = 0; x < 3 * kWidth; ++x)
              worst = std::max(
                  worst, std::abs(frame.pixels[static_cast<size_t>(r) * frame.stride + x] - want[x % 3]));
          EXPECT_LE(worst, 1);
        }
  }
}

}  // namespace
}  // namespace quillon::mpeg::colour_rows
