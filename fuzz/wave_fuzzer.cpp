// Any bytes as a WAVE file: the reader must refuse or read them without touching memory it does
// not own, and whatever it accepts must go through resampling and encoding as well.

#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/DefineSoundTag.h"
#include "convert/SwfResample.h"
#include "swf/SwfBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillon::DefineSoundTag tag(quillon::CharacterId(1), std::span<const uint8_t>(data, size), 5,
                              quillon::resampleToSwfRate);
  quillon::SwfBuffer out;
  tag.write(out);
  return 0;
}
