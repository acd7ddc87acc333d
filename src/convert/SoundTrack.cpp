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

#include "audio/StreamTiming.h"
#include "audio/SwfRate.h"
#include "audio/WaveFile.h"
#include "base/Checked.h"
#include "base/FileKind.h"
#include "base/SystemError.h"
#include "base/Trace.h"
#include "convert/ConversionMemory.h"
#include "convert/FailureReasons.h"
#include "convert/SwfResample.h"
#include "movie/Movie.h"
#include "movie/MovieFrame.h"
#include "movie/SoundCharacter.h"
#include "platform/MediaSound.h"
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

/// A track as the encoder takes it: interleaved 16-bit samples at a SWF rate, 1 or 2 channels.
struct SwfPcm {
  int rateCode = 0;
  int channels = 1;
  std::vector<int16_t> samples;
  [[nodiscard]] size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
};

/// Interleaved 16-bit samples at `rate` with `channels` channels as the encoder takes them: at a
/// SWF rate, mixed down to stereo. Fails, saying why, when that cannot be done.
Result<SwfPcm> atSwfRate(std::vector<int16_t> samples, int rate, int channels) {
  const std::optional<SwfRate> swfRate = swfRateFor(rate);
  if (!swfRate) {
    trace("Sample rate %d unsupported\n", rate);
    return fail("its sample rate of " + std::to_string(rate) + " Hz is not supported");
  }
  SwfPcm pcm;
  pcm.rateCode = swfRate->rateCode;
  pcm.channels = channels > 2 ? 2 : channels;
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  if (swfRate->needsResample || channels != pcm.channels) {
    if (!resampleToSwfRate(samples.data(), frames, rate, channels, *swfRate, pcm.channels, pcm.samples))
      return fail("it could not be converted to a Flash sound rate");
  } else {
    pcm.samples = std::move(samples);
  }
  return pcm;
}

/// Whether the file starts as a WAVE file does (an AVI file is a RIFF file too).
bool claimsToBeWave(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  char head[12] = {};
  return file && std::fread(head, 1, sizeof head, file.get()) == sizeof head &&
         std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

/// A sound file that is no PCM WAVE of 8 or 16 bits (MP3, FLAC, Ogg, AAC, a float or 24-bit
/// WAVE, 5.1), decoded by libavcodec; `waveWhy` is the WAVE reader's refusal, given for a file
/// that nothing decodes but that claims to be a WAVE.
Result<SwfPcm> decodeSoundFile(const std::string& path, const std::string& waveWhy, SoundMemory* memory) {
  const media::SoundRoom room = memory ? media::SoundRoom([memory](size_t values, int rate) {
    return memory->cover(static_cast<double>(values), rate);
  })
                                       : media::SoundRoom();
  Result<std::optional<media::DecodedSound>> decoded = media::decodeFirstSound(path, nullptr, room);
  if (decoded && *decoded && !(*decoded)->samples.empty() && (*decoded)->channels > 0)
    return atSwfRate(std::move((*decoded)->samples), (*decoded)->rate, (*decoded)->channels);
  if (memory && memory->refused()) return fail(memory->reason());
  if (claimsToBeWave(path)) return fail(waveWhy);
  if (!decoded && !decoded.reason().empty()) return std::move(decoded).failure();
  return fail("it holds no sound");
}

using SoundFile = std::unique_ptr<std::FILE, FileCloser>;

/// The sound file the person chose, opened for reading; fails, saying why, when it cannot be.
Result<SoundFile> openSoundFile(const std::string& path) {
  if (path.empty()) return fail("no sound file was chosen");
  // A FIFO would stop the conversion in fopen, a device would feed the reader endless bytes.
  if (std::string refused = whyInputRefused(path); !refused.empty()) return fail(std::move(refused));
  SoundFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail(std::string("it cannot be opened (") + systemErrorMessage(errno) + ")", errno);
  return file;
}

/// Leaves the sound file out: with a warning, or, when the person asked for that sound alone,
/// as the failure of the conversion, which its reason explains.
Status dropSoundFile(const ConversionSettings& settings, UserInterface& ui, const std::string& why) {
  const std::string what = "The sound track \"" + settings.externalAudioPath + "\"";
  if (!settings.soundFileRequired) {
    warnDropped(ui, what, why);
    return {};
  }
  return fail(what + " cannot be used: " + why);
}

/// The sound file the person chose, read one way for every kind of track. A PCM WAVE at a SWF
/// rate keeps its samples as stored (`stored`, 8 or 16 bits as `format` says), which an event
/// sound encodes as they are; a WAVE at another rate, and any other sound file (decoded by
/// libavcodec), comes as 16-bit samples at a SWF rate (`pcm`).
struct SoundFileSamples {
  /// The WAVE header as the reader left it, also when it refused the file; all 0 when the file
  /// could not be opened. A movie whose sound file cannot be used still defines its sound with it.
  SoundFormat format;
  bool isWave = false;  ///< the WAVE reader took the file
  bool isStored = false;
  std::vector<uint8_t> stored;
  SwfPcm pcm;

  /// The samples as 16-bit values, whichever way they were read.
  void widen() {
    if (!isStored) return;
    pcm.rateCode = format.rateCode;
    pcm.channels = format.isStereo + 1;
    const size_t values = static_cast<size_t>(format.sampleCount) * static_cast<size_t>(pcm.channels);
    pcm.samples.resize(values);
    std::memcpy(pcm.samples.data(), stored.data(), std::min(stored.size(), values * sizeof(int16_t)));
    stored = {};
    isStored = false;
    widenInPlace(pcm.samples, values, format.is16Bit ? 16 : 8);
  }
};

/// Reads the sound file into `sound`; fails, saying why, when it gives no sound (`sound.format`
/// is then the header as the WAVE reader left it). Throws std::bad_alloc when memory runs out on
/// the way.
Status readSoundFile(const std::string& path, SoundMemory* memory, SoundFileSamples& sound) {
  Result<SoundFile> opened = openSoundFile(path);
  if (!opened) return std::move(opened).failure();
  SoundFile file = std::move(opened).value();
  std::vector<uint8_t> data;
  if (Status read = WaveFile::read(file.get(), sound.format, data); !read) {
    file.reset();
    Result<SwfPcm> decoded = decodeSoundFile(path, read.reason(), memory);
    if (!decoded) return std::move(decoded).failure();
    sound.pcm = std::move(decoded).value();
    return {};
  }
  file.reset();
  sound.isWave = true;
  const SoundFormat& format = sound.format;
  const int channels = format.isStereo + 1;
  const size_t values = static_cast<size_t>(format.sampleCount) * static_cast<size_t>(channels);
  if (memory && !memory->cover(static_cast<double>(values), static_cast<int>(format.sampleRate)))
    return fail(memory->reason());
  sound.stored = std::move(data);
  sound.isStored = true;
  const std::optional<SwfRate> rate = swfRateFor(static_cast<int>(format.sampleRate));
  const bool resample = rate && rate->needsResample;
  // The encoder takes 16-bit samples in host order only.
  if (!resample && !(format.is16Bit && std::endian::native != std::endian::little)) return {};
  sound.widen();
  if (resample) {
    std::vector<int16_t> resampled;
    if (!resampleToSwfRate(sound.pcm.samples.data(), format.sampleCount, static_cast<int>(format.sampleRate),
                           channels, *rate, channels, resampled))
      return fail("its sample rate could not be converted");
    sound.pcm.samples = std::move(resampled);
  }
  return {};
}

}  // namespace

StatedSoundFile statedSoundFile(const std::string& path) {
  StatedSoundFile stated;
  // What the readers refuse for its kind they refuse before holding anything.
  if (path.empty() || !whyInputRefused(path).empty()) return stated;
  {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return stated;
    SoundFormat format;
    if (WaveFile::readHeader(file.get(), format) && format.sampleRate > 0) {
      stated.sound = {.seconds = static_cast<double>(format.sampleCount) / format.sampleRate,
                      .rate = static_cast<int>(format.sampleRate),
                      .channels = format.isStereo + 1};
      return stated;
    }
  }
  stated.sound = media::statedFirstSound(path, nullptr);
  stated.leftOutAtOnce = stated.sound.seconds * stated.sound.rate * stated.sound.channels >
                         static_cast<double>(media::kMaxSoundValues);
  return stated;
}

Status addExternalSoundTrack(MovieFrame& frame, const ConversionSettings& settings, UserInterface& ui,
                             SoundMemory* memory) {
  CharacterIdCounter& ids = frame.movie().characterIds();
  const int codeBits = codeBitsFor(settings.soundBits, kExternalCodeBits);
  // The WAVE file's sound takes the first id, whether or not the file is one; a sound that had to
  // be decoded otherwise takes the next.
  const CharacterId waveId = ids.next();
  SoundFileSamples read;
  std::string why;
  Status readable = fail("there is not enough memory to encode it");
  try {
    readable = readSoundFile(settings.externalAudioPath, memory, read);
  } catch (const std::bad_alloc&) {
  }
  if (readable) {
    const SwfPcm& pcm = read.pcm;
    const PcmSamples samples = read.isStored ? PcmSamples{.rateCode = read.format.rateCode,
                                                          .is16Bit = read.format.is16Bit != 0,
                                                          .isStereo = read.format.isStereo != 0,
                                                          .sampleCount = read.format.sampleCount,
                                                          .samples = read.stored.data()}
                                             : PcmSamples{.rateCode = pcm.rateCode,
                                                          .is16Bit = true,
                                                          .isStereo = pcm.channels == 2,
                                                          .sampleCount = static_cast<uint32_t>(pcm.frames()),
                                                          .samples = pcm.samples.data()};
    SoundCharacter sound(read.isWave ? waveId : ids.next(), samples, codeBits);
    // Players mix ahead of the pictures: a file as long as the movie, or longer, still counts as
    // playing when the loop brings frame 0 round, and would be skipped on that pass.
    sound.setRestarts(true);
    if (sound.hasSound()) {
      frame.add(sound);
      return {};
    }
    why = sound.whyNoSound();
  } else {
    why = readable.reason();
  }
  // The movie still defines its sound, without sound data, as it always has.
  SoundCharacter none(waveId, read.format, why);
  none.setRestarts(true);
  frame.add(none);
  return dropSoundFile(settings, ui, why);
}

namespace {

/// The clip's own sound at a SWF rate from the start of the movie's stretch, or nothing (the
/// user told why where it matters).
std::optional<SwfPcm> readInternalTrack(VideoSource& source, UserInterface& ui,
                                        const std::optional<MovieLength>& length, SoundMemory* memory) {
  const std::string what = "The clip's sound track";
  int count = 0, channels = 0, bits = 0, rate = 0;
  // A source that decodes the track whole at the first audio call does it within the memory.
  if (memory)
    source.setSoundRoom([memory](size_t values, int soundRate) {
      return memory->cover(static_cast<double>(values), soundRate);
    });
  const int status = source.getAudioFormat(count, channels, bits, rate, 1);
  source.setSoundRoom({});
  if (status == source_status::kNoAudio || (status == source_status::kOk && count == 0)) {
    trace("Clip has no sound\n");
    return std::nullopt;
  }
  if (status != source_status::kOk || count < 0) {
    const std::string why = memory && memory->refused() ? memory->reason() : source.audioFailureReason();
    warnDropped(ui, what, why.empty() ? "it cannot be decoded" : why);
    return std::nullopt;
  }

  const std::optional<SwfRate> swfRate = swfRateFor(rate);
  if (!swfRate) {
    trace("Sample rate %d unsupported\n", rate);
    warnDropped(ui, what, "its sample rate of " + std::to_string(rate) + " Hz is not supported");
    return std::nullopt;
  }
  if (bits != 8 && bits != 16) {
    trace("Bits per sample %d unsupported\n", bits);
    warnDropped(ui, what,
                "it has " + std::to_string(bits) + " bits per sample; only 8- and 16-bit sound can be used");
    return std::nullopt;
  }
  if (channels < 1) {
    trace("No of channels  %d unsupported\n", channels);
    warnDropped(ui, what, "it has " + std::to_string(channels) + " channels");
    return std::nullopt;
  }

  // The whole track is read at once, into a buffer whose size the read call can express.
  const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
  const std::optional<size_t> bytes = checkedMul(static_cast<size_t>(count), frameBytes);
  if (!bytes || *bytes > INT_MAX) {
    noMemory(ui);
    return std::nullopt;
  }
  // What the track proves to hold, against what its statement reserved.
  if (memory && !memory->cover(static_cast<double>(count) * channels, rate)) {
    warnDropped(ui, what, memory->reason());
    return std::nullopt;
  }
  // Room for one 16-bit value per sample, so that 8-bit sound can be widened in place.
  SwfPcm pcm;
  std::vector<int16_t>& samples = pcm.samples;
  try {
    samples.resize(static_cast<size_t>(count) * static_cast<size_t>(channels));
  } catch (const std::bad_alloc&) {
    noMemory(ui);
    return std::nullopt;
  }
  int bytesRead = 0, samplesRead = 0;
  const int read = source.readAudio(0, count, reinterpret_cast<uint8_t*>(samples.data()),
                                    static_cast<int>(*bytes), bytesRead, samplesRead, 1);
  if (read != source_status::kOk) {
    const std::string why = source.audioFailureReason();
    ui.showMessage("Problems reading audio (" + (why.empty() ? sourceStatusReason(read) : why) + ")", "",
                   MessageIcon::Warning);
    return std::nullopt;
  }
  // Believe no count beyond what the buffer holds.
  size_t frames = static_cast<size_t>(samplesRead < 0 ? 0 : samplesRead);
  if (bytesRead >= 0) frames = std::min(frames, static_cast<size_t>(bytesRead) / frameBytes);
  frames = std::min(frames, static_cast<size_t>(count));
  if (frames == 0) {
    warnDropped(ui, what, "it delivered no samples");
    return std::nullopt;
  }
  widenInPlace(samples, frames * static_cast<size_t>(channels), bits);
  Result<SwfPcm> converted = atSwfRate(std::move(samples), rate, channels);
  if (!converted) {
    warnDropped(ui, what, converted.reason());
    return std::nullopt;
  }
  // Cut where the split movies' shares are cut, so that the stretch's sound is the whole movie's
  // sound of those frames to the sample.
  if (length && length->first > 0) {
    const uint64_t skipped = std::min<uint64_t>(
        samplesForFrames(converted->rateCode, length->frameRate, static_cast<uint64_t>(length->first)),
        converted->frames());
    std::vector<int16_t>& kept = converted->samples;
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(skipped * converted->channels));
  }
  return std::move(converted).value();
}

/// The sound file as 16-bit samples at a SWF rate, for a stream or a split clip's movies; nothing,
/// after telling the user why, when it cannot be used; fails when it was required (dropSoundFile).
Result<std::optional<SwfPcm>> readExternalTrack(const ConversionSettings& settings, UserInterface& ui,
                                                SoundMemory* memory) {
  SoundFileSamples read;
  try {
    if (Status readable = readSoundFile(settings.externalAudioPath, memory, read); !readable) {
      if (Status dropped = dropSoundFile(settings, ui, readable.reason()); !dropped)
        return std::move(dropped).failure();
      return std::optional<SwfPcm>();
    }
    read.widen();
  } catch (const std::bad_alloc&) {
    noMemory(ui);
    return std::optional<SwfPcm>();
  }
  return std::optional<SwfPcm>(std::move(read.pcm));
}

/// The track `choice` names as 16-bit samples at a SWF rate: the clip's own (`length` as for
/// readInternalTrack) or the sound file's; nothing when there is none to give, and a failure
/// when the sound file the person required cannot be used (its reason empty where the user was
/// told already, as of memory that ran out).
Result<std::optional<SwfPcm>> readTrack(SoundTrackChoice choice, VideoSource& source,
                                        const ConversionSettings& settings, UserInterface& ui,
                                        const std::optional<MovieLength>& length, SoundMemory* memory) {
  if (choice == SoundTrackChoice::Internal) return readInternalTrack(source, ui, length, memory);
  Result<std::optional<SwfPcm>> pcm = readExternalTrack(settings, ui, memory);
  if (pcm && !*pcm && settings.soundFileRequired) return fail("");
  return pcm;
}

/// Cuts the track to the pictures' length, or fills it up with silence.
void fitToMovie(SwfPcm& pcm, MovieLength length) {
  const uint64_t frames =
      samplesForFrames(pcm.rateCode, length.frameRate, static_cast<uint64_t>(std::max(length.frames, 0)));
  pcm.samples.resize(static_cast<size_t>(frames) * static_cast<size_t>(pcm.channels), 0);
}

}  // namespace

void addInternalSoundTrack(MovieFrame& frame, VideoSource& source, UserInterface& ui, unsigned soundBits,
                           std::optional<MovieLength> length, SoundMemory* memory) {
  std::optional<SwfPcm> pcm = readInternalTrack(source, ui, length, memory);
  if (!pcm) return;
  if (length) {
    try {
      fitToMovie(*pcm, *length);
    } catch (const std::bad_alloc&) {
      return noMemory(ui);
    }
  }
  // A movie without pictures still defines its sound, then of no length.
  SoundCharacter sound(frame.movie().characterIds(),
                       {.rateCode = pcm->rateCode,
                        .is16Bit = true,
                        .isStereo = pcm->channels == 2,
                        .sampleCount = static_cast<uint32_t>(pcm->frames()),
                        .samples = pcm->samples.data()},
                       codeBitsFor(soundBits, kInternalCodeBits));
  if (!sound.hasSound()) return warnDropped(ui, "The clip's sound track", sound.whyNoSound());
  // As long as the pictures, the sound is meant to start again with every pass of the loop.
  sound.setRestarts(length.has_value());
  frame.add(sound);
}

Result<std::unique_ptr<SoundStream>> addSoundTrack(MovieFrame& first, SoundTrackChoice choice,
                                                   VideoSource& source, const ConversionSettings& settings,
                                                   MovieLength length, UserInterface& ui,
                                                   SoundMemory* memory) {
  using Stream = std::unique_ptr<SoundStream>;
  if (choice == SoundTrackChoice::None) return Stream();
  const bool external = choice == SoundTrackChoice::External;
  if (settings.soundSync != SoundSync::Stream) {
    if (!external) addInternalSoundTrack(first, source, ui, settings.soundBits, length, memory);
    if (external)
      if (Status added = addExternalSoundTrack(first, settings, ui, memory); !added)
        return std::move(added).failure();
    return Stream();
  }
  Result<std::optional<SwfPcm>> track = readTrack(choice, source, settings, ui, length, memory);
  if (!track) return std::move(track).failure();
  std::optional<SwfPcm>& pcm = *track;
  if (!pcm) return Stream();
  try {
    // A stream plays only while there are frames: a longer file is cut at the last frame, and the
    // clip's own sound fills the movie exactly.
    if (choice == SoundTrackChoice::Internal ||
        pcm->frames() >
            samplesForFrames(pcm->rateCode, length.frameRate, static_cast<uint64_t>(length.frames)))
      fitToMovie(*pcm, length);
    if (pcm->samples.empty()) return Stream();
    const int codeBits = codeBitsFor(
        settings.soundBits, choice == SoundTrackChoice::Internal ? kInternalCodeBits : kExternalCodeBits);
    return std::make_unique<SoundStream>(pcm->rateCode, pcm->channels == 2,
                                         static_cast<uint32_t>(pcm->frames()), pcm->samples.data(), codeBits,
                                         length.frameRate);
  } catch (const std::bad_alloc&) {
    noMemory(ui);
    return Stream();
  }
}

struct SplitSoundTrack::State {
  SwfPcm pcm;
  int codeBits = 0;
  MovieLength whole;
  std::unique_ptr<SoundStream> stream;
};

SplitSoundTrack::SplitSoundTrack(std::unique_ptr<State> state) : state_(std::move(state)) {}
SplitSoundTrack::~SplitSoundTrack() = default;

namespace {

/// A split clip that has no sound to share out: a sound file the person required fails the clip
/// then, for whatever reason it gave none (the user was told why where there was one).
Result<std::unique_ptr<SplitSoundTrack>> emptyTrack(bool internal, const ConversionSettings& settings) {
  if (!internal && settings.soundFileRequired) return fail("");
  return std::unique_ptr<SplitSoundTrack>();
}

}  // namespace

Result<std::unique_ptr<SplitSoundTrack>> SplitSoundTrack::read(SoundTrackChoice choice, VideoSource& source,
                                                               const ConversionSettings& settings,
                                                               MovieLength whole, UserInterface& ui,
                                                               SoundMemory* memory) {
  using Track = std::unique_ptr<SplitSoundTrack>;
  if (choice == SoundTrackChoice::None) return Track();
  auto state = std::make_unique<State>();
  const bool internal = choice == SoundTrackChoice::Internal;
  state->codeBits = codeBitsFor(settings.soundBits, internal ? kInternalCodeBits : kExternalCodeBits);
  state->whole = whole;
  Result<std::optional<SwfPcm>> track = readTrack(choice, source, settings, ui, whole, memory);
  if (!track) return std::move(track).failure();
  std::optional<SwfPcm>& pcm = *track;
  if (!pcm) return Track();
  try {
    const uint64_t wholeFrames =
        samplesForFrames(pcm->rateCode, whole.frameRate, static_cast<uint64_t>(std::max(whole.frames, 0)));
    // As for one movie: the clip's own sound fills the pictures exactly, and a stream stops with
    // the last frame.
    if (internal || (settings.soundSync == SoundSync::Stream && pcm->frames() > wholeFrames))
      fitToMovie(*pcm, whole);
    if (pcm->samples.empty()) return emptyTrack(internal, settings);
    if (settings.soundSync == SoundSync::Stream) {
      state->stream = std::make_unique<SoundStream>(pcm->rateCode, pcm->channels == 2,
                                                    static_cast<uint32_t>(pcm->frames()), pcm->samples.data(),
                                                    state->codeBits, whole.frameRate);
    } else {
      state->pcm = std::move(*pcm);
    }
  } catch (const std::bad_alloc&) {
    noMemory(ui);
    return emptyTrack(internal, settings);
  }
  return Track(new SplitSoundTrack(std::move(state)));
}

void SplitSoundTrack::startMovie(MovieFrame& first, int from, int to) {
  if (state_->stream || from >= to) return;
  const SwfPcm& pcm = state_->pcm;
  const auto startOf = [&](int frame) {
    return std::min<uint64_t>(
        samplesForFrames(pcm.rateCode, state_->whole.frameRate, static_cast<uint64_t>(std::max(frame, 0))),
        pcm.frames());
  };
  const uint64_t begin = startOf(from);
  const uint64_t end = to >= state_->whole.frames ? pcm.frames() : startOf(to);
  if (begin >= end) return;
  SoundCharacter sound(first.movie().characterIds(),
                       {.rateCode = pcm.rateCode,
                        .is16Bit = true,
                        .isStereo = pcm.channels == 2,
                        .sampleCount = static_cast<uint32_t>(end - begin),
                        .samples = pcm.samples.data() + begin * static_cast<uint64_t>(pcm.channels)},
                       state_->codeBits);
  if (!sound.hasSound()) return;
  sound.setRestarts(true);
  first.add(sound);
}

void SplitSoundTrack::addBlock(MovieFrame& frame, int index, int movieStart) {
  if (state_->stream) state_->stream->addBlock(frame, index, movieStart);
}

}  // namespace quillon
