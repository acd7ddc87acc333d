/*
 * Scales pictures to a target size as 24-bit rows, replacing a video frame's rows in place and
 * building a new DIB for a still. Both overloads check the target first, fill the scaler's input
 * rows, then have it write straight into the destination. They share one scaler, whose input each
 * call sets up anew, so a resizer handles one picture at a time. The memory estimate uses the same
 * size check.
 */
#include "convert/PictureResize.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/Checked.h"
#include "base/Limits.h"
#include "convert/FrameEncoder.h"
#include "platform/PictureScaler.h"

namespace quillon {
namespace {

/// The bytes of a 24-bit picture's rows, or nothing past what a picture may hold.
std::optional<size_t> rowBytes(PictureSize size) {
  // Sides are checked before the cast below, where a negative height would turn into a huge
  // size_t.
  if (size.width <= 0 || size.height <= 0 || size.width > kMaxPictureSide || size.height > kMaxPictureSide)
    return std::nullopt;
  // Rows are padded to 4 bytes: 5 × 3 pixels take 16 bytes a row, not 15, so 48 in all.
  const auto bytes = checkedMul(PackedDib::rowStride(size.width, 24), static_cast<size_t>(size.height));
  if (!bytes || *bytes > kMaxPictureBytes) return std::nullopt;
  return bytes;
}

std::string tooLarge(PictureSize size) {
  return "the pictures cannot be scaled to " + std::to_string(size.width) + " \u00d7 " +
         std::to_string(size.height) + ": " + pictureSizeReason(size.width, size.height);
}

}  // namespace

PictureResizer::PictureResizer() : scaler_(std::make_unique<PictureScaler>()) {}
PictureResizer::~PictureResizer() = default;

Status PictureResizer::resize(VideoFrame& frame, PictureSize size) {
  if (frame.width == size.width && frame.height == size.height) return {};
  const std::optional<size_t> bytes = rowBytes(size);
  if (!bytes) return fail(tooLarge(size));
  // The copy below reads 3 × width bytes from each row, so a shorter stride is refused.
  if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < 3 * frame.width ||
      !scaler_->beginInput(frame.width, frame.height))
    return fail("out of memory while scaling a picture");
  const size_t used = 3 * static_cast<size_t>(frame.width);
  // Stored rows run bottom-up and are turned over here: with 3 rows, input row 0 comes from stored
  // row 2.
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(
        scaler_->inputRow(y),
        frame.pixels.get() + static_cast<size_t>(frame.stride) * static_cast<size_t>(frame.height - 1 - y),
        used);
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[*bytes]);
  const size_t stride = PackedDib::rowStride(size.width, 24);
  if (!rows || !scaler_->scaleInto(false, size.width, size.height, rows.get(), stride))
    return fail("the picture could not be scaled to " + std::to_string(size.width) + " \u00d7 " +
                std::to_string(size.height));
  // The frame changes only once scaling has succeeded, so a failure leaves its old rows and
  // measures intact.
  frame.pixels = std::move(rows);
  frame.width = size.width;
  frame.height = size.height;
  frame.stride = static_cast<int>(stride);
  frame.byteSize = static_cast<int>(*bytes);
  frame.bitsPerPixel = 24;
  return {};
}

// Has no shortcut for an equal size, since the still may have another depth and must come out as
// 24 bits.
Result<std::unique_ptr<PackedDib>> PictureResizer::resize(const PackedDib& dib, PictureSize size) {
  const BitmapInfoHeader header = dib.header();
  // A negative biHeight marks a top-down DIB; only its magnitude counts rows.
  const int width = header.biWidth, height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (!rowBytes(size)) return fail(tooLarge(size));
  std::unique_ptr<PackedDib> out = PackedDib::createBuilt(size.width, size.height, 24);
  if (!out || !scaler_->beginInput(width, height)) return fail("out of memory while scaling the picture");
  // With this table of row pointers the DIB is decoded directly into the scaler's input, without a
  // copy between.
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = scaler_->inputRow(y);
  if (Status read = dibToRgbRows(&dib, 3 * width, rows.data()); !read) return std::move(read).failure();
  if (!scaler_->scaleInto(true, size.width, size.height, out->builtBits(),
                          PackedDib::rowStride(size.width, 24)))
    return fail("the picture could not be scaled to " + std::to_string(size.width) + " \u00d7 " +
                std::to_string(size.height));
  return out;
}

ResizeMemory resizeMemoryFor(int width, int height, PictureSize size) {
  if (size.width == width && size.height == height) return {};
  const std::optional<size_t> rows = rowBytes(size);
  // A refused size adds 0 per picture, as resizing fails before it allocates rows.
  return {.perThread = PictureScaler::memoryFor(width, height, size.width, size.height),
          .perPicture = rows ? uint64_t{*rows} : 0};
}

}  // namespace quillon
