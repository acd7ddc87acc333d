#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "containers/AviHeader.h"

namespace quillon {

class AviFrameReader;
class AviFile;
class AviPicture;

/// Lets only the platform layer construct its objects, while make_unique still can.
class AviPassKey {
  friend class AviFile;
  friend class AviStream;
  friend class AviAudioCodec;
  friend class AviFrameReader;
  AviPassKey() = default;
};

/// One stream of an open AVI file. Owned by its AviFile and valid as long as it.
class AviStream {
 public:
  AviStream(AviPassKey, const AviFile& file, int number, AviStreamInfo info, std::vector<uint8_t> format);
  ~AviStream();
  AviStream(const AviStream&) = delete;
  AviStream& operator=(const AviStream&) = delete;

  [[nodiscard]] const AviStreamInfo& info() const { return info_; }
  /// The stored format record ('strf'): a BITMAPINFOHEADER (and palette) for video, a
  /// WAVEFORMATEX (or its 16-byte PCM form) for audio.
  [[nodiscard]] const std::vector<uint8_t>& format() const { return format_; }
  /// Milliseconds at which a sample starts: sample × scale × 1000 / rate, truncated; 0 for a
  /// stream without a rate.
  [[nodiscard]] int64_t sampleToTime(int64_t sample) const;

  /// The stored bytes of samples [first, first + count), as many whole samples as fit in
  /// bufferBytes. Reading at or past the end delivers nothing and succeeds. Fails, saying why,
  /// when the file cannot be read.
  [[nodiscard]] Status read(int64_t first, int64_t count, uint8_t* buffer, size_t bufferBytes,
                            size_t& bytesRead, int64_t& samplesRead);

  /// A decoder handing out this video stream's frames as packed DIBs; fails, saying why, when no
  /// decoder is available for it. Up to `threads` threads decode where the codec can
  /// decode frames on threads; the pictures are the same whatever the number.
  [[nodiscard]] Result<std::unique_ptr<AviFrameReader>> openFrameReader(int threads = 1);

 private:
  struct Reader;

  const AviFile& file_;
  int number_;
  AviStreamInfo info_;
  std::vector<uint8_t> format_;
  std::unique_ptr<Reader> reader_;
};

/// An AVI file opened for reading: its stream headers and formats parsed from the RIFF header
/// list (containers/AviHeader.h), its chunks demultiplexed and decoded by FFmpeg.
class AviFile {
 public:
  /// Fails, saying why, when the file is no readable AVI or has no streams.
  [[nodiscard]] static Result<std::unique_ptr<AviFile>> open(const std::string& path);
  explicit AviFile(AviPassKey) {}
  ~AviFile();
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  [[nodiscard]] int streamCount() const { return static_cast<int>(streams_.size()); }
  /// The stream with that number in file order; null when there is none.
  [[nodiscard]] AviStream* stream(int number);
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::unique_ptr<AviStream>> streams_;
};

/// What a thread that converts AVI pictures keeps from one picture to the next: a pixel
/// converter and a Motion JPEG decoder, which would cost about as much to build as to use for
/// every picture. Owned by that thread and handed to each conversion; never shared by two.
class AviPictureTools {
 public:
  AviPictureTools();
  ~AviPictureTools();
  AviPictureTools(const AviPictureTools&) = delete;
  AviPictureTools& operator=(const AviPictureTools&) = delete;

 private:
  friend class AviPicture;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A decoded picture of a video stream, converted to 24-bit RGB on demand. The conversion is a
/// function of the picture alone, so pictures may be converted on several threads at once, each
/// with its own thread's tools, with the bytes the reader's getFrame gives.
class AviPicture {
 public:
  struct Impl;
  AviPicture(AviPassKey, std::unique_ptr<Impl> impl);
  ~AviPicture();
  AviPicture(const AviPicture&) = delete;
  AviPicture& operator=(const AviPicture&) = delete;

  /// The stream's frame size, which the conversion scales to.
  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  /// Writes the picture as height() rows of 3 × width() bytes, blue-green-red, bottom-up, the
  /// bottom row at `rows` and each `stride` bytes after the one below; the rows span `room`
  /// bytes, and with conversionRoom(width(), height()) of it they are written without a copy
  /// (platform/ConversionRoom.h). Fails with the reason where no conversion exists for the
  /// decoder's pixel format, or where a picture handed out undecoded holds none and decoding it
  /// in order fails too.
  [[nodiscard]] Status convertTo(uint8_t* rows, size_t stride, size_t room, AviPictureTools& tools) const;

 private:
  std::unique_ptr<Impl> impl_;
};

/// Decodes one video stream. Frames asked for in increasing order are decoded straight on;
/// only a request backwards, or far beyond the next keyframe, seeks. Only the frames asked for
/// are converted to RGB.
class AviFrameReader {
 public:
  struct Impl;
  AviFrameReader(AviPassKey, std::unique_ptr<Impl> impl);
  ~AviFrameReader();
  AviFrameReader(const AviFrameReader&) = delete;
  AviFrameReader& operator=(const AviFrameReader&) = delete;

  /// The frame at that index as a packed DIB (40-byte header, 24-bit rows bottom-up) of the
  /// stream's frame size, owned by the reader and valid until the next call; fails, saying why,
  /// when the frame cannot be delivered. A frame the file leaves out (an empty chunk) repeats
  /// the one before it.
  [[nodiscard]] quillon::Result<const uint8_t*> getFrame(int64_t index, size_t& size);
  /// getFrame without the conversion to RGB: the decoded picture, held apart from the reader,
  /// for AviPicture::convertTo on any thread while the reader decodes on. A Motion JPEG picture
  /// that carries its own tables is handed out undecoded, and convertTo decodes it on its own
  /// decoder: decoding then spreads over the converting threads. Fails as getFrame.
  [[nodiscard]] quillon::Result<std::unique_ptr<AviPicture>> fetchPicture(int64_t index);

  /// How many times the reader repositioned the demuxer; for tests and benchmarks.
  [[nodiscard]] int seekCount() const;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon
