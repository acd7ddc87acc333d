#pragma once

#include <string>
#include <vector>

#include "base/Result.h"

namespace quillon {

/// The folder of Ruffle's web build that pages are made with; fails, saying why, when there is
/// none: $QUILLON_RUFFLE_DIR when set, else share/quillon/ruffle beside the program's bin/
/// folder, else the copy the build was configured with.
[[nodiscard]] Result<std::string> ruffleFolder();

/// The page of a conversion whose movies are `movies`, in order: NAME.html beside the movie
/// NAME.swf, or beside NAME-1.swf for a split clip's NAME-1.swf, NAME-2.swf...
[[nodiscard]] std::string pagePathFor(const std::vector<std::string>& movies);

/// The biggest movie a page carries a copy of for the browser to read from disk, where a page
/// may fetch nothing: the copy is a third larger than the movie and is held whole by the page.
inline constexpr unsigned long long kMostPageCopyBytes = 128ull << 20;

/// Writes the page at `pagePath` that plays `movies` (the first, which loads the others) in
/// Ruffle at their size, looping, and puts beside it what it needs to play from disk or from a
/// web server: ruffle/ (a copy of `ruffle`, with each .wasm also as a script, which a page opened
/// from disk may load where it may not fetch) and NAME.swf.js beside each movie NAME.swf of at
/// most kMostPageCopyBytes. Every file is written whole or not at all. Fails, saying why, when a
/// movie cannot be read or a file cannot be written.
[[nodiscard]] Status writeMoviePage(const std::string& pagePath, const std::vector<std::string>& movies,
                                    const std::string& ruffle);

}  // namespace quillon
