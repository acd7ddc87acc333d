/*
 * Puts a movie into a temporary file tag by tag. open() writes zeros as long as the header will
 * be, add() appends a tag and keeps the running length and frame count, and finish() appends the
 * End tag, seeks back and writes the real header over the zeros. A set file_ marks the stream as
 * open, so once a failure has dropped it, further calls answer that it was not opened.
 */
#include "swf/SwfStream.h"

#include <cerrno>
#include <cstdio>

#include "base/AtomicFile.h"
#include "swf/SwfFile.h"

namespace quillon {
namespace {

// The End tag has no body, so it is a bare two-byte tag header.
constexpr uint64_t kEndTagLength = 2;
constexpr const char* kNotWritten = "the movie could not be written out";
constexpr const char* kNotOpen = "it was not opened";

}  // namespace

SwfStream::SwfStream() = default;
SwfStream::~SwfStream() = default;

Status SwfStream::open(const std::string& path, Twips frameWidth, Twips frameHeight, Fixed8_8 frameRate,
                       CharacterIdCounter& ids, uint8_t version) {
  if (file_) return quillon::fail("it is being written already");
  auto file = std::make_unique<AtomicFile>(path);
  if (Status opened = file->open(); !opened) return opened;
  file_ = std::move(file);
  ids_ = &ids;
  width_ = frameWidth;
  height_ = frameHeight;
  rate_ = frameRate;
  version_ = version;
  // The header holds the frame size in a RECT whose length depends on the values, so finish() must
  // build it from the same size to fill exactly this room.
  const size_t headerLength = swfHeaderLength(frameWidth, frameHeight);
  SwfBuffer room;
  for (size_t i = 0; i < headerLength; ++i) room.writeByte(0);
  length_ = headerLength;
  if (!room.writeToFile(file_->stream())) return fail(kNotWritten, true);
  return {};
}

Status SwfStream::add(const SwfTag& tag) {
  if (!file_) return quillon::fail(kNotOpen);
  // Checked before anything is written, since finish() narrows the count to 16 bits.
  if (tag.showsFrame() && frameCount_ >= SwfFile::kMaxFrames)
    return fail("the movie holds more frames than a SWF file can");
  SwfBuffer out;
  tag.write(out);
  // The End tag still has to follow: past this the header's 32-bit length cannot be right.
  if (length_ + out.length() + kEndTagLength > UINT32_MAX) {
    tooLong_ = true;
    return fail("the movie would pass the 4 GiB a SWF file can hold");
  }
  length_ += out.length();
  if (!out.writeToFile(file_->stream())) return fail(kNotWritten, true);
  if (tag.showsFrame()) ++frameCount_;
  return {};
}

Status SwfStream::finish(std::unique_ptr<AtomicFile>* unlanded) {
  if (!file_) return quillon::fail(kNotOpen);
  if (ids_->exhausted()) return fail("the movie names more characters than 16-bit ids can");
  SwfBuffer end;
  end.writeTagHeader(TagCode::End, 0);
  length_ += end.length();
  if (!end.writeToFile(file_->stream())) return fail(kNotWritten, true);
  SwfBuffer header = swfHeader(static_cast<uint32_t>(length_), width_, height_, rate_,
                               static_cast<uint16_t>(frameCount_), version_);
  std::FILE* stream = file_->stream();
  if (std::fseek(stream, 0, SEEK_SET) != 0 || !header.writeToFile(stream)) return fail(kNotWritten, true);
  // The file is complete, so the next movie numbers its characters from 1 again.
  ids_->reset();
  if (unlanded) {
    // fail() is called for its clean-up alone; the caller gets the reason complete() gave.
    if (Status completed = file_->complete(); !completed) {
      (void)fail("");
      return completed;
    }
    *unlanded = std::move(file_);
    return {};
  }
  Status committed = file_->commit();
  file_.reset();
  return committed;
}

Failure SwfStream::fail(const char* why, bool systemRefused) {
  if (file_) {
    file_->discard();
    file_.reset();
    ids_->reset();
  }
  // Read after the clean-up, as the system's reason always was.
  return quillon::fail(why, systemRefused ? errno : 0);
}

}  // namespace quillon
