/*
 * Holds the table of quillon-convert's options and the functions that look options up in it and
 * print it as help. Each row of the table joins an option's spelling, value name, number range and
 * help text to a small function that checks a value and writes it into the request. A lookup hands
 * back a pointer to a row, and the row's apply is then called with the parsed state and the
 * option's use; on a refusal it answers false and leaves the reason in the error string. The range
 * check and the help text read the same low and high, so the two agree. The rows see one option at
 * a time, so rules that join several options or the inputs are not checked here.
 */
#include "cli/CommandLineOptions.h"

#include <algorithm>
#include <charconv>

#include "cli/ClipOptions.h"
#include "cli/CommandLine.h"

namespace quillon {
namespace {

/// A budget below a conversion's own state and a small picture converts nothing; 1 TiB is beyond
/// any machine this runs on.
constexpr unsigned kLeastMemoryMiB = 64, kMostMemoryMiB = 1u << 20;
// These bounds reach the user through their rows in kOptions: setRanged checks against them and
// optionsHelp prints them for {range}, so changing one here changes both.
constexpr unsigned kMaxJobs = 1024;
constexpr unsigned kMaxSplitFrames = 65535;

/// The dialog's range check, on the command line: an unsigned integer in the option's range; a
/// refused one is named by what it sets.
bool setRanged(const OptionUse& use, unsigned& into, std::string& error) {
  const std::string& text = use.value;
  unsigned parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // std::from_chars takes no leading space or sign for an unsigned number, so " 5", "+5" and "-5"
  // are refused. It stops at the first character that is no digit, so "12x" parses as 12 but
  // leaves the end short of the text, which the third test catches. A number too large for
  // unsigned comes back as an error code, not as a wrapped value.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || parsed < use.option.low ||
      parsed > use.option.high) {
    // For --jobs 1025 this reads "jobs: Please enter an integer between 1 and 1024."
    error = std::string(use.option.setting) + ": Please enter an integer between " +
            std::to_string(use.option.low) + " and " + std::to_string(use.option.high) + ".";
    return false;
  }
  // Written only after every check has passed, so a refused value leaves the earlier setting as it
  // was.
  into = parsed;
  return true;
}

/// A file or folder name, which may not be empty.
bool setName(const OptionUse& use, std::string& into, const char* what, std::string& error) {
  // Unlike setRanged, this stores before it checks: after a refusal the target is empty, and only
  // the false answer tells of it.
  into = use.value;
  if (!into.empty()) return true;
  error = std::string(use.spelled) + " needs " + what;
  return false;
}

// The parser puts its reason into `error`, and the option as the user spelled it is then set
// before it, so that --start and --duration can share one parser and still be told apart in the
// message.
bool setClipTime(const OptionUse& use, int64_t& micros, std::string& error) {
  if (parseClipTime(use.value, micros, error)) return true;
  error = std::string(use.spelled) + ": " + error;
  return false;
}

// Takes the parser as a plain function pointer so that --max-size and --scale share the error
// handling. Both parse into the same sizing settings.
bool setSizing(bool (*parse)(const std::string&, PictureSizing&, std::string&), ParsedOptions& into,
               const OptionUse& use, std::string& error) {
  if (parse(use.value, into.request.settings.sizing, error)) return true;
  error = std::string(use.spelled) + ": " + error;
  return false;
}

/// A flag's whole work.
bool raise(bool& flag) {
  // The true answer lets a flag's row be a single return statement. Giving a flag twice changes
  // nothing.
  flag = true;
  return true;
}

using P = ParsedOptions;
using U = OptionUse;
using E = std::string;

// The order of the rows is the order of the help text. The fields are given by position: name,
// short name, value name, low, high, the name used in range errors, help, apply. An empty value
// name makes the row a flag, and a short name of 0 means there is none. The lambdas must capture
// nothing, since apply is a plain function pointer; all they need comes in through their
// parameters. Names must be unique, because a lookup stops at the first match.
constexpr CommandLineOption kOptions[] = {
    {"quality", 'q', "N", ConversionSettings::kMinQuality, ConversionSettings::kMaxQuality, "quality",
     "JPEG quality, {range} (default 50)",
     [](P& p, const U& u, E& e) { return setRanged(u, p.request.settings.quality, e); }},
    {"frame-rate", 'r', "N", ConversionSettings::kMinFrameRate, ConversionSettings::kMaxFrameRate,
     "frame rate", "frames per second of a video movie, {range} (default 8)",
     [](P& p, const U& u, E& e) { return setRanged(u, p.request.settings.frameRate, e); }},
    {"output", 'o', "FILE", 0, 0, "",
     "where the movie goes (one input only; default: the input's\n"
     "name with its extension replaced by \"swf\"); - is standard\n"
     "output, written once the movie is complete",
     [](P& p, const U& u, E& e) { return setName(u, p.output, "a file name", e); }},
    {"output-dir", 0, "DIR", 0, 0, "", "every movie goes to the folder DIR, under its usual name",
     [](P& p, const U& u, E& e) { return setName(u, p.request.outputDir, "a folder name", e); }},
    {"keep-extension", 0, "", 0, 0, "", "movies keep their input's extension: rose.gif makes rose.gif.swf",
     [](P& p, const U&, E&) { return raise(p.request.keepExtension); }},
    {"audio-file", 0, "SOUND", 0, 0, "",
     "sound track of a video movie from a sound file (WAVE, MP3,\n"
     "FLAC, Ogg, AAC...); one that cannot be used fails the input",
     [](P& p, const U& u, E&) {
       // These are the same four fields that --no-audio writes, so whichever of the two options is
       // applied last decides the sound completely.
       ConversionSettings& s = p.request.settings;
       s.externalAudioPath = u.value;
       s.encodeAudio = 1;
       s.useExternalAudio = 1;
       s.soundFileRequired = true;
       return true;
     }},
    {"no-audio", 0, "", 0, 0, "", "no sound track, not even the clip's own",
     [](P& p, const U&, E&) {
       // Clears the path and the required mark as well, so that an earlier --audio-file leaves
       // nothing behind that could still fail the input.
       ConversionSettings& s = p.request.settings;
       s.encodeAudio = 0;
       s.useExternalAudio = 1;
       s.externalAudioPath.clear();
       s.soundFileRequired = false;
       return true;
     }},
    {"jobs", 'j', "N", 1, kMaxJobs, "jobs", "threads to use, {range} (default: one per hardware thread)",
     [](P& p, const U& u, E& e) { return setRanged(u, p.request.settings.jobs, e); }},
    {"memory", 0, "MIB", kLeastMemoryMiB, kMostMemoryMiB, "memory",
     "memory the run may hold for its pictures and decoders, {range}\n"
     "MiB (default 1024); large pictures then mean fewer at once",
     [](P& p, const U& u, E& e) { return setRanged(u, p.request.memoryMiB, e); }},
    {"skip-existing", 0, "", 0, 0, "", "leave inputs alone whose movies are there and complete",
     [](P& p, const U&, E&) { return raise(p.request.skipExisting); }},
    {"optimize", 0, "", 0, 0, "", "fitted tables: same pixels, 3-35 % smaller, <= 8 % slower",
     [](P& p, const U&, E&) { return raise(p.request.settings.optimizeJpeg); }},
    {"chroma", 0, "420|444", 0, 0, "", "444: full colour, 3-9 dB better edges, ~1.5x the bytes",
     [](P& p, const U& u, E& e) {
       // Compared as text, so "0444" is refused although it is the same number. With everything
       // else turned away here, the choice below needs to test for one value only.
       if (u.value != "420" && u.value != "444") {
         e = "chroma: please enter 420 or 444.";
         return false;
       }
       p.request.settings.chroma = u.value == "444" ? ChromaSampling::k444 : ChromaSampling::k420;
       return true;
     }},
    {"sound-bits", 0, "N", ConversionSettings::kMinSoundBits, ConversionSettings::kMaxSoundBits, "sound bits",
     "{range} ADPCM bits (clip 2, WAVE 5): each +6 dB, size ~N",
     [](P& p, const U& u, E& e) { return setRanged(u, p.request.settings.soundBits, e); }},
    {"sound-sync", 0, "event|stream", 0, 0, "",
     "event (default): the sound starts with the first frame and\n"
     "plays on its own; stream: the sound is spread over the frames,\n"
     "and players drop frames to keep the pictures in step with it",
     [](P& p, const U& u, E& e) {
       // The match is exact and minds case: "Stream" is refused and quoted back in the error.
       if (u.value == "event") {
         p.request.settings.soundSync = SoundSync::Event;
       } else if (u.value == "stream") {
         p.request.settings.soundSync = SoundSync::Stream;
       } else {
         e = "sound sync: \"" + u.value + "\" is neither \"event\" nor \"stream\"";
         return false;
       }
       return true;
     }},
    {"start", 0, "TIME", 0, 0, "",
     "the clip from TIME on: seconds (12.5) or [hh:]mm:ss[.ms]; with\n"
     "its sound. A still picture ignores it, with a warning",
     [](P& p, const U& u, E& e) { return setClipTime(u, p.request.settings.stretch.startMicros, e); }},
    {"duration", 0, "TIME", 0, 0, "", "at most TIME of the clip (to its end when shorter)",
     [](P& p, const U& u, E& e) {
       // Parsed into a local first, so that a duration of zero is refused before it reaches the
       // settings. --start has no such check, since a start at zero is simply the clip's
       // beginning.
       int64_t micros = 0;
       if (!setClipTime(u, micros, e)) return false;
       if (micros == 0) {
         e = "--duration: a stretch of no time holds no picture";
         return false;
       }
       p.request.settings.stretch.durationMicros = micros;
       return true;
     }},
    {"max-size", 0, "WxH", 0, 0, "", "shrink larger pictures to fit WxH, keeping their aspect",
     [](P& p, const U& u, E& e) { return setSizing(parseMaxSize, p, u, e); }},
    {"scale", 0, "W:H", 0, 0, "", "pictures of W x H pixels; -1 on one side keeps the aspect",
     [](P& p, const U& u, E& e) { return setSizing(parseScale, p, u, e); }},
    {"split-frames", 0, "N", 1, kMaxSplitFrames, "split frames",
     "a long clip as several movies of at most N frames each\n"
     "(name-1.swf, name-2.swf...), each with its banner and sound,\n"
     "put in place together; at most 1000 movies, 1048576 frames",
     [](P& p, const U& u, E& e) { return setRanged(u, p.request.settings.splitFrames, e); }},
    {"video-stream", 0, "", 0, 0, "",
     "the pictures as one Sorenson H.263 video stream (SWF 6, for\n"
     "Flash Player 6 or Ruffle): players hold a few pictures at a\n"
     "time, so long and HD clips play; a keyframe every second",
     [](P& p, const U&, E&) { return raise(p.request.settings.videoStream); }},
    {"page", 0, "", 0, 0, "",
     "also NAME.html beside the movie: a page that plays it with\n"
     "Ruffle's web build, from disk or any web server; a ruffle/\n"
     "folder and NAME.swf.js are copied beside it: share the folder\n"
     "whole. With --split-frames it plays the parts in turn",
     [](P& p, const U&, E&) { return raise(p.request.settings.page); }},
    {"info", 0, "", 0, 0, "",
     "describe each movie instead of converting: version, size,\n"
     "frame rate, frames, pictures, sound, video, the players'\n"
     "limits and its structure (conversion options are ignored)",
     [](P& p, const U&, E&) { return raise(p.request.info); }},
    {"json", 0, "", 0, 0, "", "with --info: one JSON array, an object for each movie",
     [](P& p, const U&, E&) { return raise(p.request.json); }},
    {"quiet", 0, "", 0, 0, "",
     "print nothing on stderr but errors: no progress, results,\n"
     "summary or warnings",
     [](P& p, const U&, E&) { return raise(p.request.quiet); }},
    {"verbose", 'v', "", 0, 0, "", "print the development trace on stderr",
     [](P& p, const U&, E&) { return raise(p.request.verbose); }},
    {"help", 'h', "", 0, 0, "", "show this text", [](P& p, const U&, E&) { return raise(p.request.help); }},
    {"version", 0, "", 0, 0, "", "show the version",
     [](P& p, const U&, E&) { return raise(p.request.version); }},
};

/// The column the help text starts in, and the least gap before it.
constexpr size_t kHelpColumn = 24, kLeastGap = 2;

}  // namespace

// The span and the pointers from the lookups below refer to the constant table itself, so they
// stay valid for the whole run and nobody frees them.
std::span<const CommandLineOption> commandLineOptions() { return kOptions; }

// Expects the name without its dashes and matches it whole: "quality" is found, while "qual" or
// "--quality" gives null.
const CommandLineOption* findLongOption(std::string_view name) {
  const auto* found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const CommandLineOption& option) { return option.name == name; });
  return found == std::end(kOptions) ? nullptr : found;
}

const CommandLineOption* findShortOption(char shortName) {
  // Rows without a short name hold 0, so without this test a search for 0 would answer with the
  // first of them, --output-dir.
  if (shortName == 0) return nullptr;
  const auto* found =
      std::find_if(std::begin(kOptions), std::end(kOptions),
                   [&](const CommandLineOption& option) { return option.shortName == shortName; });
  return found == std::end(kOptions) ? nullptr : found;
}

// Builds each row's text in two parts: the names padded to the help column, then the help split at
// its line breaks with the later lines indented to the same column.
std::string optionsHelp() {
  std::string text;
  for (const CommandLineOption& option : kOptions) {
    // Both forms are six characters wide, so the long names line up whether or not a short one
    // stands before them.
    std::string names =
        option.shortName != 0 ? std::string("  -") + option.shortName + ", " : std::string(6, ' ');
    names += "--" + std::string(option.name);
    if (option.takesValue()) names += " " + std::string(option.argument);
    // The inner min keeps the unsigned subtraction from wrapping when the names are wider than the
    // column. "  -q, --quality N" is 17 characters and gets 7 spaces; "      --sound-sync
    // event|stream" is 31, so the difference is 0 and the least gap of 2 applies.
    text += names + std::string(std::max(kLeastGap, kHelpColumn - std::min(kHelpColumn, names.size())), ' ');
    std::string help(option.help);
    // Only the first "{range}" of a help text is filled in, so a row may use it once; for --jobs
    // it becomes "1..1024".
    if (const size_t at = help.find("{range}"); at != std::string::npos)
      help.replace(at, 7, std::to_string(option.low) + ".." + std::to_string(option.high));
    for (size_t start = 0;;) {
      const size_t end = help.find('\n', start);
      // On the last line `end` is npos, and the count that results is still larger than what
      // remains, so substr takes the rest of the text.
      text += help.substr(start, end - start) + "\n";
      // Tested after the line is added, so that a help text of one line is printed too and each
      // row ends with a line break.
      if (end == std::string::npos) break;
      text += std::string(kHelpColumn, ' ');
      start = end + 1;
    }
  }
  return text;
}

}  // namespace quillon
