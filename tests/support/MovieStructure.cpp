#include "support/MovieStructure.h"

#include <gtest/gtest.h>

#include <map>

namespace quillon::test {
namespace {

enum class Kind { Bitmap, Shape, Font, Text, Sound, Other };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Bitmap:
      return "bitmap";
    case Kind::Shape:
      return "shape";
    case Kind::Font:
      return "font";
    case Kind::Text:
      return "text";
    case Kind::Sound:
      return "sound";
    case Kind::Other:
      break;
  }
  return "character";
}

/// The kind of character a tag defines, for every defining tag a movie of version 4 or later may
/// hold, so that a tag another writer adds is still held to unique ids.
bool definedKind(uint16_t code, Kind& kind) {
  switch (code) {
    case 6:   // DefineBits
    case 20:  // DefineBitsLossless
    case 21:  // DefineBitsJPEG2
    case 35:  // DefineBitsJPEG3
    case 36:  // DefineBitsLossless2
      kind = Kind::Bitmap;
      return true;
    case 2:   // DefineShape
    case 22:  // DefineShape2
    case 32:  // DefineShape3
    case 83:  // DefineShape4
      kind = Kind::Shape;
      return true;
    case 10:  // DefineFont
    case 48:  // DefineFont2
      kind = Kind::Font;
      return true;
    case 11:  // DefineText
    case 33:  // DefineText2
    case 37:  // DefineEditText
      kind = Kind::Text;
      return true;
    case 14:  // DefineSound
      kind = Kind::Sound;
      return true;
    case 7:   // DefineButton
    case 34:  // DefineButton2
    case 39:  // DefineSprite
    case 60:  // DefineVideoStream
      kind = Kind::Other;
      return true;
    default:
      return false;
  }
}

/// Reads a tag body; a read past its end sets `short_` and yields zeros, so a cut body is reported
/// once instead of being walked further.
class BodyReader {
 public:
  explicit BodyReader(std::span<const uint8_t> body) : body_(body) {}
  uint32_t bits(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i, ++bit_) {
      if (bit_ / 8 >= body_.size()) {
        short_ = true;
        return 0;
      }
      v = v << 1 | ((body_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
    }
    return v;
  }
  void align() { bit_ = (bit_ + 7) / 8 * 8; }
  uint32_t u8() {
    align();
    return bits(8);
  }
  uint32_t u16() {
    const uint32_t lo = u8();
    return lo | u8() << 8;
  }
  void skipBytes(size_t n) {
    align();
    bit_ += n * 8;
    if (bit_ > body_.size() * 8) short_ = true;
  }
  void skipRect() {
    align();
    bits(4 * bits(5));
  }
  void skipMatrix() {
    align();
    if (bits(1)) bits(2 * bits(5));  // scale
    if (bits(1)) bits(2 * bits(5));  // rotate and skew
    bits(2 * bits(5));               // translation
  }
  [[nodiscard]] bool cut() const { return short_; }

 private:
  std::span<const uint8_t> body_;
  size_t bit_ = 0;
  bool short_ = false;
};

constexpr uint32_t kNotABitmap = 0xFFFFFFFFu;

/// One fill style array: the bitmap each style names, kNotABitmap for colour and gradient fills
/// (DefineShape `version` 1 to 3).
std::vector<uint32_t> readFillStyles(BodyReader& r, int version) {
  uint32_t count = r.u8();
  if (count == 0xFF && version >= 2) count = r.u16();
  const size_t colour = version >= 3 ? 4 : 3;
  std::vector<uint32_t> styles;
  for (uint32_t i = 0; i < count && !r.cut(); ++i) {
    const uint32_t type = r.u8();
    if (type == 0x00) {
      r.skipBytes(colour);
      styles.push_back(kNotABitmap);
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
      r.skipMatrix();
      const uint32_t stops = r.u8() & 15;
      r.skipBytes(stops * (1 + colour));
      if (type == 0x13) r.skipBytes(2);
      styles.push_back(kNotABitmap);
    } else if (type >= 0x40 && type <= 0x43) {
      styles.push_back(r.u16());
      r.skipMatrix();
    } else {
      styles.push_back(kNotABitmap);
      break;
    }
  }
  return styles;
}

void skipLineStyles(BodyReader& r, int version) {
  uint32_t count = r.u8();
  if (count == 0xFF && version >= 2) count = r.u16();
  r.skipBytes(count * (2 + (version >= 3 ? 4u : 3u)));
}

/// Every bitmap a DefineShape, DefineShape2 or DefineShape3 body fills with: the bitmap styles its
/// edges select, new styles included. A style that no edge selects fills nothing, so the id it
/// names (65535, "no bitmap", in our own shapes) need not exist.
std::vector<uint32_t> shapeBitmaps(std::span<const uint8_t> body, int version,
                                   std::vector<std::string>& faults) {
  BodyReader r(body);
  std::vector<uint32_t> bitmaps;
  r.u16();
  r.skipRect();
  std::vector<uint32_t> styles = readFillStyles(r, version);
  skipLineStyles(r, version);
  unsigned fillBits = r.bits(4), lineBits = r.bits(4);
  auto select = [&](uint32_t index) {
    if (index == 0) return;
    if (index > styles.size())
      faults.push_back("selects fill " + std::to_string(index) + " of " + std::to_string(styles.size()));
    else if (styles[index - 1] != kNotABitmap)
      bitmaps.push_back(styles[index - 1]);
  };
  while (!r.cut()) {
    if (r.bits(1)) {  // an edge
      const bool straight = r.bits(1);
      const unsigned n = r.bits(4) + 2;
      if (!straight)
        r.bits(4 * n);
      else if (r.bits(1))
        r.bits(2 * n);
      else
        r.bits(1 + n);
      continue;
    }
    const uint32_t flags = r.bits(5);
    if (flags == 0) break;
    if (flags & 0x01) r.bits(2 * r.bits(5));
    if (flags & 0x02) select(r.bits(fillBits));
    if (flags & 0x04) select(r.bits(fillBits));
    if (flags & 0x08) r.bits(lineBits);
    if ((flags & 0x10) && version >= 2) {
      styles = readFillStyles(r, version);
      skipLineStyles(r, version);
      fillBits = r.bits(4);
      lineBits = r.bits(4);
    }
  }
  if (r.cut()) faults.push_back("ends inside its records");
  return bitmaps;
}

/// Every font a DefineText (`version` 1) or DefineText2 (2) body sets.
std::vector<uint32_t> textFonts(std::span<const uint8_t> body, int version,
                                std::vector<std::string>& faults) {
  BodyReader r(body);
  std::vector<uint32_t> fonts;
  r.u16();
  r.skipRect();
  r.skipMatrix();
  const uint32_t glyphBits = r.u8(), advanceBits = r.u8();
  while (!r.cut()) {
    const uint32_t flags = r.u8();
    if (flags == 0) break;
    if (flags & 0x08) fonts.push_back(r.u16());
    if (flags & 0x04) r.skipBytes(version >= 2 ? 4 : 3);
    if (flags & 0x01) r.skipBytes(2);
    if (flags & 0x02) r.skipBytes(2);
    if (flags & 0x08) r.skipBytes(2);
    const uint32_t glyphs = r.u8();
    r.bits(glyphs * (glyphBits + advanceBits));
  }
  if (r.cut()) faults.push_back("ends inside its records");
  return fonts;
}

uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0;
}

}  // namespace

std::vector<std::string> movieStructureFaults(std::span<const uint8_t> file) {
  const SwfView swf = parseSwf(file);
  if (!swf.valid) return {swf.error};  // covers FileLength, tag framing and the End tag
  std::vector<std::string> faults;
  std::map<uint32_t, Kind> defined;
  unsigned shownFrames = 0;
  for (size_t i = 0; i < swf.tags.size(); ++i) {
    const SwfTagView& tag = swf.tags[i];
    const std::string where = "tag " + std::to_string(i) + " (code " + std::to_string(tag.code) + ")";
    if (tag.code == 1) ++shownFrames;
    auto mustBeDefined = [&](uint32_t id, const char* use, bool anyKind, Kind kind) {
      const auto it = defined.find(id);
      if (it == defined.end())
        faults.push_back(where + " " + use + " character " + std::to_string(id) + " before it is defined");
      else if (!anyKind && it->second != kind)
        faults.push_back(where + " " + use + " character " + std::to_string(id) + ", which is not a " +
                         kindName(kind));
    };
    std::vector<std::string> bodyFaults;
    switch (tag.code) {
      case 4:  // PlaceObject
        mustBeDefined(le16(tag.body, 0), "places", true, Kind::Other);
        break;
      case 26:  // PlaceObject2: the character follows the flags and the depth when its flag is set
        if (!tag.body.empty() && (tag.body[0] & 0x02))
          mustBeDefined(le16(tag.body, 3), "places", true, Kind::Other);
        break;
      case 5:  // RemoveObject
        mustBeDefined(le16(tag.body, 0), "removes", true, Kind::Other);
        break;
      case 15:  // StartSound
        mustBeDefined(le16(tag.body, 0), "starts", false, Kind::Sound);
        break;
      case 2:
      case 22:
      case 32:
        for (uint32_t id : shapeBitmaps(tag.body, tag.code == 2 ? 1 : tag.code == 22 ? 2 : 3, bodyFaults))
          mustBeDefined(id, "fills with", false, Kind::Bitmap);
        break;
      case 11:
      case 33:
        for (uint32_t id : textFonts(tag.body, tag.code == 11 ? 1 : 2, bodyFaults))
          mustBeDefined(id, "writes with", false, Kind::Font);
        break;
      default:
        break;
    }
    for (const std::string& f : bodyFaults) faults.push_back(where + " " + f);
    Kind kind;
    if (!definedKind(tag.code, kind)) continue;
    const uint32_t id = le16(tag.body, 0);
    if (id == 0)
      faults.push_back(where + " defines character 0");
    else if (!defined.emplace(id, kind).second)
      faults.push_back(where + " defines character " + std::to_string(id) + " a second time");
  }
  if (shownFrames != swf.frameCount)
    faults.push_back("header counts " + std::to_string(swf.frameCount) + " frames, the file shows " +
                     std::to_string(shownFrames));
  return faults;
}

SwfView readMovie(std::span<const uint8_t> file) {
  for (const std::string& fault : movieStructureFaults(file)) ADD_FAILURE() << "movie structure: " << fault;
  return parseSwf(file);
}

SwfView readMovie(const std::string& path) {
  const std::vector<uint8_t> file = readFileBytes(path);
  SCOPED_TRACE(path);
  return readMovie(file);
}

}  // namespace quillon::test
