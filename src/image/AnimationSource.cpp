/*
 * Serves an animated picture file as a movie clip, keeping one decoder and its canvas between
 * calls. open loads the bytes, hands them to the decoder and turns its delays into a timetable of
 * start times; the queries about size, time and pictures have nothing to answer until it succeeds.
 * useOutputGrid works out which picture each movie frame shows, and getFrame draws up to a given
 * picture and copies the canvas into a bottom-up 24-bit bitmap. Asking for pictures in rising
 * order is cheap, while going back costs a redraw from the first.
 */
#include "image/AnimationSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/FileKind.h"
#include "base/Limits.h"
#include "image/DibRows.h"
#include "image/ImageReader.h"
#include "image/PictureKind.h"

namespace quillon {
namespace {

using namespace source_status;

/// The whole file, mapped (or read when it is small); null, with a reason where there is one.
/// Unless `populate`, only the pages read cost anything.
LargeBlock wholeFile(const std::string& path, size_t& length, std::string& reason, bool populate) {
  Result<RegularFile> opened = openRegularFile(path);
  struct stat info {};
  if (!opened || fstat(fileno(opened->get()), &info) != 0) return LargeBlock(nullptr, LargeBlockDeleter{});
  const RegularFile file = std::move(opened).value();
  length = static_cast<size_t>(info.st_size);
  // A mapped file returns here, so the memory budget below limits only a copy read into a block of
  // our own.
  if (Result<LargeBlock> mapped = mapFileBytes(fileno(file.get()), 0, length, populate))
    return std::move(mapped).value();
  if (length == 0) return LargeBlock(nullptr, LargeBlockDeleter{});
  if (length > kMemoryBudget) {
    reason = "at " + std::to_string(length >> 20) + " MiB it passes the memory budget of " +
             std::to_string(kMemoryBudget >> 20) + " MiB";
    return LargeBlock(nullptr, LargeBlockDeleter{});
  }
  LargeBlock bytes = allocateLargeBlock(length);
  // When fewer bytes arrive than fstat counted, the block is dropped rather than parsed with an
  // unfilled tail.
  if (bytes && std::fread(bytes.get(), 1, length, file.get()) != length) {
    reason = kChangedWhileRead;
    bytes.reset();
  }
  return bytes;
}

}  // namespace

bool AnimationSource::isAnimation(const std::string& path) {
  // Every still is asked: only the three kinds that animate are looked into, and only the
  // pages of their headers are read.
  uint8_t head[kSniffBytes];
  const Result<RegularFile> file = openRegularFile(path);
  const size_t got = file ? std::fread(head, 1, sizeof head, file->get()) : 0;
  const PictureKind kind = pictureKindOf(std::span<const uint8_t>(head, got));
  if (kind != PictureKind::Gif && kind != PictureKind::Png && kind != PictureKind::WebP) return false;
  size_t length = 0;
  std::string reason;
  // Declared before the decoder below and so destroyed after it, as the decoder needs these bytes
  // for its whole life.
  const LargeBlock bytes = wholeFile(path, length, reason, false);
  if (!bytes) return false;
  // One that cannot be read is an animation all the same: it fails as one, with its reason.
  const Result<std::unique_ptr<AnimationDecoder>> opened =
      openAnimation(std::span<const uint8_t>(bytes.get(), length));
  // Only a success that carries null, as for a one-picture GIF, gives false here.
  return !opened || *opened;
}

int AnimationSource::open(const char* path) {
  if (!path) return kNoPath;
  path_ = path;
  hasPath_ = true;
  size_t length = 0;
  // Held in a member because the decoder still needs the bytes for drawing after open has
  // returned.
  bytes_ = wholeFile(path_, length, reason_, true);
  if (!bytes_) return kNotOpen;
  Result<std::unique_ptr<AnimationDecoder>> opened =
      openAnimation(std::span<const uint8_t>(bytes_.get(), length));
  // Read before the value is moved out. It is empty when the bytes simply hold no animation, and
  // that case gets its words below.
  reason_ = opened.reason();
  decoder_ = opened ? std::move(opened).value() : nullptr;
  if (!decoder_) {
    if (reason_.empty()) reason_ = "the file holds no animation of more than one picture";
    return kNotOpen;
  }
  // Delays of 100, 200 and 50 ms give starts of 0, 100 and 300 and a play of 350 ms.
  for (int delay : decoder_->delays()) {
    starts_.push_back(playMs_);
    playMs_ += delay;
  }
  frameCount_ = static_cast<int>(decoder_->delays().size());
  frameRect_[2] = decoder_->width();
  frameRect_[3] = decoder_->height();
  isOpen_ = 1;
  return kOk;
}

int64_t AnimationSource::shownMilliseconds() const {
  // Endless play, stored as 0, counts as one play; 350 ms played 3 times gives 1050.
  return playMs_ * std::max(decoder_ ? decoder_->plays() : 1, 1);
}

bool AnimationSource::useOutputGrid(unsigned outputRate, int firstFrame, double& outputFrames,
                                    std::vector<int>& pictures) {
  if (!isOpen_ || outputRate == 0 || playMs_ <= 0) return false;
  const int first = std::max(firstFrame, 0);
  // The movie lasts at least as long as the animation: its last picture gets its frame.
  outputFrames = std::ceil(static_cast<double>(shownMilliseconds()) * outputRate / 1000.0);
  // outputFrames stays the unclamped total counted from frame 0, while the list covers only the
  // frames from `first` on: at least one, even when `first` lies past the end, and at most
  // kMostOutputFrames + 1.
  const auto frames = static_cast<int>(std::clamp(outputFrames - first, 1.0, kMostOutputFrames + 1.0));
  pictures.resize(static_cast<size_t>(frames));
  // Frame i is at i / rate seconds; within its play that is (i · 1000 mod playMs · rate) / rate ms.
  const int64_t play = playMs_ * outputRate;
  for (int i = 0; i < frames; ++i) {
    // Times are kept multiplied by the rate, so integers place a frame exactly on a picture's
    // start. With starts 0 and 100, a play of 300 ms and rate 10, frame 1 is at 1000, equal to 100
    // · 10, and shows picture 1; frame 3 wraps to 0 and shows picture 0. The first start is 0, so
    // the index cannot fall below 0.
    const int64_t at = (int64_t{first} + i) * 1000 % play;
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at,
                                       [&](int64_t t, int64_t start) { return t < start * outputRate; });
    pictures[static_cast<size_t>(i)] = static_cast<int>(next - starts_.begin()) - 1;
  }
  return true;
}

int AnimationSource::getFrame(VideoFrame& frame, int index) {
  if (!isOpen_) return kNotOpen;
  currentFrame_ = index;
  if (index < 0 || index >= frameCount_) return kFrameOutOfRange;
  frame.frameIndex = index;
  // Each picture is drawn over those before it, so going back means starting again.
  if (index < drawn_) {
    if (!decoder_->rewind()) return kNoMemory;
    drawn_ = -1;
  }
  // A picture already on the canvas is not decoded again, only copied. Going from picture 5 back
  // to 3 draws four pictures, 0 to 3.
  while (drawn_ < index) {
    if (Status drawn = decoder_->drawNext(); !drawn) {
      if (!drawn.reason().empty()) reason_ = drawn.reason();
      return kNotAvailable;
    }
    ++drawn_;
  }
  const int width = decoder_->width(), height = decoder_->height();
  const size_t stride = PackedDib::rowStride(width, 24);
  const size_t bytes = stride * static_cast<size_t>(height);
  frame.pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!frame.pixels) return kNoMemory;
  for (int y = 0; y < height; ++y) {
    // The canvas is top-down and the bitmap bottom-up, so canvas row 0 goes into the last row.
    uint8_t* out = frame.pixels.get() + static_cast<size_t>(height - 1 - y) * stride;
    writeDibRow(decoder_->row(y), PixelOrder::Bgra, static_cast<size_t>(width), out, 24, kMovieBackdrop);
    // The buffer comes uninitialised from new, so the padding that fills out the stride is zeroed
    // here.
    std::memset(out + static_cast<size_t>(width) * 3, 0, stride - static_cast<size_t>(width) * 3);
  }
  frame.describe24(width, height, stride, bytes);
  return kOk;
}

int AnimationSource::getFrameSize(int& width, int& height) {
  if (!isOpen_) return kNotOpen;
  width = decoder_->width();
  height = decoder_->height();
  return kOk;
}

int AnimationSource::getFrameBufferSize() {
  return isOpen_ ? static_cast<int>(PackedDib::rowStride(decoder_->width(), 24) * decoder_->height()) : 0;
}

int AnimationSource::describeVideo(std::string& text) {
  if (!isOpen_) return kNotOpen;
  text =
      "animation of " + std::to_string(frameCount_) + " pictures, " + std::to_string(playMs_) + " ms a play";
  return kOk;
}

int AnimationSource::describeAudio(std::string&) { return kNotAvailable; }

int AnimationSource::getAudioFormat(int&, int&, int&, int&, int) { return kNoAudio; }

int AnimationSource::getDuration(double& seconds) {
  if (!isOpen_) return kNotOpen;
  seconds = static_cast<double>(shownMilliseconds()) / 1000.0;
  return kOk;
}

int AnimationSource::getFrameRate(float& framesPerSecond) {
  if (!isOpen_ || playMs_ <= 0) return kNotOpen;
  // An average over one play, as delays may differ: 3 pictures in 350 ms give about 8.57.
  framesPerSecond = static_cast<float>(frameCount_ * 1000.0 / static_cast<double>(playMs_));
  return kOk;
}

}  // namespace quillon
