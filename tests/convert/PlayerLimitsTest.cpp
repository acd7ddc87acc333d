/*
 * Runs a table of movie shapes through playerLimitWarnings and compares the returned texts word
 * for word. Each row gives a length, a picture count, a rate and a size, so the frame limit and
 * the decoded-picture limit can be passed separately, together or not at all. The rows share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/PlayerLimits.h"

namespace quillon {
namespace {

// Each limit warns on its own with the rate at which the whole movie would fit, or says that no
// rate would; a movie at the limits gets no warning. Players keep pictures, not frames: a frame
// that shows its predecessor's picture again costs them nothing.
TEST(PlayerLimits, WarnsOfEachLimitPassedAndNamesAFittingRate) {
  struct Row {
    const char* name;
    double frames;
    // Can be lower than the frame count, and caps what a lower rate saves: 300 pictures over 60
    // seconds stay 300 at 5 fps and drop to 240 only at 4.
    int64_t pictures;
    // With the frame count this gives the duration: 22,500 / 25 is 900 seconds, and 16,000 / 900
    // rounds down to 17 fps.
    unsigned frameRate;
    // The expected sizes count four bytes a pixel: 1920 × 1080 × 4 × 1,500 is 12,441,600,000
    // bytes, or 11.6 GiB.
    int w, h;
    // Frame warning first, then the picture warning; empty when the movie fits.
    std::vector<std::string> warnings;
  } rows[] = {
      {"15 minutes at 25 fps, small pictures",
       22500,
       22500,
       25,
       16,
       12,
       {"Flash Player plays at most 16,000 frames; this movie has 22,500. Lower the frame rate or shorten "
        "the clip (--start, --duration). At 17 frames per second it would fit."}},
      {"exactly 16,000 frames", 16000, 16000, 25, 16, 12, {}},
      {"a minute of 1920 × 1080 at 25 fps",
       1500,
       1500,
       25,
       1920,
       1080,
       {"Players such as Ruffle may keep every picture decoded: this movie's 1,500 pictures of 1920 × 1080 "
        "would take 11.6 GiB, more than 2 GiB. Lower the frame rate, shorten the clip (--start, --duration) "
        "or "
        "shrink the pictures (--max-size). At 4 frames per second it would fit."}},
      {"a minute of 640 × 480 at 25 fps stays under 2 GiB", 1500, 1500, 25, 640, 480, {}},
      {"both, and no rate fits",
       90000,
       90000,
       25,
       1280,
       720,
       {"Flash Player plays at most 16,000 frames; this movie has 90,000. Lower the frame rate or shorten "
        "the clip (--start, --duration). Even at 2 frames per second it would not fit.",
        "Players such as Ruffle may keep every picture decoded: this movie's 90,000 pictures of 1280 × 720 "
        "would take 309.0 GiB, more than 2 GiB. Lower the frame rate, shorten the clip (--start, --duration) "
        "or "
        "shrink the pictures (--max-size). Even at 2 frames per second it would not fit."}},
      {"two pictures an hour apart at 8 fps: too many frames, few pictures",
       28800,
       2,
       8,
       640,
       480,
       {"Flash Player plays at most 16,000 frames; this movie has 28,800. Lower the frame rate or shorten "
        "the clip (--start, --duration). At 4 frames per second it would fit."}},
      {"a minute of a 5 fps 1920 × 1080 clip at 25 fps: fewer frames than pictures only at 4",
       1500,
       300,
       25,
       1920,
       1080,
       {"Players such as Ruffle may keep every picture decoded: this movie's 300 pictures of 1920 × 1080 "
        "would take 2.3 GiB, more than 2 GiB. Lower the frame rate, shorten the clip (--start, --duration) "
        "or "
        "shrink the pictures (--max-size). At 4 frames per second it would fit."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // In the row that passes both limits, 2 fps leaves 7,200 frames, few enough, but their
    // pictures still need 24.7 GiB, so neither text may name a rate.
    EXPECT_EQ(playerLimitWarnings(row.frames, row.pictures, row.frameRate, row.w, row.h), row.warnings);
  }
}

}  // namespace
}  // namespace quillon
