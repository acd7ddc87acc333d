#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "movie/BitmapCharacter.h"
#include "movie/MovieFrame.h"
#include "support/SwfListing.h"
#include "support/SwfValuePrinters.h"
#include "swf/SwfBuffer.h"

namespace quillon::test {

/// What a tag writes, as hex.
inline std::string hexOf(const SwfTag& tag) {
  SwfBuffer out;
  tag.write(out);
  return toHex(out.flatten());
}

inline std::string hex(std::string_view text) { return toHex(fromHex(text)); }

/// The tag codes of a frame, in order.
inline std::vector<int> codesOf(const MovieFrame& frame) {
  std::vector<int> codes;
  for (const auto& tag : frame.tags()) {
    SwfBuffer out;
    tag->write(out);
    const auto bytes = out.committedBytes();
    codes.push_back((bytes[0] | bytes[1] << 8) >> 6);
  }
  return codes;
}

/// A 10 × 10 picture on a 200 × 200 twip rectangle: the stand-in for a video frame where only its
/// tags, ids and depths matter. The bytes must outlive the movie's write, as any picture's must.
inline BitmapCharacter smallPicture(CharacterIdCounter& ids, std::span<const uint8_t> jpeg) {
  return BitmapCharacter(ids, Twips(0), Twips(0), Twips(200), Twips(200), Pixels(10), Pixels(10), jpeg);
}

/// The same picture, for a list of pictures that outlive the loop that makes them.
inline std::unique_ptr<BitmapCharacter> newSmallPicture(CharacterIdCounter& ids,
                                                        std::span<const uint8_t> jpeg) {
  return std::make_unique<BitmapCharacter>(ids, Twips(0), Twips(0), Twips(200), Twips(200), Pixels(10),
                                           Pixels(10), jpeg);
}

/// A fresh directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "movie.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  [[nodiscard]] std::string path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

}  // namespace quillon::test
