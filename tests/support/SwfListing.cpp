/*
 * Takes an uncompressed SWF file apart and prints it as text lines that tests can compare.
 * parseSwf checks the signature and length, reads the bit-packed frame rectangle, then walks the
 * tags to the End tag, stopping at the first inconsistency. listSwf builds on it, showing short
 * tag bodies in hex through toHex and longer ones as a hash. fromHex turns such hex text back into
 * bytes, and readFileBytes loads a file for parsing.
 */
#include "support/SwfListing.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace quillon::test {
namespace {

const char* tagName(uint16_t code) {
  switch (code) {
    case 0:
      return "End";
    case 1:
      return "ShowFrame";
    case 5:
      return "RemoveObject";
    case 9:
      return "SetBackgroundColor";
    case 10:
      return "DefineFont";
    case 14:
      return "DefineSound";
    case 15:
      return "StartSound";
    case 18:
      return "SoundStreamHead";
    case 21:
      return "DefineBitsJPEG2";
    case 26:
      return "PlaceObject2";
    case 32:
      return "DefineShape3";
    case 33:
      return "DefineText2";
    default:
      return "Unknown";
  }
}

class Bits {
 public:
  explicit Bits(std::span<const uint8_t> data, size_t byteOffset) : data_(data), bit_(byteOffset * 8) {}
  // Takes bits from the highest of each byte downwards. Running out returns false with value
  // holding only the bits read so far, so callers must check the result.
  bool read(unsigned n, uint32_t& value) {
    value = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (bit_ / 8 >= data_.size()) return false;
      value = (value << 1) | ((data_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
      ++bit_;
    }
    return true;
  }
  // Extends the sign of an n-bit field: with n = 5, 30 (binary 11110) has its top bit set, gains
  // ones above it and becomes -2. Widths of 0 and 32 or more skip the shifts, which would be
  // undefined for them.
  int32_t toSigned(uint32_t v, unsigned n) {
    if (n == 0 || n >= 32) return static_cast<int32_t>(v);
    return (v & (1u << (n - 1))) ? static_cast<int32_t>(v | ~((1u << n) - 1)) : static_cast<int32_t>(v);
  }
  // Rounds up to a whole byte, since the fields after the rectangle start on a byte boundary.
  size_t nextByte() const { return (bit_ + 7) / 8; }

 private:
  std::span<const uint8_t> data_;
  size_t bit_;
};

// Little-endian read of n bytes. It checks no bounds, so callers first make sure that at + n lies
// within the data.
uint32_t le(std::span<const uint8_t> d, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<size_t>(i)];
  return v;
}

// 32-bit FNV-1a: a short fingerprint that makes a changed long body show up in a listing without
// printing it.
uint32_t fnv1a(std::span<const uint8_t> bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

}  // namespace

SwfView parseSwf(std::span<const uint8_t> file) {
  SwfView v;
  // Whatever was read before the failure stays in the returned view, so valid must be checked
  // before the other fields are relied on.
  auto fail = [&](std::string why) {
    v.valid = false;
    v.error = std::move(why);
    return v;
  };
  if (file.size() < 8 || file[0] != 'F' || file[1] != 'W' || file[2] != 'S') return fail("no FWS signature");
  v.version = file[3];
  v.fileLength = le(file, 4, 4);
  if (v.fileLength != file.size())
    return fail("header length " + std::to_string(v.fileLength) + " but file has " +
                std::to_string(file.size()));
  Bits bits(file, 8);
  uint32_t n = 0, raw = 0;
  if (!bits.read(5, n)) return fail("truncated RECT");
  // The first five bits give the width of each of the four fields. With n = 15 the rectangle takes
  // 65 bits, so it fills nine bytes and the frame rate starts at byte 17.
  v.rectBits = n;
  int32_t* fields[] = {&v.xMin, &v.xMax, &v.yMin, &v.yMax};
  for (int32_t* f : fields) {
    if (!bits.read(n, raw)) return fail("truncated RECT");
    *f = bits.toSigned(raw, n);
  }
  size_t at = bits.nextByte();
  if (at + 4 > file.size()) return fail("truncated header");
  // The rate is 8.8 fixed point, low byte first; only the whole part is kept.
  v.frameRate = file[at + 1];
  v.frameCount = le(file, at + 2, 2);
  at += 4;
  v.headerLength = at;
  while (at < file.size()) {
    if (at + 2 > file.size()) return fail("truncated tag header");
    const uint32_t field = le(file, at, 2);
    at += 2;
    SwfTagView tag;
    // The upper ten bits are the code and the lower six the length: 0x0805 is code 32 with a
    // 5-byte body. A length of 63 means that a 32-bit length follows.
    tag.code = static_cast<uint16_t>(field >> 6);
    size_t length = field & 63;
    if (length == 63) {
      if (at + 4 > file.size()) return fail("truncated long tag header");
      length = le(file, at, 4);
      at += 4;
      tag.longHeader = true;
    }
    // Comparing with the bytes left, rather than adding length to at, cannot overflow.
    if (length > file.size() - at) return fail("tag body past the end");
    tag.body.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    v.tags.push_back(std::move(tag));
    if (v.tags.back().code == 0) break;
  }
  if (v.tags.empty() || v.tags.back().code != 0) return fail("no End tag");
  // The loop stops at the first End tag, so anything behind it shows up here as leftover bytes.
  if (at != file.size()) return fail("bytes after the End tag");
  v.valid = true;
  return v;
}

std::vector<std::string> listSwf(std::span<const uint8_t> file) {
  const SwfView v = parseSwf(file);
  if (!v.valid) return {"invalid: " + v.error};
  std::vector<std::string> lines;
  char line[160];
  std::snprintf(line, sizeof line, "FWS %u length %u frame %d..%d x %d..%d rate %u frames %u", v.version,
                v.fileLength, v.xMin, v.xMax, v.yMin, v.yMax, v.frameRate, v.frameCount);
  lines.emplace_back(line);
  for (const SwfTagView& t : v.tags) {
    std::snprintf(line, sizeof line, "%s(%u) %zu", tagName(t.code), t.code, t.body.size());
    std::string text = line;
    // Up to 32 bytes are listed in full, and an empty body gets no colon.
    if (t.body.size() <= 32) {
      if (!t.body.empty()) text += ": " + toHex(t.body);
    } else {
      std::snprintf(line, sizeof line, " fnv %08x", fnv1a(t.body));
      text += line;
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

std::string toHex(std::span<const uint8_t> bytes) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

// Characters that are not hex digits are skipped even between the two digits of a byte, so "1 2"
// gives 0x12. An odd digit at the end is dropped.
std::vector<uint8_t> fromHex(std::string_view hex) {
  std::vector<uint8_t> out;
  int nibbles = 0;
  unsigned value = 0;
  for (char c : hex) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      continue;
    value = value * 16 + d;
    if (++nibbles == 2) {
      out.push_back(static_cast<uint8_t>(value));
      nibbles = 0;
      value = 0;
    }
  }
  return out;
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened looks the same as an empty one; parseSwf reports both as having
  // no signature.
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quillon::test
