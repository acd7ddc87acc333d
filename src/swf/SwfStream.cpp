#include "swf/SwfStream.h"

#include <cstdio>

#include "base/AtomicFile.h"
#include "swf/SwfFile.h"

namespace quillon {
namespace {

constexpr uint64_t kEndTagLength = 2;

}  // namespace

SwfStream::SwfStream() = default;
SwfStream::~SwfStream() = default;

bool SwfStream::open(const std::string& path, Twips frameWidth, Twips frameHeight, Fixed8_8 frameRate,
                     CharacterIdCounter& ids, uint8_t version) {
  if (file_) return false;
  auto file = std::make_unique<AtomicFile>(path);
  if (!file->open()) return false;
  file_ = std::move(file);
  ids_ = &ids;
  width_ = frameWidth;
  height_ = frameHeight;
  rate_ = frameRate;
  version_ = version;
  const size_t headerLength = swfHeaderLength(frameWidth, frameHeight);
  SwfBuffer room;
  for (size_t i = 0; i < headerLength; ++i) room.writeByte(0);
  length_ = headerLength;
  if (!room.writeToFile(file_->stream())) return fail();
  return true;
}

bool SwfStream::add(const SwfTag& tag) {
  if (!file_) return false;
  if (tag.showsFrame() && frameCount_ >= SwfFile::kMaxFrames) return fail();
  SwfBuffer out;
  tag.write(out);
  // The End tag still has to follow: past this the header's 32-bit length cannot be right.
  if (length_ + out.length() + kEndTagLength > UINT32_MAX) {
    tooLong_ = true;
    return fail();
  }
  length_ += out.length();
  if (!out.writeToFile(file_->stream())) return fail();
  if (tag.showsFrame()) ++frameCount_;
  return true;
}

bool SwfStream::finish(std::unique_ptr<AtomicFile>* unlanded) {
  if (!file_) return false;
  if (ids_->exhausted()) return fail();
  SwfBuffer end;
  end.writeTagHeader(TagCode::End, 0);
  length_ += end.length();
  if (!end.writeToFile(file_->stream())) return fail();
  SwfBuffer header = swfHeader(static_cast<uint32_t>(length_), width_, height_, rate_,
                               static_cast<uint16_t>(frameCount_), version_);
  std::FILE* stream = file_->stream();
  if (std::fseek(stream, 0, SEEK_SET) != 0 || !header.writeToFile(stream)) return fail();
  // The file is complete, so the next movie numbers its characters from 1 again.
  ids_->reset();
  if (unlanded) {
    if (!file_->complete()) return fail();
    *unlanded = std::move(file_);
    return true;
  }
  const bool committed = file_->commit();
  file_.reset();
  return committed;
}

bool SwfStream::fail() {
  if (file_) {
    file_->discard();
    file_.reset();
    ids_->reset();
  }
  return false;
}

}  // namespace quillon
