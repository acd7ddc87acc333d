#include "support/TestClips.h"

#include <cstdlib>

namespace quillon::test {

bool makeTestClip(const std::string& path, int width, int height, int frames, const std::string& encode) {
  // The pattern comes in even sizes only, and a crop of 4:2:0 pictures keeps them even: an
  // odd size is cut from the next even one in RGB.
  const std::string source =
      "testsrc2=s=" + std::to_string(width + width % 2) + "x" + std::to_string(height + height % 2) +
      ":r=25,format=rgb24,crop=" + std::to_string(width) + ":" + std::to_string(height) + ":0:0";
  const std::string command = "ffmpeg -v error -nostdin -y -bitexact -f lavfi -i '" + source +
                              "' -frames:v " + std::to_string(frames) + " " + encode + " '" + path + "'";
  return std::system(command.c_str()) == 0;
}

bool makeLongSoundClip(const std::string& path, int seconds, const std::string& encode) {
  const std::string command =
      "ffmpeg -v error -nostdin -y -bitexact -f lavfi -i color=c=gray:s=16x16:r=1 -f lavfi -i "
      "anullsrc=r=44100:cl=stereo -t " +
      std::to_string(seconds) + " " + encode + " '" + path + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace quillon::test
