#pragma once

#include <string>

namespace quillon {

/// Moves a file to a new name, replacing an existing file there. Within one file system this is
/// one rename; across file systems the bytes are copied to a temporary file beside the target,
/// renamed into place, and only then is the source removed. A target that exists and is not a
/// regular file is never replaced (errno EEXIST). False, with nothing lost, on failure; errno then
/// tells why.
[[nodiscard]] bool moveFileReplacing(const std::string& from, const std::string& to);

}  // namespace quillon
