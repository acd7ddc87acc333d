/*
 * Judges a movie by walking its structure: the signature and length, the frame rectangle, then one
 * tag header after another, seeking past the bodies. The first mismatch ends the walk with a
 * reason, so complete is set only after the End tag and the frame count have been checked. Whether
 * the movie is also ours is gathered along the way and never stops the walk. The path overload
 * opens the file and delegates to the stream one.
 */
#include "swf/SwfFileCheck.h"

#include <cstring>
#include <memory>

#include "base/FileKind.h"
#include "swf/SwfFile.h"
#include "swf/TagCode.h"

namespace quillon {
namespace {

/// Reads exactly `count` bytes.
bool readBytes(std::FILE* file, uint8_t* into, size_t count) {
  // A count of 0 succeeds, which a one-byte rectangle relies on.
  return std::fread(into, 1, count, file) == count;
}

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

SwfFileFacts problem(const std::string& why) {
  // Everything but the reason keeps its default, so a failed check reports neither complete nor
  // ours, and 0 frames.
  SwfFileFacts facts;
  facts.problem = why;
  return facts;
}

}  // namespace

SwfFileFacts examineSwfFile(std::FILE* file) {
  uint8_t head[8];
  if (std::fseek(file, 0, SEEK_END) != 0) return problem("it cannot be read");
  const long size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return problem("it cannot be read");
  if (!readBytes(file, head, sizeof head) || head[1] != 'W' || head[2] != 'S' ||
      (head[0] != 'F' && head[0] != 'C'))
    return problem("it is no SWF movie");
  if (head[0] == 'C') return problem("it is a compressed SWF movie");
  const uint32_t length = littleEndian(head + 4, 4);
  if (length != static_cast<unsigned long>(size))
    return problem("it is " + std::to_string(size) + " bytes long, but its header says " +
                   std::to_string(length));
  // The frame rectangle: a 5-bit field width, then four fields of that width, padded to a byte.
  uint8_t rect[17];
  if (!readBytes(file, rect, 1)) return problem("its header is cut short");
  // The top five bits of the first byte give the field width: 15 makes 65 bits, hence 9 bytes. The
  // largest width, 31, makes 129 bits and 17 bytes, exactly the size of rect.
  const unsigned rectBytes = (5 + 4 * (rect[0] >> 3) + 7) / 8;
  uint8_t rateAndCount[4];
  if (!readBytes(file, rect + 1, rectBytes - 1) || !readBytes(file, rateAndCount, 4))
    return problem("its header is cut short");
  const uint32_t frameCount = littleEndian(rateAndCount + 2, 2);

  // Offset of the next unread byte, kept in step with the stream by hand; a 9-byte rectangle puts
  // the first tag at 21.
  long at = 8 + static_cast<long>(rectBytes) + 4;
  uint32_t shown = 0;
  bool onlyOurs = head[3] == kSwfVersion || head[3] == kVideoSwfVersion;
  // Only a video-stream movie is written as version 6, and only it holds video tags.
  bool video = false;
  for (;;) {
    uint8_t tagHead[6];
    if (size - at < 2 || !readBytes(file, tagHead, 2)) return problem("it ends without an End tag");
    // The low 6 bits hold the body length and the upper 10 the code: bytes 40 00 read as 0x0040,
    // code 1 with an empty body.
    const auto code = static_cast<uint16_t>(littleEndian(tagHead, 2) >> 6);
    long bodyLength = tagHead[0] & 0x3F;
    at += 2;
    // 0x3F is no length but the mark of the long form, whose real length follows in four bytes.
    if (bodyLength == 0x3F) {
      if (size - at < 4 || !readBytes(file, tagHead + 2, 4)) return problem("it ends inside a tag header");
      bodyLength = static_cast<long>(littleEndian(tagHead + 2, 4));
      at += 4;
    }
    // Seeking beyond the end of a file can succeed, so a short body has to be caught here by
    // comparing sizes.
    if (bodyLength > size - at) return problem("its last tag is cut short");
    onlyOurs = onlyOurs && isWrittenTagCode(code);
    video = video || code == static_cast<uint16_t>(TagCode::DefineVideoStream) ||
            code == static_cast<uint16_t>(TagCode::VideoFrame);
    if (code == static_cast<uint16_t>(TagCode::End)) {
      if (at + bodyLength != size) return problem("bytes follow its End tag");
      break;
    }
    if (code == static_cast<uint16_t>(TagCode::ShowFrame)) ++shown;
    at += bodyLength;
    if (std::fseek(file, at, SEEK_SET) != 0) return problem("it cannot be read");
  }
  if (shown != frameCount)
    return problem("it shows " + std::to_string(shown) + " frames, but its header says " +
                   std::to_string(frameCount));
  SwfFileFacts facts;
  facts.complete = true;
  // Version 6 and video tags must occur together: a version 4 movie with a video tag is not ours,
  // nor is a version 6 movie without one.
  facts.ours = onlyOurs && video == (head[3] == kVideoSwfVersion);
  facts.frameCount = frameCount;
  return facts;
}

SwfFileFacts examineSwfFile(const std::string& path) {
  const Result<RegularFile> file = openRegularFile(path);
  if (!file) return problem(file.reason());
  return examineSwfFile(file->get());
}

}  // namespace quillon
