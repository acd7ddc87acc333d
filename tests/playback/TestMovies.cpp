#include "TestMovies.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/MovieStructure.h"

// POSIX leaves it to the program to declare this; passing it on gives children the test's own
// environment, PATH included.
extern char** environ;

namespace quillon::test {
namespace {

// Frame n: red 8n, green 4x, blue 5y (from the top), as a 64 × 48 clip of 1 s at 25 per second.
const char* const kClip = "color=c=black:s=64x48:r=25:d=1,format=rgb24,geq=r='N*8':g='X*4':b='Y*5'";

// Each product must fit in 8 bits or it carries into the next channel: at 64 × 48 the largest are
// 63·4 = 252 and 47·5 = 235.
uint32_t gradient(int x, int y) { return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x60u; }
// Divides instead, so 1920 × 1080 stays in range: 1919/8 = 239 and 1079/5 = 215.
uint32_t wideGradient(int x, int y) { return uint32_t(x / 8) << 16 | uint32_t(y / 5) << 8 | 0x80u; }

/// FFmpeg's arguments that encode the clip into `path` for each kind of input, at clipRate
/// pictures a second (the pattern's frames in between left out).
std::vector<std::string> clipCommand(const std::string& input, const std::string& path, unsigned clipRate) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f",     "lavfi",        "-i",        kClip};
  if (input.ends_with(".avi")) {
    // The sound lasts exactly as long as the pictures, so its length is the same whether the
    // converter trims it to the pictures or not.
    for (const char* a : {"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", "-c:v", "mjpeg", "-q:v", "2",
                          "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le", "-ac", "1"})
      argv.emplace_back(a);
  } else if (input.ends_with(".mp4") || input.ends_with(".webm")) {
    const bool mp4 = input.ends_with(".mp4");
    for (const char* a : {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-pix_fmt", "yuv420p", "-c:v",
                          mp4 ? "libx264" : "libvpx-vp9", mp4 ? "-crf" : "-b:v", mp4 ? "12" : "2M", "-c:a",
                          mp4 ? "aac" : "libopus", "-ac", "1"})
      argv.emplace_back(a);
  } else if (input.ends_with(".mpg")) {
    for (const char* a : {"-c:v", "mpeg1video", "-q:v", "2", "-f", "mpeg"}) argv.emplace_back(a);
  } else {
    for (const char* a : {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p", "-f", "mov"})
      argv.emplace_back(a);
  }
  // Output options, after every input: a second of pictures at clipRate.
  if (clipRate != 25)
    for (const std::string& a :
         {std::string("-r"), std::to_string(clipRate), std::string("-frames:v"), std::to_string(clipRate)})
      argv.push_back(a);
  argv.push_back(path);
  return argv;
}

}  // namespace

const std::vector<MovieCase>& movieCases() {
  static const std::vector<MovieCase> cases = {
      {"Still", "still.bmp", 64, 48, {}, 1, 12, 0},
      {"AviWithSoundAt8", "clip.avi", 64, 48, {"-r", "8"}, 8, 8, 1.0},
      {"AviWithSoundAt25", "clip.avi", 64, 48, {"-r", "25"}, 25, 25, 1.0},
      // Each picture of a 10 per second clip shows in two or three frames, defined once.
      {"AviOfTenPicturesAt25", "clip.avi", 64, 48, {"-r", "25"}, 25, 25, 1.0, 10},
      // Fitted tables, full-resolution colour and a deeper sound must play as the defaults do.
      {"AviSmallerFullColour",
       "clip.avi",
       64,
       48,
       {"-r", "8", "--optimize", "--chroma", "444", "--sound-bits", "4"},
       8,
       8,
       1.0},
      {"StillSmaller", "still.bmp", 64, 48, {"--optimize"}, 1, 12, 0},
      {"FullHdPicture", "wide.bmp", 1920, 1080, {}, 1, 12, 0},
      {"Mpeg1", "clip.mpg", 64, 48, {"-r", "10"}, 10, 10, 0},
      {"QuickTime", "clip.mov", 64, 48, {"-r", "10"}, 10, 10, 0},
      {"Mp4WithSound", "clip.mp4", 64, 48, {"-r", "10"}, 10, 10, 1.0},
      {"WebmWithSound", "clip.webm", 64, 48, {"-r", "10"}, 10, 10, 1.0},
      // One Sorenson H.263 stream instead of a JPEG per picture.
      {"AviVideoStreamAt8", "clip.avi", 64, 48, {"-r", "8", "--video-stream"}, 8, 8, 1.0},
      // A stretch of the clip with its sound, its pictures shrunk: 0.25 s to 0.75 s at 48 x 36.
      {"AviStretchShrunk",
       "clip.avi",
       48,
       36,
       {"-r", "8", "--start", "0.25", "--duration", "0.5", "--max-size", "48x48"},
       4,
       8,
       0.5},
  };
  return cases;
}

long pictureOfFrame(const MovieCase& c, long frame) {
  return c.clipRate >= c.rate ? frame : frame * static_cast<long>(c.clipRate) / static_cast<long>(c.rate);
}

long pictureCount(const MovieCase& c) { return pictureOfFrame(c, static_cast<long>(c.frames) - 1) + 1; }

void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so the
// table's names must be too.
std::string movieCaseName(const testing::TestParamInfo<MovieCase>& info) { return info.param.name; }

TestMovie makeMovie(const MovieCase& c, const TempDir& dir) {
  TestMovie movie;
  const std::string input = dir.file(c.input);
  const std::string ending = std::filesystem::path(input).extension().string();
  if (ending == ".bmp") {
    writeFileBytes(input, makeBmp24(c.width, c.height, c.width > 1000 ? wideGradient : gradient));
  } else if (runProgram(clipCommand(input, input, c.clipRate)) != 0) {
    movie.error = "ffmpeg could not make " + input;
    return movie;
  }
  movie.path = dir.file(std::filesystem::path(input).stem().string() + ".swf");
  std::vector<std::string> argv = {QUILLON_CONVERT, "-q", "90"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(input);
  std::string printed;  // the movie's name
  if (runProgram(argv, &printed) != 0) {
    movie.error = "quillon-convert failed on " + input;
    return movie;
  }
  movie.swf = readMovie(movie.path);
  if (!movie.swf.valid) movie.error = movie.swf.error;
  bool videoStream = false;
  for (const SwfTagView& tag : movie.swf.tags) {
    if (tag.code == 21 && tag.body.size() > 6)  // DefineBitsJPEG2: id, then FF D9 FF D8 before the stream
      movie.pictures.push_back(decodeJpeg({tag.body.begin() + 6, tag.body.end()}));
    videoStream = videoStream || tag.code == 60;
  }
  if (videoStream) {
    // The stream's pictures as FFmpeg's decoder gives them, one per frame.
    std::string rgb;
    if (runProgram({"ffmpeg", "-v", "fatal", "-i", movie.path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt",
                    "rgb24", "-"},
                   &rgb) != 0) {
      movie.error = "ffmpeg could not decode the video stream of " + movie.path;
      return movie;
    }
    const size_t bytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3;
    for (size_t at = 0; at + bytes <= rgb.size(); at += bytes)
      movie.pictures.push_back({c.width, c.height,
                                std::vector<uint8_t>(rgb.begin() + static_cast<long>(at),
                                                     rgb.begin() + static_cast<long>(at + bytes))});
  }
  return movie;
}

// Also returns -1 when the pipe or the wait fails, or a signal ends the child. `argv` must hold at
// least the program's name.
int runProgram(const std::vector<std::string>& argv, std::string* output) {
  int pipeEnds[2] = {-1, -1};
  if (output && ::pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  }
  // These pointers borrow from `argv`, which outlives the spawn.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end first, or read would never see the end of the output.
  // Reading comes before waitpid because a child that fills the pipe blocks until someone drains
  // it.
  if (output) {
    ::close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
      output->append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    // With no colon left, find gives npos and min turns it into the length. For "/a:/b" the
    // entries are 0–2 and 3–5, then start = 6 ends the loop.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    // An empty entry is skipped, not taken as the current directory.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Only the exact value "true" counts; "1" or an unset variable gives false.
bool inCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace quillon::test
