/*
 * Parses the arguments into a request, checks it, and runs the conversions it asks for. Everything
 * that can refuse the whole run comes before the first conversion: options, output folder,
 * terminal output, name collisions and the spooling of standard input. Then runBatch() calls one
 * lambda to convert each input and another to report it. The two share vectors indexed by input,
 * which carry movie names, sizes and skip reasons from the first to the second. The return value
 * is 0 for success, 1 for a failure, 2 for a refused request, or 128 plus the signal number.
 */
#include "cli/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "base/MemoryBudget.h"
#include "base/PathNames.h"
#include "base/SystemError.h"
#include "base/Trace.h"
#include "cli/BatchRun.h"
#include "cli/CommandLineOptions.h"
#include "cli/MovieInfoReport.h"
#include "cli/StopSignals.h"
#include "cli/QuotedName.h"
#include "cli/RunCollisions.h"
#include "cli/SkipExisting.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalUserInterface.h"
#include "convert/CompressionPool.h"
#include "convert/Generate.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0"
#endif

namespace quillon {
namespace {

constexpr const char* kUsage =
    "Usage: quillon-convert [options] INPUT...\n"
    "       quillon-convert --info [--json] MOVIE...\n"
    "Turns video clips and pictures into SWF movies. Video: .avi .mpg .mpeg .m1v .m2v .mov .mp4 .m4v\n"
    ".mkv .webm .flv .wmv .asf .ts .m2ts .mts .3gp .ogv .vob .dv .mxf .h264 .264 .hevc .h265 .ivf\n"
    ".y4m; pictures: .bmp .gif .jpg .jpeg .jpe .png .webp .tif .tiff .heic .heif .avif, and any\n"
    "picture file of those kinds whatever its name; an animated GIF, PNG or WebP becomes a movie\n"
    "at the frame rate. A short option's value may be attached (-q80), flags bundled (-vq80).\n"
    "An INPUT of - is standard input (with -o to name its movie).\n"
    "\n";

}  // namespace

// Walks the arguments once, letting each option apply itself to the request, then checks the
// options against each other. The cross-checks wait until after the loop because options may come
// in any order. Returns nullopt with the reason in `error`.
std::optional<CommandLineRequest> parseCommandLine(const std::vector<std::string>& arguments,
                                                   std::string& error) {
  CommandLineRequest request;
  std::string output;
  ParsedOptions parsed{request, output};
  bool onlyInputs = false;
  // Short options are taken as getopt takes them: a value may be attached ("-q80") and flags may
  // be bundled ("-vq80"). A bundle is split here into the options it stands for.
  std::vector<std::string> args = arguments;
  for (size_t i = 0; i < args.size(); ++i) {
    // A copy, not a reference: the insert below can move the strings of the vector.
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    if (!onlyInputs && arg.size() > 2 && arg[0] == '-' && arg[1] != '-') {
      const CommandLineOption* option = findShortOption(arg[1]);
      if (option != nullptr && option->takesValue()) {
        inlineValue = arg.substr(2);
      } else if (option != nullptr) {
        // The rest of the bundle becomes the next argument, to be read on the next pass: "-vq80"
        // turns into "-v" and "-q80", and the latter then splits into "-q" with the value "80".
        args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, "-" + arg.substr(2));
      } else {
        error = std::string("unknown option -") + arg[1];
        return std::nullopt;
      }
      arg.resize(2);
      args[i] = arg;
    }
    // A lone "-" is an input, and so is an empty argument. After "--" even names that start with a
    // dash land here.
    if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
      request.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyInputs = true;
      continue;
    }
    // "--name=value" is the same as "--name value".
    if (arg.rfind("--", 0) == 0) {
      if (auto eq = arg.find('='); eq != std::string::npos) {
        // "--name=" yields a value that is present but empty, so the next argument is not consumed
        // in its place.
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    const CommandLineOption* option = arg.rfind("--", 0) == 0
                                          ? findLongOption(std::string_view(arg).substr(2))
                                      : arg.size() == 2 ? findShortOption(arg[1])
                                                        : nullptr;
    // A flag takes no value, not even an attached one.
    if (option == nullptr || (!option->takesValue() && inlineValue)) {
      error = "unknown option " + args[i];
      return std::nullopt;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (option->takesValue()) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, which is how "-o -" gets its dash. The
      // increment keeps the loop from reading it again as an input.
      value = args[++i];
    }
    if (!option->apply(parsed, OptionUse{*option, arg, value}, error)) return std::nullopt;
  }
  // Help and version need no inputs, so they leave before the checks. An argument that failed to
  // parse has already ended the function, even when --help stood beside it.
  if (request.help || request.version) return request;
  if (request.json && !request.info) {
    error = "--json goes with --info";
    return std::nullopt;
  }
  if (request.inputs.empty()) {
    error = request.info ? "no movie to describe" : "no input file";
    return std::nullopt;
  }
  if (request.info) return request;
  if (std::count(request.inputs.begin(), request.inputs.end(), "-") > 1) {
    error = "standard input (-) can be read only once";
    return std::nullopt;
  }
  if (output.empty() &&
      std::find(request.inputs.begin(), request.inputs.end(), "-") != request.inputs.end()) {
    error = "standard input (-) needs -o FILE to name its movie, or -o - to send it to standard output";
    return std::nullopt;
  }
  if (!output.empty()) {
    if (request.inputs.size() > 1) {
      error = "--output takes one input only";
      return std::nullopt;
    }
    if (!request.outputDir.empty()) {
      error = "--output and --output-dir do not go together";
      return std::nullopt;
    }
    // For standard output this stores "-" itself; the conversion later replaces it with the path
    // of a scratch file.
    request.settings.requestedOutputPath = output;
    request.toStandardOutput = output == "-";
    if (request.toStandardOutput && request.settings.splitFrames > 0) {
      error = "-o - sends one movie to standard output, so it does not go with --split-frames";
      return std::nullopt;
    }
    if (request.toStandardOutput && request.settings.page) {
      error = "--page writes its page beside the movie, which -o - sends to standard output instead";
      return std::nullopt;
    }
    if (request.toStandardOutput && request.skipExisting) {
      error = "--skip-existing has no movie to look for when -o - sends it to standard output";
      return std::nullopt;
    }
  }
  return request;
}

// An explicit output path wins over everything else. Otherwise the name is built beside the input
// and, with an output folder, only its last component is kept: "in/a.avi" with the extension kept
// and the folder "out" gives "out/a.avi.swf".
std::string moviePathFor(const CommandLineRequest& request, const std::string& input) {
  if (!request.settings.requestedOutputPath.empty()) return request.settings.requestedOutputPath;
  const std::string beside = request.keepExtension ? input + ".swf" : outputPathFor(input);
  if (request.outputDir.empty()) return beside;
  const std::string& dir = request.outputDir;
  return dir + (dir.back() == '/' ? "" : "/") + nameOf(beside);
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool terminal) {
  RunConsole console;
  console.errIsTerminal = terminal;
  return runCommandLine(args, out, err, console);
}

// The checks run from cheapest to most involved, and each returns before any movie is written.
// Only after them does the run create its scratch folder, read standard input and start
// converting.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const RunConsole& console) {
  std::string error;
  auto request = parseCommandLine(args, error);
  if (!request) {
    err << "quillon-convert: " << error << "\nTry 'quillon-convert --help'.\n";
    return 2;
  }
  if (request->help) {
    out << kUsage << optionsHelp();
    return 0;
  }
  if (request->version) {
    out << "quillon-convert " << QUILLON_VERSION << '\n';
    return 0;
  }
  setTraceEnabled(request->verbose);
  if (request->info) return runMovieInfo(request->inputs, request->json, out, err);
  // The size must be set before a conversion reserves anything. Widening comes before the shift
  // because 4096 MiB is 2^32 bytes, one more than 32 bits can hold.
  if (request->memoryMiB > 0) runMemoryBudget().setTotal(uint64_t{request->memoryMiB} << 20);
  if (!request->outputDir.empty()) {
    struct stat info {};
    const bool found = ::stat(request->outputDir.c_str(), &info) == 0;
    // Saved at once, since later library calls may overwrite errno before the message is put
    // together.
    const int why = errno;
    if (!found || !S_ISDIR(info.st_mode)) {
      err << "quillon-convert: nothing was converted: the output folder " << quotedName(request->outputDir)
          << (found ? " is not a folder" : " cannot be opened (" + systemErrorMessage(why) + ")") << "\n";
      return 2;
    }
  }
  if (request->toStandardOutput && console.outIsTerminal) {
    err << "quillon-convert: nothing was converted: -o - would pour the movie onto the terminal; send "
           "standard "
           "output to a file or a program (> movie.swf, | ...), or name a file with -o\n";
    return 2;
  }
  if (const std::string clash = findRunCollision(*request); !clash.empty()) {
    err << "quillon-convert: nothing was converted: " << clash << "\n";
    return 2;
  }

  const std::vector<std::string>& inputs = request->inputs;
  // Standard input, and a movie bound for standard output, wait as files of the run's own.
  ScratchFolder scratch;
  std::string spooled, scratchMovie;
  const bool readsInput = std::find(inputs.begin(), inputs.end(), "-") != inputs.end();
  if (readsInput || request->toStandardOutput) {
    if (!scratch.create(error)) {
      err << "quillon-convert: nothing was converted: " << error << "\n";
      return 1;
    }
    if (request->toStandardOutput) scratchMovie = scratch.file("movie.swf");
  }
  const unsigned workers = workerCount(request->settings.jobs);
  // Inputs run side by side, each with an even share of the threads: a folder of pictures
  // spreads over the cores, a single clip gets them all.
  const unsigned concurrent = static_cast<unsigned>(std::min<size_t>(workers, inputs.size()));
  // With 8 workers, 3 inputs run together with 2 threads each, 20 inputs run 8 at a time with 1
  // each, and a single input gets all 8.
  const unsigned jobsEach = std::max(1u, workers / std::max(1u, concurrent));
  // Lines of inputs converted side by side are held until their turn; a lone input prints as it
  // goes.
  const bool held = concurrent > 1;
  const bool quiet = request->quiet;
  ProgressDisplay display;
  display.live = console.errIsTerminal && !quiet;
  // Off a terminal one input's movie path on stdout, or its failure, is result enough.
  display.results = !quiet && (console.errIsTerminal || inputs.size() > 1);
  display.columns = console.columns;
  display.measureColumns = console.measureColumns;
  display.clock = console.clock;
  RunProgress progress(err, inputs, display);

  // Standard input is copied to a scratch file here, on the calling thread, so the conversion can
  // open it by path like any other input. An empty path back means that the copy failed or was
  // stopped.
  if (readsInput) {
    const auto index = static_cast<size_t>(std::find(inputs.begin(), inputs.end(), "-") - inputs.begin());
    spooled =
        spoolInput(console.inFd, scratch, error, [&](uint64_t bytes) { progress.reading(index, bytes); });
    progress.reading(index, 0);
    if (spooled.empty()) {
      if (const int signal = stopSignal(); signal != 0) return 128 + signal;
      err << "quillon-convert: nothing was converted: " << error << "\n";
      // A terminal as standard input counts as a wrong request (2), any other failure to read as a
      // failed run (1).
      return console.inFd >= 0 && ::isatty(console.inFd) == 1 ? 2 : 1;
    }
  }

  // One slot per input, sized before the batch starts. Each conversion writes only to its own
  // index, so those running side by side need no lock, and the report reads a slot once its
  // conversion is done.
  std::vector<std::string> written(inputs.size());
  std::vector<std::string> skipped(inputs.size());
  std::vector<uint64_t> bytes(inputs.size(), 0);
  std::vector<size_t> movies(inputs.size(), 0);

  // May run on several threads at once, so whatever it changes is local, belongs to slot i, or
  // goes through `progress`.
  const auto convert = [&](size_t i) {
    BatchResult result;
    // A stopped run leaves the inputs after it alone.
    if (stopRequested()) return result;
    const bool fromInput = inputs[i] == "-";
    // Each input starts from the same settings: a conversion may change the sound choice, and one
    // input's type must not decide another's sound. Its movie numbers its own characters.
    ConversionSettings settings = request->settings;
    settings.inputPath = fromInput ? spooled : inputs[i];
    settings.jobs = jobsEach;
    settings.characterIds = std::make_shared<CharacterIdCounter>();
    if (!request->outputDir.empty() || request->keepExtension)
      settings.requestedOutputPath = moviePathFor(*request, inputs[i]);
    // Has to follow the assignment above, so that the scratch file wins over the "-" stored as the
    // requested path.
    if (request->toStandardOutput) settings.requestedOutputPath = scratchMovie;
    if (request->skipExisting) {
      const std::string target = moviePathFor(*request, inputs[i]);
      // The split count matters only for an input that converts as video; for others the check is
      // made with 0.
      const bool splits = convertsAsVideo(settings.inputPath);
      if (std::string found; moviesAreComplete(target, splits ? settings.splitFrames : 0, found)) {
        skipped[i] = found;
        // The report looks at the skip reason before the outcome, so a skipped input leaves the
        // exit status as it was.
        result.converted = true;
        return result;
      }
    }
    std::ostringstream lines;
    TerminalUserInterface ui(progress, i, held ? &lines : nullptr, quiet, fromInput ? "standard input" : "");
    progress.started(i);
    result.converted = generate(settings, ui);
    // Read after generate(), from this input's own settings. A movie written in parts lists them
    // all; otherwise the single output path stands for the result.
    const std::vector<std::string> paths =
        settings.outputParts.empty() ? std::vector<std::string>{settings.outputPath} : settings.outputParts;
    if (result.converted) {
      for (const std::string& path : paths) {
        struct stat info {};
        // A file that cannot be examined adds nothing to the size and does not fail the
        // conversion.
        if (::stat(path.c_str(), &info) == 0) bytes[i] += static_cast<uint64_t>(info.st_size);
      }
      movies[i] = paths.size();
    }
    if (result.converted && request->toStandardOutput) {
      // Only a complete movie reaches standard output, in one piece.
      bool sent = false;
      // `error` is shared by the whole run, but parsing allows -o - with one input only, so no
      // second conversion writes to it.
      progress.clearFor([&] { sent = sendFile(scratchMovie, out, error); });
      if (!sent) {
        result.converted = false;
        const std::string line = "quillon-convert: " + error + "\n";
        if (held)
          lines << line;
        else
          progress.print(line);
      }
    } else if (result.converted) {
      // A clip written as several movies names each of them, in order.
      for (const std::string& path : paths) written[i] += quotedName(path) + '\n';
    }
    progress.finished(i);
    // Taken last, so that a failed send is included in the held lines.
    result.messages = lines.str();
    return result;
  };

  int status = 0;
  bool stopped = false;
  // Called on the calling thread in input order, so it may change `status` and `stopped` without a
  // lock. Once `stopped` is set, the remaining results are dropped in silence.
  const auto report = [&](size_t i, const BatchResult& result) {
    if (stopped) return;
    progress.print(result.messages);
    if (!skipped[i].empty()) {
      if (display.results)
        progress.skipped(i, skipped[i]);
      else if (!quiet)
        progress.print("quillon-convert: " + quotedName(inputs[i]) + " skipped: " + skipped[i] + "\n");
      return;
    }
    // Comes before the signal check, so a movie finished before the run was stopped is still
    // named.
    if (result.converted && !written[i].empty()) progress.clearFor([&] { out << written[i] << std::flush; });
    // A stopped run says nothing more; the status is the shell's for a program ended by that
    // signal.
    if (const int signal = stopSignal(); signal != 0) {
      stopped = true;
      status = 128 + signal;
      return;
    }
    // Nobody reads the movies' names any more (a pipe's reader has gone): the rest of the run
    // would go unreported, so it stops as a signal would stop it, and fails.
    if (!out && !request->toStandardOutput) {
      const int why = errno;
      progress.print(std::string("quillon-convert: the run stops: its standard output cannot be written (") +
                     systemErrorMessage(why != 0 ? why : EIO) + ")\n");
      // Makes the conversions that have not begun return at once, while `stopped` silences their
      // results.
      requestStop();
      stopped = true;
      status = 1;
      return;
    }
    if (!result.converted) {
      if (display.results)
        progress.failed(i);
      else
        progress.print(
            "quillon-convert: " + (inputs[i] == "-" ? std::string("standard input") : quotedName(inputs[i])) +
            " was not converted\n");
      // Stays at 1 for the rest of the run: later successes do not clear it.
      status = 1;
    } else if (display.results) {
      progress.converted(i, bytes[i], movies[i]);
    }
  };
  runBatch(inputs.size(), concurrent, convert, report);
  // A run cut short, by a signal or by lost output, gets no summary.
  if (!stopped && !stopRequested()) progress.summarize();
  return status;
}

}  // namespace quillon
