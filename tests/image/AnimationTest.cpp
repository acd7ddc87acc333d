#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "image/AnimationSource.h"
#include "support/HostileFiles.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// What FFmpeg's decoder (or, for WebP, the source frames) showed after each picture, as
/// make_animations.py stored it: R, G, B, A pictures one after the other.
std::vector<uint8_t> reference(const std::string& file) {
  std::ifstream in(test::fixturePath("animations", file + ".rgba"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A reference pixel over the movie's grey, rounded as the readers round.
int over(int f, int a) {
  const int t = f * a + 205 * (255 - a) + 128;
  return (t + (t >> 8)) >> 8;
}

TEST(Animation, EachFrameShowsThePictureOnScreenAtItsInstant) {
  struct Case {
    const char* file;
    unsigned rate;
    std::vector<int> shown;  ///< the picture each movie frame shows
    int tolerance;
  };
  const Case kCases[] = {
      // Delays 15, 25, 0 and 1 hundredths (the last two shown for 10): instants every 100 ms.
      {"disposal.gif", 10, {0, 0, 1, 1, 2, 3}, 0},
      // Two pictures of 200 ms, played three times (a loop count of 2).
      {"loop_twice.gif", 5, {0, 1, 0, 1, 0, 1}, 0},
      // Delays 160, 240, 120, 280 and 280 ms; the movie covers the last one's end.
      {"moving.png", 10, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, 1},
      {"moving.webp", 10, {0, 0, 1, 1, 2, 3, 3, 3}, 1},
      // At a slower rate, short pictures fall between frames.
      {"disposal.gif", 4, {0, 1, 3}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.file << " at " << c.rate);
    const std::string path = test::fixturePath("animations", c.file);
    ASSERT_TRUE(AnimationSource::isAnimation(path));
    AnimationSource source;
    ASSERT_EQ(source.open(path.c_str()), 0) << source.failureReason();
    double frames = 0;
    std::vector<int> pictures;
    ASSERT_TRUE(source.useOutputGrid(c.rate, 0, frames, pictures));
    EXPECT_EQ(static_cast<int>(frames), static_cast<int>(c.shown.size()));
    EXPECT_EQ(pictures, c.shown);
    int w = 0, h = 0;
    ASSERT_EQ(source.getFrameSize(w, h), 0);
    const std::vector<uint8_t> want = reference(c.file);
    const size_t pictureBytes = static_cast<size_t>(w) * h * 4;
    // Asked in movie order, going back to the start for each play.
    for (int picture : pictures) {
      SCOPED_TRACE(testing::Message() << "picture " << picture);
      ASSERT_GE(want.size(), (picture + 1) * pictureBytes);
      VideoFrame frame;
      ASSERT_EQ(source.getFrame(frame, picture), 0) << source.failureReason();
      ASSERT_EQ(frame.width, w);
      ASSERT_EQ(frame.height, h);
      const uint8_t* rgba = want.data() + picture * pictureBytes;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = rgba + (static_cast<size_t>(y) * w + x) * 4;
          const uint8_t* got = frame.pixels.get() + static_cast<size_t>(h - 1 - y) * frame.stride + x * 3;
          for (int ch = 0; ch < 3; ++ch)
            ASSERT_NEAR(got[ch], over(p[2 - ch], p[3]), c.tolerance)
                << "at " << x << ", " << y << " channel " << ch;
        }
    }
  }
}

// A picture wholly off the screen and one of no pixels draw nothing, and disposing of them
// touches nothing.
TEST(Animation, PicturesOffTheScreenLeaveItAsItIs) {
  const std::string path = test::fixturePath("animations", "off_screen.gif");
  AnimationSource source;
  ASSERT_EQ(source.open(path.c_str()), 0) << source.failureReason();
  for (int picture = 0; picture < 4; ++picture) {
    SCOPED_TRACE(testing::Message() << "picture " << picture);
    VideoFrame frame;
    ASSERT_EQ(source.getFrame(frame, picture), 0) << source.failureReason();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t* bgr = frame.pixels.get() + static_cast<size_t>(3 - y) * frame.stride + x * 3;
        const bool yellow = picture == 3 && x == 3 && y == 3;
        EXPECT_EQ(bgr[0], 0);
        EXPECT_EQ(bgr[1], yellow ? 255 : 0);
        EXPECT_EQ(bgr[2], 255);
      }
  }
}

TEST(Animation, FilesOfOnePictureAreStills) {
  for (const char* still :
       {"animations/one_picture.gif", "gif/basic87a.gif", "png/rgb8.png", "stills/lossless.webp"}) {
    SCOPED_TRACE(still);
    EXPECT_FALSE(AnimationSource::isAnimation(std::string(QUILLON_TEST_DATA_DIR) + "/" + still));
  }
}

// Claims far beyond what the file holds are refused at open, by their reason, before any picture
// is decoded.
TEST(Animation, ClaimsBeyondTheLimitsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    test::Bytes gif;
    const char* reason;
  };
  const Case kCases[] = {
      {"a first picture that grows a 1 × 1 screen past a movie's size",
       test::gifOfPictures(1, 1, 3000, 65535, 65535, 1, 1),
       "the picture is 65535 \u00d7 65535 pixels; at most 65500 \u00d7 65500 and 1 GiB"},
      {"a picture larger than the screen", test::gifOfPictures(1, 1, 2, 1, 1, 65535, 65535),
       "a picture of the animation claims 65535 \u00d7 65535 pixels, more than its 1 \u00d7 1 screen"},
      {"a 1 \u00d7 1 screen whose 3000 pictures each claim 65535 \u00d7 65535",
       test::gifOfPictures(1, 1, 3000, 1, 1, 65535, 65535),
       "its pictures together claim more than 4294 million pixels (12880213 million)"},
      {"a canvas too large for the budget", test::gifOfPictures(20000, 20000, 2, 1, 1, 1, 1),
       "its 20000 \u00d7 20000 canvas needs more memory for an animation than the budget of 1024 MiB"},
      {"more pictures than an animation may have", test::gifOfPictures(1, 1, 100001, 1, 1, 1, 1),
       "it is an animation of more than 100000 pictures"},
      {"pictures that together claim too many pixels",
       test::gifOfPictures(4000, 4000, 300, 4000, 4000, 4000, 4000),
       "its pictures together claim more than 4294 million pixels (4800 million)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.file("bomb.gif");
    test::writeFileBytes(path, c.gif);
    EXPECT_TRUE(AnimationSource::isAnimation(path));
    AnimationSource source;
    EXPECT_NE(source.open(path.c_str()), 0);
    EXPECT_EQ(source.failureReason(), c.reason);
  }
}

}  // namespace
}  // namespace quillon
