// The pictures of a GIF89a file, composited with their disposal methods and transparency. Each
// picture is decoded by our GIF reader from a one-picture GIF made of its own bytes, so there
// is one LZW decoder in the code base.
#include <cstring>

#include "image/CanvasAnimation.h"
#include "image/GifReader.h"

namespace quillon {
namespace {

struct GifPicture {
  CanvasPlacement placement;  ///< GIF pictures are always drawn over the canvas
  uint8_t packed = 0;         ///< the image descriptor's flags: local table, interlace
  size_t localTable = 0;      ///< offset of the local colour table, 0 without one
  size_t localTableSize = 0;
  size_t data = 0, dataEnd = 0;  ///< the LZW minimum code size byte up to after the terminator
  int transparentIndex = -1;
};

class GifAnimation final : public CanvasAnimation {
 public:
  explicit GifAnimation(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool parse(std::string& reason);

 private:
  const CanvasPlacement& placement(size_t picture) const override { return pictures_[picture].placement; }
  std::unique_ptr<PackedDib> decodePicture(size_t picture, std::string& reason) const override;
  [[nodiscard]] std::vector<uint8_t> pictureFile(const GifPicture& p) const;

  std::span<const uint8_t> bytes_;
  uint8_t screenPacked_ = 0;
  size_t globalTableSize_ = 0;
  std::vector<GifPicture> pictures_;
};

/// Reads the file's bytes with bounds checks; a read past the end sets `over` and gives 0.
struct Cursor {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool over = false;
  uint8_t u8() {
    if (at >= bytes.size()) {
      over = true;
      return 0;
    }
    return bytes[at++];
  }
  uint16_t u16() {
    const uint8_t lo = u8();
    return static_cast<uint16_t>(lo | u8() << 8);
  }
  void skip(size_t n) {
    if (n > bytes.size() - std::min(at, bytes.size())) {
      at = bytes.size();
      over = true;
    } else {
      at += n;
    }
  }
  /// Past a chain of data sub-blocks and its terminator.
  void skipSubBlocks() {
    for (uint8_t n = u8(); n != 0 && !over; n = u8()) skip(n);
  }
};

bool GifAnimation::parse(std::string& reason) {
  Cursor c{bytes_};
  c.skip(6);
  width_ = c.u16();
  height_ = c.u16();
  screenPacked_ = c.u8();
  c.skip(2);
  if (screenPacked_ & 0x80) globalTableSize_ = size_t{3} << ((screenPacked_ & 7) + 1);
  c.skip(globalTableSize_);
  int transparent = -1;
  int delay = 0;
  Disposal disposal = Disposal::Keep;
  bool loops = false;
  int loopCount = 0;
  uint64_t pixels = 0;
  while (!c.over) {
    const uint8_t block = c.u8();
    if (block == 0x3B || c.over) break;
    if (block == 0x21) {
      const uint8_t label = c.u8();
      if (label == 0xF9) {
        const size_t start = c.at;
        const uint8_t size = c.u8();
        const uint8_t packed = c.u8();
        delay = c.u16();
        const uint8_t index = c.u8();
        if (size >= 4) {
          transparent = packed & 1 ? index : -1;
          const int method = (packed >> 2) & 7;
          disposal = method == 2 ? Disposal::Background : method == 3 ? Disposal::Previous : Disposal::Keep;
        }
        c.at = start;
        c.skipSubBlocks();
      } else if (label == 0xFF) {
        // NETSCAPE2.0 (or ANIMEXTS1.0): sub-block 1 holds the loop count, 0 for ever.
        const uint8_t size = c.u8();
        const size_t id = c.at;
        c.skip(size);
        const bool netscape = size == 11 && !c.over &&
                              (std::memcmp(&bytes_[id], "NETSCAPE2.0", 11) == 0 ||
                               std::memcmp(&bytes_[id], "ANIMEXTS1.0", 11) == 0);
        for (uint8_t n = c.u8(); n != 0 && !c.over; n = c.u8()) {
          const size_t sub = c.at;
          c.skip(n);
          if (netscape && n >= 3 && !c.over && bytes_[sub] == 1) {
            loops = true;
            loopCount = bytes_[sub + 1] | bytes_[sub + 2] << 8;
          }
        }
      } else {
        c.skipSubBlocks();
      }
      continue;
    }
    if (block != 0x2C) break;  // a stray byte ends the pictures, as it does in browsers
    GifPicture p;
    p.placement.rect.x = c.u16();
    p.placement.rect.y = c.u16();
    p.placement.rect.width = c.u16();
    p.placement.rect.height = c.u16();
    p.packed = c.u8();
    if (p.packed & 0x80) {
      p.localTable = c.at;
      p.localTableSize = size_t{3} << ((p.packed & 7) + 1);
      c.skip(p.localTableSize);
    }
    p.data = c.at;
    c.skip(1);  // the minimum code size
    c.skipSubBlocks();
    // A picture cut off in its data is shown as far as it goes.
    if (p.data >= bytes_.size()) break;
    p.dataEnd = std::min(c.at, bytes_.size());
    p.transparentIndex = transparent;
    p.placement.disposal = disposal;
    // Browsers grow a screen too small for the first picture to hold it.
    if (pictures_.empty()) {
      width_ = std::max(width_, p.placement.rect.x + p.placement.rect.width);
      height_ = std::max(height_, p.placement.rect.y + p.placement.rect.height);
    }
    pixels += static_cast<uint64_t>(p.placement.rect.width) * static_cast<uint64_t>(p.placement.rect.height);
    pictures_.push_back(p);
    addDelay(int64_t{delay} * 10);
    transparent = -1;
    delay = 0;
    disposal = Disposal::Keep;
    if (pictures_.size() > kMostAnimationPictures) break;
  }
  // A loop count of n repeats the animation n times after the first showing.
  plays_ = !loops ? 1 : loopCount == 0 ? 0 : loopCount + 1;
  if (pictures_.size() < 2) return false;
  if (!withinLimits(pixels, reason)) return false;
  for (const GifPicture& p : pictures_)
    if (static_cast<uint64_t>(p.placement.rect.width) * p.placement.rect.height >
        static_cast<uint64_t>(width_) * height_) {
      reason = "a picture of the animation claims " + std::to_string(p.placement.rect.width) + " \u00d7 " +
               std::to_string(p.placement.rect.height) + " pixels, more than its " + std::to_string(width_) +
               " \u00d7 " + std::to_string(height_) + " screen";
      return false;
    }
  return startCanvas(reason);
}

std::vector<uint8_t> GifAnimation::pictureFile(const GifPicture& p) const {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  auto u16 = [&](int v) {
    gif.push_back(static_cast<uint8_t>(v));
    gif.push_back(static_cast<uint8_t>(v >> 8));
  };
  u16(p.placement.rect.width);
  u16(p.placement.rect.height);
  gif.push_back(static_cast<uint8_t>(screenPacked_ & 0x87));
  gif.push_back(0);
  gif.push_back(0);
  gif.insert(gif.end(), bytes_.begin() + 13,
             bytes_.begin() + 13 + static_cast<std::ptrdiff_t>(globalTableSize_));
  if (p.transparentIndex >= 0)
    gif.insert(gif.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(p.transparentIndex), 0});
  gif.push_back(0x2C);
  u16(0);
  u16(0);
  u16(p.placement.rect.width);
  u16(p.placement.rect.height);
  gif.push_back(p.packed);
  if (p.localTable)
    gif.insert(gif.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(p.localTable),
               bytes_.begin() +
                   static_cast<std::ptrdiff_t>(std::min(p.localTable + p.localTableSize, bytes_.size())));
  gif.insert(gif.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(p.data),
             bytes_.begin() + static_cast<std::ptrdiff_t>(p.dataEnd));
  gif.push_back(0x3B);
  return gif;
}

std::unique_ptr<PackedDib> GifAnimation::decodePicture(size_t picture, std::string& reason) const {
  const std::vector<uint8_t> file = pictureFile(pictures_[picture]);
  GifReader reader;
  std::unique_ptr<PackedDib> dib = reader.openBytes(file) ? reader.decode(true) : nullptr;
  if (!dib) reason = reader.failureReason();
  return dib;
}

}  // namespace

Result<std::unique_ptr<AnimationDecoder>> openGifAnimation(std::span<const uint8_t> bytes) {
  auto gif = std::make_unique<GifAnimation>(bytes);
  std::string reason;
  const bool ok = gif->parse(reason);
  return parsedAnimation(std::move(gif), ok, std::move(reason));
}

}  // namespace quillon
