// Any bytes as a WAVE file: the reader must refuse or read them without touching memory it does
// not own, and whatever it accepts must go through resampling and encoding as well. Its header
// alone, which the memory budget weighs before the samples are read, must say the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "audio/DefineSoundTag.h"
#include "audio/WaveFile.h"
#include "convert/SwfResample.h"
#include "swf/SwfBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillon::DefineSoundTag tag(quillon::CharacterId(1), std::span<const uint8_t>(data, size), 5,
                              quillon::resampleToSwfRate);
  quillon::SwfBuffer out;
  tag.write(out);

  std::FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr;
  if (!file) return 0;
  quillon::SoundFormat stated;
  const bool header = quillon::WaveFile::readHeader(file, stated);
  std::fclose(file);
  quillon::SoundFormat format;
  std::vector<uint8_t> samples;
  const bool whole = quillon::WaveFile::read(std::span<const uint8_t>(data, size), format, samples).ok();
  if (header != whole) __builtin_trap();
  if (whole && (stated.sampleCount != format.sampleCount || stated.sampleRate != format.sampleRate ||
                stated.isStereo != format.isStereo || stated.is16Bit != format.is16Bit))
    __builtin_trap();
  return 0;
}
