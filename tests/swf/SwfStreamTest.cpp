/*
 * Checks the writer that puts a movie on disk tag by tag, and the counter that hands out character
 * ids. A stream is opened with size, rate and id counter, takes tags one at a time and makes the
 * movie final only in finish. Its output must equal that of the one-shot writer byte for byte. A
 * stream that fails or is dropped before finish must leave an existing target and the directory as
 * they were.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>

#include "SwfTestUtil.h"
#include "swf/CharacterIds.h"
#include "swf/ControlTags.h"
#include "swf/SwfFile.h"
#include "support/TestFiles.h"
#include "swf/SwfStream.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

/// A tag whose body is spliced from `bytes` by reference, as picture data is.
class BlockTag final : public SwfTag {
 public:
  // Holds a view, not a copy, so the bytes must outlive the tag and the buffers it is written to.
  explicit BlockTag(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  void write(SwfBuffer& out) const override {
    SwfBuffer body;
    body.addBlock(bytes_);
    out.writeTagHeader(TagCode::SetBackgroundColor, body.length(), &body);
  }

 private:
  std::span<const uint8_t> bytes_;
};

class SwfStreamTest : public ::testing::Test {
 protected:
  CharacterIdCounter ids_;
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "swfstream.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  [[nodiscard]] size_t entryCount() const {
    // The empty braces stand for the end iterator, which for directories is a default-constructed
    // one.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(SwfStreamTest, WritesTheOneShotFilesBytes) {
  const std::vector<uint8_t> picture(300, 0x5A);
  struct Row {
    int32_t width, height;
    int frames;
  };
  // No frames leaves just header and End tag; 38400 is wide enough to need a longer RECT than the
  // other rows.
  for (const Row& r : {Row{11000, 8000, 0}, Row{11000, 8000, 3}, Row{38400, 21600, 2}}) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height << ", " << r.frames << " frames");
    SwfFile oneShot;
    SwfStream stream;
    ASSERT_TRUE(
        stream.open(path("streamed.swf"), Twips(r.width), Twips(r.height), Fixed8_8::fromWhole(25), ids_));
    for (int i = 0; i < r.frames; ++i) {
      oneShot.add(std::make_unique<BlockTag>(picture));
      oneShot.add(std::make_unique<ShowFrameTag>());
      ASSERT_TRUE(stream.add(BlockTag(picture)));
      ASSERT_TRUE(stream.add(ShowFrameTag()));
    }
    ASSERT_TRUE(
        oneShot.write(path("one-shot.swf"), Twips(r.width), Twips(r.height), Fixed8_8::fromWhole(25), ids_));
    ASSERT_TRUE(stream.finish());
    // The frame count is not passed to open, so equal bytes also show that the stream's header
    // ends up with the right count and length.
    EXPECT_EQ(readFileBytes(path("streamed.swf")), readFileBytes(path("one-shot.swf")));
    // Just the two movies: finish leaves no temporary file.
    EXPECT_EQ(entryCount(), 2u);
  }
}

TEST_F(SwfStreamTest, AFileThatWouldPass4GiBFailsBeforeTheTagIsWritten) {
  // Reserved address space only: the pages are never touched, since the tag is refused first.
  constexpr size_t kHuge = size_t{1} << 32;
  void* huge = ::mmap(nullptr, kHuge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (huge == MAP_FAILED) GTEST_SKIP() << "no 4 GiB of address space";
  writeFileBytes(path("kept.swf"), {'o', 'l', 'd'});
  {
    // The inner scope destroys the stream before its source pages are unmapped and before the
    // directory is checked.
    SwfStream stream;
    ASSERT_TRUE(stream.open(path("kept.swf"), Twips(11000), Twips(8000), Fixed8_8::fromWhole(12), ids_));
    ASSERT_TRUE(stream.add(ShowFrameTag()));
    // Header 21 + ShowFrame 2 + tag header 6 + body + End 2: one byte past the 32-bit length.
    const std::span<const uint8_t> body(static_cast<const uint8_t*>(huge), kHuge - 31);
    EXPECT_FALSE(stream.tooLong());
    EXPECT_FALSE(stream.add(BlockTag(body)));
    EXPECT_TRUE(stream.tooLong()) << "the failure's reason, which no system error gives";
    // The refused tag adds nothing to the length.
    EXPECT_LT(stream.length(), 100u);
    EXPECT_FALSE(stream.add(ShowFrameTag())) << "a failed stream stays failed";
    EXPECT_FALSE(stream.finish());
  }
  ::munmap(huge, kHuge);
  EXPECT_EQ(readFileBytes(path("kept.swf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(entryCount(), 1u);
}

TEST_F(SwfStreamTest, AnAbandonedStreamLeavesNothingAndKeepsTheIds) {
  writeFileBytes(path("kept.swf"), {'o', 'l', 'd'});
  EXPECT_EQ(ids_.next(), CharacterId(1));
  {
    // Goes out of scope without finish, which is what abandons the movie.
    SwfStream stream;
    ASSERT_TRUE(stream.open(path("kept.swf"), Twips(11000), Twips(8000), Fixed8_8::fromWhole(12), ids_));
    ASSERT_TRUE(stream.add(ShowFrameTag()));
  }
  EXPECT_EQ(readFileBytes(path("kept.swf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(entryCount(), 1u);
  EXPECT_EQ(ids_.next(), CharacterId(2)) << "like a movie never written, the ids go on";
}

TEST(CharacterIds, TheLastIdIsHandedOutOnceAndThenNoneUntilReset) {
  CharacterIdCounter counter;
  // Takes all ids but one, since the loop starts at 1 and stops short of the maximum.
  for (uint32_t i = 1; i < CharacterIdCounter::kMaxIds; ++i) (void)counter.next();
  EXPECT_EQ(counter.remaining(), 1u);
  EXPECT_EQ(counter.next(), CharacterId(65535));
  // Handing out the last id is no failure yet. The counter is exhausted only once an id was asked
  // for and 0, meaning none, came back.
  EXPECT_FALSE(counter.exhausted());
  EXPECT_EQ(counter.next(), CharacterId(0));
  EXPECT_EQ(counter.next(), CharacterId(0));
  EXPECT_TRUE(counter.exhausted());
  counter.reset();
  EXPECT_EQ(counter.next(), CharacterId(1));
}

TEST_F(SwfStreamTest, NeitherWriterWritesAMovieWhoseIdsRanOut) {
  // One call more than there are ids, because a counter that has merely reached its last id still
  // allows a movie.
  for (uint32_t i = 0; i <= CharacterIdCounter::kMaxIds; ++i) (void)ids_.next();
  SwfFile file;
  EXPECT_FALSE(file.write(path("a.swf"), Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_));
  SwfStream stream;
  // Opening succeeds even so: with a stream, ids may be taken while it is open, so they are judged
  // at finish.
  ASSERT_TRUE(stream.open(path("b.swf"), Twips(20), Twips(20), Fixed8_8::fromWhole(1), ids_));
  EXPECT_FALSE(stream.finish());
  // The stream still exists here, so it is the failed finish itself, not the destructor, that has
  // to leave the directory empty.
  EXPECT_EQ(entryCount(), 0u);
}

}  // namespace
}  // namespace quillon::test
