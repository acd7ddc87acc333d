#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Result.h"
#include "swf/SwfFile.h"
#include "swf/SwfTag.h"
#include "swf/SwfValues.h"

namespace quillon {

class AtomicFile;

/// An uncompressed SWF file of version 4 written tag by tag while the movie is still being made,
/// so that memory holds a frame, not the movie. The header's length and frame count are known
/// only at the end: room is left for the header and it is filled in just before the file takes
/// its name. The bytes are those SwfFile::write gives for the same tags.
class SwfStream {
 public:
  SwfStream();
  /// Abandons a stream that was not finished: its temporary file goes and an existing file at
  /// the path stays as it was.
  ~SwfStream();
  SwfStream(const SwfStream&) = delete;
  SwfStream& operator=(const SwfStream&) = delete;

  /// Creates the temporary file beside `path` and leaves room for the header, which finish()
  /// writes once the file's length and frame count are known. `ids` is the counter the tags take
  /// their ids from: the stream holds it until it ends, and resets it as SwfFile::write does.
  [[nodiscard]] Status open(const std::string& path, Twips frameWidth, Twips frameHeight, Fixed8_8 frameRate,
                            CharacterIdCounter& ids, uint8_t version = kSwfVersion);
  /// Writes the tag; a ShowFrame counts one frame. Fails, and the stream is dead, on a write
  /// error, past SwfFile::kMaxFrames frames, or as soon as the file could no longer end below
  /// 4 GiB, whose length the header could not say.
  [[nodiscard]] Status add(const SwfTag& tag);
  /// Writes the End tag and the header, and renames the file over the path. Fails when any step
  /// failed or a character id was asked for after the last one (the movie would repeat ids);
  /// then nothing is left behind. Given `unlanded`, the complete file is handed over there
  /// instead of being renamed, for movies that must land together (AtomicFile::commit).
  [[nodiscard]] Status finish(std::unique_ptr<AtomicFile>* unlanded = nullptr);

  [[nodiscard]] uint32_t frameCount() const { return frameCount_; }
  /// Whether the stream failed because the file would have passed the 4 GiB its header's
  /// length can say (no system error explains that failure).
  [[nodiscard]] bool tooLong() const { return tooLong_; }
  /// Bytes so far, header included.
  [[nodiscard]] uint64_t length() const { return length_; }

 private:
  /// Ends the stream as failed, for `why`; a write the system refused carries its error number.
  /// A file that was created resets the character ids, as a failed one-shot write does.
  Failure fail(const char* why, bool systemRefused = false);

  std::unique_ptr<AtomicFile> file_;
  CharacterIdCounter* ids_ = nullptr;
  Twips width_, height_;
  Fixed8_8 rate_;
  uint8_t version_ = kSwfVersion;
  uint32_t frameCount_ = 0;
  uint64_t length_ = 0;
  bool tooLong_ = false;
};

}  // namespace quillon
