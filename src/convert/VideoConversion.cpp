#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
Status idsSuffice(const CharacterIdCounter& ids, int pictures, unsigned frameRate, bool withSound) {
  const uint32_t remaining = ids.remaining();
  const uint32_t fixed = kBannerIds + (withSound ? 1u : 0u);
  const uint32_t maxPictures = remaining > fixed ? (remaining - fixed) / kIdsPerPicture : 0;
  if (pictures >= 0 && static_cast<uint32_t>(pictures) <= maxPictures) return {};
  return fail(tooManyPicturesMessage(pictures, frameRate, maxPictures));
}

/// The decoder's threads share the cores with the compressing workers. Frame threads wait on
/// each other's reference pictures, so past about eight they add pictures in flight rather than
/// speed (a 1080p MPEG-4 clip on 15 cores converted faster with 7 or 8 than with 15), and they take
/// cores from the compressing.
constexpr unsigned kMostDecodeThreads = 8;
unsigned decodeThreadsFor(unsigned workers) { return std::min(workers, kMostDecodeThreads); }

/// One clip's conversion into its movie, or the movies of a split clip. The steps run in order,
/// each failing with its reason on the interface: the clip is opened and admitted to the run's
/// memory, its frames and files are planned, then each frame is written as it comes back from the
/// workers. The members are declared in the order the steps make them, so that a conversion that
/// stops early lets go of them in the reverse order: its memory before its admission, the writers
/// and pools before the clip they read.
class VideoConversion {
 public:
  VideoConversion(ConversionSettings& settings, UserInterface& ui)
      : settings_(settings),
        ui_(ui),
        inputPath_(settings.inputPath),
        frameRate_(settings.frameRate),
        jpegOptions_(jpegOptionsFor(settings)),
        kind_(sourceKindFor(inputPath_)),
        budget_(runMemoryBudget()),
        memory_(budget_) {}

  Status run() {
    Status planned = openClip();
    if (planned) planned = admit();
    if (planned) planned = planFrames();
    if (planned) planned = planFiles();
    if (planned) planned = readSplitSound();
    if (planned) planned = startMovie(0);
    if (!planned) return planned;
    announceFrames();
    startPools();
    for (int i = 0; i < outFrames_; ++i) {
      // A stopped conversion fails with no words: nothing more is said about it.
      if (ui_.stopRequested()) return fail("");
      if (Status written = videoStream_ ? writeVideoFrame(i) : writePictureFrame(i); !written) return written;
    }
    return finish();
  }

 private:
  Failure failed(int status) const { return fail(sourceFailureReason(*source_, status)); }

  // The system's reason is quoted, except for a movie that outgrew what a SWF file can hold,
  // which no system error explains.
  Failure cannotWrite(const Status& written) const {
    return fail(movie_ && movie_->streamTooLong()
                    ? movieTooLongReason(moviePath_)
                    : cannotWriteReason(moviePath_, written.failure().errorNumber));
  }

  /// A clip that cannot be opened, or has no picture to show, fails before any frame is asked for.
  Status openClip() {
    // A path no clip ending names is an animated picture (generate chose this conversion for it).
    source_ = kind_ == SourceKind::None ? std::make_unique<AnimationSource>() : createVideoSource(kind_);
    if (!source_ || frameRate_ == 0) return fail("");
    requestedWorkers_ = workerCount(settings_.jobs);
    source_->setDecodeThreads(decodeThreadsFor(requestedWorkers_));
    sound_ = chooseSoundTrack(kind_, settings_);

    // Conversions are admitted to the run's memory one at a time (see MemoryBudget::admission):
    // the input is opened and weighed, and what it needs reserved, before the next one opens.
    admission_ = budget_.admission();
    if (!memory_.grow(kConversionStateBytes))
      return fail("the memory budget of " + std::to_string(budget_.total() >> 20) +
                  " MiB is too small for any conversion");
    if (const int status = source_->open(inputPath_.c_str()); status != source_status::kOk)
      return failed(status);
    // The workers compress pictures a source decodes ahead as soon as they are decoded, to wait as
    // JPEG streams: a video stream's encoders take pictures in order only.
    if (!settings_.videoStream && requestedWorkers_ > 1) source_->expectFinishAhead();
    if (const int status = source_->getFrameSize(w_, h_); status != source_status::kOk) return failed(status);
    if (w_ <= 0 || h_ <= 0 || w_ > kMaxPictureSide || h_ > kMaxPictureSide)
      return fail(pictureSizeReason(w_, h_));
    // The movie's size: the clip's, unless the person asked for another. Only then are pictures
    // scaled, on the workers that compress them, so that a movie made without asking keeps its bytes.
    const PictureSize movieSize = sizedPicture(settings_.sizing, w_, h_);
    mw_ = movieSize.width;
    mh_ = movieSize.height;
    scaledTo_ = settings_.sizing.none() ? PictureSize{} : movieSize;
    if (mw_ > kMaxPictureSide || mh_ > kMaxPictureSide ||
        uint64_t{PackedDib::rowStride(mw_, 24)} * static_cast<uint64_t>(mh_) > kMaxPictureBytes)
      return fail(pictureSizeReason(mw_, mh_));
    if (const int status = source_->getFrameRate(rate_); status != source_status::kOk) return failed(status);
    if (!(rate_ > 0)) return fail("the clip gives no frame rate");
    clipFrames_ = source_->getFrameCount();
    if (clipFrames_ < 0) return failed(clipFrames_);
    if (clipFrames_ == 0) return fail("the clip holds no picture");
    return {};
  }

  /// Reserves the clip's pictures, decoders and sound in the run's memory, and takes as many
  /// compressing threads and pictures in flight as it has room for now; then lets the next
  /// conversion in.
  Status admit() {
    // A scaled picture lives beside the one it is made from until that is freed, and each
    // thread keeps its scaler.
    const ResizeMemory resizing =
        resizeMemoryFor(w_, h_, scaledTo_.width > 0 ? scaledTo_ : PictureSize{w_, h_});
    const auto memoryOf = [&](VideoSource& clip) {
      ConversionMemory memory = conversionMemoryFor(clip, w_, h_, jpegOptions_);
      memory.perThread += resizing.perThread;
      memory.perPicture += resizing.perPicture;
      return memory;
    };
    ConversionMemory need = memoryOf(*source_);
    // Decoding on threads costs pictures in flight of its own; a budget too small for them
    // decodes on one thread instead, which gives the same pictures.
    if (need.least() > budget_.total() && requestedWorkers_ > 1) {
      std::unique_ptr<VideoSource> single = createVideoSource(kind_);
      if (single && single->open(inputPath_.c_str()) == source_status::kOk) {
        const ConversionMemory singleNeed = memoryOf(*single);
        if (singleNeed.least() < need.least()) {
          source_ = std::move(single);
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
    if (sound_ == SoundTrackChoice::Internal) {
      stated = source_->statedSound();
      decodable =
          stated.seconds * stated.rate * stated.channels <= static_cast<double>(media::kMaxSoundValues);
    } else if (sound_ == SoundTrackChoice::External) {
      const StatedSoundFile file = statedSoundFile(settings_.externalAudioPath);
      stated = file.sound;
      decodable = !file.leftOutAtOnce;
    }
    const uint64_t soundNeed = decodable ? soundTrackMemory(stated.seconds, stated.rate, stated.channels) : 0;
    // One picture too large for the budget is refused before any is decoded; more threads and
    // pictures in flight are taken as far as the budget has room for them now, never waited for.
    if (need.least() > budget_.total() || !memory_.grow(need.least() - kConversionStateBytes)) {
      // Pictures enlarged past the clip's are what the budget cannot hold: they are named.
      const bool enlarged = int64_t{mw_} * mh_ > int64_t{w_} * h_;
      return fail(
          pictureMemoryReason(enlarged ? mw_ : w_, enlarged ? mh_ : h_, need.least(), budget_.total()));
    }
    if (need.least() + soundNeed > budget_.total() || !memory_.grow(soundNeed)) {
      if (sound_ == SoundTrackChoice::External)
        return fail(soundMemoryReason(stated.seconds, soundNeed, need.least(), budget_.total(),
                                      "its sound file \"" + settings_.externalAudioPath + "\"",
                                      "convert it without that sound file"));
      return fail(soundMemoryReason(stated.seconds, soundNeed, need.least(), budget_.total()));
    }
    soundMemory_.emplace(memory_, soundNeed, budget_.total());
    while (workers_ < requestedWorkers_ && memory_.tryGrow(need.perThread + need.perPicture)) {
      ++workers_;
      ++inFlight_;
    }
    if (workers_ > 1)
      while (inFlight_ < kInFlightPerWorker * workers_ && memory_.tryGrow(need.perPicture)) ++inFlight_;
    // A video stream's keyframe intervals are coded side by side only as far as the frames in
    // flight reach into the next ones. Beyond the pictures above, whose decoding and rows are not
    // yet converted, a frame waiting for its interval's encoder holds its picture in the codec's
    // colours (half the rows) or its coded bytes; it takes as many as the budget has room for now,
    // up to an interval per worker.
    unconvertedInFlight_ = inFlight_;
    const uint64_t waitingBytes =
        uint64_t{PackedDib::rowStride(mw_, 24)} * static_cast<uint64_t>(mh_) * 3 / 4 +
        uint64_t{256} * static_cast<uint64_t>(mh_);
    const size_t mostVideoFrames = size_t{workers_} * SorensonEncoder::keyframeInterval(frameRate_);
    if (settings_.videoStream && workers_ > 1)
      while (inFlight_ < mostVideoFrames && memory_.tryGrow(waitingBytes)) ++inFlight_;
    admission_.unlock();
    trace("conversion: %u workers, %zu pictures in flight (%zu of them unconverted)\n", workers_, inFlight_,
          unconvertedInFlight_);
    // A source that converts its pictures from a decoder's anyway scales them in that one step,
    // on the workers that finish them; the pool then finds them at the movie's size already.
    if (scaledTo_.width > 0 && (mw_ != w_ || mh_ != h_)) (void)source_->deliverPicturesAt(mw_, mh_);
    return {};
  }

  /// The movie's frames, how they split into movies, and the players' limits they meet: all
  /// known before any work, so a clip they refuse is refused before any.
  Status planFrames() {
    Result<FrameSampling> stretched =
        frameSamplingFor(*source_, clipFrames_, rate_, frameRate_, settings_.stretch);
    if (!stretched) return std::move(stretched).failure();
    sampling_ = std::move(stretched).value();
    // A clip shorter than one output frame still shows its first picture: a movie without any
    // would replace a good one with nothing.
    outFrames_ = sampling_.outFrames > 0 ? sampling_.outFrames : 1;
    split_ = movieSplitFor(outFrames_, settings_.splitFrames);
    if (std::string why = splitRefusal(split_, sampling_.outExact, frameRate_); !why.empty())
      return fail(why);
    const double framesPerMovie = split_.movies > 1 ? split_.perMovie : sampling_.outExact;
    // The header counts frames in 16 bits.
    if (framesPerMovie >= static_cast<double>(SwfFile::kMaxFrames) + 1)
      return fail(clipTooLongMessage(framesPerMovie, frameRate_, SwfFile::kMaxFrames));
    int mostPictures = 0;
    for (int64_t first = 0; first < outFrames_; first += split_.perMovie)
      mostPictures = std::max(mostPictures, picturesIn(first));
    // A video stream is one character however many pictures it shows, and players decode its
    // pictures as they show them, so the decoded size of all of them is no limit.
    videoStream_ = settings_.videoStream;
    const int characters = videoStream_ ? 1 : mostPictures;
    if (Status named =
            idsSuffice(*settings_.characterIds, characters, frameRate_, sound_ != SoundTrackChoice::None);
        !named)
      return named;
    warnAboutPlayerLimits(framesPerMovie, characters, frameRate_, mw_, mh_, ui_);
    return {};
  }

  /// The pictures the movie starting at output frame `first` defines, which its ids must name and
  /// its depths number; a source that finds a picture to be the one already shown only when it
  /// decodes it defines fewer.
  int picturesIn(int64_t first) const {
    const int64_t end = std::min<int64_t>(outFrames_, first + split_.perMovie);
    return sampling_.newPictures(static_cast<int>(first), static_cast<int>(end));
  }

  /// Every movie's name is checked, as the first one's, before the work starts, and so are the
  /// movies an earlier, longer split left after the last of these (all of them, when the clip now
  /// fits one unnumbered movie).
  Status planFiles() {
    Result<std::string> resolved = resolveOutputPath(settings_, ui_);
    if (!resolved) return std::move(resolved).failure();
    outputPath_ = std::move(resolved).value();
    moviePaths_ = {outputPath_};
    if (split_.movies > 1) {
      moviePaths_.clear();
      ConversionSettings named = settings_;
      for (int k = 1; k <= split_.movies; ++k) {
        named.requestedOutputPath = splitMoviePath(outputPath_, k);
        Result<std::string> part = resolveOutputPath(named, ui_);
        if (!part) return std::move(part).failure();
        moviePaths_.push_back(std::move(part).value());
      }
    }
    if (settings_.splitFrames > 0) {
      Result<std::vector<std::string>> stale =
          staleSplitMovies(outputPath_, split_.movies > 1 ? split_.movies : 0);
      if (!stale) return std::move(stale).failure();
      stale_ = std::move(stale).value();
    }
    return {};
  }

  /// A split clip's sound is read once and shared out among its movies.
  Status readSplitSound() {
    if (split_.movies <= 1) return {};
    // A sound file the person asked for alone is never left out of a movie that still converts.
    Result<std::unique_ptr<SplitSoundTrack>> track = SplitSoundTrack::read(
        sound_, *source_, settings_, {outFrames_, frameRate_, sampling_.first}, ui_, &*soundMemory_);
    if (!track) return fail(track.reason());
    splitSound_ = std::move(track).value();
    return {};
  }

  /// Opens the movie whose first frame is output frame `first`, with its share of the sound.
  Status startMovie(int first) {
    movieStart_ = first;
    const int end = std::min(outFrames_, first + split_.perMovie);
    moviePath_ = moviePaths_[static_cast<size_t>(first / split_.perMovie)];
    movie_ = std::make_unique<Movie>(*settings_.characterIds);
    movie_->rate = static_cast<int>(frameRate_);
    movie_->width = Twips::fromPixels(Pixels(mw_));
    movie_->height = Twips::fromPixels(Pixels(mh_));
    if (videoStream_) {
      video_ = std::make_unique<VideoCharacter>(static_cast<uint16_t>(end - first),
                                                static_cast<uint16_t>(mw_), static_cast<uint16_t>(mh_));
      movie_->version = kVideoSwfVersion;
    }
    // Pictures ask for depth 1, each new one once, in frame order; the banner once above them.
    if (const Status begun = movie_->beginStream(
            moviePath_, {{kPictureDepth, videoStream_ ? 1 : picturesIn(first)}, {kBannerDepth, 1}});
        !begun)
      return cannotWrite(begun);
    eventSound_ = std::make_unique<MovieFrame>(*movie_);
    if (splitSound_)
      splitSound_->startMovie(*eventSound_, first, end);
    else if (split_.movies == 1) {
      Result<std::unique_ptr<SoundStream>> track =
          addSoundTrack(*eventSound_, sound_, *source_, settings_, {outFrames_, frameRate_, sampling_.first},
                        ui_, &*soundMemory_);
      if (!track) return fail(track.reason());
      soundStream_ = std::move(track).value();
    }
    return {};
  }

  Status endMovie() {
    std::unique_ptr<AtomicFile> complete;
    if (const Status ended = movie_->endStream(split_.movies > 1 ? &complete : nullptr); !ended)
      return cannotWrite(ended);
    if (complete) landing_.add(std::move(complete));
    written_.push_back(moviePath_);
    return {};
  }

  /// The movie that output frame `i` belongs to, begun once the one before it has its frames.
  Status enterMovieOf(int i) {
    if (i - movieStart_ != split_.perMovie) return {};
    if (Status ended = endMovie(); !ended) return ended;
    return startMovie(i);
  }

  /// Tells the source each picture the frames show, in the order they are fetched: a source may
  /// decode ahead.
  void announceFrames() {
    std::vector<int> expected;
    for (int i = 0; i < outFrames_; ++i)
      if (const int f = sampling_.sourceFrame(i); expected.empty() || f != expected.back())
        expected.push_back(f);
    source_->expectFrames(std::move(expected));
  }

  void startPools() {
    pool_.emplace(videoStream_ ? 0 : workers_, jpegOptions_, inFlight_, scaledTo_);
    if (FinishAhead finish = videoStream_ ? FinishAhead() : pool_->finishAhead())
      source_->finishAheadWith(std::move(finish));
    if (videoStream_)
      videoPool_ = std::make_unique<VideoStreamPool>(workers_, mw_, mh_, frameRate_, settings_.quality,
                                                     inFlight_, unconvertedInFlight_, scaledTo_);
  }

  /// Hands the next output frame's picture to the workers.
  Status fetchNext() {
    OutputPicture picture;
    if (!fetchOutputFrame(*source_, sampling_, fetched_, shown_, picture)) return failed(picture.status);
    shown_ = picture.source;
    if (videoStream_) {
      // Frames are numbered in their own movie: each movie's stream starts with a keyframe.
      const auto number = static_cast<uint32_t>(fetched_ % split_.perMovie);
      if (picture.repeat)
        videoPool_->submitRepeat(number);
      else
        videoPool_->submit(number, std::move(picture.frame), std::move(picture.pending));
    } else if (picture.repeat) {
      pool_->submitRepeat();
    } else {
      pool_->submit(std::move(picture.frame), std::move(picture.pending));
    }
    ++fetched_;
    return {};
  }

  /// The first frame of each movie carries the event sound that waited for its picture, and the
  /// banner.
  void addOpening(MovieFrame& current) {
    for (std::unique_ptr<SwfTag>& tag : eventSound_->takeTags()) current.append(std::move(tag));
    addBanner(current, static_cast<float>(mw_) * kBannerScalePerPixel);
  }

  Status writeVideoFrame(int i) {
    if (Status entered = enterMovieOf(i); !entered) return entered;
    const int j = i - movieStart_;
    MovieFrame& current = movie_->frame(j);
    if (soundStream_) soundStream_->addBlock(current, i);
    if (splitSound_) splitSound_->addBlock(current, i, movieStart_);
    while (fetched_ < outFrames_ && videoPool_->hasRoom() && (fetched_ == i || !videoPool_->ready()))
      if (Status fetched = fetchNext(); !fetched) return fetched;
    CodedFrame coded = videoPool_->take();
    if (!coded.ok()) return coded.sourceStatus != 0 ? failed(coded.sourceStatus) : fail(coded.error);
    if (j == 0) current.add(*video_);
    video_->addPicture(current, static_cast<uint16_t>(j), current.keep(std::move(coded.bytes)));
    if (j == 0) {
      addOpening(current);
      current.setBackground(kBackgroundColour);
    }
    chainToNextMovie(current, i, j);
    if (const Status written = movie_->streamFrame(j); !written) return cannotWrite(written);
    ui_.setProgress(outFrames_ > 1 ? i : 1, outFrames_ > 1 ? outFrames_ - 1 : 1);
    return {};
  }

  /// The last frame of each movie of a split clip loads the next in its place, the last the
  /// first: the parts play on as the whole clip, looping, in any player.
  void chainToNextMovie(MovieFrame& current, int i, int j) {
    if (split_.movies <= 1 || (i + 1 != outFrames_ && j + 1 != split_.perMovie)) return;
    const int movieIndex = movieStart_ / split_.perMovie;
    const std::string& next = moviePaths_[static_cast<size_t>((movieIndex + 1) % split_.movies)];
    current.append(std::make_unique<GetUrlActionTag>(siblingMovieUrl(next), "_level0"));
  }

  Status writePictureFrame(int i) {
    // Fetch ahead while the workers have room, but hand back a finished frame first.
    while (fetched_ < outFrames_ && pool_->inFlight() < pool_->capacity() &&
           (fetched_ == i || !pool_->ready()))
      if (Status fetched = fetchNext(); !fetched) return fetched;

    CompressedPicture picture = pool_->take();
    // A picture whose conversion failed on a worker fails as a fetch would have.
    if (!picture.ok()) return picture.sourceStatus != 0 ? failed(picture.sourceStatus) : fail(picture.error);
    if (Status entered = enterMovieOf(i); !entered) return entered;
    const int j = i - movieStart_;  // the frame in its movie
    MovieFrame& current = movie_->frame(j);
    if (soundStream_) soundStream_->addBlock(current, i);
    if (splitSound_) splitSound_->addBlock(current, i, movieStart_);
    if (picture.repeat && j > 0) {
      // The picture on show stays where it is: the frame adds nothing but its sound. A repeat
      // the sampling did not foresee (found only once decoded) gives back its planned depth.
      const bool foreseen = sampling_.sourceFrame(i) == sampling_.sourceFrame(i - 1);
      if (!foreseen && !movie_->forgoPlacement(kPictureDepth))
        return cannotWrite(fail("the movie's placements differ from its plan"));
    } else {
      // The rectangle keeps the clip's size; a picture of another size is scaled into it.
      auto character = std::make_unique<BitmapCharacter>(
          movie_->characterIds(), Twips(0), Twips(0), Twips::fromPixels(Pixels(mw_)),
          Twips::fromPixels(Pixels(mh_)), Pixels(picture.width), Pixels(picture.height),
          current.keep(std::move(picture.jpeg)));
      current.add(*character);
      if (j > 0)
        current.remove(*previous_);
      else
        addOpening(current);
      current.setBackground(kBackgroundColour);
      previous_ = std::move(character);
    }
    chainToNextMovie(current, i, j);
    if (const Status written = movie_->streamFrame(j); !written) return cannotWrite(written);
    // A one-frame movie is complete after its only frame.
    if (outFrames_ > 1)
      ui_.setProgress(i, outFrames_ - 1);
    else
      ui_.setProgress(1, 1);
    return {};
  }

  /// Ends the last movie, lands a split clip's movies together, and tells the settings where
  /// they went.
  Status finish() {
    if (Status ended = endMovie(); !ended) return ended;
    if (settings_.splitFrames > 0)
      if (Status landed = landing_.land(stale_); !landed) return landed;
    previous_.reset();
    source_.reset();
    settings_.outputPath = written_.front();
    settings_.outputParts = split_.movies > 1 ? written_ : std::vector<std::string>{};
    if (outFrames_ > 1) ui_.setProgress(outFrames_ - 1, outFrames_ - 1);
    return {};
  }

  ConversionSettings& settings_;
  UserInterface& ui_;
  const std::string inputPath_;
  const unsigned frameRate_;
  const JpegOptions jpegOptions_;
  const SourceKind kind_;

  std::unique_ptr<VideoSource> source_;
  unsigned requestedWorkers_ = 0;
  SoundTrackChoice sound_ = SoundTrackChoice::None;
  int w_ = 0, h_ = 0;  ///< the clip's pictures
  float rate_ = 0;     ///< and their rate
  MemoryBudget& budget_;
  std::unique_lock<std::mutex> admission_;
  MemoryReservation memory_;
  int mw_ = 0, mh_ = 0;   ///< the movie's pictures
  PictureSize scaledTo_;  ///< 0 × 0 unless the person asked for another size
  int clipFrames_ = 0;
  // The sound's share of the memory, which a track that proves longer than stated may grow.
  std::optional<SoundMemory> soundMemory_;
  unsigned workers_ = 1;            ///< the compressing threads the budget admits
  size_t inFlight_ = 1;             ///< and the pictures they may have in flight
  size_t unconvertedInFlight_ = 1;  ///< of them, a video stream's pictures not yet converted

  FrameSampling sampling_;
  int outFrames_ = 0;
  MovieSplit split_;
  bool videoStream_ = false;
  std::string outputPath_;
  std::vector<std::string> moviePaths_;
  std::vector<std::string> stale_;

  // One movie, or several of split_.perMovie frames each (the last may be shorter), written one
  // after the other; each is complete, with its banner and its share of the sound.
  std::unique_ptr<Movie> movie_;
  std::string moviePath_;
  int movieStart_ = 0;
  std::vector<std::string> written_;
  // The movies of a split clip wait, complete, until the last is written, and land together.
  MovieSet landing_;
  std::unique_ptr<SoundStream> soundStream_;
  // An event sound's tags wait for frame 0's picture, which goes ahead of them: a DefineSound
  // of several megabytes first would hide the pictures from readers that probe the file's start
  // (FFmpeg looks at its first 5 MB), and players start the sound with the frame either way.
  std::unique_ptr<MovieFrame> eventSound_;
  // Each movie starts its own video stream with a keyframe.
  std::unique_ptr<VideoCharacter> video_;
  std::unique_ptr<SplitSoundTrack> splitSound_;

  std::optional<CompressionPool> pool_;
  std::unique_ptr<VideoStreamPool> videoPool_;
  int fetched_ = 0;  ///< output frames whose picture is in a pool
  int shown_ = -1;   ///< the source picture of the latest of them
  // Only the picture on show is still removed from a later frame; the stream holds each frame's
  // JPEG bytes until that frame is in the file.
  std::unique_ptr<BitmapCharacter> previous_;
};

}  // namespace

Status convertVideo(ConversionSettings& settings, UserInterface& ui) {
  return VideoConversion(settings, ui).run();
}

}  // namespace quillon
