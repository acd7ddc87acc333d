#include "cli/CommandLine.h"

#include <charconv>
#include <ostream>

#include "base/Trace.h"
#include "cli/TerminalUserInterface.h"
#include "convert/Generate.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0"
#endif

namespace quillon {
namespace {

constexpr const char* kUsage =
    "Usage: quillon-convert [options] INPUT...\n"
    "Turns video clips (.avi, .mpg, .mov) and pictures (.bmp, .gif, .jpg, .png) into SWF movies.\n"
    "\n"
    "  -q, --quality N       JPEG quality, 25..100 (default 50)\n"
    "  -r, --frame-rate N    frames per second of a video movie, 2..25 (default 8)\n"
    "  -o, --output FILE     where the movie goes (one input only; default: the input's\n"
    "                        name with its extension replaced by \"swf\")\n"
    "      --audio-file WAV  sound track of a video movie from a PCM WAVE file\n"
    "      --no-audio        no sound track, not even an AVI clip's own\n"
    "      --optimize        fitted tables: same pixels, 3-35 % smaller, ~10 % slower\n"
    "      --chroma 420|444  444: full colour, 3-9 dB sharper edges, ~1.5x the bytes\n"
    "      --sound-bits N    2..5 ADPCM bits (clip 2, WAVE 5): each +6 dB, size ~N\n"
    "  -v, --verbose         print the development trace on stderr\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n";

/// The dialog's range check, on the command line: an unsigned integer in [low, high].
bool parseRanged(const std::string& text, unsigned low, unsigned high, unsigned& value, std::string& error) {
  unsigned parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || parsed < low ||
      parsed > high) {
    error = "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace

std::optional<CommandLineRequest> parseCommandLine(const std::vector<std::string>& args, std::string& error) {
  CommandLineRequest request;
  std::string output;
  bool onlyInputs = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
      request.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyInputs = true;
      continue;
    }
    // "--name=value" is the same as "--name value".
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      if (auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto value = [&](std::string& into) {
      if (inlineValue) {
        into = *inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string text;
    if (arg == "-q" || arg == "--quality") {
      if (!value(text)) return std::nullopt;
      if (!parseRanged(text, ConversionSettings::kMinQuality, ConversionSettings::kMaxQuality,
                       request.settings.quality, error)) {
        error = "quality: " + error;
        return std::nullopt;
      }
    } else if (arg == "-r" || arg == "--frame-rate") {
      if (!value(text)) return std::nullopt;
      if (!parseRanged(text, ConversionSettings::kMinFrameRate, ConversionSettings::kMaxFrameRate,
                       request.settings.frameRate, error)) {
        error = "frame rate: " + error;
        return std::nullopt;
      }
    } else if (arg == "-o" || arg == "--output") {
      if (!value(output)) return std::nullopt;
      if (output.empty()) {
        error = arg + " needs a file name";
        return std::nullopt;
      }
    } else if (arg == "--audio-file") {
      if (!value(request.settings.externalAudioPath)) return std::nullopt;
      request.settings.encodeAudio = 1;
      request.settings.useExternalAudio = 1;
    } else if (arg == "--optimize" && !inlineValue) {
      request.settings.optimizeJpeg = true;
    } else if (arg == "--chroma") {
      if (!value(text)) return std::nullopt;
      if (text != "420" && text != "444") {
        error = "chroma: please enter 420 or 444.";
        return std::nullopt;
      }
      request.settings.chroma = text == "444" ? ChromaSampling::k444 : ChromaSampling::k420;
    } else if (arg == "--sound-bits") {
      if (!value(text)) return std::nullopt;
      if (!parseRanged(text, ConversionSettings::kMinSoundBits, ConversionSettings::kMaxSoundBits,
                       request.settings.soundBits, error)) {
        error = "sound bits: " + error;
        return std::nullopt;
      }
    } else if (arg == "--no-audio" && !inlineValue) {
      request.settings.encodeAudio = 0;
      request.settings.useExternalAudio = 1;
      request.settings.externalAudioPath.clear();
    } else if ((arg == "-v" || arg == "--verbose") && !inlineValue) {
      request.verbose = true;
    } else if ((arg == "-h" || arg == "--help") && !inlineValue) {
      request.help = true;
    } else if (arg == "--version" && !inlineValue) {
      request.version = true;
    } else {
      error = "unknown option " + args[i];
      return std::nullopt;
    }
  }
  if (request.help || request.version) return request;
  if (request.inputs.empty()) {
    error = "no input file";
    return std::nullopt;
  }
  if (!output.empty()) {
    if (request.inputs.size() > 1) {
      error = "--output takes one input only";
      return std::nullopt;
    }
    request.settings.requestedOutputPath = output;
  }
  return request;
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool progressBar) {
  std::string error;
  auto request = parseCommandLine(args, error);
  if (!request) {
    err << "quillon-convert: " << error << "\nTry 'quillon-convert --help'.\n";
    return 2;
  }
  if (request->help) {
    out << kUsage;
    return 0;
  }
  if (request->version) {
    out << "quillon-convert " << QUILLON_VERSION << '\n';
    return 0;
  }
  setTraceEnabled(request->verbose);

  int status = 0;
  for (const std::string& input : request->inputs) {
    // Each input starts from the same settings: a conversion may change the sound choice, and one
    // input's type must not decide another's sound.
    ConversionSettings settings = request->settings;
    settings.inputPath = input;
    TerminalUserInterface ui(err, progressBar);
    if (generate(settings, ui)) {
      out << settings.outputPath << '\n';
    } else {
      err << "quillon-convert: " << input << " was not converted\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace quillon
