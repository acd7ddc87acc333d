// The pictures of an animated WebP file, composited by libwebp's own animation decoder.
#include <webp/demux.h>

#include "image/AnimationDecoder.h"
#include "image/WebPHandles.h"

namespace quillon {
namespace {

// Plays an animated WebP through libwebp, which blends each frame onto a full canvas. parse uses a
// temporary demuxer to read the size, loop count and delays, checks the limits and then creates
// the decoder that drawNext advances. row reads the canvas of the latest drawNext, so it needs one
// successful call after parse or rewind. The file's bytes are borrowed and must outlive the
// decoder.
class WebPAnimation final : public AnimationDecoder {
 public:
  [[nodiscard]] bool parse(std::span<const uint8_t> bytes, std::string& reason);

  Status drawNext() override {
    int timestamp = 0;
    // The canvas belongs to the decoder and is valid until the next call to it, so rows must be
    // used before drawing on.
    if (WebPAnimDecoderGetNext(decoder_.get(), &canvas_, &timestamp)) {
      ++drawn_;
      return {};
    }
    // drawn_ counts finished pictures: after two successes, a failure names picture 3.
    return fail("picture " + std::to_string(drawn_ + 1) + " of the animation cannot be decoded");
  }
  bool rewind() override {
    WebPAnimDecoderReset(decoder_.get());
    canvas_ = nullptr;
    drawn_ = 0;
    return true;
  }
  // Four bytes a pixel without padding: at a width of 100, row 2 starts at byte 800.
  const uint8_t* row(int y) const override { return canvas_ + static_cast<size_t>(y) * width_ * 4; }

 private:
  WebPData data_{};
  WebPAnimDecoderPtr decoder_;
  uint8_t* canvas_ = nullptr;
  int drawn_ = 0;
};

bool WebPAnimation::parse(std::span<const uint8_t> bytes, std::string& reason) {
  data_ = webpDataOf(bytes);
  WebPDemuxPtr demux(WebPDemux(&data_));
  if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)) return false;
  const uint32_t frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  if (frames < 2) return false;
  width_ = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
  height_ = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
  plays_ = static_cast<int>(std::min<uint32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT), 1u << 20));
  uint64_t pixels = 0;
  WebPIterator frame;
  // libwebp numbers frames from 1; 0 would ask for the last one.
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return false;
  do {
    addDelay(frame.duration);
    // Counts each frame's own rectangle, which can be smaller than the canvas.
    pixels += static_cast<uint64_t>(frame.width) * static_cast<uint64_t>(frame.height);
  } while (delays_.size() <= kMostAnimationPictures && WebPDemuxNextFrame(&frame));
  WebPDemuxReleaseIterator(&frame);
  if (!withinLimits(pixels, reason)) return false;
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  // Must stay a four-byte mode, as row steps by four bytes a pixel.
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  decoder_.reset(WebPAnimDecoderNew(&data_, &options));
  if (!decoder_) {
    reason = "libwebp cannot read the animation";
    return false;
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<AnimationDecoder>> openWebPAnimation(std::span<const uint8_t> bytes) {
  auto webp = std::make_unique<WebPAnimation>();
  std::string reason;
  const bool ok = webp->parse(bytes, reason);
  return parsedAnimation(std::move(webp), ok, std::move(reason));
}

}  // namespace quillon
