/*
 * Turns the facts describeMovie gathers about a path into indented label lines or a JSON object.
 * runMovieInfo takes the paths in order, passes each MovieInfo to movieInfoText or movieInfoJson,
 * writes the result and folds the outcomes into an exit status. Both renderers leave early when
 * info.described is false, because the later fields then carry no facts. The small formatters keep
 * no state; JsonObject gathers text from call to call, and its str() comes last.
 */
#include "cli/MovieInfoReport.h"

#include <charconv>
#include <cstdio>
#include <ostream>

#include "cli/QuotedName.h"

namespace quillon {
namespace {

/// 22500 as "22,500".
std::string grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, so an insertion never shifts a place still to be visited. 22500
  // has five digits: at is 2, giving 22,500, then -1, which ends the loop. The index is signed
  // because a number of one or two digits starts below zero.
  for (auto at = static_cast<ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

/// The shortest text that reads back as the same double: 8, 5512.5, 0.125.
std::string number(double value) {
  char text[32];
  // to_chars ignores the locale, so the decimal mark stays a point, as JSON requires. It writes no
  // terminator, hence the string built from text up to end.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : "0";
}

/// "20.000 s"; from a minute on with the clock time too: "3723.500 s (1:02:03.500)".
std::string seconds(double value) {
  char text[64];
  const int written = std::snprintf(text, sizeof text, "%.3f s", value);
  // The upper bound keeps the first part short enough to leave room for the clock, and the product
  // below well inside 64 bits.
  if (value >= 60 && value < 1e9 && written > 0) {
    // Rounding to milliseconds once, before the split, lets a carry reach minutes and hours.
    // 3723.5 becomes 3723500: h is 1, m is 62 % 60 = 2, s is 3723 % 60 = 3, and 500 milliseconds
    // remain.
    const auto millis = static_cast<uint64_t>(value * 1000 + 0.5);
    const uint64_t h = millis / 3600000, m = millis / 60000 % 60, s = millis / 1000 % 60;
    std::snprintf(text + written, sizeof text - static_cast<size_t>(written), " (%llu:%02llu:%02llu.%03llu)",
                  static_cast<unsigned long long>(h), static_cast<unsigned long long>(m),
                  static_cast<unsigned long long>(s), static_cast<unsigned long long>(millis % 1000));
  }
  return text;
}

// MiB is the smallest unit, so 524288 bytes read 0.5 MiB; from 1024 MiB on the value is divided
// once more, and 1536 MiB read 1.5 GiB.
std::string binaryBytes(int64_t bytes) {
  char text[32];
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  if (mib >= 1024)
    std::snprintf(text, sizeof text, "%.1f GiB", mib / 1024);
  else
    std::snprintf(text, sizeof text, "%.1f MiB", mib);
  return text;
}

// Builds a text such as "event, ADPCM 4-bit codes, 22050 Hz, 16-bit, mono, 1.000 s (22,050 sample
// frames)". The code size appears only when adpcmBits is above zero.
std::string soundText(const MovieSoundInfo& sound) {
  std::string text = sound.stream ? "stream, " : "event, ";
  text += soundFormatName(sound.format);
  if (sound.adpcmBits > 0) text += " " + std::to_string(sound.adpcmBits) + "-bit codes";
  text += ", " + number(sound.rate) + " Hz, " + std::to_string(sound.bits) + "-bit, " +
          (sound.channels == 2 ? "stereo" : "mono") + ", " + seconds(sound.seconds()) + " (" +
          grouped(sound.sampleFrames) + " sample frames)";
  return text;
}

/// A JSON string: quotes, backslashes and controls escaped, bytes that are no UTF-8 given as
/// U+FFFD, so that a file name of any bytes still makes a document a parser takes.
std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The lead byte fixes the length. C0 and C1 could only start overlong forms, 80 to BF are
    // continuation bytes, and F5 upward would pass U+10FFFF, so these get 0 and count as invalid.
    size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    uint32_t code = b & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    bool valid = length > 0 && s.size() - i >= length;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      valid = (c & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      code = code << 6 | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    valid = valid && (length != 3 || code >= 0x800) &&
            (length != 4 || (code >= 0x10000 && code <= 0x10FFFF)) && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
      out.append(s.substr(i, length));
      i += length;
    } else {
      out += "\\ufffd";
      // Only the lead byte is dropped, so the bytes after it are judged anew; a quote behind a
      // broken sequence is still escaped.
      ++i;
    }
  }
  return out + "\"";
}

/// Builds one JSON object, key by key.
class JsonObject {
 public:
  // value is inserted as it stands and must already be JSON; text() is the one that quotes. An
  // empty text_ marks the first key, which opens the brace instead of adding a comma.
  JsonObject& raw(const char* key, const std::string& value) {
    text_ += (text_.empty() ? "{" : ", ") + jsonString(key) + ": " + value;
    return *this;
  }
  JsonObject& text(const char* key, std::string_view value) { return raw(key, jsonString(value)); }
  JsonObject& num(const char* key, double value) { return raw(key, number(value)); }
  JsonObject& whole(const char* key, uint64_t value) { return raw(key, std::to_string(value)); }
  JsonObject& flag(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
  // Closes the brace on a copy, so text_ stays open for more keys; without keys the answer is {}.
  [[nodiscard]] std::string str() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

// Half the divisor is added first, so the quotient rounds to nearest: 10 over 4 is (10 + 2) / 4 =
// 3. A count of zero gives 0 instead of dividing.
uint64_t average(uint64_t total, uint64_t count) { return count ? (total + count / 2) / count : 0; }

}  // namespace

std::string movieInfoText(const MovieInfo& info) {
  std::string text = quotedName(info.path) + "\n";
  if (!info.described) return text + "  not described: " + info.error + "\n";
  const auto line = [&](const char* label, const std::string& value) {
    char head[20];
    std::snprintf(head, sizeof head, "  %-13s", label);
    text += head + value + "\n";
  };
  line("version", "SWF " + std::to_string(info.version));
  line("size", number(info.width) + " × " + number(info.height) + " pixels");
  line("frame rate", number(info.frameRate) + " frames per second");
  line("frames", grouped(info.frames) + ", " + seconds(info.seconds()));
  // The average divides by the frames that hold pictures, not by the number of pictures, so this
  // count decides whether there is anything to show.
  if (info.framesWithPictures == 0)
    line("pictures", "none");
  else
    line("pictures", grouped(info.pictures) + " JPEG, in " + grouped(info.framesWithPictures) +
                         " frames: " + grouped(average(info.pictureBytes, info.framesWithPictures)) +
                         " bytes a frame on average, " + grouped(info.largestPicture) + " at most");
  if (info.sounds.empty()) line("sound", "none");
  for (const MovieSoundInfo& sound : info.sounds) line("sound", soundText(sound));
  if (info.video) {
    const MovieVideoInfo& v = *info.video;
    line("video", videoCodecName(v.codec) + ", " + std::to_string(v.width) + " × " +
                      std::to_string(v.height) + ", " + grouped(v.frames) + " frames (" +
                      grouped(static_cast<uint64_t>(v.declaredFrames)) +
                      " declared): " + grouped(average(v.bytes, v.frames)) + " bytes a frame on average, " +
                      grouped(v.largestFrame) + " at most");
  } else {
    line("video", "none");
  }
  const PlayerNeeds& needs = info.needs;
  line("frame limit", std::string(needs.tooManyFrames() ? "beyond: " : "within: ") + grouped(info.frames) +
                          " frames, Flash Player plays at most " + grouped(kMaxPlayerFrames));
  line("memory limit", std::string(needs.tooManyBytes() ? "beyond: " : "within: ") +
                           grouped(static_cast<uint64_t>(needs.pictures)) +
                           (needs.pictures == 1 ? " picture takes " : " pictures take ") +
                           binaryBytes(needs.pictureBytes) +
                           " decoded, players such as Ruffle hold at most 2 GiB");
  // Damage is named on one line: here when the structure is incomplete, or under contents when the
  // structure is complete but error is set.
  if (info.structure.complete)
    line("structure", info.structure.ours ? "complete, as this program writes its movies" : "complete");
  else
    line("structure", "damaged: " + info.error);
  if (info.structure.complete && !info.error.empty()) line("contents", "damaged: " + info.error);
  return text;
}

std::string movieInfoJson(const MovieInfo& info) {
  JsonObject o;
  o.text("file", info.path).flag("valid", info.whole());
  if (info.whole())
    o.raw("error", "null");
  else
    o.text("error", info.error);
  // A file that could not be described ends here with file, valid and error, so a reader must not
  // count on the other keys.
  if (!info.described) return o.str();
  o.whole("version", static_cast<uint64_t>(info.version))
      .num("width", info.width)
      .num("height", info.height)
      .num("frameRate", info.frameRate)
      .whole("frameCount", info.frames)
      .num("duration", info.seconds());
  o.raw("pictures", JsonObject()
                        .whole("count", info.pictures)
                        .whole("frames", info.framesWithPictures)
                        .whole("totalBytes", info.pictureBytes)
                        .whole("averageBytes", average(info.pictureBytes, info.framesWithPictures))
                        .whole("largestBytes", info.largestPicture)
                        .str());
  std::string sounds = "[";
  for (const MovieSoundInfo& sound : info.sounds) {
    // The opening bracket is one character, so a longer string already holds an element and needs
    // a comma.
    if (sounds.size() > 1) sounds += ", ";
    sounds += JsonObject()
                  .text("sync", sound.stream ? "stream" : "event")
                  .text("format", soundFormatName(sound.format))
                  .whole("formatCode", static_cast<uint64_t>(sound.format))
                  .num("rate", sound.rate)
                  .whole("bits", static_cast<uint64_t>(sound.bits))
                  .whole("adpcmBits", static_cast<uint64_t>(sound.adpcmBits))
                  .whole("channels", static_cast<uint64_t>(sound.channels))
                  .whole("sampleFrames", sound.sampleFrames)
                  .num("duration", sound.seconds())
                  .str();
  }
  o.raw("sounds", sounds + "]");
  if (info.video) {
    const MovieVideoInfo& v = *info.video;
    o.raw("video", JsonObject()
                       .text("codec", videoCodecName(v.codec))
                       .whole("codecId", static_cast<uint64_t>(v.codec))
                       .whole("width", static_cast<uint64_t>(v.width))
                       .whole("height", static_cast<uint64_t>(v.height))
                       .whole("declaredFrames", static_cast<uint64_t>(v.declaredFrames))
                       .whole("frames", v.frames)
                       .whole("totalBytes", v.bytes)
                       .whole("averageBytes", average(v.bytes, v.frames))
                       .whole("largestBytes", v.largestFrame)
                       .str());
  } else {
    o.raw("video", "null");
  }
  const PlayerNeeds& needs = info.needs;
  o.raw("limits", JsonObject()
                      .whole("frames", info.frames)
                      .whole("maxFrames", kMaxPlayerFrames)
                      .flag("framesFit", !needs.tooManyFrames())
                      .whole("decodedBytes", static_cast<uint64_t>(needs.pictureBytes))
                      .whole("maxDecodedBytes", kMaxDecodedPictureBytes)
                      .flag("decodedFits", !needs.tooManyBytes())
                      .str());
  JsonObject structure;
  structure.flag("complete", info.structure.complete).flag("ours", info.structure.ours);
  // problem speaks of the structure alone. A complete file whose contents are damaged has null
  // here and its reason in the top-level error.
  if (info.structure.complete)
    structure.raw("problem", "null");
  else
    structure.text("problem", info.structure.problem);
  o.raw("structure", structure.str());
  return o.str();
}

int runMovieInfo(const std::vector<std::string>& paths, bool json, std::ostream& out, std::ostream& err) {
  int status = 0;
  if (json) out << "[";
  for (size_t i = 0; i < paths.size(); ++i) {
    const MovieInfo info = describeMovie(paths[i]);
    if (!info.whole()) status = 1;
    if (json) {
      out << (i ? ",\n " : "") << movieInfoJson(info);
    } else {
      out << (i ? "\n" : "") << movieInfoText(info);
      // JSON output carries the reason in its own error key, so only text mode repeats it on err.
      if (!info.whole()) err << "quillon-convert: " << quotedName(info.path) << ": " << info.error << "\n";
    }
    out.flush();
  }
  if (json) out << "]\n";
  out.flush();
  // A failed write leaves the stream in an error state, so this one test after the last flush
  // covers the whole loop. It answers 1 even if every movie was whole.
  if (!out) {
    err << "quillon-convert: the description cannot be written to standard output\n";
    return 1;
  }
  return status;
}

}  // namespace quillon
