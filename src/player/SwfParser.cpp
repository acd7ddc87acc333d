#include "player/SwfParser.h"

#include <cstdint>
#include <string_view>

#include "player/SwfBitReader.h"
#include "player/SwfRecordParser.h"
#include "player/SwfTagParsers.h"

namespace quillon {
namespace {

using swfparse::TagCode;
using swfparse::TagReader;

constexpr size_t kHeaderFixedBytes = 8;  // signature, version, file length
constexpr size_t kMaxFrames = size_t{1} << 20;

struct TagEntry {
  TagCode code;
  TagReader read;
};

constexpr TagEntry kTagReaders[] = {
    {TagCode::ShowFrame, swfparse::readShowFrame},
    {TagCode::PlaceObject, swfparse::readPlaceObject},
    {TagCode::PlaceObject2, swfparse::readPlaceObject2},
    {TagCode::RemoveObject, swfparse::readRemoveObject},
    {TagCode::RemoveObject2, swfparse::readRemoveObject},
    {TagCode::SetBackgroundColor, swfparse::readSetBackgroundColor},
    {TagCode::DefineShape, swfparse::readDefineShape},
    {TagCode::DefineShape2, swfparse::readDefineShape},
    {TagCode::DefineShape3, swfparse::readDefineShape},
    {TagCode::JpegTables, swfparse::readJpegTables},
    {TagCode::DefineBits, swfparse::readDefineBits},
    {TagCode::DefineBitsJpeg2, swfparse::readDefineBits},
    {TagCode::DefineBitsJpeg3, swfparse::readDefineBits},
    {TagCode::DefineFont, swfparse::readDefineFont},
    {TagCode::DefineText, swfparse::readDefineText},
    {TagCode::DefineText2, swfparse::readDefineText},
    {TagCode::DefineSound, swfparse::readDefineSound},
    {TagCode::StartSound, swfparse::readStartSound},
    {TagCode::SoundStreamHead, swfparse::readSoundStreamHead},
    {TagCode::SoundStreamHead2, swfparse::readSoundStreamHead},
    {TagCode::SoundStreamBlock, swfparse::readSoundStreamBlock},
    {TagCode::DefineVideoStream, swfparse::readDefineVideoStream},
    {TagCode::VideoFrame, swfparse::readVideoFrame},
};

/// An outline reads no display list, shape, font or text: their records are what could grow
/// past the file's own size in memory, and an outline tells nothing of them.
bool inOutline(TagCode code) {
  switch (code) {
    case TagCode::ShowFrame:
    case TagCode::DefineBits:
    case TagCode::DefineBitsJpeg2:
    case TagCode::DefineBitsJpeg3:
    case TagCode::DefineSound:
    case TagCode::StartSound:
    case TagCode::SoundStreamHead:
    case TagCode::SoundStreamHead2:
    case TagCode::SoundStreamBlock:
    case TagCode::DefineVideoStream:
    case TagCode::VideoFrame:
      return true;
    default:
      return false;
  }
}

/// Null for a tag the preview does not show.
TagReader readerFor(TagCode code, bool outline) {
  if (outline && !inOutline(code)) return nullptr;
  for (const TagEntry& entry : kTagReaders)
    if (entry.code == code) return entry.read;
  return nullptr;
}

}  // namespace

std::unique_ptr<SwfMovie> parseSwf(std::span<const uint8_t> file, SwfParseDepth depth) {
  if (file.size() < kHeaderFixedBytes ||
      std::string_view(reinterpret_cast<const char*>(file.data()), 3) != "FWS")
    return nullptr;
  auto movie = std::make_unique<SwfMovie>();
  movie->version = file[3];
  SwfBitReader r(file.subspan(kHeaderFixedBytes));
  movie->frameRect = swfparse::readRect(r);
  uint16_t rate = r.u16();  // 8.8 fixed point, fraction first
  r.u16();                  // the frame count in the header; the ShowFrame tags are the truth
  if (!r.ok()) return nullptr;
  movie->frameRate = rate / 256.0;

  swfparse::MovieBuilder builder{*movie, {}, {}, depth == SwfParseDepth::Outline};
  while (!r.atEnd()) {
    uint16_t header = r.u16();
    auto code = static_cast<TagCode>(header >> 6);
    size_t length = header & 0x3F;
    if (length == 0x3F) length = r.u32();
    auto body = r.bytes(length);
    if (!r.ok()) return nullptr;
    if (code == TagCode::End) break;
    TagReader read = readerFor(code, builder.outline);
    if (read && !read(builder, code, body)) return nullptr;
    if (movie->frames.size() > kMaxFrames) return nullptr;
  }
  // A movie without a ShowFrame still shows what it placed, as one frame.
  if (movie->frames.empty() && !builder.current.ops.empty())
    movie->frames.push_back(std::move(builder.current));
  return movie;
}

}  // namespace quillon
