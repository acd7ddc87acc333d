/*
 * Checks the conversion of whole clips, from choosing source frames and a sound track to the
 * finished SWF movies. The first two tests call those choices directly; the others run generate on
 * fixture clips, most of them through ConvertedClip, which copies a fixture into its own folder
 * and converts it on construction. The movie is then parsed, cut into frames at its ShowFrame tags
 * and compared tag by tag. The fixture's frames are painted in known reds, so a decoded pixel
 * tells which source frame an output frame shows. Failing clips are judged by their messages and
 * by what is left in the folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "convert/ConversionSteps.h"
#include "convert/Generate.h"
#include "platform/SorensonDecoder.h"
#include "sources/SourceSelection.h"
#include "support/JpegDecode.h"
#include "support/RecordingUserInterface.h"
#include "support/MovieStructure.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::RecordingUserInterface;

// The step is the source rate over the output rate, and an output frame shows the source frame at
// i * step, rounded down. From 29.97 to 8 the step is 3.74625: frame 2 falls at 7.49 and shows 7,
// frame 79 at 295.95 and shows 295. The count is rounded down too: 300 / 3.74625 is 80.08, so 80
// frames, and a single frame at step 3.125 gives none.
TEST(FrameSampling, SkipsOrRepeatsSourceFramesToMatchTheRates) {
  struct Case {
    const char* name;
    int n;
    float r;
    unsigned frameRate;
    int outFrames;
    // Only telling frames are listed, with the last one wherever there is one, since a rounding
    // error grows with the frame number.
    std::vector<std::pair<int, int>> shown;  // output frame → source frame
  };
  const Case cases[] = {
      {"29.97 to 8", 300, 29.97f, 8, 80, {{0, 0}, {1, 3}, {2, 7}, {79, 295}}},
      {"10 to 25 repeats", 50, 10.0f, 25, 125, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {124, 49}}},
      {"same rate", 25, 25.0f, 25, 25, {{0, 0}, {24, 24}}},
      {"too short for a frame", 1, 25.0f, 8, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSampling s = frameSamplingFor(c.n, c.r, c.frameRate);
    EXPECT_EQ(s.outFrames, c.outFrames);
    for (auto [i, source] : c.shown) EXPECT_EQ(s.sourceFrame(i), source) << "output frame " << i;
  }
  EXPECT_FLOAT_EQ(frameSamplingFor(300, 29.97f, 8).step, 3.74625f);
}

// The rows follow one rule for all four kinds. Without an external file the clip's own sound is
// taken, even where encodeAudio came in as 0. With useExternalAudio set, encodeAudio decides
// between the external file (1) and silence (0).
TEST(SoundTrackChoice, EveryKindGivesItsOwnSoundUnlessAFileOrSilenceIsChosen) {
  struct Case {
    SourceKind kind;
    int encodeAudio, useExternal;
    SoundTrackChoice expected;
    // The call also writes to the settings: choosing the clip's own sound turns encodeAudio on,
    // and silence leaves it at 0.
    int encodeAudioAfter;
  };
  const Case cases[] = {
      {SourceKind::Avi, 0, 0, SoundTrackChoice::Internal, 1},
      {SourceKind::Avi, 1, 0, SoundTrackChoice::Internal, 1},
      {SourceKind::Avi, 1, 1, SoundTrackChoice::External, 1},
      {SourceKind::Avi, 0, 1, SoundTrackChoice::None, 0},
      {SourceKind::Mpeg, 1, 0, SoundTrackChoice::Internal, 1},
      {SourceKind::Mpeg, 0, 0, SoundTrackChoice::Internal, 1},
      {SourceKind::Mpeg, 1, 1, SoundTrackChoice::External, 1},
      {SourceKind::QuickTime, 1, 0, SoundTrackChoice::Internal, 1},
      {SourceKind::QuickTime, 0, 1, SoundTrackChoice::None, 0},
      {SourceKind::QuickTime, 1, 1, SoundTrackChoice::External, 1},
      {SourceKind::Media, 0, 0, SoundTrackChoice::Internal, 1},
      {SourceKind::Media, 0, 1, SoundTrackChoice::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " encode " << c.encodeAudio << " external "
                                    << c.useExternal);
    ConversionSettings settings;
    settings.encodeAudio = c.encodeAudio;
    settings.useExternalAudio = c.useExternal;
    EXPECT_EQ(chooseSoundTrack(c.kind, settings), c.expected);
    EXPECT_EQ(settings.encodeAudio, c.encodeAudioAfter);
  }
}

uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// The high half is widened to unsigned before the shift; as a plain int, a half of 0x8000 or more
// would reach the sign bit.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | uint32_t{u16(b, at + 2)} << 16; }

/// The movie's tags split at each ShowFrame.
std::vector<std::vector<const test::SwfTagView*>> framesOf(const test::SwfView& swf) {
  // Starts with one open frame; a ShowFrame closes it and opens the next. The pointers lead into
  // swf.tags, so the view has to outlive the result and stay unchanged.
  std::vector<std::vector<const test::SwfTagView*>> frames(1);
  for (const auto& t : swf.tags) {
    if (t.code == 0) break;
    if (t.code == 1)
      frames.emplace_back();
    else
      frames.back().push_back(&t);
  }
  // Drops the list opened by the last ShowFrame, which holds no shown frame: 8 ShowFrame tags make
  // 9 lists and leave 8.
  frames.pop_back();
  return frames;
}

std::vector<uint16_t> codesOf(const std::vector<const test::SwfTagView*>& tags) {
  std::vector<uint16_t> codes;
  for (const auto* t : tags) codes.push_back(t->code);
  return codes;
}

// One conversion in a folder of its own. The result is kept in converted and not asserted, because
// tests of clips that must fail use this type as well.
struct ConvertedClip {
  test::TempDir dir;
  ConversionSettings settings;
  RecordingUserInterface ui;
  bool converted = false;
  ConvertedClip(const std::string& fixture, unsigned frameRate,
                const std::function<void(ConversionSettings&)>& adjust = {}) {
    // Whatever the fixture is called, the copy is clip.avi, so the movies are clip.swf or, when
    // split, clip-1.swf and so on.
    settings.inputPath = dir.file("clip.avi");
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/" + fixture, settings.inputPath);
    settings.frameRate = frameRate;
    settings.quality = 90;
    // Runs after the defaults above, so a test can override the frame rate and quality too. An
    // empty function is skipped.
    if (adjust) adjust(settings);
    converted = generate(settings, ui);
    // The view is dropped; the call is made for the checking readMovie does by itself. For a split
    // clip outputPath names the first part only.
    if (converted) (void)test::readMovie(settings.outputPath);
  }
};

// mjpeg_ima.avi: 25 frames of 64 × 48 at 25 frames per second, frame n painted with red 10·n,
// with a stereo IMA ADPCM sound track.
TEST(VideoConversion, EveryOutputFrameShowsItsSourceFrameAboveTheLast) {
  // 25 frames at 25 a second last one second, which makes 8 output frames with a step of 3.125:
  // source frames 0, 3, 6, 9, 12, 15, 18 and 21.
  ConvertedClip clip("mjpeg_ima.avi", 8);
  ASSERT_TRUE(clip.converted);
  EXPECT_EQ(clip.settings.outputPath, clip.dir.file("clip.swf"));
  EXPECT_EQ(clip.settings.encodeAudio, 1) << "an AVI with no sound chosen gets its own";
  EXPECT_TRUE(clip.ui.warnings.empty());
  // With several frames, progress runs to the number of the last frame, so 8 frames end at 7 of 7.
  // A one-frame movie would then end at 0 of 0 and reports 1 of 1 instead, as tests below check.
  EXPECT_EQ(clip.ui.progress.back(), std::make_pair(7, 7));

  test::SwfView swf = test::readMovie(clip.settings.outputPath);
  ASSERT_TRUE(swf.valid) << swf.error;
  EXPECT_EQ(swf.frameRate, 8u);
  EXPECT_EQ(swf.frameCount, 8u);
  EXPECT_EQ(swf.xMax, 64 * 20);
  EXPECT_EQ(swf.yMax, 48 * 20);
  auto frames = framesOf(swf);
  ASSERT_EQ(frames.size(), 8u);

  // Frame 0: picture 0, then the sound (a reader that probes the file's start finds the pictures
  // before megabytes of sound), the banner, the background. The sound is stopped before it is
  // started, so that every pass of the loop starts it afresh.
  EXPECT_EQ(codesOf(frames[0]), (std::vector<uint16_t>{21, 32, 26, 14, 15, 15, 10, 33, 26, 9}));
  const uint16_t soundId = u16(frames[0][3]->body, 0);
  // A StartSound body is the sound's id and a flags byte. 0x20 stops the sound, and 0x10 starts it
  // only if it is not already playing, so the start would do nothing on a later pass without the
  // stop before it.
  EXPECT_EQ(frames[0][4]->body, (std::vector<uint8_t>{uint8_t(soundId), uint8_t(soundId >> 8), 0x20}));
  EXPECT_EQ(frames[0][5]->body, (std::vector<uint8_t>{uint8_t(soundId), uint8_t(soundId >> 8), 0x10}));
  // The expected frames come from the function the first test checks against fixed numbers.
  const FrameSampling sampling = frameSamplingFor(25, 25.0f, 8);
  uint16_t previousShape = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "frame " << k);
    const auto& tags = frames[k];
    // Every frame opens with its picture.
    if (k > 0) {
      // The new picture is placed (26) before the old one is removed (5), so the stage is not
      // empty between the two.
      EXPECT_EQ(codesOf(tags), (std::vector<uint16_t>{21, 32, 26, 5, 9}));
    }
    const auto& place = tags[2]->body;
    uint16_t shape = u16(tags[1]->body, 0);
    EXPECT_EQ(u16(place, 1), k) << "picture k at depth k";
    EXPECT_EQ(u16(place, 3), shape);
    if (k > 0) {
      const auto& remove = tags[3]->body;
      // A RemoveObject body is the character's id followed by its depth.
      EXPECT_EQ(u16(remove, 0), previousShape) << "removes the previous picture";
      EXPECT_EQ(u16(remove, 2), k - 1) << "at that picture's depth";
    }
    previousShape = shape;

    const auto& bitmap = tags[0]->body;
    // Leaves out the two bytes of the character id, the four after them and the last two of the
    // tag. Other tests here get the stream through jpegOf.
    test::RgbImage picture = test::decodeJpeg({bitmap.begin() + 6, bitmap.end() - 2});
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 48);
    // Source frames differ by 10 in red, so a margin of 8 allows for JPEG loss and still notices a
    // picture that is one source frame off. Output frame 7 shows source frame 21 and expects 210.
    const int expectedRed = 10 * sampling.sourceFrame(static_cast<int>(k));
    EXPECT_NEAR(picture.at(32, 24)[0], expectedRed, 8)
        << "source frame " << sampling.sourceFrame(static_cast<int>(k));
  }
  // The banner is placed once, above every picture.
  EXPECT_EQ(u16(frames[0][8]->body, 1), 8);
}

// A video stream is coded a keyframe interval at a time on the workers: the movie's bytes are
// the same at every job count, one movie or a clip split into several, and each movie's stream
// has its keyframes every second (25 frames) from its own start. colour_count.avi: 100 frames at
// 25 a second.
TEST(VideoConversion, AVideoStreamHasTheSameBytesAtEveryJobCount) {
  // A split of 0 keeps one movie of 100 frames; 40 gives movies of 40, 40 and 20.
  for (unsigned split : {0u, 40u}) {
    SCOPED_TRACE(testing::Message() << "split into movies of " << split);
    std::vector<std::vector<uint8_t>> first;
    // The first count, a single job, sets the bytes the others must match. Seven jobs are more
    // than there are keyframe intervals: four in the whole clip, or 2 + 2 + 1 when it is split.
    for (unsigned jobs : {1u, 2u, 7u, 0u}) {
      SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
      ConvertedClip clip("colour_count.avi", 25, [&](ConversionSettings& s) {
        s.videoStream = true;
        s.jobs = jobs;
        s.splitFrames = split;
      });
      ASSERT_TRUE(clip.converted);
      // outputParts stays empty when the clip makes one movie, so that movie's path comes from
      // outputPath.
      std::vector<std::string> paths = clip.settings.outputParts;
      if (paths.empty()) paths.push_back(clip.settings.outputPath);
      ASSERT_EQ(paths.size(), split ? 3u : 1u);
      std::vector<std::vector<uint8_t>> movies;
      for (const std::string& path : paths) movies.push_back(test::readFileBytes(path));
      // The structure is examined in the first run only; the later runs must equal it byte for
      // byte, so the findings hold for them as well.
      if (first.empty()) {
        first = movies;
        for (size_t m = 0; m < movies.size(); ++m) {
          std::vector<int> keyframes;
          for (const test::SwfTagView& tag : test::parseSwf(movies[m]).tags)
            if (tag.code == 61 && SorensonDecoder::isKeyframe({tag.body.begin() + 4, tag.body.end()}))
              keyframes.push_back(u16(tag.body, 2));
          // Movies of 40 frames have keyframes at 0 and 25, and the last one, of 20 frames, only
          // at 0.
          const std::vector<int> expected = !split  ? std::vector<int>{0, 25, 50, 75}
                                            : m < 2 ? std::vector<int>{0, 25}
                                                    : std::vector<int>{0};
          EXPECT_EQ(keyframes, expected) << "movie " << m;
          // A split clip's movies chain as the JPEG movies do: one action, on the last frame.
          const test::SwfView swf = test::parseSwf(movies[m]);
          const auto action =
              std::find_if(swf.tags.begin(), swf.tags.end(), [](auto& t) { return t.code == 12; });
          EXPECT_EQ(std::count_if(swf.tags.begin(), swf.tags.end(), [](auto& t) { return t.code == 12; }),
                    split ? 1 : 0)
              << "movie " << m;
          if (split && action != swf.tags.end()) {
            // The parts are numbered from 1 and form a ring: of three movies, 0 leads to clip-2, 1
            // to clip-3 and 2 back to clip-1.
            const std::string next = "clip-" + std::to_string((m + 1) % movies.size() + 1) + ".swf";
            EXPECT_NE(std::search(action->body.begin(), action->body.end(), next.begin(), next.end()),
                      action->body.end())
                << "movie " << m;
            // A single ShowFrame (1) after the action means that no other frame follows the one it
            // belongs to.
            EXPECT_EQ(std::count_if(action, swf.tags.end(), [](auto& t) { return t.code == 1; }), 1)
                << "the action is on movie " << m << "'s last frame";
          }
        }
      } else {
        EXPECT_EQ(movies, first);
      }
    }
  }
}

// A clip split into movies of at most N frames: each is a complete movie (checked by readMovie)
// with its own banner, its own pictures in order and the sound of exactly its own frames, as an
// event sound or as a stream announced in each. A clip no longer than N stays one movie.
TEST(VideoConversion, ASplitClipBecomesCompleteMoviesWithTheirShareOfTheSound) {
  struct Row {
    const char* name;
    unsigned splitFrames;
    SoundSync sync;
    std::vector<uint32_t> frames;  // of each movie
    std::vector<uint32_t> sounds;  // event sound's samples in each movie (22050 Hz, 8 frames a second)
  } rows[] = {
      {"three movies, event sound", 3, SoundSync::Event, {3, 3, 2}, {8268, 8269, 5513}},
      {"three movies, stream sound", 3, SoundSync::Stream, {3, 3, 2}, {}},
      {"no longer than the split", 8, SoundSync::Event, {8}, {22050}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConvertedClip clip("mjpeg_ima.avi", 8, [&](ConversionSettings& s) {
      s.splitFrames = row.splitFrames;
      s.soundSync = row.sync;
    });
    ASSERT_TRUE(clip.converted);
    std::vector<std::string> paths;
    // The first condition does not change during the loop: with a single movie the list stays
    // empty, as outputParts must be.
    for (size_t k = 1; row.frames.size() > 1 && k <= row.frames.size(); ++k)
      paths.push_back(clip.dir.file("clip-" + std::to_string(k) + ".swf"));
    EXPECT_EQ(clip.settings.outputParts, paths);
    EXPECT_EQ(clip.settings.outputPath, paths.empty() ? clip.dir.file("clip.swf") : paths[0]);
    if (paths.empty()) paths.push_back(clip.settings.outputPath);
    // The movies and clip.avi itself, so no working file is left.
    EXPECT_EQ(clip.dir.entries().size(), paths.size() + 1);

    const FrameSampling sampling = frameSamplingFor(25, 25.0f, 8);
    // Carried from movie to movie, because the source frames are counted over the whole clip: the
    // second movie starts at output frame 3, which shows source frame 9.
    int first = 0;  // the clip's frame each movie starts with
    for (size_t k = 0; k < paths.size(); ++k) {
      SCOPED_TRACE(paths[k]);
      test::SwfView swf = test::readMovie(paths[k]);
      ASSERT_TRUE(swf.valid) << swf.error;
      EXPECT_EQ(swf.frameCount, row.frames[k]);
      const auto frames = framesOf(swf);
      ASSERT_EQ(frames.size(), row.frames[k]);
      const std::vector<uint16_t> opening = codesOf(frames[0]);
      for (uint16_t banner : {10, 33})
        EXPECT_NE(std::find(opening.begin(), opening.end(), banner), opening.end());
      for (size_t j = 0; j < frames.size(); ++j) {
        const std::vector<uint16_t> codes = codesOf(frames[j]);
        if (row.sync == SoundSync::Stream) {
          // With stream sound the first frame opens with the stream's head (18) and later frames
          // with a sound block (19). The next check finds one block in the first frame too.
          EXPECT_EQ(codes[0], j == 0 ? 18 : 19) << "frame " << j;
          EXPECT_EQ(std::count(codes.begin(), codes.end(), 19), 1) << "frame " << j;
        }
        // Searched for by its code, since the sound tags of a stream come before it and move its
        // place.
        const auto picture =
            std::find_if(frames[j].begin(), frames[j].end(), [](auto* t) { return t->code == 21; });
        ASSERT_NE(picture, frames[j].end());
        const test::RgbImage decoded =
            test::decodeJpeg({(*picture)->body.begin() + 6, (*picture)->body.end() - 2});
        EXPECT_NEAR(decoded.at(32, 24)[0], 10 * sampling.sourceFrame(first + static_cast<int>(j)), 8)
            << "frame " << j;
      }
      // Only the last frame of a part acts: it loads the next part in its place, the last the first.
      for (size_t j = 0; j < frames.size(); ++j) {
        std::vector<std::vector<uint8_t>> actions;
        for (const auto* t : frames[j])
          if (t->code == 12) actions.push_back(t->body);
        // A clip that stayed one movie has no part to load, so even its last frame must be without
        // an action.
        if (paths.size() == 1 || j + 1 < frames.size()) {
          EXPECT_TRUE(actions.empty()) << "frame " << j;
          continue;
        }
        // The zeros are added as characters; as string literals they would end at once and add
        // nothing. For clip-2.swf the fields take 10 + 1 + 7 + 1 = 19 bytes.
        const std::string fields =
            "clip-" + std::to_string((k + 1) % paths.size() + 1) + ".swf" + '\0' + "_level0" + '\0';
        // The action's code 0x83 and a two-byte length, low byte first; the fixed high byte of 0
        // holds while the fields stay below 256 bytes. The zero added after the fields ends the
        // action list.
        std::vector<uint8_t> getUrl{0x83, static_cast<uint8_t>(fields.size()), 0x00};
        getUrl.insert(getUrl.end(), fields.begin(), fields.end());
        getUrl.push_back(0x00);
        EXPECT_EQ(actions, std::vector<std::vector<uint8_t>>{getUrl}) << "frame " << j;
      }
      if (!row.sounds.empty()) {
        EXPECT_EQ(std::vector<uint16_t>(opening.begin(), opening.begin() + 6),
                  (std::vector<uint16_t>{21, 32, 26, 14, 15, 15}));
        // The sample count of a DefineSound body stands at offset 3, after the id and the format
        // byte.
        EXPECT_EQ(u32(frames[0][3]->body, 3), row.sounds[k]);
      }
      first += static_cast<int>(row.frames[k]);
    }
  }
}

// The size and sound choices reach every picture of the movie and its sound track: fitted tables
// leave each frame's pixels as they were in a smaller stream, full colour changes the frames'
// sampling, and the chosen depth is the sound's.
TEST(VideoConversion, SizeAndSoundChoicesReachEveryFrameAndTheSound) {
  struct Converted {
    std::vector<std::vector<uint8_t>> jpegs;
    int soundBits = 0;
  };
  // Everything needed is copied into the result, because the clip and its parsed movie end with
  // the call.
  auto convert = [](const std::function<void(ConversionSettings&)>& adjust) {
    ConvertedClip clip("mjpeg_ima.avi", 8, adjust);
    EXPECT_TRUE(clip.converted);
    Converted m;
    test::SwfView swf = test::readMovie(clip.settings.outputPath);
    EXPECT_TRUE(swf.valid) << swf.error;
    for (const auto& tag : swf.tags) {
      if (tag.code == 21) m.jpegs.push_back(test::jpegOf(tag));
      // The ADPCM data follows seven bytes of header, and its top two bits hold the code size less
      // 2: 0 means 2 bits, 2 means 4. A movie without such a tag leaves soundBits at 0.
      if (tag.code == 14 && tag.body.size() > 7) m.soundBits = (tag.body[7] >> 6) + 2;
    }
    return m;
  };
  const Converted plain = convert({});
  const Converted fitted = convert([](ConversionSettings& s) { s.optimizeJpeg = true; });
  // Colour sampling and sound depth touch different tags, so one conversion can show both.
  const Converted full = convert([](ConversionSettings& s) {
    s.chroma = ChromaSampling::k444;
    s.soundBits = 4;
  });
  // These stop the test before the loop, which indexes all three lists up to 7.
  ASSERT_EQ(plain.jpegs.size(), 8u);
  ASSERT_EQ(fitted.jpegs.size(), 8u);
  ASSERT_EQ(full.jpegs.size(), 8u);
  EXPECT_EQ(plain.soundBits, 2) << "the clip's own sound keeps its depth";
  EXPECT_EQ(fitted.soundBits, 2);
  EXPECT_EQ(full.soundBits, 4);
  for (size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(testing::Message() << "frame " << k);
    EXPECT_LT(fitted.jpegs[k].size(), plain.jpegs[k].size());
    EXPECT_TRUE(test::decodeJpeg(fitted.jpegs[k]).rgb == test::decodeJpeg(plain.jpegs[k]).rgb);
    EXPECT_EQ(test::jpegFrameHeader(plain.jpegs[k]).sampling, (std::vector<uint8_t>{0x22, 0x11, 0x11}));
    EXPECT_EQ(test::jpegFrameHeader(full.jpegs[k]).sampling, (std::vector<uint8_t>{0x11, 0x11, 0x11}));
  }
}

TEST(VideoConversion, ClipsThatCannotBeReadFailWithoutAFile) {
  for (const char* fixture : {"truncated.avi", "header_only.avi", "zero_rate.avi", "huge_size.avi"}) {
    SCOPED_TRACE(fixture);
    ConvertedClip clip(fixture, 8);
    EXPECT_FALSE(clip.converted);
    ASSERT_FALSE(clip.ui.messages.empty());
    // Looks at the last message, so a clip may say something else before it fails.
    EXPECT_EQ(clip.ui.messages.back().text, "Failed to convert video.");
    EXPECT_EQ(clip.ui.messages.back().caption, "Caution");
    EXPECT_EQ(clip.dir.entries(), std::vector<std::string>{"clip.avi"});
    EXPECT_TRUE(clip.settings.outputPath.empty());
  }
}

// Set up by hand and not through ConvertedClip, which converts at once: the old movie has to be
// there before generate runs.
TEST(VideoConversion, AClipWithoutPicturesFailsAndKeepsAnExistingMovie) {
  test::TempDir dir;
  ConversionSettings settings;
  settings.inputPath = dir.file("clip.avi");
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/zero_frames.avi", settings.inputPath);
  test::writeFileBytes(dir.file("clip.swf"), {'o', 'l', 'd'});
  RecordingUserInterface ui;
  EXPECT_FALSE(generate(settings, ui));
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.failureReason(), "the clip holds no picture");
  EXPECT_EQ(test::readFileBytes(dir.file("clip.swf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"clip.avi", "clip.swf"}));
}

// frameSamplingFor gives no output frame for so short a clip, yet the movie must have one.
TEST(VideoConversion, AClipShorterThanOneOutputFrameShowsItsFirstPicture) {
  // video_only.avi: 2 frames at 10 per second, 0.4 of a frame at 2 per second.
  ConvertedClip clip("video_only.avi", 2);
  ASSERT_TRUE(clip.converted);
  test::SwfView swf = test::readMovie(clip.settings.outputPath);
  ASSERT_TRUE(swf.valid) << swf.error;
  EXPECT_EQ(swf.frameCount, 1u);
  auto frames = framesOf(swf);
  ASSERT_EQ(frames.size(), 1u);
  // The clip has no sound, so the tags for defining and starting one (14, 15) are missing between
  // the picture and the banner.
  EXPECT_EQ(codesOf(frames[0]), (std::vector<uint16_t>{21, 32, 26, 10, 33, 26, 9}));
  EXPECT_EQ(clip.ui.progress.back(), std::make_pair(1, 1));
}

// The step is 2, so the two source frames make exactly one output frame. Unlike the clip above,
// this one gets its frame from the sampling itself.
TEST(VideoConversion, AOneFrameMovieEndsAtFullProgress) {
  // video_only.avi: 2 frames at 10 per second, which at 5 per second make one output frame.
  ConvertedClip clip("video_only.avi", 5);
  ASSERT_TRUE(clip.converted);
  ASSERT_FALSE(clip.ui.progress.empty());
  EXPECT_EQ(clip.ui.progress.back(), std::make_pair(1, 1));
}

TEST(VideoConversion, AFileNameThatLooksLikeAProtocolIsStillAFile) {
  test::TempDir dir;
  for (const char* name : {"http:clip.avi", "take:2.mov"}) {
    SCOPED_TRACE(name);
    const std::string fixture =
        std::string(name).ends_with(".avi") ? "/avi/video_only.avi" : "/mov/photo-jpeg.mov";
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + fixture, dir.path() / name);
    // The name has to be passed bare, since a full path would no longer begin like a protocol, so
    // the working folder is changed for the run. It belongs to the whole process and is set back
    // before the result is checked and the next round begins.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ConversionSettings settings;
    settings.inputPath = name;
    RecordingUserInterface ui;
    const bool converted = generate(settings, ui);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(converted);
  }
}

}  // namespace
}  // namespace quillon
