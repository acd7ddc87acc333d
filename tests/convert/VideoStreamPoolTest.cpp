#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "convert/VideoStreamPool.h"
#include "platform/SorensonDecoder.h"
#include "platform/SorensonEncoder.h"
#include "sources/SourceStatus.h"

namespace quillon {
namespace {

// A video stream's frames coded on the pool: a keyframe at every interval of its movie and
// nowhere else, a picture shown again a skipped picture inside an interval and a keyframe at
// its start, the same bytes at every worker count, and a stream that decodes to the pictures
// handed in. At 6 frames a second the interval is 6 frames.
constexpr int kWidth = 37, kHeight = 21;
constexpr unsigned kRate = 6, kInterval = 6;

/// Bottom-up BGR rows: picture n is a grey of its own with a gradient across.
VideoFrame pictureOf(int n) {
  VideoFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.stride = (kWidth * 3 + 3) / 4 * 4;
  frame.bitsPerPixel = 24;
  frame.frameIndex = n;
  frame.pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(frame.stride) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        frame.pixels[static_cast<size_t>(y * frame.stride + x * 3 + c)] =
            static_cast<uint8_t>(20 + 12 * n + 2 * x);
  return frame;
}

/// A pending picture whose conversion fails as a damaged frame does.
class FailingPicture final : public PendingFrame {
 public:
  int finish(VideoFrame&, FinishTools&) override { return source_status::kNotAvailable; }
};

/// Frame k of the stream shows picture shown[k]; −1 at `failAt` hands in a picture that fails.
struct CodedRun {
  std::vector<std::vector<uint8_t>> frames;
  std::string error;
  int failedAt = -1, status = 0;
};

CodedRun code(unsigned workers, const std::vector<int>& shown, size_t inFlight) {
  VideoStreamPool pool(workers, kWidth, kHeight, kRate, 75, inFlight, 2);
  CodedRun run;
  size_t handed = 0;
  for (size_t k = 0; k < shown.size(); ++k) {
    while (handed < shown.size() && pool.hasRoom() && (handed == k || !pool.ready())) {
      const auto number = static_cast<uint32_t>(handed);
      if (shown[handed] < 0)
        pool.submit(number, VideoFrame(), std::make_unique<FailingPicture>());
      else if (handed > 0 && shown[handed] == shown[handed - 1])
        pool.submitRepeat(number);
      else
        pool.submit(number, pictureOf(shown[handed]), nullptr);
      ++handed;
    }
    CodedFrame frame = pool.take();
    if (!frame.ok()) {
      run.failedAt = static_cast<int>(k);
      run.status = frame.sourceStatus;
      run.error = frame.error;
      return run;
    }
    run.frames.push_back(*frame.bytes);
  }
  return run;
}

double psnr(const uint8_t* shown, int stride, const VideoFrame& expected) {
  double squared = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        // Shown rows top-down BGRA, expected rows bottom-up BGR.
        const double d =
            shown[y * stride + x * 4 + c] -
            expected.pixels[static_cast<size_t>((kHeight - 1 - y) * expected.stride + x * 3 + c)];
        squared += d * d;
      }
  return squared == 0 ? 99 : 10 * std::log10(255.0 * 255 * kWidth * kHeight * 3 / squared);
}

TEST(VideoStreamPool, KeyframesAtEveryIntervalTheSameBytesAtEveryWorkerCount) {
  // Pictures held over frames: inside an interval (frames 2-3, 8-11) and across the start of the
  // second and third (frame 6 shows frame 5's picture, frame 12 frame 11's).
  const std::vector<int> shown = {0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 6, 6, 6, 7, 8, 9, 10};
  const CodedRun one = code(1, shown, 1);
  ASSERT_EQ(one.frames.size(), shown.size()) << one.error;
  const std::vector<uint8_t> skipped = SorensonEncoder::repeat(kWidth, kHeight, kRate, 75, 3);
  auto opened = SorensonDecoder::open();
  ASSERT_TRUE(opened) << opened.reason();
  const std::unique_ptr<SorensonDecoder> decoder = std::move(opened).value();
  for (size_t k = 0; k < shown.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "frame " << k);
    const bool again = k > 0 && shown[k] == shown[k - 1];
    EXPECT_EQ(SorensonDecoder::isKeyframe(one.frames[k]), k % kInterval == 0);
    if (again && k % kInterval != 0) {
      EXPECT_EQ(one.frames[k].size(), skipped.size()) << "a picture shown again is a skipped picture";
    }
    const Status decoded = decoder->decode(one.frames[k]);
    ASSERT_TRUE(decoded) << decoded.reason();
    EXPECT_GT(psnr(decoder->pixels(), decoder->stride(), pictureOf(shown[k])), 36.0);
  }
  for (unsigned workers : {2u, 7u, 15u})
    for (size_t inFlight : {size_t{2}, size_t{40}}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << inFlight << " frames in flight");
      const CodedRun many = code(workers, shown, inFlight);
      EXPECT_EQ(many.frames, one.frames);
    }
}

TEST(VideoStreamPool, APictureThatFailsStopsTheStreamAtItsFrame) {
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const CodedRun run = code(workers, {0, 1, 2, 3, 4, 5, 6, 7, -1, 9, 10}, 12);
    EXPECT_EQ(run.failedAt, 8);
    EXPECT_EQ(run.status, source_status::kNotAvailable);
    EXPECT_EQ(run.frames.size(), 8u);
  }
}

}  // namespace
}  // namespace quillon
