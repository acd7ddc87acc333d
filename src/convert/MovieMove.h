#pragma once

#include <string>

namespace quillon {

/// Gives a written movie the name the person chose for it afterwards, replacing a file of that
/// name: the front ends reach the platform's file move only through here. False, with nothing
/// lost, on failure; errno then tells why.
[[nodiscard]] bool moveMovie(const std::string& from, const std::string& to);

}  // namespace quillon
