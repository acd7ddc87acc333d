#include "sources/AviSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "AviFixture.h"

namespace quillon {
namespace {

using namespace source_status;
using test::aviFixture;

// raw_pcm.avi: 16 x 12 uncompressed frames at 10 per second where frame n, pixel (x, y) with
// y counted from the top, is red 20n, green 16x, blue 20y.
struct Bgr {
  int b, g, r;
};
Bgr pixelAt(const VideoFrame& f, int x, int yFromTop) {
  const uint8_t* p = f.pixels.get() + static_cast<size_t>(f.height - 1 - yFromTop) * f.stride + 3 * x;
  return {p[0], p[1], p[2]};
}

/// Largest difference over all pixels from the pattern of frame n (scaled for the clip's size).
int worstError(const VideoFrame& f, int n, int redStep, int greenStep, int blueStep) {
  int worst = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      Bgr p = pixelAt(f, x, y);
      worst = std::max(
          {worst, std::abs(p.r - n * redStep), std::abs(p.g - x * greenStep), std::abs(p.b - y * blueStep)});
    }
  return worst;
}

TEST(AviSourceOpen, EachFileOpensOrAnswersWhatStopsIt) {
  struct Case {
    const char* name;
    const char* file;
    int status;
  } cases[] = {
      {"missing file", "no_such_file.avi", kAviCannotOpen},
      {"not a RIFF AVI", "patch.py", kAviCannotOpen},
      {"cut inside the header", "header_only.avi", kAviCannotOpen},
      {"video is the eleventh stream", "eleven_streams.avi", kAviNoVideo},
      {"video rate of 0", "zero_rate.avi", kAviNoVideo},
      {"one frame in 136 years", "tiny_rate.avi", kAviNoVideo},
      {"picture 70000 pixels wide", "huge_size.avi", kAviNoVideo},
      {"audio stream before the video", "audio_first.avi", kOk},
      {"no frames", "zero_frames.avi", kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AviSource source;
    EXPECT_EQ(source.open(aviFixture(c.file).c_str()), c.status);
  }
  AviSource source;
  EXPECT_EQ(source.open(nullptr), kNoPath);
}

TEST(AviSourceOpen, GettersOfAFailedOpenAnswerErrorsAndWriteNothing) {
  AviSource source;
  ASSERT_EQ(source.open(aviFixture("zero_rate.avi").c_str()), kAviNoVideo);
  int width = 7, height = 7, count = 7, channels = 7, bits = 7, rate = 7;
  float fps = 7;
  EXPECT_EQ(source.getFrameSize(width, height), kNotOpen);
  EXPECT_EQ(source.getFrameRate(fps), kNotOpen);
  EXPECT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kNotOpen);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(fps, 7);
  EXPECT_EQ(count, 7);
  VideoFrame frame;
  EXPECT_EQ(source.getFrame(frame, 0), kNotOpen);
  EXPECT_FALSE(frame.pixels);
}

TEST(AviSourceVideo, ReportsTheStreamHeader) {
  AviSource source;
  ASSERT_EQ(source.open(aviFixture("raw_pcm.avi").c_str()), kOk);
  int width = 0, height = 0;
  ASSERT_EQ(source.getFrameSize(width, height), kOk);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 12);
  EXPECT_EQ(source.getFrameCount(), 10);
  float fps = 0;
  ASSERT_EQ(source.getFrameRate(fps), kOk);
  EXPECT_FLOAT_EQ(fps, 10.0f);
  std::string text;
  ASSERT_EQ(source.describeVideo(text), kOk);
  // The file stores its rows top-down (a negative biHeight); the text shows the header as stored.
  EXPECT_EQ(text, "16 x -12, 24 Bits, 10 Frames,  10.000 Frames/Sec");
  double seconds = 0;
  ASSERT_EQ(source.getDuration(seconds), kOk);
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  int ms = 0;
  ASSERT_EQ(source.frameToMilliseconds(3, ms), kOk);
  EXPECT_EQ(ms, 300);
}

// Every order of requests must give the frame asked for, decoded exactly for an uncompressed
// clip: the decoder goes on in order, repeats, or seeks back as needed.
TEST(AviSourceVideo, DeliversTheRequestedFrameInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<int> indexes;
    bool seeks;
  } cases[] = {
      {"every frame in order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
      {"every third frame", {0, 3, 6, 9}, false},
      {"each frame twice", {0, 0, 1, 1, 2, 2}, false},
      {"starting late", {7, 8}, false},
      {"backwards", {9, 4, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AviSource source;
    ASSERT_EQ(source.open(aviFixture("raw_pcm.avi").c_str()), kOk);
    for (int index : c.indexes) {
      SCOPED_TRACE(index);
      VideoFrame frame;
      ASSERT_EQ(source.getFrame(frame, index), kOk);
      EXPECT_EQ(frame.frameIndex, index);
      EXPECT_EQ(frame.width, 16);
      EXPECT_EQ(frame.height, 12);
      EXPECT_EQ(frame.stride, 48);
      EXPECT_EQ(frame.bitsPerPixel, 24);
      EXPECT_EQ(worstError(frame, index, 20, 16, 20), 0);
    }
    EXPECT_EQ(source.videoSeekCount() > 0, c.seeks);
    EXPECT_EQ(source.getBitsPerPixel(), 24);
  }
}

/// Mean difference per sample from the pattern of frame n, and the mean red, which tells which
/// frame it is (neighbouring frames differ by redStep).
struct Closeness {
  double meanError, meanRed;
};
Closeness closeness(const VideoFrame& f, int n, int redStep, int greenStep, int blueStep) {
  double error = 0, red = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      Bgr p = pixelAt(f, x, y);
      error += std::abs(p.r - n * redStep) + std::abs(p.g - x * greenStep) + std::abs(p.b - y * blueStep);
      red += p.r;
    }
  double pixels = static_cast<double>(f.width) * f.height;
  return {error / pixels / 3, red / pixels};
}

// Each codec's frames, fetched in the order a conversion at 8 frames per second asks for them
// and then out of order, must be the frames asked for. Neighbouring frames differ by 10 in red.
TEST(AviSourceVideo, CompressedFramesAreTheFramesAskedFor) {
  const char* files[] = {"mjpeg_ima.avi", "mpeg4_bf.avi", "h264_bf.avi", "cinepak.avi"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    AviSource source;
    ASSERT_EQ(source.open(aviFixture(file).c_str()), kOk);
    ASSERT_EQ(source.getFrameCount(), 25);
    // 25 frames per second shown at 8: the frames T(i × 3.125); then back and forth.
    for (int index : {0, 3, 6, 9, 12, 15, 18, 21, 24, 2, 13, 12, 23}) {
      SCOPED_TRACE(index);
      VideoFrame frame;
      ASSERT_EQ(source.getFrame(frame, index), kOk);
      ASSERT_EQ(frame.width, 64);
      ASSERT_EQ(frame.height, 48);
      Closeness c = closeness(frame, index, 10, 4, 5);
      EXPECT_NEAR(c.meanRed, 10 * index, 3.5);
      EXPECT_LE(c.meanError, 4);
    }
  }
}

// Jumping about (backwards, or far enough ahead to seek to a keyframe) must give exactly the
// pictures that decoding every frame in order gives.
TEST(AviSourceVideo, SeekingGivesThePicturesOfDecodingInOrder) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<int> indexes;
  } cases[] = {
      {"MPEG-4 without B-frames, keyframe every 12", "mpeg4_long.avi", {0, 60, 61, 99, 30, 2, 75, 74}},
      {"H.264 with B-frames, started again from frame 0", "h264_bf.avi", {20, 3, 24, 11, 10}},
      {"Motion JPEG", "mjpeg_ima.avi", {24, 0, 12, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AviSource inOrder;
    ASSERT_EQ(inOrder.open(aviFixture(c.file).c_str()), kOk);
    std::vector<std::vector<uint8_t>> pictures;
    for (int index = 0; index < inOrder.getFrameCount(); ++index) {
      VideoFrame frame;
      ASSERT_EQ(inOrder.getFrame(frame, index), kOk);
      pictures.emplace_back(frame.pixels.get(), frame.pixels.get() + frame.byteSize);
    }
    EXPECT_EQ(inOrder.videoSeekCount(), 0);
    AviSource jumping;
    ASSERT_EQ(jumping.open(aviFixture(c.file).c_str()), kOk);
    for (int index : c.indexes) {
      SCOPED_TRACE(index);
      VideoFrame frame;
      ASSERT_EQ(jumping.getFrame(frame, index), kOk);
      EXPECT_TRUE(std::equal(pictures[index].begin(), pictures[index].end(), frame.pixels.get()));
    }
    EXPECT_GT(jumping.videoSeekCount(), 0);
  }
}

// Frame k shows the picture FFmpeg's decoding of the file gives at k, whatever was asked for
// before: the last chunk at or below k that holds one. Some writers begin the stream with an
// empty chunk, or one of headers only, which puts every picture one frame later than in the clip
// it was made from; frame 0 then shows the first picture, as a player does. Chunks no decoder takes leave the
// picture before on show, also when a jump passed over it on the way (tests/data/avi/patch.py makes the
// files). Pictures fetched for the workers are the same ones.
TEST(AviSourceVideo, EachFrameShowsTheLastPictureAtOrBeforeIt) {
  using PictureOf = int (*)(int frame);  // the original's picture at that frame, -1 none
  const PictureOf oneLater = [](int k) { return std::max(k - 1, 0); };
  const PictureOf runUnreadable = [](int k) { return k >= 30 && k <= 33 ? 29 : k; };
  const PictureOf none = [](int) { return -1; };
  struct Case {
    const char* file;
    const char* original;
    PictureOf pictureOf;
    std::vector<int> indexes;
  } cases[] = {
      {"empty_first_mjpeg.avi", "colour_count.avi", oneLater, {1, 60, 30, 1, 2}},
      {"empty_first_mjpeg.avi", "colour_count.avi", oneLater, {99, 0, 1, 100}},
      {"empty_first_mjpeg.avi", "colour_count.avi", oneLater, {0, 1, 0, 0, 2, 0}},
      {"empty_first_mpeg4.avi", "mpeg4_long.avi", oneLater, {0, 1, 0, 0, 2, 0}},
      {"empty_first_mpeg4.avi", "mpeg4_long.avi", oneLater, {0, 60, 0, 1}},
      // A first chunk of headers only, which the decoder takes without a picture.
      {"header_first_mpeg4.avi", "mpeg4_long.avi", oneLater, {0, 1, 0, 0, 2, 0}},
      {"header_first_mpeg4.avi", "mpeg4_long.avi", oneLater, {100, 0, 60, 61, 1}},
      {"empty_first_mpeg4.avi", "mpeg4_long.avi", oneLater, {60, 61, 13, 12, 1, 2}},
      {"empty_first_mpeg4.avi", "mpeg4_long.avi", oneLater, {100, 0, 1, 49, 48, 25}},
      {"mjpeg_unreadable_run.avi", "colour_count.avi", runUnreadable, {10, 33, 31, 29, 30, 34}},
      {"mjpeg_unreadable_run.avi", "colour_count.avi", runUnreadable, {29, 32, 30, 60, 33}},
      {"mjpeg_unreadable_run.avi", "colour_count.avi", runUnreadable, {31, 28, 32}},
      {"mjpeg_unreadable_run.avi", "colour_count.avi", runUnreadable, {0, 1, 2, 30, 33, 34, 35}},
      // No chunk gives a picture: there is none to read on to.
      {"mjpeg_damaged_first.avi", "colour_count.avi", none, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << testing::PrintToString(c.indexes));
    AviSource original, source, fetching;
    ASSERT_EQ(original.open(aviFixture(c.original).c_str()), kOk);
    ASSERT_EQ(source.open(aviFixture(c.file).c_str()), kOk);
    ASSERT_EQ(fetching.open(aviFixture(c.file).c_str()), kOk);
    for (int index : c.indexes) {
      SCOPED_TRACE(index);
      VideoFrame got, expected;
      const int picture = c.pictureOf(index);
      if (picture < 0) {
        EXPECT_EQ(source.getFrame(got, index), kAviFrameFailed);
        continue;
      }
      VideoFrame fetched;
      std::unique_ptr<PendingFrame> pending;
      ASSERT_EQ(source.getFrame(got, index), kOk);
      ASSERT_EQ(fetching.fetchFrame(fetched, pending, index), kOk);
      if (pending) {
        ASSERT_EQ(pending->finish(fetched), kOk);
      }
      ASSERT_EQ(original.getFrame(expected, picture), kOk);
      for (const VideoFrame* frame : {&got, &fetched}) {
        ASSERT_EQ(frame->byteSize, expected.byteSize);
        EXPECT_TRUE(
            std::equal(frame->pixels.get(), frame->pixels.get() + frame->byteSize, expected.pixels.get()));
      }
    }
  }
}

// Motion JPEG pictures without Huffman tables use the standard ones, which mjpeg_std_tables.avi
// writes out in every picture: both clips are the same pictures, fetched for the workers (each
// decoded apart) or decoded in order.
TEST(AviSourceVideo, MotionJpegWithoutHuffmanTablesUsesTheStandardOnes) {
  AviSource withTables, without;
  ASSERT_EQ(withTables.open(aviFixture("mjpeg_std_tables.avi").c_str()), kOk);
  ASSERT_EQ(without.open(aviFixture("mjpeg_no_dht.avi").c_str()), kOk);
  ASSERT_EQ(without.getFrameCount(), 10);
  for (int index = 0; index < 10; ++index) {
    SCOPED_TRACE(index);
    VideoFrame expected, decoded, fetched;
    std::unique_ptr<PendingFrame> pending;
    ASSERT_EQ(withTables.getFrame(expected, index), kOk);
    EXPECT_LE(closeness(expected, index, 10, 4, 5).meanError, 4);
    ASSERT_EQ(without.getFrame(decoded, index), kOk);
    ASSERT_EQ(without.fetchFrame(fetched, pending, index), kOk);
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->finish(fetched), kOk);
    for (const VideoFrame* got : {&decoded, &fetched}) {
      ASSERT_EQ(got->byteSize, expected.byteSize);
      EXPECT_TRUE(std::equal(got->pixels.get(), got->pixels.get() + got->byteSize, expected.pixels.get()));
    }
  }
}

// truncated.avi lost its index with its end: a fetch behind the last one repositions the
// demuxer on what it has read so far, and must still give getFrame's picture.
TEST(AviSourceVideo, FetchingBackwardsWithoutAnIndexStartsOver) {
  AviSource fetching, decoding;
  ASSERT_EQ(fetching.open(aviFixture("truncated.avi").c_str()), kOk);
  ASSERT_EQ(decoding.open(aviFixture("truncated.avi").c_str()), kOk);
  for (int index : {6, 2, 7, 0}) {
    SCOPED_TRACE(index);
    VideoFrame fetched, expected;
    std::unique_ptr<PendingFrame> pending;
    ASSERT_EQ(fetching.fetchFrame(fetched, pending, index), kOk);
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->finish(fetched), kOk);
    ASSERT_EQ(decoding.getFrame(expected, index), kOk);
    ASSERT_EQ(fetched.byteSize, expected.byteSize);
    EXPECT_TRUE(
        std::equal(fetched.pixels.get(), fetched.pixels.get() + fetched.byteSize, expected.pixels.get()));
  }
  EXPECT_GT(fetching.videoSeekCount(), 0);
}

TEST(AviSourceVideo, PaletteFramesComeOutAs24Bit) {
  AviSource source;
  ASSERT_EQ(source.open(aviFixture("pal8_u8.avi").c_str()), kOk);
  VideoFrame frame;
  ASSERT_EQ(source.getFrame(frame, 5), kOk);
  EXPECT_EQ(frame.bitsPerPixel, 24);
  // The palette quantises the pattern; red still tells frame 5 from its neighbours.
  EXPECT_NEAR(pixelAt(frame, 0, 0).r, 100, 10);
}

// A palette chunk shorter than its picture is a damaged frame: the decoder would fill the rest
// of the picture from memory no one wrote, so two readers of one file saw different pictures.
// pal8_short_chunks.avi cuts frames 3 and 4 to 16 of their 192 bytes; pal8_fuzzed_short.avi is
// a fuzzer's file of nothing but 16-byte chunks.
TEST(AviSourceVideo, ShortPaletteChunksNeverShowUnwrittenMemory) {
  for (const char* file : {"pal8_short_chunks.avi", "pal8_fuzzed_short.avi"}) {
    SCOPED_TRACE(file);
    AviSource first, second;
    ASSERT_EQ(first.open(aviFixture(file).c_str()), kOk);
    ASSERT_EQ(second.open(aviFixture(file).c_str()), kOk);
    for (int index = 0; index < first.getFrameCount(); ++index) {
      SCOPED_TRACE(index);
      VideoFrame a, b;
      const int status = first.getFrame(a, index);
      ASSERT_EQ(second.getFrame(b, index), status);
      if (status != kOk) continue;
      ASSERT_EQ(a.byteSize, b.byteSize);
      EXPECT_TRUE(std::equal(a.pixels.get(), a.pixels.get() + a.byteSize, b.pixels.get()));
    }
  }
  AviSource source;
  ASSERT_EQ(source.open(aviFixture("pal8_short_chunks.avi").c_str()), kOk);
  VideoFrame before, frame;
  ASSERT_EQ(source.getFrame(before, 2), kOk);
  for (int index : {3, 4}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(source.getFrame(frame, index), kOk);
    ASSERT_EQ(frame.byteSize, before.byteSize);
    EXPECT_TRUE(std::equal(frame.pixels.get(), frame.pixels.get() + frame.byteSize, before.pixels.get()));
  }
  ASSERT_EQ(source.getFrame(frame, 5), kOk);
  EXPECT_NEAR(pixelAt(frame, 0, 0).r, 100, 10);
  // Asked for first, a short chunk shows the picture before it all the same: the one decoding in
  // order shows there.
  AviSource fresh;
  ASSERT_EQ(fresh.open(aviFixture("pal8_short_chunks.avi").c_str()), kOk);
  ASSERT_EQ(fresh.getFrame(frame, 3), kOk);
  ASSERT_EQ(frame.byteSize, before.byteSize);
  EXPECT_TRUE(std::equal(frame.pixels.get(), frame.pixels.get() + frame.byteSize, before.pixels.get()));
}

TEST(AviSourceVideo, IndexesOutsideTheClipFail) {
  AviSource source;
  ASSERT_EQ(source.open(aviFixture("raw_pcm.avi").c_str()), kOk);
  VideoFrame frame;
  EXPECT_EQ(source.getFrame(frame, 10), kFrameOutOfRange);
  EXPECT_EQ(source.getFrame(frame, -1), kAviFrameFailed);
  EXPECT_EQ(frame.frameIndex, -1);
  EXPECT_FALSE(frame.pixels);
}

TEST(AviSourceVideo, AudioBeforeVideoStillFindsBoth) {
  AviSource source;
  ASSERT_EQ(source.open(aviFixture("audio_first.avi").c_str()), kOk);
  VideoFrame frame;
  EXPECT_EQ(source.getFrame(frame, 0), kOk);
  int count, channels, bits, rate;
  ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kOk);
  EXPECT_EQ(rate, 8000);
}

// Damaged files fail frame by frame with −510, never with a crash or a wrong picture.
TEST(AviSourceVideo, DamagedFilesFailCleanly) {
  struct Case {
    const char* name;
    const char* file;
    int lastGoodAtLeast;  ///< frames 0..this must decode
  } cases[] = {
      {"header claims 5000 frames, file holds 10", "lying_length.avi", 9},
      {"index offsets point into the middle of chunks", "lying_index.avi", -1},
      {"file cut after half its frames", "truncated.avi", 0},
      {"no frames", "zero_frames.avi", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AviSource source;
    ASSERT_EQ(source.open(aviFixture(c.file).c_str()), kOk);
    int count = source.getFrameCount();
    EXPECT_LE(count, 24086 / 8);
    for (int index = 0; index < std::min(count, 40) + 1; ++index) {
      VideoFrame frame;
      int status = source.getFrame(frame, index);
      if (index <= c.lastGoodAtLeast) {
        EXPECT_EQ(status, kOk) << index;
      } else {
        EXPECT_TRUE(status == kOk || status == kAviFrameFailed || status == kFrameOutOfRange) << index;
      }
    }
  }
  // The index holds 10 frames: the count is cut to them, so a conversion asks for no others.
  AviSource lying;
  ASSERT_EQ(lying.open(aviFixture("lying_length.avi").c_str()), kOk);
  EXPECT_EQ(lying.getFrameCount(), 10);
  VideoFrame frame;
  EXPECT_EQ(lying.getFrame(frame, 10), kFrameOutOfRange);
  EXPECT_EQ(lying.getFrame(frame, 9), kOk);
  EXPECT_EQ(worstError(frame, 9, 20, 16, 20), 0);
}

// Every file in the fixture folder, good or damaged, is read from end to end, and each call
// answers success or one of its own failures: open cannot open / no video, a frame failed, no
// audio / not available (the sanitizer build makes this a memory-safety check as well).
TEST(AviSourceFixtures, EveryFileReadsEndToEndAnsweringOnlyItsOwnFailures) {
  for (const auto& entry : std::filesystem::directory_iterator(aviFixture(""))) {
    std::string path = entry.path().string();
    SCOPED_TRACE(path);
    AviSource source;
    int status = source.open(path.c_str());
    ASSERT_TRUE(status == kOk || status == kAviCannotOpen || status == kAviNoVideo) << status;
    if (status != kOk) continue;
    for (int index = 0; index < std::min(source.getFrameCount(), 64); ++index) {
      VideoFrame frame;
      status = source.getFrame(frame, index);
      ASSERT_TRUE(status == kOk || status == kAviFrameFailed) << index << ": " << status;
      if (status == kOk) {
        EXPECT_EQ(static_cast<size_t>(frame.byteSize), static_cast<size_t>(frame.stride) * frame.height);
      }
    }
    int count = 0, channels = 0, bits = 0, rate = 0;
    status = source.getAudioFormat(count, channels, bits, rate, 1);
    ASSERT_TRUE(status == kOk || status == kNoAudio || status == kNotAvailable) << status;
    if (status != kOk) continue;
    std::vector<uint8_t> pcm(static_cast<size_t>(count) * channels * bits / 8);
    int bytesRead = 0, samplesRead = 0;
    EXPECT_EQ(source.readAudio(0, count, pcm.data(), static_cast<int>(pcm.size()), bytesRead, samplesRead, 1),
              kOk);
    EXPECT_LE(samplesRead, count);
    EXPECT_EQ(static_cast<size_t>(bytesRead), static_cast<size_t>(samplesRead) * channels * bits / 8);
  }
}

// The pipeline fetches pictures in order and converts them on other threads, while the reader
// decodes on: every picture held back that way, converted late and several at once, must be the
// one getFrame gives, byte for byte, and fail where getFrame fails.
TEST(AviSourceThreads, FetchedPicturesFinishedAnywhereAreGetFramesPictures) {
  for (const auto& entry : std::filesystem::directory_iterator(aviFixture(""))) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    AviSource whole, split;
    if (whole.open(path.c_str()) != kOk) continue;
    ASSERT_EQ(split.open(path.c_str()), kOk);
    const int frames = std::min(whole.getFrameCount(), 64);
    std::vector<VideoFrame> fetched(static_cast<size_t>(frames));
    std::vector<std::unique_ptr<PendingFrame>> pending(static_cast<size_t>(frames));
    std::vector<int> status(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) status[i] = split.fetchFrame(fetched[i], pending[i], i);
    // Finished last picture first, on four threads at once, after the reader has moved on.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = frames - 1 - t; i >= 0; i -= 4)
          if (pending[i]) status[i] = pending[i]->finish(fetched[i]);
      });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < frames; ++i) {
      SCOPED_TRACE(i);
      VideoFrame expected;
      ASSERT_EQ(status[i], whole.getFrame(expected, i));
      if (status[i] != kOk) continue;
      const VideoFrame& got = fetched[i];
      ASSERT_EQ(got.byteSize, expected.byteSize);
      EXPECT_EQ(got.stride, expected.stride);
      EXPECT_EQ(got.width, expected.width);
      EXPECT_EQ(got.bitsPerPixel, 24);
      EXPECT_TRUE(std::equal(got.pixels.get(), got.pixels.get() + got.byteSize, expected.pixels.get()));
    }
  }
}

// A decoder on threads hands pictures back several packets late; each must still be the picture
// of the frame asked for, in order, after jumps back and far ahead, and past empty chunks.
TEST(AviSourceThreads, ThreadedDecodersGiveTheOneThreadPictures) {
  for (const auto& entry : std::filesystem::directory_iterator(aviFixture(""))) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    AviSource one, threaded;
    threaded.setDecodeThreads(8);
    if (one.open(path.c_str()) != kOk) continue;
    ASSERT_EQ(threaded.open(path.c_str()), kOk);
    const int frames = std::min(one.getFrameCount(), 300);
    std::vector<int> order;
    for (int i = 0; i < frames; ++i) order.push_back(i);
    for (int i : {frames - 1, 0, frames / 2, frames / 3, frames - 2, 1}) order.push_back(i);
    for (int index : order) {
      if (index < 0) continue;
      SCOPED_TRACE(index);
      VideoFrame expected, got;
      const int status = one.getFrame(expected, index);
      ASSERT_EQ(threaded.getFrame(got, index), status);
      if (status != kOk) continue;
      ASSERT_EQ(got.byteSize, expected.byteSize);
      ASSERT_TRUE(std::equal(got.pixels.get(), got.pixels.get() + got.byteSize, expected.pixels.get()));
    }
  }
}

// Fetched on threads, keyframe groups are decoded ahead, each on a decoder of its own: every
// picture must be the one-thread reader's, in order, when whole groups are passed over, and
// after jumps back and far ahead (which end the groups).
TEST(AviSourceThreads, PicturesFetchedOnThreadsAreTheOneThreadPictures) {
  for (const auto& entry : std::filesystem::directory_iterator(aviFixture(""))) {
    const std::string path = entry.path().string();
    for (int step : {1, 3, 30}) {
      SCOPED_TRACE(testing::Message() << path << ", every " << step << " frames");
      AviSource one, threaded;
      threaded.setDecodeThreads(8);
      if (one.open(path.c_str()) != kOk) break;
      ASSERT_EQ(threaded.open(path.c_str()), kOk);
      const int frames = std::min(one.getFrameCount(), 300);
      std::vector<int> order;
      for (int i = 0; i < frames; i += step) order.push_back(i);
      for (int i : {frames / 2, frames - 1, 1}) order.push_back(i);
      for (int index : order) {
        SCOPED_TRACE(index);
        VideoFrame expected, got;
        std::unique_ptr<PendingFrame> pending;
        const int status = one.getFrame(expected, index);
        int fetched = threaded.fetchFrame(got, pending, index);
        if (fetched == kOk && pending) fetched = pending->finish(got);
        ASSERT_EQ(fetched, status);
        if (status != kOk) continue;
        ASSERT_EQ(got.byteSize, expected.byteSize);
        ASSERT_TRUE(std::equal(got.pixels.get(), got.pixels.get() + got.byteSize, expected.pixels.get()));
      }
    }
  }
}

}  // namespace
}  // namespace quillon
