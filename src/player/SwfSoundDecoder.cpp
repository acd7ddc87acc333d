/*
 * Turns the sounds of a movie into 16-bit samples and works out which samples belong to which
 * movie frame. Event sounds go straight through `decodeSound`, which picks the ADPCM or the
 * uncompressed path by format. Stream sound is cut into one block per frame; `decodeStream` wraps
 * each block as a sound of its own, decodes it the same way and appends the result. No decoder
 * state passes from one block to the next.
 */
#include "player/SwfSoundDecoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <span>

#include "audio/AdpcmTables.h"
#include "player/SwfBitReader.h"

namespace quillon {
namespace {

using adpcm::kStepTable;
// Indexed by code width less 2, so entry 0 serves 2-bit codes and entry 3 serves 5-bit codes.
constexpr const int* const* kAdjust = adpcm::kIndexAdjustments;

using adpcm::kFramesPerPacket;
// Refuses to build more than this many samples for one sound, whatever its header claims.
constexpr size_t kMaxSamples = size_t{1} << 27;

// `predicted` is the last sample put out, and `index` the place in the step table, kept within 0
// to 88.
struct Channel {
  int predicted = 0;
  int index = 0;
};

// The top bit is the sign; the bits below it add the step, half of it, a quarter and so on. With
// 4-bit codes and a step of 16, code 1101 gives 16 + 4 + 2 = 22, which is subtracted.
int16_t decodeCode(Channel& ch, uint32_t code, unsigned codeBits) {
  uint32_t signBit = 1u << (codeBits - 1);
  uint32_t magnitude = code & (signBit - 1);
  int step = kStepTable[static_cast<size_t>(ch.index)];
  int delta = 0;
  for (uint32_t bit = signBit >> 1; bit != 0; bit >>= 1) {
    if (magnitude & bit) delta += step;
    step >>= 1;
  }
  // Adds half the weight of the lowest bit, so even a magnitude of 0 can move the prediction.
  delta += step;
  ch.predicted = std::clamp((code & signBit) ? ch.predicted - delta : ch.predicted + delta, -32768, 32767);
  // The clamp keeps the next step table lookup in range.
  ch.index = std::clamp(ch.index + kAdjust[codeBits - 2][magnitude], 0, 88);
  return static_cast<int16_t>(ch.predicted);
}

void decodeAdpcm(std::span<const uint8_t> data, int channels, uint32_t frameCount,
                 std::vector<int16_t>& out) {
  SwfBitReader r(data);
  // The code width is stored once, ahead of the first packet.
  unsigned codeBits = r.ubits(2) + 2;
  Channel state[2];
  int16_t frame[2];
  // Each packet opens with a full sample and a step index for each channel, which resets the
  // state; codes follow, alternating between channels. The limit is tested per packet, so the
  // output may pass it by less than one packet.
  for (uint32_t done = 0; done < frameCount && out.size() < kMaxSamples;) {
    for (int c = 0; c < channels; ++c) {
      state[c].predicted = r.sbits(16);
      state[c].index = static_cast<int>(r.ubits(6));
      frame[c] = static_cast<int16_t>(state[c].predicted);
    }
    // Tested before the insert, so a frame cut short by the end of the data is not put out.
    if (!r.ok()) return;
    out.insert(out.end(), frame, frame + channels);
    ++done;
    for (uint32_t k = 1; k < kFramesPerPacket && done < frameCount; ++k, ++done) {
      for (int c = 0; c < channels; ++c) {
        uint32_t code = r.ubits(codeBits);
        frame[c] = decodeCode(state[c], code, codeBits);
      }
      if (!r.ok()) return;
      out.insert(out.end(), frame, frame + channels);
    }
  }
}

void decodeRaw(const SwfSound& sound, int channels, std::vector<int16_t>& out) {
  size_t bytesPerSample = sound.is16Bit ? 2 : 1;
  size_t available = sound.data.size() / bytesPerSample / static_cast<size_t>(channels);
  // Half the limit in frames keeps stereo within the limit in samples. Trailing bytes that do not
  // fill a frame are dropped.
  size_t frames = std::min<size_t>({available, sound.sampleCount, kMaxSamples / 2});
  out.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i) {
    if (sound.is16Bit) {
      out.push_back(static_cast<int16_t>(sound.data[2 * i] | (sound.data[2 * i + 1] << 8)));
    } else {
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      out.push_back(static_cast<int16_t>((sound.data[i] - 128) * 256));
    }
  }
}

}  // namespace

PcmSound decodeSound(const SwfSound& sound) {
  PcmSound pcm;
  pcm.sampleRate = sound.sampleRate();
  pcm.channels = sound.stereo ? 2 : 1;
  switch (sound.format) {
    case 0:
    case 3:
      decodeRaw(sound, pcm.channels, pcm.samples);
      break;
    case 1:
      decodeAdpcm(sound.data, pcm.channels, sound.sampleCount, pcm.samples);
      break;
    default:
      break;
  }
  return pcm;
}

uint64_t streamBlockSampleFrames(const SwfSoundStreamFormat& format, std::span<const uint8_t> block) {
  const int channels = format.stereo ? 2 : 1;
  switch (format.format) {
    case 0:
    case 3:
      return block.size() / (format.is16Bit ? 2u : 1u) / static_cast<unsigned>(channels);
    case 1:
      return block.empty() ? 0 : adpcm::framesInBytes(block.size(), channels, (block[0] >> 6) + 2);
    case 2:
      // An MP3 block starts with its sample count, low byte first.
      return block.size() < 2 ? 0 : static_cast<uint64_t>(block[0] | block[1] << 8);
    default:
      return 0;
  }
}

uint64_t streamSampleAt(const SwfMovie& movie, uint64_t frame) {
  if (!movie.soundStream) return 0;
  // In half-hertz and 1/256 frames per second, so that 5512.5 Hz and the header's 8.8 rate
  // divide exactly.
  static constexpr uint64_t kHalfHz[4] = {11025, 22050, 44100, 88200};
  // The clamp keeps the divisor between 1 and 65536, so a frame rate of 0 cannot divide by zero.
  const auto rate256 =
      static_cast<uint64_t>(std::lround(std::clamp(movie.frameRate, 1.0 / 256, 256.0) * 256));
  // Half-hertz times 128 is hertz times 256, which cancels the divisor's scale. At 11025 Hz and 12
  // frames per second the results are 0, 918, 1837, 2756, 3675: rounding each position down from
  // the start lets no error build up.
  return frame * kHalfHz[movie.soundStream->rateCode & 3] * 128 / rate256;
}

PcmSound decodeStream(const SwfMovie& movie, int first) {
  PcmSound pcm;
  if (!movie.soundStream || first < 0) return pcm;
  SwfSound block;
  block.format = movie.soundStream->format;
  block.rateCode = movie.soundStream->rateCode;
  block.is16Bit = movie.soundStream->is16Bit;
  block.stereo = movie.soundStream->stereo;
  pcm.sampleRate = block.sampleRate();
  pcm.channels = block.stereo ? 2 : 1;
  for (size_t frame = static_cast<size_t>(first); frame < movie.frames.size(); ++frame) {
    const std::optional<std::vector<uint8_t>>& data = movie.frames[frame].streamBlock;
    // An empty block does not end the run, only a missing one does.
    if (!data || pcm.samples.size() >= kMaxSamples) break;
    // An ADPCM block plays whole, as many frames as its size holds: blocks may end a few samples
    // off their frame's time, so that none carries padding a reader would count.
    uint64_t frames = streamSampleAt(movie, frame + 1) - streamSampleAt(movie, frame);
    if (block.format == 1)
      frames = data->empty() ? 0 : adpcm::framesInBytes(data->size(), pcm.channels, ((*data)[0] >> 6) + 2);
    block.sampleCount = static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX));
    block.data = *data;
    const PcmSound part = decodeSound(block);
    pcm.samples.insert(pcm.samples.end(), part.samples.begin(), part.samples.end());
  }
  return pcm;
}

}  // namespace quillon
