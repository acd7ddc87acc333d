/*
 * Checks ImageFile, the object through which a picture is loaded from a path, from bytes in memory
 * or from a video frame, and then read back as a packed DIB. A load that succeeds leaves the state
 * Loaded with a DIB to read, while a refusal or a release leaves it Empty with a null DIB. The
 * fixture class copies known pictures under misleading names to show that content outranks the
 * ending. The later tests compare loading from a file with loading from its bytes, and feed in
 * input that must be refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "image/ImageFile.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Gives a test its own scratch folder. The process id in its name keeps test processes running at
// the same time from deleting each other's copies.
class ImageFileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quillon_image_names_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// A copy of a fixture under another name.
  std::string copyAs(const std::string& family, const std::string& fixture, const std::string& name) {
    const fs::path target = dir_ / name;
    // A name may hold a folder of its own: "dir.png/bitmap" needs dir.png created first, since
    // copy_file makes no parent folders.
    fs::create_directories(target.parent_path());
    fs::copy_file(test::fixturePath(family, fixture), target, fs::copy_options::overwrite_existing);
    return target.string();
  }

  fs::path dir_;
};

TEST_F(ImageFileNames, ReaderIsChosenByTheBytesBeforeTheEnding) {
  struct Case {
    const char* family;
    const char* fixture;
    const char* name;
    const char* compression;  // empty: the load must fail
  };
  // The compression name tells which reader ran: "gif.bmp" must report LZW, where a choice made by
  // ending would have gone to the BMP reader.
  const Case kCases[] = {
      {"jpeg", "baseline.jpg", "upper.JPG", "JPEG"},
      {"jpeg", "baseline.jpg", "short.jpe", "JPEG"},
      {"jpeg", "baseline.jpg", "v.vjpeg", "JPEG"},
      {"jpeg", "baseline.jpg", "v.vjpg", "JPEG"},
      {"jpeg", "baseline.jpg", "long.jpeg", "JPEG"},
      {"png", "rgb8.png", "mixed.PnG", "PNG"},
      {"png", "rgb8.png", "v.vpng", "PNG"},
      {"gif", "basic87a.gif", "v.vgif", "LZW"},
      {"bmp", "bits24.bmp", "v.vbmp", "None"},
      {"bmp", "bits24.bmp", "two.dots.bmp", "None"},
      {"bmp", "bits24.bmp", "dir.png/bitmap", "None"},
      // The bytes say what the file is, whatever its name.
      {"png", "rgb8.png", "picture.tif", "PNG"},
      {"png", "rgb8.png", "nodot", "PNG"},
      {"png", "rgb8.png", "enddot.", "PNG"},
      {"png", "rgb8.png", "download.part", "PNG"},
      {"jpeg", "baseline.jpg", "jpeg.png", "JPEG"},
      {"gif", "basic87a.gif", "gif.bmp", "LZW"},
      {"bmp", "bits24.bmp", "bmp.gif", "None"},
      // Bytes of no kind we read fail under any name, ours or not.
      {"jpeg", "NOTES.md", "notes.png", ""},
      {"jpeg", "NOTES.md", "notes", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ImageFile image(copyAs(c.family, c.fixture, c.name));
    // Tests the first character, so a row with an empty compression expects a refusal.
    const bool expectLoad = *c.compression != 0;
    ASSERT_EQ(image.load(false), expectLoad);
    EXPECT_EQ(image.compressionName(), c.compression);
    EXPECT_EQ(image.state(), expectLoad ? ImageFile::State::Loaded : ImageFile::State::Empty);
    EXPECT_EQ(image.getDib() != nullptr, expectLoad);
  }
}

TEST(ImageFile, EmptyObjectHoldsNothing) {
  ImageFile image;
  EXPECT_EQ(image.getWidth(), 0);
  EXPECT_EQ(image.getHeight(), 0);
  EXPECT_EQ(image.getDib(), nullptr);
  EXPECT_EQ(image.state(), ImageFile::State::Empty);
  EXPECT_FALSE(image.load(false));  // no path
}

TEST(ImageFile, SecondLoadKeepsTheSameDib) {
  ImageFile image(test::fixturePath("bmp", "bits24.bmp"));
  ASSERT_TRUE(image.load(false));
  const PackedDib* first = image.getDib();
  // Asks for alpha although the first load did not. The held DIB still stays, so a different alpha
  // choice does not cause a second decode until the picture is released.
  ASSERT_TRUE(image.load(true));
  EXPECT_EQ(image.getDib(), first);
  image.release();
  EXPECT_EQ(image.getDib(), nullptr);
  EXPECT_EQ(image.state(), ImageFile::State::Empty);
  EXPECT_EQ(image.getWidth(), 0);
}

TEST(ImageFile, SetFromFrameWrapsTheFramePixels) {
  VideoFrame frame;
  frame.width = 3;
  frame.height = 2;
  frame.byteSize = 24;
  // Three pixels of 3 bytes make 9, and DIB rows are padded to a multiple of 4, giving 12. Two
  // such rows fill the 24 bytes.
  frame.stride = 12;
  frame.pixels = std::make_unique<uint8_t[]>(24);
  // The values run from 0 to 161, so none wraps in a byte and no two are equal: a shifted or
  // swapped row would show in the comparison below.
  for (int i = 0; i < 24; ++i) frame.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);

  ImageFile image(test::fixturePath("bmp", "bits24.bmp"));
  ASSERT_TRUE(image.load(false));  // a held picture is replaced
  ASSERT_TRUE(image.setFromFrame(&frame));
  const PackedDib* dib = image.getDib();
  ASSERT_NE(dib, nullptr);
  // A 40-byte header and 24 bytes of pixels, with no colour table between them at 24 bits.
  EXPECT_EQ(dib->size(), 64u);
  const BitmapInfoHeader h = dib->header();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, 0u);
  EXPECT_EQ(h.biSizeImage, 24u);
  // Compares padding too, and in the same row order: the frame's rows are taken over as they lie,
  // without flipping.
  EXPECT_EQ(std::memcmp(dib->builtBits(), frame.pixels.get(), 24), 0);
  EXPECT_EQ(image.getWidth(), 3);
  EXPECT_EQ(image.getHeight(), 2);
  EXPECT_EQ(image.state(), ImageFile::State::Loaded);
}

TEST(ImageFile, SetFromFrameWithoutPixelsFails) {
  // A new frame has no pixel buffer, which must be refused just as a null frame is.
  VideoFrame fresh;
  ImageFile image;
  EXPECT_FALSE(image.setFromFrame(&fresh));
  EXPECT_FALSE(image.setFromFrame(nullptr));
  EXPECT_EQ(image.state(), ImageFile::State::Empty);
  EXPECT_EQ(image.getDib(), nullptr);
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

TEST(ImageFileSpecial, EveryReaderRefusesAFifoWithoutWaitingForAWriter) {
  const fs::path dir = fs::temp_directory_path() / ("quillon_image_fifo_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* name : {"p.bmp", "p.gif", "p.jpg", "p.png"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    // mkfifo fails if the path already exists, so the names in the list must differ.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    ImageFile image(path);
    // Nobody writes to the FIFO: a blocking open would never return.
    EXPECT_FALSE(image.load(false));
  }
  fs::remove_all(dir);
}

// Every reader makes of a file's bytes in memory what it makes of the file: the same picture
// (a cut-short JPEG's rows as far as they go), or the same refusal with the same reason.
TEST(ImageFile, BytesInMemoryGiveWhatTheFileGives) {
  for (const char* family : {"gif", "bmp", "jpeg", "png", "stills", "malformed-images"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLON_TEST_DATA_DIR) / family)) {
      // Skips files whose ending ImageFile does not read, such as notes kept beside the fixtures.
      if (!ImageFile::readsEnding(entry.path().string())) continue;
      SCOPED_TRACE(entry.path().filename().string());
      std::ifstream in(entry.path(), std::ios::binary);
      // istreambuf_iterator takes raw bytes; istream_iterator would skip those that look like
      // white space.
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      for (bool wantAlpha : {false, true}) {
        ImageFile fromFile(entry.path().string());
        ImageFile fromBytes(entry.path().string());
        const bool loaded = fromFile.load(wantAlpha);
        // Must stop the test on a mismatch: below, both DIBs are dereferenced on the strength of
        // `loaded` alone.
        ASSERT_EQ(fromBytes.loadBytes(std::span<const uint8_t>(bytes), wantAlpha), loaded);
        EXPECT_EQ(fromBytes.failureReason(), fromFile.failureReason());
        if (!loaded) continue;
        const PackedDib& a = *fromFile.getDib();
        const PackedDib& b = *fromBytes.getDib();
        ASSERT_EQ(a.size(), b.size());
        // Equal headers mean equal width, height and depth, so the loops below can use one
        // picture's bounds and pixel size for both.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), BitmapInfoHeader::kSize), 0);
        // Row padding is left as it comes: only the pixels are compared.
        const size_t pixelBytes = a.header().biBitCount / 8u;
        // Pixel size follows the depth, 3 bytes at 24 bits and 4 at 32, so alpha is compared too
        // where it was kept.
        for (int y = 0; y < fromFile.getHeight(); ++y)
          for (int x = 0; x < fromFile.getWidth(); ++x)
            ASSERT_EQ(std::memcmp(test::dibPixel(a, x, y), test::dibPixel(b, x, y), pixelBytes), 0)
                << x << ", " << y;
      }
    }
  }
}

// Bytes that hold no picture, none at all included, are refused by every reader: jpeg_mem_src
// stops on an empty buffer, and libpng must not read past the end.
TEST(ImageFile, BytesHoldingNoPictureAreRefused) {
  const std::vector<uint8_t> zeros(64, 0);
  // A valid signature with nothing after it gets past a check of the first 8 bytes, so the refusal
  // has to come from reading further.
  const std::vector<uint8_t> pngSignatureOnly = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const char* name : {"memory.jpg", "memory.png", "memory.gif", "memory.bmp"})
    for (const std::vector<uint8_t>* bytes : {&zeros, &pngSignatureOnly}) {
      SCOPED_TRACE(testing::Message() << name << ", " << (bytes == &zeros ? "zeros" : "PNG signature only"));
      ImageFile image(name);
      EXPECT_FALSE(image.loadBytes(std::span<const uint8_t>(*bytes), false));
      ImageFile empty(name);
      // The span has length 0 but a non-null pointer, so a null check alone would not catch it.
      EXPECT_FALSE(empty.loadBytes(std::span<const uint8_t>(bytes->data(), 0), false));
    }
}

}  // namespace
}  // namespace quillon
