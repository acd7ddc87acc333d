// MpegSource through its VideoSource interface: probing codes, frame records, the index cache,
// random access and damaged streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sources/MpegSource.h"

namespace quillon {
namespace {

using namespace source_status;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(QUILLON_TEST_DATA_DIR) + "/mpeg/" + name; }

// FNV-1a over the pixel bytes of a frame, filler included (we zero it).
uint32_t checksum(const VideoFrame& f) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < f.byteSize; ++i) h = (h ^ f.pixels[i]) * 16777619u;
  return h;
}

std::vector<uint32_t> checksumsInOrder(MpegSource& source, const std::vector<int>& order) {
  std::vector<uint32_t> sums(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    VideoFrame f;
    EXPECT_EQ(source.getFrame(f, order[k]), kOk) << "frame " << order[k];
    sums[k] = f.pixels ? checksum(f) : 0;
  }
  return sums;
}

// Our decode of system.mpg, frame by frame in display order (I B B P B B I B B I). Its planes
// were checked against a reference decode (MpegDecode.PlanesMatchTheReferenceDecode does the
// same for ibp.m1v); these pin the colour conversion and the frame layout.
constexpr uint32_t kSystemChecksums[] = {
    0x72b26936, 0xc300cd7f, 0xaa0abdf4, 0xe3276a6b, 0x30ea3fae,
    0x84f2f164, 0x6f59b62c, 0xe539da3b, 0x85bc37ba, 0x90fecc9c,
};

TEST(MpegSource, SystemStreamFramesInDisplayOrder) {
  MpegSource source;
  ASSERT_EQ(source.open(fixture("system.mpg").c_str()), kOk);
  ASSERT_EQ(source.getFrameCount(), 10);
  int w = 0, h = 0;
  ASSERT_EQ(source.getFrameSize(w, h), kOk);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 112);
  float rate = 0;
  ASSERT_EQ(source.getFrameRate(rate), kOk);
  EXPECT_FLOAT_EQ(rate, 30000.0f / 1001.0f);
  std::vector<int> order(10);
  for (int i = 0; i < 10; ++i) order[i] = i;
  std::vector<uint32_t> sums = checksumsInOrder(source, order);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(sums[i], kSystemChecksums[i]) << "frame " << i;
  }
  // In increasing order every picture is decoded exactly once.
  EXPECT_EQ(source.picturesDecoded(), 10);
}

TEST(MpegSource, AnyRequestOrderGivesTheSamePictures) {
  const std::vector<std::vector<int>> orders = {
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
      {2, 1, 5, 0, 9, 3, 3, 7, 4, 8, 6},
      {8, 2, 7, 1, 6, 0, 5, 4, 9, 3},
  };
  for (const auto& order : orders) {
    MpegSource source;
    ASSERT_EQ(source.open(fixture("system.mpg").c_str()), kOk);
    std::vector<uint32_t> sums = checksumsInOrder(source, order);
    for (size_t k = 0; k < order.size(); ++k)
      EXPECT_EQ(sums[k], kSystemChecksums[order[k]]) << "frame " << order[k];
  }
}

TEST(MpegSource, PicturesLeftPendingConvertLaterToTheSameFrames) {
  // All fetched before any is converted, and converted last to first: a pending picture must
  // not lean on a frame store that later decodes reuse.
  MpegSource source;
  ASSERT_EQ(source.open(fixture("system.mpg").c_str()), kOk);
  std::vector<std::unique_ptr<PendingFrame>> pending(10);
  for (int i = 0; i < 10; ++i) {
    VideoFrame unused;
    ASSERT_EQ(source.fetchFrame(unused, pending[i], i), kOk) << "frame " << i;
    ASSERT_TRUE(pending[i]) << "frame " << i;
  }
  for (int i = 9; i >= 0; --i) {
    VideoFrame f;
    ASSERT_EQ(pending[i]->finish(f), kOk) << "frame " << i;
    EXPECT_EQ(checksum(f), kSystemChecksums[i]) << "frame " << i;
  }
}

TEST(MpegSource, FramesTakenInOrderAtALowerRateDecodeEachReferenceOnce) {
  // still.mpg: I P … P (12 pictures) twice, then I; system.mpg: I B B P B B I B B I.
  struct Case {
    const char* file;
    int step;
    int decoded;  // the reference pictures the frames taken lean on, once each, and the B pictures shown
  };
  const Case cases[] = {
      {"still.mpg", 3, 21},  // 0 to 9, 12 to 21, 24
      {"still.mpg", 5, 20},  // 0 to 10, 12 to 20
      {"system.mpg", 2, 7},
      {"system.mpg", 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " every " + std::to_string(c.step));
    MpegSource source;
    ASSERT_EQ(source.open(fixture(c.file).c_str()), kOk);
    std::vector<int> order;
    for (int i = 0; i < source.getFrameCount(); i += c.step) order.push_back(i);
    std::vector<uint32_t> sums = checksumsInOrder(source, order);
    EXPECT_EQ(source.picturesDecoded(), c.decoded);
    if (std::string(c.file) == "system.mpg") {
      for (size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(sums[k], kSystemChecksums[order[k]]) << "frame " << order[k];
    }
  }
}

TEST(MpegSource, FirstRequestForABPictureDecodesItsChainOnly) {
  MpegSource source;
  ASSERT_EQ(source.open(fixture("ibp.m1v").c_str()), kOk);  // display order I B B P B B I P
  VideoFrame f;
  ASSERT_EQ(source.getFrame(f, 2), kOk);
  EXPECT_EQ(source.picturesDecoded(), 3);  // I0, P3, B2
  VideoFrame g;
  ASSERT_EQ(source.getFrame(g, 1), kOk);
  EXPECT_EQ(source.picturesDecoded(), 4);  // B1 alone
  VideoFrame again;
  ASSERT_EQ(source.getFrame(again, 3), kOk);
  EXPECT_EQ(source.picturesDecoded(), 4);  // P3 is still in a store
}

TEST(MpegSource, OddWidthFrameRecord) {
  MpegSource source;
  ASSERT_EQ(source.open(fixture("odd350.m1v").c_str()), kOk);
  VideoFrame f;
  ASSERT_EQ(source.getFrame(f, 3), kOk);
  EXPECT_EQ(f.frameIndex, 3);
  EXPECT_EQ(f.width, 350);
  EXPECT_EQ(f.height, 32);
  EXPECT_EQ(f.stride, 1052);
  EXPECT_EQ(f.byteSize, 1052 * 32);
  EXPECT_EQ(f.bitsPerPixel, 24);
  EXPECT_EQ(f.reserved1, -1);
  EXPECT_EQ(f.reserved2, -1);
  float rate = 0;
  ASSERT_EQ(source.getFrameRate(rate), kOk);
  EXPECT_NEAR(rate, 23.976, 0.001);
  std::string text;
  ASSERT_EQ(source.describeVideo(text), kOk);
  EXPECT_EQ(text, "350 x 32, 24 Bits, 4 Frames");
  ASSERT_EQ(source.describeAudio(text), kOk);
  EXPECT_EQ(text, "No Details");
  double seconds = 0;
  ASSERT_EQ(source.getDuration(seconds), kOk);
  EXPECT_NEAR(seconds, 4 / (24000.0 / 1001.0), 1e-9);
  int ms = 0;
  ASSERT_EQ(source.frameToMilliseconds(3, ms), kOk);
  EXPECT_EQ(ms, 125);
}

TEST(MpegSource, CallsOutsideTheOpenClip) {
  MpegSource closed;
  VideoFrame f;
  EXPECT_EQ(closed.getFrame(f, 0), kNotOpen);
  int w, h;
  EXPECT_EQ(closed.getFrameSize(w, h), kNotOpen);
  EXPECT_EQ(closed.open(nullptr), kNoPath);
  EXPECT_EQ(closed.open(fixture("no-such-file.mpg").c_str()), kMpegCannotOpen);
  EXPECT_EQ(closed.getFrameCount(), 0);

  MpegSource source;
  ASSERT_EQ(source.open(fixture("odd350.m1v").c_str()), kOk);
  EXPECT_EQ(source.getFrame(f, -1), kFrameOutOfRange);
  EXPECT_EQ(source.getFrame(f, source.getFrameCount()), kFrameOutOfRange);
  int sample, channels, bits, rate;
  // An elementary stream carries no sound.
  EXPECT_EQ(source.getAudioFormat(sample, channels, bits, rate, 1), kNoAudio);
}

TEST(MpegSource, SystemStreamSoundIsDecoded) {
  // system.mpg carries 22050 Hz mono MP2 beside its pictures.
  MpegSource source;
  ASSERT_EQ(source.open(fixture("system.mpg").c_str()), kOk);
  int count = 0, channels = 0, bits = 0, rate = 0;
  ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kOk);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(rate, 22050);
  ASSERT_GT(count, 0);
  std::vector<uint8_t> pcm(static_cast<size_t>(count) * 2);
  int bytes = 0, samples = 0;
  ASSERT_EQ(source.readAudio(0, count, pcm.data(), static_cast<int>(pcm.size()), bytes, samples, 1), kOk);
  EXPECT_EQ(samples, count);
  EXPECT_EQ(bytes, 2 * count);
}

TEST(MpegSource, SecondOpenOfAPathUsesTheCache) {
  // Fresh paths, so that no earlier test has filled the cache for them.
  fs::path dir = fs::temp_directory_path() / ("quillon-mpeg-cache-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(fixture("system.mpg"), dir / "Clip.mpg", fs::copy_options::overwrite_existing);
  fs::copy_file(fixture("system.mpg"), dir / "clip.mpg", fs::copy_options::overwrite_existing);
  auto openAndCount = [](const fs::path& p, int& frames) {
    MpegSource s;
    EXPECT_EQ(s.open(p.c_str()), kOk);
    frames = s.getFrameCount();
    return s.blocksRead();
  };
  int first = 0, second = 0, otherCase = 0;
  int64_t full = openAndCount(dir / "Clip.mpg", first);
  int64_t cached = openAndCount(dir / "Clip.mpg", second);
  int64_t differentKey = openAndCount(dir / "clip.mpg", otherCase);
  EXPECT_EQ(second, first);
  EXPECT_EQ(otherCase, first);
  EXPECT_LT(cached, full / 2);
  EXPECT_EQ(differentKey, full);
  fs::remove_all(dir);
}

// Every file in damaged/ must have a row: what open answers, and for streams that open, that
// frames fail cleanly once the damage is reached and keep failing after.
struct DamagedCase {
  int openStatus;
  bool someFrameFails;
};

TEST(MpegSource, DamagedStreamsFailCleanly) {
  const std::map<std::string, DamagedCase> cases = {
      {"transport.ts", {kMpegTransportStream, false}},
      {"mpeg2.m2v", {kMpegIsMpeg2, false}},
      {"no-sequence-header.m1v", {kMpegNotMpeg, false}},
      {"not-mpeg.mpg", {kMpegNotMpeg, false}},
      {"empty.mpg", {kMpegNotMpeg, false}},
      {"frame-rate-code-0.m1v", {kMpegDamaged, false}},
      {"zero-width.m1v", {kMpegDamaged, false}},
      {"size-change.m1v", {kMpegDamaged, false}},
      {"bad-packet-header.mpg", {kMpegDamaged, false}},
      {"cut-mid-slice.m1v", {kOk, true}},
      {"corrupt-vlc.m1v", {kOk, true}},
  };
  size_t seen = 0;
  for (const auto& entry : fs::directory_iterator(fixture("damaged"))) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    auto row = cases.find(name);
    ASSERT_NE(row, cases.end()) << "no expectation for this file";
    ++seen;
    MpegSource source;
    ASSERT_EQ(source.open(entry.path().c_str()), row->second.openStatus);
    if (row->second.openStatus != kOk) {
      int w, h;
      EXPECT_EQ(source.getFrameSize(w, h), kNotOpen);
      continue;
    }
    bool failed = false;
    for (int i = 0; i < source.getFrameCount(); ++i) {
      VideoFrame f;
      int status = source.getFrame(f, i);
      if (failed) {
        EXPECT_EQ(status, kMpegDamaged) << "frame " << i << ": a failed source stays failed";
      } else if (status != kOk) {
        EXPECT_EQ(status, kMpegDamaged) << "frame " << i;
        failed = true;
      }
    }
    EXPECT_EQ(failed, row->second.someFrameFails);
  }
  EXPECT_EQ(seen, cases.size());
}

}  // namespace
}  // namespace quillon
