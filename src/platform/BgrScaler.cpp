/*
 * Fits a libswscale context to one decoded frame: the context is reused or rebuilt for the frame's
 * size and pixel format, then given the frame's colour matrix and range, which must happen before
 * pictures are scaled with it.
 */
#include "platform/BgrScaler.h"

#include "platform/FfmpegInput.h"

namespace quillon::ffmpeg {

bool prepareBgrScaler(SwsContextPtr& scaler, const AVFrame& frame, int width, int height) {
  // sws_getCachedContext frees the old context itself when it cannot reuse it, so the handle gives
  // up ownership first; otherwise reset would free it again.
  scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                    static_cast<AVPixelFormat>(frame.format), width, height, AV_PIX_FMT_BGR24,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  // HD streams mark BT.709 and full-range streams say so; unmarked ones keep BT.601.
  int* inTable = nullptr;
  int* outTable = nullptr;
  int inFull = 0, outFull = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler.get(), &inTable, &inFull, &outTable, &outFull, &brightness, &contrast,
                               &saturation) >= 0) {
    const int space = colourMatrixOf(frame);
    inFull = inFull || isFullRange(frame);
    (void)sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(space), inFull, outTable, outFull,
                                   brightness, contrast, saturation);
  }
  return true;
}

}  // namespace quillon::ffmpeg
