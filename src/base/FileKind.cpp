#include "base/FileKind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/SystemError.h"

namespace quillon {

const char* fileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

Result<RegularFile> openRegularFile(const std::string& path) {
  const auto cannotOpen = [](int error) {
    return fail(std::string("it cannot be opened (") + systemErrorMessage(error) + ")", error);
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return cannotOpen(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail("it is not a regular file", EINVAL);
  }
  // Reads of a regular file never block anyway; the flag only kept open() from waiting.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    return cannotOpen(error);
  }
  return RegularFile(file);
}

std::string whyInputRefused(const std::string& path) {
  if (path.empty()) return "no file was given";
  // A device is not even opened: opening some (tapes, terminals) has effects of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return std::string("it is ") + fileKindName(info.st_mode) + ", not a regular file";
  // Opened all the same, to learn that it can be read, and looked at again through the open
  // file, since the name may have been given to something else in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::string("it cannot be opened (") + systemErrorMessage(errno) + ")";
  const bool examined = ::fstat(fd, &info) == 0;
  const int examineError = errno;
  ::close(fd);
  if (!examined) return std::string("it cannot be examined (") + systemErrorMessage(examineError) + ")";
  if (!S_ISREG(info.st_mode))
    return std::string("it is ") + fileKindName(info.st_mode) + ", not a regular file";
  return {};
}

}  // namespace quillon
