/*
 * Supplies benchmarks with input files: a clip is made through the shell only when it cannot be
 * opened for reading, while a temp path is only composed, not created.
 */
#include "BenchFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace quillon::bench {

std::string ffmpegClip(const std::string& path, const std::string& makeArgs) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  // -nostdin and -y keep ffmpeg from waiting for an answer.
  const std::string command = "ffmpeg -v error -nostdin -y " + makeArgs + " " + path;
  return std::system(command.c_str()) == 0 ? path : std::string();
}

std::string tempPath(const std::string& prefix, const std::string& ending) {
  return (std::filesystem::temp_directory_path() /
          ("quillon_" + prefix + "_" + std::to_string(::getpid()) + ending))
      .string();
}

}  // namespace quillon::bench
