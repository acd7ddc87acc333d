#include "cli/RunProgress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/TerminalUserInterface.h"
#include "cli/TerminalScreen.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

/// A clock the test moves by hand.
struct HandClock {
  std::chrono::steady_clock::time_point at{};
  ProgressClock clock() {
    return [this] { return at; };
  }
};

using test::screen;

// One clip on a terminal: its line shows the per cent at once, and the rate and time left once
// a second has passed; redraws come at most every 200 ms; a message is printed above the line,
// which comes back under it; the result and the summary replace the line.
TEST(RunProgress, OneInputOnATerminal) {
  HandClock hand;
  std::ostringstream err;
  RunProgress progress(err, {"/clips/holiday.avi", "b.png"}, {true, true, 80, hand.clock(), {}});
  progress.started(0);
  EXPECT_EQ(screen(err.str()), "[1/2] holiday.avi");
  hand.at += 100ms;
  progress.advanced(0, 10, 100);
  EXPECT_EQ(screen(err.str()), "[1/2] holiday.avi") << "drawn again before 200 ms";
  hand.at += 1900ms;
  progress.advanced(0, 50, 100);
  EXPECT_EQ(screen(err.str()), "[1/2] holiday.avi 50%  25 fps  0:02 left");
  TerminalUserInterface ui(progress, 0, nullptr, false);
  ui.warn("the sound was left out");
  EXPECT_EQ(screen(err.str()), "warning: the sound was left out\n[1/2] holiday.avi 50%  25 fps  0:02 left");
  hand.at += 2s;
  progress.advanced(0, 100, 100);
  progress.finished(0);
  progress.converted(0, 12345, 1);
  progress.started(1);
  progress.advanced(1, 0, 1);
  hand.at += 500ms;
  progress.finished(1);
  progress.failed(1);
  progress.summarize();
  EXPECT_EQ(screen(err.str()),
            "warning: the sound was left out\n"
            "[1/2] /clips/holiday.avi: converted, 12.3 kB in 4.0 s\n"
            "[2/2] b.png: not converted\n"
            "quillon-convert: 1 converted, 1 failed, 0 skipped; 12.3 kB written in 4.5 s\n");
  EXPECT_EQ(err.str().back(), '\n') << "no live line is left behind";
}

// Inputs converted side by side share the line: each with its per cent, their frames a second
// summed, the longest time left; a narrow terminal shows those that fit and counts the rest, and
// a name too long for the line is cut, since a line that wraps cannot be redrawn.
TEST(RunProgress, InputsSideBySideShareOneLine) {
  const struct {
    unsigned columns;
    const char* shown;
  } rows[] = {
      {80, "[1/3] a.avi 50%, [2/3] b.avi 25%, [3/3] c.png 0%  75 fps  0:06 left"},
      {62, "[1/3] a.avi 50%, [2/3] b.avi 25%, +1 more  75 fps  0:06 left"},
      {50, "[1/3] a.avi 50%, +2 more  75 fps  0:06 left"},
      {40, "[1/3] a.avi 50%, +2 more  75 fps  0:06"},
      {10, "[1/3] a.avi 50%, +2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.columns);
    HandClock hand;
    std::ostringstream err;
    // The width is asked for as the line is drawn, since the terminal may be resized.
    RunProgress progress(err, {"a.avi", "b.avi", "c.png"},
                         {true, false, 200, hand.clock(), [&] { return row.columns; }});
    for (size_t i = 0; i < 3; ++i) progress.started(i);
    progress.advanced(2, 0, 1);
    hand.at += 1500ms;
    progress.advanced(0, 100, 200);  // at 2 s: 50 a second, two to go
    hand.at += 500ms;
    progress.advanced(1, 50, 200);  // 25 a second, six to go
    EXPECT_EQ(screen(err.str()), row.shown);
    for (size_t i = 0; i < 3; ++i) progress.finished(i);
    EXPECT_EQ(screen(err.str()), "");
  }
  HandClock hand;
  std::ostringstream err;
  RunProgress progress(err, {"/x/" + std::string(60, 'n') + ".avi"}, {true, false, 30, hand.clock(), {}});
  progress.started(0);
  progress.advanced(0, 1, 4);
  EXPECT_EQ(screen(err.str()), "[1/1] " + std::string(23, 'n'));
}

// Standard input is read before it converts, which may take a while: the line says how much came.
TEST(RunProgress, StandardInputShowsWhatWasRead) {
  HandClock hand;
  std::ostringstream err;
  RunProgress progress(err, {"-"}, {true, true, 80, hand.clock(), {}});
  progress.reading(0, 4096);
  EXPECT_EQ(screen(err.str()), "[1/1] standard input 4.1 kB read");
  hand.at += 300ms;
  progress.reading(0, 2'500'000);
  EXPECT_EQ(screen(err.str()), "[1/1] standard input 2.5 MB read");
  progress.reading(0, 0);
  progress.started(0);
  EXPECT_EQ(screen(err.str()), "[1/1] standard input");
}

// Off a terminal nothing is ever redrawn: the results and the summary only, and a skip's reason.
TEST(RunProgress, OffATerminalOnlyResults) {
  HandClock hand;
  std::ostringstream err;
  RunProgress progress(err, {"a.avi", "-"}, {false, true, 80, hand.clock(), {}});
  progress.started(0);
  hand.at += 3s;
  progress.advanced(0, 5, 10);
  progress.print("Caution: Failed to convert video.\n");
  progress.finished(0);
  progress.failed(0);
  progress.skipped(1, "x.swf exists");
  progress.summarize();
  EXPECT_EQ(err.str(),
            "Caution: Failed to convert video.\n[1/2] a.avi: not converted\n"
            "[2/2] standard input: skipped: x.swf exists\n"
            "quillon-convert: 0 converted, 1 failed, 1 skipped; 0 bytes written in 3.0 s\n");
}

TEST(RunProgress, SizesAndTimesReadAsPeopleSayThem) {
  const std::pair<uint64_t, const char*> sizes[] = {
      {0, "0 bytes"},       {1, "1 byte"},      {999, "999 bytes"},      {1000, "1.0 kB"},
      {999949, "999.9 kB"}, {999950, "1.0 MB"}, {97'000'000, "97.0 MB"}, {2'500'000'000, "2.5 GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(sizeText(bytes), text) << bytes;
  const std::pair<std::chrono::milliseconds, const char*> times[] = {
      {0ms, "0.0 s"},
      {59'940ms, "59.9 s"},
      {59'960ms, "1 min 00 s"},
      {125'000ms, "2 min 05 s"},
      {3'720'000ms, "1 h 02 min"},
  };
  for (const auto& [span, text] : times) EXPECT_EQ(durationText(span), text) << span.count();
}

}  // namespace
}  // namespace quillon
