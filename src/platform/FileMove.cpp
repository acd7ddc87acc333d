#include "platform/FileMove.h"

#include <cerrno>
#include <cstdio>

#include "base/AtomicFile.h"

namespace quillon {

Status moveFileReplacing(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return fail("no file name was given", ENOENT);
  // A rename would put the movie in place of a device, a FIFO or a socket of that name.
  if (const std::string why = whyTargetRefused(to); !why.empty()) return fail(why, EEXIST);
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EXDEV) return fail("it cannot be renamed", errno);

  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return fail("it cannot be read", errno);
  AtomicFile out(to);
  Status opened = out.open();
  bool ok = opened.ok();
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
  if (!opened) return opened;
  if (!ok) return fail("it cannot be copied", error);
  if (Status committed = out.commit(); !committed) return committed;
  if (std::remove(from.c_str()) != 0) return fail("its old name cannot be removed", errno);
  return {};
}

}  // namespace quillon
