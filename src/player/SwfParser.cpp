#include "player/SwfParser.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "player/SwfBitReader.h"

namespace quillon {
namespace {

enum class TagCode : uint16_t {
  End = 0,
  ShowFrame = 1,
  DefineShape = 2,
  PlaceObject = 4,
  RemoveObject = 5,
  DefineBits = 6,
  JpegTables = 8,
  SetBackgroundColor = 9,
  DefineFont = 10,
  DefineText = 11,
  DefineSound = 14,
  StartSound = 15,
  SoundStreamHead = 18,
  SoundStreamBlock = 19,
  DefineBitsJpeg2 = 21,
  DefineShape2 = 22,
  PlaceObject2 = 26,
  RemoveObject2 = 28,
  DefineShape3 = 32,
  DefineText2 = 33,
  DefineBitsJpeg3 = 35,
  SoundStreamHead2 = 45,
};

constexpr size_t kHeaderFixedBytes = 8;  // signature, version, file length
constexpr size_t kMaxFrames = size_t{1} << 20;

SwfRgba readRgb(SwfBitReader& r) {
  SwfRgba c;
  c.r = r.u8();
  c.g = r.u8();
  c.b = r.u8();
  return c;
}

SwfRgba readColor(SwfBitReader& r, bool withAlpha) {
  SwfRgba c = readRgb(r);
  if (withAlpha) c.a = r.u8();
  return c;
}

SwfRectangle readRect(SwfBitReader& r) {
  unsigned n = r.ubits(5);
  SwfRectangle rect;
  rect.xMin = r.sbits(n);
  rect.xMax = r.sbits(n);
  rect.yMin = r.sbits(n);
  rect.yMax = r.sbits(n);
  r.align();
  return rect;
}

SwfTransform readMatrix(SwfBitReader& r) {
  constexpr double kFixed = 65536.0;
  SwfTransform m;
  if (r.ubits(1)) {
    unsigned n = r.ubits(5);
    m.a = r.sbits(n) / kFixed;
    m.d = r.sbits(n) / kFixed;
  }
  if (r.ubits(1)) {
    unsigned n = r.ubits(5);
    m.b = r.sbits(n) / kFixed;
    m.c = r.sbits(n) / kFixed;
  }
  unsigned n = r.ubits(5);
  m.tx = r.sbits(n);
  m.ty = r.sbits(n);
  r.align();
  return m;
}

SwfColorTransform readColorTransform(SwfBitReader& r, bool withAlpha) {
  SwfColorTransform t;
  bool hasAdd = r.ubits(1) != 0;
  bool hasMult = r.ubits(1) != 0;
  unsigned n = r.ubits(4);
  int channels = withAlpha ? 4 : 3;
  if (hasMult)
    for (int i = 0; i < channels; ++i) t.mult[i] = static_cast<int16_t>(r.sbits(n));
  if (hasAdd)
    for (int i = 0; i < channels; ++i) t.add[i] = static_cast<int16_t>(r.sbits(n));
  r.align();
  return t;
}

size_t readStyleCount(SwfBitReader& r, int shapeVersion) {
  size_t count = r.u8();
  if (count == 0xFF && shapeVersion >= 2) count = r.u16();
  return count;
}

bool readFillStyles(SwfBitReader& r, int shapeVersion, std::vector<SwfFillStyle>& out) {
  size_t count = readStyleCount(r, shapeVersion);
  for (size_t i = 0; i < count && r.ok(); ++i) {
    SwfFillStyle fill;
    uint8_t type = r.u8();
    if (type == 0x00) {
      fill.color = readColor(r, shapeVersion >= 3);
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
      fill.kind = type == 0x10 ? SwfFillStyle::Kind::LinearGradient : SwfFillStyle::Kind::RadialGradient;
      fill.matrix = readMatrix(r);
      unsigned stops = r.u8() & 0x0F;  // the high bits carry spread and interpolation modes
      for (unsigned s = 0; s < stops && r.ok(); ++s) {
        SwfGradientStop stop;
        stop.ratio = r.u8();
        stop.color = readColor(r, shapeVersion >= 3);
        fill.stops.push_back(stop);
      }
      if (type == 0x13) r.u16();  // focal point
    } else if (type >= 0x40 && type <= 0x43) {
      fill.kind = SwfFillStyle::Kind::Bitmap;
      fill.bitmapId = r.u16();
      fill.matrix = readMatrix(r);
      fill.tiled = type == 0x40 || type == 0x42;
    } else {
      return false;
    }
    out.push_back(std::move(fill));
  }
  return r.ok();
}

bool readLineStyles(SwfBitReader& r, int shapeVersion, std::vector<SwfLineStyle>& out) {
  size_t count = readStyleCount(r, shapeVersion);
  for (size_t i = 0; i < count && r.ok(); ++i) {
    SwfLineStyle line;
    line.width = r.u16();
    line.color = readColor(r, shapeVersion >= 3);
    out.push_back(line);
  }
  return r.ok();
}

/// Reads shape records up to the end record. Glyphs pass shapeVersion 1 and have no style lists;
/// their fill number 1 means "the glyph's colour".
bool readShapeRecords(SwfBitReader& r, SwfShape& shape, int shapeVersion, unsigned fillBits,
                      unsigned lineBits, bool glyph) {
  int32_t x = 0, y = 0;
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  size_t fillBase = 0, lineBase = 0;
  auto styleNumber = [](uint32_t index, size_t base, size_t count) -> uint32_t {
    if (index == 0 || base + index > count) return 0;
    return static_cast<uint32_t>(base + index);
  };
  size_t fillCount = glyph ? 1 : shape.fills.size();
  size_t lineCount = glyph ? 0 : shape.lines.size();
  for (;;) {
    if (!r.ok()) return false;
    if (r.ubits(1) == 0) {
      uint32_t flags = r.ubits(5);
      if (flags == 0) {
        r.align();
        return r.ok();
      }
      if (flags & 0x01) {
        unsigned n = r.ubits(5);
        x = r.sbits(n);
        y = r.sbits(n);
      }
      std::optional<uint32_t> rawFill0, rawFill1, rawLine;
      if (flags & 0x02) rawFill0 = r.ubits(fillBits);
      if (flags & 0x04) rawFill1 = r.ubits(fillBits);
      if (flags & 0x08) rawLine = r.ubits(lineBits);
      if ((flags & 0x10) && !glyph) {
        // New style lists replace the old ones from here on; numbers set before them, in this
        // same record, already refer to the new lists.
        fillBase = shape.fills.size();
        lineBase = shape.lines.size();
        if (!readFillStyles(r, shapeVersion, shape.fills) || !readLineStyles(r, shapeVersion, shape.lines))
          return false;
        fillCount = shape.fills.size();
        lineCount = shape.lines.size();
        fillBits = r.ubits(4);
        lineBits = r.ubits(4);
        fill0 = fill1 = line = 0;
      } else if (flags & 0x10) {
        return false;  // a glyph has no styles to replace
      }
      if (rawFill0) fill0 = styleNumber(*rawFill0, fillBase, fillCount);
      if (rawFill1) fill1 = styleNumber(*rawFill1, fillBase, fillCount);
      if (rawLine) line = styleNumber(*rawLine, lineBase, lineCount);
      continue;
    }
    SwfEdge edge;
    edge.x0 = x;
    edge.y0 = y;
    edge.fill0 = fill0;
    edge.fill1 = fill1;
    edge.line = line;
    bool straight = r.ubits(1) != 0;
    unsigned n = r.ubits(4) + 2;
    if (straight) {
      int32_t dx = 0, dy = 0;
      if (r.ubits(1)) {
        dx = r.sbits(n);
        dy = r.sbits(n);
      } else if (r.ubits(1)) {
        dy = r.sbits(n);
      } else {
        dx = r.sbits(n);
      }
      x += dx;
      y += dy;
    } else {
      edge.curved = true;
      edge.cx = x + r.sbits(n);
      edge.cy = y + r.sbits(n);
      x = edge.cx + r.sbits(n);
      y = edge.cy + r.sbits(n);
    }
    edge.x1 = x;
    edge.y1 = y;
    if (!r.ok()) return false;
    shape.edges.push_back(edge);
  }
}

bool parseShape(SwfBitReader& r, int shapeVersion, SwfShape& shape) {
  shape.bounds = readRect(r);
  if (!readFillStyles(r, shapeVersion, shape.fills) || !readLineStyles(r, shapeVersion, shape.lines))
    return false;
  unsigned fillBits = r.ubits(4);
  unsigned lineBits = r.ubits(4);
  return readShapeRecords(r, shape, shapeVersion, fillBits, lineBits, false);
}

bool parseFont(std::span<const uint8_t> body, SwfFont& font) {
  SwfBitReader r(body);
  uint16_t firstOffset = r.u16();
  if (!r.ok() || firstOffset % 2 != 0 || firstOffset > r.remaining()) return false;
  size_t count = firstOffset / 2;
  // Offsets count from the start of the table, which is the start of the body.
  std::vector<size_t> offsets{firstOffset};
  for (size_t i = 1; i < count; ++i) offsets.push_back(r.u16());
  if (!r.ok()) return false;
  for (size_t i = 0; i < count; ++i) {
    size_t end = i + 1 < count ? offsets[i + 1] : body.size();
    if (offsets[i] > end || end > body.size()) return false;
    SwfBitReader g(body.subspan(offsets[i], end - offsets[i]));
    SwfShape glyph;
    unsigned fillBits = g.ubits(4);
    unsigned lineBits = g.ubits(4);
    if (!readShapeRecords(g, glyph, 1, fillBits, lineBits, true)) return false;
    font.glyphs.push_back(std::move(glyph));
  }
  return true;
}

bool parseText(SwfBitReader& r, bool withAlpha, SwfText& text) {
  text.bounds = readRect(r);
  text.matrix = readMatrix(r);
  unsigned glyphBits = r.u8();
  unsigned advanceBits = r.u8();
  if (glyphBits > 32 || advanceBits > 32) return false;
  SwfTextRun style;
  for (;;) {
    if (!r.ok()) return false;
    if (r.ubits(1) == 1) {
      r.ubits(3);
      bool hasFont = r.ubits(1) != 0;
      bool hasColor = r.ubits(1) != 0;
      bool hasY = r.ubits(1) != 0;
      bool hasX = r.ubits(1) != 0;
      if (hasFont) style.fontId = r.u16();
      if (hasColor) style.color = readColor(r, withAlpha);
      if (hasX) style.x = r.s16();
      if (hasY) style.y = r.s16();
      if (hasFont) style.height = r.u16();
      continue;
    }
    unsigned count = r.ubits(7);
    if (count == 0) return r.ok();
    SwfTextRun run = style;
    run.glyphs.clear();
    for (unsigned i = 0; i < count; ++i) {
      SwfGlyphEntry entry;
      entry.index = r.ubits(glyphBits);
      entry.advance = r.sbits(advanceBits);
      // The pen saturates: a damaged record's advances could otherwise run past the int range.
      style.x =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{style.x} + entry.advance, INT32_MIN, INT32_MAX));
      run.glyphs.push_back(entry);
    }
    r.align();
    if (!r.ok()) return false;
    text.runs.push_back(std::move(run));
  }
}

bool parseSoundInfo(SwfBitReader& r, SwfStartSoundOp& op) {
  uint8_t flags = r.u8();
  op.syncStop = (flags & 0x20) != 0;
  op.syncNoMultiple = (flags & 0x10) != 0;
  if (flags & 0x01) r.u32();  // in point
  if (flags & 0x02) r.u32();  // out point
  if (flags & 0x04) op.loopCount = r.u16();
  if (flags & 0x08) {
    unsigned points = r.u8();
    r.bytes(size_t{points} * 8);
  }
  return r.ok();
}

class MovieBuilder {
 public:
  explicit MovieBuilder(SwfMovie& movie) : movie_(movie) {}

  /// False when the tag is damaged.
  bool tag(TagCode code, std::span<const uint8_t> body);
  void finish() {
    if (movie_.frames.empty() && !current_.ops.empty()) movie_.frames.push_back(std::move(current_));
  }
  [[nodiscard]] bool tooManyFrames() const { return movie_.frames.size() > kMaxFrames; }

 private:
  void define(uint16_t id, SwfCharacter character) {
    // A second definition under a used id is ignored, as players do.
    movie_.dictionary.emplace(id, std::move(character));
  }

  SwfMovie& movie_;
  SwfFrameScript current_;
  std::vector<uint8_t> jpegTables_;
};

bool MovieBuilder::tag(TagCode code, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  switch (code) {
    case TagCode::ShowFrame:
      movie_.frames.push_back(std::move(current_));
      current_ = {};
      return true;
    case TagCode::DefineShape:
    case TagCode::DefineShape2:
    case TagCode::DefineShape3: {
      int version = code == TagCode::DefineShape ? 1 : code == TagCode::DefineShape2 ? 2 : 3;
      uint16_t id = r.u16();
      SwfShape shape;
      if (!parseShape(r, version, shape)) return false;
      define(id, std::move(shape));
      return true;
    }
    case TagCode::PlaceObject: {
      SwfPlaceOp op;
      op.characterId = r.u16();
      op.depth = r.u16();
      op.matrix = readMatrix(r);
      if (r.ok() && !r.atEnd()) op.colorTransform = readColorTransform(r, false);
      if (!r.ok()) return false;
      current_.ops.emplace_back(op);
      return true;
    }
    case TagCode::PlaceObject2: {
      SwfPlaceOp op;
      uint8_t flags = r.u8();
      op.depth = r.u16();
      op.move = (flags & 0x01) != 0;
      if (flags & 0x02) op.characterId = r.u16();
      if (flags & 0x04) op.matrix = readMatrix(r);
      if (flags & 0x08) op.colorTransform = readColorTransform(r, true);
      if (flags & 0x10) r.u16();  // morph ratio
      if (flags & 0x20) r.skipString();
      if (flags & 0x40) op.clipDepth = r.u16();
      // Clip actions (bit 7, SWF 5 and later) follow; the preview runs no scripts.
      if (!r.ok()) return false;
      current_.ops.emplace_back(op);
      return true;
    }
    case TagCode::RemoveObject:
      r.u16();
      [[fallthrough]];
    case TagCode::RemoveObject2: {
      SwfRemoveOp op;
      op.depth = r.u16();
      if (!r.ok()) return false;
      current_.ops.emplace_back(op);
      return true;
    }
    case TagCode::SetBackgroundColor: {
      SwfBackgroundOp op;
      op.color = readRgb(r);
      if (!r.ok()) return false;
      current_.ops.emplace_back(op);
      return true;
    }
    case TagCode::JpegTables:
      jpegTables_.assign(body.begin(), body.end());
      return true;
    case TagCode::DefineBits: {
      uint16_t id = r.u16();
      auto image = r.rest();
      if (!r.ok()) return false;
      define(id, SwfBitmap{joinJpegStreams(jpegTables_, image)});
      return true;
    }
    case TagCode::DefineBitsJpeg2: {
      uint16_t id = r.u16();
      auto image = r.rest();
      if (!r.ok()) return false;
      define(id, SwfBitmap{joinJpegStreams({}, image)});
      return true;
    }
    case TagCode::DefineBitsJpeg3: {
      // The alpha plane after the JPEG stream is left out: the preview shows the colours.
      uint16_t id = r.u16();
      uint32_t jpegLength = r.u32();
      auto image = r.bytes(jpegLength);
      if (!r.ok()) return false;
      define(id, SwfBitmap{joinJpegStreams({}, image)});
      return true;
    }
    case TagCode::DefineFont: {
      uint16_t id = r.u16();
      SwfFont font;
      if (!r.ok() || !parseFont(r.rest(), font)) return false;
      define(id, std::move(font));
      return true;
    }
    case TagCode::DefineText:
    case TagCode::DefineText2: {
      uint16_t id = r.u16();
      SwfText text;
      if (!parseText(r, code == TagCode::DefineText2, text)) return false;
      define(id, std::move(text));
      return true;
    }
    case TagCode::DefineSound: {
      uint16_t id = r.u16();
      SwfSound sound;
      uint8_t format = r.u8();
      sound.format = format >> 4;
      sound.rateCode = (format >> 2) & 3;
      sound.is16Bit = (format & 2) != 0;
      sound.stereo = (format & 1) != 0;
      sound.sampleCount = r.u32();
      auto data = r.rest();
      if (!r.ok()) return false;
      sound.data.assign(data.begin(), data.end());
      define(id, std::move(sound));
      return true;
    }
    case TagCode::StartSound: {
      SwfStartSoundOp op;
      op.soundId = r.u16();
      if (!parseSoundInfo(r, op)) return false;
      current_.ops.emplace_back(op);
      return true;
    }
    case TagCode::SoundStreamHead:
    case TagCode::SoundStreamHead2: {
      r.u8();  // the playback format: a hint, the stream's own format below is what plays
      uint8_t format = r.u8();
      r.u16();  // samples per block, on average
      if (!r.ok()) return false;
      SwfSoundStreamFormat stream;
      stream.format = format >> 4;
      stream.rateCode = (format >> 2) & 3;
      stream.is16Bit = (format & 2) != 0;
      stream.stereo = (format & 1) != 0;
      movie_.soundStream = stream;
      return true;
    }
    case TagCode::SoundStreamBlock:
      current_.streamBlock.emplace(body.begin(), body.end());
      return true;
    default:
      return true;  // a tag the preview does not show
  }
}

}  // namespace

SwfRgba SwfColorTransform::apply(SwfRgba c) const {
  auto channel = [&](uint8_t v, int i) {
    int out = v * mult[i] / 256 + add[i];
    return static_cast<uint8_t>(std::clamp(out, 0, 255));
  };
  return {channel(c.r, 0), channel(c.g, 1), channel(c.b, 2), channel(c.a, 3)};
}

namespace {
constexpr int kRates[4] = {5512, 11025, 22050, 44100};
}  // namespace

int SwfSound::sampleRate() const { return kRates[rateCode & 3]; }
int SwfSoundStreamFormat::sampleRate() const { return kRates[rateCode & 3]; }

std::vector<uint8_t> joinJpegStreams(std::span<const uint8_t> tables, std::span<const uint8_t> image) {
  std::vector<uint8_t> joined;
  joined.reserve(tables.size() + image.size());
  joined.insert(joined.end(), tables.begin(), tables.end());
  joined.insert(joined.end(), image.begin(), image.end());
  size_t out = 0;
  for (size_t in = 0; in < joined.size();) {
    if (in + 3 < joined.size() && joined[in] == 0xFF && joined[in + 1] == 0xD9 && joined[in + 2] == 0xFF &&
        joined[in + 3] == 0xD8) {
      in += 4;
      continue;
    }
    joined[out++] = joined[in++];
  }
  joined.resize(out);
  return joined;
}

std::unique_ptr<SwfMovie> parseSwf(std::span<const uint8_t> file) {
  if (file.size() < kHeaderFixedBytes ||
      std::string_view(reinterpret_cast<const char*>(file.data()), 3) != "FWS")
    return nullptr;
  auto movie = std::make_unique<SwfMovie>();
  movie->version = file[3];
  SwfBitReader r(file.subspan(kHeaderFixedBytes));
  movie->frameRect = readRect(r);
  uint16_t rate = r.u16();  // 8.8 fixed point, fraction first
  r.u16();                  // the frame count in the header; the ShowFrame tags are the truth
  if (!r.ok()) return nullptr;
  movie->frameRate = rate / 256.0;

  MovieBuilder builder(*movie);
  while (!r.atEnd()) {
    uint16_t header = r.u16();
    auto code = static_cast<TagCode>(header >> 6);
    size_t length = header & 0x3F;
    if (length == 0x3F) length = r.u32();
    auto body = r.bytes(length);
    if (!r.ok()) return nullptr;
    if (code == TagCode::End) break;
    if (!builder.tag(code, body) || builder.tooManyFrames()) return nullptr;
  }
  builder.finish();
  return movie;
}

}  // namespace quillon
