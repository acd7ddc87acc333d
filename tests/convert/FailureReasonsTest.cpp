// Every failed conversion names its cause: the reason the failure message carries, for each way
// an input or a target can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>

#include "convert/Generate.h"
#include "sources/SourceStatus.h"
#include "support/RecordingUserInterface.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

// A valid 4 × 4 picture. The rows about the target use it so that nothing but the target can fail,
// and bmpClaiming starts from it.
std::vector<uint8_t> smallBmp() {
  return test::makeBmp24(4, 4, [](int, int) { return 0x446688u; });
}

/// A BMP whose header claims width × height pixels.
std::vector<uint8_t> bmpClaiming(uint32_t width, uint32_t height) {
  // Just the two size fields change. The pixel data stays that of a 4 × 4 picture, so the claim
  // has to be refused from the header for the size reason to appear.
  std::vector<uint8_t> bytes = smallBmp();
  // Width and height are 32-bit little-endian fields at offsets 18 and 22: the 14-byte file
  // header, then 4 and 8 bytes into the info header. A width of 70000 (0x00011170) is stored as 70
  // 11 01 00.
  for (int i = 0; i < 4; ++i) {
    bytes[18 + i] = static_cast<uint8_t>(width >> (8 * i));
    bytes[22 + i] = static_cast<uint8_t>(height >> (8 * i));
  }
  return bytes;
}

/// The first `length` bytes of a fixture: a file cut short.
std::function<std::vector<uint8_t>()> cut(const char* fixture, size_t length) {
  // The fixture is read when the row runs, not when the table is built. The lambda keeps the bare
  // pointer, so `fixture` must outlive it, as a string literal does.
  return [fixture, length] {
    std::vector<uint8_t> bytes = test::readFileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/" + fixture);
    // The minimum keeps resize from padding a short file with zeros; a length of SIZE_MAX
    // therefore means the whole file.
    bytes.resize(std::min(bytes.size(), length));
    return bytes;
  };
}

/// An uncompressed AVI relabelled as a codec no decoder knows, in its stream header and its
/// picture format.
std::vector<uint8_t> aviOfUnknownCodec() {
  std::vector<uint8_t> bytes = test::readFileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/avi/raw_pcm.avi");
  // Overwrites four bytes at `offset` from the start of the first chunk with this tag, counting
  // the tag and its size field, 8 bytes together. A tag that is absent or too near the end leaves
  // the bytes as they were, and the row would then fail on its expected reason.
  auto relabel = [&](const char* chunk, size_t offset) {
    auto at = std::search(bytes.begin(), bytes.end(), chunk, chunk + 4);
    if (at == bytes.end() || bytes.end() - at < static_cast<std::ptrdiff_t>(offset + 4)) return;
    std::copy_n("ZZZZ", 4, at + static_cast<std::ptrdiff_t>(offset));
  };
  relabel("strh", 12);  // fccHandler
  // 8 bytes of tag and size, then 16 into the BITMAPINFOHEADER, make 24.
  relabel("strf", 24);  // biCompression
  return bytes;
}

TEST(FailureReasons, EachFailureGivesItsCause) {
  // `make` and `adjust` are functions so that each row's bytes and target are produced inside the
  // loop, once its folder exists.
  struct Row {
    const char* name;
    const char* input;  ///< the input's file name in a fresh folder; nothing is written when make is null
    std::function<std::vector<uint8_t>()> make;
    std::function<void(const test::TempDir&, ConversionSettings&)> adjust;
    std::string reason;  ///< the reason, with "DIR/" standing for the folder
  };
  // The name matters as much as the bytes: the same 64 letters x give one reason as clip.mov and
  // another as clip.mkv, while PNG bytes named .bmp are reported as a PNG.
  const Row rows[] = {
      {"a missing file", "gone.bmp", nullptr, nullptr, "it cannot be opened (No such file or directory)"},
      {"text under an ending no reader takes", "notes.txt",
       [] {
         return std::vector<uint8_t>{'h', 'i'};
       },
       nullptr, "not a clip or picture this program reads: it holds text"},
      {"a PDF without an ending", "scan", [] { return std::vector<uint8_t>{'%', 'P', 'D', 'F', '-', '1'}; },
       nullptr, "not a clip or picture this program reads: it looks like a PDF document"},
      {"bytes of no known kind", "blob.dat",
       [] { return std::vector<uint8_t>{0, 1, 2, 3, 0xFE, 0xFF, 7, 8, 9}; }, nullptr,
       "not a clip or picture this program reads: its first bytes are 00 01 02 03 FE FF 07 08"},
      {"an empty file named as a picture", "empty.png", [] { return std::vector<uint8_t>{}; }, nullptr,
       "the file is not a PNG picture this program reads, or it is damaged (it is empty)"},
      {"a damaged PNG named .bmp", "photo.bmp",
       [] { return std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}; }, nullptr,
       "the file is not a PNG picture this program reads, or it is damaged"},
      {"a JPEG ending in capitals", "PHOTO.JPEG",
       [] {
         return std::vector<uint8_t>{0xFF, 0xD8, 0xFF};
       },
       nullptr, "the file is not a JPG picture this program reads, or it is damaged"},
      {"a picture too wide for a movie", "wide.bmp", [] { return bmpClaiming(70000, 10); }, nullptr,
       "the picture is 70000 \u00d7 10 pixels; at most 65500 \u00d7 65500 and 1 GiB"},
      {"an AVI cut short in its headers", "clip.avi", cut("avi/raw_pcm.avi", 300), nullptr,
       "the file is not an AVI clip this program reads, or it is cut short"},
      {"an AVI in a codec nothing decodes", "clip.avi", aviOfUnknownCodec, nullptr,
       "the video uses a codec this system cannot decode (ZZZZ)"},
      {"an AVI whose header claims no frames", "clip.avi", cut("avi/zero_frames.avi", SIZE_MAX), nullptr,
       "the clip holds no picture"},
      {"text named .mov", "clip.mov", [] { return std::vector<uint8_t>(64, 'x'); }, nullptr,
       "the file holds no QuickTime movie"},
      {"an MPEG stream cut inside its first picture", "clip.mpg", cut("mpeg/system.mpg", 1000), nullptr,
       "the MPEG stream is damaged, or uses a feature the decoder does not handle"},
      {"a container the demuxers do not recognise", "clip.mkv", [] { return std::vector<uint8_t>(64, 'x'); },
       nullptr, "cannot open DIR/clip.mkv: Invalid data found when processing input"},
      {"a target folder that is not there", "p.bmp", smallBmp,
       [](const test::TempDir& dir, ConversionSettings& s) {
         s.requestedOutputPath = dir.file("none/p.swf");
       },
       "cannot write DIR/none/p.swf: no such file or directory"},
      {"a target that is the input", "p.bmp", smallBmp,
       [](const test::TempDir& dir, ConversionSettings& s) { s.requestedOutputPath = dir.file("p.bmp"); },
       "the movie would replace its own input"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    ConversionSettings settings;
    settings.inputPath = dir.file(row.input);
    // A null `make` leaves the file absent, whereas one that returns no bytes writes an empty
    // file; the two have different reasons.
    if (row.make) test::writeFileBytes(settings.inputPath, row.make());
    if (row.adjust) row.adjust(dir, settings);
    // A new interface for each row, so the count of one message below belongs to this run alone.
    test::RecordingUserInterface ui;
    EXPECT_FALSE(generate(settings, ui));
    // Stops the whole test, not just this row, because the lines below index the first message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Failed to convert video.");
    EXPECT_EQ(ui.messages[0].caption, "Caution");
    std::string expected = row.reason;
    // Replaces the four characters including the slash, so dir.file("") has to end in one. Just
    // the first "DIR/" is replaced; a reason without it is compared as written.
    if (auto at = expected.find("DIR/"); at != std::string::npos) expected.replace(at, 4, dir.file(""));
    EXPECT_EQ(ui.messages[0].detail, expected);
    EXPECT_EQ(ui.failedInput, settings.inputPath);
  }
}

// A reason belongs to its own run: the next run on the same interface gives its own.
TEST(FailureReasons, AReasonDoesNotOutliveItsRun) {
  test::TempDir dir;
  test::RecordingUserInterface ui;
  ConversionSettings missing;
  missing.inputPath = dir.file("gone.bmp");
  EXPECT_FALSE(generate(missing, ui));
  ConversionSettings unknown;
  unknown.inputPath = dir.file("notes.txt");
  // One letter is enough to be judged text, a different cause from the missing file before it.
  test::writeFileBytes(unknown.inputPath, {'x'});
  EXPECT_FALSE(generate(unknown, ui));
  // The interface keeps the messages of both runs, so the second run's is at index 1.
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].detail, "not a clip or picture this program reads: it holds text");
}

// Two statuses on one number would give one of them the other's words.
TEST(SourceStatusText, EveryStatusHasANumberAndWordsOfItsOwn) {
  // The list is kept by hand: a new status is checked here only once it is added.
  const int statuses[] = {
      code(SourceStatus::kNotAvailable),
      code(SourceStatus::kNotOpen),
      code(SourceStatus::kNoPath),
      code(SourceStatus::kPlatformUnusable),
      code(SourceStatus::kNoMemory),
      code(SourceStatus::kFrameOutOfRange),
      code(SourceStatus::kNoAudio),
      code(AviStatus::kCannotOpen),
      code(AviStatus::kNoVideo),
      code(AviStatus::kFrameFailed),
      code(MpegStatus::kCannotOpen),
      code(MpegStatus::kNotMpeg),
      code(MpegStatus::kTransportStream),
      code(MpegStatus::kIsMpeg2),
      code(MpegStatus::kDamaged),
      code(QuickTimeStatus::kRuntimeFailed),
      code(QuickTimeStatus::kCannotOpen),
      code(QuickTimeStatus::kNoMovie),
      code(QuickTimeStatus::kPictureFailed),
      code(FillStatus::kDepthRefused),
  };
  std::set<int> numbers;
  // A set's insert reports false in `second` for a value already present, which is how a shared
  // number or text shows.
  std::set<std::string> texts;
  for (int status : statuses) {
    SCOPED_TRACE(status);
    EXPECT_LT(status, 0);
    EXPECT_TRUE(numbers.insert(status).second) << "number taken twice";
    const std::string text = statusText(status);
    // The general sentence for a number without words of its own contains "(status", so finding it
    // means this status has none.
    EXPECT_EQ(text.find("(status"), std::string::npos) << text;
    EXPECT_TRUE(texts.insert(text).second) << "words taken twice: " << text;
  }
  // Callers rely on this number for a transport stream.
  EXPECT_EQ(code(MpegStatus::kTransportStream), -516);
  // Pins the general sentence itself. If its wording changed, the search for "(status" above could
  // pass without proving anything.
  EXPECT_EQ(statusText(-521), "the clip cannot be read (status -521)");
}

}  // namespace
}  // namespace quillon
