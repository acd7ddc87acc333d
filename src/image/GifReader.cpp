/*
 * Parses a GIF up to its first image descriptor, then expands that image's LZW data into a
 * bottom-up DIB. openBytes leaves the read position at the minimum code size byte, where decode
 * picks up, so one successful parse serves one decode. Bytes flow from nextDataByte, which unwraps
 * the sub-blocks, through decodeLzw to writeIndex and nextRow. A read past the end gives 0 and
 * sets endOfFile_, which callers test after a group of reads: a header cut short fails, while
 * image data cut short still gives a picture.
 */
#include "image/GifReader.h"

#include <algorithm>
#include <cstring>

namespace quillon {
namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kPlainTextLabel = 0x01;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kCommentLabel = 0xFE;
constexpr uint8_t kApplicationLabel = 0xFF;

// decode tests only the sign of decodeLzw's result: data that ends early returns 0 and keeps its
// partial picture, a negative value discards it.
constexpr int kBadCodeSize = -20;

bool hasTable(uint8_t packed) { return (packed & 0x80) != 0; }
// The low three bits give 2 to 256 entries: 0 means 2 << 0 = 2, 7 means 2 << 7 = 256, so a table
// always fits ColourTable.
int tableEntries(uint8_t packed) { return 2 << (packed & 7); }

// The text must be in lower case, since only the file's bytes are folded. Its length decides how
// many bytes are compared, so they need no terminator.
bool equalsIgnoringCase(const uint8_t* bytes, const char* text) {
  for (int i = 0; text[i]; ++i) {
    uint8_t c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace

GifReader::GifReader() = default;
GifReader::~GifReader() = default;

uint8_t GifReader::readByte() {
  if (position_ >= bytes_.size()) {
    endOfFile_ = true;
    return 0;
  }
  return bytes_[position_++];
}

uint16_t GifReader::readU16() {
  // Read in a statement of its own, because the operands of | have no fixed order of evaluation.
  // The bytes 0x2C 0x01 give 0x012C = 300.
  const uint8_t low = readByte();
  return static_cast<uint16_t>(low | readByte() << 8);
}

void GifReader::readTable(ColourTable& table, uint8_t packed) {
  const int entries = tableEntries(packed);
  for (int i = 0; i < entries && !endOfFile_; ++i)
    for (uint8_t& c : table[static_cast<size_t>(i)]) c = readByte();
}

void GifReader::skipSubBlocks() {
  // A skip past the end is no error yet: the next read meets the end.
  for (uint8_t length = readByte(); length != 0 && !endOfFile_; length = readByte())
    position_ = std::min(position_ + length, bytes_.size());
}

bool GifReader::open(const std::string& path) {
  if (!ImageReader::open(path)) return false;
  // Only the first image is decoded: the pages of the frames behind it are never touched.
  fileBytes_ = readFileBytes(0, false);
  // The change check follows the parse because the parse itself reads the mapped bytes, and
  // headers taken from lost pages must not be accepted.
  if (!fileBytes_ ||
      !openBytes(std::span<const uint8_t>(fileBytes_.get(), static_cast<size_t>(fileLength_))) ||
      changedWhileRead()) {
    close();
    return false;
  }
  return true;
}

bool GifReader::openBytes(std::span<const uint8_t> bytes) {
  bytes_ = bytes;
  position_ = 0;
  endOfFile_ = false;
  if (!readHeader()) {
    close();
    return false;
  }
  ready_ = true;
  return true;
}

void GifReader::close() {
  ImageReader::close();
  bytes_ = {};
  fileBytes_.reset();
}

bool GifReader::changedWhileRead() {
  if (!fileChangedUnder(fileBytes_)) return false;
  failureReason_ = kChangedWhileRead;
  return true;
}

bool GifReader::readHeader() {
  uint8_t signature[6];
  for (uint8_t& b : signature) b = readByte();
  readU16();  // the logical screen's size is not used: the picture is the first image
  readU16();
  screenPacked_ = readByte();
  readByte();  // background index
  readByte();  // aspect ratio
  if (hasTable(screenPacked_)) readTable(globalTable_, screenPacked_);
  // One endOfFile_ test covers all the reads above, as a short file has merely filled them with
  // zeros.
  if (endOfFile_ || !equalsIgnoringCase(signature, "gif") ||
      !(equalsIgnoringCase(signature + 3, "87a") || equalsIgnoringCase(signature + 3, "89a")))
    return false;

  // Several extensions may precede the image; a later graphic control replaces the transparent
  // index of an earlier one.
  for (;;) {
    const uint8_t introducer = readByte();
    if (endOfFile_) return false;
    if (introducer == kExtensionIntroducer) {
      if (!readExtension()) return false;
      continue;
    }
    if (introducer != kImageSeparator) return false;  // a trailer or stray byte before any image
    readU16();                                        // position on the screen, not used
    readU16();
    imageWidth_ = readU16();
    imageHeight_ = readU16();
    imagePacked_ = readByte();
    if (hasTable(imagePacked_)) readTable(localTable_, imagePacked_);
    // The row writer relies on at least one row and one column: with a width of 0, writeIndex
    // would never meet its row end.
    return !endOfFile_ && imageWidth_ > 0 && imageHeight_ > 0;
  }
}

bool GifReader::readExtension() {
  switch (readByte()) {
    case kPlainTextLabel:
    case kApplicationLabel:
    case kCommentLabel:
      // Their own first sub-block holds their fixed fields; none of them is used.
      skipSubBlocks();
      break;
    case kGraphicControlLabel: {
      const uint8_t size = readByte();
      // A size byte is at most 255, so the array holds a block of any length.
      uint8_t fields[255] = {};
      for (int i = 0; i < size; ++i) fields[i] = readByte();
      // packed byte, 16-bit delay, transparent index
      transparentIndex_ = size >= 4 && (fields[0] & 1) ? fields[3] : -1;
      // A size of 0 was itself the terminator; skipping again would take the next block's
      // introducer for a length.
      if (size != 0) skipSubBlocks();
      break;
    }
    default:
      return false;
  }
  return !endOfFile_;
}

std::unique_ptr<PackedDib> GifReader::decode(bool wantAlpha) {
  if (!ready_) return nullptr;
  // Decoding uses up the read position, so a second call gives null until the headers are parsed
  // again.
  ready_ = false;

  const bool local = hasTable(imagePacked_);
  const bool global = hasTable(screenPacked_);
  const ColourTable& table = local ? localTable_ : globalTable_;
  hasTransparency_ = false;
  // An index outside the table in use counts as no transparency: index 7 with a table of 4 colours
  // leaves the picture opaque.
  if (transparentIndex_ >= 0 && (local || global) &&
      transparentIndex_ < tableEntries(local ? imagePacked_ : screenPacked_)) {
    const auto& c = table[static_cast<size_t>(transparentIndex_)];
    hasTransparency_ = true;
    transparentColour_ = uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16;
  }

  const bool alpha = wantAlpha && hasTransparency_;
  if (!createDib(alpha ? 32 : 24)) return nullptr;
  // Rows the data does not reach stay black (transparent with alpha).
  std::memset(dibBits_, 0, dibBitsSize_);
  bytesPerPixel_ = alpha ? 4 : 3;
  // Pixels are prepared once per index, in the DIB's byte order, so that writeIndex has only to
  // copy 3 or 4 bytes.
  for (size_t i = 0; i < pixelOf_.size(); ++i) {
    pixelOf_[i] = {table[i][2], table[i][1], table[i][0],
                   static_cast<uint8_t>(static_cast<int>(i) == transparentIndex_ ? 0 : 255)};
  }

  row_ = 0;
  pass_ = 1;
  column_ = 0;
  // The DIB is stored bottom row first, so the picture's top row is the last one in memory.
  rowOut_ = dibBits_ + static_cast<size_t>(imageHeight_ - 1) * getRowStride();
  // The file is checked again after the codes are read, since pages can be lost during the
  // decoding too.
  if (decodeLzw() < 0 || changedWhileRead()) {
    dib_.reset();
    return nullptr;
  }
  return std::move(dib_);
}

int GifReader::nextDataByte() {
  if (blockPosition_ == blockLength_) {
    const uint8_t length = readByte();
    // A zero-length block, or the file's end, while codes are still expected ends the image.
    if (endOfFile_ || length == 0) return -1;
    // A block that claims more than the file holds is cut to what is left. Those bytes are still
    // handed out, and the next refill returns -1.
    blockLength_ = static_cast<int>(std::min<size_t>(length, bytes_.size() - position_));
    std::memcpy(block_.data(), bytes_.data() + position_, static_cast<size_t>(blockLength_));
    position_ += static_cast<size_t>(blockLength_);
    blockPosition_ = 0;
    if (blockLength_ < length) endOfFile_ = true;
    if (blockLength_ == 0) return -1;
  }
  return block_[static_cast<size_t>(blockPosition_++)];
}

void GifReader::writeIndex(uint8_t index) {
  std::memcpy(rowOut_ + static_cast<size_t>(column_) * bytesPerPixel_, pixelOf_[index].data(),
              static_cast<size_t>(bytesPerPixel_));
  if (++column_ == imageWidth_) {
    column_ = 0;
    nextRow();
  }
}

// An interlaced picture of 5 rows is filled in the order 0, 4, 2, 1, 3: row 0 steps to 8, which is
// too far, so pass 2 starts at 4, and so on.
void GifReader::nextRow() {
  if (imagePacked_ & 0x40) {
    // The four interlace passes: rows 0, 8, …; 4, 12, …; 2, 6, …; 1, 3, ….
    static constexpr int kStart[] = {0, 0, 4, 2, 1};
    // Slot 0 is a filler, as pass_ counts from 1.
    static constexpr int kStep[] = {0, 8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= imageHeight_ && pass_ < 4) row_ = kStart[++pass_];
  } else {
    ++row_;
  }
  // Lines beyond the last row overwrite the bottom row.
  if (row_ >= imageHeight_) row_ = imageHeight_ - 1;
  rowOut_ = dibBits_ + static_cast<size_t>(imageHeight_ - 1 - row_) * getRowStride();
}

int GifReader::decodeLzw() {
  const int minimumSize = readByte();
  if (endOfFile_) return 0;
  if (minimumSize < 2 || minimumSize > 9) return kBadCodeSize;
  const int clearCode = 1 << minimumSize;
  const int endCode = clearCode + 1;
  // With a minimum size of 2, the literals are 0 to 3, clear is 4, end is 5 and the first string
  // gets code 6.
  const int firstFree = clearCode + 2;
  // Indices are bytes; with 9-bit codes the literals above 255 wrap into the byte range.
  for (int i = 0; i < clearCode; ++i) suffix_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);

  int width = minimumSize + 1;
  int nextFree = firstFree;
  int previous = -1;
  uint8_t firstChar = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  blockLength_ = blockPosition_ = 0;

  for (;;) {
    // Codes are packed low bit first. At most 11 bits are left over when a byte is added, so 32
    // bits are ample.
    while (bitCount < width) {
      const int byte = nextDataByte();
      if (byte < 0) return 0;
      bits |= static_cast<uint32_t>(byte) << bitCount;
      bitCount += 8;
    }
    int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bitCount -= width;

    if (code == clearCode) {
      width = minimumSize + 1;
      nextFree = firstFree;
      previous = -1;
      continue;
    }
    if (code == endCode) return 0;
    // The first code after a clear has no string before it, so it adds no table entry. It must be
    // a literal; anything higher is read as index 0.
    if (previous < 0) {
      if (code >= nextFree) code = 0;
      firstChar = suffix_[static_cast<size_t>(code)];
      writeIndex(firstChar);
      previous = code;
      continue;
    }

    // A code beyond the next free one is read as the next free one: previous string plus its
    // own first character.
    if (code > nextFree) code = nextFree;
    // Kept because the walk below changes code, while the next entry's prefix has to be the whole
    // string.
    const int current = code;
    size_t depth = 0;
    // This code names the entry about to be made. After literal 1, code 6 with 6 still free gives
    // the previous string plus its first character: 1, 1.
    if (code == nextFree) {
      stack_[depth++] = firstChar;
      code = previous;
    }
    // Prefixes lead from a string's last character to its first, so the characters are stacked and
    // then written in reverse.
    while (code >= firstFree) {
      if (depth == stack_.size()) return 0;
      stack_[depth++] = suffix_[static_cast<size_t>(code)];
      code = prefix_[static_cast<size_t>(code)];
    }
    if (depth == stack_.size()) return 0;
    firstChar = suffix_[static_cast<size_t>(code)];
    stack_[depth++] = firstChar;
    while (depth > 0) writeIndex(stack_[--depth]);

    // A full table stays as it is, and codes go on being read at 12 bits until a clear code comes.
    if (nextFree < kMaxCodes) {
      prefix_[static_cast<size_t>(nextFree)] = static_cast<uint16_t>(previous);
      suffix_[static_cast<size_t>(nextFree)] = firstChar;
      ++nextFree;
      // Codes widen as soon as the next free one needs another bit: when nextFree reaches 8, 3-bit
      // codes become 4-bit ones.
      if (nextFree == 1 << width && width < 12) ++width;
    }
    previous = current;
  }
}

}  // namespace quillon
