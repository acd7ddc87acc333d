#include "player/SwfSoundDecoder.h"

#include <algorithm>
#include <array>
#include <span>

#include "audio/AdpcmTables.h"
#include "player/SwfBitReader.h"

namespace quillon {
namespace {

using adpcm::kStepTable;
constexpr const int* const* kAdjust = adpcm::kIndexAdjustments;

using adpcm::kFramesPerPacket;
// Refuses to build more than this many samples for one sound, whatever its header claims.
constexpr size_t kMaxSamples = size_t{1} << 27;

struct Channel {
  int predicted = 0;
  int index = 0;
};

int16_t decodeCode(Channel& ch, uint32_t code, unsigned codeBits) {
  uint32_t signBit = 1u << (codeBits - 1);
  uint32_t magnitude = code & (signBit - 1);
  int step = kStepTable[static_cast<size_t>(ch.index)];
  int delta = 0;
  for (uint32_t bit = signBit >> 1; bit != 0; bit >>= 1) {
    if (magnitude & bit) delta += step;
    step >>= 1;
  }
  delta += step;
  ch.predicted = std::clamp((code & signBit) ? ch.predicted - delta : ch.predicted + delta, -32768, 32767);
  ch.index = std::clamp(ch.index + kAdjust[codeBits - 2][magnitude], 0, 88);
  return static_cast<int16_t>(ch.predicted);
}

void decodeAdpcm(std::span<const uint8_t> data, int channels, uint32_t frameCount,
                 std::vector<int16_t>& out) {
  SwfBitReader r(data);
  unsigned codeBits = r.ubits(2) + 2;
  Channel state[2];
  int16_t frame[2];
  for (uint32_t done = 0; done < frameCount && out.size() < kMaxSamples;) {
    for (int c = 0; c < channels; ++c) {
      state[c].predicted = r.sbits(16);
      state[c].index = static_cast<int>(r.ubits(6));
      frame[c] = static_cast<int16_t>(state[c].predicted);
    }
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
  size_t frames = std::min<size_t>({available, sound.sampleCount, kMaxSamples / 2});
  out.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i) {
    if (sound.is16Bit) {
      out.push_back(static_cast<int16_t>(sound.data[2 * i] | (sound.data[2 * i + 1] << 8)));
    } else {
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

}  // namespace quillon
