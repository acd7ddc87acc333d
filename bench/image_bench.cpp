// Loading a 1920 × 1080 PNG and JPEG through ImageFile, against the library alone decoding the
// same file into a block of the same size from the same allocator as a DIB (so both pay the same
// for fresh memory, and the ratio is the reader's own cost). The pictures are made at start-up in
// the temp directory.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BenchFiles.h"
#include "ImageFileLoad.h"
#include "base/PackedDib.h"
#include "image/ImageFile.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

/// Smooth gradients with a little noise, so both codecs see something like a photograph.
std::vector<uint8_t> makePicture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  // The fixed seed gives the same picture in every run, so timings can be compared.
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      // One offset from -4 to 4 is shared by the three channels of a pixel.
      const int n = static_cast<int>(rng() % 9) - 4;
      // At x = 1919 the gradient is 254, so an offset of 4 makes 258; without the clamp the cast
      // would wrap it to 2.
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + n, 0, 255));
      // Diagonal bands that rise by one every 8 pixels and start again from 0 where x + y reaches
      // 2048.
      p[2] = static_cast<uint8_t>(std::clamp(((x + y) / 8) % 256 + n, 0, 255));
    }
  return rgb;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * kWidth * 3]);
  // libpng reports an error by jumping back here with a non-zero value, whichever later call
  // failed; this branch then releases the writer and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool writeJpeg(const std::string& path, const std::vector<uint8_t>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard manager ends the process on a fatal error, so a false result means only that the
  // file could not be opened.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space set already, and must come before jpeg_set_quality, whose tables it would
  // otherwise reset to the default quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
  return true;
}

// The two input pictures, written once and deleted with the object. ok stays false if either write
// fails; after a failed PNG the JPEG is not tried.
struct Files {
  std::string png = quillon::bench::tempPath("bench", ".png");
  std::string jpeg = quillon::bench::tempPath("bench", ".jpg");
  bool ok = false;
  Files() {
    const std::vector<uint8_t> rgb = makePicture();
    ok = writePng(png, rgb) && writeJpeg(jpeg, rgb);
  }
  ~Files() {
    std::filesystem::remove(png);
    std::filesystem::remove(jpeg);
  }
};

// The pictures are made at the first call and removed at exit. The benchmarks call this before
// their timed loop, so making them is not measured.
const Files& files() {
  static const Files f;
  return f;
}

void BM_ImageFilePng(benchmark::State& state) {
  quillon::bench::loadThroughImageFile(state, files().png, files().ok);
}
void BM_ImageFileJpeg(benchmark::State& state) {
  quillon::bench::loadThroughImageFile(state, files().jpeg, files().ok);
}

bool libpngDecode(const std::string& path, std::unique_ptr<quillon::PackedDib>& pixels) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(kHeight);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // No conversions are asked for, so the row size read next is that of the stored picture: 1920 *
  // 3 = 5760 bytes.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  pixels = quillon::PackedDib::allocate(rowBytes * kHeight);
  // Does not return: it jumps to the setjmp branch above, which frees the reader and closes the
  // file.
  if (!pixels) png_error(png, "out of memory");
  for (int y = 0; y < kHeight; ++y)
    rows[static_cast<size_t>(y)] = pixels->data() + static_cast<size_t>(y) * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

bool libjpegDecode(const std::string& path, std::unique_ptr<quillon::PackedDib>& pixels) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Must stand between reading the header, which picks a default, and starting the decoder, which
  // fixes the output format; the 3 bytes a pixel below rely on it.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * 3;
  pixels = quillon::PackedDib::allocate(rowBytes * cinfo.output_height);
  while (pixels && cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels->data() + cinfo.output_scanline * rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return true;
}

template <bool (*decode)(const std::string&, std::unique_ptr<quillon::PackedDib>&)>
void libraryAlone(benchmark::State& state, const std::string& path) {
  // After this the loop below runs no iterations, so a missing picture is reported and not
  // decoded.
  if (!files().ok) state.SkipWithError("could not write the pictures");
  for (auto _ : state) {
    // Declared inside the loop so that each iteration pays for allocating and freeing a fresh
    // block.
    std::unique_ptr<quillon::PackedDib> pixels;
    if (!decode(path, pixels)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.get());
  }
}

void BM_LibpngAlone(benchmark::State& state) { libraryAlone<libpngDecode>(state, files().png); }
void BM_LibjpegAlone(benchmark::State& state) { libraryAlone<libjpegDecode>(state, files().jpeg); }

// Benchmarks run in the order registered, so each library's floor is listed just above the reader
// it is compared with.
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageFilePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageFileJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
