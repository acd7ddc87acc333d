/*
 * Turns JPEG bytes into RGB pixels through libjpeg, scores how close two pictures are, and reads
 * frame headers straight from the marker bytes without decoding. A fatal libjpeg error jumps back
 * into decodeJpeg, which returns an empty image; psnr scores an empty image 0.
 */
#include "support/JpegDecode.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace quillon::test {
namespace {

struct ErrorManager {
  // Must stay the first member: libjpeg hands back a pointer to it, which onError casts to the
  // whole struct.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

/// A warning counted, not printed (the library's own handler counts them as it prints the first).
void countWarning(j_common_ptr cinfo, int level) {
  if (level < 0) ++cinfo->err->num_warnings;
}

}  // namespace

RgbImage decodeJpeg(std::span<const uint8_t> jpeg, long* warnings) {
  RgbImage image;
  jpeg_decompress_struct cinfo;
  ErrorManager jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = onError;
  if (warnings) jerr.pub.emit_message = countWarning;
  // Set before the first decoder call, because libjpeg does not expect error_exit to return.
  if (setjmp(jerr.jump)) {
    if (warnings) *warnings = jerr.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    image = RgbImage{};
    return image;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * image.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  if (warnings) *warnings = jerr.pub.num_warnings;
  jpeg_destroy_decompress(&cinfo);
  return image;
}

double psnr(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  // With each sample off by 1, sum equals the sample count, giving 10 * log10(65025), about 48.1
  // dB.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.rgb.size()) / sum);
}

JpegFrameHeader jpegFrameHeader(std::span<const uint8_t> jpeg) {
  JpegFrameHeader out;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const int marker = jpeg[i + 1];
    const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (marker == 0xDA) break;
    // Every SOFn but the three codes in that range that mean something else (DHT, JPG, DAC).
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof && i + 10 <= jpeg.size()) {
      out.marker = marker;
      // The count follows marker (2 bytes), length (2), precision (1), height (2) and width (2).
      // Entries take three bytes, so three components have sampling at i + 11, i + 14 and i + 17.
      const size_t components = jpeg[i + 9];
      for (size_t c = 0; c < components && i + 11 + 3 * c < jpeg.size(); ++c)
        out.sampling.push_back(jpeg[i + 11 + 3 * c]);
    }
    // The length counts its own two bytes but not the marker: 16 at i = 2 leads to 20.
    i += 2 + length;
  }
  return out;
}

}  // namespace quillon::test
