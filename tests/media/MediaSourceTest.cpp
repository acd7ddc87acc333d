#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sources/FallbackSource.h"
#include "sources/MediaSource.h"
#include "sources/SourceSelection.h"

namespace quillon {
namespace {

using namespace source_status;

std::string clip(const std::string& name) { return std::string(QUILLON_TEST_DATA_DIR) + "/media/" + name; }

TEST(SourceSelection, EndingsChooseTheirKind) {
  struct Row {
    const char* path;
    SourceKind kind;
  };
  const Row rows[] = {
      {"clip.avi", SourceKind::Avi},         {"myavi", SourceKind::Avi},
      {"CLIP.MPG", SourceKind::Mpeg},        {"clip.mpeg", SourceKind::Mpeg},
      {"clip.M1V", SourceKind::Mpeg},        {"clip.m2v", SourceKind::Mpeg},
      {"clip.mov", SourceKind::QuickTime},   {"holiday.MP4", SourceKind::Media},
      {"a.mkv", SourceKind::Media},          {"a.webm", SourceKind::Media},
      {"a.ts", SourceKind::Media},           {"a.m2ts", SourceKind::Media},
      {"a.3gp", SourceKind::Media},          {"a.dv", SourceKind::Media},
      {"a.mxf", SourceKind::Media},          {"a.h264", SourceKind::Media},
      {"a.264", SourceKind::Media},          {"a.HEVC", SourceKind::Media},
      {"a.h265", SourceKind::Media},         {"a.ivf", SourceKind::Media},
      {"a.y4m", SourceKind::Media},          {"a.jpeg", SourceKind::None},
      {"a.png", SourceKind::None},           {"mp4", SourceKind::None},
      {"dir.mp4/picture", SourceKind::None}, {"a.mp4.bmp", SourceKind::None},
  };
  for (const Row& row : rows) EXPECT_EQ(sourceKindFor(row.path), row.kind) << row.path;
}

TEST(MediaSource, PicturesAreWidenedToTheirShapeUpToTheWidestAPlayerShows) {
  const struct {
    const char* file;
    int width, height;
  } rows[] = {
      {"anamorphic.mp4", 64, 48},       // stored 32 × 48, pixels twice as wide as high
      {"rotated.mp4", 48, 64},          // stored 64 × 48, turned a quarter
      {"wide_pixels.mkv", 8191, 1000},  // stored 16 × 1000, pixels a thousand times as wide
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    MediaSource source;
    ASSERT_EQ(source.open(clip(row.file).c_str()), kOk);
    int w = 0, h = 0;
    ASSERT_EQ(source.getFrameSize(w, h), kOk);
    EXPECT_EQ(w, row.width);
    EXPECT_EQ(h, row.height);
  }
}

TEST(MediaSource, OutputFramesShowThePictureOnScreenAtTheirInstant) {
  // vfr.mp4: 25 pictures, the first five 0.1 s apart, the rest 0.04 s apart from 0.5 s; 1.3 s.
  MediaSource source;
  ASSERT_EQ(source.open(clip("vfr.mp4").c_str()), kOk);
  EXPECT_EQ(source.getFrameCount(), 25);
  double frames = 0;
  std::vector<int> pictures;
  ASSERT_TRUE(source.useOutputGrid(10, 0, frames, pictures));
  EXPECT_DOUBLE_EQ(frames, 13.0);
  ASSERT_EQ(pictures.size(), 13u);
  // 0.6 s falls between the pictures of 0.58 and 0.62; 1.0 s between 0.98 and 1.02.
  const std::pair<int, int> shown[] = {{0, 0}, {3, 3}, {5, 5}, {6, 7}, {10, 17}, {12, 22}};
  for (auto [frame, picture] : shown) EXPECT_EQ(pictures[static_cast<size_t>(frame)], picture) << frame;
  // Pictures out of order decode again from an earlier point and come out the same.
  VideoFrame late, early, again;
  ASSERT_EQ(source.getFrame(late, 22), kOk);
  ASSERT_EQ(source.getFrame(early, 2), kOk);
  ASSERT_EQ(source.getFrame(again, 22), kOk);
  EXPECT_EQ(std::vector<uint8_t>(late.pixels.get(), late.pixels.get() + late.byteSize),
            std::vector<uint8_t>(again.pixels.get(), again.pixels.get() + again.byteSize));
  VideoFrame outside;
  EXPECT_EQ(source.getFrame(outside, 25), kFrameOutOfRange);
  EXPECT_EQ(source.getFrame(outside, -1), kFrameOutOfRange);
}

TEST(MediaSource, SoundIsCutAndPaddedToThePictures) {
  // late_video.mp4: 1 s of sound from 0, pictures from 0.3 s to 1.3 s.
  MediaSource source;
  ASSERT_EQ(source.open(clip("late_video.mp4").c_str()), kOk);
  double frames = 0;
  std::vector<int> pictures;
  ASSERT_TRUE(source.useOutputGrid(8, 0, frames, pictures));
  EXPECT_DOUBLE_EQ(frames, 8.0);
  int count = 0, channels = 0, bits = 0, rate = 0;
  ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kOk);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(count, 44100);  // exactly the 8 frames' second
  std::vector<uint8_t> pcm(static_cast<size_t>(count) * 2);
  int bytes = 0, samples = 0;
  ASSERT_EQ(source.readAudio(0, count, pcm.data(), static_cast<int>(pcm.size()), bytes, samples, 1), kOk);
  EXPECT_EQ(samples, count);
  auto at = [&](int i) { return static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8); };
  int loudHead = 0, loudTail = 0;
  for (int i = 0; i < 4410; ++i) loudHead = std::max(loudHead, std::abs(at(i)));
  for (int i = count - 4410; i < count; ++i) loudTail = std::max(loudTail, std::abs(at(i)));
  EXPECT_GT(loudHead, 3000);  // the tone peaks at an eighth of full scale
  EXPECT_EQ(loudTail, 0);
}

TEST(MediaSource, WhatCannotBeShownFailsToOpen) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::ifstream tone(clip("h264_aac.mp4"), std::ios::binary);
  std::vector<uint8_t> mp4((std::istreambuf_iterator<char>(tone)), std::istreambuf_iterator<char>());
  const Row rows[] = {
      {"empty", {}},
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'}},
      {"cut before its pictures", std::vector<uint8_t>(mp4.begin(), mp4.begin() + 600)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MediaSource source;
    EXPECT_EQ(source.openBytes(row.bytes), kNotOpen);
    EXPECT_FALSE(source.failureReason().empty());
    int w = 0, h = 0;
    EXPECT_EQ(source.getFrameSize(w, h), kNotOpen);
    VideoFrame frame;
    EXPECT_EQ(source.getFrame(frame, 0), kNotOpen);
  }
  MediaSource missing;
  EXPECT_EQ(missing.open(clip("no-such-clip.mp4").c_str()), kNotOpen);
  EXPECT_EQ(missing.open(nullptr), kNoPath);
}

TEST(MpegSelection, WhatOurDecoderRefusesForItsKindGoesToThePlatformLayer) {
  struct Row {
    const char* file;
    bool opens;
    bool fellBack;
  };
  // The opens and fellBack columns are independent: a clip may open through our decoder (true,
  // false) or through the fallback (true, true), and a refused one must not count as fallen back.
  const Row rows[] = {
      {"mpeg/system.mpg", true, false},
      {"media/mpeg2_mp2.mpg", true, true},
      {"mpeg/damaged/mpeg2.m2v", true, true},
      {"mpeg/damaged/transport.ts", true, true},
      // MPEG-1 that our decoder finds no stream in stays refused, whatever FFmpeg makes of it.
      {"mpeg/damaged/no-sequence-header.m1v", false, false},
      {"mpeg/damaged/not-mpeg.mpg", false, false},
      {"mpeg/damaged/empty.mpg", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::unique_ptr<VideoSource> source = createVideoSource(SourceKind::Mpeg);
    // The cast to a reference throws std::bad_cast if the factory returns another type for MPEG,
    // which fails the test instead of leaving a null pointer to check.
    auto& fallback = dynamic_cast<FallbackSource&>(*source);
    const int status = source->open((std::string(QUILLON_TEST_DATA_DIR) + "/" + row.file).c_str());
    EXPECT_EQ(status == kOk, row.opens) << status;
    EXPECT_EQ(fallback.fellBack(), row.fellBack);
    if (!row.opens) {
      int w = 0, h = 0;
      EXPECT_NE(source->getFrameSize(w, h), kOk);
    }
  }
}

TEST(MediaSource, AJumpBackInAStreamWithoutTimesFindsThePictureAgain) {
  // A seek would land on a picture whose number nobody knows: the picture after a jump back
  // must be the one a fresh source decodes going forward.
  for (const char* name : {"mpeg2_bframes.m2v", "h264_bframes.264", "hevc.h265"}) {
    SCOPED_TRACE(name);
    MediaSource jumping, fresh;
    ASSERT_EQ(jumping.open(clip(name).c_str()), kOk);
    ASSERT_EQ(fresh.open(clip(name).c_str()), kOk);
    VideoFrame late, back, expected;
    ASSERT_EQ(jumping.getFrame(late, 20), kOk);
    ASSERT_EQ(jumping.getFrame(back, 7), kOk);
    ASSERT_EQ(fresh.getFrame(expected, 7), kOk);
    ASSERT_EQ(back.byteSize, expected.byteSize);
    EXPECT_TRUE(std::equal(back.pixels.get(), back.pixels.get() + back.byteSize, expected.pixels.get()));
    EXPECT_FALSE(std::equal(late.pixels.get(), late.pixels.get() + late.byteSize, expected.pixels.get()));
  }
}

TEST(MediaSource, ClipWithoutSoundSaysSo) {
  MediaSource source;
  ASSERT_EQ(source.open(clip("vfr.mp4").c_str()), kOk);
  // One variable serves all four outputs because only the status matters here.
  int a = 0;
  EXPECT_EQ(source.getAudioFormat(a, a, a, a, 1), kNoAudio);
}

TEST(MediaSource, SilenceClaimedByTheTimestampsIsNotStored) {
  // 9 KB of MPEG system stream whose clock jumps, so that its few pictures span hours: the
  // sound is padded to all of it, read back as silence past the decoded samples.
  std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/malformed-media/hours_of_silence.mpg",
                   std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MediaSource source;
  ASSERT_EQ(source.openBytes(bytes), kOk);
  double frames = 0;
  std::vector<int> pictures;
  ASSERT_TRUE(source.useOutputGrid(25, 0, frames, pictures));
  int count = 0, channels = 0, bits = 0, rate = 0;
  ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kOk);
  EXPECT_GT(frames, 25.0 * 3600);
  EXPECT_GT(count, 44100 * 3600);
  std::vector<uint8_t> pcm(4096, 0xAA);
  int bytesRead = 0, samples = 0;
  ASSERT_EQ(
      source.readAudio(count - 100, 100, pcm.data(), static_cast<int>(pcm.size()), bytesRead, samples, 1),
      kOk);
  EXPECT_EQ(samples, 100);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + bytesRead, [](uint8_t b) { return b == 0; }));
}

// 3 KB of a damaged 1280 × 720 AV1 stream in Matroska: read on to its last picture and back to
// its second, libdav1d's worker threads once left the decoder waiting for ever.
TEST(MediaSource, ADamagedAv1StreamReadBackEnds) {
  std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/malformed-media/av1_damaged_read_back.mkv",
                   std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MediaSource source;
  ASSERT_EQ(source.openBytes(bytes), kOk) << source.failureReason();
  double frames = 0;
  std::vector<int> pictures;
  (void)source.useOutputGrid(25, 0, frames, pictures);
  const int count = source.getFrameCount();
  for (int index : {0, 1, 3, count - 1, 1}) {
    VideoFrame frame;
    (void)source.getFrame(frame, index);
  }
}

// Times from anywhere in int64_t's range, as mutated files hold them (made by
// tests/data/malformed-media/make_times.py): pictures too far apart to count are refused with that
// reason; the others are sampled, however far from zero, and every frame names a picture of the
// clip. Under UndefinedBehaviorSanitizer no sum may overflow on the way.
TEST(MediaSource, TimesAtTheEndsOfTheRangeAreRefusedOrSampled) {
  struct Row {
    const char* file;
    bool opens;
    double frames;  ///< at 8 per second, where it opens; 0: more than a movie can hold
  };
  const Row rows[] = {
      {"times_both_ends.mkv", false, 0},
      {"times_from_the_bottom.mkv", false, 0},
      {"times_backwards.mkv", false, 0},
      // 4.096 s apart, the last one lasting as long: 8.192 s.
      {"times_far_ahead.mkv", true, 65.536},
      {"times_far_behind.mkv", true, 65.536},
      {"times_forever.mkv", true, 0},
      {"times_near_the_top.mkv", true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/malformed-media/" + row.file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    MediaSource source;
    const int status = source.openBytes(bytes);
    if (!row.opens) {
      EXPECT_EQ(status, kNotOpen);
      EXPECT_NE(source.failureReason().find("time stamps lie further apart than can be counted"),
                std::string::npos)
          << source.failureReason();
      continue;
    }
    ASSERT_EQ(status, kOk) << source.failureReason();
    double frames = 0;
    std::vector<int> pictures;
    ASSERT_TRUE(source.useOutputGrid(8, 0, frames, pictures));
    ASSERT_FALSE(pictures.empty());
    if (row.frames > 0) {
      EXPECT_NEAR(frames, row.frames, 1e-9);
      ASSERT_EQ(pictures.size(), 65u);
      EXPECT_EQ(pictures[32], 0);  // 4 s
      EXPECT_EQ(pictures[33], 1);  // 4.125 s
    } else {
      EXPECT_GT(frames, 1e15);
    }
    for (int picture : pictures) ASSERT_TRUE(picture >= 0 && picture < source.getFrameCount()) << picture;
    EXPECT_EQ(pictures.front(), 0);
    for (int index : {pictures.back(), 0}) {
      VideoFrame frame;
      EXPECT_EQ(source.getFrame(frame, index), kOk) << index;
    }
  }
}

// The conversion fetches pictures in order (an HD clip's decoder on threads, which hands them back
// late) and turns them into rows on other threads after the decoder has moved on: every picture
// must be the one getFrame gives, byte for byte, also after a jump back.
TEST(MediaSourceThreads, FetchesFinishedOnOtherThreadsAreGetFramePictures) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(clip("")))
    if (entry.path().extension() != ".md" && entry.path().extension() != ".sh") files.push_back(entry.path());
  for (const char* avi : {"drop_frames.avi", "mp3_vbr.avi", "mpeg4_bf.avi", "h264_bf.avi"})
    files.push_back(std::string(QUILLON_TEST_DATA_DIR) + "/avi/" + avi);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    MediaSource reference, fetching;
    if (reference.open(path.c_str()) != kOk) continue;
    ASSERT_EQ(fetching.open(path.c_str()), kOk);
    std::vector<int> order;
    for (int i = 0; i < std::min(reference.getFrameCount(), 80); ++i) order.push_back(i);
    order.push_back(0);
    std::vector<VideoFrame> fetched(order.size());
    std::vector<std::unique_ptr<PendingFrame>> pending(order.size());
    std::vector<int> status(order.size());
    for (size_t k = 0; k < order.size(); ++k)
      status[k] = fetching.fetchFrame(fetched[k], pending[k], order[k]);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 3; ++t)
      threads.emplace_back([&, t] {
        // Each thread finishes every third picture, from the last one back.
        for (size_t n = t; n < order.size(); n += 3) {
          const size_t k = order.size() - 1 - n;
          if (pending[k]) status[k] = pending[k]->finish(fetched[k]);
        }
      });
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < order.size(); ++k) {
      SCOPED_TRACE(order[k]);
      VideoFrame expected;
      ASSERT_EQ(status[k], reference.getFrame(expected, order[k]));
      if (status[k] != kOk) continue;
      ASSERT_EQ(fetched[k].byteSize, expected.byteSize);
      EXPECT_TRUE(std::equal(fetched[k].pixels.get(), fetched[k].pixels.get() + expected.byteSize,
                             expected.pixels.get()));
    }
  }
}

}  // namespace
/// A picture handed on ahead of its turn, turned into its rows by the thread that hands it on.
struct RowsTicket final : AheadTicket {
  VideoFrame frame;
  int status = 0;
  [[nodiscard]] uint64_t heldBytes() const override { return static_cast<uint64_t>(frame.byteSize); }
};

FinishAhead finishingWhereHanded(std::atomic<int>& handed) {
  return [&handed](std::unique_ptr<PendingFrame> pending, uint64_t) -> std::shared_ptr<AheadTicket> {
    auto ticket = std::make_shared<RowsTicket>();
    ticket->status = pending->finish(ticket->frame);
    ++handed;
    return ticket;
  };
}

/// Picture `index` of `source` fetched and finished on this thread, or taken from its ticket.
int fetchedPicture(MediaSource& source, int index, VideoFrame& frame) {
  std::unique_ptr<PendingFrame> pending;
  const int status = source.fetchFrame(frame, pending, index);
  if (const auto* handed = dynamic_cast<const TicketFrame*>(pending.get())) {
    auto& ticket = dynamic_cast<RowsTicket&>(*handed->ticket());
    frame = std::move(ticket.frame);
    return ticket.status;
  }
  return status == kOk && pending ? pending->finish(frame) : status;
}

TEST(MediaSourceThreads, KeyframeGroupsDecodedApartGiveTheInOrderPictures) {
  struct Row {
    const char* name;
    unsigned rate;  ///< the movie's frames per second: at 8 the groups keep only the pictures shown
    bool apart;     ///< whether its groups start afresh and are decoded apart
  };
  // Pictures held as decoded, or handed on as they are decoded, ahead of their turn.
  for (const bool finishing : {false, true})
    for (const Row& r :
         {Row{"groups_h264.mkv", 25, true}, Row{"groups_h264.mkv", 8, true}, Row{"groups_h264.ts", 25, true},
          Row{"groups_vp9.webm", 8, true}, Row{"groups_hevc.mp4", 25, true}, Row{"groups_av1.mkv", 25, true},
          Row{"open_groups_hevc.mp4", 25, false}}) {
      SCOPED_TRACE(testing::Message() << r.name << " at " << r.rate << (finishing ? ", handed on" : ""));
      std::atomic<int> handed = 0;  // outlives the source whose threads count it
      MediaSource reference, again, grouped;
      ASSERT_EQ(reference.open(clip(r.name).c_str()), kOk);
      ASSERT_EQ(again.open(clip(r.name).c_str()), kOk);
      grouped.setDecodeThreads(4);
      ASSERT_EQ(grouped.open(clip(r.name).c_str()), kOk);
      if (finishing) grouped.expectFinishAhead();
      (void)grouped.decodingMemory();
      double frames = 0;
      std::vector<int> shown;
      ASSERT_TRUE(grouped.useOutputGrid(r.rate, 0, frames, shown));
      if (finishing) grouped.finishAheadWith(finishingWhereHanded(handed));
      // Then once more from the start: a request that goes back ends the groups, and the clip's
      // own decoder, which has not moved yet, starts where a fresh one does.
      std::vector<int> order = shown;
      order.insert(order.end(), {0, 1});
      for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "picture " << order[k]);
        VideoFrame expected, fetched;
        ASSERT_EQ((k < shown.size() ? reference : again).getFrame(expected, order[k]), kOk);
        ASSERT_EQ(fetchedPicture(grouped, order[k], fetched), kOk);
        ASSERT_EQ(fetched.byteSize, expected.byteSize);
        ASSERT_TRUE(std::equal(fetched.pixels.get(), fetched.pixels.get() + expected.byteSize,
                               expected.pixels.get()));
      }
      // The first group comes from the clip's own decoder too, which goes on with it anyway.
      if (r.apart)
        EXPECT_GT(grouped.picturesDecodedApart(), static_cast<int>(shown.size()) / 2);
      else
        EXPECT_EQ(grouped.picturesDecodedApart(), 0);
      // Every picture taken from the groups came by its ticket; those handed on and passed over
      // (the groups end at the request that goes back) were let go.
      if (finishing) {
        EXPECT_GE(handed.load(), grouped.picturesDecodedApart());
      }
    }
}

TEST(MediaSourceThreads, DamagedKeyframeGroupsAreDecodedInOrder) {
  // A packet of the second group zeroed: its decoder meets the damage, and from there on the
  // clip's own decoder goes on in order, as a one-thread conversion's does.
  std::ifstream in(clip("groups_h264.mkv"), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2),
            bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 + 200), uint8_t{0});
  MediaSource reference, grouped;
  ASSERT_EQ(reference.openBytes(bytes), kOk);
  grouped.setDecodeThreads(4);
  ASSERT_EQ(grouped.openBytes(bytes), kOk);
  for (int i = 0; i < reference.getFrameCount(); ++i) {
    SCOPED_TRACE(i);
    VideoFrame expected, fetched;
    const int status = reference.getFrame(expected, i);
    ASSERT_EQ(fetchedPicture(grouped, i, fetched), status);
    if (status != kOk) continue;
    ASSERT_TRUE(
        std::equal(fetched.pixels.get(), fetched.pixels.get() + expected.byteSize, expected.pixels.get()));
  }
  EXPECT_LT(grouped.picturesDecodedApart(), reference.getFrameCount() - 8);
}

}  // namespace quillon
