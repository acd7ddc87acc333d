#include "platform/BgrScaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/PackedDib.h"
#include "platform/ConversionRoom.h"
#include "platform/FfmpegInput.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace quillon::ffmpeg {
namespace {

/// A picture in `format` whose pixel (x, y) is value(x, y, plane) in every plane it has.
template <class Value>
FramePtr picture(AVPixelFormat format, int width, int height, Value value) {
  FramePtr frame = makeFrame();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  frame->color_range = AVCOL_RANGE_JPEG;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  const int bytesPerPixel = format == AV_PIX_FMT_RGB24 ? 3 : 1;
  for (int p = 0; p < 4 && frame->data[p]; ++p) {
    const int w = p == 0 || p == 3 ? width : AV_CEIL_RSHIFT(width, d->log2_chroma_w);
    const int h = p == 0 || p == 3 ? height : AV_CEIL_RSHIFT(height, d->log2_chroma_h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * bytesPerPixel; ++x) frame->data[p][y * frame->linesize[p] + x] = value(x, y, p);
  }
  return frame;
}

uint8_t noise(int x, int y, int p) { return static_cast<uint8_t>((x * 131 + y * 71 + p * 29) ^ (x * y)); }

// The scaler writes whole blocks of pixels: the rows it is handed must be filled exactly, every
// pixel and nothing past 3 × width, at widths that are no multiple of its blocks too.
TEST(BgrScaler, EveryPixelLandsInItsRowAndNothingPastIt) {
  const struct {
    const char* name;
    AVPixelFormat format;
    uint8_t (*value)(int, int, int);
    bool bgrOfRgb;  ///< the pixels are the frame's own red, green, blue; else grey or white
    uint8_t grey;
  } kinds[] = {
      {"RGB", AV_PIX_FMT_RGB24, noise, true, 0},
      {"full-range white 4:2:0", AV_PIX_FMT_YUVJ420P, [](int, int, int p) { return uint8_t(p ? 128 : 255); },
       false, 255},
      {"full-range black 4:2:0", AV_PIX_FMT_YUVJ420P, [](int, int, int p) { return uint8_t(p ? 128 : 0); },
       false, 0},
  };
  const int sizes[][2] = {{1, 1}, {7, 3}, {17, 9}, {854, 480}};
  quietLogs();
  for (const auto& kind : kinds)
    for (const auto& size : sizes) {
      const int width = size[0], height = size[1];
      SCOPED_TRACE(testing::Message() << kind.name << " " << width << "x" << height);
      const FramePtr frame = picture(kind.format, width, height, kind.value);
      ASSERT_TRUE(frame);
      const auto expected = [&](int x, int y, int c) {
        return kind.bgrOfRgb ? frame->data[0][y * frame->linesize[0] + 3 * x + (2 - c)] : kind.grey;
      };
      BgrConverter converter;
      ASSERT_TRUE(converter.prepare(*frame, width, height));
      // Top-down rows with a guard of their own after each.
      const size_t used = 3 * static_cast<size_t>(width), step = used + 5;
      std::vector<uint8_t> rows(step * static_cast<size_t>(height), 0xA5);
      ASSERT_TRUE(converter.copyTo(*frame, width, height, rows.data(), static_cast<ptrdiff_t>(step)));
      // A DIB's bottom-up rows, with room for the scaler to write in place and without.
      const size_t stride = PackedDib::rowStride(width, 24);
      for (const size_t room : {conversionRoom(width, height), stride * static_cast<size_t>(height)}) {
        std::vector<uint8_t> dib(std::max(room, stride * static_cast<size_t>(height)), 0xA5);
        ASSERT_TRUE(converter.toDibRows(*frame, width, height, dib.data(), stride, room));
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
          const uint8_t* top = &rows[step * static_cast<size_t>(y)];
          const uint8_t* bottomUp = &dib[stride * static_cast<size_t>(height - 1 - y)];
          for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
              wrong += top[3 * x + c] != expected(x, y, c);
              wrong += bottomUp[3 * x + c] != expected(x, y, c);
            }
          for (size_t g = used; g < step; ++g) wrong += top[g] != 0xA5;
          for (size_t g = used; g < stride; ++g) wrong += bottomUp[g] != 0;  // padding cleared
        }
        EXPECT_EQ(wrong, 0) << "with " << room << " bytes of room";
      }
    }
}

TEST(BgrScaler, RefusesWhatItCannotConvert) {
  quietLogs();
  const FramePtr frame = picture(AV_PIX_FMT_RGB24, 4, 4, noise);
  ASSERT_TRUE(frame);
  BgrConverter unprepared;
  std::vector<uint8_t> rows(64);
  EXPECT_FALSE(unprepared.copyTo(*frame, 4, 4, rows.data(), 12)) << "no scaler was prepared";
  const struct {
    const char* name;
    int width, height;
  } sizes[] = {{"no width", 0, 4}, {"no height", 4, 0}, {"a row past an int", INT32_MAX / 3, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.name);
    EXPECT_EQ(conversionRoom(size.width, size.height), 0u);
  }
  // No format, one past every format, and one that lives on a graphics card: libswscale aborted
  // on the first two.
  for (const int format : {static_cast<int>(AV_PIX_FMT_NONE), static_cast<int>(AV_PIX_FMT_NB),
                           static_cast<int>(AV_PIX_FMT_VAAPI)}) {
    SCOPED_TRACE(format);
    FramePtr unknown = picture(AV_PIX_FMT_RGB24, 4, 4, noise);
    unknown->format = format;
    BgrConverter converter;
    EXPECT_FALSE(converter.prepare(*unknown, 4, 4));
  }
}

}  // namespace
}  // namespace quillon::ffmpeg
