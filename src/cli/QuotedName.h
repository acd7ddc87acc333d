#pragma once

#include <string>
#include <string_view>

namespace quillon {

/// A file name as printed for a person or a script reading one name a line: unchanged when it
/// holds no control character, otherwise quoted the way GNU ls's shell-escape style does, so
/// that a newline in a name cannot make one path read as two and the text can be pasted into a
/// shell: 'a'$'\n''b'. Bytes that are not UTF-8, and control characters, are escaped; anything
/// else stays as it is.
[[nodiscard]] std::string quotedName(std::string_view name);

}  // namespace quillon
