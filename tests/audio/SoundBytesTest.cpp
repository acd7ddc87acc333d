// The bytes of the ADPCM stream (code size, each packet's raw sample and index, then the codes)
// and of the sound tags (header, id, format byte, counts), written out in hex, one row each.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "audio/AdpcmEncoder.h"
#include "audio/DefineSoundTag.h"
#include "audio/SoundTags.h"
#include "swf/SwfBuffer.h"

namespace quillon {
namespace {

// Two upper-case digits a byte with single blanks between, the form the rows are written in. `b`
// just holds the longest piece: a blank, two digits and the closing zero.
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
    s += b;
  }
  return s;
}

// The samples go in as 16-bit values, so `flags` must have bit 1 set; bit 0 means interleaved
// stereo, where six values are three frames. finish() comes last so that a stream ending inside a
// byte is completed: the first row's 2 + 16 + 6 + 3 × 4 = 36 bits take five bytes.
std::vector<uint8_t> encodeAll(int flags, int codeBits, const std::vector<int16_t>& samples) {
  AdpcmEncoder encoder(flags, codeBits);
  std::vector<uint8_t> out;
  const size_t channels = (flags & 1) ? 2 : 1;
  encoder.encode(samples.data(), samples.size() / channels, out);
  encoder.finish(out);
  return out;
}

std::vector<uint8_t> written(const SwfTag& tag) {
  SwfBuffer buffer;
  tag.write(buffer);
  return buffer.flatten();
}

constexpr int kMono16 = 2;
constexpr int kStereo16 = 3;

struct ByteRow {
  const char* name;
  std::function<std::vector<uint8_t>()> produce;
  const char* expected;
};

// Bits are packed highest first. In the first row the code-size field is 10 (4 bits, stored less
// 2), sixteen zero bits are sample 0 and 110100 is index 52, together 80 00 34. Codes 3, 4 and 9
// (sign bit 8 plus 1) give 34 9, and zero bits fill the last byte.
const ByteRow kRows[] = {
    {"mono 16-bit, 4-bit codes: header sample 0, index 52, codes 3 4 9",
     [] {
       return encodeAll(kMono16, 4, {0, 1000, 2000, 1500});
     },
     "80 00 34 34 90"},
    {"mono 16-bit, 2-bit codes",
     [] {
       return encodeAll(kMono16, 2, {0, 1000, 2000, 1500});
     },
     "00 00 34 18"},
    {"stereo 16-bit, 5-bit codes",
     [] {
       return encodeAll(kStereo16, 5, {100, -100, 300, -300, 500, -500});
     },
     "C0 19 23 FF 9C 8C F7 46 00"},
    {"initial index stops at 63 for a jump beyond step 3024",
     [] {
       return encodeAll(kMono16, 4, {0, 30000, 0});
     },
     "80 00 3F 7B"},
    {"DefineSound id 1, 44 kHz 16-bit mono, four frames at 4 bits",
     [] {
       // The header 8C 03 is 0x038C, low byte first: code 14 in the upper ten bits, 12 body bytes
       // in the lower six. Format byte 1E is ADPCM (1 << 4), rate code 3 (3 << 2) and 16-bit (2).
       const int16_t samples[] = {0, 1000, 2000, 1500};
       return written(
           DefineSoundTag(CharacterId(1), {.rateCode = 3, .sampleCount = 4, .samples = samples}, 4));
     },
     "8C 03 01 00 1E 04 00 00 00 80 00 34 34 90"},
    {"DefineSound without a file: id, zero format byte, zero count",
     [] { return written(DefineSoundTag(CharacterId(1), nullptr, 5, nullptr)); },
     "87 03 01 00 00 00 00 00 00"},
    {"StartSound of sound 3, played once",
     [] { return written(StartSoundTag(CharacterId(3), SoundInfo::playOnce())); }, "C3 03 03 00 10"},
    {"SoundStreamHead, playback byte 0E, mono, 1000 samples",
     [] { return written(SoundStreamHeadTag(0x0E, 0, 1000)); }, "84 04 0E 12 E8 03"},
    {"SoundStreamHead of a real stream: 22 kHz 16-bit stereo both ways, 2756 samples a block",
     [] { return written(*SoundStreamHeadTag::forStream(2, true, 2756)); }, "84 04 0B 1B C4 0A"},
    {"SoundStreamBlock: the block's bytes as they are",
     [] {
       return written(SoundStreamBlockTag({0x80, 0x00, 0x34}));
     },
     "C3 04 80 00 34"},
    {"SoundInfo with only loops, count 3",
     [] {
       SwfBuffer b;
       SoundInfo({.loopCount = 3}).write(b);
       return b.flatten();
     },
     "04 03 00"},
    {"SoundInfo with in and out points and a two-point envelope",
     [] {
       SwfBuffer b;
       // The flag byte 2B is 0x20 for the stop, 8 for the envelope, 2 for the out point and 1 for
       // the in point. Each envelope point takes eight bytes: 44100 is 0xAC44, hence 44 AC 00 00,
       // then the two levels.
       SoundInfo({.syncFlags = SoundInfo::kSyncStop,
                  .inPoint = 0x10,
                  .outPoint = 0x20,
                  .envelope = std::vector<SoundEnvelope>{{0, 0x8000, 0}, {44100, 0, 0x8000}}})
           .write(b);
       return b.flatten();
     },
     "2B 10 00 00 00 20 00 00 00 02"
     " 00 00 00 00 00 80 00 00"
     " 44 AC 00 00 00 00 00 80"},
};

TEST(SoundBytes, MatchTheLayoutsWrittenOut) {
  for (const ByteRow& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hex(row.produce()), row.expected);
  }
}

}  // namespace
}  // namespace quillon
