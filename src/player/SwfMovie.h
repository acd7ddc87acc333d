#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quillon {

/// What the preview player knows of a movie, parsed once from the file's bytes. Plain values
/// only: the toolkit-side renderer turns them into paths and pictures.

/// Colours as straight RGBA.
struct SwfRgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const SwfRgba&) const = default;
};

/// The SWF MATRIX as numbers: x' = a·x + c·y + tx, y' = b·x + d·y + ty (translation in twips).
struct SwfTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

/// CXFORM(WITHALPHA): each channel becomes channel × mult / 256 + add.
struct SwfColorTransform {
  int16_t mult[4] = {256, 256, 256, 256};
  int16_t add[4] = {0, 0, 0, 0};
  [[nodiscard]] SwfRgba apply(SwfRgba c) const;
};

struct SwfRectangle {
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct SwfGradientStop {
  uint8_t ratio = 0;
  SwfRgba color;
};

struct SwfFillStyle {
  enum class Kind { Solid, LinearGradient, RadialGradient, Bitmap };
  Kind kind = Kind::Solid;
  SwfRgba color;
  SwfTransform matrix;  // gradient square or bitmap pixels to shape space
  std::vector<SwfGradientStop> stops;
  uint16_t bitmapId = 0;
  bool tiled = false;
};

struct SwfLineStyle {
  uint16_t width = 0;  // twips
  SwfRgba color;
};

/// One edge in shape coordinates (twips), with the styles on each side. Style numbers index the
/// shape's style lists from 1; 0 means none. Style arrays that a shape replaces midway are
/// appended to the lists, and the numbers are shifted to match.
struct SwfEdge {
  int32_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
  bool curved = false;
  uint32_t fill0 = 0, fill1 = 0, line = 0;
};

struct SwfShape {
  SwfRectangle bounds;
  std::vector<SwfFillStyle> fills;
  std::vector<SwfLineStyle> lines;
  std::vector<SwfEdge> edges;
};

struct SwfBitmap {
  /// One complete JPEG stream, the erroneous-header markers removed and any JPEGTables merged in.
  std::vector<uint8_t> jpeg;
};

/// A glyph is a shape with one implicit fill (style 1).
struct SwfFont {
  std::vector<SwfShape> glyphs;
};

struct SwfGlyphEntry {
  uint32_t index = 0;
  int32_t advance = 0;
};

/// A run of glyphs of one font, height and colour starting at (x, y) in text space.
struct SwfTextRun {
  uint16_t fontId = 0;
  uint16_t height = 0;  // twips; glyphs are designed on a 1024-unit square
  SwfRgba color;
  int32_t x = 0, y = 0;
  std::vector<SwfGlyphEntry> glyphs;
};

struct SwfText {
  SwfRectangle bounds;
  SwfTransform matrix;
  std::vector<SwfTextRun> runs;
};

struct SwfSound {
  uint8_t format = 0;    // 0 raw, 1 ADPCM, 2 MP3, 3 raw little-endian, ...
  uint8_t rateCode = 0;  // 5512.5, 11025, 22050, 44100 Hz
  bool is16Bit = false;
  bool stereo = false;
  uint32_t sampleCount = 0;  // sample frames
  uint8_t adpcmBits = 0;     // 2..5 bits per code, from the data's first bits; 0 for other formats
  std::vector<uint8_t> data;
  [[nodiscard]] int sampleRate() const;
};

/// What a SoundStreamHead announces for the blocks that follow it.
struct SwfSoundStreamFormat {
  uint8_t format = 0;  // as SwfSound
  uint8_t rateCode = 0;
  bool is16Bit = false;
  bool stereo = false;
  uint8_t adpcmBits = 0;  // as SwfSound, from the first block
  [[nodiscard]] int sampleRate() const;
};

using SwfCharacter = std::variant<SwfShape, SwfBitmap, SwfFont, SwfText, SwfSound>;

struct SwfPlaceOp {
  uint16_t depth = 0;
  bool move = false;
  std::optional<uint16_t> characterId;
  std::optional<SwfTransform> matrix;
  std::optional<SwfColorTransform> colorTransform;
  /// Which frame of a video stream it shows (or a morph's blend).
  std::optional<uint16_t> ratio;
  /// Set for a mask layer, which the preview does not draw.
  std::optional<uint16_t> clipDepth;
};

struct SwfRemoveOp {
  uint16_t depth = 0;
};

struct SwfBackgroundOp {
  SwfRgba color;
};

struct SwfStartSoundOp {
  uint16_t soundId = 0;
  bool syncStop = false;
  bool syncNoMultiple = false;
  uint16_t loopCount = 1;
};

using SwfFrameOp = std::variant<SwfPlaceOp, SwfRemoveOp, SwfBackgroundOp, SwfStartSoundOp>;

struct SwfFrameScript {
  std::vector<SwfFrameOp> ops;
  /// The stream sound that plays while this frame shows (a SoundStreamBlock's data).
  std::optional<std::vector<uint8_t>> streamBlock;
  /// The JPEG bytes of the pictures this frame defines (shared JPEGTables not counted).
  uint64_t pictureBytes = 0;
  /// The sample frames of this frame's stream block, as its size and format tell.
  uint64_t streamSampleFrames = 0;
};

/// A DefineVideoStream and what the movie's VideoFrame tags give it. A placement's ratio names
/// the frame shown, drawn at width × height pixels; the preview decodes Sorenson H.263 only.
struct SwfVideoStream {
  uint16_t declaredFrames = 0;
  uint16_t width = 0, height = 0;
  uint8_t codec = 0;  // 2 Sorenson H.263, 3 screen video, 4 VP6, 5 VP6 with alpha
  uint32_t framesFound = 0;
  uint64_t bytes = 0;  // all its VideoFrame data
  uint64_t largestFrame = 0;
  /// The coded frames by number, those within the declared count only, as players keep them
  /// (left empty in an outline).
  std::map<uint16_t, std::vector<uint8_t>> frames;
};

struct SwfMovie {
  uint8_t version = 0;
  SwfRectangle frameRect;  // twips
  double frameRate = 12;   // frames per second
  std::vector<SwfFrameScript> frames;
  std::map<uint16_t, SwfCharacter> dictionary;
  /// Set when the movie carries a stream sound.
  std::optional<SwfSoundStreamFormat> soundStream;
  /// The sounds a StartSound starts somewhere in the movie, each once, in the order first started.
  std::vector<uint16_t> startedSounds;
  std::map<uint16_t, SwfVideoStream> videoStreams;

  template <typename T>
  [[nodiscard]] const T* find(uint16_t id) const {
    auto it = dictionary.find(id);
    return it == dictionary.end() ? nullptr : std::get_if<T>(&it->second);
  }
};

}  // namespace quillon
