// MpegSource decoding the frames a conversion expects ahead, on threads: the answers must be
// those of one decoder taking the same frames in order, damaged streams included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sources/MpegSource.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using namespace source_status;

std::vector<uint8_t> fixtureBytes(const std::string& name) {
  return test::readFileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/mpeg/" + name);
}

/// Offsets of every start code with a value in [low, high].
std::vector<size_t> startCodes(const std::vector<uint8_t>& s, uint8_t low, uint8_t high) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] >= low && s[i + 3] <= high) at.push_back(i);
  return at;
}

/// The elementary stream with the second slice of each of the given pictures (in coded order)
/// cut out: those pictures leave macroblocks uncoded, which then show what their store held.
std::vector<uint8_t> withoutSecondSlices(std::vector<uint8_t> s, std::vector<size_t> pictures) {
  const std::vector<size_t> starts = startCodes(s, 0x00, 0x00);
  std::sort(pictures.rbegin(), pictures.rend());
  for (size_t p : pictures) {
    const size_t end = p + 1 < starts.size() ? starts[p + 1] : s.size();
    std::vector<size_t> slices;
    for (size_t at : startCodes(s, 0x01, 0xAF))
      if (at > starts[p] && at < end) slices.push_back(at);
    if (slices.size() < 3) continue;
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(slices[1]),
            s.begin() + static_cast<std::ptrdiff_t>(slices[2]));
  }
  return s;
}

/// The stream with 16 bytes of one picture's first slice overwritten, which no VLC table reads.
std::vector<uint8_t> scrambled(std::vector<uint8_t> s, size_t picture) {
  const size_t start = startCodes(s, 0x00, 0x00).at(picture);
  for (size_t at : startCodes(s, 0x01, 0xAF))
    if (at > start) {
      std::fill(s.begin() + static_cast<std::ptrdiff_t>(at + 8),
                s.begin() + static_cast<std::ptrdiff_t>(at + 24), uint8_t{0xFF});
      break;
    }
  return s;
}

uint32_t checksum(const VideoFrame& f) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < f.byteSize; ++i) h = (h ^ f.pixels[i]) * 16777619u;
  return h;
}

struct Answer {
  bool same = false;  ///< showsSamePicture against the frame before
  int status = 0;
  uint32_t sum = 0;
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* os) {
  *os << (a.same ? "same, " : "") << "status " << a.status << ", sum " << std::hex << a.sum << std::dec;
}

/// Walks the frames as a conversion does: the repeat check, then a fetch whose conversion is
/// finished later.
std::vector<Answer> walk(const std::string& path, const std::vector<int>& frames, unsigned threads) {
  MpegSource source;
  source.setDecodeThreads(threads);
  EXPECT_EQ(source.open(path.c_str()), kOk);
  if (threads > 1) source.expectFrames(frames);
  std::vector<Answer> answers;
  for (size_t k = 0; k < frames.size(); ++k) {
    Answer a;
    a.same = k > 0 && source.showsSamePicture(frames[k - 1], frames[k]);
    VideoFrame f;
    std::unique_ptr<PendingFrame> pending;
    a.status = source.fetchFrame(f, pending, frames[k]);
    if (a.status == kOk && pending) a.status = pending->finish(f);
    if (a.status == kOk) a.sum = checksum(f);
    answers.push_back(a);
  }
  return answers;
}

std::vector<int> everyStep(int count, int step) {
  std::vector<int> frames;
  for (int i = 0; i < count; i += step) frames.push_back(i);
  return frames;
}

TEST(MpegSourceThreads, DecodingAheadGivesThePicturesOfDecodingInOrder) {
  // groups.m1v: 174 × 110, 40 pictures, I B B P … with an I picture every 12, whose first two B
  // pictures lean on the group before (open groups).
  const std::vector<uint8_t> groups = fixtureBytes("groups.m1v");
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* ending;
  };
  const Row rows[] = {
      {"groups.m1v", groups, ".m1v"},
      // An I picture, a B picture and a P picture that leave macroblocks uncoded.
      {"groups.m1v, slices missing", withoutSecondSlices(groups, {10, 14, 16}), ".m1v"},
      // A picture the decoder gives up on: the source fails from the first frame that needs it.
      {"groups.m1v, damaged P picture", scrambled(groups, 16), ".m1v"},
      {"groups.m1v, damaged B picture", scrambled(groups, 14), ".m1v"},
      {"system.mpg", fixtureBytes("system.mpg"), ".mpg"},
      // Every P picture a copy of the one before: the repeats must be found the same way.
      {"still.mpg", fixtureBytes("still.mpg"), ".mpg"},
  };
  test::TempDir dir;
  for (const Row& r : rows) {
    const std::string path = dir.file(std::string("clip") + r.ending);
    test::writeFileBytes(path, r.bytes);
    MpegSource probe;
    ASSERT_EQ(probe.open(path.c_str()), kOk) << r.name;
    const int count = probe.getFrameCount();
    for (int step : {1, 2, 3, 5, 13}) {
      SCOPED_TRACE(testing::Message() << r.name << ", every " << step << " frames");
      const std::vector<int> frames = everyStep(count, step);
      const std::vector<Answer> inOrder = walk(path, frames, 1);
      for (unsigned threads : {2u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EQ(walk(path, frames, threads), inOrder);
      }
    }
  }
}

TEST(MpegSourceThreads, FramesAskedOutOfTheExpectedOrderStillComeRight) {
  // Whatever is asked, the answers are those of the same requests without decoding ahead.
  const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/mpeg/groups.m1v";
  const std::vector<int> expected = everyStep(40, 2);
  const std::vector<std::vector<int>> asked = {
      {0, 2, 4, 6, 5, 8, 30, 31},  // back, then on past what was expected
      {0, 2, 20, 22, 24},          // expected frames skipped
      {14, 16, 18},                // the expected start skipped
  };
  for (const auto& order : asked) {
    std::vector<uint32_t> sums[2];
    for (unsigned threads : {1u, 4u}) {
      MpegSource source;
      source.setDecodeThreads(threads);
      ASSERT_EQ(source.open(path.c_str()), kOk);
      source.expectFrames(expected);
      for (int frame : order) {
        VideoFrame f;
        ASSERT_EQ(source.getFrame(f, frame), kOk) << "frame " << frame;
        sums[threads > 1].push_back(checksum(f));
      }
    }
    EXPECT_EQ(sums[1], sums[0]);
  }
}

}  // namespace
}  // namespace quillon
