// Decoded pictures converted into rows that end, or start, right at an inaccessible page: a
// write past either end faults at once, whoever makes it, including libraries' SIMD code that
// the sanitizers do not instrument. Each conversion runs into rows prefilled with 0x00 and
// with 0xFF: any byte the conversion leaves unwritten tells the two apart. Rows with just their
// own bytes and rows with the conversion's room must come out the same.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/PackedDib.h"
#include "platform/AviFile.h"
#include "platform/ConversionRoom.h"
#include "platform/MediaFile.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// `bytes` of writable memory between two PROT_NONE pages, placed against one of them.
class GuardedRows {
 public:
  enum class Edge { Start, End };

  GuardedRows(size_t bytes, Edge edge, uint8_t fill) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span_ = (bytes + page - 1) / page * page + 2 * page;
    void* mapped = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(mapped);
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = edge == Edge::Start ? base_ + page : base_ + span_ - page - bytes;
    std::memset(data_, fill, bytes);
    bytes_ = bytes;
  }
  ~GuardedRows() {
    if (base_) munmap(base_, span_);
  }
  GuardedRows(const GuardedRows&) = delete;
  GuardedRows& operator=(const GuardedRows&) = delete;

  [[nodiscard]] uint8_t* data() { return data_; }
  /// The first `count` bytes.
  [[nodiscard]] std::vector<uint8_t> bytes(size_t count) const { return {data_, data_ + count}; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t span_ = 0, bytes_ = 0;
};

/// The `bytes` of rows that `convert(rows, room)` writes, the same whichever edge is guarded,
/// whatever the rows held before, and whether they span just their bytes or the `room` a
/// conversion in place takes; empty (with a failure) when they differ or the conversion fails.
template <class Convert>
std::vector<uint8_t> guardedConversion(size_t bytes, size_t room, Convert convert) {
  std::vector<uint8_t> first;
  for (const size_t span : {bytes, room})
    for (const GuardedRows::Edge edge : {GuardedRows::Edge::Start, GuardedRows::Edge::End})
      for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        GuardedRows rows(span, edge, fill);
        if (!rows.data() || !convert(rows.data(), span)) {
          ADD_FAILURE() << "conversion failed";
          return {};
        }
        if (first.empty()) {
          first = rows.bytes(bytes);
        } else if (rows.bytes(bytes) != first) {
          ADD_FAILURE() << "the rows differ (" << span << " bytes of room, prefilled with " << int{fill}
                        << ")";
          return {};
        }
      }
  return first;
}

TEST(GuardedRows, DecodedPicturesStayInsideTheirRowsAndWriteEveryByte) {
  struct Row {
    const char* file;
    int width, height;
    const char* encode;
    int rotate;  ///< display rotation written into the copied stream; 0 for none
  };
  const Row rows[] = {
      {"h264.mp4", 2, 2, "-c:v libx264 -pix_fmt yuv420p", 0},
      {"h264.mp4", 36, 24, "-c:v libx264 -pix_fmt yuv420p", 0},
      {"h264.mp4", 426, 240, "-c:v libx264 -pix_fmt yuv420p", 0},
      {"turned.mp4", 426, 240, "-c:v libx264 -pix_fmt yuv420p", 90},
      {"vp9.webm", 22, 14, "-c:v libvpx-vp9 -pix_fmt yuv420p -deadline realtime", 0},
      {"ffv1.mkv", 17, 13, "-c:v ffv1 -pix_fmt yuv444p", 0},
      {"ffv1.mkv", 17, 13, "-c:v ffv1 -pix_fmt yuv420p", 0},
      {"mpeg4.avi", 2, 2, "-c:v mpeg4", 0},
      {"mpeg4.avi", 36, 24, "-c:v mpeg4", 0},
      {"mpeg4.avi", 426, 240, "-c:v mpeg4", 0},
      {"mjpeg.avi", 36, 24, "-c:v mjpeg -pix_fmt yuvj420p", 0},
      {"raw.avi", 17, 13, "-c:v rawvideo -pix_fmt bgr24", 0},
  };
  constexpr int kFrames = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.width) + " x " +
                 std::to_string(row.height) + " " + row.encode);
    test::TempDir dir;
    std::string path = dir.file(row.file);
    ASSERT_TRUE(test::makeTestClip(path, row.width, row.height, kFrames, row.encode));
    if (row.rotate) {
      const std::string turned = dir.file(std::string("turned-") + row.file);
      const std::string command = "ffmpeg -v error -nostdin -y -i '" + path +
                                  "' -c copy -metadata:s:v:0 rotate=" + std::to_string(row.rotate) + " '" +
                                  turned + "'";
      ASSERT_EQ(std::system(command.c_str()), 0);
      path = turned;
    }
    if (std::string(row.file).ends_with(".avi")) {
      Result<std::unique_ptr<AviFile>> opened = AviFile::open(path);
      ASSERT_TRUE(opened) << opened.reason();
      const std::unique_ptr<AviFile> file = std::move(opened).value();
      Result<std::unique_ptr<AviFrameReader>> readerOpened = file->stream(0)->openFrameReader();
      ASSERT_TRUE(readerOpened) << readerOpened.reason();
      const std::unique_ptr<AviFrameReader> reader = std::move(readerOpened).value();
      const size_t stride = PackedDib::rowStride(row.width, 24);
      AviPictureTools tools;
      for (int n = 0; n < kFrames; ++n) {
        Result<std::unique_ptr<AviPicture>> fetched = reader->fetchPicture(n);
        ASSERT_TRUE(fetched) << fetched.reason();
        const std::unique_ptr<AviPicture> picture = std::move(fetched).value();
        const std::vector<uint8_t> converted = guardedConversion(
            stride * row.height, conversionRoom(row.width, row.height),
            [&](uint8_t* out, size_t room) { return picture->convertTo(out, stride, room, tools).ok(); });
        size_t size = 0;
        const Result<const uint8_t*> delivered = reader->getFrame(n, size);
        ASSERT_TRUE(delivered) << delivered.reason();
        const uint8_t* dib = *delivered;
        ASSERT_EQ(size, BitmapInfoHeader::kSize + converted.size());
        EXPECT_EQ(std::memcmp(dib + BitmapInfoHeader::kSize, converted.data(), converted.size()), 0)
            << "frame " << n << ": the reader's own picture differs";
      }
      continue;
    }
    Result<std::unique_ptr<media::MediaFile>> opened = media::MediaFile::open(path);
    ASSERT_TRUE(opened) << opened.reason();
    std::unique_ptr<media::MediaFile> file = std::move(opened).value();
    const int width = file->width(), height = file->height();
    EXPECT_EQ(width, row.rotate % 180 ? row.height : row.width);
    const size_t stride = PackedDib::rowStride(width, 24);
    for (int n = 0; n < kFrames; ++n) {
      const size_t room = conversionRoom(width, height);
      const std::vector<uint8_t> shown = guardedConversion(
          stride * height, room,
          [&](uint8_t* out, size_t span) { return file->picture(n, out, stride, span).ok(); });
      Result<std::unique_ptr<media::MediaPicture>> fetched = file->fetchPicture(n);
      ASSERT_TRUE(fetched) << fetched.reason();
      const std::unique_ptr<media::MediaPicture> picture = std::move(fetched).value();
      media::PictureConverter converter;
      const std::vector<uint8_t> converted = guardedConversion(
          stride * height, room,
          [&](uint8_t* out, size_t span) { return picture->convertTo(out, stride, span, converter).ok(); });
      EXPECT_TRUE(shown == converted) << "frame " << n << ": a fetched picture converts to other bytes";
    }
  }
}

}  // namespace
}  // namespace quillon
