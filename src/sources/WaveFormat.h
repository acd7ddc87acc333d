#pragma once

#include <cstdint>
#include <vector>

namespace quillon {

/// A sound stream's format as RIFF stores it (the WAVEFORMATEX layout): the common fields and
/// whatever codec-specific bytes follow them.
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> extra;  ///< cbSize bytes of codec data

  static constexpr uint16_t kPcm = 1;
  /// Byte size of the stored record: 18 + extra.size().
  [[nodiscard]] int byteSize() const { return 18 + static_cast<int>(extra.size()); }
};

}  // namespace quillon
