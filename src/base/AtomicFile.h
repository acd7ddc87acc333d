#pragma once

#include <cstdio>
#include <string>

#include "base/Result.h"

namespace quillon {

/// Writes a file so that readers only ever see the old content or the complete new one: the
/// bytes go to a temporary file beside the target, which replaces the target in one rename once
/// everything was written. Destroying an uncommitted AtomicFile removes the temporary file and
/// leaves any existing target untouched.
///
/// A target that is a symbolic link is written as `cp` writes through one: the new content
/// replaces the file the link names (its temporary file beside that file) and the link stays; a
/// link to nothing is refused. Only a regular file is ever replaced: a target that exists as
/// anything else (a device, a FIFO, a socket, a directory) is refused, since renaming over it
/// would swap a system object for a movie, and so is a file the writer has no right to write.
/// The new file takes the permissions of the one it replaces.
class AtomicFile {
 public:
  explicit AtomicFile(std::string targetPath);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Creates the temporary file in the target's directory; fails, saying why, when it cannot be
  /// created or the target may not be replaced. Each failure carries the system's error number
  /// the failing call left, which callers that word the failure themselves quote.
  [[nodiscard]] Status open();
  /// The open temporary file, or null before open() and after complete() or commit().
  [[nodiscard]] std::FILE* stream() { return file_; }
  /// Flushes and closes the temporary file, which then waits, holding no file descriptor, for
  /// commit(): files that must land together are all completed first. False on a write or flush
  /// error, in which case the temporary file is removed.
  [[nodiscard]] Status complete();
  /// Completes the file if that was not done, and renames the temporary file over the target;
  /// false on any write, flush or rename error, in which case the temporary file is removed.
  [[nodiscard]] Status commit();
  /// Abandons the write: the temporary file is removed now.
  void discard();

  [[nodiscard]] const std::string& targetPath() const { return target_; }

 private:
  Failure fail(std::string why) const;
  void closeDirectory();
  bool openDirectory();

  std::string target_;
  std::string dir_;   ///< the folder of the file the target names, links followed
  std::string name_;  ///< that file's last component, relative to dirFd_
  std::string temp_;  ///< the temporary file's name, relative to dirFd_
  int dirFd_ = -1;
  std::FILE* file_ = nullptr;
};

/// Why `path` may not be written as a movie, or empty when it may: it exists and is not a
/// regular file, it is a symbolic link to nothing, or it cannot be looked at. A missing file may
/// be written.
[[nodiscard]] std::string whyTargetRefused(const std::string& path);

/// The file a path names once symbolic links are followed, as `cp` writes through them: the path
/// itself when it is no link (or does not exist). Empty, with the reason in `why`, for a link to
/// nothing or a chain of links too long to follow.
[[nodiscard]] std::string followLinks(const std::string& path, std::string& why);

/// Removes the temporary file of every AtomicFile not yet committed or discarded, and from then
/// on keeps any from being created, renamed or removed: for a process that is about to end at
/// once, such as on a second stop signal. Never returns the lock it takes, so it is called only
/// on the way out.
void removeTemporaryFilesForGood();

}  // namespace quillon
