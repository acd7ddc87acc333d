/*
 * Checks what --info reports, as JSON and as text, against movies whose contents are known
 * beforehand: some converted from generated clips, some damaged on purpose, some built byte by
 * byte. The tests drive the program in-process through run, which hands back the exit status and
 * both output streams, and then parse the JSON to compare it field by field. Picture sizes are
 * also counted by the test support's own tag listing, so the parser is not only measured against
 * itself. Exit status 0 means every named file was described as valid, 1 that at least one was
 * not, and 2 that the command line itself was wrong.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "cli/CommandLine.h"
#include "player/SwfParser.h"
#include "support/JsonValue.h"
#include "support/SwfListing.h"
#include "support/TestClips.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

constexpr uint16_t kDefineBitsJpeg2 = 21;

struct Outcome {
  int status = 0;
  std::string out, err;
};

// Gives the command fresh string streams on each call, so output never carries over from one run
// to the next and a test can tell what went to stdout from what went to stderr.
Outcome run(std::vector<std::string> args) {
  std::ostringstream out, err;
  Outcome r;
  r.status = runCommandLine(args, out, err, false);
  r.out = out.str();
  r.err = err.str();
  return r;
}

/// The picture bytes of each DefineBitsJPEG2 of a movie, as the test listing reads its tags.
std::vector<uint64_t> pictureSizes(const std::string& movie) {
  std::vector<uint64_t> sizes;
  // The tag's body opens with the picture's 16-bit id, so two bytes come off its size: the 6-byte
  // body handMadeMovie writes holds a 4-byte picture.
  for (const test::SwfTagView& tag : test::parseSwf(test::readFileBytes(movie)).tags)
    if (tag.code == kDefineBitsJpeg2) sizes.push_back(tag.body.size() - 2);
  return sizes;
}

// What --info must say of one converted movie. A null sync means the sounds array must be empty,
// and then soundRate and sampleFrames are not looked at.
struct Expected {
  int version;
  int width, height;
  double frameRate;
  uint64_t frames;
  uint64_t pictures;
  const char* sync;  // the one sound's, or null for none
  double soundRate;
  uint64_t sampleFrames;
  int videoFrames;  // −1: no video stream
};

// Each kind of movie the converter writes, described from the parser's outline: what the test
// asked the converter for comes back, and the picture bytes match the movie's own tags.
TEST(MovieInfo, DescribesEachKindOfMovieAsItWasWritten) {
  test::TempDir dir;
  const std::string clip = dir.file("clip.avi");
  // One second at 25 frames a second, every picture different; a second of a tone beside it.
  ASSERT_TRUE(test::makeTestClip(clip, 33, 17, 25, "-c:v mjpeg -f avi"));
  ASSERT_TRUE(test::makeTestClip(dir.file("still.png"), 7, 5, 1, "-f image2"));
  // Runs the ffmpeg found on the PATH. One second at 22050 Hz gives the 22050 sample frames the
  // sound cases expect. The output path is wrapped in single quotes for the shell, so the
  // temporary directory's name must hold none.
  ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y -bitexact -f lavfi -i "
                         "'sine=frequency=440:duration=1:sample_rate=22050' -c:a pcm_s16le '" +
                         dir.file("tone.wav") + "'")
                            .c_str()),
            0);
  const std::string tone = dir.file("tone.wav");
  struct Case {
    const char* name;
    std::vector<std::string> convert;
    std::string movie;
    Expected expected;
  };
  // The one-second clip at -r 10 gives 10 frames. Split every 4 frames they fall into parts of 4,
  // 4 and 2, so part-3.swf must hold 2. The still is converted without -r or -o, so its 12 frames
  // a second and its place beside the input are the converter's defaults. The video stream case
  // has no DefineBitsJPEG2 tags, hence 0 pictures but 10 video frames.
  const Case cases[] = {
      {"a still", {dir.file("still.png")}, dir.file("still.swf"), {4, 7, 5, 12, 1, 1, nullptr, 0, 0, -1}},
      {"event sound",
       {"-r", "10", "--audio-file", tone, "-o", dir.file("event.swf"), clip},
       dir.file("event.swf"),
       {4, 33, 17, 10, 10, 10, "event", 22050, 22050, -1}},
      {"stream sound",
       {"-r", "10", "--audio-file", tone, "--sound-sync", "stream", "-o", dir.file("stream.swf"), clip},
       dir.file("stream.swf"),
       {4, 33, 17, 10, 10, 10, "stream", 22050, 22050, -1}},
      {"the last part of a split clip",
       {"-r", "10", "--no-audio", "--split-frames", "4", "-o", dir.file("part.swf"), clip},
       dir.file("part-3.swf"),
       {4, 33, 17, 10, 2, 2, nullptr, 0, 0, -1}},
      {"a video stream",
       {"-r", "10", "--no-audio", "--video-stream", "-o", dir.file("video.swf"), clip},
       dir.file("video.swf"),
       {6, 33, 17, 10, 10, 0, nullptr, 0, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome converted = run(c.convert);
    ASSERT_EQ(converted.status, 0) << converted.err;
    const Expected& e = c.expected;

    const Outcome info = run({"--info", "--json", c.movie});
    EXPECT_EQ(info.status, 0) << info.err;
    const std::optional<test::JsonValue> doc = test::parseJson(info.out);
    // Fatal, because the lines below dereference doc; the raw output is printed to show what did
    // not parse.
    ASSERT_TRUE(doc) << info.out;
    ASSERT_EQ(doc->items.size(), 1u);
    const test::JsonValue& m = doc->items[0];
    EXPECT_EQ(m["file"].text, c.movie);
    EXPECT_TRUE(m["valid"].boolean);
    EXPECT_TRUE(m["error"].isNull());
    EXPECT_EQ(m["version"].number, e.version);
    EXPECT_EQ(m["width"].number, e.width);
    EXPECT_EQ(m["height"].number, e.height);
    EXPECT_EQ(m["frameRate"].number, e.frameRate);
    EXPECT_EQ(m["frameCount"].number, static_cast<double>(e.frames));
    EXPECT_DOUBLE_EQ(m["duration"].number, static_cast<double>(e.frames) / e.frameRate);

    const std::vector<uint64_t> sizes = pictureSizes(c.movie);
    uint64_t total = 0, largest = 0;
    // With no pictures, as in the video stream case, both figures stay 0, and the report must say
    // 0 too.
    for (uint64_t size : sizes) total += size, largest = std::max(largest, size);
    const test::JsonValue& pictures = m["pictures"];
    EXPECT_EQ(pictures["count"].number, static_cast<double>(e.pictures));
    EXPECT_EQ(sizes.size(), e.pictures);
    EXPECT_EQ(pictures["totalBytes"].number, static_cast<double>(total));
    EXPECT_EQ(pictures["largestBytes"].number, static_cast<double>(largest));

    const test::JsonValue& sounds = m["sounds"];
    ASSERT_EQ(sounds.kind, test::JsonValue::Kind::Array);
    if (e.sync) {
      ASSERT_EQ(sounds.items.size(), 1u);
      const test::JsonValue& s = sounds.items[0];
      EXPECT_EQ(s["sync"].text, e.sync);
      EXPECT_EQ(s["format"].text, "ADPCM");
      EXPECT_EQ(s["rate"].number, e.soundRate);
      EXPECT_EQ(s["bits"].number, 16);
      EXPECT_EQ(s["channels"].number, 1);
      EXPECT_EQ(s["sampleFrames"].number, static_cast<double>(e.sampleFrames));
      EXPECT_DOUBLE_EQ(s["duration"].number, static_cast<double>(e.sampleFrames) / e.soundRate);
    } else {
      EXPECT_TRUE(sounds.items.empty());
    }

    const test::JsonValue& video = m["video"];
    if (e.videoFrames >= 0) {
      EXPECT_EQ(video["codec"].text, "Sorenson H.263");
      EXPECT_EQ(video["frames"].number, e.videoFrames);
      EXPECT_EQ(video["declaredFrames"].number, e.videoFrames);
      EXPECT_EQ(video["width"].number, e.width);
    } else {
      EXPECT_TRUE(video.isNull());
    }

    const test::JsonValue& limits = m["limits"];
    EXPECT_TRUE(limits["framesFit"].boolean);
    EXPECT_TRUE(limits["decodedFits"].boolean);
    // A video stream counts as one decoded picture however many frames it has, while each JPEG
    // picture counts by itself. At 4 bytes a pixel the 33 × 17 stream comes to 2,244 bytes, and
    // the event movie's ten pictures to 22,440.
    const uint64_t held = e.pictures + (e.videoFrames >= 0 ? 1 : 0);
    EXPECT_EQ(limits["decodedBytes"].number, static_cast<double>(held * e.width * e.height * 4));
    EXPECT_TRUE(m["structure"]["complete"].boolean);
    EXPECT_TRUE(m["structure"]["ours"].boolean);

    // The outline --info reads holds what the whole parse holds, without the bytes.
    const std::vector<uint8_t> bytes = test::readFileBytes(c.movie);
    const auto whole = parseSwf(bytes);
    const auto outline = parseSwf(bytes, SwfParseDepth::Outline);
    ASSERT_TRUE(whole && outline);
    // Fatal, since the loop below indexes both frame lists by the same i.
    ASSERT_EQ(outline->frames.size(), whole->frames.size());
    for (size_t i = 0; i < whole->frames.size(); ++i) {
      EXPECT_EQ(outline->frames[i].pictureBytes, whole->frames[i].pictureBytes) << i;
      EXPECT_EQ(outline->frames[i].streamSampleFrames, whole->frames[i].streamSampleFrames) << i;
      EXPECT_TRUE(outline->frames[i].ops.empty());
    }
    EXPECT_EQ(outline->startedSounds, whole->startedSounds);
    // An outline still lists its bitmaps and sounds under their ids, but their data must be left
    // empty.
    for (const auto& [id, character] : outline->dictionary) {
      if (const auto* bitmap = std::get_if<SwfBitmap>(&character)) {
        EXPECT_TRUE(bitmap->jpeg.empty());
      }
      if (const auto* sound = std::get_if<SwfSound>(&character)) {
        EXPECT_TRUE(sound->data.empty());
      }
    }
  }

  // The text names the same facts for a person.
  const Outcome text = run({"--info", dir.file("event.swf")});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("  frames       10, 1.000 s\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  sound        event, ADPCM 5-bit codes, 22050 Hz, 16-bit, mono, 1.000 s (22,050 "
                          "sample frames)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  structure    complete"), std::string::npos) << text.out;
}

// A run over good, damaged and foreign files describes every one, gives each bad one its
// reason, and fails at the end.
TEST(MovieInfo, DamagedAndForeignFilesAreNamedAndTheRestStillDescribed) {
  test::TempDir dir;
  const std::string clip = dir.file("clip.avi");
  ASSERT_TRUE(test::makeTestClip(clip, 16, 16, 10, "-c:v mjpeg -f avi"));
  const std::string good = dir.file("good.swf");
  ASSERT_EQ(run({"-r", "10", "--no-audio", "-o", good, clip}).status, 0);
  std::vector<uint8_t> bytes = test::readFileBytes(good);

  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned.
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& contents) {
    std::ofstream(dir.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    return dir.file(name);
  };
  // Dropping 40 bytes takes the end of the movie away. The length is a little-endian 32-bit number
  // at offset 4; its top byte, cut[7], is left as it was, which is right while the file stays
  // under 16 MiB.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 40);
  cut[4] = static_cast<uint8_t>(cut.size());  // the header's length agrees; the last tag does not
  cut[5] = static_cast<uint8_t>(cut.size() >> 8);
  cut[6] = static_cast<uint8_t>(cut.size() >> 16);
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  const std::string text = "not a movie\n";
  std::filesystem::create_directory(dir.file("folder.swf"));

  // Being described and being valid are separate: longer.swf gets its frame count and also an
  // error, so described is true while reason is set. A null reason marks a valid file.
  struct Case {
    std::string path;
    bool described;
    const char* reason;
  };
  const Case cases[] = {
      {good, true, nullptr},
      {write("cut.swf", cut), false, "its last tag is cut short"},
      {write("longer.swf", longer), true, "but its header says"},
      {write("notes.swf", {text.begin(), text.end()}), false, "it is no SWF movie"},
      {dir.file("missing.swf"), false, "cannot be opened (No such file or directory)"},
      {dir.file("folder.swf"), false, "it is not a regular file"},
  };
  std::vector<std::string> args = {"--info", "--json"};
  // The paths go in the order of cases, and the report must keep that order: items[i] is compared
  // with cases[i] below.
  for (const Case& c : cases) args.push_back(c.path);
  const Outcome json = run(args);
  EXPECT_EQ(json.status, 1);
  const std::optional<test::JsonValue> doc = test::parseJson(json.out);
  ASSERT_TRUE(doc) << json.out;
  ASSERT_EQ(doc->items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    const test::JsonValue& m = doc->items[i];
    EXPECT_EQ(m["file"].text, c.path);
    EXPECT_EQ(m["valid"].boolean, c.reason == nullptr);
    EXPECT_EQ(!m["frameCount"].isNull(), c.described);
    if (c.reason) {
      EXPECT_NE(m["error"].text.find(c.reason), std::string::npos) << m["error"].text;
    }
  }
  EXPECT_EQ(doc->items[0]["frameCount"].number, 4);  // 0.4 s at 10 frames a second

  // A name of any bytes still makes a document a parser takes.
  const std::string odd = write("a \"quoted\"\\ \xff\tname.swf", {text.begin(), text.end()});
  const Outcome named = run({"--info", "--json", odd});
  const std::optional<test::JsonValue> oddDoc = test::parseJson(named.out);
  ASSERT_TRUE(oddDoc && oddDoc->items.size() == 1) << named.out;
  // The byte 0xFF cannot occur in UTF-8, so the report must replace it with U+FFFD, the bytes EF
  // BF BD. The quotes, the backslash and the tab must come back unchanged.
  EXPECT_EQ(oddDoc->items[0]["file"].text, dir.file("a \"quoted\"\\ \xEF\xBF\xBD\tname.swf"));
  // This is the first report again, not oddDoc: item 2 is longer.swf, described but not complete.
  EXPECT_FALSE(doc->items[2]["structure"]["complete"].boolean);

  // As text, each bad file's reason goes to stderr, and the good one is described in full.
  args.erase(args.begin() + 1);
  const Outcome plain = run(args);
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.out.find("  frames       4, 0.400 s"), std::string::npos) << plain.out;
  for (const Case& c : cases) {
    if (c.reason) {
      EXPECT_NE(plain.err.find(c.reason), std::string::npos) << plain.err;
    }
  }
}

/// A movie of `frames` frames on a stage of w × h twips whose first frame defines `pictures`
/// JPEG pictures (a few bytes each: an outline never decodes them).
std::vector<uint8_t> handMadeMovie(int32_t w, int32_t h, int frames, int pictures) {
  std::vector<uint8_t> out = {'F', 'W', 'S', 4, 0, 0, 0, 0};
  // The stage rectangle: 5 bits of field width, then xMin, xMax, yMin, yMax.
  const unsigned bits = 32;
  uint64_t acc = 0;
  unsigned held = 0;
  const auto put = [&](uint32_t value, unsigned n) {
    // Sends the highest bit first and emits a byte whenever eight are held. The prefix 11111 and
    // the first three zeros of xMin make the first byte, 0xF8.
    for (unsigned i = n; i-- > 0;) {
      acc = acc << 1 | ((value >> i) & 1);
      if (++held == 8) out.push_back(static_cast<uint8_t>(acc)), acc = 0, held = 0;
    }
  };
  put(bits - 1, 5);
  for (uint32_t v : {0u, static_cast<uint32_t>(w), 0u, static_cast<uint32_t>(h)}) put(v, bits - 1);
  // 5 + 4 × 31 = 129 bits fill 16 bytes and leave one bit over, so seven zeros complete the 17th.
  // What follows the rectangle must start on a whole byte.
  if (held) put(0, 8 - held);
  const auto u16 = [&](unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  // The rate is 8.8 fixed point with the low byte first: 10 << 8 is written as 00 0A.
  u16(10 << 8);  // 10 frames a second
  u16(static_cast<unsigned>(frames));
  for (int id = 1; id <= pictures; ++id) {
    // A short tag header keeps the code above a 6-bit length: 21 << 6 | 6 is 0x0546, written as 46
    // 05. The six bytes are the 2-byte id and a JPEG of nothing but its start and end markers.
    u16(21u << 6 | 6);  // DefineBitsJPEG2, 6 bytes
    u16(static_cast<unsigned>(id));
    for (uint8_t b : {0xFF, 0xD8, 0xFF, 0xD9}) out.push_back(b);
  }
  for (int i = 0; i < frames; ++i) u16(1u << 6);  // ShowFrame
  // A zero header is the End tag, which closes the movie.
  u16(0);
  const auto length = static_cast<uint32_t>(out.size());
  // The header states the whole file's length, known only now, so the four zeros reserved at
  // offset 4 are filled in last, low byte first.
  for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  return out;
}

// The players' limits as the converter judges them, at their edges and on a stage so large that
// its decoded size does not fit a 64-bit count.
TEST(MovieInfo, TellsWhichPlayerLimitsAMoviePasses) {
  test::TempDir dir;
  // Also the largest positive number a signed 31-bit rectangle field can hold, so handMadeMovie
  // can write nothing wider.
  const int32_t huge = (1 << 30) - 1;  // twips: 53,687,091 pixels a side
  struct Case {
    const char* name;
    std::vector<uint8_t> movie;
    bool framesFit, decodedFits;
    double decodedBytes;
  };
  // Stage sizes are in twips, 20 to a pixel, so 640 × 480 is 32 × 24 pixels. A 16384 × 8192
  // picture decodes to 512 MiB: four make exactly 2 GiB, which still fits, and a fifth passes it.
  // The last case would need about 1.15e19 bytes, more than a signed 64-bit number holds, so the
  // report must stop at that type's maximum instead of wrapping round.
  const Case cases[] = {
      {"16,000 frames", handMadeMovie(640, 480, 16000, 1), true, true, 32 * 24 * 4},
      {"16,001 frames", handMadeMovie(640, 480, 16001, 1), false, true, 32 * 24 * 4},
      {"2 GiB of pictures", handMadeMovie(16384 * 20, 8192 * 20, 1, 4), true, true, 2147483648.0},
      {"a picture more", handMadeMovie(16384 * 20, 8192 * 20, 1, 5), true, false, 2684354560.0},
      {"a stage past any count", handMadeMovie(huge, huge, 1, 1000), true, false, 9223372036854775807.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("movie.swf");
    test::writeFileBytes(path, c.movie);
    const Outcome r = run({"--info", "--json", path});
    // Passing a player limit is reported but is no error: the exit status stays 0 even where
    // framesFit or decodedFits is false.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::optional<test::JsonValue> doc = test::parseJson(r.out);
    ASSERT_TRUE(doc && doc->items.size() == 1) << r.out;
    const test::JsonValue& limits = doc->items[0]["limits"];
    EXPECT_EQ(limits["framesFit"].boolean, c.framesFit);
    EXPECT_EQ(limits["decodedFits"].boolean, c.decodedFits);
    EXPECT_EQ(limits["decodedBytes"].number, c.decodedBytes);
  }
}

TEST(MovieInfo, JsonWithoutInfoIsAUsageError) {
  const Outcome r = run({"--json", "a.swf"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--json goes with --info"), std::string::npos);
  // --info without a file to describe is a usage error as well.
  EXPECT_EQ(run({"--info"}).status, 2);
}

}  // namespace
}  // namespace quillon
