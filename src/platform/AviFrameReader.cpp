#include <algorithm>
#include <cstdlib>

#include "base/Checked.h"
#include "base/Limits.h"
#include "base/PackedDib.h"
#include "base/Trace.h"
#include "platform/AviFile.h"
#include "platform/AviInOrderDecoder.h"
#include "platform/AviKeyframeGroups.h"
#include "platform/AviPictureRows.h"
#include "platform/BgrScaler.h"
#include "platform/MotionJpegOnWorkers.h"

namespace quillon {
namespace {

/// More group decoders than this only add pictures in flight.
constexpr int kMaxDecoderThreads = 16;

}  // namespace

/// The reader: its own decoder, which decodes in order, and two ways past it. Motion JPEG
/// pictures that carry their own tables go out undecoded, to be decoded on the workers; the
/// keyframe groups of codecs whose keyframes start afresh are decoded ahead on threads of their
/// own.
struct AviFrameReader::Impl {
  Impl(std::string path, int stream, int width, int height, int threads)
      : reader(std::move(path), stream, width, height), groups(threads) {}

  AviInOrderDecoder reader;
  ffmpeg::BgrConverter converter;
  std::unique_ptr<PackedDib> dib;
  /// While Motion JPEG pictures are handed out undecoded; gone for good once one needs the
  /// tables of an earlier one.
  std::unique_ptr<MotionJpegOnWorkers> jpegOnWorkers;
  /// Declared last, so that its threads stop before anything else of the reader goes.
  AviKeyframeGroups groups;

  std::string emptyPicture() const {
    return "stream " + std::to_string(reader.stream()) + ": decoder gave an empty picture";
  }

  Result<const uint8_t*> toDib(const AVFrame* frame, size_t& size) {
    const int width = reader.width(), height = reader.height();
    if (!dib) {
      dib = PackedDib::createBuilt(width, height, 24);
      if (!dib)
        return fail("out of memory for a " + std::to_string(width) + " x " + std::to_string(height) +
                    " picture");
    }
    if (!convertible(*frame)) return fail(emptyPicture());
    if (Status converted = toBgr(converter, *frame, width, height, dib->builtBits(),
                                 PackedDib::rowStride(width, 24), dib->size() - BitmapInfoHeader::kSize);
        !converted)
      return std::move(converted).failure();
    size = dib->size();
    return static_cast<const uint8_t*>(dib->data());
  }

  Result<const uint8_t*> getFrame(int64_t index, size_t& size) {
    // Groups decoded ahead serve fetchPicture only.
    groups.ruleOut();
    Result<const AVFrame*> frame = reader.decode(index);
    if (!frame) return std::move(frame).failure();
    return toDib(*frame, size);
  }

  /// Frame index as a packet for a worker to decode, or, once pictures depend on earlier ones,
  /// as the reader's decoded picture in `decoded`.
  Result<std::unique_ptr<AviPicture::Impl>> handOutJpeg(int64_t index, Result<const AVFrame*>& decoded) {
    decoded = static_cast<const AVFrame*>(nullptr);
    std::unique_ptr<AviPicture::Impl> picture;
    Result<MotionJpegOnWorkers::Handout> handout = jpegOnWorkers->handOut(index, picture);
    if (!handout) return std::move(handout).failure();
    if (*handout == MotionJpegOnWorkers::Handout::Picture) return picture;
    // The reader's decoder goes where getFrame's would stand: asked for every frame before,
    // in order, since what it shows, and the tables it holds, depend on them all.
    const std::vector<int64_t> asked = jpegOnWorkers->asked();
    jpegOnWorkers.reset();
    for (size_t i = 0; i + 1 < asked.size(); ++i) (void)reader.decode(asked[i]);
    decoded = reader.decode(index);
    return std::unique_ptr<AviPicture::Impl>();
  }
};

AviPicture::AviPicture(AviPassKey, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AviPicture::~AviPicture() = default;
int AviPicture::width() const { return impl_->width; }
int AviPicture::height() const { return impl_->height; }

struct AviPictureTools::Impl {
  ffmpeg::BgrConverter converter;
  WorkerJpegDecoder jpeg;
};

AviPictureTools::AviPictureTools() : impl_(std::make_unique<Impl>()) {}
AviPictureTools::~AviPictureTools() = default;

Status AviPicture::convertTo(uint8_t* rows, size_t stride, size_t room, AviPictureTools& tools) const {
  if (!impl_->frame) {
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    if (!frame) return fail("out of memory");
    if (!tools.impl_->jpeg.decode(*impl_->decoding, *impl_->packet, *frame) || !convertible(*frame)) {
      // What getFrame gives for a damaged picture depends on the frames before it, which only
      // the frames' order can tell.
      Result<ffmpeg::FramePtr> inOrder = impl_->handBack->decode(impl_->request);
      if (!inOrder) return std::move(inOrder).failure();
      frame = std::move(inOrder).value();
      if (!convertible(*frame)) return fail("decoder gave an empty picture");
    }
    impl_->packet.reset();
    impl_->frame = std::move(frame);
  }
  return toBgr(tools.impl_->converter, *impl_->frame, impl_->width, impl_->height, rows, stride, room);
}

AviFrameReader::AviFrameReader(AviPassKey, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AviFrameReader::~AviFrameReader() = default;

Result<const uint8_t*> AviFrameReader::getFrame(int64_t index, size_t& size) {
  Result<const uint8_t*> dib = impl_->getFrame(index, size);
  if (!dib) trace("%s\n", dib.reason().c_str());
  return dib;
}
Result<std::unique_ptr<AviPicture>> AviFrameReader::fetchPicture(int64_t index) {
  const auto failed = [](Failure failure) {
    trace("%s\n", failure.reason.c_str());
    return failure;
  };
  AviInOrderDecoder& reader = impl_->reader;
  Result<const AVFrame*> frame = static_cast<const AVFrame*>(nullptr);
  if (impl_->jpegOnWorkers && index >= 0) {
    Result<std::unique_ptr<AviPicture::Impl>> undecoded = impl_->handOutJpeg(index, frame);
    if (!undecoded) return failed(std::move(undecoded).failure());
    if (*undecoded) return std::make_unique<AviPicture>(AviPassKey(), std::move(undecoded).value());
  } else {
    ffmpeg::FramePtr ahead = impl_->groups.picture(reader, index, frame);
    if (ahead) {
      if (!convertible(*ahead)) return failed(fail(impl_->emptyPicture()));
      auto impl = std::make_unique<AviPicture::Impl>();
      impl->frame = std::move(ahead);
      impl->width = reader.width();
      impl->height = reader.height();
      return std::make_unique<AviPicture>(AviPassKey(), std::move(impl));
    }
  }
  if (!frame) return failed(std::move(frame).failure());
  if (!convertible(**frame)) return failed(fail(impl_->emptyPicture()));
  // A new reference to the decoder's buffers, which it never writes again once handed out.
  auto impl = std::make_unique<AviPicture::Impl>();
  impl->frame.reset(av_frame_clone(*frame));
  impl->width = reader.width();
  impl->height = reader.height();
  if (!impl->frame) return failed(fail("out of memory"));
  return std::make_unique<AviPicture>(AviPassKey(), std::move(impl));
}
int AviFrameReader::seekCount() const { return impl_->reader.seeks; }

Result<std::unique_ptr<AviFrameReader>> AviStream::openFrameReader(int threads) {
  if (info_.fccType != kAviStreamVideo || format_.size() < BitmapInfoHeader::kSize)
    return fail("stream " + std::to_string(number_) + " is no video stream");
  BitmapInfoHeader header = BitmapInfoHeader::read(format_.data());
  int64_t width = header.biWidth, height = std::llabs(static_cast<long long>(header.biHeight));
  auto bytes =
      checkedMul(PackedDib::rowStride(static_cast<int>(std::min<int64_t>(width, kMaxPictureSide)), 24),
                 static_cast<size_t>(height));
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide || !bytes ||
      *bytes > kMaxPictureBytes)
    return fail("stream " + std::to_string(number_) + ": frame size " + std::to_string(width) + " x " +
                std::to_string(height));
  auto impl = std::make_unique<AviFrameReader::Impl>(file_.path(), number_, static_cast<int>(width),
                                                     static_cast<int>(height),
                                                     std::clamp(threads, 1, kMaxDecoderThreads));
  AviInOrderDecoder& reader = impl->reader;
  // Trouble before the keyframe groups start rules them out (AviKeyframeGroups).
  reader.watchForTrouble();
  if (!reader.allocated()) return fail("out of memory");
  if (Status opened = reader.open(); !opened)
    return fail(opened.reason().empty() ? "out of memory" : opened.reason());
  if (reader.avStream()->codecpar->codec_id == AV_CODEC_ID_MJPEG) {
    impl->jpegOnWorkers = std::make_unique<MotionJpegOnWorkers>(reader);
    if (!impl->jpegOnWorkers->allocated()) return fail("out of memory");
  }
  return std::make_unique<AviFrameReader>(AviPassKey(), std::move(impl));
}

}  // namespace quillon
