#pragma once

#include <cstdio>
#include <string>

namespace quillon {

/// Writes a file so that readers only ever see the old content or the complete new one: the
/// bytes go to a temporary file beside the target, which replaces the target in one rename once
/// everything was written. Destroying an uncommitted AtomicFile removes the temporary file and
/// leaves any existing target untouched.
///
/// Only a regular file is ever replaced: a target that exists as anything else (a device, a
/// FIFO, a socket, a directory) is refused, since renaming over it would swap a system object
/// for a movie, and so is a file the writer has no right to write. The new file takes the
/// permissions of the one it replaces.
class AtomicFile {
 public:
  explicit AtomicFile(std::string targetPath);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Creates the temporary file in the target's directory; false when it cannot be created or
  /// the target may not be replaced (error() says why).
  [[nodiscard]] bool open();
  /// The open temporary file, or null before open() and after commit().
  [[nodiscard]] std::FILE* stream() { return file_; }
  /// Flushes, closes and renames the temporary file over the target; false on any write, flush
  /// or rename error, in which case the temporary file is removed.
  [[nodiscard]] bool commit();
  /// Abandons the write: the temporary file is removed now.
  void discard();

  [[nodiscard]] const std::string& targetPath() const { return target_; }
  /// Why the last open() or commit() failed, in words for the user; empty after success.
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& why);
  void closeDirectory();

  std::string target_;
  std::string name_;  ///< the target's last component, relative to dirFd_
  std::string temp_;  ///< the temporary file's name, relative to dirFd_
  int dirFd_ = -1;
  std::FILE* file_ = nullptr;
  std::string error_;
};

/// Why `path` may not be written as a movie, or empty when it may: it exists and is not a
/// regular file, or it cannot be looked at. A missing file may be written.
[[nodiscard]] std::string whyTargetRefused(const std::string& path);

}  // namespace quillon
