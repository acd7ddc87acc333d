#include "convert/SoundTrack.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "audio/SwfRate.h"
#include "base/Checked.h"
#include "base/FileKind.h"
#include "base/Trace.h"
#include "movie/MovieFrame.h"
#include "movie/SoundCharacter.h"
#include "sources/VideoSource.h"

namespace quillon {
namespace {

constexpr int kExternalCodeBits = 5;
constexpr int kInternalCodeBits = 2;

/// The depth the user chose, or the track's own when none (or none that the encoder takes) was.
int codeBitsFor(unsigned chosen, int own) {
  return chosen >= ConversionSettings::kMinSoundBits && chosen <= ConversionSettings::kMaxSoundBits
             ? static_cast<int>(chosen)
             : own;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void warnDropped(UserInterface& ui, const std::string& what, const std::string& why) {
  const std::string text = what + " was left out: " + why + ". The movie has no sound.";
  trace("%s\n", text.c_str());
  ui.warn(text);
}

void noMemory(UserInterface& ui) {
  ui.showMessage("Could not allocate memory for soundtrack", "", MessageIcon::Warning);
}

/// The PCM as 16-bit host-order samples: 8-bit bytes (silence at 128) become (b − 128) × 256,
/// as the encoder's own 8-bit input does; 16-bit samples arrive little-endian.
void widenInPlace(std::vector<int16_t>& samples, size_t values, int bits) {
  if (bits == 8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    // Back to front, so that no byte is overwritten before it is read.
    for (size_t i = values; i-- > 0;) samples[i] = static_cast<int16_t>((bytes[i] - 128) * 256);
  } else if constexpr (std::endian::native == std::endian::big) {
    for (int16_t& s : samples) {
      const auto u = static_cast<uint16_t>(s);
      s = static_cast<int16_t>((u >> 8) | (u << 8));
    }
  }
  samples.resize(values);
}

}  // namespace

void addExternalSoundTrack(MovieFrame& frame, const ConversionSettings& settings, UserInterface& ui) {
  const std::string& path = settings.externalAudioPath;
  // A FIFO would stop the conversion in fopen, a device would feed the reader endless bytes.
  const std::string refused = path.empty() ? std::string() : whyInputRefused(path);
  std::unique_ptr<std::FILE, FileCloser> file(path.empty() || !refused.empty() ? nullptr
                                                                              : std::fopen(path.c_str(), "rb"));
  const int openError = errno;
  SoundCharacter sound(file.get(), codeBitsFor(settings.soundBits, kExternalCodeBits));
  frame.add(sound);
  if (sound.hasSound()) return;
  std::string why = sound.whyNoSound();
  if (path.empty())
    why = "no sound file was chosen";
  else if (!refused.empty())
    why = refused;
  else if (!file)
    why = std::string("it cannot be opened (") + std::strerror(openError) + ")";
  warnDropped(ui, "The sound track \"" + path + "\"", why);
}

void addInternalSoundTrack(MovieFrame& frame, VideoSource& source, UserInterface& ui, unsigned soundBits) {
  const std::string what = "The clip's sound track";
  int count = 0, channels = 0, bits = 0, rate = 0;
  const int status = source.getAudioFormat(count, channels, bits, rate, 1);
  if (status == source_status::kNoAudio || (status == source_status::kOk && count == 0)) {
    trace("Clip has no sound\n");
    return;
  }
  if (status != source_status::kOk || count < 0) return warnDropped(ui, what, "it cannot be decoded");

  const std::optional<SwfRate> swfRate = swfRateFor(rate);
  if (!swfRate) {
    trace("Sample rate %d unsupported\n", rate);
    return warnDropped(ui, what, "its sample rate of " + std::to_string(rate) + " Hz is not supported");
  }
  if (bits != 8 && bits != 16) {
    trace("Bits per sample %d unsupported\n", bits);
    return warnDropped(
        ui, what,
        "it has " + std::to_string(bits) + " bits per sample; only 8- and 16-bit sound can be used");
  }
  if (channels < 1) {
    trace("No of channels  %d unsupported\n", channels);
    return warnDropped(ui, what, "it has " + std::to_string(channels) + " channels");
  }

  // The whole track is read at once, into a buffer whose size the read call can express.
  const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
  const std::optional<size_t> bytes = checkedMul(static_cast<size_t>(count), frameBytes);
  if (!bytes || *bytes > INT_MAX) return noMemory(ui);
  // Room for one 16-bit value per sample, so that 8-bit sound can be widened in place.
  std::vector<int16_t> samples;
  try {
    samples.resize(static_cast<size_t>(count) * static_cast<size_t>(channels));
  } catch (const std::bad_alloc&) {
    return noMemory(ui);
  }
  int bytesRead = 0, samplesRead = 0;
  if (source.readAudio(0, count, reinterpret_cast<uint8_t*>(samples.data()), static_cast<int>(*bytes),
                       bytesRead, samplesRead, 1) != source_status::kOk) {
    ui.showMessage("Problems reading audio ", "", MessageIcon::Warning);
    return;
  }
  // Believe no count beyond what the buffer holds.
  size_t frames = static_cast<size_t>(samplesRead < 0 ? 0 : samplesRead);
  if (bytesRead >= 0) frames = std::min(frames, static_cast<size_t>(bytesRead) / frameBytes);
  frames = std::min(frames, static_cast<size_t>(count));
  if (frames == 0) return warnDropped(ui, what, "it delivered no samples");
  widenInPlace(samples, frames * static_cast<size_t>(channels), bits);

  const int outChannels = channels > 2 ? 2 : channels;
  if (swfRate->needsResample || channels != outChannels) {
    std::vector<int16_t> converted;
    if (!resampleToSwfRate(samples.data(), frames, rate, channels, *swfRate, outChannels, converted))
      return warnDropped(ui, what, "it could not be converted to a Flash sound rate");
    samples = std::move(converted);
    frames = samples.size() / static_cast<size_t>(outChannels);
  }
  SoundCharacter sound(swfRate->rateCode, true, outChannels == 2, static_cast<uint32_t>(frames),
                       samples.data(), codeBitsFor(soundBits, kInternalCodeBits));
  if (!sound.hasSound()) return warnDropped(ui, what, sound.whyNoSound());
  frame.add(sound);
}

}  // namespace quillon
