#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "base/AtomicFile.h"
#include "base/Limits.h"
#include "convert/Banner.h"
#include "base/MemoryBudget.h"
#include "base/PackedDib.h"
#include "base/Trace.h"
#include "convert/CompressionPool.h"
#include "convert/ConversionMemory.h"
#include "convert/ConversionSteps.h"
#include "convert/FailureReasons.h"
#include "convert/FrameFetch.h"
#include "convert/Generate.h"
#include "convert/PictureResize.h"
#include "convert/PlayerLimits.h"
#include "convert/SoundTrack.h"
#include "convert/SplitMovies.h"
#include "convert/VideoStreamPool.h"
#include "image/AnimationSource.h"
#include "movie/BitmapCharacter.h"
#include "movie/Movie.h"
#include "movie/VideoCharacter.h"
#include "platform/SorensonEncoder.h"
#include "sources/SourceSelection.h"
#include "swf/CharacterIds.h"
#include "swf/ControlTags.h"
#include "swf/SwfFile.h"

namespace quillon {
namespace {

/// Every new picture defines a bitmap and a shape; the banner adds a font and a text, and a
/// sound track one sound. A frame that shows the picture before it again defines nothing.
constexpr unsigned kIdsPerPicture = 2;
constexpr unsigned kBannerIds = 2;

/// Refuses, with the reason, a movie whose pictures its 16-bit character ids could not all name.
bool idsSuffice(int pictures, unsigned frameRate, bool withSound, UserInterface& ui) {
  const uint32_t remaining = currentCharacterIds().remaining();
  const uint32_t fixed = kBannerIds + (withSound ? 1u : 0u);
  const uint32_t maxPictures = remaining > fixed ? (remaining - fixed) / kIdsPerPicture : 0;
  if (pictures >= 0 && static_cast<uint32_t>(pictures) <= maxPictures) return true;
  return ui.failBecause(tooManyPicturesMessage(pictures, frameRate, maxPictures));
}

/// The decoder's threads share the cores with the compressing workers. Frame threads wait on
/// each other's reference pictures, so past about eight they add pictures in flight rather than
/// speed (a 1080p MPEG-4 clip on 15 cores converted faster with 7 or 8 than with 15), and they take
/// cores from the compressing.
constexpr unsigned kMostDecodeThreads = 8;
unsigned decodeThreadsFor(unsigned workers) { return std::min(workers, kMostDecodeThreads); }

}  // namespace

bool convertVideo(ConversionSettings& settings, UserInterface& ui) {
  const std::string inputPath = settings.inputPath;
  const unsigned frameRate = settings.frameRate;
  const JpegOptions jpegOptions = jpegOptionsFor(settings);

  const SourceKind kind = sourceKindFor(inputPath);
  // A path no clip ending names is an animated picture (generate chose this conversion for it).
  std::unique_ptr<VideoSource> source =
      kind == SourceKind::None ? std::make_unique<AnimationSource>() : createVideoSource(kind);
  if (!source || frameRate == 0) return false;
  const unsigned requestedWorkers = workerCount(settings.jobs);
  source->setDecodeThreads(decodeThreadsFor(requestedWorkers));
  const SoundTrackChoice sound = chooseSoundTrack(kind, settings);

  // A clip that cannot be opened, or has no picture to show, fails before any frame is asked for.
  int w = 0, h = 0;
  float r = 0;
  const auto failed = [&](int status) { return ui.failBecause(sourceFailureReason(*source, status)); };
  // Conversions are admitted to the run's memory one at a time (see MemoryBudget::admission):
  // the input is opened and weighed, and what it needs reserved, before the next one opens.
  MemoryBudget& budget = runMemoryBudget();
  std::unique_lock admission = budget.admission();
  MemoryReservation memory(budget);
  if (!memory.grow(kConversionStateBytes))
    return ui.failBecause("the memory budget of " + std::to_string(budget.total() >> 20) +
                          " MiB is too small for any conversion");
  if (const int status = source->open(inputPath.c_str()); status != source_status::kOk) return failed(status);
  if (const int status = source->getFrameSize(w, h); status != source_status::kOk) return failed(status);
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) return ui.failBecause(pictureSizeReason(w, h));
  // The movie's size: the clip's, unless the person asked for another. Only then are pictures
  // scaled, on the workers that compress them, so that a movie made without asking keeps its bytes.
  const PictureSize movieSize = sizedPicture(settings.sizing, w, h);
  const int mw = movieSize.width, mh = movieSize.height;
  const PictureSize scaledTo = settings.sizing.none() ? PictureSize{} : movieSize;
  if (mw > kMaxPictureSide || mh > kMaxPictureSide ||
      uint64_t{PackedDib::rowStride(mw, 24)} * static_cast<uint64_t>(mh) > kMaxPictureBytes)
    return ui.failBecause(pictureSizeReason(mw, mh));
  if (const int status = source->getFrameRate(r); status != source_status::kOk) return failed(status);
  if (!(r > 0)) return ui.failBecause("the clip gives no frame rate");
  const int n = source->getFrameCount();
  if (n < 0) return failed(n);
  if (n == 0) return ui.failBecause("the clip holds no picture");
  // The sound's share of the memory, which a track that proves longer than stated may grow.
  std::optional<SoundMemory> soundMemory;
  unsigned workers = 1;  // the compressing threads the budget admits
  size_t inFlight = 1;   // and the pictures they may have in flight
  size_t unconvertedInFlight = 1;  // of them, a video stream's pictures not yet converted
  {
    // A scaled picture lives beside the one it is made from until that is freed, and each
    // thread keeps its scaler.
    const ResizeMemory resizing = resizeMemoryFor(w, h, scaledTo.width > 0 ? scaledTo : PictureSize{w, h});
    const auto memoryOf = [&](VideoSource& clip) {
      ConversionMemory clipNeed = conversionMemoryFor(clip, w, h, jpegOptions);
      clipNeed.perThread += resizing.perThread;
      clipNeed.perPicture += resizing.perPicture;
      return clipNeed;
    };
    ConversionMemory need = memoryOf(*source);
    // Decoding on threads costs pictures in flight of its own; a budget too small for them
    // decodes on one thread instead, which gives the same pictures.
    if (need.least() > budget.total() && requestedWorkers > 1) {
      std::unique_ptr<VideoSource> single = createVideoSource(kind);
      if (single && single->open(inputPath.c_str()) == source_status::kOk) {
        const ConversionMemory singleNeed = memoryOf(*single);
        if (singleNeed.least() < need.least()) {
          source = std::move(single);
          need = singleNeed;
        }
      }
    }
    // The sound, the clip's own or a sound file's, is decoded whole: what the file says it lasts
    // is weighed with the fixed part, before any of it is decoded. A track longer than the
    // decoder ever takes is left out at once when it is read, and the movie made without it: it
    // holds nothing.
    media::StatedSound stated;
    bool decodable = true;
    if (sound == SoundTrackChoice::Internal) {
      stated = source->statedSound();
      decodable = stated.seconds * stated.rate * stated.channels <= static_cast<double>(media::kMaxSoundValues);
    } else if (sound == SoundTrackChoice::External) {
      const StatedSoundFile file = statedSoundFile(settings.externalAudioPath);
      stated = file.sound;
      decodable = !file.leftOutAtOnce;
    }
    const uint64_t soundNeed = decodable ? soundTrackMemory(stated.seconds, stated.rate, stated.channels) : 0;
    // One picture too large for the budget is refused before any is decoded; more threads and
    // pictures in flight are taken as far as the budget has room for them now, never waited for.
    if (need.least() > budget.total() || !memory.grow(need.least() - kConversionStateBytes))
      return ui.failBecause(pictureMemoryReason(w, h, need.least(), budget.total()));
    if (need.least() + soundNeed > budget.total() || !memory.grow(soundNeed)) {
      if (sound == SoundTrackChoice::External)
        return ui.failBecause(soundMemoryReason(stated.seconds, soundNeed, need.least(), budget.total(),
                                                "its sound file \"" + settings.externalAudioPath + "\"",
                                                "convert it without that sound file"));
      return ui.failBecause(soundMemoryReason(stated.seconds, soundNeed, need.least(), budget.total()));
    }
    soundMemory.emplace(memory, soundNeed, budget.total());
    while (workers < requestedWorkers && memory.tryGrow(need.perThread + need.perPicture)) {
      ++workers;
      ++inFlight;
    }
    if (workers > 1)
      while (inFlight < kInFlightPerWorker * workers && memory.tryGrow(need.perPicture)) ++inFlight;
    // A video stream's keyframe intervals are coded side by side only as far as the frames in
    // flight reach into the next ones. Beyond the pictures above, whose decoding and rows are not
    // yet converted, a frame waiting for its interval's encoder holds its picture in the codec's
    // colours (half the rows) or its coded bytes; it takes as many as the budget has room for now,
    // up to an interval per worker.
    unconvertedInFlight = inFlight;
    const uint64_t waitingBytes = uint64_t{PackedDib::rowStride(mw, 24)} * static_cast<uint64_t>(mh) * 3 / 4 +
                                  uint64_t{256} * static_cast<uint64_t>(mh);
    const size_t mostVideoFrames = size_t{workers} * SorensonEncoder::keyframeInterval(frameRate);
    if (settings.videoStream && workers > 1)
      while (inFlight < mostVideoFrames && memory.tryGrow(waitingBytes)) ++inFlight;
  }
  admission.unlock();
  trace("conversion: %u workers, %zu pictures in flight (%zu of them unconverted)\n", workers, inFlight,
        unconvertedInFlight);

  std::string stretchWhy;
  const std::optional<FrameSampling> stretched =
      frameSamplingFor(*source, n, r, frameRate, settings.stretch, stretchWhy);
  if (!stretched) return ui.failBecause(stretchWhy);
  const FrameSampling& sampling = *stretched;
  // A clip shorter than one output frame still shows its first picture: a movie without any
  // would replace a good one with nothing.
  const int outFrames = sampling.outFrames > 0 ? sampling.outFrames : 1;
  const MovieSplit split = movieSplitFor(outFrames, settings.splitFrames);
  if (const std::string why = splitRefusal(split, sampling.outExact, frameRate); !why.empty())
    return ui.failBecause(why);
  const double framesPerMovie = split.movies > 1 ? split.perMovie : sampling.outExact;
  // The header counts frames in 16 bits. Known before any work, so refused before any.
  if (framesPerMovie >= static_cast<double>(SwfFile::kMaxFrames) + 1)
    return ui.failBecause(clipTooLongMessage(framesPerMovie, frameRate, SwfFile::kMaxFrames));
  // The pictures each movie defines, which its ids must name and its depths number; a source
  // that finds a picture to be the one already shown only when it decodes it defines fewer.
  const auto picturesIn = [&](int64_t first) {
    const int64_t end = std::min<int64_t>(outFrames, first + split.perMovie);
    return sampling.newPictures(static_cast<int>(first), static_cast<int>(end));
  };
  int mostPictures = 0;
  for (int64_t first = 0; first < outFrames; first += split.perMovie)
    mostPictures = std::max(mostPictures, picturesIn(first));
  // A video stream is one character however many pictures it shows, and players decode its
  // pictures as they show them, so the decoded size of all of them is no limit.
  const bool videoStream = settings.videoStream;
  const int characters = videoStream ? 1 : mostPictures;
  if (!idsSuffice(characters, frameRate, sound != SoundTrackChoice::None, ui)) return false;
  warnAboutPlayerLimits(framesPerMovie, characters, frameRate, mw, mh, ui);
  const std::string outputPath = resolveOutputPath(settings, ui);
  if (outputPath.empty()) return false;

  // Every movie's name is checked, as the first one's, before the work starts, and so are the
  // movies an earlier, longer split left after the last of these (all of them, when the clip now
  // fits one unnumbered movie).
  std::vector<std::string> moviePaths{outputPath};
  if (split.movies > 1) {
    moviePaths.clear();
    ConversionSettings named = settings;
    for (int k = 1; k <= split.movies; ++k) {
      named.requestedOutputPath = splitMoviePath(outputPath, k);
      moviePaths.push_back(resolveOutputPath(named, ui));
      if (moviePaths.back().empty()) return false;
    }
  }
  std::vector<std::string> stale;
  if (settings.splitFrames > 0) {
    std::string why;
    stale = staleSplitMovies(outputPath, split.movies > 1 ? split.movies : 0, why);
    if (!why.empty()) return ui.failBecause(why);
  }

  // One movie, or several of split.perMovie frames each (the last may be shorter), written one
  // after the other; each is complete, with its banner and its share of the sound.
  std::unique_ptr<Movie> movie;
  std::string moviePath;
  int movieStart = 0;
  std::vector<std::string> written;
  // The writer's calls leave the system's reason in errno, except for a movie that outgrew
  // what a SWF file can hold, which no system error explains.
  const auto cannotWrite = [&] {
    return ui.failBecause(movie && movie->streamTooLong() ? movieTooLongReason(moviePath)
                                                          : cannotWriteReason(moviePath, errno));
  };
  // The movies of a split clip wait, complete, until the last is written, and land together.
  MovieSet landing;
  const auto endMovie = [&] {
    std::unique_ptr<AtomicFile> complete;
    if (!movie->endStream(split.movies > 1 ? &complete : nullptr)) return cannotWrite();
    if (complete) landing.add(std::move(complete));
    written.push_back(moviePath);
    return true;
  };
  std::unique_ptr<SoundStream> soundStream;
  // An event sound's tags wait for frame 0's picture, which goes ahead of them: a DefineSound
  // of several megabytes first would hide the pictures from readers that probe the file's start
  // (FFmpeg looks at its first 5 MB), and players start the sound with the frame either way.
  std::unique_ptr<MovieFrame> eventSound;
  // Each movie starts its own video stream with a keyframe.
  std::unique_ptr<VideoCharacter> video;
  std::unique_ptr<SplitSoundTrack> splitSound =
      split.movies > 1 ? SplitSoundTrack::read(sound, *source, settings, {outFrames, frameRate, sampling.first}, ui, &*soundMemory)
                      : nullptr;
  // A sound file the person asked for alone is never left out of a movie that still converts.
  if (split.movies > 1 && !splitSound && sound == SoundTrackChoice::External && settings.soundFileRequired)
    return false;
  bool soundFileRefused = false;
  const auto startMovie = [&](int first) {
    movieStart = first;
    const int end = std::min(outFrames, first + split.perMovie);
    moviePath = moviePaths[static_cast<size_t>(first / split.perMovie)];
    movie = std::make_unique<Movie>();
    movie->rate = static_cast<int>(frameRate);
    movie->width = Twips::fromPixels(Pixels(mw));
    movie->height = Twips::fromPixels(Pixels(mh));
    if (videoStream) {
      video = std::make_unique<VideoCharacter>(static_cast<uint16_t>(end - first), static_cast<uint16_t>(mw),
                                               static_cast<uint16_t>(mh));
      movie->version = kVideoSwfVersion;
    }
    // Pictures ask for depth 1, each new one once, in frame order; the banner once above them.
    errno = 0;
    if (!movie->beginStream(moviePath, {{kPictureDepth, videoStream ? 1 : picturesIn(first)}, {kBannerDepth, 1}}))
      return cannotWrite();
    eventSound = std::make_unique<MovieFrame>(*movie);
    if (splitSound)
      splitSound->startMovie(*eventSound, first, end);
    else if (split.movies == 1)
      soundStream =
          addSoundTrack(*eventSound, sound, *source, settings, {outFrames, frameRate, sampling.first}, ui, &soundFileRefused,
                        &*soundMemory);
    return !soundFileRefused;
  };
  if (!startMovie(0)) return false;

  CompressionPool pool(videoStream ? 0 : workers, jpegOptions, inFlight, scaledTo);
  std::unique_ptr<VideoStreamPool> videoPool =
      videoStream ? std::make_unique<VideoStreamPool>(workers, mw, mh, frameRate, settings.quality, inFlight,
                                                      unconvertedInFlight, scaledTo)
                  : nullptr;
  int fetched = 0;  // output frames whose picture is in the pool
  int shown = -1;   // the source picture of the latest of them
  const auto fetchNext = [&] {
    OutputPicture picture;
    if (!fetchOutputFrame(*source, sampling, fetched, shown, picture)) return failed(picture.status);
    shown = picture.source;
    if (picture.repeat)
      pool.submitRepeat();
    else
      pool.submit(std::move(picture.frame), std::move(picture.pending));
    ++fetched;
    return true;
  };

  const auto fetchNextVideo = [&] {
    OutputPicture picture;
    if (!fetchOutputFrame(*source, sampling, fetched, shown, picture)) return failed(picture.status);
    shown = picture.source;
    // Frames are numbered in their own movie: each movie's stream starts with a keyframe.
    const auto number = static_cast<uint32_t>(fetched % split.perMovie);
    if (picture.repeat)
      videoPool->submitRepeat(number);
    else
      videoPool->submit(number, std::move(picture.frame), std::move(picture.pending));
    ++fetched;
    return true;
  };

  // Only the picture on show is still removed from a later frame; the stream holds each frame's
  // JPEG bytes until that frame is in the file.
  std::unique_ptr<BitmapCharacter> previous;
  for (int i = 0; i < outFrames; ++i) {
    if (ui.stopRequested()) return false;
    if (videoStream) {
      if (i - movieStart == split.perMovie && (!endMovie() || !startMovie(i))) return false;
      const int j = i - movieStart;
      MovieFrame& current = movie->frame(j);
      if (soundStream) soundStream->addBlock(current, i);
      if (splitSound) splitSound->addBlock(current, i, movieStart);
      while (fetched < outFrames && videoPool->hasRoom() && (fetched == i || !videoPool->ready()))
        if (!fetchNextVideo()) return false;
      CodedFrame coded = videoPool->take();
      if (!coded.ok()) return coded.sourceStatus != 0 ? failed(coded.sourceStatus) : ui.failBecause(coded.error);
      if (j == 0) current.add(*video);
      video->addPicture(current, static_cast<uint16_t>(j), current.keep(std::move(coded.bytes)));
      if (j == 0) {
        for (std::unique_ptr<SwfTag>& tag : eventSound->takeTags()) current.append(std::move(tag));
        addBanner(current, static_cast<float>(mw) * kBannerScalePerPixel);
        current.setBackground(kBackgroundColour);
      }
      if (!movie->streamFrame(j)) return cannotWrite();
      ui.setProgress(outFrames > 1 ? i : 1, outFrames > 1 ? outFrames - 1 : 1);
      continue;
    }
    // Fetch ahead while the workers have room, but hand back a finished frame first.
    while (fetched < outFrames && pool.inFlight() < pool.capacity() && (fetched == i || !pool.ready()))
      if (!fetchNext()) return false;

    CompressedPicture picture = pool.take();
    // A picture whose conversion failed on a worker fails as a fetch would have.
    if (!picture.ok()) return picture.sourceStatus != 0 ? failed(picture.sourceStatus) : ui.failBecause(picture.error);
    if (i - movieStart == split.perMovie && (!endMovie() || !startMovie(i))) return false;
    const int j = i - movieStart;  // the frame in its movie
    MovieFrame& current = movie->frame(j);
    if (soundStream) soundStream->addBlock(current, i);
    if (splitSound) splitSound->addBlock(current, i, movieStart);
    if (picture.repeat && j > 0) {
      // The picture on show stays where it is: the frame adds nothing but its sound. A repeat
      // the sampling did not foresee (found only once decoded) gives back its planned depth.
      const bool foreseen = sampling.sourceFrame(i) == sampling.sourceFrame(i - 1);
      if (!foreseen && !movie->forgoPlacement(kPictureDepth)) return cannotWrite();
    } else {
      // The rectangle keeps the clip's size; a picture of another size is scaled into it.
      auto character = std::make_unique<BitmapCharacter>(
          Twips(0), Twips(0), Twips::fromPixels(Pixels(mw)), Twips::fromPixels(Pixels(mh)),
          Pixels(picture.width), Pixels(picture.height), current.keep(std::move(picture.jpeg)));
      current.add(*character);
      if (j > 0) {
        current.remove(*previous);
      } else {
        for (std::unique_ptr<SwfTag>& tag : eventSound->takeTags()) current.append(std::move(tag));
        addBanner(current, static_cast<float>(mw) * kBannerScalePerPixel);
      }
      current.setBackground(kBackgroundColour);
      previous = std::move(character);
    }
    // The last frame of each movie of a split clip loads the next in its place, the last the
    // first: the parts play on as the whole clip, looping, in any player.
    const int movieIndex = movieStart / split.perMovie;
    if (split.movies > 1 && (i + 1 == outFrames || j + 1 == split.perMovie)) {
      const std::string& next = moviePaths[static_cast<size_t>((movieIndex + 1) % split.movies)];
      current.append(std::make_unique<GetUrlActionTag>(siblingMovieUrl(next), "_level0"));
    }
    if (!movie->streamFrame(j)) return cannotWrite();
    // A one-frame movie is complete after its only frame.
    if (outFrames > 1)
      ui.setProgress(i, outFrames - 1);
    else
      ui.setProgress(1, 1);
  }

  if (!endMovie()) return false;
  if (std::string error; settings.splitFrames > 0 && !landing.land(stale, error)) return ui.failBecause(error);
  previous.reset();
  source.reset();
  settings.outputPath = written.front();
  settings.outputParts = split.movies > 1 ? written : std::vector<std::string>{};
  if (outFrames > 1) ui.setProgress(outFrames - 1, outFrames - 1);
  return true;
}

}  // namespace quillon
