#include "platform/FileMove.h"

#include <cerrno>
#include <cstdio>

#include "base/AtomicFile.h"

namespace quillon {

bool moveFileReplacing(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  // A rename would put the movie in place of a device, a FIFO or a socket of that name.
  if (!whyTargetRefused(to).empty()) {
    errno = EEXIST;
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;

  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  AtomicFile out(to);
  bool ok = out.open();
  char buffer[1 << 16];
  while (ok) {
    size_t n = std::fread(buffer, 1, sizeof buffer, in);
    if (n == 0) {
      ok = !std::ferror(in);
      break;
    }
    ok = std::fwrite(buffer, 1, n, out.stream()) == n;
  }
  const int error = errno;  // the caller tells the person why, so closing must not hide it
  std::fclose(in);
  if (!ok) {
    errno = error;
    return false;
  }
  if (!out.commit()) return false;
  return std::remove(from.c_str()) == 0;
}

}  // namespace quillon
