// Inputs, sound files and targets that are not regular files: each is refused with its reason
// before anything blocks on it or replaces it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/Generate.h"
#include "sources/SourceSelection.h"
#include "sources/VideoSource.h"
#include "support/RecordingUserInterface.h"
#include "support/NonRegularFiles.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::RecordingUserInterface;
using test::SpecialKind;

// Looks in both the text and the detail of each message, then in the warnings, so a test need not
// fix where the reason is reported. The match is an exact, case-sensitive substring.
bool anyMessageHas(const RecordingUserInterface& ui, const std::string& phrase) {
  for (const auto& m : ui.messages)
    if (m.text.find(phrase) != std::string::npos || m.detail.find(phrase) != std::string::npos) return true;
  for (const auto& w : ui.warnings)
    if (w.find(phrase) != std::string::npos) return true;
  return false;
}

TEST(NonRegularFiles, AFifoInputOfAnyEndingIsRefusedWithoutBlocking) {
  test::TempDir dir;
  for (const char* name : {"clip.mpg", "clip.avi", "clip.mov", "picture.bmp", "picture.jpg", "picture.png"}) {
    SCOPED_TRACE(name);
    const std::string input = dir.file(name);
    // Asserted, since with no FIFO in place the conversion could fail merely for a missing input.
    ASSERT_TRUE(test::makeSpecialFile(SpecialKind::Fifo, input));
    ConversionSettings settings;
    settings.inputPath = input;
    RecordingUserInterface ui;
    // Without the check this open never returns: nobody writes to the FIFO.
    EXPECT_FALSE(generate(settings, ui));
    EXPECT_TRUE(anyMessageHas(ui, "FIFO"));
  }
  // The six entries are the FIFOs the loop made, one for each name; a movie left in this directory
  // would make seven. A name added to the list changes this count too.
  EXPECT_EQ(dir.entries().size(), 6u) << "no movie was written";
}

TEST(NonRegularFiles, ADeviceLinkedUnderAClipsNameIsRefusedBeforeAnyScan) {
  test::TempDir dir;
  const std::string link = dir.file("zero.mpg");
  // The link supplies the .mpg ending, while opening it reaches the device, so the reason expected
  // below names the device and not the link.
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  ConversionSettings settings;
  settings.inputPath = link;
  RecordingUserInterface ui;
  // Read as a stream, /dev/zero never ends: the probe would scan it for ever.
  EXPECT_FALSE(generate(settings, ui));
  EXPECT_TRUE(anyMessageHas(ui, "character device"));
  // Opens the source directly, without generate, so a refusal made only there would not satisfy
  // this check. A nonzero result means the open failed.
  std::unique_ptr<VideoSource> source = createVideoSource(SourceKind::Mpeg);
  EXPECT_NE(source->open(link.c_str()), 0) << "the MPEG source refuses it on its own too";
}

TEST(NonRegularFiles, ATargetThatIsNotARegularFileIsLeftAlone) {
  test::TempDir dir;
  const std::string input = dir.file("picture.bmp");
  // The input is a real 8 × 8 bitmap, which leaves the target as the reason for the refusal.
  test::writeFileBytes(input, test::makeBmp24(8, 8, [](int, int) { return 0x336699u; }));
  const struct {
    SpecialKind kind;
    const char* named;
  } rows[] = {
      {SpecialKind::Fifo, "FIFO"}, {SpecialKind::Socket, "socket"}, {SpecialKind::Directory, "directory"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.named);
    // The rows share one directory and one input, so each target needs a name of its own.
    const std::string target = dir.file(std::string("target-") + row.named);
    ASSERT_TRUE(test::makeSpecialFile(row.kind, target));
    // Taken before the conversion and compared after it: a movie written over the target would
    // turn its type into that of a regular file.
    const mode_t type = test::fileType(target);
    ConversionSettings settings;
    settings.inputPath = input;
    settings.requestedOutputPath = target;
    RecordingUserInterface ui;
    EXPECT_FALSE(generate(settings, ui));
    EXPECT_TRUE(anyMessageHas(ui, row.named));
    EXPECT_EQ(test::fileType(target), type);
  }
}

// Here the conversion succeeds: an unusable sound file costs only the sound, and its reason
// arrives as a warning.
TEST(NonRegularFiles, AFifoAsTheSoundFileIsDroppedWithItsReason) {
  test::TempDir dir;
  const std::string clip = std::string(QUILLON_TEST_DATA_DIR) + "/mpeg/system.mpg";
  const std::string sound = dir.file("sound.wav");
  ASSERT_TRUE(test::makeSpecialFile(SpecialKind::Fifo, sound));
  ConversionSettings settings;
  settings.inputPath = clip;
  settings.requestedOutputPath = dir.file("clip.swf");
  settings.encodeAudio = 1;
  settings.useExternalAudio = 1;
  settings.externalAudioPath = sound;
  RecordingUserInterface ui;
  EXPECT_TRUE(generate(settings, ui));
  // Asserted because the next line reads the first element; exactly one also means the reason is
  // not repeated.
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_NE(ui.warnings[0].find("FIFO"), std::string::npos) << ui.warnings[0];
}

}  // namespace
}  // namespace quillon
