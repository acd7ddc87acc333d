/*
 * Reads the sound tags into the movie being built: event sounds into the dictionary, start
 * commands into the current frame's operations, and stream sound into one format for the movie
 * plus a block per frame. The stream head has to come before its blocks, because the head's format
 * is what lets a block's samples be counted.
 */
#include "player/SwfBitReader.h"
#include "player/SwfSoundDecoder.h"
#include "player/SwfTagParsers.h"

namespace quillon {
namespace {

constexpr int kRates[4] = {5512, 11025, 22050, 44100};

}  // namespace

// The mask keeps the index inside the four rates.
int SwfSound::sampleRate() const { return kRates[rateCode & 3]; }
int SwfSoundStreamFormat::sampleRate() const { return kRates[rateCode & 3]; }

namespace swfparse {
namespace {

// The optional fields follow in the order of their flag bits, so the unused ones must still be
// read to reach those behind them.
bool parseSoundInfo(SwfBitReader& r, SwfStartSoundOp& op) {
  uint8_t flags = r.u8();
  op.syncStop = (flags & 0x20) != 0;
  op.syncNoMultiple = (flags & 0x10) != 0;
  if (flags & 0x01) r.u32();  // in point
  if (flags & 0x02) r.u32();  // out point
  if (flags & 0x04) op.loopCount = r.u16();
  if (flags & 0x08) {
    unsigned points = r.u8();
    // Each point takes 8 bytes; they are read past only so that a record cut short is noticed.
    r.bytes(size_t{points} * 8);
  }
  return r.ok();
}

}  // namespace

bool readDefineSound(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  uint16_t id = r.u16();
  SwfSound sound;
  uint8_t format = r.u8();
  // The byte holds four bits of format, two of rate, one of sample size and one for stereo: 0x1D
  // is format 1, rate 3, 8-bit, stereo.
  sound.format = format >> 4;
  sound.rateCode = (format >> 2) & 3;
  sound.is16Bit = (format & 2) != 0;
  sound.stereo = (format & 1) != 0;
  sound.sampleCount = r.u32();
  auto data = r.rest();
  if (!r.ok()) return false;
  // Done before the outline check, so an outline knows the code width too. A first byte of 0x80
  // gives 2 + 2 = 4 bits.
  if (sound.format == 1 && !data.empty()) sound.adpcmBits = static_cast<uint8_t>((data[0] >> 6) + 2);
  if (!builder.outline) sound.data.assign(data.begin(), data.end());
  builder.define(id, std::move(sound));
  return true;
}

bool readStartSound(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  SwfStartSoundOp op;
  op.soundId = r.u16();
  if (!parseSoundInfo(r, op)) return false;
  // Lists each id once, in the order of first start. The flags cover all 65536 ids, so no range
  // check is needed.
  if (!builder.soundStarted[op.soundId]) {
    builder.soundStarted[op.soundId] = true;
    builder.movie.startedSounds.push_back(op.soundId);
  }
  if (!builder.outline) builder.current.ops.emplace_back(op);
  return true;
}

bool readSoundStreamHead(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  SwfBitReader r(body);
  r.u8();  // the playback format: a hint, the stream's own format below is what plays
  uint8_t format = r.u8();
  r.u16();  // samples per block, on average
  if (!r.ok()) return false;
  SwfSoundStreamFormat stream;
  stream.format = format >> 4;
  stream.rateCode = (format >> 2) & 3;
  stream.is16Bit = (format & 2) != 0;
  stream.stereo = (format & 1) != 0;
  builder.movie.soundStream = stream;
  return true;
}

bool readSoundStreamBlock(MovieBuilder& builder, TagCode, std::span<const uint8_t> body) {
  if (auto& stream = builder.movie.soundStream) {
    builder.current.streamSampleFrames = streamBlockSampleFrames(*stream, body);
    // Only the first block with data sets the code width; 0 means not known yet.
    if (stream->format == 1 && stream->adpcmBits == 0 && !body.empty())
      stream->adpcmBits = static_cast<uint8_t>((body[0] >> 6) + 2);
  }
  // An outline still stores an empty block, so the frame counts as having one.
  if (builder.outline)
    builder.current.streamBlock.emplace();
  else
    builder.current.streamBlock.emplace(body.begin(), body.end());
  return true;
}

}  // namespace swfparse
}  // namespace quillon
