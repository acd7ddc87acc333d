/*
 * Compresses pictures to JPEG in memory with libjpeg. encodeJpeg runs the library's call sequence
 * and calls back for the settings and for each row; encodeJpegOptimised supplies both callbacks
 * for a packed RGB buffer. The standard error handler stays in place, so a fatal error ends the
 * process.
 */
#include "support/JpegEncode.h"

#include <cstdlib>
#include <cstring>

namespace quillon::test {

std::vector<uint8_t> encodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                const std::function<void(jpeg_compress_struct&)>& configure,
                                const std::function<void(int y, uint8_t* samples)>& row) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // Reads in_color_space, so that is set first; configure comes after, or its settings would be
  // overwritten.
  jpeg_set_defaults(&cinfo);
  configure(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> samples(static_cast<size_t>(width) * static_cast<size_t>(components));
  while (cinfo.next_scanline < cinfo.image_height) {
    row(static_cast<int>(cinfo.next_scanline), samples.data());
    JSAMPROW rows[] = {samples.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The library allocated this buffer and leaves it to the caller, so it outlives the compressor.
  std::vector<uint8_t> jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

std::vector<uint8_t> encodeJpegOptimised(int width, int height, const uint8_t* rgb, int quality,
                                         bool fullColour) {
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  return encodeJpeg(
      width, height, 3, JCS_RGB,
      [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        // The defaults give luma 2 × 2 against 1 × 1 for chroma; equal factors leave chroma
        // unreduced.
        if (fullColour) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
        cinfo.optimize_coding = TRUE;
      },
      [&](int y, uint8_t* samples) {
        std::memcpy(samples, rgb + rowBytes * static_cast<size_t>(y), rowBytes);
      });
}

}  // namespace quillon::test
