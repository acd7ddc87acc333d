/*
 * Makes FIFOs, directories and socket nodes for tests, and reads a path's file type back.
 */
#include "support/NonRegularFiles.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quillon::test {

bool makeSpecialFile(SpecialKind kind, const std::string& path) {
  switch (kind) {
    case SpecialKind::Fifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case SpecialKind::Directory:
      return ::mkdir(path.c_str(), 0755) == 0;
    case SpecialKind::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The path must leave room for its terminating zero, which the copy below includes. Longer
      // paths fail before a socket is opened.
      if (path.size() >= sizeof address.sun_path) return false;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      // The node stays after the socket is closed, which is all a test needs.
      const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
  }
  return false;
}

mode_t fileType(const std::string& path) {
  struct stat info {};
  // lstat reports a symbolic link as a link, even a dangling one. Any failure gives 0, not just a
  // missing path.
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & S_IFMT;
}

}  // namespace quillon::test
