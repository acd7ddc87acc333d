// The pictures of an animated PNG (APNG: acTL, fcTL and fdAT chunks), composited with their
// blend and dispose operations. Each picture is decoded by libpng, through our PNG reader, from
// a one-picture PNG made of the file's header chunks and the picture's data.
#include <zlib.h>

#include <cstring>

#include "image/CanvasAnimation.h"
#include "image/PngReader.h"

namespace quillon {
namespace {

// Splits an animated PNG into its pictures and turns each one back into a complete still PNG that
// PngReader can decode. parse walks the chunks, gathering the header, the chunks the pictures
// share, and each picture's placement, delay and compressed pieces; it has to succeed before
// decodePicture is used. decodePicture has pictureFile assemble a file in memory, then decodes it
// with its alpha kept. Until then the pieces are spans into the caller's bytes, so those bytes
// must outlive the animation.
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// data stays empty until an IDAT or fdAT follows the picture's fcTL, which is how parse recognises
// a picture without data.
struct PngPicture {
  CanvasPlacement placement;
  std::vector<std::span<const uint8_t>> data;  ///< the zlib stream's pieces, in order
};

struct Chunk {
  std::string_view type;
  std::span<const uint8_t> data;
  std::span<const uint8_t> whole;  ///< length, type, data and CRC
};

class PngAnimation final : public CanvasAnimation {
 public:
  [[nodiscard]] bool parse(std::span<const uint8_t> bytes, std::string& reason);

 private:
  const CanvasPlacement& placement(size_t picture) const override { return pictures_[picture].placement; }
  std::unique_ptr<PackedDib> decodePicture(size_t picture, std::string& reason) const override;
  [[nodiscard]] std::vector<uint8_t> pictureFile(const PngPicture& p) const;

  std::span<const uint8_t> ihdr_;
  std::vector<std::span<const uint8_t>> shared_;  ///< whole chunks every picture needs (PLTE, tRNS, gAMA, …)
  std::vector<PngPicture> pictures_;
};

// The length counts the data alone while the CRC covers type and data, so start is taken after the
// length is written. Both numbers go out high byte first: a length of 13 becomes 00 00 00 0D.
void appendChunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> a,
                 std::span<const uint8_t> b = {}) {
  const auto length = static_cast<uint32_t>(a.size() + b.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(length >> s));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  const auto crc = static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
}

bool PngAnimation::parse(std::span<const uint8_t> bytes, std::string& reason) {
  std::vector<Chunk> chunks;
  // Starts behind the 8-byte signature. The 12 bytes are a chunk's length, type and CRC, so a
  // chunk without data still fits.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = be32(&bytes[at]);
    // The loop condition keeps this subtraction from wrapping. A chunk cut off by the end of the
    // file ends the walk, and the whole ones before it are still used.
    if (length > bytes.size() - at - 12) break;
    chunks.push_back({std::string_view(reinterpret_cast<const char*>(&bytes[at + 4]), 4),
                      bytes.subspan(at + 8, length), bytes.subspan(at, length + 12)});
    at += length + 12;
    if (chunks.back().type == "IEND") break;
  }
  if (chunks.empty() || chunks[0].type != "IHDR" || chunks[0].data.size() != 13) return false;
  ihdr_ = chunks[0].data;
  // Capped at 2^30 so that any 32-bit value in the file becomes a non-negative int.
  width_ = static_cast<int>(std::min<uint32_t>(be32(&ihdr_[0]), 1u << 30));
  height_ = static_cast<int>(std::min<uint32_t>(be32(&ihdr_[4]), 1u << 30));
  bool animated = false, seenData = false;
  uint32_t frames = 0;
  uint64_t pixels = 0;
  PngPicture* current = nullptr;
  for (size_t i = 1; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    if (c.type == "acTL" && c.data.size() == 8 && !seenData) {
      animated = true;
      frames = be32(&c.data[0]);
      plays_ = static_cast<int>(std::min<uint32_t>(be32(&c.data[4]), 1u << 20));
    } else if (c.type == "fcTL" && c.data.size() == 26) {
      // x + w could wrap in 32 bits, so the check below subtracts instead: on a canvas 100 wide, x
      // = 60 allows a w of up to 40.
      const uint32_t w = be32(&c.data[4]), h = be32(&c.data[8]), x = be32(&c.data[12]), y = be32(&c.data[16]);
      // A picture outside the canvas makes the animation invalid: the file is then a still.
      if (w == 0 || h == 0 || x > static_cast<uint32_t>(width_) || y > static_cast<uint32_t>(height_) ||
          w > static_cast<uint32_t>(width_) - x || h > static_cast<uint32_t>(height_) - y)
        return false;
      PngPicture p;
      p.placement.rect = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
      const uint16_t num = be16(&c.data[20]), den = be16(&c.data[22]);
      // A fraction of a second becomes whole milliseconds, with a zero denominator read as 100:
      // 1/30 gives 33 and 5/0 gives 50.
      addDelay(int64_t{num} * 1000 / (den == 0 ? 100 : den));
      p.placement.disposal = c.data[24] == 1   ? Disposal::Background
                             : c.data[24] == 2 ? Disposal::Previous
                                               : Disposal::Keep;
      p.placement.blend = c.data[25] == 1;
      // With nothing before it to go back to, the first picture's "previous" is the empty canvas.
      if (pictures_.empty() && p.placement.disposal == Disposal::Previous)
        p.placement.disposal = Disposal::Background;
      pixels += uint64_t{w} * h;
      pictures_.push_back(std::move(p));
      // Taken again after each push_back, which may move the elements and leave the old pointer
      // dangling.
      current = &pictures_.back();
      if (pictures_.size() > kMostAnimationPictures) break;
    } else if (c.type == "IDAT") {
      // From here on fdAT data is accepted, and other chunks are no longer gathered into shared_.
      seenData = true;
      // The default image is the first picture only when a fcTL came before it.
      if (current && pictures_.size() == 1) current->data.push_back(c.data);
    } else if (c.type == "fdAT" && c.data.size() > 4) {
      if (current && seenData) current->data.push_back(c.data.subspan(4));  // after the sequence number
    } else if (!seenData && c.type != "acTL" && c.type != "fcTL" && c.type != "IEND") {
      shared_.push_back(c.whole);
    }
  }
  if (!animated) return false;
  // Pictures beyond what acTL announces, or without data, are not shown.
  while (!pictures_.empty() && pictures_.back().data.empty()) {
    // Pictures and delays share an index, so both lists shrink together.
    pictures_.pop_back();
    delays_.pop_back();
  }
  if (frames < pictures_.size() && frames >= 1) {
    // With 3 announced and 5 found, the first 3 stay. An announced count of 0 trims nothing.
    pictures_.resize(frames);
    delays_.resize(frames);
  }
  // A gap before the last picture cannot be trimmed like the tail, as later pictures are
  // composited over what came before.
  for (const PngPicture& p : pictures_)
    if (p.data.empty()) return false;
  if (pictures_.size() < 2) return false;
  return withinLimits(pixels, reason) && startCanvas(reason);
}

std::vector<uint8_t> PngAnimation::pictureFile(const PngPicture& p) const {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t header[13];
  std::memcpy(header, ihdr_.data(), sizeof header);
  for (int i = 0; i < 4; ++i) {
    // The picture's own size replaces the canvas size, high byte first: a width of 300 becomes 00
    // 00 01 2C. Bit depth, colour type and the remaining header bytes stay as they were.
    header[i] = static_cast<uint8_t>(static_cast<uint32_t>(p.placement.rect.width) >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(p.placement.rect.height) >> (24 - 8 * i));
  }
  appendChunk(png, "IHDR", header);
  for (std::span<const uint8_t> chunk : shared_) png.insert(png.end(), chunk.begin(), chunk.end());
  // The CRC covers the chunk type, so fdAT data needs a new one once it is called IDAT; the shared
  // chunks above are unchanged and keep theirs.
  for (std::span<const uint8_t> piece : p.data) appendChunk(png, "IDAT", piece);
  appendChunk(png, "IEND", {});
  return png;
}

std::unique_ptr<PackedDib> PngAnimation::decodePicture(size_t picture, std::string& reason) const {
  // The reader borrows these bytes, so the vector has to live until decode returns.
  const std::vector<uint8_t> file = pictureFile(pictures_[picture]);
  PngReader reader;
  std::unique_ptr<PackedDib> dib = reader.openBytes(file) ? reader.decode(true) : nullptr;
  if (!dib) reason = reader.failureReason();
  return dib;
}

}  // namespace

Result<std::unique_ptr<AnimationDecoder>> openPngAnimation(std::span<const uint8_t> bytes) {
  auto png = std::make_unique<PngAnimation>();
  std::string reason;
  // Kept as its own statement because the call below moves both png and reason.
  const bool ok = png->parse(bytes, reason);
  return parsedAnimation(std::move(png), ok, std::move(reason));
}

}  // namespace quillon
