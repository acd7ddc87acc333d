/*
 * Checks how a movie file on disk is judged: whether it is complete, whether it is one of ours,
 * and what problem is reported. One good movie is produced by the real writer, and each table row
 * damages or alters a fresh copy, saves it and examines it. Changes that insert or drop bytes mend
 * the header's length too, so that the row fails for its own reason and not for a wrong length.
 */
#include "swf/SwfFileCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "swf/ControlTags.h"
#include "swf/SwfFile.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// A two-frame movie as the writer makes it.
std::vector<uint8_t> twoFrameMovie(const test::TempDir& dir) {
  CharacterIdCounter ids;
  SwfFile file;
  file.add(std::make_unique<SetBackgroundColorTag>(SwfColor(1, 2, 3)));
  file.add(std::make_unique<ShowFrameTag>());
  file.add(std::make_unique<ShowFrameTag>());
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(file.write(dir.file("movie.swf"), Twips(200), Twips(200), Fixed8_8::fromWhole(8), ids));
  return test::readFileBytes(dir.file("movie.swf"));
}

// The file length sits in bytes 4 to 7, low byte first, and counts the header as well. The movie
// must have at least 8 bytes.
void setLength(std::vector<uint8_t>& m, size_t length) {
  for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(length >> (8 * i));
}

// Only a whole movie counts as complete, and only a whole movie of ours as ours.
TEST(SwfFileCheck, TellsCompleteMoviesAndOursFromTheRest) {
  test::TempDir dir;
  const std::vector<uint8_t> movie = twoFrameMovie(dir);
  const size_t end = movie.size() - 2;  // where the End tag starts
  // The frame count row finds its byte from the RECT's width: with 15-bit fields the RECT takes (5
  // + 60 + 7) / 8 = 9 bytes, then come two bytes of frame rate, so the count's low byte is 8 + 9 +
  // 2 = 19.
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool complete, ours;
    const char* problem;
  } rows[] = {
      {"the movie as written", [](auto&) {}, true, true, ""},
      {"another version", [](auto& m) { m[3] = 5; }, true, false, ""},
      {"the video stream's version without video", [](auto& m) { m[3] = 6; }, true, false, ""},
      {"a video stream's tags in version 4",
       [&](auto& m) {
         m.insert(m.begin() + static_cast<long>(end), {0x44, 0x0F, 0x01, 0x00, 0x00, 0x00});  // VideoFrame
         setLength(m, m.size());
       },
       true, false, ""},
      {"a video stream's tags in version 6",
       [&](auto& m) {
         // Version and tags must agree: version 6 alone or a VideoFrame alone makes the movie not
         // ours, while both together do.
         m[3] = 6;
         m.insert(m.begin() + static_cast<long>(end), {0x44, 0x0F, 0x01, 0x00, 0x00, 0x00});
         setLength(m, m.size());
       },
       true, true, ""},
      {"a tag we never write",
       [&](auto& m) {
         m.insert(m.begin() + static_cast<long>(end), {0xC0, 0x01});  // DefineButton, empty
         setLength(m, m.size());
       },
       true, false, ""},
      {"cut short", [](auto& m) { m.pop_back(); }, false, false, "bytes long, but its header says"},
      {"cut short with its length mended",
       [](auto& m) {
         // The End tag is the last two bytes, so this removes exactly that tag.
         m.resize(m.size() - 2);
         setLength(m, m.size());
       },
       false, false, "without an End tag"},
      {"a byte after the End tag",
       [](auto& m) {
         m.push_back(0);
         setLength(m, m.size());
       },
       false, false, "bytes follow its End tag"},
      {"a frame count that is not the frames'", [](auto& m) { m[8 + (5 + 4 * (m[8] >> 3) + 7) / 8 + 2] = 3; },
       false, false, "shows 2 frames, but its header says 3"},
      {"a tag longer than the file",
       [&](auto& m) {
         m[end] = 0x7F;  // a long End tag header, its length past the end
         m[end + 1] = 0x00;
         m.insert(m.end(), {0xFF, 0xFF, 0, 0});
         setLength(m, m.size());
       },
       false, false, "cut short"},
      {"compressed", [](auto& m) { m[0] = 'C'; }, false, false, "compressed"},
      {"no movie", [](auto& m) { m = {'G', 'I', 'F', '8', '9', 'a'}; }, false, false, "no SWF movie"},
      {"empty", [](auto& m) { m.clear(); }, false, false, "no SWF movie"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from the unchanged movie keeps `end` valid for each row.
    std::vector<uint8_t> bytes = movie;
    row.change(bytes);
    test::writeFileBytes(dir.file("check.swf"), bytes);
    const SwfFileFacts facts = examineSwfFile(dir.file("check.swf"));
    EXPECT_EQ(facts.complete, row.complete) << facts.problem;
    EXPECT_EQ(facts.ours, row.ours);
    // Looks for a part of the message only, since some messages also carry numbers such as the
    // file's length.
    EXPECT_NE(facts.problem.find(row.problem), std::string::npos) << facts.problem;
    if (facts.complete) {
      EXPECT_EQ(facts.frameCount, 2u);
    }
  }
  EXPECT_EQ(examineSwfFile(dir.path().string()).problem, "it is not a regular file");
  EXPECT_EQ(examineSwfFile(dir.file("missing.swf")).problem,
            "it cannot be opened (No such file or directory)");
}

}  // namespace
}  // namespace quillon
