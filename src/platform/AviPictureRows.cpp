/*
 * Converts decoded AVI frames to bottom-up BGR rows and gives decoders blackened buffers, both
 * taking pixel format and range from plainFormatOf.
 */
#include "platform/AviPictureRows.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace quillon {

bool convertible(const AVFrame& frame) {
  int fullRange = 0;
  return frame.width > 0 && frame.height > 0 && ffmpeg::plainFormatOf(frame, fullRange) != AV_PIX_FMT_NONE;
}

Status toBgr(ffmpeg::BgrConverter& converter, const AVFrame& frame, int width, int height, uint8_t* rows,
             size_t stride, size_t room) {
  // prepareFullRangeOutput passes size and format to libswscale unchecked, so an empty frame must
  // stop here.
  if (!convertible(frame)) return fail("decoder gave an empty picture");
  if (!converter.prepareFullRangeOutput(frame, width, height)) {
    int fullRange = 0;
    const char* name = av_get_pix_fmt_name(ffmpeg::plainFormatOf(frame, fullRange));
    return fail(std::string("no conversion from ") + (name ? name : "?"));
  }
  // Also false when stride is under 3 × width: width 5 needs at least 15 bytes.
  if (!converter.toDibRows(frame, width, height, rows, stride, room))
    return fail("converting a picture failed");
  return {};
}

int clearedBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  const int status = avcodec_default_get_buffer2(codec, frame, flags);
  if (status < 0) return status;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  int fullRange = 0;
  const AVPixelFormat plain = ffmpeg::plainFormatOf(*frame, fullRange);
  ptrdiff_t lines[4] = {};
  for (int i = 0; i < 4; ++i) lines[i] = frame->linesize[i];
  // Black depends on range: a YUVJ420P frame is filled as YUV420P with luma 0, where limited range
  // takes 16.
  if (av_image_fill_black(frame->data, lines, plain != format ? plain : format,
                          fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG, frame->width, frame->height) < 0) {
    // When the fill fails, zero bytes stand in; buffers with other references are skipped, since
    // their holders would see the change.
    for (AVBufferRef* buffer : frame->buf)
      if (buffer && av_buffer_is_writable(buffer)) std::memset(buffer->data, 0, buffer->size);
  }
  return 0;
}

}  // namespace quillon
