#pragma once

#include <sys/types.h>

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

}  // namespace quillon
