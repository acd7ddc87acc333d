#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <chrono>
#include <thread>

#include "convert/CompressionPool.h"
#include "convert/ConversionSteps.h"
#include "convert/FrameEncoder.h"
#include "convert/Generate.h"
#include "sources/SourceStatus.h"
#include "support/RecordingUserInterface.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::RecordingUserInterface;

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

/// A picture of w × h whose pixels depend on `seed`, as a source hands it out.
VideoFrame picture(int w, int h, int seed) {
  VideoFrame frame;
  frame.width = w;
  frame.height = h;
  frame.bitsPerPixel = 24;
  frame.stride = (3 * w + 3) / 4 * 4;
  frame.byteSize = frame.stride * h;
  frame.pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(frame.byteSize));
  for (int i = 0; i < frame.byteSize; ++i)
    frame.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i * seed);
  return frame;
}

std::vector<uint8_t> encodedAlone(int w, int h, int seed, int quality) {
  std::vector<uint8_t> jpeg;
  const Status encoded = encodeJpegFrame(picture(w, h, seed), quality, jpeg);
  EXPECT_TRUE(encoded) << encoded.reason();
  return jpeg;
}

TEST(CompressionPool, HandsBackInOrderWhatOneThreadWouldMake) {
  for (unsigned workers : {1u, 2u, 7u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    CompressionPool pool(workers, 75);
    // Sizes differ so that later pictures often finish first.
    const int sides[] = {200, 16, 120, 8, 64, 32, 160, 24, 96, 48};
    std::vector<std::vector<uint8_t>> got;
    int handedIn = 0;
    for (int i = 0; i < 10; ++i) {
      pool.submit(picture(sides[i], sides[i], i + 1));
      ++handedIn;
      if (pool.inFlight() >= pool.capacity()) got.push_back(*pool.take().jpeg);
    }
    while (pool.inFlight() > 0) got.push_back(*pool.take().jpeg);
    ASSERT_EQ(got.size(), 10u);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(got[static_cast<size_t>(i)], encodedAlone(sides[i], sides[i], i + 1, 75));
  }
}

TEST(CompressionPool, WorkersTakingTurnsWithThePlaneThreadMakeTheSameBytes) {
  // Pictures this large have their planes made on the encoder's helper thread, which serves one
  // picture at a time; the other workers meanwhile convert their own.
  CompressionPool pool(4, 60);
  for (int i = 0; i < 6; ++i) pool.submit(picture(1280, 720, i + 1));
  for (int i = 0; i < 6; ++i) {
    const CompressedPicture got = pool.take();
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(*got.jpeg, encodedAlone(1280, 720, i + 1, 60)) << "picture " << i;
  }
}

TEST(CompressionPool, ARepeatSharesTheBytesOfThePictureBeforeIt) {
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    CompressionPool pool(workers, 50);
    pool.submit(picture(32, 24, 3));
    pool.submitRepeat();
    pool.submitRepeat();
    const CompressedPicture first = pool.take();
    ASSERT_TRUE(first.ok());
    for (int k = 0; k < 2; ++k) {
      const CompressedPicture again = pool.take();
      EXPECT_EQ(again.jpeg.get(), first.jpeg.get()) << "compressed again instead of reused";
      EXPECT_EQ(again.width, 32);
      EXPECT_EQ(again.height, 24);
    }
  }
}

TEST(CompressionPool, AnEncoderErrorComesBackInItsPlace) {
  CompressionPool pool(3, 50);
  pool.submit(picture(32, 24, 1));
  VideoFrame broken = picture(32, 24, 2);
  broken.width = 0;
  pool.submit(std::move(broken));
  pool.submit(picture(32, 24, 3));
  EXPECT_TRUE(pool.take().ok());
  const CompressedPicture failed = pool.take();
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error, "Invalid input data");
  EXPECT_TRUE(pool.take().ok());
}

/// A fetched picture whose decoding finds no picture in it.
class NoPictureFrame final : public PendingFrame {
 public:
  int finish(VideoFrame&, FinishTools&) override { return source_status::kAviNoPicture; }
};

TEST(CompressionPool, APictureThatHoldsNoneShowsThePictureBeforeIt) {
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    CompressionPool pool(workers, 50);
    pool.submit(VideoFrame(), std::make_unique<NoPictureFrame>());
    pool.submit(picture(32, 24, 3));
    pool.submit(VideoFrame(), std::make_unique<NoPictureFrame>());
    pool.submit(VideoFrame(), std::make_unique<NoPictureFrame>());
    const CompressedPicture first = pool.take();
    EXPECT_FALSE(first.ok()) << "nothing before the first picture can stand in for it";
    EXPECT_EQ(first.sourceStatus, source_status::kAviFrameFailed);
    const CompressedPicture shown = pool.take();
    ASSERT_TRUE(shown.ok());
    for (int k = 0; k < 2; ++k) {
      const CompressedPicture again = pool.take();
      EXPECT_EQ(again.jpeg.get(), shown.jpeg.get());
      EXPECT_EQ(again.width, 32);
    }
  }
}

/// A picture still to be turned into its rows, as a source decoding ahead hands it on.
class LaterPicture final : public PendingFrame {
 public:
  LaterPicture(int side, int seed) : side_(side), seed_(seed) {}
  using PendingFrame::finish;
  int finish(VideoFrame& frame, FinishTools&) override {
    frame = picture(side_, side_, seed_);
    return 0;
  }

 private:
  int side_, seed_;
};

TEST(CompressionPool, PicturesHandedInAheadComeBackInTurnWithTheirOwnBytes) {
  const int sides[] = {200, 16, 120, 8, 64, 32, 160, 24, 96, 48};
  CompressionPool pool(3, 70);
  const FinishAhead ahead = pool.finishAhead();
  ASSERT_TRUE(ahead);
  // Handed in from two threads at once, the later pictures first, then submitted in turn among
  // pictures handed in as usual.
  std::vector<std::shared_ptr<AheadTicket>> tickets(10);
  std::thread other([&] {
    for (int i = 9; i >= 6; --i) tickets[i] = ahead(std::make_unique<LaterPicture>(sides[i], i + 1), 1000);
  });
  for (int i = 5; i >= 1; --i) tickets[i] = ahead(std::make_unique<LaterPicture>(sides[i], i + 1), 1000);
  other.join();
  pool.submit(picture(sides[0], sides[0], 1));
  for (int i = 1; i < 10; ++i) {
    ASSERT_TRUE(tickets[i]);
    pool.submit(VideoFrame(), std::make_unique<TicketFrame>(tickets[i]));
  }
  for (int i = 0; i < 10; ++i) {
    const CompressedPicture got = pool.take();
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(*got.jpeg, encodedAlone(sides[i], sides[i], i + 1, 70)) << "picture " << i;
    // Once compressed, a ticket holds no more than the stream.
    if (i > 0) {
      EXPECT_EQ(tickets[i]->heldBytes(), got.jpeg->size());
    }
  }
}

TEST(CompressionPool, AHandAheadThatOutlivesItsPoolTakesNoMore) {
  FinishAhead ahead;
  std::thread handing;
  {
    CompressionPool pool(2, 50);
    ahead = pool.finishAhead();
    // More than the workers let wait: the thread handing them in waits for room while the pool
    // goes, and is let go.
    handing = std::thread([&] {
      for (int i = 0; i < 64; ++i)
        if (!ahead(std::make_unique<LaterPicture>(400, i + 1), 1)) return;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  handing.join();
  EXPECT_EQ(ahead(std::make_unique<LaterPicture>(8, 1), 1), nullptr);
  EXPECT_FALSE(CompressionPool(1, 50).finishAhead()) << "no workers to hand pictures to";
}

/// One input converted into its own folder.
struct Conversion {
  test::TempDir dir;
  ConversionSettings settings;
  RecordingUserInterface ui;
  bool converted = false;
  Conversion(const std::string& fixture, const std::string& name, unsigned jobs, unsigned frameRate = 8) {
    settings.inputPath = dir.file(name);
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/" + fixture, settings.inputPath);
    settings.frameRate = frameRate;
    settings.quality = 80;
    settings.jobs = jobs;
  }
  bool run() { return converted = generate(settings, ui); }
  [[nodiscard]] std::vector<uint8_t> movie() const {
    return test::readFileBytes(std::filesystem::path(settings.inputPath).replace_extension("swf").string());
  }
};

TEST(Pipeline, EveryJobCountWritesTheSameBytes) {
  struct Row {
    const char* fixture;
    const char* name;
    unsigned frameRate;
    bool fitted = false;  // tables fitted to each picture
    int maxSide = 0;      // pictures shrunk to fit this square; 0 keeps their size
    int split = 0;        // frames per movie; 0 writes one
  };
  const Row rows[] = {
      {"bmp/bits24.bmp", "still.bmp", 8},
      {"avi/mjpeg_ima.avi", "clip.avi", 8},
      {"avi/mjpeg_ima.avi", "clip.avi", 25},
      {"mpeg/system.mpg", "clip.mpg", 25},
      {"mpeg/system.mpg", "clip.mpg", 8},
      // Groups of twelve, open, decoded ahead on threads; at 2 frames a second whole groups are
      // passed over.
      {"mpeg/groups.m1v", "clip.m1v", 25},
      {"mpeg/groups.m1v", "clip.m1v", 8},
      {"mpeg/groups.m1v", "clip.m1v", 2},
      {"mov/photo-jpeg.mov", "clip.mov", 25},
      {"avi/drop_frames.avi", "clip.avi", 25},
      {"avi/mjpeg_ima.avi", "clip.avi", 2},
      {"avi/video_only.avi", "clip.avi", 25},
      // Decoded on frame threads when there are workers: pictures come back late and reordered.
      {"avi/mpeg4_bf.avi", "clip.avi", 25},
      {"avi/h264_bf.avi", "clip.avi", 25},
      {"avi/mpeg4_long.avi", "clip.avi", 8},
      // Large enough for its keyframe groups to be decoded ahead, each on a decoder of its own.
      {"avi/mpeg4_720p.avi", "clip.avi", 25},
      {"avi/mpeg4_720p.avi", "clip.avi", 2},
      {"avi/mp3_vbr.avi", "clip.avi", 25},
      // Motion JPEG decoded on the workers, and in order once a picture needs an earlier one's
      // tables.
      {"avi/mjpeg_no_dht.avi", "clip.avi", 25},
      {"avi/mjpeg_first_dht.avi", "clip.avi", 25},
      // Streams that begin with a chunk without a picture: the first picture is read on to.
      {"avi/empty_first_mjpeg.avi", "clip.avi", 25},
      {"avi/empty_first_mpeg4.avi", "clip.avi", 25},
      {"avi/header_first_mpeg4.avi", "clip.avi", 25},
      // Other containers: pictures by presentation time, turned into rows on the workers.
      {"media/h264_aac.mp4", "clip.mp4", 25},
      {"media/vfr.mp4", "clip.mp4", 10},
      {"media/rotated.mp4", "clip.mp4", 10},
      {"media/vp9_opus.mkv", "clip.mkv", 25},
      // Large enough for its decoder to take frame threads, whatever the job count.
      {"media/hd.mp4", "clip.mp4", 25},
      {"media/hd.mp4", "clip.mp4", 8},
      // Keyframe groups decoded apart, each on a decoder of its own, in every container and
      // codec they are read from; open groups are decoded in order.
      {"media/groups_h264.mkv", "clip.mkv", 25},
      {"media/groups_h264.mkv", "clip.mkv", 8},
      {"media/groups_h264.ts", "clip.ts", 25},
      {"media/groups_vp9.webm", "clip.webm", 25},
      {"media/groups_hevc.mp4", "clip.mp4", 25},
      {"media/groups_hevc.mp4", "clip.mp4", 8},
      {"media/groups_av1.mkv", "clip.mkv", 25},
      {"media/open_groups_hevc.mp4", "clip.mp4", 25},
      // Fitted tables, coded from buffers each worker keeps.
      {"avi/mjpeg_ima.avi", "clip.avi", 25, true},
      {"mov/photo-jpeg.mov", "clip.mov", 25, true},
      // Pictures of keyframe groups compressed as soon as they are decoded, out of turn, with
      // the options and the size of those compressed in turn, into each of several movies.
      {"media/groups_h264.mkv", "clip.mkv", 25, true},
      {"media/groups_vp9.webm", "clip.webm", 25, false, 500},
      {"media/groups_h264.mkv", "clip.mkv", 8, false, 0, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.fixture << " at " << r.frameRate
                                    << (r.fitted ? " with fitted tables" : "") << " within " << r.maxSide
                                    << ", split " << r.split);
    std::vector<uint8_t> first;
    // 0: one worker per hardware thread.
    for (unsigned jobs : {1u, 2u, 7u, 0u}) {
      SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
      Conversion c(r.fixture, r.name, jobs, r.frameRate);
      c.settings.optimizeJpeg = r.fitted;
      c.settings.sizing.maxWidth = c.settings.sizing.maxHeight = r.maxSide;
      c.settings.splitFrames = r.split;
      ASSERT_TRUE(c.run());
      // A split clip's movies follow one another: all of them are compared.
      std::vector<uint8_t> bytes;
      for (const std::string& part : c.settings.outputParts.empty()
                                         ? std::vector<std::string>{c.settings.outputPath}
                                         : c.settings.outputParts) {
        const std::vector<uint8_t> movie = test::readFileBytes(part);
        bytes.insert(bytes.end(), movie.begin(), movie.end());
      }
      if (r.split > 0) {
        EXPECT_GT(c.settings.outputParts.size(), 1u);
      }
      if (first.empty())
        first = bytes;
      else
        EXPECT_EQ(test::listSwf(bytes), test::listSwf(first));
      EXPECT_EQ(bytes, first);
      EXPECT_EQ(c.ui.progress.back().first, c.ui.progress.back().second);
    }
  }
}

/// The MPEG-1 elementary stream with the second slice of every fifth picture cut out: those
/// pictures leave macroblocks uncoded, which then show what their frame store held before.
std::vector<uint8_t> withoutSlices(std::vector<uint8_t> s) {
  const auto startCodes = [&](uint8_t low, uint8_t high) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < s.size(); ++i)
      if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] >= low && s[i + 3] <= high) at.push_back(i);
    return at;
  };
  const std::vector<size_t> pictures = startCodes(0x00, 0x00), slices = startCodes(0x01, 0xAF);
  std::vector<std::pair<size_t, size_t>> cuts;
  for (size_t p = 3; p < pictures.size(); p += 5) {
    const auto first = std::upper_bound(slices.begin(), slices.end(), pictures[p]);
    if (slices.end() - first < 3) break;
    cuts.emplace_back(first[1], first[2]);
  }
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut)
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(cut->first),
            s.begin() + static_cast<std::ptrdiff_t>(cut->second));
  return s;
}

/// The clip with the second half of every fourth of its chunks zeroed (an AVI's `tag` chunks;
/// for an MP4, `tag` "mdat", a sixteenth of its media data at a time, which leaves the boxes that
/// say where the samples lie intact; with no tag, a thirty-second of the whole file at a time,
/// sparing its first and last eighths, where Matroska and WebM keep their headers and cues);
/// false when fewer than `least` chunks are found.
bool damage(std::vector<uint8_t>& clip, const std::string& tag, int least) {
  const auto tagAt = [&](size_t at) {
    return std::equal(tag.begin(), tag.end(), clip.begin() + static_cast<std::ptrdiff_t>(at));
  };
  const auto zero = [&](size_t from, size_t to) {
    std::fill(clip.begin() + static_cast<std::ptrdiff_t>(from),
              clip.begin() + static_cast<std::ptrdiff_t>(to), uint8_t{0});
  };
  int seen = 0;
  if (tag.empty()) {
    const size_t span = clip.size() / 32;
    for (size_t k = 4; k < 28 && span > 1; ++k)
      if (++seen % 4 == 2) zero(k * span + span / 2, (k + 1) * span);
    return seen >= least;
  }
  if (tag == "mdat") {
    for (size_t at = 4; at + 4 <= clip.size(); ++at) {
      if (!tagAt(at)) continue;
      const size_t size = size_t{clip[at - 4]} << 24 | clip[at - 3] << 16 | clip[at - 2] << 8 | clip[at - 1];
      if (size < 8 || at - 4 + size > clip.size()) return false;
      const size_t begin = at + 4, span = (size - 8) / 16;
      for (size_t k = 0; k < 16 && span > 1; ++k)
        if (++seen % 4 == 2) zero(begin + k * span + span / 2, begin + (k + 1) * span);
      break;
    }
    return seen >= least;
  }
  for (size_t at = 0; at + 8 < clip.size(); ++at) {
    if (!tagAt(at)) continue;
    const size_t size = clip[at + 4] | clip[at + 5] << 8 | clip[at + 6] << 16 | size_t{clip[at + 7]} << 24;
    if (++seen % 4 == 1 && at + 8 + size <= clip.size()) zero(at + 8 + size / 2, at + 8 + size);
  }
  return seen >= least;
}

TEST(Pipeline, DamagedPicturesGiveTheSameBytesAtEveryJobCount) {
  // What the decoder makes of a damaged picture may depend on what it decoded before, so every
  // job count must ask it for the same pictures in the same order. In the MPEG-4 clip (a keyframe
  // every 12) the damage falls on keyframes and on the pictures after them, which with workers
  // are decoded a group at a time.
  struct Row {
    const char* fixture;
    const char* name;
    const char* tag;
    int least;  ///< chunks the clip must hold for the damage to mean something
  };
  // The small MPEG-4 and H.264 clips are decoded in order whatever the job count (libavcodec's
  // frame threads would make other pictures of the damage); hd.mp4's decoder takes frame threads
  // at every job count.
  for (const Row& r :
       {Row{"avi/mjpeg_ima.avi", "clip.avi", "00dc", 21}, Row{"avi/mpeg4_720p.avi", "clip.avi", "00dc", 21},
        Row{"avi/mpeg4_long.avi", "clip.avi", "00dc", 21}, Row{"avi/h264_bf.avi", "clip.avi", "00dc", 21},
        Row{"media/hd.mp4", "clip.mp4", "mdat", 16}, Row{"media/h264_aac.mp4", "clip.mp4", "mdat", 16},
        // Keyframe groups decoded apart: a group whose decoder meets damage is
        // decoded in order instead.
        Row{"media/groups_h264.mkv", "clip.mkv", "", 24}, Row{"media/groups_h264.ts", "clip.ts", "", 24},
        Row{"media/groups_vp9.webm", "clip.webm", "", 24}, Row{"media/groups_av1.mkv", "clip.mkv", "", 24},
        // A frame thread that gives up on a picture leaves the rest of it as its
        // buffer last held it; later pictures copy from it.
        Row{"media/groups_hevc.mp4", "clip.mp4", "mdat", 16},
        // Decoded ahead by groups until a picture leaves macroblocks uncoded.
        Row{"mpeg/groups.m1v", "clip.m1v", "slices", 0}}) {
    SCOPED_TRACE(r.fixture);
    std::vector<uint8_t> clip = test::readFileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/" + r.fixture);
    if (std::string(r.tag) == "slices")
      clip = withoutSlices(std::move(clip));
    else
      ASSERT_TRUE(damage(clip, r.tag, r.least));
    std::vector<uint8_t> first;
    // 0: one worker per hardware thread.
    for (unsigned jobs : {1u, 2u, 7u, 0u}) {
      SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
      Conversion c(r.fixture, r.name, jobs, 25);
      test::writeFileBytes(c.settings.inputPath, clip);
      ASSERT_TRUE(c.run());
      if (first.empty()) first = c.movie();
      EXPECT_EQ(c.movie(), first);
    }
  }
}

/// The MP4 clip with the second half of its tenth sixteenth of media data zeroed: damage well
/// after the first pictures have been handed on.
std::vector<uint8_t> damagedLate(std::vector<uint8_t> clip) {
  const std::string tag = "mdat";
  const auto at = std::search(clip.begin() + 4, clip.end(), tag.begin(), tag.end());
  if (at == clip.end()) return {};
  const auto i = static_cast<size_t>(at - clip.begin());
  const size_t size = size_t{clip[i - 4]} << 24 | clip[i - 3] << 16 | clip[i - 2] << 8 | clip[i - 1];
  if (size < 8 || i - 4 + size > clip.size()) return {};
  const size_t span = (size - 8) / 16, from = i + 4 + 9 * span + span / 2, to = i + 4 + 10 * span;
  std::fill(clip.begin() + static_cast<std::ptrdiff_t>(from), clip.begin() + static_cast<std::ptrdiff_t>(to),
            uint8_t{0});
  return clip;
}

TEST(Pipeline, DamagedPicturesGiveTheSameBytesWhileOtherConversionsRun) {
  // How a decoder's frame threads run into a damaged picture depends on how busy the machine is;
  // conversions side by side vary that far more than a quiet run does. Each round runs the job
  // counts at once. Damage early is met before any picture is handed on; damage late after
  // some are, which the decoder cannot take back.
  const std::vector<uint8_t> clean =
      test::readFileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/media/groups_hevc.mp4");
  std::vector<uint8_t> early = clean;
  ASSERT_TRUE(damage(early, "mdat", 16));
  std::vector<uint8_t> late = damagedLate(clean);
  ASSERT_FALSE(late.empty());
  for (const auto* clip : {&early, &late}) {
    SCOPED_TRACE(clip == &early ? "damaged early" : "damaged late");
    constexpr unsigned kJobs[] = {1, 7, 0, 1, 7, 0, 2, 0};
    std::vector<uint8_t> first;
    for (int round = 0; round < 3; ++round) {
      std::vector<std::unique_ptr<Conversion>> conversions;
      for (unsigned jobs : kJobs) {
        conversions.push_back(std::make_unique<Conversion>("media/groups_hevc.mp4", "clip.mp4", jobs, 25));
        test::writeFileBytes(conversions.back()->settings.inputPath, *clip);
      }
      {
        std::vector<std::jthread> side;
        for (auto& c : conversions) side.emplace_back([&c] { c->run(); });
      }
      for (size_t i = 0; i < conversions.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", --jobs " << kJobs[i]);
        ASSERT_TRUE(conversions[i]->converted);
        if (first.empty()) first = conversions[i]->movie();
        EXPECT_EQ(conversions[i]->movie(), first);
      }
    }
  }
}

/// Progress moves in frame order, one step per frame, whatever order the workers finish in.
TEST(Pipeline, ProgressMovesInFrameOrder) {
  Conversion c("avi/mjpeg_ima.avi", "clip.avi", 7, 25);
  ASSERT_TRUE(c.run());
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < 25; ++i) expected.emplace_back(i, 24);
  expected.emplace_back(24, 24);
  EXPECT_EQ(c.ui.progress, expected);
}

void expectNothingWritten(const Conversion& c, const std::string& name) {
  EXPECT_FALSE(c.converted);
  EXPECT_EQ(test::readFileBytes(c.dir.file("clip.swf")), kOld) << "the existing movie was touched";
  EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{name, "clip.swf"})) << "a temporary file was left";
  EXPECT_TRUE(c.settings.outputPath.empty());
}

TEST(Pipeline, AFrameThatCannotBeFetchedStopsTheRun) {
  // Picture 4 of cut-mid-slice.m1v breaks off in a slice.
  for (unsigned jobs : {1u, 7u}) {
    SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
    Conversion c("mpeg/damaged/cut-mid-slice.m1v", "clip.mpg", jobs, 25);
    test::writeFileBytes(c.dir.file("clip.swf"), kOld);
    c.run();
    expectNothingWritten(c, "clip.mpg");
  }
}

/// Asks to stop once `after` frames are done.
class StoppingUserInterface final : public UserInterface {
 public:
  explicit StoppingUserInterface(int after) : after_(after) {}
  void setProgress(int, int) override { ++frames; }
  void showMessage(const std::string&, const std::string&, MessageIcon) override {}
  void warn(const std::string&) override {}
  bool stopRequested() override { return frames >= after_; }
  int frames = 0;

 private:
  int after_;
};

TEST(Pipeline, AStopEndsTheRunBeforeTheNextFrame) {
  for (unsigned jobs : {1u, 7u}) {
    SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
    Conversion c("avi/mjpeg_ima.avi", "clip.avi", jobs, 25);
    test::writeFileBytes(c.dir.file("clip.swf"), kOld);
    StoppingUserInterface ui(3);
    c.converted = convertVideo(c.settings, ui).ok();
    EXPECT_EQ(ui.frames, 3);
    expectNothingWritten(c, "clip.avi");
  }
}

TEST(Pipeline, AClipTooLongForTheCharacterIdsIsRefusedBeforeAnyPicture) {
  // mjpeg_ima.avi at 8 frames per second: 8 new pictures of two ids each, the banner's two and
  // the sound's one need 19 ids.
  struct Row {
    uint32_t idsLeft;
    bool converted;
  };
  for (const Row& r : {Row{19, true}, Row{18, false}}) {
    SCOPED_TRACE(testing::Message() << r.idsLeft << " ids left");
    Conversion c("avi/mjpeg_ima.avi", "clip.avi", 2);
    while (c.settings.characterIds->remaining() > r.idsLeft) (void)c.settings.characterIds->next();
    EXPECT_EQ(c.run(), r.converted);
    if (r.converted) continue;
    EXPECT_TRUE(c.ui.progress.empty()) << "pictures were encoded";
    EXPECT_EQ(c.ui.failureReason(),
              "This clip would show 8 different pictures at 8 frames per second; a movie holds at most 7, "
              "as many as a clip of 0 minutes 0 seconds shows at this rate when every frame is new.");
    EXPECT_EQ(c.dir.entries(), std::vector<std::string>{"clip.avi"});
  }
}

TEST(Pipeline, TheLimitMessageSaysHowLongAClipMayBe) {
  struct Row {
    double outExact;
    unsigned frameRate;
    uint32_t maxFrames;
    const char* says;
  };
  const Row rows[] = {
      {40000.7, 25, 32766,
       "40000 frames at 25 frames per second; a movie holds at most 32766, a clip of 21 minutes 50"},
      {32767, 8, 32766,
       "32767 frames at 8 frames per second; a movie holds at most 32766, a clip of 68 minutes 15"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(clipTooLongMessage(r.outExact, r.frameRate, r.maxFrames),
              std::string("This clip would need ") + r.says + " seconds at this rate.");
}

TEST(Pipeline, TwoConversionsAtOnceNumberTheirOwnCharacters) {
  Conversion alone("avi/mjpeg_ima.avi", "clip.avi", 1);
  ASSERT_TRUE(alone.run());
  Conversion a("avi/mjpeg_ima.avi", "clip.avi", 2), b("avi/mjpeg_ima.avi", "clip.avi", 2);
  std::thread one([&] { a.run(); });
  std::thread two([&] { b.run(); });
  one.join();
  two.join();
  ASSERT_TRUE(a.converted && b.converted);
  EXPECT_EQ(a.movie(), alone.movie());
  EXPECT_EQ(b.movie(), alone.movie());
}

}  // namespace
}  // namespace quillon
