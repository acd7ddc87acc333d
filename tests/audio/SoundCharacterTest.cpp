#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AdpcmDecoder.h"
#include "WaveFixtures.h"
#include "audio/AdpcmEncoder.h"
#include "audio/DefineSoundTag.h"
#include "convert/SwfResample.h"
#include "movie/Movie.h"
#include "movie/SoundCharacter.h"
#include "swf/SwfBuffer.h"

namespace quillon {
namespace {

using test::FilePtr;
using test::kWaveDir;
using test::openForReading;

std::vector<uint8_t> bytesOf(const SwfTag& tag) {
  SwfBuffer buffer;
  tag.write(buffer);
  return buffer.flatten();
}

/// Tag code and body of one written tag (short or long header).
struct WrittenTag {
  int code;
  std::vector<uint8_t> body;
};
WrittenTag parse(const SwfTag& tag) {
  const std::vector<uint8_t> b = bytesOf(tag);
  // The header is a little-endian 16-bit word: the tag code in the upper ten bits, the body length
  // in the lower six. A length of 63 means that a 32-bit length follows, so the body starts at
  // byte 6 instead of 2. Code 14 with a 7-byte body, for example, is 14 × 64 + 7 = 903, written as
  // 87 03.
  const int field = b[0] | (b[1] << 8);
  const size_t start = (field & 63) == 63 ? 6 : 2;
  return {field >> 6, std::vector<uint8_t>(b.begin() + static_cast<long>(start), b.end())};
}

std::vector<int> codesOf(const MovieFrame& frame) {
  std::vector<int> codes;
  for (const auto& tag : frame.tags()) codes.push_back(parse(*tag).code);
  return codes;
}

constexpr int kDefineSound = 14, kStartSound = 15;

TEST(SoundCharacter, DefinesOnceAndStartsInEveryFrameItIsAddedTo) {
  std::vector<int16_t> samples(44100 * 2, 0);
  Movie movie;
  SoundCharacter sound(movie.characterIds(),
                       {.rateCode = 2, .isStereo = true, .sampleCount = 44100, .samples = samples.data()}, 2);
  movie.frame(0).add(sound);
  movie.frame(5).add(sound);

  // No stream head: it would announce a stream that never comes.
  ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineSound, kStartSound}));
  EXPECT_EQ(codesOf(movie.frame(5)), (std::vector<int>{kStartSound}));
  EXPECT_TRUE(movie.placements().empty());

  // ADPCM, rate code 2, 16-bit, stereo, 44100 frames; both starts name the definition's id.
  const auto& tags = movie.frame(0).tags();
  const std::vector<uint8_t> define = parse(*tags[0]).body;
  EXPECT_EQ(std::vector<uint8_t>(define.begin() + 2, define.begin() + 7),
            (std::vector<uint8_t>{0x1B, 0x44, 0xAC, 0x00, 0x00}));
  const std::vector<uint8_t> start0 = parse(*tags[1]).body;
  const std::vector<uint8_t> start5 = parse(*movie.frame(5).tags()[0]).body;
  EXPECT_EQ(CharacterId(static_cast<uint16_t>(define[0] | (define[1] << 8))), sound.id);
  EXPECT_EQ(start0, (std::vector<uint8_t>{static_cast<uint8_t>(sound.id->value()), 0, 0x10}));
  EXPECT_EQ(start5, start0);
}

TEST(SoundCharacter, WithoutAFileStillEmitsItsTags) {
  CharacterIdCounter ids;
  SoundCharacter sound(ids, nullptr, 5, nullptr);
  EXPECT_FALSE(sound.hasSound());
  EXPECT_FALSE(sound.whyNoSound().empty());
  Movie movie;
  movie.frame(0).add(sound);
  ASSERT_EQ(codesOf(movie.frame(0)), (std::vector<int>{kDefineSound, kStartSound}));
  EXPECT_EQ(parse(*movie.frame(0).tags()[0]).body.size(), 7u);
}

// A file is read, resampled when its rate is no SWF rate, and encoded with the file's flags.
TEST(DefineSoundTag, EncodesWaveFiles) {
  struct Row {
    const char* file;
    int rateCode, is16Bit, isStereo;
    double frames;  // after resampling
  } rows[] = {
      {"pcm16_stereo_44100.wav", 3, 1, 1, 1000},
      {"pcm8_mono_11025.wav", 1, 0, 0, 1000},
      {"pcm16_mono_8000.wav", 1, 1, 0, 800 * 11025.0 / 8000},
      {"pcm16_stereo_48000.wav", 3, 1, 1, 960 * 44100.0 / 48000},
      {"pcm16_mono_22000.wav", 2, 1, 0, 500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    FilePtr file = openForReading(kWaveDir / row.file);
    ASSERT_TRUE(file);
    DefineSoundTag tag(CharacterId(1), file.get(), 5, resampleToSwfRate);
    ASSERT_TRUE(tag.hasSound()) << tag.whyNoSound();
    const SoundFormat& f = tag.format();
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.rateCode, row.rateCode);
    EXPECT_EQ(f.is16Bit, row.is16Bit);
    EXPECT_EQ(f.isStereo, row.isStereo);
    EXPECT_NEAR(f.sampleCount, row.frames, 2);

    // The header carries those fields, and the stream decodes to a 440 Hz tone: a sound
    // played at the wrong rate would cross zero at the wrong pace.
    const WrittenTag written = parse(tag);
    EXPECT_EQ(written.body[2], (1 << 4) | (row.rateCode << 2) | (row.is16Bit << 1) | row.isStereo);
    const std::vector<uint8_t> stream(written.body.begin() + 7, written.body.end());
    const test::DecodedSound decoded = test::decodeAdpcm(stream, f.isStereo + 1, f.sampleCount);
    EXPECT_EQ(decoded.codeBits, 5);
    const double hz[] = {5512.5, 11025, 22050, 44100};
    EXPECT_NEAR(test::toneHz(decoded.samples, f.isStereo + 1, hz[row.rateCode]), 440, 6);
  }
}

TEST(DefineSoundTag, RejectedFileKeepsItsParsedFieldsAndCarriesNoData) {
  FilePtr file = openForReading(kWaveDir / "malformed" / "data_claims_more_than_file.wav");
  ASSERT_TRUE(file);
  DefineSoundTag tag(CharacterId(1), file.get(), 5, resampleToSwfRate);
  EXPECT_FALSE(tag.hasSound());
  EXPECT_NE(tag.whyNoSound().find("cut short"), std::string::npos);
  const WrittenTag written = parse(tag);
  EXPECT_EQ(written.code, kDefineSound);
  // ADPCM, 44 kHz, 16-bit, mono as parsed; the count the data chunk claimed; no stream.
  EXPECT_EQ(written.body.size(), 7u);
  EXPECT_EQ(written.body[2], 0x1E);
}

}  // namespace
}  // namespace quillon
