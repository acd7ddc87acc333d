#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AviFixture.h"
#include "sources/AviSource.h"

namespace quillon {
namespace {

using namespace source_status;
using test::aviFixture;

struct Pcm {
  int count = 0, channels = 0, bits = 0, rate = 0;
  std::vector<uint8_t> bytes;
  int samplesRead = 0;
  int status = 0;
};

Pcm readWholeTrack(AviSource& source) {
  Pcm pcm;
  pcm.status = source.getAudioFormat(pcm.count, pcm.channels, pcm.bits, pcm.rate, 1);
  if (pcm.status != kOk) return pcm;
  pcm.bytes.assign(static_cast<size_t>(pcm.count) * pcm.channels * pcm.bits / 8, 0);
  int bytesRead = 0;
  pcm.status = source.readAudio(0, pcm.count, pcm.bytes.data(), static_cast<int>(pcm.bytes.size()), bytesRead,
                                pcm.samplesRead, 1);
  pcm.bytes.resize(static_cast<size_t>(bytesRead));
  return pcm;
}

int16_t sampleAt(const Pcm& pcm, int frame, int channel) {
  size_t i = static_cast<size_t>(frame) * pcm.channels + channel;
  if (pcm.bits == 8) return static_cast<int16_t>((pcm.bytes[i] - 128) * 256);
  int16_t s;
  std::memcpy(&s, pcm.bytes.data() + 2 * i, 2);
  return s;
}

/// The tone's frequency from the zero crossings of one channel, between the first and the last
/// (codec start-up delay and padding are silent). Small wobbles around 0 do not count.
double toneFrequency(const Pcm& pcm, int channel) {
  int crossings = 0, firstAt = -1, lastAt = -1;
  bool high = false, known = false;
  for (int f = 0; f < pcm.samplesRead; ++f) {
    int s = sampleAt(pcm, f, channel);
    if (s > -300 && s < 300) continue;
    if (known && high != (s > 0)) {
      ++crossings;
      if (firstAt < 0) firstAt = f;
      lastAt = f;
    }
    high = s > 0;
    known = true;
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / 2.0 / (static_cast<double>(lastAt - firstAt) / pcm.rate);
}

// The fixtures' sound is a 440 Hz sine. Decoding at the wrong rate, with channels mixed up or
// blocks repeated or lost, moves the tone or breaks it.
TEST(AviAudio, EveryStoredFormatComesOutAsTheTone) {
  struct Case {
    const char* name;
    const char* file;
    int channels, bits, rate;
    double seconds;
  } cases[] = {
      {"16-bit PCM, as stored", "raw_pcm.avi", 1, 16, 8000, 0.5},
      {"8-bit PCM, as stored", "pal8_u8.avi", 1, 8, 8000, 0.5},
      {"IMA ADPCM stereo", "mjpeg_ima.avi", 2, 16, 22050, 1.0},
      {"48 kHz PCM", "rate48k.avi", 1, 16, 48000, 0.3},
      {"6-channel PCM mixed to stereo", "surround_pcm.avi", 2, 16, 8000, 0.3},
      {"5.1 AC-3 mixed to stereo", "surround_ac3.avi", 2, 16, 44100, 0.5},
      {"MP3, one chunk per frame", "mp3.avi", 1, 16, 22050, 1.0},
      // The length comes from the stream header and what decodes, whatever the format header
      // says of block size and byte rate.
      {"MP3 at the encoder's defaults: no byte rate, blocks of 1152", "mp3_vbr.avi", 1, 16, 44100, 0.4},
      {"MP3 with a block alignment of 1", "mp3_align1.avi", 1, 16, 22050, 1.0},
      {"MP3 with a nominal byte rate", "mp3_nominal_rate.avi", 1, 16, 22050, 1.0},
      {"MP3 whose header claims 12 hours", "gigabyte_sound.avi", 1, 16, 22050, 1.0},
      {"MS ADPCM", "sound_adpcm_ms.avi", 1, 16, 11025, 0.5},
      {"A-law", "sound_pcm_alaw.avi", 1, 16, 11025, 0.5},
      {"mu-law", "sound_pcm_mulaw.avi", 1, 16, 11025, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AviSource source;
    ASSERT_EQ(source.open(aviFixture(c.file).c_str()), kOk);
    Pcm pcm = readWholeTrack(source);
    ASSERT_EQ(pcm.status, kOk);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.bits, c.bits);
    EXPECT_EQ(pcm.rate, c.rate);
    // Within a codec frame or two of the clip's length; the frame reports what the stream holds.
    EXPECT_NEAR(pcm.count, c.seconds * c.rate, 0.08 * c.rate);
    EXPECT_GE(pcm.samplesRead, pcm.count * 95 / 100);
    for (int channel = 0; channel < pcm.channels; ++channel)
      EXPECT_NEAR(toneFrequency(pcm, channel), 440, 15);
  }
}

TEST(AviAudio, PcmStreamReportsItsOwnFormatAndLength) {
  AviSource source;
  ASSERT_EQ(source.open(aviFixture("raw_pcm.avi").c_str()), kOk);
  int count[2], channels[2], bits[2], rate[2];
  for (int asPcm : {0, 1})
    ASSERT_EQ(source.getAudioFormat(count[asPcm], channels[asPcm], bits[asPcm], rate[asPcm], asPcm), kOk);
  EXPECT_EQ(count[0], 4000);
  EXPECT_EQ(count[1], 4000);
  EXPECT_EQ(channels[1], channels[0]);
  WaveFormat format;
  int size = 1024;
  ASSERT_EQ(source.getWaveFormat(format, size), kOk);
  EXPECT_EQ(format.formatTag, WaveFormat::kPcm);
  EXPECT_EQ(format.avgBytesPerSec, 16000u);
  int ms = 0;
  ASSERT_EQ(source.audioSampleToMilliseconds(4000, ms), kOk);
  EXPECT_EQ(ms, 500);
}

TEST(AviAudio, DescribesTheStoredFormat) {
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      {"raw_pcm.avi", "PCM, 8000Hz, 16Bit, Mono"},
      {"pal8_u8.avi", "PCM, 8000Hz, 8Bit, Mono"},
      // Its writer put a nominal 16000 bytes per second into the format, which the text reflects.
      {"mjpeg_ima.avi", "Compressed 22050Hz, 2Bit, Stereo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AviSource source;
    ASSERT_EQ(source.open(aviFixture(c.file).c_str()), kOk);
    std::string text;
    ASSERT_EQ(source.describeAudio(text), kOk);
    EXPECT_EQ(text, c.text);
  }
}

// The decoded window moves on block by block and starts again for an earlier sample; pieces read
// in any order must be the same bytes as the whole track read at once.
TEST(AviAudio, PiecesReadInAnyOrderMatchTheWholeTrack) {
  AviSource whole;
  ASSERT_EQ(whole.open(aviFixture("mjpeg_ima.avi").c_str()), kOk);
  Pcm all = readWholeTrack(whole);
  ASSERT_EQ(all.status, kOk);
  const int frameBytes = 4;

  AviSource source;
  ASSERT_EQ(source.open(aviFixture("mjpeg_ima.avi").c_str()), kOk);
  int count, channels, bits, rate;
  ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kOk);
  struct Piece {
    int first, samples;
  } pieces[] = {{0, 100}, {100, 15000}, {15100, 3}, {20000, 500}, {50, 20}, {count - 10, 10}};
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.first);
    std::vector<uint8_t> buffer(static_cast<size_t>(p.samples) * frameBytes);
    int bytesRead = 0, samplesRead = 0;
    ASSERT_EQ(source.readAudio(p.first, p.samples, buffer.data(), static_cast<int>(buffer.size()), bytesRead,
                               samplesRead, 1),
              kOk);
    ASSERT_EQ(samplesRead, p.samples);
    EXPECT_EQ(bytesRead, p.samples * frameBytes);
    EXPECT_EQ(0, std::memcmp(buffer.data(), all.bytes.data() + static_cast<size_t>(p.first) * frameBytes,
                             buffer.size()));
  }
}

TEST(AviAudio, ReadsAtOrPastTheEndDeliverWhatThereIs) {
  for (const char* file : {"mjpeg_ima.avi", "raw_pcm.avi"}) {
    SCOPED_TRACE(file);
    AviSource source;
    ASSERT_EQ(source.open(aviFixture(file).c_str()), kOk);
    int count, channels, bits, rate;
    ASSERT_EQ(source.getAudioFormat(count, channels, bits, rate, 1), kOk);
    std::vector<uint8_t> buffer(4096);
    int bytesRead = -1, samplesRead = -1;
    ASSERT_EQ(source.readAudio(count + 100, 10, buffer.data(), 4096, bytesRead, samplesRead, 1), kOk);
    EXPECT_EQ(samplesRead, 0);
    EXPECT_EQ(bytesRead, 0);
  }
  // The header of a cut file promises more sound than is left: the read ends with what exists.
  AviSource cut;
  ASSERT_EQ(cut.open(aviFixture("truncated.avi").c_str()), kOk);
  Pcm pcm = readWholeTrack(cut);
  EXPECT_EQ(pcm.status, kOk);
  EXPECT_GT(pcm.samplesRead, 0);
  EXPECT_LT(pcm.samplesRead, pcm.count);
}

TEST(AviAudio, MissingOrUndecodableSoundIsRefused) {
  AviSource silent;
  ASSERT_EQ(silent.open(aviFixture("video_only.avi").c_str()), kOk);
  int count = 7, channels = 7, bits = 7, rate = 7, ms = 7;
  EXPECT_EQ(silent.getAudioFormat(count, channels, bits, rate, 1), kNoAudio);
  EXPECT_EQ(silent.audioSampleToMilliseconds(0, ms), kNotOpen);
  std::string text;
  EXPECT_EQ(silent.describeAudio(text), kNoAudio);
  EXPECT_EQ(count, 7);

  // A format no decoder knows: PCM is refused instead of handing out the stored bytes as PCM,
  // while the stored bytes are still there as stored.
  AviSource unknown;
  ASSERT_EQ(unknown.open(aviFixture("unknown_sound.avi").c_str()), kOk);
  EXPECT_EQ(unknown.getAudioFormat(count, channels, bits, rate, 1), kNotAvailable);
  std::vector<uint8_t> buffer(1000);
  int bytesRead = 0, samplesRead = 0;
  EXPECT_EQ(unknown.readAudio(0, 100, buffer.data(), 1000, bytesRead, samplesRead, 1), kNotAvailable);
  EXPECT_EQ(unknown.readAudio(0, 100, buffer.data(), 1000, bytesRead, samplesRead, 0), kOk);
  EXPECT_EQ(samplesRead, 100);
}

}  // namespace
}  // namespace quillon
