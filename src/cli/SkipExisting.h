#pragma once

#include <string>

namespace quillon {

/// Whether an input whose movie would be `movie` is done already: its movie is complete (a SWF
/// file whose header, length and tags check out) or, for a clip split at splitFrames, so is
/// every movie of the set, name-1.swf to name-N.swf, each but the last of splitFrames frames.
/// Anything else there, a broken movie included, is converted again. On true, `what` names the
/// movies found.
[[nodiscard]] bool moviesAreComplete(const std::string& movie, unsigned splitFrames, std::string& what);

}  // namespace quillon
