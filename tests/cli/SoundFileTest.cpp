#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/SwfListing.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

constexpr uint16_t kDefineSound = 14, kSoundStreamHead = 18, kSoundStreamHead2 = 45, kSoundStreamBlock = 19;

/// Writes a second of a 440 Hz tone through the ffmpeg command line with `encode`'s options.
bool makeSound(const std::string& path, int rate, const std::string& encode) {
  const std::string command =
      "ffmpeg -v error -nostdin -y -bitexact -f lavfi -i 'sine=frequency=440:duration=1:sample_rate=" +
      std::to_string(rate) + "' " + encode + " '" + path + "'";
  return std::system(command.c_str()) == 0;
}

/// What a movie's sound came out as: the DefineSound's rate code and channels and its sample
/// count, or the stream's blocks.
struct MovieSound {
  int rateCode = -1;
  bool stereo = false;
  uint32_t samples = 0;
  int streamBlocks = 0;
};

MovieSound soundOf(const std::string& movie) {
  const test::SwfView view = test::parseSwf(test::readFileBytes(movie));
  EXPECT_TRUE(view.valid) << view.error;
  MovieSound sound;
  for (const test::SwfTagView& tag : view.tags) {
    if (tag.code == kDefineSound && tag.body.size() >= 7) {
      sound.rateCode = (tag.body[2] >> 2) & 3;
      sound.stereo = (tag.body[2] & 1) != 0;
      sound.samples = tag.body[3] | tag.body[4] << 8 | tag.body[5] << 16 | uint32_t{tag.body[6]} << 24;
    }
    if ((tag.code == kSoundStreamHead || tag.code == kSoundStreamHead2) && tag.body.size() >= 2) {
      sound.rateCode = (tag.body[1] >> 2) & 3;
      sound.stereo = (tag.body[1] & 1) != 0;
    }
    if (tag.code == kSoundStreamBlock) ++sound.streamBlocks;
  }
  return sound;
}

// Any sound libavcodec decodes becomes the movie's sound at a SWF rate, at most stereo; a sound
// file that cannot be used fails its input with the reason, since the person asked for it.
TEST(SoundFile, AnyDecodableSoundIsTakenAndAnUnusableOneFailsTheInput) {
  test::TempDir dir;
  const std::string clip = dir.file("clip.avi");
  ASSERT_TRUE(test::makeTestClip(clip, 33, 17, 10, "-c:v mjpeg -f avi"));
  struct Kind {
    const char* name;
    int rate;
    const char* encode;  ///< null: the file is written by the row's own bytes
    int status;
    int rateCode;
    bool stereo;
    const char* message;  ///< a phrase of stderr
  } kinds[] = {
      {"tone.mp3", 44100, "-ac 2 -c:a libmp3lame", 0, 3, true, ""},
      {"tone.flac", 22050, "-c:a flac", 0, 2, false, ""},
      {"tone.ogg", 48000, "-c:a libopus", 0, 3, false, ""},
      {"tone.m4a", 32000, "-ac 2 -c:a aac", 0, 3, true, ""},
      {"deep.wav", 11025, "-c:a pcm_s24le", 0, 1, false, ""},
      {"float.wav", 44100, "-c:a pcm_f32le", 0, 3, false, ""},
      {"surround.wav", 48000, "-af 'aformat=channel_layouts=5.1' -c:a pcm_s16le", 0, 3, true, ""},
      {"plain.wav", 22050, "-ac 2 -c:a pcm_s16le", 0, 2, true, ""},
      {"missing.wav", 0, nullptr, 1, -1, false,
       "cannot be used: it cannot be opened (No such file or directory)"},
      {"cut.wav", 0, nullptr, 1, -1, false, "cannot be used: it ends before its data chunk"},
      {"notes.txt", 0, nullptr, 1, -1, false, "Invalid data found when processing input"},
      {"silent.avi", 0, nullptr, 1, -1, false, "cannot be used: it holds no sound"},
  };
  ASSERT_TRUE(test::makeTestClip(dir.file("silent.avi"), 8, 8, 2, "-c:v mjpeg -f avi"));
  test::writeFileBytes(dir.file("cut.wav"), {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm'});
  test::writeFileBytes(dir.file("notes.txt"), {'n', 'o', 't', 'e', 's', '\n'});
  for (const Kind& kind : kinds) {
    const std::string sound = dir.file(kind.name);
    if (kind.encode) {
      ASSERT_TRUE(makeSound(sound, kind.rate, kind.encode)) << kind.name;
    }
    for (const char* sync : {"event", "stream"}) {
      SCOPED_TRACE(std::string(kind.name) + " " + sync);
      std::ostringstream out, err;
      const int status = runCommandLine({"--audio-file", sound, "--sound-sync", sync, clip}, out, err, false);
      EXPECT_EQ(status, kind.status) << err.str();
      EXPECT_NE(err.str().find(kind.message), std::string::npos) << err.str();
      const std::string movie = dir.file("clip.swf");
      if (kind.status != 0) {
        EXPECT_NE(err.str().find("The sound track \"" + sound + "\" cannot be used: "), std::string::npos)
            << err.str();
        EXPECT_FALSE(std::filesystem::exists(movie)) << "no silent movie is left in its place";
        continue;
      }
      EXPECT_EQ(err.str(), "");
      const MovieSound got = soundOf(movie);
      EXPECT_EQ(got.rateCode, kind.rateCode);
      EXPECT_EQ(got.stereo, kind.stereo);
      if (std::string(sync) == "event")
        EXPECT_GT(got.samples, 0u);
      else
        EXPECT_GT(got.streamBlocks, 0);
      std::filesystem::remove(movie);
    }
  }
  // With --no-audio after it the file is not wanted, and a missing one fails nothing.
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine({"--audio-file", dir.file("missing.wav"), "--no-audio", clip}, out, err, false), 0)
      << err.str();
}

}  // namespace
}  // namespace quillon
