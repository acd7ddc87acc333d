/*
 * Compresses rows supplied by a callback into a JPEG held in memory, one scanline at a time
 * through a single reused row buffer. No error_exit is replaced, so a fatal libjpeg error ends the
 * process.
 */
#include "support/JpegEncode.h"

#include <cstdlib>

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
  // libjpeg allocates the output buffer, and out and size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // The defaults depend on in_color_space, so that is set first; configure runs afterwards so its
  // choices are not overwritten.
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
  std::vector<uint8_t> jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

}  // namespace quillon::test
