// Crafted files whose claims would cost work or memory out of all proportion to their size:
// each is refused with its reason (or converts, for the rows that sit just inside a limit), and
// each finishes at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "convert/Generate.h"
#include "support/HostileFiles.h"
#include "support/RecordingUserInterface.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::RecordingUserInterface;

// Joins messages, their details and warnings into one text, one entry per line, so a row finds its
// phrase whether the conversion was refused or went on with a warning. It is also printed when a
// check fails.
std::string everythingShown(const RecordingUserInterface& ui) {
  std::string text;
  for (const auto& m : ui.messages) text += m.text + (m.detail.empty() ? "" : ": " + m.detail) + "\n";
  for (const auto& w : ui.warnings) text += "warning: " + w + "\n";
  return text;
}

// One file and the outcome it must have. A row may both convert and carry a reason, as when the
// sound is left out but the movie is made.
struct Row {
  const char* name;
  const char* input;  ///< the input's file name; its ending picks the reader
  // Must write the file at the path it is given. It runs after the default settings are in place,
  // so it may override them.
  std::function<void(const std::string& input, ConversionSettings&)> make;
  bool converts;
  const char* reason;       ///< a phrase of what the person is shown; null when nothing is expected
  uintmax_t mostBytes = 0;  ///< how large the movie may be, when it converts; 0: not checked
};

// Nothing here measures time or memory: a limit that stops working shows as a wrong result, a
// missing phrase, a movie too large or a run that drags on.
TEST(HostileFiles, WorkAndMemoryStayBoundedByWhatTheFileHolds) {
  const std::string clip = std::string(QUILLON_TEST_DATA_DIR) + "/mpeg/system.mpg";
  const Row rows[] = {
      {"a progressive JPEG converts", "fine.jpg",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::progressiveJpeg(64, 48));
       },
       true, nullptr},
      {"a hundred repeated scans are still read", "repeats.jpg",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::jpegRepeatingItsLastScan(100));
       },
       true, nullptr},
      {"three thousand repeated scans are refused", "flood.jpg",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::jpegRepeatingItsLastScan(3000));
       },
       false, "more than 256 scans"},
      {"a large progressive JPEG of 241 scans is refused for its work", "work.jpg",
       [](const std::string& in, ConversionSettings&) {
         // The count stays under the 256 scans allowed, so the picture's size decides: 4096 × 4096
         // is 16,777,216 pixels, and 241 passes over them come to about 4 billion.
         test::writeFileBytes(in, test::jpegRepeatingItsLastScan(240, 4096, 4096));
       },
       false, "scans"},
      {"a progressive JPEG whose coefficients pass the budget", "claims.jpg",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::jpegClaimingSize(18000, 18000));
       },
       false, "budget"},
      {"an interlaced RGBA PNG whose passes pass the budget", "passes.png",
       [](const std::string& in, ConversionSettings&) {
         // RGBA takes at least 4 bytes a pixel, so 18000 × 18000 needs 1,296,000,000 bytes, more
         // than 1024 MiB (1,073,741,824).
         test::writeFileBytes(in, test::interlacedRgbaPng(18000, 18000));
       },
       false, "budget"},
      {"a 4 GB sparse 8-bit WAVE is left out, the movie made", "clip.mpg",
       [&](const std::string& in, ConversionSettings& s) {
         std::filesystem::copy_file(clip, in);
         s.encodeAudio = s.useExternalAudio = 1;
         s.externalAudioPath = in + ".wav";
         // 0xFFFFFF00 is 4,294,967,040, just 256 below 2^32, so the size still fits an unsigned
         // 32-bit field.
         test::writeSparseWave(s.externalAudioPath, 0xFFFFFF00u);
       },
       true, "budget"},
      {"a PNG that ends early, whose reader's own complaint stays off the terminal", "short.png",
       [](const std::string& in, ConversionSettings&) {
         test::Bytes png = test::interlacedRgbaPng(64, 64);
         // Cutting the finished file keeps the PNG signature at its front, so it still looks like
         // a PNG until the data runs out.
         png.resize(png.size() / 2);
         test::writeFileBytes(in, png);
       },
       false, nullptr},
      {"a bitmap file larger than the budget", "huge.bmp",
       [](const std::string& in, ConversionSettings&) { test::writeSparseBmp(in, 16500, 16500, 32); }, false,
       "budget"},
      {"a paletted bitmap whose picture and stored rows pass the budget together", "paletted.bmp",
       [](const std::string& in, ConversionSettings&) { test::writeSparseBmp(in, 18000, 18000, 8); }, false,
       "budget"},
      {"a compressed movie atom of thousands of empty tracks", "tracks.mov",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::movieOfEmptyTracks(100000));
       },
       false, "more than 4096 tracks"},
      {"an MP4 of 80 million one-byte samples in a few hundred bytes", "claims.mp4",
       [](const std::string& in, ConversionSettings&) {
         // The expected phrase stops before the file's own size, so the row doesn't depend on how
         // many bytes the helper writes.
         test::writeFileBytes(in, test::mp4ClaimingSamples(80'000'000, 1));
       },
       false, "claims 80000000 samples, more than its"},
      {"the same claim in the one movie fragment of a fragmented MP4", "fragment.mp4",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::mp4ClaimingSamples(80'000'000, 1, true));
       },
       false, "its movie fragments claim 80000000 samples, more than its"},
      {"the same claim in a QuickTime movie, read by the QuickTime source", "claims.mov",
       [](const std::string& in, ConversionSettings&) {
         // The bytes are made by the same call as for claims.mp4; only the .mov ending sends them
         // to another reader.
         test::writeFileBytes(in, test::mp4ClaimingSamples(80'000'000, 1));
       },
       false, nullptr},
      {"400,000 empty P pictures are indexed and refused for their length", "flood.mpg",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::mpegOfEmptyPictures(400000, 16, 16));
       },
       false, "a movie holds at most 65535"},
      {"two 640 × 480 pictures an hour apart make a movie of two pictures", "hour.mkv",
       [](const std::string& in, ConversionSettings& s) {
         test::writeFileBytes(in, test::matroskaOfPicturesAt(640, 480, {0, 3600}));
         // At 8 frames a second, 3600 seconds make 28,800 frames: past the 16,000 of the warning
         // but under 65535. The default of 25 would make 90,000, and the file would be refused.
         s.frameRate = 8;
       },
       true, "plays at most 16,000 frames", 200000},
      {"pictures 28 hours apart pass the frames a movie holds", "day.mkv",
       [](const std::string& in, ConversionSettings& s) {
         test::writeFileBytes(in, test::matroskaOfPicturesAt(64, 48, {0, 100000}));
         // 100,000 seconds at 8 frames a second are 800,000 frames, too many even at this low
         // rate.
         s.frameRate = 8;
       },
       false, "a movie holds at most 65535"},
      {"2000 empty P pictures of 4094 × 4094 make a movie of one picture", "empty.mpg",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::mpegOfEmptyPictures(2000, 4094, 4094));
       },
       true, nullptr, 1000000},
      {"a sound track claiming 100 hours is left out at once, the movie made", "long.mkv",
       [](const std::string& in, ConversionSettings&) {
         // 360,000 seconds are the 100 hours of the row's name.
         test::writeFileBytes(in, test::matroskaClaimingLongSound(360000));
       },
       true, "longer than the 1024 MiB a conversion may hold"},
      {"a Matroska file of 1001 tracks says so", "tracks.mkv",
       [](const std::string& in, ConversionSettings&) {
         // One track past the 1000 allowed.
         test::writeFileBytes(in, test::matroskaOfTracks(1001, "V_UNCOMPRESSED"));
       },
       false, "more than 1000 streams"},
      {"a codec nobody knows is named as unknown", "codec.mkv",
       [](const std::string& in, ConversionSettings&) {
         // A single track keeps clear of the stream limit, so the made-up codec is what gets
         // refused.
         test::writeFileBytes(in, test::matroskaOfTracks(1, "V_QUILLON"));
       },
       false, "the video uses a codec this system cannot decode (unknown)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Folder, settings and recorder are new for each row, so no row sees another's files or
    // messages.
    test::TempDir dir;
    ConversionSettings settings;
    settings.inputPath = dir.file(row.input);
    // Set before make runs, so that the rows needing 8 can replace it.
    settings.frameRate = 25;
    row.make(settings.inputPath, settings);
    RecordingUserInterface ui;
    // Whatever the libraries think of the file, only our own messages reach the person.
    testing::internal::CaptureStderr();
    const bool converted = generate(settings, ui);
    // Ends the capture as well as reading it. It has to come before the next row, since GoogleTest
    // allows one stderr capture at a time.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(converted, row.converts) << everythingShown(ui);
    // A null reason leaves the text unchecked; passing null to find would be undefined.
    if (row.reason) {
      EXPECT_NE(everythingShown(ui).find(row.reason), std::string::npos) << everythingShown(ui);
    }
    if (!row.converts) {
      // generate fills in the settings it is given, so a refusal must leave no output path behind.
      EXPECT_TRUE(settings.outputPath.empty());
    } else if (row.mostBytes > 0) {
      // file_size throws when the file is missing, so this also shows that the movie was written.
      EXPECT_LE(std::filesystem::file_size(settings.outputPath), row.mostBytes);
    }
  }
}

}  // namespace
}  // namespace quillon
