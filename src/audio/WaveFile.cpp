#include "audio/WaveFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>

#include "audio/SwfRate.h"
#include "base/LargeBlock.h"
#include "base/Limits.h"
#include "base/LittleEndian.h"
#include "base/Trace.h"

namespace quillon {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The common fields every format chunk starts with.
constexpr uint32_t kCommonFmtBytes = 16;
// WAVEFORMATEXTENSIBLE: cbSize 22, then valid bits, channel mask and the sub-format GUID.
constexpr uint32_t kExtensibleFmtBytes = 40;
// KSDATAFORMAT_SUBTYPE_PCM after its leading 16-bit format tag.
constexpr std::array<uint8_t, 14> kPcmGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint32_t fourcc(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
}

const char* formatTagName(uint16_t tag) {
  switch (tag) {
    case 1:
      return "WAVE_FORMAT_PCM\n";
    case 2:
      return "WAVE_FORMAT_ADPCM\n";
    case 5:
      return "WAVE_FORMAT_IBM_CVSD\n";
    case 6:
      return "WAVE_FORMAT_ALAW\n";
    case 7:
      return "WAVE_FORMAT_MULAW\n";
    case 0x10:
      return "WAVE_FORMAT_OKI_ADPCM";
    case 0x11:
      return "WAVE_FORMAT_DVI_ADPCM or WAVE_FORMAT_IMA_ADPCM\n";
    case 0x15:
      return "WAVE_FORMAT_DIGISTD\n";
    case 0x16:
      return "WAVE_FORMAT_DIGIFIX\n";
    case 0x20:
      return "WAVE_FORMAT_YAMAHA_ADPCM\n";
    case 0x21:
      return "WAVE_FORMAT_SONARC\n";
    case 0x22:
      return "WAVE_FORMAT_DSPGROUP_TRUESPEECH\n";
    case 0x23:
      return "WAVE_FORMAT_ECHOSC1\n";
    case 0x24:
      return "WAVE_FORMAT_AUDIOFILE_AF18\n";
    case 0x101:
      return "IBM_FORMAT_MULAW\n";
    case 0x102:
      return "IBM_FORMAT_ALAW\n";
    case 0x103:
      return "IBM_FORMAT_ADPCM\n";
    case 0x200:
      return "WAVE_FORMAT_CREATIVE_ADPCM\n";
    default:
      return "WAVE_FORMAT_UNKNOWN";
  }
}

constexpr const char* kChangedWhileRead = "the file was cut short by another program while it was read";

/// One read of one file's bytes: positions are 64-bit so that no chunk size can wrap them.
class WaveParser {
 public:
  WaveParser(std::span<const uint8_t> bytes, SoundFormat& format, std::vector<uint8_t>& data,
             std::string* why, bool headerOnly = false)
      : bytes_(bytes), format_(format), data_(data), why_(why), headerOnly_(headerOnly) {}

  bool run();

 private:
  bool fail(const char* traceLine, const char* reasonFormat, ...) __attribute__((format(printf, 3, 4)));
  bool readAt(uint64_t position, void* into, size_t size);
  int chunkIdLikeness(uint64_t position);
  uint64_t nextChunkPosition(uint64_t position, uint32_t size);
  bool readFormat(uint64_t position, uint32_t size);
  bool readData(uint64_t position, uint32_t size);

  std::span<const uint8_t> bytes_;
  SoundFormat& format_;
  std::vector<uint8_t>& data_;
  std::string* why_;
  bool headerOnly_;
  uint64_t fileSize_ = 0;
  uint64_t riffEnd_ = 0;
  bool formatSeen_ = false;
  unsigned channels_ = 0;
};

bool WaveParser::fail(const char* traceLine, const char* reasonFormat, ...) {
  if (traceLine) trace("%s", traceLine);
  if (why_) {
    char text[160];
    va_list args;
    va_start(args, reasonFormat);
    std::vsnprintf(text, sizeof text, reasonFormat, args);
    va_end(args);
    *why_ = text;
  }
  data_.clear();
  return false;
}

bool WaveParser::readAt(uint64_t position, void* into, size_t size) {
  if (position > fileSize_ || size > fileSize_ - position) return false;
  std::memcpy(into, bytes_.data() + position, size);
  return true;
}

/// How much the four bytes at `position` look like a chunk id: 2 for a chunk we read, 1 for any
/// four printable characters, 0 otherwise.
int WaveParser::chunkIdLikeness(uint64_t position) {
  uint8_t id[4];
  if (!readAt(position, id, sizeof id)) return 0;
  const uint32_t value = getU32(id);
  if (value == fourcc("fmt ") || value == fourcc("data")) return 2;
  for (uint8_t c : id)
    if (c < 0x20 || c > 0x7E) return 0;
  return 1;
}

/// RIFF pads every odd-sized chunk to an even length. Some writers leave the pad byte out; when
/// the unpadded position looks more like a chunk than the padded one, the file is read as written.
uint64_t WaveParser::nextChunkPosition(uint64_t position, uint32_t size) {
  const uint64_t unpadded = position + 8 + size;
  if ((size & 1) == 0) return unpadded;
  const uint64_t padded = unpadded + 1;
  return chunkIdLikeness(unpadded) > chunkIdLikeness(padded) ? unpadded : padded;
}

bool WaveParser::readFormat(uint64_t position, uint32_t size) {
  trace("Format Chunk\n");
  trace("Common Fields:\n");
  uint8_t f[kExtensibleFmtBytes] = {};
  const uint32_t have = size < kExtensibleFmtBytes ? size : kExtensibleFmtBytes;
  if (size < kCommonFmtBytes || !readAt(position + 8, f, have))
    return fail("Format chunk too short\n", "its format chunk is too short");

  uint16_t tag = getU16(f);
  trace("  Format Tag %04lXh: %s", static_cast<unsigned long>(tag), formatTagName(tag));
  channels_ = getU16(f + 2);
  trace("  %u Channels\n", channels_);
  const uint32_t rate = getU32(f + 4);
  trace("  %u Samples Per Second\n", rate);
  trace("  %u Average Bytes Per Second\n", getU32(f + 8));
  trace("  Block Align %u\n", getU16(f + 12));
  trace("Format Specific Fields:\n");
  const unsigned bits = getU16(f + 14);
  trace("  %u Bits Per Sample\n", bits);

  // An extensible format chunk describing plain PCM is PCM.
  if (tag == kFormatExtensible && have >= kExtensibleFmtBytes && getU16(f + 16) >= 22 &&
      getU16(f + 24) == kFormatPcm && std::memcmp(f + 26, kPcmGuidTail.data(), kPcmGuidTail.size()) == 0)
    tag = kFormatPcm;
  if (tag != kFormatPcm) {
    trace("  %d Bytes of extra information\n", size >= 18 ? getU16(f + 16) : 0);
    trace("  NOT YET SUPPORTED\n");
    return fail(nullptr, "it is not PCM sound (format tag %04Xh)", getU16(f));
  }
  // The SWF header has one bit each for stereo and for 16-bit samples.
  if (channels_ != 1 && channels_ != 2)
    return fail("Channel count unsupported\n", "it has %u channels; only mono and stereo sound can be used",
                channels_);
  format_.isStereo = static_cast<uint8_t>(channels_ - 1);
  const std::optional<SwfRate> swfRate =
      rate <= static_cast<uint32_t>(kMaxSourceRate) ? swfRateFor(static_cast<int>(rate)) : std::nullopt;
  if (!swfRate) {
    trace("Sample rate %d unsupported\n", static_cast<int>(rate));
    return fail(nullptr, "its sample rate of %u Hz is not supported", rate);
  }
  format_.rateCode = static_cast<uint8_t>(swfRate->rateCode);
  format_.sampleRate = rate;
  if (bits != 8 && bits != 16)
    return fail("Sample size unsupported\n",
                "it has %u bits per sample; only 8- and 16-bit sound can be used", bits);
  format_.is16Bit = bits == 16 ? 1 : 0;

  formatSeen_ = true;
  return true;
}

bool WaveParser::readData(uint64_t position, uint32_t size) {
  trace("Data Chunk\n");
  if (!formatSeen_)
    return fail("Warning Format Chunk not defined before Data Chunk\n",
                "its data chunk comes before its format chunk");
  const unsigned frameBytes = (format_.is16Bit ? 2u : 1u) * channels_;
  format_.sampleCount = size / frameBytes;

  // The claim is checked against the file before anything is allocated for it.
  const uint64_t start = position + 8;
  const uint64_t available = fileSize_ > start ? fileSize_ - start : 0;
  const size_t toRead = size < available ? size : static_cast<size_t>(available);
  // The bytes read are held beside the same samples widened to 16 bits while the sound is
  // converted: together they must fit the budget, which is checked before anything is read.
  const uint64_t held = uint64_t{toRead} + uint64_t{toRead} / (format_.is16Bit ? 2u : 1u) * 2u;
  if (held > kMemoryBudget)
    return fail("Out of memory\n", "its %llu MB of samples need more memory than the budget of %zu MiB",
                static_cast<unsigned long long>(toRead / 1000000), kMemoryBudget >> 20);
  if (headerOnly_)
    return toRead == size || fail(nullptr, "its data chunk is cut short (%zu of %u bytes)", toRead, size);
  try {
    data_.resize(toRead);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory\n", "there is not enough memory for its samples");
  }
  const size_t got = toRead;
  if (got > 0) std::memcpy(data_.data(), bytes_.data() + start, got);
  if (got < size) {
    trace("Warning Read %d of %d bytes\n", static_cast<int>(got), static_cast<int>(size));
    return fail(nullptr, "its data chunk is cut short (%zu of %u bytes)", got, size);
  }
  return true;
}

bool WaveParser::run() {
  format_ = SoundFormat{};
  format_.format = SoundFormat::kAdpcm;
  data_.clear();

  fileSize_ = bytes_.size();

  uint8_t header[12];
  if (!readAt(0, header, 4) || getU32(header) != fourcc("RIFF"))
    return fail("Not a RIFF format file\n", "it is not a RIFF file");
  if (!readAt(4, header + 4, 8)) return fail("Not a WAVE file\n", "it is not a WAVE file");
  riffEnd_ = uint64_t{8} + getU32(header + 4);
  if (getU32(header + 8) != fourcc("WAVE")) return fail("Not a WAVE file\n", "it is not a WAVE file");

  uint64_t position = 12;
  while (position < riffEnd_) {
    uint8_t chunk[8];
    if (!readAt(position, chunk, sizeof chunk))
      return fail("File ends inside a chunk header\n", "it ends before its data chunk");
    const uint32_t id = getU32(chunk);
    const uint32_t size = getU32(chunk + 4);
    trace("\n----- Chunk ID %lx, Size %ld -----\n", static_cast<unsigned long>(id), static_cast<long>(size));
    if (id == fourcc("fmt ")) {
      if (!readFormat(position, size)) return false;
    } else if (id == fourcc("data")) {
      return readData(position, size);
    } else {
      // Lists, cue points, tags and the "fact" sample count say nothing the sound needs.
      trace("Chunk skipped\n");
    }
    position = nextChunkPosition(position, size);
  }
  return fail("No data chunk\n", "it has no data chunk");
}

}  // namespace

Status WaveFile::read(std::span<const uint8_t> bytes, SoundFormat& format, std::vector<uint8_t>& data) {
  std::string why;
  if (WaveParser(bytes, format, data, &why).run()) return {};
  return fail(std::move(why));
}

namespace {

/// Parses the file open at its current position to its end, as read() does.
bool parseFile(std::FILE* file, SoundFormat& format, std::vector<uint8_t>& data, std::string* whyRejected,
               bool headerOnly) {
  auto refuse = [&](const char* traceLine, const char* why) {
    format = SoundFormat{};
    format.format = SoundFormat::kAdpcm;
    data.clear();
    if (traceLine) trace("%s", traceLine);
    if (whyRejected) *whyRejected = why;
    return false;
  };
  if (!file) return refuse(nullptr, "it cannot be read");
  const off_t origin = ftello(file);
  if (origin < 0 || fseeko(file, 0, SEEK_END) != 0)
    return refuse("Not a RIFF format file\n", "it cannot be read");
  const off_t end = ftello(file);
  if (end < origin) return refuse("Not a RIFF format file\n", "it cannot be read");
  const auto length = static_cast<uint64_t>(end - origin);
  if (length > SIZE_MAX) return refuse("Not a RIFF format file\n", "it cannot be read");

  // A large file is mapped, not read: only the data chunk's bytes are copied, so a sound file
  // costs the memory its samples need and no more. Its guard turns a truncation under us into
  // zeros, which are then refused rather than taken for sound.
  struct stat info {};
  const int fd = fileno(file);
  LargeBlock bytes;
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    if (Result<LargeBlock> mapped =
            mapFileBytes(fd, static_cast<size_t>(origin), static_cast<size_t>(length), false))
      bytes = std::move(mapped).value();
  if (!bytes) {
    // The whole file is held beside its samples' copy: a file beyond the budget cannot fit.
    if (length > kMemoryBudget)
      return refuse("Out of memory\n", "there is not enough memory for its samples");
    bytes = allocateLargeBlock(static_cast<size_t>(length));
    if (!bytes) return refuse("Out of memory\n", "there is not enough memory for its samples");
    if (fseeko(file, origin, SEEK_SET) != 0 ||
        std::fread(bytes.get(), 1, static_cast<size_t>(length), file) != static_cast<size_t>(length))
      return refuse(nullptr, kChangedWhileRead);
  }
  const bool ok = WaveParser(std::span<const uint8_t>(bytes.get(), static_cast<size_t>(length)), format, data,
                             whyRejected, headerOnly)
                      .run();
  if (fileChangedUnder(bytes)) {
    data.clear();
    if (whyRejected) *whyRejected = kChangedWhileRead;
    return false;
  }
  return ok;
}

}  // namespace

Status WaveFile::read(std::FILE* file, SoundFormat& format, std::vector<uint8_t>& data) {
  std::string why;
  if (parseFile(file, format, data, &why, false)) return {};
  return fail(std::move(why));
}

bool WaveFile::readHeader(std::FILE* file, SoundFormat& format) {
  std::vector<uint8_t> none;
  return parseFile(file, format, none, nullptr, true);
}

}  // namespace quillon
