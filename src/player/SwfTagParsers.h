#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "player/SwfMovie.h"

/// The player's tag readers, one file per family of tags. parseSwf finds the reader of each tag
/// by its code; every reader looks at its own tag's body only and adds what it found to the
/// movie being built.
namespace quillon::swfparse {

/// The tag codes the preview reads; any other tag is skipped by its length.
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
  DefineVideoStream = 60,
  VideoFrame = 61,
};

/// What the tags of one movie add to, in file order.
struct MovieBuilder {
  SwfMovie& movie;
  /// The frame the display-list tags fill until the next ShowFrame.
  SwfFrameScript current;
  /// The last JPEGTables body, which DefineBits pictures lack.
  std::vector<uint8_t> jpegTables;
  /// Set for an outline (SwfParseDepth::Outline): readers keep counts and formats, no bytes.
  bool outline = false;
  /// Which ids movie.startedSounds holds already.
  std::vector<bool> soundStarted = std::vector<bool>(size_t{1} << 16);

  void define(uint16_t id, SwfCharacter character) {
    // A second definition under a used id is ignored, as players do.
    movie.dictionary.emplace(id, std::move(character));
  }
};

/// Reads one tag's body into the movie; false when the tag is damaged. The code tells the
/// versions of one tag apart.
using TagReader = bool (*)(MovieBuilder&, TagCode, std::span<const uint8_t>);

// Display list and frames (SwfControlParser.cpp).
bool readShowFrame(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readPlaceObject(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readPlaceObject2(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readRemoveObject(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readSetBackgroundColor(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);

// Shapes, all three versions (SwfShapeParser.cpp).
bool readDefineShape(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);

// JPEG pictures and their shared tables (SwfBitmapParser.cpp).
bool readJpegTables(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readDefineBits(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);

// Fonts and texts (SwfFontParser.cpp, SwfTextParser.cpp).
bool readDefineFont(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readDefineText(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);

// Event and stream sound (SwfSoundParser.cpp).
bool readDefineSound(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readStartSound(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readSoundStreamHead(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readSoundStreamBlock(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);

// Video streams and their frames (SwfVideoParser.cpp).
bool readDefineVideoStream(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);
bool readVideoFrame(MovieBuilder& builder, TagCode code, std::span<const uint8_t> body);

}  // namespace quillon::swfparse
