/*
 * Describes a SWF file without converting or playing it. describeMovie checks the tag structure,
 * then the signature, then brings the bytes in by reading or mapping and parses them in outline;
 * takeFacts turns the parsed movie into the figures of a MovieInfo. Failures are not thrown or
 * returned apart: they are put in the info's error text, beside whatever was learned before them.
 * The two name functions turn the format's numeric codes into words.
 */
#include "cli/MovieInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <variant>

#include "base/FileKind.h"
#include "base/LargeBlock.h"
#include "base/SystemError.h"
#include "player/SwfParser.h"

namespace quillon {
namespace {

/// Smaller files are read whole: mapping them is not worth it (mapFileBytes declines them).
constexpr long kReadWhole = long{1} << 20;

// Indexed by the two-bit rate code of a SWF sound; the values are doubles because the lowest rate
// has a half in it.
constexpr double kRates[4] = {5512.5, 11025, 22050, 44100};

// The mask keeps any rate code inside the table of four. The ADPCM width is kept for format 1 only
// and is 0 for the rest. The length is left to the caller, since event and streamed sounds count
// it differently.
MovieSoundInfo soundInfo(uint8_t format, uint8_t rateCode, bool is16Bit, bool stereo, uint8_t adpcmBits) {
  MovieSoundInfo sound;
  sound.format = format;
  sound.rate = kRates[rateCode & 3];
  sound.bits = is16Bit ? 16 : 8;
  sound.adpcmBits = format == 1 ? adpcmBits : 0;
  sound.channels = stereo ? 2 : 1;
  return sound;
}

void takeFacts(const SwfMovie& movie, MovieInfo& info) {
  info.described = true;
  info.version = movie.version;
  // SWF measures in twips, 20 to a pixel: a rectangle from 0 to 11000 is 550 pixels wide.
  info.width = (movie.frameRect.xMax - movie.frameRect.xMin) / 20.0;
  info.height = (movie.frameRect.yMax - movie.frameRect.yMin) / 20.0;
  info.frameRate = movie.frameRate;
  info.frames = movie.frames.size();

  uint64_t streamFrames = 0;
  bool streamed = false;
  for (const SwfFrameScript& frame : movie.frames) {
    info.pictureBytes += frame.pictureBytes;
    info.largestPicture = std::max(info.largestPicture, frame.pictureBytes);
    if (frame.pictureBytes > 0) ++info.framesWithPictures;
    streamed = streamed || frame.streamBlock.has_value();
    streamFrames += frame.streamSampleFrames;
  }
  // Counts the bitmaps the movie defines, whereas framesWithPictures above counts frames, so the
  // two can differ.
  for (const auto& [id, character] : movie.dictionary)
    if (std::holds_alternative<SwfBitmap>(character)) ++info.pictures;

  // Goes by the started sounds, not the dictionary: a sound that is defined but not in this list
  // is left out, and so is an id with no sound behind it.
  for (uint16_t id : movie.startedSounds) {
    const SwfSound* sound = movie.find<SwfSound>(id);
    if (!sound) continue;
    MovieSoundInfo event =
        soundInfo(sound->format, sound->rateCode, sound->is16Bit, sound->stereo, sound->adpcmBits);
    event.sampleFrames = sound->sampleCount;
    info.sounds.push_back(event);
  }
  // A stream head without blocks announces a sound that never comes: no sound plays.
  if (movie.soundStream && streamed) {
    const SwfSoundStreamFormat& head = *movie.soundStream;
    MovieSoundInfo stream = soundInfo(head.format, head.rateCode, head.is16Bit, head.stereo, head.adpcmBits);
    stream.stream = true;
    // The length is the sum over the frames' blocks, gathered in the loop above.
    stream.sampleFrames = streamFrames;
    info.sounds.push_back(stream);
  }

  if (!movie.videoStreams.empty()) {
    // Only the first stream in the map is described, though all of them count towards what players
    // must hold, below.
    const SwfVideoStream& stream = movie.videoStreams.begin()->second;
    MovieVideoInfo video;
    video.codec = stream.codec;
    video.width = stream.width;
    video.height = stream.height;
    video.declaredFrames = stream.declaredFrames;
    video.frames = stream.framesFound;
    video.bytes = stream.bytes;
    video.largestFrame = stream.largestFrame;
    info.video = video;
  }

  // As the converter judges a movie: a video stream is one character however many pictures it
  // shows, since players decode its pictures as they show them.
  const auto w = static_cast<int>(std::max(0.0, info.width)),
             h = static_cast<int>(std::max(0.0, info.height));
  // 300 bitmaps and one video stream make 301 characters. The width and height passed along have
  // lost any fraction and are at least 0, even for a rectangle whose ends are swapped.
  const uint64_t held = info.pictures + movie.videoStreams.size();
  info.needs = playerNeeds(static_cast<int64_t>(info.frames), static_cast<int64_t>(held), w, h);
}

}  // namespace

// A code without a name is shown by its number, as "codec 9", so the answer is never empty.
std::string videoCodecName(int codec) {
  switch (codec) {
    case 2:
      return "Sorenson H.263";
    case 3:
      return "screen video";
    case 4:
      return "On2 VP6";
    case 5:
      return "On2 VP6 with alpha";
    case 6:
      return "screen video 2";
    default:
      return "codec " + std::to_string(codec);
  }
}

std::string soundFormatName(int format) {
  switch (format) {
    case 0:
      return "uncompressed";
    case 1:
      return "ADPCM";
    case 2:
      return "MP3";
    case 3:
      return "uncompressed little-endian";
    case 6:
      return "Nellymoser";
    default:
      return "format " + std::to_string(format);
  }
}

MovieInfo describeMovie(const std::string& path) {
  MovieInfo info;
  info.path = path;
  Result<RegularFile> opened = openRegularFile(path);
  if (!opened) {
    info.error = opened.reason();
    return info;
  }
  const RegularFile file = std::move(opened).value();
  // The structure check reads tag headers only, so it answers for a file of any size.
  info.structure = examineSwfFile(file.get());
  char signature[3] = {};
  if (std::fseek(file.get(), 0, SEEK_SET) != 0 || std::fread(signature, 1, 3, file.get()) != 3 ||
      std::memcmp(signature, "FWS", 3) != 0) {
    // The structure check's own reason is preferred because it is more exact. A compressed movie,
    // which starts with other letters, ends here as well.
    info.error = info.structure.problem.empty() ? "it is no uncompressed SWF movie" : info.structure.problem;
    return info;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    info.error = "it cannot be read";
    return info;
  }
  const long size = std::ftell(file.get());
  // Back to the start, because the fread for small files reads from the current position.
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    info.error = "it cannot be read";
    return info;
  }

  // A large movie is mapped, not read: the outline looks at little more than the tag headers, so
  // only their pages are ever brought in.
  LargeBlock mapped;
  // Both owners are declared outside the branches because `bytes` is only a view into one of them,
  // and it must stay valid until parsing is over.
  std::vector<uint8_t> read;
  std::span<const uint8_t> bytes;
  if (size >= kReadWhole) {
    Result<LargeBlock> mapping = mapFileBytes(fileno(file.get()), 0, static_cast<size_t>(size), false);
    if (!mapping) {
      info.error =
          std::string("it cannot be mapped (") + systemErrorMessage(mapping.failure().errorNumber) + ")";
      return info;
    }
    mapped = std::move(mapping).value();
    bytes = {mapped.get(), static_cast<size_t>(size)};
  } else {
    read.resize(static_cast<size_t>(size));
    // A short count means the file shrank or failed since its size was taken, so the partial bytes
    // are not parsed.
    if (std::fread(read.data(), 1, read.size(), file.get()) != read.size()) {
      info.error = "it cannot be read";
      return info;
    }
    bytes = read;
  }
  const std::unique_ptr<SwfMovie> movie = parseSwf(bytes, SwfParseDepth::Outline);
  // Another process may shorten a file while it is mapped. This is asked after parsing and before
  // takeFacts, so that no figures from such a file reach the info.
  if (fileChangedUnder(mapped)) {
    info.error = "it was cut short while it was read";
    return info;
  }
  // Facts are taken even when the structure check found a problem, so an info can be described and
  // carry an error as well.
  if (movie) takeFacts(*movie, info);
  // The structure's problem comes first; damaged contents are reported only when the tag structure
  // is complete and the parser still gave no movie.
  if (!info.structure.complete)
    info.error = info.structure.problem;
  else if (!movie)
    info.error = "a tag's contents are damaged (a record runs past its tag)";
  return info;
}

}  // namespace quillon
