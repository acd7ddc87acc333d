#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConversionSettings.h"

namespace quillon {

/// What the command line asked for. The settings start as a fresh dialog's: no sound chosen.
struct CommandLineRequest {
  ConversionSettings settings;
  std::vector<std::string> inputs;
  bool skipExisting = false;
  /// --output-dir: the folder every movie of the run goes to; empty: beside its input.
  std::string outputDir;
  /// --keep-extension: movies are named NAME.EXT.swf, so that rose.gif and rose.png both keep one.
  bool keepExtension = false;
  /// --memory: the run's memory budget in MiB; 0 keeps the default.
  unsigned memoryMiB = 0;
  /// --info: the inputs are movies to describe, not to convert; --json describes them for scripts.
  bool info = false;
  bool json = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

/// Parses the arguments after the program name. Nothing, with the reason in `error`, for a usage
/// error: an unknown option, a missing or out-of-range value, -o with several inputs, no input.
[[nodiscard]] std::optional<CommandLineRequest> parseCommandLine(const std::vector<std::string>& args,
                                                                 std::string& error);

/// Where the movie of `input` goes in this run: -o's file, or the input's name (its extension
/// replaced by "swf", or kept before it) beside the input or in --output-dir's folder.
[[nodiscard]] std::string moviePathFor(const CommandLineRequest& request, const std::string& input);

/// Runs quillon-convert: converts the inputs, several at once within the --jobs budget, reports
/// each in input order, and answers the exit status (0 all converted, 1 any failed, 2 usage
/// error, 128 + the signal when a stop signal stopped it, 1 as well when its standard output
/// could not be written). Paths of written movies go to `out`, messages
/// to `err`; a progress bar is drawn on `err` only when `progressBar` is set (a terminal).
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool progressBar);

}  // namespace quillon
