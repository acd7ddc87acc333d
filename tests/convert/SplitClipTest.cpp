#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "convert/Generate.h"
#include "support/JpegDecode.h"
#include "support/MovieStructure.h"
#include "support/RecordingUserInterface.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// A person who presses Stop once the conversion has reached output frame `frame`.
class StopAtFrame final : public UserInterface {
 public:
  explicit StopAtFrame(int frame) : frame_(frame) {}
  void setProgress(int done, int) override { stop_ = stop_ || done >= frame_; }
  void showMessage(const std::string&, const std::string&, MessageIcon) override {}
  void warn(const std::string&) override {}
  bool stopRequested() override { return stop_; }

 private:
  int frame_;
  bool stop_ = false;
};

/// mjpeg_ima.avi (25 pictures at 25 a second) as a split clip at 8 frames a second: 8 frames.
struct SplitFolder {
  test::TempDir dir;
  SplitFolder() {
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/mjpeg_ima.avi",
                               dir.file("clip.avi"));
  }
  bool convert(unsigned splitFrames, UserInterface& ui, unsigned quality = 50) {
    ConversionSettings settings;
    settings.inputPath = dir.file("clip.avi");
    settings.splitFrames = splitFrames;
    settings.quality = quality;
    return generate(settings, ui);
  }
  bool convert(unsigned splitFrames, unsigned quality = 50) {
    test::RecordingUserInterface ui;
    return convert(splitFrames, ui, quality);
  }
  /// Every file of the folder but the clip, with its bytes.
  std::map<std::string, std::vector<uint8_t>> movies() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& name : dir.entries())
      if (name != "clip.avi" && !std::filesystem::is_directory(dir.file(name)))
        files[name] = test::readFileBytes(dir.file(name));
    return files;
  }
};

// The movies of a clip land together: a run stopped or failed after its first movie was complete
// leaves the earlier set as it was, with no temporary file.
TEST(SplitClip, AFailedRunLeavesTheEarlierSetAsItWas) {
  SplitFolder folder;
  ASSERT_TRUE(folder.convert(3, 90));
  const auto earlier = folder.movies();
  ASSERT_EQ(earlier.size(), 3u);
  for (int frame : {3, 5, 6}) {
    SCOPED_TRACE(testing::Message() << "stopped at frame " << frame);
    StopAtFrame ui(frame);
    EXPECT_FALSE(folder.convert(3, ui));
    EXPECT_EQ(folder.movies(), earlier);
  }
}

// A shorter split removes the movies the earlier, longer one left after its last, when they are
// movies this program wrote and no other clip's; anything else there stops the run before it
// converts.
TEST(SplitClip, MoviesLeftByALongerSplitAreRemovedOnlyWhenTheyAreOurs) {
  const struct {
    const char* name;
    std::function<void(SplitFolder&)> leave;  ///< what an earlier run left beside the set
    const char* refused;                      ///< why the run is stopped, if it is
  } rows[] = {
      {"movies of a longer split", [](SplitFolder& f) { ASSERT_TRUE(f.convert(2)); }, nullptr},
      {"a stranger's file",
       [](SplitFolder& f) {
         test::writeFileBytes(f.dir.file("clip-3.swf"), {'F', 'W', 'S'});
       },
       "clip-3.swf is left from an earlier split"},
      {"a broken movie of ours",
       [](SplitFolder& f) {
         ASSERT_TRUE(f.convert(2));
         std::filesystem::resize_file(f.dir.file("clip-4.swf"), 100);
       },
       "clip-4.swf is left from an earlier split"},
      {"a folder", [](SplitFolder& f) { std::filesystem::create_directory(f.dir.file("clip-3.swf")); },
       "clip-3.swf is left from an earlier split"},
      // Numbered takes: clip-3.swf is clip-3.avi's movie, and clip-2.swf would be clip-2.mpg's.
      {"another clip's movie",
       [](SplitFolder& f) {
         ASSERT_TRUE(f.convert(2));
         std::filesystem::copy_file(f.dir.file("clip.avi"), f.dir.file("clip-3.avi"));
       },
       "clip-3.swf is the movie of clip-3.avi"},
      {"another clip's movie to be",
       [](SplitFolder& f) {
         test::writeFileBytes(f.dir.file("clip-2.mpg"), {0, 0, 1, 0xBA});
       },
       "clip-2.swf is the movie of clip-2.mpg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SplitFolder folder;
    row.leave(folder);
    const auto before = folder.movies();
    test::RecordingUserInterface ui;
    EXPECT_EQ(folder.convert(5, ui), !row.refused) << ui.failureReason();
    if (!row.refused) {
      EXPECT_EQ(folder.dir.entries(), (std::vector<std::string>{"clip-1.swf", "clip-2.swf", "clip.avi"}));
    } else {
      EXPECT_NE(ui.failureReason().find(row.refused), std::string::npos) << ui.failureReason();
      EXPECT_EQ(folder.movies(), before);
    }
  }
  // A split at which the clip fits one movie leaves no numbered movie of ours beside it, and
  // anybody else's as it was.
  SplitFolder folder;
  ASSERT_TRUE(folder.convert(3));
  test::writeFileBytes(folder.dir.file("clip-4.swf"), {'F', 'W', 'S'});
  ASSERT_TRUE(folder.convert(8));
  EXPECT_EQ(folder.dir.entries(), (std::vector<std::string>{"clip-4.swf", "clip.avi", "clip.swf"}));
}

// The pictures of a clip far longer than one movie stay exact to the last frame: a clip of three
// pictures over nine hours, at 2 frames a second, split into three movies.
TEST(SplitClip, EveryFramePast65536ShowsItsPicture) {
  test::TempDir dir;
  ConversionSettings settings;
  settings.inputPath = dir.file("long.mkv");
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/media/few_pictures_9h.mkv",
                             settings.inputPath);
  settings.frameRate = 2;
  settings.splitFrames = 30000;
  test::RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui)) << ui.failureReason();
  ASSERT_EQ(settings.outputParts.size(), 3u);
  const test::SwfView last = test::readMovie(settings.outputParts[2]);
  ASSERT_TRUE(last.valid) << last.error;
  EXPECT_EQ(last.frameCount, 6022u);
  // Output frame 66,000 (33,000 s) is the first to show the white picture.
  std::vector<uint8_t> brightness;
  for (const auto& tag : last.tags)
    if (tag.code == 21) brightness.push_back(test::decodeJpeg(test::jpegOf(tag)).at(8, 8)[0]);
  ASSERT_FALSE(brightness.empty());
  EXPECT_LT(brightness.front(), 30);
  EXPECT_GT(brightness.back(), 225) << "the last frame shows the last picture";
}

}  // namespace
}  // namespace quillon
