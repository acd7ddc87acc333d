/*
 * Puts the options for a clip's stretch of time and its picture size through the whole
 * command-line parser and compares what reaches the settings, or the words of the refusal. A row
 * holds options alone, and the loop adds one input name behind them. Times are compared in
 * microseconds; a side or a duration that was not given is expected as 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace quillon {
namespace {

// The trim and size options as the command line takes them: every way of writing a value, and
// every refusal, which names the option and what it wanted.
TEST(ClipOptions, TimesAndSizesAreParsedOrRefusedWithTheReason) {
  // In a refused row only args and error count: the loop moves on before it looks at stretch or
  // sizing.
  struct Row {
    std::vector<std::string> args;
    ClipStretch stretch;
    PictureSizing sizing;
    const char* error;  ///< part of the refusal; null: accepted
  };
  // 01:02:03.25 is 3600 + 120 + 3.25 seconds, so 3'723'250'000 microseconds. 0.0000019 seconds is
  // 1.9 microseconds and is cut to 1, not rounded to 2. A single -1 in --scale is kept as written,
  // while -1:-1 leaves both sides at 0, as if the option were absent.
  const Row rows[] = {
      {{"--start", "12.5"}, {12'500'000, 0}, {}, nullptr},
      {{"--start=90"}, {90'000'000, 0}, {}, nullptr},
      {{"--start", "01:02:03.25", "--duration", "1:30"}, {3'723'250'000, 90'000'000}, {}, nullptr},
      {{"--start", "00:00:12.500000"}, {12'500'000, 0}, {}, nullptr},
      {{"--duration", "0.0000019"}, {0, 1}, {}, nullptr},
      {{"--start", "0"}, {0, 0}, {}, nullptr},
      {{"--start", "-1"}, {}, {}, "--start: a time is not negative"},
      {{"--start", "1:75"}, {}, {}, "--start: \"1:75\" is no time"},
      {{"--start", "1:2:3:4"}, {}, {}, "is no time"},
      {{"--start", "12."}, {}, {}, "is no time"},
      {{"--start", "1e3"}, {}, {}, "is no time"},
      {{"--start", ""}, {}, {}, "is no time"},
      {{"--duration", "0"}, {}, {}, "--duration: a stretch of no time"},
      {{"--start", "99999999999"}, {}, {}, "longer than any clip"},
      {{"--start", "clip.mp4"}, {}, {}, "--start: \"clip.mp4\" is no time"},
      {{"--max-size", "1280x720"}, {}, {0, 0, 1280, 720}, nullptr},
      {{"--max-size=640X480", "--scale", "320:-1"}, {}, {320, -1, 640, 480}, nullptr},
      {{"--scale", "-1:240"}, {}, {-1, 240, 0, 0}, nullptr},
      {{"--scale", "-1:-1"}, {}, {0, 0, 0, 0}, nullptr},
      {{"--scale", "853:480"}, {}, {853, 480, 0, 0}, nullptr},
      {{"--max-size", "0x0"}, {}, {}, "--max-size: \"0x0\" is no size"},
      {{"--max-size", "-1x720"}, {}, {}, "is no size"},
      {{"--max-size", "1280"}, {}, {}, "is no size"},
      {{"--max-size", "65501x10"}, {}, {}, "is no size"},
      {{"--scale", "0:100"}, {}, {}, "--scale: \"0:100\" is no size"},
      {{"--scale", "-2:100"}, {}, {}, "is no size"},
      {{"--scale", "640x480"}, {}, {}, "is no size"},
  };
  for (const Row& row : rows) {
    std::string joined;
    for (const std::string& a : row.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::vector<std::string> args = row.args;
    args.push_back("clip.mp4");
    std::string error;
    const auto request = parseCommandLine(args, error);
    // A refusal must give no request as well as its reason, so nothing is read from request on
    // this path.
    if (row.error) {
      EXPECT_FALSE(request);
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->settings.stretch.startMicros, row.stretch.startMicros);
    EXPECT_EQ(request->settings.stretch.durationMicros, row.stretch.durationMicros);
    const PictureSizing& s = request->settings.sizing;
    // The four numbers are compared as one list, so a mismatch prints all of them together.
    EXPECT_EQ(std::vector<int>({s.scaleWidth, s.scaleHeight, s.maxWidth, s.maxHeight}),
              std::vector<int>({row.sizing.scaleWidth, row.sizing.scaleHeight, row.sizing.maxWidth,
                                row.sizing.maxHeight}));
  }
}

}  // namespace
}  // namespace quillon
