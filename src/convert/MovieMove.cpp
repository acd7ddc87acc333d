/*
 * Forwards to the platform's replacing move and returns its result unchanged.
 */
#include "convert/MovieMove.h"

#include "platform/FileMove.h"

namespace quillon {

bool moveMovie(const std::string& from, const std::string& to) { return moveFileReplacing(from, to); }

}  // namespace quillon
