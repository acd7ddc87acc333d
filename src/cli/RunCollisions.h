#pragma once

#include <string>

#include "cli/CommandLine.h"

namespace quillon {

/// Why the run would destroy its own work, or empty when it would not: an input's movie would
/// replace another input of the run, the sound file, or a movie written for an earlier input
/// (a.avi and a.mpg both make a.swf). A clip split into several movies may write name-N.swf for
/// any N. Names are compared as files, so ./a.swf and a.swf meet;
/// a movie that would replace its own input is left to the conversion, which refuses it.
[[nodiscard]] std::string findRunCollision(const CommandLineRequest& request);

}  // namespace quillon
