// The conversion on every core, as a person runs it: quillon-convert in a child process, timed by
// the wall clock, its peak memory from wait4. Prints four tables, each figure a ratio measured in
// this one run:
//  - a 640 x 480 25 fps 30 s Motion JPEG clip and a 1920 x 1080 25 fps 20 s MPEG-4 clip at 25
//    frames per second out, at --jobs 1, 2, 4, 8 and all, against FFmpeg's own SWF path on the
//    same clip (timed only: its output is removed unread);
//  - peak memory of a 60 s and a 600 s 640 x 480 clip at quality 80;
//  - a batch of 1,000 pictures of 320 x 240 against 1,000 single runs spread over the cores.
// The clips are made once with FFmpeg's command-line tool into the temporary directory; what a
// run writes goes into a folder of its own, so that two runs at once do not overwrite each other.
//
// Usage: pipeline_bench [path of quillon-convert]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  double peakMiB = 0;
  int status = -1;
};

/// Runs argv to completion with its output thrown away.
Run run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);  // else the child's copy of the buffer is printed once more
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  Run r;
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

/// The best of `times` runs: the machine is shared, and the least disturbed run is the fairest.
Run best(const std::vector<std::string>& args, int times) {
  Run b;
  for (int i = 0; i < times; ++i) {
    const Run r = run(args);
    if (r.status != 0) return r;
    if (i == 0 || r.seconds < b.seconds) b = r;
  }
  return b;
}

const fs::path kDir = fs::temp_directory_path() / "quillon_pipeline_bench";

/// A synthetic clip with texture and motion, made once.
std::string clip(const std::string& name, const std::string& size, int seconds, const std::string& codec) {
  const fs::path path = kDir / name;
  if (fs::exists(path)) return path.string();
  // Named for this process: two runs that both lack the clip each make their own.
  const std::string part = path.string() + "." + std::to_string(::getpid()) + ".part.avi";
  const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -t " +
                              std::to_string(seconds) + " -c:v " + codec + " -q:v 3 -pix_fmt " +
                              (codec == "mjpeg" ? "yuvj420p" : "yuv420p") + " -f avi " + part;
  if (std::system(command.c_str()) != 0) return {};
  fs::rename(part, path);
  return path.string();
}

/// A new folder for this run's output.
fs::path makeRunDir() {
  std::string name = (kDir / "run-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a folder in %s: %s\n", kDir.c_str(), std::strerror(errno));
    std::exit(1);
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string convert = argc > 1 ? argv[1] : QUILLON_CONVERT_PATH;
  const unsigned cores = std::thread::hardware_concurrency();
  fs::create_directories(kDir);
  const fs::path runDir = makeRunDir();
  const std::string out = (runDir / "out.swf").string();
  std::printf("%u hardware threads; each time the best of 3 runs\n\n", cores);

  struct Clip {
    const char* what;
    std::string path;
  };
  const Clip clips[] = {
      {"640x480 MJPEG 30 s", clip("mjpeg_640x480_30s.avi", "640x480", 30, "mjpeg")},
      {"1920x1080 MPEG-4 20 s", clip("mpeg4_1920x1080_20s.avi", "1920x1080", 20, "mpeg4")},
  };
  std::vector<std::string> jobs = {"1", "2", "4", "8", std::to_string(cores)};
  std::printf("%-22s %8s %9s %10s %14s\n", "clip at 25 fps", "--jobs", "wall s", "vs jobs 1",
              "vs FFmpeg SWF");
  for (const Clip& c : clips) {
    if (c.path.empty()) {
      std::printf("%s: cannot make the clip\n", c.what);
      continue;
    }
    // FFmpeg's own SWF path, timed only.
    const Run ffmpeg = best({"ffmpeg", "-loglevel", "error", "-y", "-i", c.path, "-c:v", "mjpeg", "-q:v", "5",
                             "-an", "-f", "swf", out},
                            3);
    fs::remove(out);
    double one = 0;
    for (const std::string& j : jobs) {
      const Run r = best({convert, "-j", j, "-r", "25", "-o", out, c.path}, 3);
      if (r.status != 0) {
        std::printf("%s: quillon-convert failed (%d)\n", c.what, r.status);
        break;
      }
      if (j == "1") one = r.seconds;
      std::printf("%-22s %8s %9.3f %10.2f %14.2f\n", c.what, j.c_str(), r.seconds, r.seconds / one,
                  r.seconds / ffmpeg.seconds);
    }
    std::printf("%-22s %8s %9.3f\n", c.what, "FFmpeg", ffmpeg.seconds);
    fs::remove(out);
  }

  std::printf("\n%-24s %10s %10s\n", "640x480 at quality 80", "peak MiB", "vs 60 s");
  double shortPeak = 0;
  for (int seconds : {60, 600}) {
    const std::string path =
        clip("mpeg4_640x480_" + std::to_string(seconds) + "s.avi", "640x480", seconds, "mpeg4");
    const Run r = run({convert, "-q", "80", "-r", "25", "-o", out, path});
    if (r.status != 0) {
      std::printf("%d s: quillon-convert failed (%d)\n", seconds, r.status);
      continue;
    }
    if (seconds == 60) shortPeak = r.peakMiB;
    std::printf("%-24s %10.1f %10.2f\n", (std::to_string(seconds) + " s, 25 fps out").c_str(), r.peakMiB,
                r.peakMiB / shortPeak);
    fs::remove(out);
  }

  // A batch of pictures: one run over all of them against the single-picture time spread over
  // the cores.
  // The pictures are made once, in this run's folder, and moved into place whole: another run
  // never sees some of them.
  const fs::path pictures = kDir / "pictures";
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%04d.png", i);
    names.emplace_back(name);
  }
  if (!fs::exists(pictures / names.back())) {
    const fs::path made = runDir / "made";
    fs::create_directories(made);
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1000 -start_number "
        "0 " +
        (made / "p%04d.png").string();
    std::error_code ignored;
    if (std::system(command.c_str()) != 0) {
      fs::remove_all(runDir, ignored);
      return 1;
    }
    fs::rename(made, pictures, ignored);  // fails only when a run at once made them first
  }
  // Each movie is written beside its picture: the run converts links to the shared pictures in
  // its own folder.
  const fs::path links = runDir / "pictures";
  fs::create_directories(links);
  std::vector<std::string> batch = {convert};
  for (const std::string& name : names) {
    fs::create_symlink(pictures / name, links / name);
    batch.push_back((links / name).string());
  }
  const Run single = best({convert, "-j", "1", batch[1]}, 20);
  for (const auto& e : fs::directory_iterator(links))
    if (e.path().extension() == ".swf") fs::remove(e.path());
  const Run all = run(batch);
  std::error_code ignored;
  fs::remove_all(runDir, ignored);
  std::printf("\n%-36s %9s %12s\n", "1,000 pictures of 320x240", "wall s", "ratio");
  std::printf("%-36s %9.4f\n", "one picture, one run", single.seconds);
  std::printf("%-36s %9.3f %12.2f\n", "one run over all (all threads)", all.seconds,
              all.seconds / (1000.0 * single.seconds / cores));
  return all.status == 0 ? 0 : 1;
}
