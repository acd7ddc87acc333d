#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/RunProgress.h"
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
  /// --quiet: nothing on stderr but errors.
  bool quiet = false;
  /// -o -: the movie goes to standard output once it is complete.
  bool toStandardOutput = false;
  /// --info: the inputs are movies to describe, not to convert; --json describes them for scripts.
  bool info = false;
  bool json = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

/// Parses the arguments after the program name. Nothing, with the reason in `error`, for a usage
/// error: an unknown option, a missing or out-of-range value, -o with several inputs, no input,
/// standard input ("-") twice or without -o to name its movie, -o - with --split-frames.
[[nodiscard]] std::optional<CommandLineRequest> parseCommandLine(const std::vector<std::string>& args,
                                                                 std::string& error);

/// Where the movie of `input` goes in this run: -o's file, or the input's name (its extension
/// replaced by "swf", or kept before it) beside the input or in --output-dir's folder.
[[nodiscard]] std::string moviePathFor(const CommandLineRequest& request, const std::string& input);

/// What the run is connected to, as main() finds it; tests set their own.
struct RunConsole {
  /// Standard error is a terminal: the live progress line is drawn.
  bool errIsTerminal = false;
  /// Standard output is a terminal, on which -o - will not pour a movie.
  bool outIsTerminal = false;
  /// Standard input, read for the input "-"; -1 when there is none.
  int inFd = -1;
  unsigned columns = 80;
  /// The terminal's width now, or 0 when it cannot tell; empty: `columns` holds.
  std::function<unsigned()> measureColumns;
  /// Empty: the steady clock.
  ProgressClock clock;
};

/// Runs quillon-convert: converts the inputs, several at once within the --jobs budget, reports
/// each in input order, and answers the exit status (0 all converted, 1 any failed, 2 usage
/// error, 128 + the signal when a stop signal stopped it, 1 as well when its standard output
/// could not be written). Paths of written movies go to `out` (or, for -o -, the movie itself),
/// messages to `err`, with progress drawn on it when it is a terminal.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const RunConsole& console);
/// The same with nothing on standard input; `terminal`: standard error is a terminal.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace quillon
