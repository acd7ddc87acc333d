/*
 * Turns WebP bytes into a DIB in two steps. The parse stores the size, the flags and the Exif
 * orientation without decoding a pixel, and the decode relies on them. A still picture goes
 * straight into the DIB, or through a BGRA buffer when its alpha must be blended over the
 * backdrop. An animation goes through the canvas libwebp composes for its first frame.
 */
#include "image/WebPReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <vector>

#include "image/DibRows.h"
#include "image/Orientation.h"
#include "image/WebPHandles.h"

namespace quillon {

bool WebPReader::parse() {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes_.data(), bytes_.size(), &features) != VP8_STATUS_OK) return false;
  width_ = features.width;
  height_ = features.height;
  hasAlpha_ = features.has_alpha != 0;
  // libwebp reports 1 for lossy, 2 for lossless and 0 for undefined or mixed, so a mixed animation
  // counts as not lossless.
  lossless_ = features.format == 2;
  animated_ = features.has_animation != 0;
  // The Exif block, when the extended format carries one, says how to turn the picture.
  const WebPData data = webpDataOf(bytes_);
  WebPDemuxPtr demux(WebPDemux(&data));
  if (demux && (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG)) {
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
      orientation_ = exifOrientation(std::span<const uint8_t>(chunk.chunk.bytes, chunk.chunk.size));
      WebPDemuxReleaseChunkIterator(&chunk);
    }
  }
  return true;
}

bool WebPReader::decodePicture(bool wantAlpha) {
  // Beside the DIB, a picture with alpha is decoded whole (four bytes a pixel) before it is
  // composited.
  if (!fitsBudget(hasAlpha_ || animated_ ? 4 : 0)) return false;
  if (animated_) return decodeFirstOfAnimation(wantAlpha);
  const bool keepAlpha = wantAlpha && hasAlpha_;
  if (!createDib(keepAlpha ? 32 : 24)) return false;
  const size_t stride = getRowStride();
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  // The DIB is bottom-up: the library writes the rows flipped, straight into it.
  config.options.flip = 1;
  config.output.is_external_memory = 1;
  std::vector<uint8_t> bgra;
  // Asked for BGR, libwebp would drop the alpha instead of blending it, so the picture goes
  // through a buffer first.
  if (hasAlpha_ && !keepAlpha) {
    bgra.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    config.output.colorspace = MODE_BGRA;
    config.output.u.RGBA = {bgra.data(), width_ * 4, bgra.size()};
  } else {
    config.output.colorspace = keepAlpha ? MODE_BGRA : MODE_BGR;
    config.output.u.RGBA = {dibBits_, static_cast<int>(stride), dibBitsSize_};
  }
  const VP8StatusCode status = WebPDecode(bytes_.data(), bytes_.size(), &config);
  // Frees only what libwebp allocated itself: the pixels are external memory, so they survive for
  // the loop below.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return false;
  // The flip already put the bottom row first, so buffer row y goes to DIB row y.
  if (!bgra.empty())
    for (int y = 0; y < height_; ++y)
      writeDibRow(&bgra[static_cast<size_t>(y) * width_ * 4], PixelOrder::Bgra, static_cast<size_t>(width_),
                  dibBits_ + static_cast<size_t>(y) * stride, 24, kMovieBackdrop);
  return true;
}

bool WebPReader::decodeFirstOfAnimation(bool wantAlpha) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData data = webpDataOf(bytes_);
  WebPAnimDecoderPtr decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  // The loop below indexes the canvas by width_ and height_, so a canvas of another size must be
  // refused.
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      static_cast<int>(info.canvas_width) != width_ || static_cast<int>(info.canvas_height) != height_ ||
      !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
    return false;
  const int bits = wantAlpha && hasAlpha_ ? 32 : 24;
  if (!createDib(bits)) return false;
  const size_t stride = getRowStride();
  // The canvas is top-down, so the rows are reversed here: with a height of 3, canvas row 0 lands
  // in DIB row 2.
  for (int y = 0; y < height_; ++y)
    writeDibRow(canvas + static_cast<size_t>(y) * width_ * 4, PixelOrder::Bgra, static_cast<size_t>(width_),
                dibBits_ + static_cast<size_t>(height_ - 1 - y) * stride, bits, kMovieBackdrop);
  return true;
}

}  // namespace quillon
