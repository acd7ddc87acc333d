/*
 * Writes whole movies into a temporary directory and checks the header, the tags and the state of
 * the directory afterwards. Most tests read the file back and either compare its bytes or parse
 * it. The others show that a failed write leaves the old target, the directory and the character
 * ids as they were, while a successful one replaces the target and restarts the ids.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "SwfTestUtil.h"
#include "swf/ControlTags.h"
#include "swf/SwfFile.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

/// A tag with a body of `size` zero bytes.
class FillerTag final : public SwfTag {
 public:
  // The size counts the body only, without the tag header, so a test can choose a length on either
  // side of the short header's limit.
  explicit FillerTag(size_t size) : size_(size) {}
  void write(SwfBuffer& out) const override {
    SwfBuffer body;
    for (size_t i = 0; i < size_; ++i) body.writeByte(0);
    // The body is built first because the header needs its length. The tag code is only a carrier
    // here, as the tests look at lengths.
    out.writeTagHeader(TagCode::SetBackgroundColor, body.length(), &body);
  }

 private:
  size_t size_;
};

class SwfFileTest : public ::testing::Test {
 protected:
  // The test framework makes a new fixture for each test, so ids start at 1 in each.
  CharacterIdCounter ids_;
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable string and holds
    // the real name afterwards.
    std::string pattern = (fs::path(::testing::TempDir()) / "swffile.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  // Names come in directory order, so a test that expects more than one must sort them.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

TEST_F(SwfFileTest, EmptyFileIsHeaderAndEndTag) {
  SwfFile file;
  // 23 bytes (0x17): 8 of signature, version and length, 9 of RECT, 2 of frame rate, 2 of frame
  // count and 2 of End tag. The RECT's 11000 needs 14 bits and a sign, so 5 + 4 * 15 = 65 bits
  // fill 9 bytes. The rate 12 is 8.8 fixed point, low byte first: 00 0C.
  ASSERT_TRUE(file.write(path("empty.swf"), Twips(11000), Twips(8000), Fixed8_8::fromWhole(12), ids_));
  EXPECT_EQ(toHex(readFileBytes(path("empty.swf"))),
            hex("46 57 53 04 17 00 00 00  78 00 05 5F 00 00 0F A0 00  00 0C  00 00  00 00"));
}

TEST_F(SwfFileTest, HeaderCarriesSizeRateAndShowFrameCount) {
  SwfFile file;
  for (int i = 0; i < 10; ++i) {
    file.add(std::make_unique<SetBackgroundColorTag>(SwfColor(1, 2, 3)));
    file.add(std::make_unique<ShowFrameTag>());
  }
  // Twenty tags were added, but only the ShowFrame tags count.
  EXPECT_EQ(file.frameCount(), 10u);
  ASSERT_TRUE(file.write(path("ten.swf"), Twips(6400), Twips(4800), Fixed8_8::fromWhole(8), ids_));
  const std::vector<uint8_t> bytes = readFileBytes(path("ten.swf"));
  // Header, then ten times a colour tag of 2 + 3 bytes and a ShowFrame of 2, then the End tag.
  ASSERT_EQ(bytes.size(), 21u + 10 * (5 + 2) + 2);
  EXPECT_EQ(toHex(std::span(bytes).subspan(8, 13)), hex("78 00 03 20 00 00 09 60 00 00 08 0A 00"));
  EXPECT_TRUE(parseSwf(bytes).valid) << parseSwf(bytes).error;
}

TEST_F(SwfFileTest, FileLengthCountsShortAndLongTagHeaders) {
  // The short header has six bits for the length, and the value 63 marks the long form. So 62
  // gives 21 + 2 + 62 + 2 = 87 bytes and 63 gives 21 + 6 + 63 + 2 = 92.
  for (size_t body : {size_t{62}, size_t{63}}) {
    SCOPED_TRACE(body);
    SwfFile file;
    file.add(std::make_unique<FillerTag>(body));
    ASSERT_TRUE(file.write(path("tag.swf"), Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_));
    const std::vector<uint8_t> bytes = readFileBytes(path("tag.swf"));
    EXPECT_EQ(bytes.size(), 21 + (body < 63 ? 2 : 6) + body + 2);
    const SwfView v = parseSwf(bytes);
    ASSERT_TRUE(v.valid) << v.error;
    EXPECT_EQ(v.tags.front().body.size(), body);
    EXPECT_EQ(v.tags.front().longHeader, body >= 63);
  }
}

TEST_F(SwfFileTest, HeaderRectWidensForLargeFrames) {
  struct Row {
    int32_t width, height;
    unsigned bits;
    size_t headerLength;
  };
  // The larger side sets the width: its bits plus a sign bit, but never under 15. The header is
  // then 8 bytes, the RECT rounded up to whole bytes, and 4 more. For 32768 that is 17 bits, 5 +
  // 68 = 73 bits or 10 bytes, so 22 in all.
  const Row rows[] = {
      {16383, 100, 15, 21},   {16384, 100, 16, 21}, {100, 16384, 16, 21},
      {32767, 32767, 16, 21}, {32768, 100, 17, 22}, {38400, 21600, 17, 22},  // 1920 x 1080
      {1310000, 20, 22, 24},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
    SwfFile file;
    file.add(std::make_unique<ShowFrameTag>());
    ASSERT_TRUE(file.write(path("big.swf"), Twips(r.width), Twips(r.height), Fixed8_8::fromWhole(25), ids_));
    const SwfView v = parseSwf(readFileBytes(path("big.swf")));
    ASSERT_TRUE(v.valid) << v.error;
    EXPECT_EQ(v.rectBits, r.bits);
    EXPECT_EQ(v.headerLength, r.headerLength);
    EXPECT_EQ(v.xMin, 0);
    EXPECT_EQ(v.xMax, r.width);
    EXPECT_EQ(v.yMin, 0);
    EXPECT_EQ(v.yMax, r.height);
    EXPECT_EQ(v.frameRate, 25u);
    EXPECT_EQ(v.frameCount, 1u);
    // The ShowFrame that was added and the End tag that the writer appends.
    ASSERT_EQ(v.tags.size(), 2u);
    EXPECT_EQ(v.tags[0].code, 1);
  }
}

TEST_F(SwfFileTest, CharacterIdsRestartAfterAFileWasCreated) {
  EXPECT_EQ(ids_.next(), CharacterId(1));
  EXPECT_EQ(ids_.next(), CharacterId(2));
  {
    SwfFile failed;
    EXPECT_FALSE(failed.write(path("missing/dir/a.swf"), Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_));
  }
  EXPECT_EQ(ids_.next(), CharacterId(3));  // no file: the counter goes on
  {
    SwfFile written;
    ASSERT_TRUE(written.write(path("a.swf"), Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_));
  }
  EXPECT_EQ(ids_.next(), CharacterId(1));
}

TEST_F(SwfFileTest, FrameCountLimit) {
  struct Row {
    uint32_t frames;
    bool written;
  };
  // The header's frame count has 16 bits, so 65535 is the last number it can hold.
  for (const Row& r : {Row{65535, true}, Row{65536, false}}) {
    SCOPED_TRACE(r.frames);
    const std::string target = path("many.swf");
    { std::ofstream(target) << "old"; }
    SwfFile file;
    for (uint32_t i = 0; i < r.frames; ++i) file.add(std::make_unique<ShowFrameTag>());
    EXPECT_EQ(file.write(target, Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_).ok(), r.written);
    const std::vector<uint8_t> bytes = readFileBytes(target);
    if (r.written) {
      const SwfView v = parseSwf(bytes);
      ASSERT_TRUE(v.valid) << v.error;
      EXPECT_EQ(v.frameCount, 65535u);
    } else {
      // The old content shows that the refused write never touched the target.
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
    }
    // Also proves that no temporary file stays behind, whether the write worked or not.
    EXPECT_EQ(entries(), std::vector<std::string>{"many.swf"});
  }
}

TEST_F(SwfFileTest, FailedWritesLeaveNothingBehind) {
  { std::ofstream(path("plain")) << "x"; }
  fs::create_directory(path("taken.swf"));
  struct Row {
    const char* name;
    std::string target;
  };
  const Row rows[] = {
      {"directory does not exist", path("nowhere/out.swf")},
      {"a directory component is a file", path("plain/out.swf")},
      {"the target is a directory", path("taken.swf")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SwfFile file;
    file.add(std::make_unique<ShowFrameTag>());
    EXPECT_FALSE(file.write(r.target, Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_));
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    // Just the two entries made above: no partial file may remain beside a target that could not
    // be written.
    EXPECT_EQ(names, (std::vector<std::string>{"plain", "taken.swf"}));
    EXPECT_TRUE(fs::is_empty(path("taken.swf")));
  }
}

TEST_F(SwfFileTest, ReplacesAnExistingFileWhole) {
  const std::string target = path("movie.swf");
  { std::ofstream(target) << std::string(1000, 'z'); }
  SwfFile file;
  ASSERT_TRUE(file.write(target, Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_));
  // Header and End tag only; writing over the 1000 old bytes without cutting them off would leave
  // a longer file.
  EXPECT_EQ(readFileBytes(target).size(), 23u);
  EXPECT_EQ(entries(), std::vector<std::string>{"movie.swf"});
}

}  // namespace
}  // namespace quillon::test
