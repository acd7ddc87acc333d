#pragma once

// A clip in any container libavformat demuxes, seen the way a media player shows it: pictures of
// its first video stream chosen by presentation time, turned by the stream's display rotation and
// widened to its display aspect. No FFmpeg type shows through this header.
//
// Times are the ones the file stores. A stream that stores a time for some pictures and not for
// others (MPEG program and transport streams stamp only some by design) is timed throughout:
// an unstamped picture starts at its decoding time plus the last reorder delay seen, or, without
// that, one picture length after the picture before it. A stream that stores no time at all
// (elementary streams: MPEG-2 video, H.264, HEVC) is counted instead: picture n starts at
// n ÷ the nominal rate, and the decoder's pictures are numbered in the order they come out, so
// that a movie frame k at r per second shows picture floor(k × rate ÷ r) as an AVI clip's does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/FinishAhead.h"
#include "base/Result.h"

namespace quillon::media {

/// Pictures per second as a fraction.
struct FrameRate {
  int64_t num = 0;
  int64_t den = 1;
};

/// A decoded picture held apart from its file, turned into rows on demand: the conversion depends
/// on the picture alone, so pictures may be converted on several threads at once, each with its
/// own converter, into the bytes MediaFile::picture gives.
/// Turns pictures into rows; one per thread, kept from picture to picture: building one for
/// every picture would cost about as much as using it.
class PictureConverter {
 public:
  PictureConverter();
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

 private:
  friend class MediaPicture;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class MediaPicture {
 public:
  struct Impl;
  explicit MediaPicture(std::unique_ptr<Impl> impl);
  ~MediaPicture();
  MediaPicture(const MediaPicture&) = delete;
  MediaPicture& operator=(const MediaPicture&) = delete;

  /// Fills `rows` as MediaFile::picture does; fails, saying why, when the decoder's pixel
  /// format has no conversion. The converter is the calling thread's own.
  [[nodiscard]] Status convertTo(uint8_t* rows, size_t stride, size_t room,
                                 PictureConverter& converter) const;

 private:
  std::unique_ptr<Impl> impl_;
};

class MediaFile {
  struct Key {
    explicit Key() = default;
  };

 public:
  struct Impl;

  /// Opens the file and reads the timing of every picture of its first video stream (the
  /// packets only: nothing is decoded yet). Fails, saying why, when the file cannot be demuxed,
  /// holds no video stream, no picture, or no decoder knows its pictures.
  [[nodiscard]] static Result<std::unique_ptr<MediaFile>> open(const std::string& path);
  /// The same for a clip held in memory; the bytes must outlive the object.
  [[nodiscard]] static Result<std::unique_ptr<MediaFile>> openBytes(std::span<const uint8_t> bytes);

  MediaFile(Key, std::unique_ptr<Impl> impl);
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  /// The size pictures are delivered in: the stored size widened to the display aspect, then
  /// turned by the rotation.
  /// From now on pictures are delivered at width × height (after the rotation), scaled in the
  /// same conversion with the filters of a size the person asked for; width() and height()
  /// answer that size. False for a size no picture may have.
  [[nodiscard]] bool setDeliveredSize(int width, int height);
  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  /// One decoded picture as the decoder holds it, at the stored size and in its pixel format.
  [[nodiscard]] uint64_t decodedPictureBytes() const;
  /// What the decoder may hold at once: its reference pictures and one picture per thread.
  [[nodiscard]] uint64_t decoderBytes() const;
  /// What the keyframe groups decoded ahead may hold: their decoders and the pictures waiting;
  /// 0 where the clip is decoded in order.
  [[nodiscard]] uint64_t groupBytes() const;
  /// Up to `threads` threads decode keyframe groups ahead for fetchPicture, each group on a
  /// decoder of its own, where the clip is large enough and its groups start afresh; the
  /// pictures are those of decoding in order. Before the first fetch.
  void setDecodeThreads(int threads);
  /// Hands each picture a group decodes ahead on as soon as it is decoded (picture number, then
  /// the picture), to wait as what the ticket holds rather than as a decoded picture: pictures
  /// held ahead then cost a fraction of their decoded size, so many more groups may run ahead.
  /// Before the first fetch.
  using Finisher = std::function<std::shared_ptr<AheadTicket>(int, std::unique_ptr<MediaPicture>)>;
  void setFinisher(Finisher finisher);
  /// A finisher will be set before the first fetch: groupBytes() weighs groups as it allows.
  void expectFinisher();
  /// How many pictures fetchPicture took from the groups decoded ahead.
  [[nodiscard]] int picturesDecodedApart() const;
  /// The pictures fetchPicture will be asked for (ascending); the groups keep only those.
  /// Before the first fetch; without it every picture is kept.
  void setWantedPictures(const std::vector<int>& pictures);
  /// The name libavcodec gives the pictures' codec ("h264", "mpeg1video", …).
  [[nodiscard]] const std::string& codecName() const;
  /// Clockwise quarter turns applied: 0, 90, 180 or 270.
  [[nodiscard]] int rotation() const;
  /// The number of pictures the stream holds.
  [[nodiscard]] int pictureCount() const;
  /// The rate the stream declares; derived from the pictures' times when it declares none.
  [[nodiscard]] FrameRate nominalRate() const;
  /// Seconds from the start of the first picture to the end of the last one.
  [[nodiscard]] double videoSeconds() const;
  /// videoSeconds() × rate, computed from the stream's own time units so that a clip of whole
  /// frames gives a whole number.
  [[nodiscard]] double framesAt(FrameRate rate) const;
  /// Presentation time of the first picture, in seconds on the container's clock.
  [[nodiscard]] double firstPictureSeconds() const;

  /// The picture (numbered in presentation order from 0) on screen index / rate seconds after
  /// the first picture started: the last one that started at or before that instant.
  [[nodiscard]] int pictureShownAt(int64_t index, FrameRate rate) const;

  /// Fills `rows` (height() rows of `stride` bytes, bottom-up, blue-green-red, spanning `room`
  /// bytes: with conversionRoom(width(), height()) of it, platform/ConversionRoom.h, the picture
  /// is converted straight into them) with picture
  /// `number` in presentation order: what is on screen when it starts (the first picture that
  /// decodes stands in before it; the last one after the end). Requests in order decode forward;
  /// an earlier one seeks back. Fails, saying why, when no picture can be decoded.
  [[nodiscard]] Status picture(int number, uint8_t* rows, size_t stride, size_t room);
  /// picture() without the conversion into rows, which the picture handed back does on any
  /// thread while this file decodes on. Fails as picture(). A null picture when it went to the
  /// finisher, whose ticket is then in `finished`.
  [[nodiscard]] Result<std::unique_ptr<MediaPicture>> fetchPicture(
      int number, std::shared_ptr<AheadTicket>* finished = nullptr);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon::media
