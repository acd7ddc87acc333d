/*
 * Compresses one picture into a memory buffer, a row at a time, and hands back only the buffer's
 * length. The compressor is set up and torn down on each call, so a timed call includes that cost.
 */
#include "JpegFloor.h"

#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace quillon::bench {

unsigned long compressAlone(const uint8_t* pixels, int width, int height, size_t rowBytes, PixelOrder order,
                            int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // Starting from null and 0 makes libjpeg allocate and grow the buffer itself; freeing it is left
  // to the caller, and outSize is final only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = order == PixelOrder::Rgb ? JCS_RGB : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels) + static_cast<size_t>(cinfo.next_scanline) * rowBytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return outSize;
}

}  // namespace quillon::bench
