#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "swf/SwfBuffer.h"
#include "swf/SwfTag.h"
#include "swf/SwfValues.h"

namespace quillon {

/// One SOUNDENVELOPE point: where (in 44 kHz samples) the levels apply.
struct SoundEnvelope {
  uint32_t position = 0;
  uint16_t leftLevel = 0;
  uint16_t rightLevel = 0;
};

/// What a SOUNDINFO record carries, for designated initialisers: each optional part is written,
/// and its flag set, when it is given. syncFlags are the four high flag bits (two reserved,
/// SyncStop, SyncNoMultiple). An envelope is written with its point count (at most 255 points are
/// kept), also when it holds none.
struct SoundInfoFields {
  uint8_t syncFlags = 0;
  std::optional<uint32_t> inPoint = std::nullopt;
  std::optional<uint32_t> outPoint = std::nullopt;
  std::optional<uint16_t> loopCount = std::nullopt;
  std::optional<std::vector<SoundEnvelope>> envelope = std::nullopt;
};

/// The SOUNDINFO record: how a StartSound plays its sound.
class SoundInfo {
 public:
  static constexpr uint8_t kSyncNoMultiple = 1;
  static constexpr uint8_t kSyncStop = 2;

  explicit SoundInfo(SoundInfoFields fields);

  /// Play once from the start, and not again while it is already playing.
  static SoundInfo playOnce() { return SoundInfo({.syncFlags = kSyncNoMultiple}); }

  void write(SwfBuffer& out) const;

 private:
  SoundInfoFields fields_;
};

/// StartSound (code 15): starts the sound defined under soundId.
class StartSoundTag final : public SwfTag {
 public:
  StartSoundTag(CharacterId soundId, SoundInfo soundInfo);
  void write(SwfBuffer& out) const override;
  [[nodiscard]] CharacterId soundId() const { return soundId_; }

 private:
  CharacterId soundId_;
  SoundInfo soundInfo_;
};

/// SoundStreamHead (code 18). The plain constructor fixes the stream fields at ADPCM, 5.5 kHz,
/// 16-bit, for a head that announces no blocks; a real stream (forStream) announces the format
/// its blocks carry.
class SoundStreamHeadTag final : public SwfDefinitionTag {
 public:
  /// playbackByte = rate code << 2 | 16-bit flag << 1 | stereo flag.
  SoundStreamHeadTag(uint8_t playbackByte, uint8_t isStereo, uint16_t streamSampleCount);
  /// The head of a 16-bit ADPCM stream at rateCode whose blocks hold about samplesPerBlock frames.
  [[nodiscard]] static std::unique_ptr<SoundStreamHeadTag> forStream(int rateCode, bool isStereo,
                                                                     uint16_t samplesPerBlock);
  void write(SwfBuffer& out) const override;

 private:
  uint8_t playbackByte_;
  uint8_t streamByte_;
  uint16_t streamSampleCount_;
};

/// SoundStreamBlock (code 19): the stream's samples for the frame it stands in, a complete ADPCM
/// stream of its own (code-size field, then packets).
class SoundStreamBlockTag final : public SwfTag {
 public:
  explicit SoundStreamBlockTag(std::vector<uint8_t> encodedData) : encodedData_(std::move(encodedData)) {}
  void write(SwfBuffer& out) const override;

 private:
  std::vector<uint8_t> encodedData_;
};

}  // namespace quillon
