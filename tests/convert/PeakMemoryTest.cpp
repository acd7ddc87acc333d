// The memory bombs, each converted in a child process whose peak resident memory is measured:
// however much a file claims, a conversion stays within the readers' budget.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "base/MemoryBudget.h"
#include "cli/CommandLine.h"
#include "convert/Generate.h"
#include "support/HostileFiles.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

struct Outcome {
  bool converted = false;
  long peakBytes = 0;
};

/// Runs `run` in a forked child, which shares nothing with this process afterwards, and answers
/// whether it succeeded and the peak of the child's resident memory.
Outcome runInChild(const std::function<bool()>& run) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(run() ? 0 : 1);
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

Outcome convertInChild(const ConversionSettings& settings) {
  return runInChild([&] {
    SilentUserInterface ui;
    ConversionSettings copy = settings;
    return generate(copy, ui);
  });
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

namespace quillon {
namespace {

/// What a run holds beside its budget: the program, its libraries and their tables, thread
/// stacks, the allocator's slack.
constexpr long kRunOverhead = 64L << 20;

/// AddressSanitizer keeps freed memory in quarantine and shadows the heap, and ThreadSanitizer
/// shadows every byte touched, by amounts that vary from run to run: there the runs are made,
/// for what the sanitizer sees, but their peaks say nothing of the budget.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLON_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QUILLON_SANITIZED_HEAP)
constexpr bool kPeaksMeanSomething = false;
#else
constexpr bool kPeaksMeanSomething = true;
#endif

TEST(PeakMemory, ThreadsAndInputsSideBySideShareOneBudget) {
  // Widened, each picture of wide_pixels.mkv is 8191 × 1000, 25 MB of rows: a conversion that
  // kept two pictures per thread in flight would hold 600 MB at 16 threads, and four side by side more.
  const std::string wide = std::string(QUILLON_TEST_DATA_DIR) + "/media/wide_pixels.mkv";
  // A progressive picture of 2500 × 2500 holds 19 MB of rows and twice that in coefficients.
  test::TempDir stills;
  const std::string still = stills.file("progressive.jpg");
  test::writeFileBytes(still, test::progressiveJpeg(2500, 2500));
  // 160 s of 44.1 kHz stereo sound is 28 MB decoded, three times that while it is, and as much
  // again in the conversion's copy: admitted by their pictures alone, three such clips at once
  // held 236 MB.
  const std::string longSound = stills.file("long-sound.mkv");
  ASSERT_TRUE(test::makeLongSoundClip(longSound, 160));
  const struct {
    const char* name;
    std::vector<std::string> inputs;  ///< copies made of these, one after the other
    std::vector<std::string> options;
    long budgetMiB;
    bool withSound = false;
  } rows[] = {
      {"one clip of wide pictures at 16 threads", {wide}, {"-j", "16", "--memory", "128"}, 128},
      {"four of them side by side", {wide, wide, wide, wide}, {"-j", "12", "--memory", "128"}, 128},
      {"six large still pictures side by side",
       std::vector<std::string>(6, still),
       {"-j", "6", "--memory", "128"},
       128},
      {"six clips with long sound tracks side by side",
       std::vector<std::string>(6, longSound),
       {"-j", "6", "--memory", "128"},
       128,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-r", "8"});
    if (!row.withSound) args.push_back("--no-audio");
    for (size_t i = 0; i < row.inputs.size(); ++i) {
      args.push_back(dir.file(std::to_string(i) + std::filesystem::path(row.inputs[i]).extension().string()));
      std::filesystem::copy_file(row.inputs[i], args.back());
    }
    const Outcome outcome = runInChild([&] {
      std::ostringstream out, err;
      return runCommandLine(args, out, err, false) == 0;
    });
    EXPECT_TRUE(outcome.converted);
    if (kPeaksMeanSomething) {
      EXPECT_LT(outcome.peakBytes, (row.budgetMiB << 20) + kRunOverhead)
          << outcome.peakBytes / (1 << 20) << " MiB";
    }
  }
}

TEST(PeakMemory, APictureBeyondTheBudgetIsRefusedBeforeDecoding) {
  test::TempDir dir;
  const std::string input = dir.file("wide.mkv");
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/media/wide_pixels.mkv", input);
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine({"--memory", "64", input}, out, err, false), 1);
  runMemoryBudget().setTotal(kMemoryBudget);  // the option set it for this whole process
  EXPECT_NE(err.str().find("converting its pictures of 8191 \u00d7 1000 pixels needs"), std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("more than the memory budget of 64 MiB"), std::string::npos) << err.str();
}

TEST(PeakMemory, ASoundTrackBeyondTheBudgetIsRefusedBeforeDecoding) {
  // Ten minutes of 44.1 kHz stereo sound: 106 MB once decoded, 318 MB while it is.
  test::TempDir dir;
  const std::string input = dir.file("long-sound.mkv");
  ASSERT_TRUE(test::makeLongSoundClip(input, 600));
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool converts;
    std::vector<std::string> says;
  } rows[] = {
      {"with its sound",
       {"--memory", "64"},
       false,
       {"converting its sound track of 600 s needs 335 MiB beside the ",
        " MiB of its pictures, more than the memory budget of 64 MiB (see --memory, or --no-audio to convert it "
        "without sound)"}},
      {"without it", {"--memory", "64", "--no-audio"}, true, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"-r", "2", input});
    // In a child, so that what it held is measured and the option's budget stays its own; the
    // child succeeds when the run ends as the row expects, with the reason it gives.
    const Outcome outcome = runInChild([&] {
      std::ostringstream out, err;
      bool expected = (runCommandLine(args, out, err, false) == 0) == row.converts;
      for (const std::string& part : row.says) expected = expected && err.str().find(part) != std::string::npos;
      if (!expected) std::fputs(err.str().c_str(), stderr);
      return expected;
    });
    EXPECT_TRUE(outcome.converted);
    if (kPeaksMeanSomething) {
      EXPECT_LT(outcome.peakBytes, (64L << 20) + kRunOverhead) << outcome.peakBytes / (1 << 20) << " MiB";
    }
  }
}

}  // namespace
}  // namespace quillon
