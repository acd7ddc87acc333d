// The memory bombs, each converted in a child process whose peak resident memory is measured:
// however much a file claims, a conversion stays within the readers' budget.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

/// Writes `seconds` of silent 44.1 kHz stereo FLAC whose stream header states only `stated`:
/// the decoder takes the header's length for the track's, and decodes all the file holds.
bool writeUnderstatedFlac(const std::string& path, int seconds, int stated) {
  const std::string command =
      "ffmpeg -v error -nostdin -y -bitexact -f lavfi -i anullsrc=r=44100:cl=stereo -t " +
      std::to_string(seconds) + " -c:a flac '" + path + "'";
  if (std::system(command.c_str()) != 0) return false;
  // The stream information block's 36-bit sample count ends the eight bytes from offset 18.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  uint8_t bytes[26] = {};
  if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes) || std::memcmp(bytes, "fLaC", 4) != 0)
    return false;
  uint64_t packed = 0;
  for (int i = 18; i < 26; ++i) packed = packed << 8 | bytes[i];
  packed = (packed & ~((uint64_t{1} << 36) - 1)) | uint64_t{44100} * static_cast<uint64_t>(stated);
  for (int i = 25; i >= 18; --i, packed >>= 8) bytes[i] = static_cast<uint8_t>(packed);
  file.seekp(18);
  if (!file.write(reinterpret_cast<const char*>(bytes + 18), 8)) return false;
  return true;
}

/// Writes the long-sound clip with its segment's duration patched to `stated` seconds: the
/// demuxer then states that length for the clip and its sound.
bool writeUnderstatedClip(const std::string& path, int seconds, int stated) {
  if (!test::makeLongSoundClip(path, seconds)) return false;
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> head(4096);
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // The Duration element: its id, an 8-byte size, and the milliseconds as a big-endian double.
  static constexpr char kDuration[] = {'\x44', '\x89', '\x88'};
  const auto at = std::search(head.begin(), head.end(), std::begin(kDuration), std::end(kDuration));
  if (at == head.end()) return false;
  const double milliseconds = 1000.0 * stated;
  uint64_t bits = 0;
  std::memcpy(&bits, &milliseconds, sizeof bits);
  char value[8];
  for (int i = 7; i >= 0; --i, bits >>= 8) value[i] = static_cast<char>(bits & 0xFF);
  file.clear();
  file.seekp(static_cast<std::streamoff>(at - head.begin()) + 3);
  return static_cast<bool>(file.write(value, sizeof value));
}

TEST(PeakMemory, ASoundTrackBeyondTheBudgetIsRefusedWithItsReason) {
  // Ten minutes of 44.1 kHz stereo sound: 106 MB once decoded, 318 MB while it is; of 22.05 kHz
  // 8-bit mono, 13 MB as stored and 84 MiB at the peak of its conversion.
  test::TempDir dir;
  const std::string longSound = dir.file("long-sound.mkv");
  ASSERT_TRUE(test::makeLongSoundClip(longSound, 600));
  const std::string aviSound = dir.file("long-sound.avi");
  ASSERT_TRUE(test::makeLongSoundClip(aviSound, 600, "-c:v mjpeg -c:a pcm_u8 -ar 22050 -ac 1 -f avi"));
  const std::string shortClip = dir.file("short.mkv");
  ASSERT_TRUE(test::makeLongSoundClip(shortClip, 2));
  const std::string wave = dir.file("long.wav");
  test::writeSparseWave(wave, 600 * 22050);
  const std::string understated = dir.file("understated.flac");
  ASSERT_TRUE(writeUnderstatedFlac(understated, 600, 10));
  const std::string understatedClip = dir.file("understated.mkv");
  ASSERT_TRUE(writeUnderstatedClip(understatedClip, 600, 10));
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool converts;
    std::vector<std::string> says;
  } rows[] = {
      {"a clip with its sound",
       {longSound},
       false,
       {"converting its sound track of 600 s needs 335 MiB beside the ",
        " MiB of its pictures, more than the memory budget of 64 MiB (see --memory, or --no-audio to convert "
        "it "
        "without sound)"}},
      {"the clip without it", {"--no-audio", longSound}, true, {}},
      {"an AVI clip with its PCM sound",
       {aviSound},
       false,
       {"converting its sound track of 600 s needs 84 MiB beside the ",
        "more than the memory budget of 64 MiB"}},
      {"a WAVE file as the sound",
       {"--audio-file", wave, shortClip},
       false,
       {"converting its sound file \"" + wave + "\" of 600 s needs 84 MiB beside the ",
        "more than the memory budget of 64 MiB (see --memory, or convert it without that sound file)"}},
      // Admitted by its 10 s, the track is stopped as it outgrows the room the budget has.
      {"a sound file that states a tenth of what it holds",
       {"--audio-file", understated, shortClip},
       false,
       {"\"" + understated + "\" cannot be used: it would need ",
        " MiB, more than the memory budget of 64 MiB has room for beside the pictures (see --memory)"}},
      // The clip's own track is left out as any unusable one is; the pictures still convert.
      {"a clip whose sound states a tenth of what it holds",
       {understatedClip},
       true,
       {"The clip's sound track was left out: it would need ",
        " MiB, more than the memory budget of 64 MiB has room for beside the pictures (see --memory)"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"--memory", "64", "-r", "2", "-o", dir.file("out.swf")};
    args.insert(args.end(), row.args.begin(), row.args.end());
    // In a child, so that what it held is measured and the option's budget stays its own; the
    // child succeeds when the run ends as the row expects, with the reason it gives.
    const Outcome outcome = runInChild([&] {
      std::ostringstream out, err;
      bool expected = (runCommandLine(args, out, err, false) == 0) == row.converts;
      for (const std::string& part : row.says)
        expected = expected && err.str().find(part) != std::string::npos;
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
