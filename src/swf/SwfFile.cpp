#include "swf/SwfFile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>

#include "base/AtomicFile.h"

namespace quillon {
namespace {

// Sizes below 16384 twips keep the classic 15-bit fields and so the 21-byte header; larger
// frames widen every field of the RECT to what the largest value needs.
constexpr unsigned kMinHeaderRectBits = 15;
constexpr size_t kHeaderBytesAroundRect = 8 + 4;  // signature, version, length | rate, count

unsigned headerRectBits(Twips frameWidth, Twips frameHeight) {
  return std::max(kMinHeaderRectBits, bitsNeeded(maxAbs(0, frameWidth.value(), 0, frameHeight.value()), 1));
}

}  // namespace

size_t swfHeaderLength(Twips frameWidth, Twips frameHeight) {
  const unsigned rectBits = 5 + 4 * headerRectBits(frameWidth, frameHeight);
  return kHeaderBytesAroundRect + (rectBits + 7) / 8;
}

SwfBuffer swfHeader(uint32_t fileLength, Twips frameWidth, Twips frameHeight, Fixed8_8 frameRate,
                    uint16_t frameCount, uint8_t version) {
  SwfBuffer header;
  header.writeString("FWS", false);
  header.writeByte(version);
  header.writeU32(fileLength);
  const unsigned n = headerRectBits(frameWidth, frameHeight);
  header.writeBits(n, 5);
  header.writeBits(0, n);
  header.writeBits(static_cast<uint32_t>(frameWidth.value()), n);
  header.writeBits(0, n);
  header.writeBits(static_cast<uint32_t>(frameHeight.value()), n);
  header.alignToByte();
  header.writeU16(frameRate.raw());
  header.writeU16(frameCount);
  return header;
}

void SwfFile::add(std::unique_ptr<SwfTag> tag) {
  if (!tag) return;
  if (tag->showsFrame()) ++frameCount_;
  tags_.push_back(std::move(tag));
}

Status SwfFile::write(const std::string& path, Twips frameWidth, Twips frameHeight, Fixed8_8 frameRate,
                      CharacterIdCounter& ids) {
  // A wrapped frame count would make players stop early or read past the end.
  if (frameCount_ > kMaxFrames) return fail("the movie holds more frames than a SWF file can");
  // Past the last 16-bit id the counter hands out 0, and the movie would name no character.
  if (ids.exhausted()) return fail("the movie names more characters than 16-bit ids can");

  AtomicFile file(path);
  if (Status opened = file.open(); !opened) return opened;

  const size_t headerLength = swfHeaderLength(frameWidth, frameHeight);
  SwfBuffer out;
  for (size_t i = 0; i < headerLength; ++i) out.writeByte(0);
  for (const auto& tag : tags_) tag->write(out);
  out.writeTagHeader(TagCode::End, 0);

  // The file exists now, so the next movie numbers its characters from 1 again, whatever follows.
  ids.reset();

  const uint64_t total = out.length();
  // The header's length field cannot say it.
  if (total > UINT32_MAX) return fail("the movie would pass the 4 GiB a SWF file can hold");

  SwfBuffer header = swfHeader(static_cast<uint32_t>(total), frameWidth, frameHeight, frameRate,
                               static_cast<uint16_t>(frameCount_));
  assert(header.length() == headerLength);
  std::ranges::copy(header.committedBytes(), out.committedBytes().begin());

  if (!out.writeToFile(file.stream())) return fail("the movie could not be written out", errno);
  return file.commit();
}

}  // namespace quillon
