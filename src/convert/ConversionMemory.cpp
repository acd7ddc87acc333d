#include "convert/ConversionMemory.h"

#include <algorithm>
#include <optional>

#include "audio/SwfRate.h"
#include "base/Limits.h"
#include "base/PackedDib.h"

namespace quillon {
namespace {

std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20); }

}  // namespace

ConversionMemory conversionMemoryFor(VideoSource& source, int width, int height, const JpegOptions& options) {
  const VideoSource::DecodingMemory decoding = source.decodingMemory();
  const uint64_t rows = uint64_t{PackedDib::rowStride(width, 24)} * static_cast<uint64_t>(height);
  ConversionMemory memory;
  memory.fixed = kConversionStateBytes + decoding.decoders;
  // A picture in flight is its rows and, once compressed, its JPEG stream, kept until its frame
  // is written: half the rows bounds a stream even at quality 100.
  memory.perPicture = decoding.perPicture + rows + rows / 2;
  // Fitted tables keep each block's symbols on the thread until the picture is coded.
  memory.perThread = decoding.perThread + (options.optimizeTables ? rows / 2 : 0);
  return memory;
}

uint64_t stillPictureMemory(int width, int height) {
  const uint64_t rows =
      uint64_t{PackedDib::rowStride(std::max(width, 0), 24)} * static_cast<uint64_t>(std::max(height, 0));
  // A still's own state is a movie of one frame. Beside the rows a reader holds up to twice as
  // much (a progressive JPEG's coefficients, two bytes for each of three samples a pixel), and
  // never more than the reader's budget.
  constexpr uint64_t kStillStateBytes = uint64_t{4} << 20;
  return kStillStateBytes + rows + std::min<uint64_t>(2 * rows, kMemoryBudget) + rows / 2;
}

namespace {

uint64_t soundMemoryOf(double values, double flashValues) {
  // While it is decoded a track grows by doubling: its values twice over beside the old copy,
  // 6 bytes a value. Then the decoder's samples and the conversion's copy, 2 bytes a value each,
  // the copy at the Flash rate and its ADPCM, at most 5 bits a value and a header a packet.
  const double decoding = 6 * values;
  const double converting = 4 * values + 2 * flashValues + flashValues * 5 / 8;
  return static_cast<uint64_t>(std::max(decoding, converting)) + 4096;
}

}  // namespace

uint64_t soundTrackMemory(double seconds, int rate, int channels) {
  const std::optional<SwfRate> flash = swfRateFor(rate);
  if (!(seconds > 0) || !flash || channels <= 0) return 0;
  // A file's stated length is only a claim: past what any budget holds it needs no precision.
  const double perSecond = std::min(channels, 2);
  const double values = std::min(seconds * rate * perSecond, 1e15);
  const double flashValues = std::min(seconds * flash->targetHz * perSecond, 1e15);
  return soundMemoryOf(values, flashValues);
}

uint64_t soundValuesMemory(double values, int rate) {
  if (!(values > 0)) return 0;
  values = std::min(values, 1e15);
  // A rate no Flash rate takes is refused before the copy is made: the decoded values alone.
  const std::optional<SwfRate> flash = swfRateFor(rate);
  return soundMemoryOf(values, flash ? values * flash->targetHz / rate : 0);
}

std::string soundMemoryReason(double seconds, uint64_t need, uint64_t least, uint64_t budget,
                              const std::string& what, const std::string& hint) {
  return "converting " + what + " of " + std::to_string(static_cast<uint64_t>(seconds)) + " s needs " +
         mebibytes(need) + " MiB beside the " + mebibytes(least) +
         " MiB of its pictures, more than the memory budget of " + std::to_string(budget >> 20) +
         " MiB (see --memory, or " + hint + ")";
}

bool SoundMemory::cover(double values, int rate) {
  const uint64_t need = soundValuesMemory(values, rate);
  if (need <= reserved_) return true;
  // A track that outgrows its statement grows by an eighth at a time, not by every packet.
  const uint64_t ahead = std::min(std::max(need, reserved_ + reserved_ / 8), budget_);
  for (const uint64_t want : {ahead, need}) {
    if (want >= need && want <= budget_ && held_.tryGrow(want - reserved_)) {
      reserved_ = want;
      return true;
    }
  }
  // A statement a little short (a length rounded, estimated from a bit rate) is not held against
  // the track, whatever the others hold now: that would leave the sound out of one run and keep
  // it in the next.
  if (need - reserved_ <= reserved_ / 4) return true;
  refusedNeed_ = need;
  return false;
}

std::string SoundMemory::reason() const {
  return "it would need " + mebibytes(refusedNeed_) + " MiB, more than the memory budget of " +
         std::to_string(budget_ >> 20) + " MiB has room for beside the pictures (see --memory)";
}

std::string pictureMemoryReason(int width, int height, uint64_t least, uint64_t budget,
                                const char* pictures) {
  return std::string("converting its ") + pictures + " of " + std::to_string(width) + " \u00d7 " +
         std::to_string(height) + " pixels needs " + mebibytes(least) +
         " MiB, more than the memory budget of " + std::to_string(budget >> 20) +
         " MiB (see --memory, or --max-size to shrink the pictures)";
}

}  // namespace quillon
