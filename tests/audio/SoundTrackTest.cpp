/*
 * Checks how a clip's own audio or a WAVE file becomes the sound of a movie, either as one event
 * sound in the first frame or as a stream spread over the frames. A fake clip supplies PCM, the
 * functions under test add tags to a movie frame, and helpers write those tags out again and pick
 * the fields and the ADPCM stream from the bytes. The streams are then compared with what the
 * encoder gives directly, or decoded and measured for noise and pitch. A recording user interface
 * collects warnings and message boxes, so that each refusal is checked by its exact text and each
 * success by its silence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AdpcmDecoder.h"
#include "audio/AdpcmEncoder.h"
#include "base/MemoryBudget.h"
#include "convert/ConversionMemory.h"
#include "convert/SoundTrack.h"
#include "movie/Movie.h"
#include "movie/SoundStream.h"
#include "sources/SourceSelection.h"
#include "sources/SourceStatus.h"
#include "sources/VideoSource.h"
#include "support/TestFiles.h"
#include "swf/SwfBuffer.h"

namespace quillon {
namespace {

const std::filesystem::path kWaveDir = std::filesystem::path(QUILLON_TEST_DATA_DIR) / "wave";

/// A clip whose audio is whatever the test sets.
class FakeSource final : public VideoSource {
 public:
  // A status other than 0 is returned as it is by the matching call, which then delivers nothing.
  int formatStatus = 0, readStatus = 0;
  // `count` is in frames, one sample for each channel, so `pcm` should hold count × channels ×
  // bits / 8 bytes: 100 frames of 16-bit stereo are 400.
  int count = 0, channels = 0, bits = 0, rate = 0;
  std::vector<uint8_t> pcm;
  std::string audioWhy;

  // The picture calls report success and leave their output arguments as they were; a sound path
  // that came to depend on one of them would need a real answer here.
  int open(const char*) override { return 0; }
  int getFrame(VideoFrame&, int) override { return 0; }
  int getFrameSize(int&, int&) override { return 0; }
  int getFrameBufferSize() override { return 0; }
  int describeVideo(std::string&) override { return 0; }
  int describeAudio(std::string&) override { return 0; }
  int getDuration(double&) override { return 0; }
  int getBitsPerPixel() override { return 24; }
  int getFrameRate(float&) override { return 0; }
  std::string audioFailureReason() const override { return audioWhy; }
  // The status is checked first, so on failure the caller's four variables keep their values.
  int getAudioFormat(int& c, int& ch, int& b, int& r, int) override {
    if (formatStatus) return formatStatus;
    c = count, ch = channels, b = bits, r = rate;
    return 0;
  }
  // Expects the whole track to be asked for in one call from frame 0; a caller that reads in
  // pieces would fail here. No more than `size` bytes are copied, and the frame count is worked
  // out from the bytes really copied, so a short `pcm` is reported as a short read. The division
  // needs `channels` × `bits` to be at least 8.
  int readAudio(int first, int n, uint8_t* buffer, int size, int& bytesRead, int& samplesRead, int) override {
    EXPECT_EQ(first, 0);
    EXPECT_EQ(n, count);
    // Comes after the two expectations, so a read that is meant to fail must still ask for the
    // right range.
    if (readStatus) return readStatus;
    const size_t copied = std::min(pcm.size(), static_cast<size_t>(size));
    std::memcpy(buffer, pcm.data(), copied);
    bytesRead = static_cast<int>(copied);
    samplesRead = static_cast<int>(copied / static_cast<size_t>(channels * bits / 8));
    return 0;
  }
};

// Keeps warnings and message boxes in separate lists, because the tests tell apart a track that
// was refused (a warning) from one that failed while being fetched (a message box). A box must
// have no caption and the warning icon.
struct RecordingUi final : UserInterface {
  std::vector<std::string> warnings, messages;
  void setProgress(int, int) override {}
  void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    EXPECT_EQ(caption, "");
    EXPECT_EQ(icon, MessageIcon::Warning);
    messages.push_back(text);
  }
  void warn(const std::string& text) override { warnings.push_back(text); }
};

/// The warnings of a clip's sound track left out for `why`; none for null.
std::vector<std::string> leftOut(const char* why) {
  if (!why) return {};
  return {std::string("The clip's sound track was left out: ") + why + ". The movie has no sound."};
}

/// The DefineSound of a frame: header byte, frame count and ADPCM stream.
struct Sound {
  int flags = -1;  // the format byte's low nibble: rate code, 16-bit, stereo
  uint32_t frames = 0;
  std::vector<uint8_t> stream;
};
// Writes each tag out and returns the fields of the first one with code 14, or nothing if the
// frame defines no sound. The body begins with a two-byte id, so the format byte is at offset 2,
// the frame count at 3 and the stream at 7.
std::optional<Sound> soundIn(const MovieFrame& frame) {
  for (const auto& tag : frame.tags()) {
    SwfBuffer b;
    tag->write(b);
    const std::vector<uint8_t> bytes = b.flatten();
    const int field = bytes[0] | (bytes[1] << 8);
    if (field >> 6 != 14) continue;
    // A length field of 63 means that the real length follows in four more bytes, so the body
    // begins at 6 instead of 2.
    const size_t start = (field & 63) == 63 ? 6 : 2;
    Sound s;
    s.flags = bytes[start + 2] & 15;
    // The count is stored low byte first and copied without conversion, so this helper relies on a
    // little-endian host.
    std::memcpy(&s.frames, &bytes[start + 3], 4);
    s.stream.assign(bytes.begin() + static_cast<long>(start + 7), bytes.end());
    return s;
  }
  return std::nullopt;
}

// Takes the bytes out by shifting, so the result doesn't depend on the host's byte order: -5 gives
// FB FF.
std::vector<uint8_t> le16(const std::vector<int16_t>& v) {
  std::vector<uint8_t> out;
  for (int16_t s : v) {
    out.push_back(static_cast<uint8_t>(s & 0xFF));
    out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return out;
}

// The stream to expect when no depth was chosen, which for a clip's own track means 2-bit codes.
// `frames` counts frames, not single values, and `samples` must hold at least that many for each
// channel in `flags`.
std::vector<uint8_t> expectedStream(int flags, const std::vector<int16_t>& samples, size_t frames) {
  AdpcmEncoder encoder(flags, 2);
  std::vector<uint8_t> out;
  encoder.encode(samples.data(), frames, out);
  encoder.finish(out);
  return out;
}

// Compares whole streams byte for byte, so a single altered sample or a shifted channel can show.
// The 8-bit row expects flags 1 * 4 + 2, with the 16-bit bit set: such a track is widened before
// encoding, 255 becoming (255 − 128) × 256 = 32512. The 22000 Hz row expects its four samples
// unchanged under rate code 2, without resampling to 22050 Hz.
TEST(InternalSoundTrack, PcmAtSwfRatesIsEncodedAsDelivered) {
  // 8-bit bytes 0, 128 and 255 are the 16-bit samples −32768, 0 and 32512.
  struct Row {
    const char* name;
    int channels, bits, rate;
    std::vector<uint8_t> pcm;
    std::vector<int16_t> samples;
    int flags;
  } rows[] = {
      {"8-bit mono 11025 Hz", 1, 8, 11025, {0, 128, 255}, {-32768, 0, 32512}, 1 * 4 + 2},
      {"16-bit stereo 44100 Hz",
       2,
       16,
       44100,
       le16({5, -5, 700, -700, -3, 3}),
       {5, -5, 700, -700, -3, 3},
       3 * 4 + 2 + 1},
      {"16-bit mono 22000 Hz, kept", 1, 16, 22000, le16({1, 2, 3, 4}), {1, 2, 3, 4}, 2 * 4 + 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.channels = row.channels, source.bits = row.bits, source.rate = row.rate;
    // `samples` lists single values, so the six of the stereo row are three frames.
    source.count = static_cast<int>(row.samples.size()) / row.channels;
    source.pcm = row.pcm;
    RecordingUi ui;
    Movie movie;
    addInternalSoundTrack(movie.frame(0), source, ui);
    EXPECT_TRUE(ui.warnings.empty());
    EXPECT_TRUE(ui.messages.empty());
    const auto sound = soundIn(movie.frame(0));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->flags, row.flags);
    EXPECT_EQ(sound->frames, static_cast<uint32_t>(source.count));
    EXPECT_EQ(sound->stream, expectedStream(row.flags, row.samples, static_cast<size_t>(source.count)));
  }
}

// Other rates play at the right speed after resampling; more than two channels become stereo.
TEST(InternalSoundTrack, OtherRatesAndChannelCountsAreConverted) {
  // `frames` is the length expected after conversion. The 5.1 row keeps its 44100 frames, since
  // only its channels change, while one second at 8 kHz must grow to 11025.
  struct Row {
    const char* name;
    int channels, rate;
    int flags;
    double frames;
  } rows[] = {
      {"48 kHz camera stereo", 2, 48000, 3 * 4 + 2 + 1, 44100},
      {"32 kHz stereo", 2, 32000, 3 * 4 + 2 + 1, 44100},
      {"8 kHz mono", 1, 8000, 1 * 4 + 2, 11025},
      {"5.1 at 44.1 kHz", 6, 44100, 3 * 4 + 2 + 1, 44100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.channels = row.channels, source.bits = 16, source.rate = row.rate;
    source.count = row.rate;  // one second
    // Silence is enough here, as only the format flags and the length are looked at.
    source.pcm.assign(static_cast<size_t>(source.count * row.channels * 2), 0);
    RecordingUi ui;
    Movie movie;
    addInternalSoundTrack(movie.frame(0), source, ui);
    EXPECT_TRUE(ui.warnings.empty());
    const auto sound = soundIn(movie.frame(0));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->flags, row.flags);
    // Resampling may round the length at its ends, hence the two frames of slack.
    EXPECT_NEAR(sound->frames, row.frames, 2);
  }
}

// There are three ways to end without sound: quietly when the clip has none to offer, with a
// warning when its format or size is refused, and with a message box when memory or the read
// itself fails. In each of them the frame must stay without tags. The status alone doesn't decide
// the text: the two read errors share one status, and the source's own account, where there is
// one, replaces the general wording.
TEST(InternalSoundTrack, UnusableTracksLeaveTheMovieSilentAndSayWhy) {
  using namespace source_status;
  struct Row {
    const char* name;
    int formatStatus, readStatus, count, channels, bits, rate;
    const char* why;            ///< the reason the warning gives; null: no warning
    const char* message;        ///< a message box instead
    // 0 means that no budget is passed on at all, not that the budget is empty.
    uint64_t budgetMiB = 0;     ///< the memory the sound may have, when weighed
    const char* audioWhy = "";  ///< the source's own account of its sound's failure
  } rows[] = {
      {"no audio stream", kNoAudio, 0, 0, 0, 0, 0, nullptr, nullptr},
      {"empty audio stream", 0, 0, 0, 2, 16, 44100, nullptr, nullptr},
      {"undecodable stream", kNotAvailable, 0, 0, 0, 0, 0, "it cannot be decoded", nullptr},
      {"24-bit samples", 0, 0, 100, 2, 24, 44100,
       "it has 24 bits per sample; only 8- and 16-bit sound can be used", nullptr},
      {"no channels", 0, 0, 100, 0, 16, 44100, "it has 0 channels", nullptr},
      {"rate of 0 Hz", 0, 0, 100, 2, 16, 0, "its sample rate of 0 Hz is not supported", nullptr},
      {"read error", 0, kNotAvailable, 100, 2, 16, 44100, nullptr,
       "Problems reading audio (the clip cannot deliver what the movie needs from it)"},
      {"read error the source explains", 0, kNotAvailable, 100, 2, 16, 44100, nullptr,
       "Problems reading audio (the sound stream ends inside a packet)", 0,
       "the sound stream ends inside a packet"},
      {"track too large to hold", 0, 0, 0x7FFFFFFF, 2, 16, 44100, nullptr,
       "Could not allocate memory for soundtrack"},
      // A million stereo samples take 13 MiB while they are converted.
      {"more than the budget has room for", 0, 0, 1'000'000, 2, 16, 44100,
       "it would need 13 MiB, more than the memory budget of 1 MiB has room for beside the pictures (see "
       "--memory)",
       nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.formatStatus = row.formatStatus, source.readStatus = row.readStatus;
    source.count = row.count, source.channels = row.channels, source.bits = row.bits, source.rate = row.rate;
    source.audioWhy = row.audioWhy;
    // Shifting by 20 turns MiB into bytes, so the last row's 1 becomes 1048576.
    MemoryBudget budget(row.budgetMiB << 20);
    MemoryReservation held(budget);
    SoundMemory memory(held, 0, budget.total());
    RecordingUi ui;
    Movie movie;
    addInternalSoundTrack(movie.frame(0), source, ui, 0, std::nullopt, row.budgetMiB ? &memory : nullptr);
    EXPECT_TRUE(movie.frame(0).tags().empty());
    // Compares the full list, so a second warning fails as surely as a missing one.
    EXPECT_EQ(ui.warnings, leftOut(row.why));
    if (row.message)
      EXPECT_EQ(ui.messages, std::vector<std::string>{row.message});
    else
      EXPECT_TRUE(ui.messages.empty());
    // Looked at while `held` still exists, so that memory reserved through it and not given back
    // is still counted.
    EXPECT_EQ(budget.reserved(), 0u) << "the track held memory it was refused";
  }
}

// Unlike a clip's own track, a WAVE file that can't be used still leaves its tags in the frame;
// the definition then has an empty stream. That is why the sound must be found in every row and
// `hasSound` is judged by whether its stream is empty.
TEST(ExternalSoundTrack, AddsTheFileOrWarnsWhyItWasDropped) {
  struct Row {
    const char* name;
    std::string path;
    bool hasSound;
    const char* why;
  } rows[] = {
      {"48 kHz file", (kWaveDir / "pcm16_stereo_48000.wav").string(), true, nullptr},
      {"missing file", (kWaveDir / "no_such_file.wav").string(), false,
       "it cannot be opened (No such file or directory)"},
      // More channels than a SWF sound has are mixed down to stereo.
      {"three channels", (kWaveDir / "malformed" / "three_channels.wav").string(), true, nullptr},
      {"no data chunk", (kWaveDir / "malformed" / "no_data_chunk.wav").string(), false,
       "it has no data chunk"},
      {"no file chosen", "", false, "no sound file was chosen"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConversionSettings settings;
    settings.externalAudioPath = row.path;
    RecordingUi ui;
    Movie movie;
    EXPECT_TRUE(addExternalSoundTrack(movie.frame(0), settings, ui))
        << "a file not required is only warned of";
    // The sound tags are there either way: stream head, definition, start.
    EXPECT_EQ(movie.frame(0).tags().size(), 3u);
    const auto sound = soundIn(movie.frame(0));
    ASSERT_TRUE(sound);
    EXPECT_EQ(!sound->stream.empty(), row.hasSound);
    if (row.hasSound) {
      EXPECT_TRUE(ui.warnings.empty());
      // One frame is enough to read the code size at the head of the stream. Both rows with sound
      // end up in stereo, hence the 2 channels, and 5 bits is a file's depth when none is chosen.
      EXPECT_EQ(test::decodeAdpcm(sound->stream, 2, 1).codeBits, 5);
    } else {
      EXPECT_EQ(ui.warnings, std::vector<std::string>{"The sound track \"" + row.path + "\" was left out: " +
                                                      row.why + ". The movie has no sound."});
    }
  }
}

/// A minimal PCM WAVE file: 16-bit mono at 44.1 kHz.
std::vector<uint8_t> waveFile(const std::vector<int16_t>& samples) {
  const std::vector<uint8_t> data = le16(samples);
  std::vector<uint8_t> f;
  // Writes exactly four characters, so a shorter chunk name needs its blank, as in "fmt ".
  auto text = [&](const char* t) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(t[i]));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  // The RIFF size leaves out its own eight-byte header: 4 for "WAVE", 8 + 16 for the format chunk
  // and 8 for the data chunk's header make 36. A second of sound adds 88200 bytes, giving 88236.
  u32(static_cast<uint32_t>(36 + data.size()));
  text("WAVE");
  text("fmt ");
  // The format chunk's 16 bytes have to agree with each other: PCM (1), one channel, 44100 frames
  // a second, 44100 × 2 = 88200 bytes a second, 2 bytes a frame, 16 bits a sample. Two-byte
  // samples also keep the data length even, so no padding byte is needed after it.
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  text("data");
  u32(static_cast<uint32_t>(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// The depth the user chose reaches the clip's own track and a WAVE file alike, and each bit more
// buys a cleaner signal once decoded. Without a choice each track keeps its own depth (2 and 5).
// Measured here, clip and file alike: sine 2 bits 33.5 dB, 3 bits 40.2, 4 bits 46.1, 5 bits
// 52.8; sweep 17.5, 23.2, 28.9, 35.2.
TEST(SoundTrack, ChosenDepthReachesBothTracksAndDecodesBackCleanerPerBit) {
  const size_t frames = 44100;
  std::vector<int16_t> sine, sweep;
  // The sweep adds up its phase step by step because its frequency changes with each sample;
  // multiplying the current frequency by the time would give a different, faster sweep.
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    sine.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100)));
    // 100 Hz to 8 kHz: the high end is where coarse codes lag behind the signal.
    phase += 2 * M_PI * 100 * std::pow(80.0, static_cast<double>(i) / static_cast<double>(frames)) / 44100;
    sweep.push_back(static_cast<int16_t>(20000 * std::sin(phase)));
  }
  test::TempDir dir;
  struct Signal {
    const char* name;
    const std::vector<int16_t>* samples;
    // Indexed by the depth itself, so entries 0 and 1 are just fillers. The limits lie a few dB
    // below the measured values quoted above.
    double minimumDb[6];  // by depth
  } signals[] = {{"sine", &sine, {0, 0, 30, 37, 43, 49}}, {"sweep", &sweep, {0, 0, 15, 20, 25, 30}}};
  for (const Signal& signal : signals) {
    const std::string wave = dir.file(std::string(signal.name) + ".wav");
    test::writeFileBytes(wave, waveFile(*signal.samples));
    for (bool external : {false, true}) {
      // Starts afresh for each signal and each kind of track, so a gain is measured only between
      // depths of the same sound.
      double previous = 0;
      for (unsigned chosen : {0u, 2u, 3u, 4u, 5u}) {
        // A choice of 0 leaves the depth to the track: 5 for a file, 2 for the clip. The other
        // values must come through unchanged.
        const int expectedBits = chosen ? static_cast<int>(chosen) : external ? 5 : 2;
        SCOPED_TRACE(testing::Message() << signal.name << (external ? " from a file" : " from the clip")
                                        << ", depth chosen " << chosen);
        RecordingUi ui;
        Movie movie;
        if (external) {
          ConversionSettings settings;
          settings.externalAudioPath = wave;
          settings.soundBits = chosen;
          ASSERT_TRUE(addExternalSoundTrack(movie.frame(0), settings, ui));
        } else {
          FakeSource source;
          source.channels = 1, source.bits = 16, source.rate = 44100;
          source.count = static_cast<int>(frames);
          source.pcm = le16(*signal.samples);
          addInternalSoundTrack(movie.frame(0), source, ui, chosen);
        }
        EXPECT_TRUE(ui.warnings.empty());
        const auto sound = soundIn(movie.frame(0));
        ASSERT_TRUE(sound);
        // 44100 Hz is a SWF rate, so no frame may be added or lost; the noise measurement depends
        // on the samples lining up one to one.
        ASSERT_EQ(sound->frames, frames);
        const test::DecodedSound decoded = test::decodeAdpcm(sound->stream, 1, frames);
        EXPECT_EQ(decoded.codeBits, expectedBits);
        ASSERT_EQ(decoded.samples.size(), frames);
        const double snr = test::snrDb(*signal.samples, decoded.samples);
        EXPECT_GT(snr, signal.minimumDb[expectedBits]);
        // Begins at 3 bits, as 2 is the lowest depth and has nothing below it to beat. For the
        // clip's sine, 33.5 dB at 2 bits asks for more than 36.5 at 3 bits, where 40.2 was
        // measured.
        if (chosen > 2) {
          EXPECT_GT(snr, previous + 3) << "one more bit, at least 3 dB cleaner";
        }
        if (chosen >= 2) previous = snr;
        if (chosen && !external) std::printf("    %s, %u bits: SNR %.1f dB\n", signal.name, chosen, snr);
      }
    }
  }
}

// With the movie's length given, the clip's own sound lasts exactly as long as the pictures: cut,
// or filled with silence, to the sample (5.5 kHz counted as 5512.5 Hz), and never longer.
TEST(InternalSoundTrack, ClipSoundLastsExactlyAsLongAsThePictures) {
  // Lengths are rounded down: 3 / 25 s × 44100 is 5292 exactly, 2 / 8 s × 11025 is 2756.25 and
  // becomes 2756, and 8268.75 becomes 8268. A movie of 0 frames still gets a definition, with a
  // count of 0.
  struct Row {
    const char* name;
    int rate, count;
    MovieLength length;
    uint32_t frames;
  } rows[] = {
      {"longer track cut: 3 frames at 25 fps of 44.1 kHz", 44100, 6000, {3, 25}, 5292},
      {"shorter track filled: 2 frames at 8 fps of 11025 Hz", 11025, 100, {2, 8}, 2756},
      {"5.5 kHz: 3 frames at 2 fps are 8268.75 samples", 5500, 9000, {3, 2}, 8268},
      {"no pictures, no time for sound", 11025, 100, {0, 8}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.channels = 1, source.bits = 16, source.rate = row.rate, source.count = row.count;
    std::vector<int16_t> samples;
    // A ramp wrapped into −2000 to 1999 whose values repeat only after 4000 samples, so a track
    // cut from the wrong place doesn't pass for the right one.
    for (int i = 0; i < row.count; ++i) samples.push_back(static_cast<int16_t>((i * 37) % 4000 - 2000));
    source.pcm = le16(samples);
    RecordingUi ui;
    Movie movie;
    addInternalSoundTrack(movie.frame(0), source, ui, 0, row.length);
    EXPECT_TRUE(ui.warnings.empty());
    const auto sound = soundIn(movie.frame(0));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->frames, row.frames);
    // Does to the samples what the track should have done: drops the tail or appends zeros. The
    // first row goes from 6000 to 5292, the second from 100 to 2756.
    samples.resize(row.frames, 0);
    EXPECT_EQ(sound->stream, expectedStream(sound->flags, samples, row.frames));
  }
}

// The tag codes of a frame in the order they are written. The code is the upper ten bits of the
// first two bytes whether the header is short or long, so the length needn't be looked at.
std::vector<uint16_t> codesIn(const MovieFrame& frame) {
  std::vector<uint16_t> codes;
  for (const auto& tag : frame.tags()) {
    SwfBuffer b;
    tag->write(b);
    const std::vector<uint8_t> bytes = b.flatten();
    codes.push_back(static_cast<uint16_t>((bytes[0] | (bytes[1] << 8)) >> 6));
  }
  return codes;
}

// As a stream, frame 0 announces the sound and every frame carries its own block; the event form
// stays what it was. The clip's sound fills the movie; a WAVE file stops with the last frame.
TEST(SoundTrack, StreamSoundGoesIntoEveryFrameAndEventSoundIntoTheFirst) {
  constexpr uint16_t kHead = 18, kBlock = 19, kDefine = 14, kStart = 15;
  // The 1000 samples of the WAVE file fill two frames of 441 and leave 118 for a third, so a
  // five-frame movie has three blocks and two frames without any. As an event sound the file keeps
  // all 1000 samples even where two frames last only 882. The clip's 100 samples are filled up to
  // the movie's 5292, so all three frames get a block.
  struct Row {
    const char* name;
    SoundTrackChoice choice;
    SoundSync sync;
    MovieLength length;
    size_t blocks;         // frames carrying sound; 0 for an event sound
    uint32_t eventFrames;  // the event sound's length
  } rows[] = {
      {"clip's sound, stream", SoundTrackChoice::Internal, SoundSync::Stream, {3, 25}, 3, 0},
      {"clip's sound, event", SoundTrackChoice::Internal, SoundSync::Event, {3, 25}, 0, 5292},
      // pcm8_mono_11025.wav: 1000 samples, 441 a frame at 25 fps.
      {"WAVE file longer than the movie, stream",
       SoundTrackChoice::External,
       SoundSync::Stream,
       {2, 25},
       2,
       0},
      {"WAVE file shorter than the movie, stream",
       SoundTrackChoice::External,
       SoundSync::Stream,
       {5, 25},
       3,
       0},
      {"WAVE file longer than the movie, event",
       SoundTrackChoice::External,
       SoundSync::Event,
       {2, 25},
       0,
       1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSource source;
    source.channels = 2, source.bits = 16, source.rate = 44100, source.count = 100;
    // 400 bytes are the 100 stereo frames declared above, and every sample is 0x0101, so the track
    // isn't silent.
    source.pcm.assign(400, 1);
    ConversionSettings settings;
    settings.externalAudioPath = (kWaveDir / "pcm8_mono_11025.wav").string();
    settings.soundSync = row.sync;
    RecordingUi ui;
    Movie movie;
    Result<std::unique_ptr<SoundStream>> track =
        addSoundTrack(movie.frame(0), row.choice, source, settings, row.length, ui);
    ASSERT_TRUE(track) << track.reason();
    // The stream now belongs to the test; for an event sound the call succeeds with a null
    // pointer, since there is nothing left to hand out.
    std::unique_ptr<SoundStream> stream = std::move(track).value();
    EXPECT_TRUE(ui.warnings.empty());
    if (row.blocks == 0) {
      EXPECT_FALSE(stream);
      // No stream head; the sound, the clip's own or a WAVE file, is stopped before each start.
      EXPECT_EQ(codesIn(movie.frame(0)), (std::vector<uint16_t>{kDefine, kStart, kStart}));
      const auto sound = soundIn(movie.frame(0));
      ASSERT_TRUE(sound);
      EXPECT_EQ(sound->frames, row.eventFrames);
      continue;
    }
    ASSERT_TRUE(stream);
    // Creating the stream must not touch the frame: the head is written together with the first
    // block.
    EXPECT_TRUE(movie.frame(0).tags().empty());
    for (int i = 0; i < row.length.frames; ++i) stream->addBlock(movie.frame(i), i);
    // Asking for block 0 again must add nothing; the exact list expected of frame 0 below, one
    // head and one block, would show a repeat.
    stream->addBlock(movie.frame(0), 0);  // handed over once only
    for (int i = 0; i < row.length.frames; ++i) {
      SCOPED_TRACE(i);
      std::vector<uint16_t> expected;
      if (i == 0) expected.push_back(kHead);
      if (static_cast<size_t>(i) < row.blocks) expected.push_back(kBlock);
      EXPECT_EQ(codesIn(movie.frame(i)), expected);
    }
  }
}

// Real clips through the AVI source: every track ends up as a 440 Hz tone at its SWF rate, or is
// dropped with a warning.
TEST(InternalSoundTrack, AviClipsPlayTheirToneAtTheRightSpeed) {
  // The rows vary rate, sample width, channel count and codec. Every sound that survives is marked
  // 16-bit, whatever the clip held, and the six-channel one is expected in stereo.
  struct Row {
    const char* file;
    int rateCode;  // -1: no sound expected
    int stereo;
    double seconds;
    const char* why = nullptr;  ///< the reason the warning gives; null: no warning
  } rows[] = {
      {"rate48k.avi", 3, 0, 0.3},
      {"raw_pcm.avi", 1, 0, 0.5},       // 8 kHz, resampled to 11025 Hz
      {"pal8_u8.avi", 1, 0, 0.5},       // 8-bit
      {"surround_pcm.avi", 1, 1, 0.3},  // six channels
      {"mjpeg_ima.avi", 2, 1, 1},       // compressed, decoded by the source
      {"mp3.avi", 2, 0, 1},
      {"video_only.avi", -1, 0, 0},
      {"unknown_sound.avi", -1, 0, 0,
       "the sound uses a codec this system cannot decode (WAVE format 0x1234)"},
  };
  // Indexed by the SWF rate code; code 0 is counted as 5512.5 Hz, a quarter of 22050.
  const double swfHz[] = {5512.5, 11025, 22050, 44100};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::unique_ptr<VideoSource> source = createVideoSource(SourceKind::Avi);
    ASSERT_EQ(source->open((std::filesystem::path(QUILLON_TEST_DATA_DIR) / "avi" / row.file).c_str()), 0);
    RecordingUi ui;
    Movie movie;
    addInternalSoundTrack(movie.frame(0), *source, ui);
    EXPECT_EQ(ui.warnings, leftOut(row.why));
    EXPECT_TRUE(ui.messages.empty());
    const auto sound = soundIn(movie.frame(0));
    // A clip without a sound stream and one whose codec is unknown both end here with no
    // definition; they differ in the warnings compared above.
    if (row.rateCode < 0) {
      EXPECT_FALSE(sound);
      continue;
    }
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->flags, row.rateCode * 4 + 2 + row.stereo);
    const double hz = swfHz[row.rateCode];
    // Compressed tracks bring their codec's priming and padding.
    EXPECT_NEAR(sound->frames / hz, row.seconds, 0.08);
    const test::DecodedSound decoded = test::decodeAdpcm(sound->stream, row.stereo + 1, sound->frames);
    EXPECT_EQ(decoded.codeBits, 2);
    // The pitch depends on the rate the header claims: a track labelled with half or double its
    // real rate would measure near 220 or 880 Hz, far outside the 10 Hz allowed. The length check
    // alone wouldn't show samples that had been wrongly converted.
    EXPECT_NEAR(test::toneHz(decoded.samples, row.stereo + 1, hz), 440, 10);
  }
}

}  // namespace
}  // namespace quillon
