/*
 * Hands both paths straight to the platform's replacing move, returning its status.
 */
#include "convert/MovieMove.h"

#include "platform/FileMove.h"

namespace quillon {

Status moveMovie(const std::string& from, const std::string& to) { return moveFileReplacing(from, to); }

}  // namespace quillon
