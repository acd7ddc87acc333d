/*
 * Keeps one rewritable status line on an error stream while inputs are converted, and prints
 * lasting result lines and a summary around it. Reports name an input by index, update the shared
 * state under mutex_ and lead to draw, which shows what liveLine composes. Other text for the
 * stream goes through print or clearFor, which wipe the live line first and redraw it after. draw,
 * wipe, liveLine and resultLine take no lock and expect the caller to hold it. finished must come
 * before converted, which reads the end time it stores.
 */
#include "cli/RunProgress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "base/PathNames.h"
#include "cli/QuotedName.h"

namespace quillon {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

/// A rate or an estimate drawn from less than this would jump about.
constexpr Seconds kSettleTime{1.0};
/// The longest name the live line shows whole; longer ones are cut, leaving room for the others.
constexpr size_t kLongestLiveName = 32;

/// Columns a printable UTF-8 text takes, one a character.
size_t widthOf(const std::string& text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

/// The first `columns` characters of `text`.
std::string cutTo(const std::string& text, size_t columns) {
  size_t seen = 0;
  // Only bytes that begin a character raise seen, so the cut falls between characters: cutting née
  // to 2 stops at the last e and keeps all three bytes of né.
  for (size_t at = 0; at < text.size(); ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == columns) return text.substr(0, at);
  return text;
}

std::string shownName(const std::string& input, bool whole) {
  if (input == "-") return "standard input";
  return quotedName(whole ? input : nameOf(input));
}

std::string liveName(const std::string& input) {
  const std::string name = shownName(input, false);
  return widthOf(name) <= kLongestLiveName ? name : cutTo(name, kLongestLiveName - 3) + "...";
}

std::string clockText(Seconds span) {
  const auto total = static_cast<long long>(span.count() + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

}  // namespace

std::string sizeText(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  // 999.96 kB would print as "1000.0 kB".
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string durationText(Clock::duration span) {
  const double seconds = std::max(0.0, std::chrono::duration_cast<Seconds>(span).count());
  char text[32];
  // 59.97 would print as 60.0 s here, so it goes to the other branch and reads 1 min 00 s.
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    const auto whole = static_cast<long long>(seconds + 0.5);
    // Testing the rounded value makes 3599.6 read 1 h 00 min rather than 60 min 00 s.
    if (whole < 3600)
      std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    else
      std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  }
  return text;
}

// Members are initialised in declaration order, and the arguments have been moved from by then:
// display_ must be declared before begun_, and names_ before inputs_.
RunProgress::RunProgress(std::ostream& err, std::vector<std::string> names, ProgressDisplay display)
    : err_(err),
      names_(std::move(names)),
      display_(std::move(display)),
      begun_(display_.clock ? display_.clock() : Clock::now()),
      inputs_(names_.size()) {}

RunProgress::~RunProgress() {
  std::lock_guard lock(mutex_);
  wipe();
}

Clock::time_point RunProgress::now() const { return display_.clock ? display_.clock() : Clock::now(); }

std::string RunProgress::position(size_t i) const {
  return "[" + std::to_string(i + 1) + "/" + std::to_string(names_.size()) + "]";
}

void RunProgress::reading(size_t i, uint64_t bytes) {
  std::lock_guard lock(mutex_);
  inputs_.at(i).read = bytes;
  // Zero takes a waiting input's entry off the line, so it is drawn at once; other amounts wait
  // for the redraw interval.
  draw(bytes == 0);
}

void RunProgress::started(size_t i) {
  std::lock_guard lock(mutex_);
  Input& input = inputs_.at(i);
  input = Input{};  // what was read of it is no longer news
  input.active = true;
  input.start = now();
  draw(true);
}

void RunProgress::advanced(size_t i, int done, int total) {
  std::lock_guard lock(mutex_);
  Input& input = inputs_.at(i);
  input.done = std::max(0, done);
  input.total = std::max(0, total);
  draw(false);
}

void RunProgress::finished(size_t i) {
  std::lock_guard lock(mutex_);
  Input& input = inputs_.at(i);
  input.active = false;
  input.end = now();
  draw(true);
}

std::string RunProgress::liveLine(Clock::time_point at) const {
  std::vector<std::string> entries;
  double framesPerSecond = 0;
  bool rateKnown = false;
  Seconds left{0};
  bool leftKnown = false;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    const Input& input = inputs_[i];
    if (!input.active) {
      if (input.read > 0)
        entries.push_back(position(i) + " " + liveName(names_[i]) + " " + sizeText(input.read) + " read");
      continue;
    }
    std::string entry = position(i) + " " + liveName(names_[i]);
    // long long keeps done * 100 from overflowing int, and min caps the share when done passes
    // total.
    if (input.total > 0)
      entry += " " + std::to_string(std::min(100LL, input.done * 100LL / input.total)) + "%";
    entries.push_back(std::move(entry));
    // A picture is one step: it has no rate to speak of.
    const Seconds elapsed = at - input.start;
    if (input.total <= 1 || elapsed < kSettleTime) continue;
    // Several inputs can be active together, so their rates add up, while the time left is the
    // longest of theirs. 30 of 120 frames in 10 s leave 10 * 90 / 30 = 30 s.
    framesPerSecond += input.done / elapsed.count();
    rateKnown = true;
    if (input.done > 0) {
      left = std::max(left, elapsed * (static_cast<double>(input.total - input.done) / input.done));
      leftKnown = true;
    }
  }
  if (entries.empty()) return {};
  std::string tail;
  if (rateKnown) {
    char rate[32];
    // 9.96 would print as 10.0, so from 9.95 on the decimal is dropped.
    std::snprintf(rate, sizeof rate, framesPerSecond < 9.95 ? "  %.1f fps" : "  %.0f fps", framesPerSecond);
    tail += rate;
  }
  if (leftKnown) tail += "  " + clockText(left) + " left";

  const unsigned measured = display_.measureColumns ? display_.measureColumns() : 0;
  // The last column stays free, since filling it can wrap the line and leave the carriage return
  // on the wrong row. The floor of 21 leaves at least 20 columns.
  const size_t columns = std::max<size_t>(measured > 0 ? measured : display_.columns, 21) - 1;
  std::string line;
  // As many inputs as fit, and a count of the rest.
  for (size_t shown = entries.size(); shown >= 1; --shown) {
    // The tail is part of each trial. With five entries and room for three, the list ends in +2
    // more before the tail; if even one entry does not fit, that last trial is cut.
    line.clear();
    for (size_t k = 0; k < shown; ++k) line += (k > 0 ? ", " : "") + entries[k];
    if (shown < entries.size()) line += ", +" + std::to_string(entries.size() - shown) + " more";
    line += tail;
    if (widthOf(line) <= columns) return line;
  }
  return cutTo(line, columns);
}

void RunProgress::draw(bool force) {
  if (!display_.live) return;
  const Clock::time_point at = now();
  if (!force && drawnOnce_ && at - lastDraw_ < kRedrawInterval) return;
  const std::string line = liveLine(at);
  if (line.empty()) {
    wipe();
    return;
  }
  lastDraw_ = at;
  drawnOnce_ = true;
  if (line == shown_) return;
  const size_t width = widthOf(line);
  // Spaces rather than an erase sequence, which not every terminal knows.
  err_ << '\r' << line << std::string(shownWidth_ > width ? shownWidth_ - width : 0, ' ') << std::flush;
  shown_ = line;
  // The widest line since the last wipe is kept, so that wipe blanks all of it.
  shownWidth_ = std::max(shownWidth_, width);
}

void RunProgress::wipe() {
  if (shown_.empty()) return;
  err_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
  shown_.clear();
  shownWidth_ = 0;
}

void RunProgress::print(const std::string& lines) {
  if (lines.empty()) return;
  std::lock_guard lock(mutex_);
  wipe();
  // lines should end with a newline, or the redraw's carriage return overwrites the last of them.
  err_ << lines << std::flush;
  draw(true);
}

void RunProgress::clearFor(const std::function<void()>& write) {
  std::lock_guard lock(mutex_);
  wipe();
  // write runs with mutex_ held, so it must not report progress itself, and other threads' reports
  // wait for it.
  write();
  draw(true);
}

void RunProgress::resultLine(size_t i, const std::string& what) {
  // The callers have already counted the outcome, so with results off only the line is dropped.
  if (!display_.results) return;
  wipe();
  err_ << position(i) << ' ' << shownName(names_[i], true) << ": " << what << '\n' << std::flush;
  draw(true);
}

void RunProgress::converted(size_t i, uint64_t bytes, size_t movies) {
  std::lock_guard lock(mutex_);
  ++convertedCount_;
  bytes_ += bytes;
  const Input& input = inputs_.at(i);
  resultLine(i, std::string("converted") + (movies > 1 ? " to " + std::to_string(movies) + " movies" : "") +
                    ", " + sizeText(bytes) + " in " + durationText(input.end - input.start));
}

void RunProgress::failed(size_t i) {
  std::lock_guard lock(mutex_);
  ++failedCount_;
  resultLine(i, "not converted");
}

void RunProgress::skipped(size_t i, const std::string& found) {
  std::lock_guard lock(mutex_);
  ++skippedCount_;
  resultLine(i, "skipped: " + found);
}

void RunProgress::summarize() {
  std::lock_guard lock(mutex_);
  // The live line goes even when no summary follows, and nothing is redrawn after it.
  wipe();
  if (!display_.results) return;
  // The time runs from construction; it is not the sum of the inputs' own times, which may
  // overlap.
  err_ << "quillon-convert: " << convertedCount_ << " converted, " << failedCount_ << " failed, "
       << skippedCount_ << " skipped; " << sizeText(bytes_) << " written in " << durationText(now() - begun_)
       << '\n'
       << std::flush;
}

}  // namespace quillon
