/*
 * Checks how a still picture becomes a one-frame SWF movie, by running generate on BMP files
 * written into a temporary folder and parsing the movie it leaves there. The pictures come from
 * formulas, so decoded pixels can be compared with numbers worked out the same way. What a run did
 * is read from the paths generate writes back into its settings, the messages and progress kept by
 * the recording interface, and the entries of the folder. The last test converts nothing and
 * checks only how an output name is made from an input name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/Generate.h"
#include "support/JpegDecode.h"
#include "support/RecordingUserInterface.h"
#include "support/MovieStructure.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::RecordingUserInterface;

/// A smooth field, red growing to the right and green downward: JPEG keeps it well, and a swapped
/// channel or a flipped picture shows at once.
uint32_t checker(int x, int y) { return uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 0x40u; }

/// The `checker` field at that size, written as a 24-bit BMP of that name in `dir`; answers its path.
std::string checkerBmp(const test::TempDir& dir, const char* name, int width, int height) {
  const std::string path = dir.file(name);
  // The field keeps each channel inside its byte only up to 43 by 32 pixels: 42 * 6 is 252 and 31
  // * 8 is 248, while one pixel more would carry into the neighbouring channel.
  test::writeFileBytes(path, test::makeBmp24(width, height, checker));
  return path;
}

uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
  // Low byte first, as SWF stores its numbers: the bytes 02 01 give 0x0102. The length is not
  // checked, so at + 1 has to lie inside the vector.
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(StillImageConversion, WritesOneFrameWithPictureBannerAndBackground) {
  test::TempDir dir;
  const std::string input = checkerBmp(dir, "picture.bmp", 40, 30);
  ConversionSettings settings;
  settings.inputPath = input;
  settings.quality = 90;
  RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(settings.outputPath, dir.file("picture.swf"));
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_EQ(ui.progress.front(), std::make_pair(0, 1));
  EXPECT_EQ(ui.progress.back(), std::make_pair(1, 1));

  test::SwfView swf = test::readMovie(settings.outputPath);
  ASSERT_TRUE(swf.valid) << swf.error;
  EXPECT_EQ(swf.version, 4);
  // Sizes are in twips, 20 to a pixel, so 40 by 30 pixels give 800 by 600. As a signed number 800
  // needs only 11 bits, yet the header takes 15; the Full HD test below covers a size that needs
  // more.
  EXPECT_EQ(swf.rectBits, 15u);
  EXPECT_EQ(swf.xMax, 800);
  EXPECT_EQ(swf.yMax, 600);
  EXPECT_EQ(swf.frameRate, 12u);
  EXPECT_EQ(swf.frameCount, 1u);

  std::vector<uint16_t> codes;
  for (const auto& t : swf.tags) codes.push_back(t.code);
  // DefineBitsJPEG2, DefineShape3, PlaceObject2, DefineFont, DefineText2, PlaceObject2,
  // SetBackgroundColor, ShowFrame, End.
  ASSERT_EQ(codes, (std::vector<uint16_t>{21, 32, 26, 10, 33, 26, 9, 1, 0}));
  // The four characters are numbered in the order they are defined, and the two placements checked
  // below refer to these numbers.
  EXPECT_EQ(u16(swf.tags[0].body, 0), 1) << "bitmap id";
  EXPECT_EQ(u16(swf.tags[1].body, 0), 2) << "shape id";
  EXPECT_EQ(u16(swf.tags[3].body, 0), 3) << "font id";
  EXPECT_EQ(u16(swf.tags[4].body, 0), 4) << "text id";
  // The picture: character 2 at depth 0, no matrix. The banner: character 4 at depth 1, scaled.
  EXPECT_EQ(test::toHex(swf.tags[2].body), "02 00 00 02 00");
  // A PlaceObject2 body starts with a flags byte, then the depth at offset 1 and the character at
  // offset 3. Flag 0x02 says a character follows and 0x04 a matrix, hence 0x06 here and 0x02 for
  // the picture.
  const auto& banner = swf.tags[5].body;
  EXPECT_EQ(banner[0], 0x06) << "character and matrix";
  EXPECT_EQ(u16(banner, 1), 1);
  EXPECT_EQ(u16(banner, 3), 4);
  EXPECT_EQ(test::toHex(swf.tags[6].body), "CD CD CD");

  test::RgbImage decoded = test::decodeJpeg(jpegOf(swf.tags[0]));
  ASSERT_EQ(decoded.width, 40);
  ASSERT_EQ(decoded.height, 30);
  test::RgbImage source{40, 30, {}};
  // Rebuilt row by row from the top, red first, because the comparison needs the same order of
  // bytes in both pictures.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t c = checker(x, y);
      source.rgb.insert(source.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  EXPECT_GT(test::psnr(decoded, source), 35.0);
  const uint8_t* corner = decoded.at(39, 0);  // red right, no green at the top
  // At (39, 0) the field has red 234 and green 0. A mirrored picture would have red 0 here, an
  // upside-down one green 232, and one with red and blue swapped red 64.
  EXPECT_GT(corner[0], 200);
  EXPECT_LT(corner[1], 40);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"picture.bmp", "picture.swf"}))
      << "no working file is left";
}

// A picture gets the size choices as a video frame does.
TEST(StillImageConversion, SizeChoicesReachThePicture) {
  test::TempDir dir;
  const std::string input = checkerBmp(dir, "picture.bmp", 40, 30);
  // Each call writes the same picture.swf again, so the JPEG is copied out before the next call
  // replaces it. The checks inside are EXPECT because ASSERT cannot be used in a function that
  // returns a value; the test for empty tags then keeps a failed run from indexing nothing.
  auto convert = [&](bool optimize, ChromaSampling chroma) {
    ConversionSettings settings;
    settings.inputPath = input;
    settings.optimizeJpeg = optimize;
    settings.chroma = chroma;
    RecordingUserInterface ui;
    EXPECT_TRUE(generate(settings, ui));
    test::SwfView swf = test::readMovie(settings.outputPath);
    EXPECT_TRUE(swf.valid) << swf.error;
    return swf.tags.empty() ? std::vector<uint8_t>{} : jpegOf(swf.tags[0]);
  };
  const std::vector<uint8_t> plain = convert(false, ChromaSampling::k420);
  const std::vector<uint8_t> fitted = convert(true, ChromaSampling::k420);
  const std::vector<uint8_t> full = convert(false, ChromaSampling::k444);
  EXPECT_LT(fitted.size(), plain.size());
  // Fitted Huffman tables change only how the coefficients are packed, so the pixels must be
  // identical and not merely close.
  EXPECT_TRUE(test::decodeJpeg(fitted).rgb == test::decodeJpeg(plain).rgb);
  // One byte per component, horizontal factor in the high half and vertical in the low. 0x22 for
  // luma beside 0x11 for chroma is 4:2:0; equal factors are 4:4:4.
  EXPECT_EQ(test::jpegFrameHeader(full).sampling, (std::vector<uint8_t>{0x11, 0x11, 0x11}));
  EXPECT_EQ(test::jpegFrameHeader(plain).sampling, (std::vector<uint8_t>{0x22, 0x11, 0x11}));
}

TEST(StillImageConversion, FullHdPictureKeepsItsSizeInAWidenedHeader) {
  // Large enough for the reader to map the file instead of reading it.
  test::TempDir dir;
  const std::string input = dir.file("wide.bmp");
  // Divided so that the far edges still fit a byte: 1919 / 8 is 239 and 1079 / 5 is 215.
  auto smooth = [](int x, int y) { return uint32_t(x / 8) << 16 | uint32_t(y / 5) << 8 | 0x80u; };
  test::writeFileBytes(input, test::makeBmp24(1920, 1080, smooth));
  ConversionSettings settings;
  settings.inputPath = input;
  RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui));
  test::SwfView swf = test::readMovie(settings.outputPath);
  ASSERT_TRUE(swf.valid) << swf.error;
  EXPECT_EQ(swf.xMax, 38400);
  EXPECT_EQ(swf.yMax, 21600);
  // 38400 needs 16 bits and a sign bit, 17 in all, so the usual 15 cannot hold it.
  EXPECT_GT(swf.rectBits, 15u);
  test::RgbImage picture = test::decodeJpeg(jpegOf(swf.tags[0]));
  ASSERT_EQ(picture.width, 1920);
  ASSERT_EQ(picture.height, 1080);
  // Three points far apart, with expected red and green of 100 and 100, 1 and 214, 237 and 4. The
  // margin of 4 leaves room for JPEG loss.
  for (auto [x, y] : {std::pair{800, 500}, std::pair{10, 1070}, std::pair{1900, 20}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    EXPECT_NEAR(picture.at(x, y)[0], x / 8, 4);
    EXPECT_NEAR(picture.at(x, y)[1], y / 5, 4);
    EXPECT_NEAR(picture.at(x, y)[2], 0x80, 4);
  }
}

TEST(StillImageConversion, FailuresWriteNothingAndSayWhy) {
  test::TempDir dir;
  const std::string input = checkerBmp(dir, "picture.bmp", 8, 8);

  // An input the readers cannot load.
  ConversionSettings unknown;
  unknown.inputPath = dir.file("notes.txt");
  test::writeFileBytes(unknown.inputPath, {'h', 'i'});
  // Each run below has its own settings and interface, so the single message and the empty output
  // path belong to that run alone.
  RecordingUserInterface ui;
  EXPECT_FALSE(generate(unknown, ui));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Failed to convert video.");
  EXPECT_EQ(ui.messages[0].caption, "Caution");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(ui.messages[0].detail, "not a clip or picture this program reads: it holds text");
  EXPECT_TRUE(unknown.outputPath.empty());

  // A target that cannot be replaced (a directory) is a failure, and leaves no temporary file.
  std::filesystem::create_directory(dir.file("picture.swf"));
  // No output is requested, so the name is derived from the input and meets the directory just
  // made.
  ConversionSettings blocked;
  blocked.inputPath = input;
  RecordingUserInterface ui2;
  EXPECT_FALSE(generate(blocked, ui2));
  ASSERT_EQ(ui2.messages.size(), 1u);
  EXPECT_EQ(ui2.messages[0].text, "Failed to convert video.");
  EXPECT_EQ(ui2.messages[0].detail,
            "cannot write " + dir.file("picture.swf") + ": it exists and is a directory, not a regular file");
  EXPECT_TRUE(blocked.outputPath.empty());
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"notes.txt", "picture.bmp", "picture.swf"}));

  // A movie that would replace its own input is refused.
  ConversionSettings self;
  self.inputPath = input;
  self.requestedOutputPath = input;
  RecordingUserInterface ui3;
  EXPECT_FALSE(generate(self, ui3));
  // The input still has its full size: 54 bytes of headers and 8 rows of 24 bytes. A row of 8
  // pixels is already a multiple of 4 bytes and takes no padding.
  EXPECT_EQ(test::readFileBytes(input).size(), 54u + 8 * 24);
}

TEST(StillImageConversion, AFolderThatTakesNoFilesAsksForAnotherPlaceFirst) {
  test::TempDir dir;
  const std::string input = checkerBmp(dir, "p.bmp", 8, 8);
  const std::string refused = dir.file("gone/p.swf");

  ConversionSettings settings;
  settings.inputPath = input;
  settings.requestedOutputPath = refused;
  RecordingUserInterface ui;
  // The answers are used in order. The first names another folder that does not exist, so the
  // question has to be put a second time before a place is accepted.
  ui.otherPlaces = {dir.file("also-gone/p.swf"), dir.file("elsewhere.swf")};
  ASSERT_TRUE(generate(settings, ui));
  EXPECT_EQ(ui.refusedPaths, (std::vector<std::string>{refused, dir.file("also-gone/p.swf")}));
  EXPECT_EQ(settings.outputPath, dir.file("elsewhere.swf"));
  EXPECT_TRUE(test::readMovie(dir.file("elsewhere.swf")).valid);
  EXPECT_TRUE(ui.messages.empty());

  // Nobody to ask, or the person gave up: the refusal is told and the run fails.
  RecordingUserInterface alone;
  // The settings are used again, so the path left by the successful run is cleared before the
  // empty path is checked at the end. The requested path is still the refused one, as the message
  // shows.
  settings.outputPath.clear();
  EXPECT_FALSE(generate(settings, alone));
  ASSERT_EQ(alone.messages.size(), 1u);
  EXPECT_EQ(alone.messages[0].text, "Failed to convert video.");
  EXPECT_EQ(alone.messages[0].detail, "cannot write " + refused + ": no such file or directory");
  EXPECT_TRUE(settings.outputPath.empty());
}

TEST(StillImageConversion, AnExistingMovieIsReplacedByTheNewOne) {
  test::TempDir dir;
  const std::string input = checkerBmp(dir, "p.bmp", 8, 8);
  test::writeFileBytes(dir.file("p.swf"), {'o', 'l', 'd'});
  ConversionSettings settings;
  settings.inputPath = input;
  RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui));
  EXPECT_TRUE(test::readMovie(dir.file("p.swf")).valid);
}

// Only the last extension goes, so clip.tar.avi keeps its .tar, and a bare dot at the end counts
// as an empty extension.
TEST(OutputPath, ReplacesOnlyTheFileNamesExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/pics/image.jpeg", "/pics/image.swf"},
      {"image.bmp", "image.swf"},
      {"/pics.x/image", "/pics.x/image.swf"},  // a dot in a folder's name starts no extension
      {"image", "image.swf"},
      {"image.", "image.swf"},
      {"/a/.hidden", "/a/.hidden.swf"},
      {"clip.tar.avi", "clip.tar.swf"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(outputPathFor(input), expected);
  }
}

}  // namespace
}  // namespace quillon
