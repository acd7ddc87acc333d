#pragma once

#include <string>

#include "base/Result.h"

namespace quillon {

/// Gives a written movie the name the person chose for it afterwards, replacing a file of that
/// name: the front ends reach the platform's file move only through here. Fails, with nothing
/// lost, carrying the system's error number that tells why.
[[nodiscard]] Status moveMovie(const std::string& from, const std::string& to);

}  // namespace quillon
