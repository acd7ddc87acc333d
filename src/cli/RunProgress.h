#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace quillon {

using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

/// What a run shows on its standard error besides the conversions' own messages.
struct ProgressDisplay {
  /// The error stream is a terminal: the inputs being converted share one line, redrawn in place.
  bool live = false;
  /// A line with each input's result, and one that sums up the run.
  bool results = false;
  /// The terminal's width; the live line is cut to fit it, since a line that wraps cannot be
  /// redrawn with a carriage return.
  unsigned columns = 80;
  /// Empty: the steady clock. Tests pass their own, so that rates and times are known.
  ProgressClock clock;
  /// When set, asked for the width at each redraw, so that a terminal resized during the run
  /// still gets lines that fit; 0 keeps `columns`.
  std::function<unsigned()> measureColumns;
};

/// The run's progress on a terminal: while inputs convert, one line at the bottom names each
/// of them ("[2/5] clip.avi 43%") with the frames a second and the time left, redrawn at most
/// every kRedrawInterval; above it, the lines of each input that is done, and at the end a
/// summary. Inputs converted side by side share the line rather than taking one each, so that
/// it never depends on cursor movements or on the terminal's height.
///
/// Every write to the error stream during a run goes through here, so that the live line is
/// wiped before a message and drawn again after it. Safe from any thread.
class RunProgress {
 public:
  static constexpr std::chrono::milliseconds kRedrawInterval{200};

  /// `names` are the inputs as the person gave them, in order.
  RunProgress(std::ostream& err, std::vector<std::string> names, ProgressDisplay display);
  ~RunProgress();
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  /// `bytes` of input `i` have come in on standard input, which is read before it converts.
  void reading(size_t i, uint64_t bytes);
  /// Input `i` starts converting.
  void started(size_t i);
  /// `done` of `total` steps of input `i` are done (frames, for a clip).
  void advanced(size_t i, int done, int total);
  /// Input `i` is no longer converting; its result may wait for earlier inputs.
  void finished(size_t i);

  /// Prints `lines` above the live line.
  void print(const std::string& lines);
  /// Runs `write` with the live line wiped: for standard output, which may share the terminal.
  void clearFor(const std::function<void()>& write);

  /// Input i's result, after its messages: its movies' size, or that it failed or was skipped
  /// (`found` names what was there). Each is counted in the summary.
  void converted(size_t i, uint64_t bytes, size_t movies);
  void failed(size_t i);
  void skipped(size_t i, const std::string& found);
  /// The line that sums up the run; nothing more is drawn after it.
  void summarize();

  [[nodiscard]] const ProgressDisplay& display() const { return display_; }

 private:
  struct Input {
    bool active = false;
    uint64_t read = 0;  ///< bytes read from standard input, while it is being read
    std::chrono::steady_clock::time_point start{}, end{};
    int done = 0, total = 0;
  };

  std::chrono::steady_clock::time_point now() const;
  std::string position(size_t i) const;
  std::string liveLine(std::chrono::steady_clock::time_point at) const;
  void resultLine(size_t i, const std::string& what);
  void draw(bool force);
  void wipe();

  std::ostream& err_;
  const std::vector<std::string> names_;
  const ProgressDisplay display_;
  const std::chrono::steady_clock::time_point begun_;

  mutable std::mutex mutex_;
  std::vector<Input> inputs_;
  std::string shown_;  ///< the live line on the terminal now, empty when none
  size_t shownWidth_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
  bool drawnOnce_ = false;
  size_t convertedCount_ = 0, failedCount_ = 0, skippedCount_ = 0;
  uint64_t bytes_ = 0;
};

/// A size as people read it: "812 bytes", "12.3 kB", "4.1 MB", "2.0 GB" (powers of 1000).
[[nodiscard]] std::string sizeText(uint64_t bytes);
/// A span of time: "0.4 s", "59.9 s", "2 min 05 s", "1 h 02 min".
[[nodiscard]] std::string durationText(std::chrono::steady_clock::duration span);

}  // namespace quillon
