#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/SwfListing.h"

namespace quillon::test {

/// What would make a player refuse or misplay a written movie, one line per fault (empty when
/// none): a header whose FileLength or frame count is not the file's own, no End tag, a character
/// id of 0 or defined twice, and a character used (placed, removed, started, a shape's bitmap fill,
/// a text's font) before a definition of the right kind.
[[nodiscard]] std::vector<std::string> movieStructureFaults(std::span<const uint8_t> file);

/// Reads a movie a conversion wrote, records a test failure naming each structural fault, and
/// returns it taken apart. Conversion tests read their output through this, so every movie they
/// make is checked.
[[nodiscard]] SwfView readMovie(const std::string& path);
[[nodiscard]] SwfView readMovie(std::span<const uint8_t> file);

}  // namespace quillon::test
