#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/Result.h"

namespace quillon {

/// The kind of file a mode describes, as a phrase for messages: "a FIFO (named pipe)", "a
/// directory", "a character device", …
[[nodiscard]] const char* fileKindName(mode_t mode);

/// Why `path` cannot be read as an input, or empty when it can: it is missing or unreadable, or
/// it is not a regular file. The file is opened without blocking, so that a FIFO with no writer
/// or a device is refused at once instead of stopping the program in open() or feeding it
/// endless bytes; nothing is read from it.
[[nodiscard]] std::string whyInputRefused(const std::string& path);

struct RegularFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using RegularFile = std::unique_ptr<std::FILE, RegularFileCloser>;

/// `path` opened for reading in binary mode when it is a regular file, or why not: "it is not a
/// regular file" (error number EINVAL) or "it cannot be opened (…)" with the system's error
/// number. Never blocks on a FIFO.
[[nodiscard]] Result<RegularFile> openRegularFile(const std::string& path);

}  // namespace quillon
