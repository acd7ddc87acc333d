// The memory bombs, each converted in a child process whose peak resident memory is measured:
// however much a file claims, a conversion stays within the readers' budget.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/Limits.h"
#include "convert/Generate.h"
#include "support/HostileFiles.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

struct Outcome {
  bool converted = false;
  long peakBytes = 0;
};

/// Runs one conversion in a forked child, which shares nothing with this process afterwards, and
/// answers its result and the peak of its resident memory.
Outcome convertInChild(ConversionSettings settings) {
  const pid_t child = ::fork();
  if (child == 0) {
    SilentUserInterface ui;
    ::_exit(generate(settings, ui) ? 0 : 1);
  }
  Outcome outcome;
  if (child < 0) return outcome;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return outcome;
  outcome.converted = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.peakBytes = usage.ru_maxrss * 1024L;  // Linux counts kilobytes
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  return outcome;
}

TEST(PeakMemory, MemoryBombsStayWithinTheBudget) {
  const std::string clip = std::string(QUILLON_TEST_DATA_DIR) + "/mpeg/system.mpg";
  const struct {
    const char* name;
    const char* input;
    std::function<void(const std::string&, ConversionSettings&)> make;
    bool converts;
  } rows[] = {
      {"a 500-byte JPEG claiming 18000 × 18000 progressive pixels", "claims.jpg",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::jpegClaimingSize(18000, 18000));
       },
       false},
      {"an interlaced RGBA PNG of 18000 × 18000", "passes.png",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::interlacedRgbaPng(18000, 18000));
       },
       false},
      {"a sparse 4 GB 8-bit WAVE as the sound", "clip.mpg",
       [&](const std::string& in, ConversionSettings& s) {
         std::filesystem::copy_file(clip, in);
         s.encodeAudio = s.useExternalAudio = 1;
         s.externalAudioPath = in + ".wav";
         test::writeSparseWave(s.externalAudioPath, 0xFFFFFF00u);
       },
       true},
      {"a 1 × 1 GIF whose 5000 pictures each claim 65535 × 65535", "claims.gif",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::gifOfPictures(1, 1, 5000, 1, 1, 65535, 65535));
       },
       false},
      {"a compressed movie atom inflating to 30 million empty tracks", "tracks.mov",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::movieOfEmptyTracks(30'000'000));
       },
       false},
      {"an MP4 whose sample table claims 80 million one-byte samples", "claims.mp4",
       [](const std::string& in, ConversionSettings&) {
         test::writeFileBytes(in, test::mp4ClaimingSamples(80'000'000, 1));
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    ConversionSettings settings;
    settings.inputPath = dir.file(row.input);
    row.make(settings.inputPath, settings);
    const Outcome outcome = convertInChild(settings);
    EXPECT_EQ(outcome.converted, row.converts);
    EXPECT_GT(outcome.peakBytes, 0);
    EXPECT_LT(outcome.peakBytes, static_cast<long>(kMemoryBudget)) << outcome.peakBytes / (1 << 20) << " MiB";
  }
}

}  // namespace
}  // namespace quillon
