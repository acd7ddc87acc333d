#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "WaveFixtures.h"
#include "audio/WaveFile.h"

namespace quillon {
namespace {

using test::FilePtr;
using test::kWaveDir;
using test::openForReading;

struct ValidRow {
  const char* file;
  uint8_t rateCode, is16Bit, isStereo;
  // Whole frames only: the 401 bytes of the odd-sized stereo file hold 401 / 4 = 100 frames, and
  // the spare byte still counts in dataSize.
  uint32_t sampleCount;
  size_t dataSize;
  uint32_t sampleRate;
  int16_t firstSample;  // of the first channel, read as the file stores it
};

const ValidRow kValid[] = {
    {"pcm16_stereo_44100.wav", 3, 1, 1, 1000, 4000, 44100, 0},
    {"pcm8_mono_11025.wav", 1, 0, 0, 1000, 1000, 11025, 128},
    // Not SWF rates: the code is the rate they will be resampled to.
    {"pcm16_mono_8000.wav", 1, 1, 0, 800, 1600, 8000, 0},
    {"pcm16_stereo_48000.wav", 3, 1, 1, 960, 3840, 48000, 0},
    // Within 1 % of 22050 Hz: played at 22 kHz as it is.
    {"pcm16_mono_22000.wav", 2, 1, 0, 500, 1000, 22000, 0},
    {"list_before_data.wav", 2, 1, 0, 300, 600, 22050, 0},
    {"fact_and_trailing_chunks.wav", 2, 1, 0, 300, 600, 22050, 0},
    {"odd_chunk_unpadded.wav", 2, 1, 0, 300, 600, 22050, 0},
    {"odd_data_size.wav", 3, 1, 1, 100, 401, 44100, 0},
    {"extensible_pcm16.wav", 3, 1, 1, 200, 800, 44100, 0},
    {"ffmpeg_list_info_22050.wav", 2, 1, 0, 1103, 2206, 22050, 0},
};

TEST(WaveFile, ReadsPcmFiles) {
  for (const ValidRow& row : kValid) {
    SCOPED_TRACE(row.file);
    FilePtr file = openForReading(kWaveDir / row.file);
    ASSERT_TRUE(file);
    SoundFormat format;
    std::vector<uint8_t> data;
    const Status read = WaveFile::read(file.get(), format, data);
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(format.format, 1);
    EXPECT_EQ(format.rateCode, row.rateCode);
    EXPECT_EQ(format.is16Bit, row.is16Bit);
    EXPECT_EQ(format.isStereo, row.isStereo);
    EXPECT_EQ(format.sampleCount, row.sampleCount);
    EXPECT_EQ(format.sampleRate, row.sampleRate);
    ASSERT_EQ(data.size(), row.dataSize);
    const int first = row.is16Bit ? static_cast<int16_t>(data[0] | (data[1] << 8)) : data[0];
    EXPECT_EQ(first, row.firstSample);
  }
}

// Every file in malformed/ is refused with a reason, without data and without reading outside
// what the file holds (the sanitizer build watches the latter).
TEST(WaveFile, RejectsEveryMalformedFile) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kWaveDir / "malformed")) {
    SCOPED_TRACE(entry.path().filename().string());
    ++seen;
    FilePtr file = openForReading(entry.path());
    ASSERT_TRUE(file);
    SoundFormat format;
    format.sampleCount = 77;
    std::vector<uint8_t> data(5);
    const Status read = WaveFile::read(file.get(), format, data);
    EXPECT_FALSE(read);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(read.reason().empty());
    EXPECT_EQ(format.format, 1);
    EXPECT_LE(format.isStereo, 1);
  }
  EXPECT_GT(seen, 0);
}

TEST(WaveFile, ReasonsNameTheFault) {
  struct Row {
    const char* file;
    const char* words;
  } rows[] = {
      {"three_channels.wav", "3 channels"},
      {"pcm24.wav", "24 bits"},
      {"float32.wav", "not PCM"},
      {"rate_zero.wav", "0 Hz"},
      {"data_claims_more_than_file.wav", "cut short"},
      {"data_before_fmt.wav", "before its format chunk"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    FilePtr file = openForReading(kWaveDir / "malformed" / row.file);
    ASSERT_TRUE(file);
    SoundFormat format;
    std::vector<uint8_t> data;
    const Status read = WaveFile::read(file.get(), format, data);
    EXPECT_FALSE(read);
    EXPECT_NE(read.reason().find(row.words), std::string::npos) << read.reason();
  }
}

TEST(WaveFile, NoFileIsRefused) {
  SoundFormat format;
  std::vector<uint8_t> data;
  // The reason is optional; a caller that leaves it out still gets the refusal, and the format
  // code is set all the same.
  EXPECT_FALSE(WaveFile::read(nullptr, format, data));
  EXPECT_EQ(format.format, 1);
}

/// A mono 16-bit 22050 Hz file whose data chunk holds `dataBytes` after claiming `claimed`.
std::vector<uint8_t> smallWave(uint32_t claimed, std::vector<uint8_t> dataBytes) {
  std::vector<uint8_t> w = {'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                            'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,  // PCM, mono
                            0x22, 0x56, 0,   0,   0x44, 0xAC, 0, 0, 2,   0,   16,  0,  // 22050 Hz, 16 bits
                            'd',  'a',  't', 'a'};
  for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(claimed >> (8 * i)));
  w.insert(w.end(), dataBytes.begin(), dataBytes.end());
  const auto riff = static_cast<uint32_t>(w.size() - 8);
  for (int i = 0; i < 4; ++i) w[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
  return w;
}

TEST(WaveFile, ReadsBytesHeldInMemory) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* words;  // of the reason; null when the file is read
  };
  const Row rows[] = {
      {"two samples", smallWave(4, {1, 2, 3, 4}), nullptr},
      {"data cut short", smallWave(6, {1, 2, 3, 4}), "cut short (4 of 6 bytes)"},
      {"RIFF alone", {'R', 'I', 'F', 'F'}, "not a WAVE file"},
      {"nothing", {}, "not a RIFF file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SoundFormat format;
    std::vector<uint8_t> data;
    const Status read = WaveFile::read(std::span<const uint8_t>(row.bytes), format, data);
    const std::string& why = read.reason();
    if (!row.words) {
      ASSERT_TRUE(read) << why;
      EXPECT_EQ(format.sampleCount, 2u);
      EXPECT_EQ(format.rateCode, 2);
      EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4}));
    } else {
      EXPECT_FALSE(read);
      EXPECT_NE(why.find(row.words), std::string::npos) << why;
    }
  }
}

// A stream handed over part-way is read from where it stands, as a file of its own.
TEST(WaveFile, StreamIsReadFromItsPosition) {
  std::vector<uint8_t> bytes = {'j', 'u', 'n', 'k'};
  const std::vector<uint8_t> wave = smallWave(4, {5, 6, 7, 8});
  bytes.insert(bytes.end(), wave.begin(), wave.end());
  FilePtr file(std::tmpfile());
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
  ASSERT_EQ(std::fseek(file.get(), 4, SEEK_SET), 0);
  SoundFormat format;
  std::vector<uint8_t> data;
  const Status read = WaveFile::read(file.get(), format, data);
  ASSERT_TRUE(read) << read.reason();
  EXPECT_EQ(data, (std::vector<uint8_t>{5, 6, 7, 8}));
}

}  // namespace
}  // namespace quillon
