#pragma once

#include <string>

#include "base/Result.h"

namespace quillon {

/// Moves a file to a new name, replacing an existing file there. Within one file system this is
/// one rename; across file systems the bytes are copied to a temporary file beside the target,
/// renamed into place, and only then is the source removed. A target that exists and is not a
/// regular file is never replaced (error number EEXIST). Fails, with nothing lost, carrying the
/// system's error number that tells why.
[[nodiscard]] Status moveFileReplacing(const std::string& from, const std::string& to);

}  // namespace quillon
