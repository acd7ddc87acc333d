#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "convert/Generate.h"
#include "support/MovieStructure.h"
#include "support/RecordingUserInterface.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// The file again from its parts, each tag with the header form it had; the header's FileLength
/// is made to fit unless `keepLength`.
std::vector<uint8_t> assemble(const std::vector<uint8_t>& original, const test::SwfView& swf,
                              bool keepLength) {
  std::vector<uint8_t> out(original.begin(),
                           original.begin() + static_cast<std::ptrdiff_t>(swf.headerLength));
  // The offset is 8 bytes of signature, version and FileLength, 9 bytes of RECT (5 + 4 × 15 = 65
  // bits, rounded up) and 2 bytes of frame rate: 19. A RECT of another width would move the count.
  out[19] = static_cast<uint8_t>(swf.frameCount);  // 15-bit RECT: the count sits at 19
  out[20] = static_cast<uint8_t>(swf.frameCount >> 8);
  for (const test::SwfTagView& t : swf.tags) {
    const auto length = static_cast<uint32_t>(t.body.size());
    // The low six bits hold the length, and 63 there announces a 32-bit length after the field. A
    // long tag of code 21 gives 21 × 64 + 63 = 0x057F, written 7F 05. A short tag's body must stay
    // below 63 bytes, which holds here because the edits never lengthen one.
    const uint32_t field = uint32_t(t.code) << 6 | (t.longHeader ? 63 : length);
    out.push_back(static_cast<uint8_t>(field));
    out.push_back(static_cast<uint8_t>(field >> 8));
    if (t.longHeader)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), t.body.begin(), t.body.end());
  }
  // Done last, because FileLength counts the whole file, header included.
  if (!keepLength)
    for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(out.size() >> (8 * i));
  return out;
}

// `nth` counts from zero and drops only when the code matches, so 1 finds the second such tag.
// With no match the test is marked failed and 0 is returned, which lets the caller carry on.
size_t indexOf(const test::SwfView& swf, uint16_t code, int nth = 0) {
  for (size_t i = 0; i < swf.tags.size(); ++i)
    if (swf.tags[i].code == code && nth-- == 0) return i;
  ADD_FAILURE() << "no tag " << code;
  return 0;
}

// Uses `at()`, so an offset outside the body throws and nothing is written past its end. Id 999 is
// 0x03E7 and is stored as E7 03.
void setId(test::SwfTagView& tag, size_t at, uint16_t id) {
  tag.body.at(at) = static_cast<uint8_t>(id);
  tag.body.at(at + 1) = static_cast<uint8_t>(id >> 8);
}

// Fits only tags whose body opens with their id, and needs at least two bytes there.
uint16_t idOf(const test::SwfTagView& tag) { return static_cast<uint16_t>(tag.body[0] | tag.body[1] << 8); }

/// Where a DefineShape3 body names `bitmap` in a clipped bitmap fill.
size_t fillNaming(const test::SwfTagView& shape, uint16_t bitmap) {
  // 0x41 is the clipped bitmap fill, followed by the bitmap's id. The 1 added to the result steps
  // over that type byte, so the offset can go straight to `setId`.
  const uint8_t style[] = {0x41, static_cast<uint8_t>(bitmap), static_cast<uint8_t>(bitmap >> 8)};
  const auto at = std::search(shape.body.begin(), shape.body.end(), std::begin(style), std::end(style));
  EXPECT_NE(at, shape.body.end());
  return static_cast<size_t>(at - shape.body.begin()) + 1;
}

// A real movie with every kind of character (raw_pcm.avi: sound, pictures, font, text), then the
// same file with one fault put in: each must be named, and the untouched file must pass.
TEST(MovieStructure, NamesEachFaultPlayersTripOver) {
  test::TempDir dir;
  ConversionSettings settings;
  settings.inputPath = dir.file("clip.avi");
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/raw_pcm.avi", settings.inputPath);
  test::RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui));
  const std::vector<uint8_t> file = test::readFileBytes(settings.outputPath);
  const test::SwfView good = test::parseSwf(file);
  ASSERT_TRUE(good.valid) << good.error;
  EXPECT_EQ(test::movieStructureFaults(file), std::vector<std::string>{});
  EXPECT_EQ(test::movieStructureFaults(assemble(file, good, false)), std::vector<std::string>{})
      << "reassembling alone breaks nothing";

  using Edit = std::function<bool(test::SwfView&)>;  // false: keep the stated FileLength
  auto swap = [](uint16_t a, uint16_t b) {
    return [a, b](test::SwfView& v) {
      std::swap(v.tags[indexOf(v, a)], v.tags[indexOf(v, b)]);
      return true;
    };
  };
  const std::pair<const char*, Edit> cases[] = {
      {"fills with character", swap(21, 32)},
      {"writes with character", swap(10, 33)},
      {"starts character", swap(14, 15)},
      {"places character 999 before it is defined",
       [](test::SwfView& v) {
         setId(v.tags[indexOf(v, 26)], 3, 999);
         return true;
       }},
      {"removes character 999 before it is defined",
       [](test::SwfView& v) {
         setId(v.tags[indexOf(v, 5)], 0, 999);
         return true;
       }},
      {"which is not a bitmap",
       [](test::SwfView& v) {
         // Frame 1's shape, which comes after the sound's definition.
         test::SwfTagView& shape = v.tags[indexOf(v, 32, 1)];
         setId(shape, fillNaming(shape, idOf(v.tags[indexOf(v, 21, 1)])), idOf(v.tags[indexOf(v, 14)]));
         return true;
       }},
      {"defines character 0",
       [](test::SwfView& v) {
         setId(v.tags[indexOf(v, 21, 1)], 0, 0);
         return true;
       }},
      {"a second time",
       [](test::SwfView& v) {
         setId(v.tags[indexOf(v, 21, 1)], 0, idOf(v.tags[indexOf(v, 21)]));
         return true;
       }},
      {"header counts 9 frames, the file shows 8",
       [](test::SwfView& v) {
         ++v.frameCount;
         return true;
       }},
      {"header length",
       [](test::SwfView&) { return false; }},  // the length of the file before the change below
      {"no End tag",
       [](test::SwfView& v) {
         v.tags.pop_back();
         return true;
       }},
      {"ends inside its records",
       [](test::SwfView& v) {
         test::SwfTagView& text = v.tags[indexOf(v, 33)];
         text.body.resize(text.body.size() / 2);
         return true;
       }},
  };
  for (const auto& [fault, edit] : cases) {
    SCOPED_TRACE(fault);
    test::SwfView changed = good;
    const bool fitLength = edit(changed);
    std::vector<uint8_t> bytes = assemble(file, changed, !fitLength);
    if (!fitLength) bytes.push_back(0);  // one byte past what the header states
    const std::vector<std::string> faults = test::movieStructureFaults(bytes);
    bool named = false;
    for (const std::string& f : faults) named = named || f.find(fault) != std::string::npos;
    EXPECT_TRUE(named) << testing::PrintToString(faults);
  }
}

}  // namespace
}  // namespace quillon
