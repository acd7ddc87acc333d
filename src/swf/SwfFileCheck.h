#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quillon {

/// What the structure of a file on disk says about it as a movie, learnt from its header and
/// its tag headers alone (tag bodies are skipped, so a movie of gigabytes is checked in
/// milliseconds).
struct SwfFileFacts {
  /// An uncompressed SWF file whose header's length is the file's, whose tags follow each other
  /// up to an End tag that closes the file, and whose ShowFrames are as many as the header says.
  bool complete = false;
  /// Complete, of this system's version 4 and holding only tags this system writes: a movie a
  /// run of ours may replace or remove as its own.
  bool ours = false;
  uint32_t frameCount = 0;  ///< the header's, once complete
  std::string problem;      ///< why it is not complete, in words for a message
};

/// Examines an open file from its start.
[[nodiscard]] SwfFileFacts examineSwfFile(std::FILE* file);
/// Examines the file at `path`, which is opened only when it is a regular file.
[[nodiscard]] SwfFileFacts examineSwfFile(const std::string& path);

}  // namespace quillon
