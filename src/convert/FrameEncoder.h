#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/PackedDib.h"
#include "base/Result.h"
#include "base/VideoFrame.h"
#include "convert/FittedScratch.h"
#include "convert/JpegOptions.h"

namespace quillon {

/// Compresses a packed DIB of 1, 4, 8, 16, 24 or 32 bits per pixel (uncompressed rows, bottom-up)
/// into a baseline JPEG stream at the options' quality (0..100), sampling and tables, appended to
/// nothing: `jpeg` is replaced. Succeeds when `jpeg` holds a complete stream; otherwise fails
/// with the reason ("Invalid input data", "Invalid bitmap bit count", or the JPEG library's own
/// message, a warning included).
[[nodiscard]] Status encodeJpegMemory(const PackedDib* dib, const JpegOptions& options,
                                      std::vector<uint8_t>& jpeg);

/// How a picture reaches the JPEG library. kAuto makes the luma and chroma planes on a second
/// thread for pictures large enough to gain from it, when the processor has a core to spare and
/// the row kernel runs; kScanlines keeps to the library's own conversion; kPlanes asks for the
/// second thread whatever the size. All give the same stream.
enum class JpegFeed { kAuto, kScanlines, kPlanes };

/// encodeJpegMemory with the feed chosen, so that the paths can be held to the same bytes.
[[nodiscard]] Status encodeJpegMemoryUsing(JpegFeed how, const PackedDib* dib, const JpegOptions& options,
                                           std::vector<uint8_t>& jpeg);

/// The same for a frame a video source filled (24 bits, rows bottom-up, `stride` bytes each),
/// read where it lies instead of being copied behind a header first. One who compresses frame
/// after frame hands in the scratch the fitted tables keep their symbols in; without, the
/// compression takes its own.
[[nodiscard]] Status encodeJpegFrame(const VideoFrame& frame, const JpegOptions& options,
                                     std::vector<uint8_t>& jpeg, FittedScratch* scratch = nullptr);

/// The same, written to a file at `path`: on failure "Cannot open " + path when the file cannot be
/// created. A stream that failed half-way leaves no file behind.
[[nodiscard]] Status encodeJpegFile(const PackedDib* dib, const JpegOptions& options,
                                    const std::string& path);

/// Fills `rows` (biHeight pointers to rowBytes bytes each, top row first) with 8-bit red, green,
/// blue samples from the DIB's pixel rows of any supported depth.
[[nodiscard]] Status dibToRgbRows(const PackedDib* dib, int rowBytes, uint8_t* const* rows);

/// Widens the three 5-bit fields of a 16-bit 5-5-5 pixel to 8 bits each: 0x00RRGGBB.
[[nodiscard]] uint32_t expand555(uint16_t pixel);

}  // namespace quillon
