#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/MovieInfo.h"

namespace quillon {

/// The lines --info prints for one movie, its name first.
[[nodiscard]] std::string movieInfoText(const MovieInfo& info);

/// One movie as a JSON object. Key names are fixed; numbers are numbers, absent parts null.
[[nodiscard]] std::string movieInfoJson(const MovieInfo& info);

/// quillon-convert --info: describes each file in turn, as text or as one JSON array, and answers
/// the exit status: 0 when every file is a whole movie, 1 when any is not (each is still
/// described as far as it can be).
int runMovieInfo(const std::vector<std::string>& paths, bool json, std::ostream& out, std::ostream& err);

}  // namespace quillon
