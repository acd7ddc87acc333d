#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace quillon {

/// The kind of file a mode describes, as a phrase for messages: "a FIFO (named pipe)", "a
/// directory", "a character device", …
[[nodiscard]] const char* fileKindName(mode_t mode);

/// Why `path` cannot be read as an input, or empty when it can: it is missing or unreadable, or
/// it is not a regular file. The file is opened without blocking, so that a FIFO with no writer
/// or a device is refused at once instead of stopping the program in open() or feeding it
/// endless bytes; nothing is read from it.
[[nodiscard]] std::string whyInputRefused(const std::string& path);

/// `path` opened for reading in binary mode when it is a regular file; null otherwise (errno
/// says why, EINVAL for a file of another kind). Never blocks on a FIFO.
[[nodiscard]] std::FILE* openRegularFile(const std::string& path);

}  // namespace quillon
