/*
 * Turns the text of clip times and picture sizes into numbers. Each parser splits its text at the
 * separators, passes the pieces to strict digit-only helpers, and writes its result only once the
 * whole text has been accepted; otherwise it fills the error and returns false.
 */
#include "cli/ClipOptions.h"

#include <charconv>
#include <vector>

#include "base/Limits.h"

namespace quillon {
namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
/// Far past any clip, and far from overflowing once turned into frames.
constexpr int64_t kMostSeconds = int64_t{1} << 32;

/// A run of digits as a whole number, nothing else.
bool wholeNumber(const std::string& text, int64_t& value) {
  // Twelve digits fit easily in 64 bits, and even twelve digits of hours stay in range once
  // multiplied by 3600.
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

/// A side of a picture: 1..kMaxPictureSide, or -1 where `keepAllowed`.
bool pictureSide(const std::string& text, bool keepAllowed, int& side) {
  // Only the exact text "-1" passes as the keep marker; other signed numbers fail in
  // wholeNumber().
  if (keepAllowed && text == "-1") {
    side = -1;
    return true;
  }
  int64_t value = 0;
  if (!wholeNumber(text, value) || value < 1 || value > kMaxPictureSide) return false;
  side = static_cast<int>(value);
  return true;
}

}  // namespace

bool parseClipTime(const std::string& text, int64_t& micros, std::string& error) {
  const auto refuse = [&] {
    error = "\"" + text + "\" is no time: give seconds (12.5) or [hh:]mm:ss[.ms] (01:02.5)";
    return false;
  };
  if (!text.empty() && text[0] == '-') {
    error = "a time is not negative";
    return false;
  }
  std::string whole = text, fraction;
  if (const size_t dot = text.find('.'); dot != std::string::npos) {
    whole = text.substr(0, dot);
    fraction = text.substr(dot + 1);
    // A dot must be followed by digits: "12." is refused.
    if (fraction.empty()) return refuse();
    for (char c : fraction)
      if (c < '0' || c > '9') return refuse();
  }
  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    const size_t colon = whole.find(':', from);
    fields.push_back(whole.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (fields.size() > 3) return refuse();
  int64_t seconds = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    int64_t value = 0;
    // An empty field fails here too, so "1::2" and ".5" are refused.
    if (!wholeNumber(fields[i], value)) return refuse();
    // Only the leading field counts past 59, as in 90 or 90:00.
    if (i > 0 && value > 59) return refuse();
    // Each field moves the earlier ones up by a factor of 60: 1:02:03 goes 1, 62, 3723 seconds.
    seconds = seconds * 60 + value;
  }
  if (seconds >= kMostSeconds) {
    error = "\"" + text + "\" is longer than any clip";
    return false;
  }
  int64_t part = 0;
  // Reads exactly six digits, padding with zeros and dropping the rest: ".25" gives 250000 and
  // ".1234567" gives 123456.
  for (size_t i = 0; i < 6; ++i) part = part * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  micros = seconds * kMicrosPerSecond + part;
  return true;
}

bool parseMaxSize(const std::string& text, PictureSizing& sizing, std::string& error) {
  const size_t x = text.find_first_of("xX");
  int width = 0, height = 0;
  // A second separator ends up in the height's text and fails there, as in "1280x720x3".
  if (x == std::string::npos || !pictureSide(text.substr(0, x), false, width) ||
      !pictureSide(text.substr(x + 1), false, height)) {
    error = "\"" + text + "\" is no size: give WIDTHxHEIGHT, each 1.." + std::to_string(kMaxPictureSide) +
            " pixels (1280x720)";
    return false;
  }
  sizing.maxWidth = width;
  sizing.maxHeight = height;
  return true;
}

bool parseScale(const std::string& text, PictureSizing& sizing, std::string& error) {
  const size_t colon = text.find(':');
  int width = 0, height = 0;
  if (colon == std::string::npos || !pictureSide(text.substr(0, colon), true, width) ||
      !pictureSide(text.substr(colon + 1), true, height)) {
    error = "\"" + text + "\" is no size: give WIDTH:HEIGHT, each 1.." + std::to_string(kMaxPictureSide) +
            " pixels or -1 to keep the aspect (640:-1)";
    return false;
  }
  // Two -1 sides become 0 and 0, the same as no scaling asked for; a single -1 is stored as it is,
  // so "640:-1" gives 640 and -1.
  sizing.scaleWidth = width == -1 && height == -1 ? 0 : width;
  sizing.scaleHeight = width == -1 && height == -1 ? 0 : height;
  return true;
}

}  // namespace quillon
