#pragma once

#include <cstdio>
#include <string>

namespace quillon {

/// Writes a file so that readers only ever see the old content or the complete new one: the
/// bytes go to a temporary file beside the target, which replaces the target in one rename once
/// everything was written. Destroying an uncommitted AtomicFile removes the temporary file and
/// leaves any existing target untouched.
class AtomicFile {
 public:
  explicit AtomicFile(std::string targetPath);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Creates the temporary file in the target's directory; false when it cannot be created.
  [[nodiscard]] bool open();
  /// The open temporary file, or null before open() and after commit().
  [[nodiscard]] std::FILE* stream() { return file_; }
  /// Flushes, closes and renames the temporary file over the target; false on any write, flush
  /// or rename error, in which case the temporary file is removed.
  [[nodiscard]] bool commit();
  /// Abandons the write: the temporary file is removed now.
  void discard();

  [[nodiscard]] const std::string& targetPath() const { return target_; }

 private:
  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

}  // namespace quillon
